// Track paths: their hash, equality and copies.
#include "runner/sequence/track_path.h"

#include <cstdint>

uint32_t TrackPath_Hash(const TrackPath& path) {
    uint32_t hash = 0;
    for (size_t i = 0; i < path.items.size(); ++i) {
        const auto value = uint32_t(reinterpret_cast<uintptr_t>(path.items[i]));
        const auto shift = uint32_t((i + 7) % 32);
        // Both shift counts stay within 0 to 31, where a 32-bit shift is defined: item 0 shifts
        // left 24 and right 7, item 25 left 31 and right 0.
        hash ^= (value << (31 - shift)) | (value >> shift);
    }
    return hash;
}

bool TrackPath_Equals(const TrackPath& a, const TrackPath& b) { return a.items == b.items; }

TrackPath TrackPath_Copy(const TrackPath& path) { return TrackPath{path.items}; }
