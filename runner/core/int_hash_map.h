// The integer-keyed open-addressing map that rooms find their layers and
// elements through: Robin Hood probing with early exit and growth by
// doubling. Keys come from the game data too, so lookups compare the key as
// well as the hash: keys that differ only in bit 31 share a hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The 31-bit hash of a key: (key * 0x1E3779B1 + 1) with bit 31 cleared. The
// one key class whose hash would be 0 (the empty-slot mark) hashes to 1.
inline int32_t IntHash(int32_t key) {
    const auto h = static_cast<int32_t>((static_cast<uint32_t>(key) * 506952113u + 1u) & 0x7FFFFFFFu);
    return h == 0 ? 1 : h;
}

// Map from int32 keys to value pointers; a slot whose hash is 0 is empty.
class IntHashMapBase {
public:
    struct Slot {
        void* value = nullptr;
        int32_t key = 0;
        int32_t hash = 0;
    };
    using ReleaseHook = void (*)(Slot& slot);

    explicit IntHashMapBase(int32_t capacity = 8) { Init(capacity); }

    // Makes a fresh, empty table of the capacity (a power of two).
    void Init(int32_t capacity);
    // Inserts or replaces; grows first when the table is full enough.
    void Insert(int32_t key, void* value);
    // The slot holding the key's hash, or null.
    Slot* Find(int32_t key);
    // Removes the key; nothing when absent.
    void Remove(int32_t key);
    // Calls the hook on every used slot and empties the table (capacity kept).
    void Clear();

    int32_t Capacity() const { return capacity_; }
    int32_t Count() const { return count_; }
    int32_t GrowThreshold() const { return growThreshold_; }
    const std::vector<Slot>& Slots() const { return slots_; }
    ReleaseHook releaseHook = nullptr;

private:
    int32_t Distance(int32_t index, int32_t hash) const { return (capacity_ + index - (hash & mask_)) & mask_; }
    void Grow();

    std::vector<Slot> slots_;
    int32_t capacity_ = 0;
    int32_t mask_ = 0;
    int32_t count_ = 0;
    int32_t growThreshold_ = 0;
    int32_t shrinkThreshold_ = 0;
    int32_t longestProbe_ = 0;
};

// A typed view of the map.
template <typename T>
class IntHashMap : public IntHashMapBase {
public:
    using IntHashMapBase::IntHashMapBase;
    void Insert(int32_t key, T* value) { IntHashMapBase::Insert(key, value); }
    // The value stored under the key, or null.
    T* Get(int32_t key) {
        Slot* slot = Find(key);
        return slot ? static_cast<T*>(slot->value) : nullptr;
    }
};
