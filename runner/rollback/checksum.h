// The checksum of a saved game state, a Fletcher-style sum over 16-bit words.
#pragma once

#include <cstdint>

// The checksum of size bytes (0 or less, or null bytes: the empty input's,
// 0xFFFFFFFF). Any thread.
uint32_t Rollback_Checksum(const uint8_t* bytes, int32_t size);
