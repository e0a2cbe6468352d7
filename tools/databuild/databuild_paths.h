// Paths in the game-data file: the PATH chunk writer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

class ChunkBuilder;

// One PATH entry; an absent one is written as offset 0. A point is x, y and
// speed (100 = the follower's own speed).
struct PathDescription {
    bool present = true;
    std::optional<std::string> name;
    uint32_t kind = 0;  // 0 straight, 1 smooth
    bool closed = false;
    uint32_t precision = 4;
    std::vector<std::array<float, 3>> points;
};

// The PATH chunk: the entry count, the record offsets, then per record its
// name, kind, closed flag, precision, point count and points.
void WritePaths(ChunkBuilder& chunk, const std::vector<PathDescription>& paths);

}  // namespace databuild
