// CRC-32 over bytes and text, used for hashing and checksums.
#pragma once

#include <cstdint>

// Readies the table; called at start-up. The table is built at compile time,
// so the other functions may be called from any thread at any time.
void Crc32_InitTable();
// The register after all bytes, without the final inversion (so the bitwise
// complement of the standard CRC-32). A length of 0 or less gives 0xFFFFFFFF.
uint32_t Crc32_Buffer(const void* bytes, int64_t length);
// Carries a register on over more bytes, for a range read in pieces:
// Crc32_Continue(Crc32_Buffer(a, n), b, m) is the register of a then b.
uint32_t Crc32_Continue(uint32_t crc, const void* bytes, int64_t length);
// As Crc32_Buffer over the text's bytes; empty or null text gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);
