// Animation curves in the game-data file: the ACRV chunk writer and the
// "curves" list of a JSON description.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct json_object;

namespace databuild {

class ChunkBuilder;

// One point: position, value, in-handle x and y, out-handle x and y.
using CurvePointDescription = std::array<float, 6>;

struct CurveChannelDescription {
    std::optional<std::string> name;
    int32_t type = 0;  // 0 linear, 1 catmull-rom, 2 bezier
    int32_t iterations = 16;
    std::vector<CurvePointDescription> points;
};

// One ACRV entry; an absent one is written as offset 0.
struct CurveDescription {
    bool present = true;
    std::optional<std::string> name;
    std::vector<CurveChannelDescription> channels;
};

// The ACRV chunk: a zero word, the entry count, the record offsets, then the
// records in entry order.
void WriteCurves(ChunkBuilder& chunk, const std::vector<CurveDescription>& curves);
// The channel count and the channel records of a curve: the part of its
// record after the name and the skipped word, which curves inside sequence
// records share (they have no name).
void WriteCurveChannels(ChunkBuilder& chunk, const CurveDescription& curve);

// Reads the "curves" array of a JSON description:
//   [{"name": "ac_bounce", "channels": [{"name": "y", "type": 1, "iterations": 16,
//     "points": [[0, 1], [0.2, 0.88, -0.1, 0, 0.1, 0]]}]}, null]
// A point is [posx, value] or all six numbers; null is an absent entry.
// False with a message naming the entry in error.
bool CurvesFromJson(json_object* array, std::vector<CurveDescription>* out, std::string* error);

}  // namespace databuild
