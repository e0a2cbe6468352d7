// The mirror table that the library state turns into its mirror map at
// start-up: one row per character whose glyph has a mirror image, with the
// character that shows it. Glyphs laid right to left take their mirror's
// glyph (generator step 5). The table is data written from the Unicode
// Character Database (ruzovazo_mirror_pairs.cpp).
#pragma once

#include <cstdint>
#include <span>

namespace textlib {

// A character and the character whose glyph is its mirror image.
struct MirrorPair {
    int32_t code;
    int32_t mirrored;
};

// The rows, in code point order.
std::span<const MirrorPair> MirrorPairTable();

}  // namespace textlib
