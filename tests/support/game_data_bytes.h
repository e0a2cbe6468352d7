// Reading a written game-data file in tests: little-endian words, the data
// of a chunk by its tag, and a walk over the chunks in file order that hands
// a chunk cut short by the file's end what is left of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline uint32_t Read32(const std::vector<uint8_t>& f, size_t at) {
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

inline void Write32(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }

// The file offset of a chunk's data, 0 when absent.
inline size_t ChunkAt(const std::vector<uint8_t>& f, const char* tag) {
    for (size_t at = 8; at + 8 <= f.size(); at += 8 + Read32(f, at + 4)) {
        if (std::memcmp(f.data() + at, tag, 4) == 0) return at + 8;
    }
    return 0;
}

// Calls read(tag, data, size) for each chunk in file order while it answers
// true; false when a call answered false.
template <typename Read>
bool ForEachChunk(const std::vector<uint8_t>& f, Read read) {
    for (size_t at = 8; at + 8 <= f.size(); at += 8 + size_t(Read32(f, at + 4))) {
        const uint8_t* data = f.data() + at + 8;
        const uint32_t size = uint32_t(std::min<uint64_t>(Read32(f, at + 4), f.size() - at - 8));
        if (!read(std::string(reinterpret_cast<const char*>(f.data() + at), 4), data, size)) return false;
        if (uint64_t(Read32(f, at + 4)) > f.size() - at - 8) break;
    }
    return true;
}
