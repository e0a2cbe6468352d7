// A font file made for the cost tests of the font readers: a real TrueType
// file whose character map and kern table are replaced, so that many
// characters map to one glyph and many kerning pairs name that glyph on both
// sides, the shape that makes a naive kerning walk cost characters times
// pairs.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace crafted_font {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}
inline uint32_t Get16(const std::vector<uint8_t>& in, size_t at) { return uint32_t(in[at]) << 8 | in[at + 1]; }
inline uint32_t Get32(const std::vector<uint8_t>& in, size_t at) { return Get16(in, at) << 16 | Get16(in, at + 2); }

// A Unicode character map (platform 3, encoding 10) of one format-13 group:
// every character from first to last shows glyph.
inline std::vector<uint8_t> OneGlyphMap(uint32_t first, uint32_t last, uint32_t glyph) {
    std::vector<uint8_t> t;
    Put16(t, 0);
    Put16(t, 1);
    Put16(t, 3);
    Put16(t, 10);
    Put32(t, 12);
    Put16(t, 13);
    Put16(t, 0);
    Put32(t, 16 + 12);
    Put32(t, 0);
    Put32(t, 1);
    Put32(t, first);
    Put32(t, last);
    Put32(t, glyph);
    return t;
}

// The most pairs a subtable holds: its length is a 16-bit count of bytes.
constexpr uint32_t kPairsPerSubtable = (0xFFFF - 14) / 6;

// A kern table of `subtables` horizontal format-0 subtables, each of
// `pairs` pairs (at most kPairsPerSubtable) of glyph after glyph.
inline std::vector<uint8_t> SelfKerning(uint32_t glyph, uint32_t subtables, uint32_t pairs) {
    std::vector<uint8_t> t;
    Put16(t, 0);
    Put16(t, subtables);
    for (uint32_t s = 0; s < subtables; ++s) {
        Put16(t, 0);
        Put16(t, 14 + 6 * pairs);
        Put16(t, 0x0001);                     // horizontal, format 0
        Put16(t, pairs);
        Put16(t, 0);
        Put16(t, 0);
        Put16(t, 0);
        for (uint32_t i = 0; i < pairs; ++i) {
            Put16(t, glyph);
            Put16(t, glyph);
            Put16(t, uint32_t(uint16_t(int16_t(-40))));
        }
    }
    return t;
}

// The font file at base with its "cmap" and "kern" tables replaced (or
// added); every other table kept as it is.
inline std::vector<uint8_t> Replace(const std::vector<uint8_t>& base, const std::vector<uint8_t>& cmap,
                                    const std::vector<uint8_t>& kern) {
    struct Table {
        uint32_t tag;
        std::vector<uint8_t> bytes;
    };
    std::vector<Table> tables;
    const uint32_t count = Get16(base, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * size_t(i);
        const uint32_t tag = Get32(base, record);
        if (tag == 0x636D6170u || tag == 0x6B65726Eu) continue;  // "cmap", "kern"
        const uint32_t at = Get32(base, record + 8), length = Get32(base, record + 12);
        tables.push_back({tag, std::vector<uint8_t>(base.begin() + at, base.begin() + at + length)});
    }
    tables.push_back({0x636D6170u, cmap});
    tables.push_back({0x6B65726Eu, kern});
    std::vector<uint8_t> out;
    Put32(out, Get32(base, 0));
    Put16(out, uint32_t(tables.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    size_t at = 12 + 16 * tables.size();
    for (const Table& t : tables) {
        Put32(out, t.tag);
        Put32(out, 0);
        Put32(out, uint32_t(at));
        Put32(out, uint32_t(t.bytes.size()));
        at += (t.bytes.size() + 3) & ~size_t(3);
    }
    for (const Table& t : tables) {
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    return out;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace crafted_font
