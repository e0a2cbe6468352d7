// Table-driven CRC-32 (reflected polynomial 0xEDB88320) for hashing and
// checksums.
#include "runner/core/crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int step = 0; step < 8; ++step) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

// Built by the compiler, so every thread may use it at any time.
constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

// The table needs no run-time building; start-up still calls this.
void Crc32_InitTable() {}

uint32_t Crc32_Continue(uint32_t crc, const void* bytes, int64_t length) {
    if (!bytes || length <= 0) return crc;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (int64_t i = 0; i < length; ++i) {
        crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
    }
    return crc;
}

uint32_t Crc32_Buffer(const void* bytes, int64_t length) { return Crc32_Continue(0xFFFFFFFFu, bytes, length); }

uint32_t Crc32_String(const char* text) {
    if (!text) return 0xFFFFFFFFu;
    return Crc32_Buffer(text, static_cast<int64_t>(std::strlen(text)));
}
