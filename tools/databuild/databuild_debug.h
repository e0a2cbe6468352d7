// The debug side file written beside a game-data file (its name from
// DebugInfo_PathFor): DBGI with each code index's debug line table, SCPT with
// each code index's source text and INST with the instance texts, in the
// game-data container layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

// The debug record of one code index: its line table as pairs {code offset,
// source character index in UTF-8 code points}, ascending by offset (empty:
// no table), and the source text those indices count in (none: no text).
struct DebugCodeDescription {
    std::vector<int32_t> lines;
    std::optional<std::string> source;
};

// The records by code index, and the INST texts by running number.
struct DebugSideFileDescription {
    std::vector<DebugCodeDescription> code;
    std::vector<std::optional<std::string>> instances;
};

// The side file: DBGI {n, map[n] (code index i to slot i), n, offset[n] (0
// for no table)} followed by the 4-aligned records {s32 word count, pairs};
// SCPT {n, text offsets}; INST {count, text offsets}; the texts in STRG.
std::vector<uint8_t> BuildDebugSideFile(const DebugSideFileDescription& description);
// Writes the side file to path; false when it cannot be written.
bool BuildDebugSideFileToFile(const DebugSideFileDescription& description, const char* path);

}  // namespace databuild
