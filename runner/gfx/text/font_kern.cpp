// The "kern" table walker.
#include "runner/gfx/text/font_kern.h"

#include <algorithm>

namespace {

// Walks a raw kern table subtable by subtable and appends the kerning pairs of those that qualify,
// reading 16-bit numbers high byte first.
uint16_t Be16(const uint8_t* p) { return uint16_t(uint16_t(p[0]) << 8 | p[1]); }

constexpr size_t kTableHeader = 4;
constexpr size_t kSubtableHeader = 6;
constexpr size_t kFormat0Pairs = 14;
constexpr size_t kPairBytes = 6;

}  // namespace

void FontKern_ReadPairs(const uint8_t* table, size_t size, std::vector<FontKernTablePair>* out) {
    if (!table || size < kTableHeader) return;
    const uint16_t subtables = Be16(table + 2);
    size_t at = kTableHeader;
    for (uint16_t i = 0; i < subtables; ++i) {
        if (size - at < kSubtableHeader) return;
        const uint8_t* sub = table + at;
        const size_t length = Be16(sub + 2);
        // A length shorter than the header cannot move the walk on.
        if (length < kSubtableHeader) return;
        const size_t end = std::min(size, at + length);
        const uint8_t format = sub[4], flags = sub[5];
        if (format == 0 && (flags & 3) == 1 && end - at >= kFormat0Pairs) {
            // Only whole pairs count: a 32-byte subtable has room for (32 - 14) / 6 = 3, whatever
            // its own count says.
            const size_t fits = (end - at - kFormat0Pairs) / kPairBytes;
            const size_t count = std::min<size_t>(Be16(sub + 6), fits);
            for (size_t k = 0; k < count; ++k) {
                const uint8_t* p = sub + kFormat0Pairs + k * kPairBytes;
                out->push_back({Be16(p), Be16(p + 2), int16_t(Be16(p + 4))});
            }
        }
        // Stopping here keeps at below size, so the unsigned size - at above cannot wrap round on
        // the next turn.
        if (length >= size - at) return;
        at += length;
    }
}
