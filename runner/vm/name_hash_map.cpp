// The name maps' hash.
#include "runner/vm/name_hash_map.h"

#include <cstring>

#include "runner/core/murmur_hash.h"

int32_t NameHashMapTraits::Hash(const char* name) {
    uint32_t h = MurmurHash3_x86_32(name, int(std::strlen(name)), 0) & 0x7FFFFFFFu;
    // A name hashing to 0 (the empty name does) would be stored as an empty
    // slot and lost; move it to 1.
    return h == 0 ? 1 : int32_t(h);
}
