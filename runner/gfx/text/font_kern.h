// The raw "kern" table of a font file: the pairs of its horizontal format-0
// subtables. Font files are outside input: every count and length is
// checked against the table, and the walk is linear in its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FontKernTablePair {
    uint16_t left, right;  // glyph indices
    int16_t value;         // font units
};

// Appends the pairs of every format-0 subtable whose coverage flags are
// horizontal and not minimum, in table order. A subtable's pair count is cut
// to what fits in the subtable and in the table; a subtable too short for
// its header ends the walk.
void FontKern_ReadPairs(const uint8_t* table, size_t size, std::vector<FontKernTablePair>* out);
