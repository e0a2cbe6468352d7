// databuild: writes a game-data file from a JSON description.
// Usage: databuild <description.json> <output file>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/databuild/databuild.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: databuild <description.json> <output file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "databuild: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    databuild::Description description;
    std::string error;
    // Image files are named relative to the description's own folder.
    std::string baseDir(argv[1]);
    const size_t slash = baseDir.find_last_of('/');
    baseDir = slash == std::string::npos ? std::string() : baseDir.substr(0, slash == 0 ? 1 : slash);
    if (!databuild::DescriptionFromJson(text.str(), &description, &error, baseDir)) {
        std::fprintf(stderr, "databuild: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!databuild::BuildToFile(description, argv[2])) {
        std::fprintf(stderr, "databuild: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
