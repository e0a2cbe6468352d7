// The pointer hash of the object sets.
#include "runner/core/object_hash_set.h"

int32_t ObjectHashSet_Hash(const void* key) {
    uint64_t bits = reinterpret_cast<uintptr_t>(key);
    auto hash = static_cast<int32_t>(((bits >> 6) * 7 + 1) & 0x7FFFFFFFu);
    return hash != 0 ? hash : 1;
}
