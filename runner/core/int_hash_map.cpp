// Robin Hood insertion, lookup with early exit, and backward-shift removal.
#include "runner/core/int_hash_map.h"

#include <utility>

// Keeps value pointers under integer keys in one circular array of slots. Insert lets an entry
// that is further from its home slot displace one that is nearer, and Find relies on that order to
// stop early. Remove closes the gap it leaves, so no hole cuts a probe short. Capacity must be a
// power of two because homes come from masking; at 8 the thresholds are 4 and 3.
void IntHashMapBase::Init(int32_t capacity) {
    capacity_ = capacity < 1 ? 1 : capacity;
    mask_ = capacity_ - 1;
    slots_.assign(static_cast<size_t>(capacity_), Slot{});
    count_ = 0;
    growThreshold_ = static_cast<int32_t>(capacity_ * 0.6);
    shrinkThreshold_ = static_cast<int32_t>(capacity_ * 0.4);
    longestProbe_ = 0;
}

void IntHashMapBase::Grow() {
    std::vector<Slot> old = std::move(slots_);
    Init(capacity_ * 2);
    for (const Slot& slot : old) {
        // The old keys are distinct, so rehashing replaces nothing and the release hook stays
        // silent.
        if (slot.hash > 0) Insert(slot.key, slot.value);
    }
}

void IntHashMapBase::Insert(int32_t key, void* value) {
    // This runs before the key is looked up, so replacing a value can grow the table too. At
    // capacity 8 growth comes once five entries are held.
    if (count_ > growThreshold_ || (longestProbe_ > 16 && count_ > shrinkThreshold_)) Grow();
    ++count_;
    Slot entry{value, key, IntHash(key)};
    int32_t i = entry.hash & mask_;
    int32_t d = 0;
    int32_t steps = 0;
    for (;;) {
        Slot& slot = slots_[static_cast<size_t>(i)];
        if (slot.hash == 0) {
            slot = entry;
            break;
        }
        if (slot.hash == entry.hash && slot.key == entry.key) {
            // The hook sees the old slot before it is overwritten; the count raised above is then
            // taken back.
            if (releaseHook) releaseHook(slot);
            slot = entry;
            --count_;
            break;
        }
        const int32_t own = Distance(i, slot.hash);
        if (own < d) {
            // At capacity 8 keys 0 and 1 sit in slots 1 and 2. Key 8 also starts at 1, reaches 2
            // one step from home, takes it, and key 1 moves on to 3.
            std::swap(entry, slot);
            d = own;
        }
        i = (i + 1) & mask_;
        ++d;
        ++steps;
    }
    if (steps > longestProbe_) longestProbe_ = steps;
}

IntHashMapBase::Slot* IntHashMapBase::Find(int32_t key) {
    const int32_t h = IntHash(key);
    int32_t i = h & mask_;
    for (int32_t n = 0; slots_[static_cast<size_t>(i)].hash != 0; ++n) {
        Slot& slot = slots_[static_cast<size_t>(i)];
        if (slot.hash == h && slot.key == key) return &slot;
        // Insert would have displaced an entry this near its home, so the key cannot lie further
        // on.
        if (n > Distance(i, slot.hash)) return nullptr;
        i = (i + 1) & mask_;
    }
    return nullptr;
}

void IntHashMapBase::Remove(int32_t key) {
    Slot* found = Find(key);
    if (found == nullptr) return;
    if (releaseHook) releaseHook(*found);
    int32_t i = static_cast<int32_t>(found - slots_.data());
    for (;;) {
        const int32_t next = (i + 1) & mask_;
        Slot& following = slots_[static_cast<size_t>(next)];
        // An entry in its home slot must not move back, since probes for it start there.
        if (following.hash == 0 || Distance(next, following.hash) == 0) break;
        slots_[static_cast<size_t>(i)] = following;
        i = next;
    }
    slots_[static_cast<size_t>(i)] = Slot{};
    --count_;
}

void IntHashMapBase::Clear() {
    for (Slot& slot : slots_) {
        if (slot.hash != 0 && releaseHook) releaseHook(slot);
        slot = Slot{};
    }
    count_ = 0;
    longestProbe_ = 0;
}
