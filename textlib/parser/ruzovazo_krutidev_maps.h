// The two fixed tables of the Devanagari conversion (generator step 3): the
// lookup table from runs of one to four Devanagari or punctuation code
// points to the characters of a Krutidev font, and the vowel signs (matras)
// that continue a consonant cluster. The library state builds one map of
// each at start-up from these tables; nothing changes them afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace textlib {

// A glyph code of kKrutidevBase + c stands for character c of a Krutidev
// font; kKrutidevBase itself marks a guard entry while step 3 runs.
inline constexpr int64_t kKrutidevBase = 0xFFFF;

// One row of the lookup table: up to four source code points and up to
// three Krutidev character codes, each list ended by its first 0.
struct KrutidevRow {
    std::array<int32_t, 4> source;
    std::array<int32_t, 3> krutidev;
};

// The lookup table in the order the map is built (169 rows).
std::span<const KrutidevRow> KrutidevLookupTable();
// The matra codes in the order the map is built (14 codes).
std::span<const int32_t> KrutidevMatraCodes();

// The map key of a run of code points: code m in bits 16m to 16m+15, the
// first lowest, as an exact 64-bit integer (four codes reach past 2^53).
int64_t PackKrutidevKey(std::span<const int32_t> codes);

// The codes of a row's list, without its ending zeros.
template <size_t N>
std::span<const int32_t> RowCodes(const std::array<int32_t, N>& list) {
    size_t length = 0;
    while (length < N && list[length] != 0) ++length;
    return std::span<const int32_t>(list.data(), length);
}

}  // namespace textlib
