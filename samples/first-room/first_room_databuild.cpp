// first_room_databuild: writes the first-room sample's game data from its
// description and its manifest.
// Usage: first_room_databuild <first_room.json> <output file>
#include <cstdio>
#include <fstream>

#include "samples/first-room/first_room_data.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: first_room_databuild <description.json> <output file>\n");
        return 2;
    }
    databuild::Description description;
    std::string error;
    if (!first_room::LoadDescription(argv[1], &description, &error)) {
        std::fprintf(stderr, "first_room_databuild: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> file = databuild::Build(description);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "first_room_databuild: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
