// first_room_databuild: writes the first-room sample's game data from its
// description and its manifest.
// Usage: first_room_databuild <first_room.json> <output file>
#include <cstdio>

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
    if (!databuild::BuildToFile(description, argv[2])) {
        std::fprintf(stderr, "first_room_databuild: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
