// The state checksum. Its sums are signed 32-bit numbers that wrap around and
// shift right arithmetically; they are kept in unsigned words here, where
// wrapping is defined, with the arithmetic shift made explicit.
#include "runner/rollback/checksum.h"

namespace {

constexpr int32_t kBlockWords = 360;

// x >> 16 on the signed value of x.
uint32_t ShiftDown16(uint32_t x) { return static_cast<uint32_t>(static_cast<int32_t>(x) >> 16); }

uint32_t Fold(uint32_t sum) { return (sum & 0xFFFFu) + ShiftDown16(sum); }

}  // namespace

uint32_t Rollback_Checksum(const uint8_t* bytes, int32_t size) {
    uint32_t sum1 = 0xFFFF;
    uint32_t sum2 = 0xFFFF;
    if (bytes == nullptr || size < 0) size = 0;
    int32_t words = size / 2;
    const uint8_t* at = bytes;
    while (words > 0) {
        const int32_t block = words < kBlockWords ? words : kBlockWords;
        words -= block;
        for (int32_t i = 0; i < block; ++i, at += 2) {
            // A little-endian word, taken as a signed value.
            const int16_t word = static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
            sum1 += static_cast<uint32_t>(static_cast<int32_t>(word));
            sum2 += sum1;
        }
        sum1 = Fold(sum1);
        sum2 = Fold(sum2);
    }
    if (size % 2 != 0) {
        sum1 += at[0];
        sum2 += sum1;
    }
    // The low half is not masked to 16 bits before the OR.
    return (Fold(sum2) << 16) | Fold(sum1);
}
