// The open-addressed Robin Hood map of object types (events by key, children
// by index): a power-of-two capacity, slots {value, key, hash} with hash 0
// marking an empty slot, and the growth rule that keeps probes short. Keys
// are compared in full, never by hash alone, so two keys that hash alike stay
// two entries. Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

template <typename Key, typename Value, uint32_t (*HashOf)(Key)>
class ObjectMap {
public:
    explicit ObjectMap(uint32_t initialCapacity) : initialCapacity_(initialCapacity) {
        slots_.resize(initialCapacity);
    }

    // Inserts or, for a key that is present, replaces the value.
    void Insert(Key key, Value value) {
        if (Slot* existing = FindSlot(key)) {
            existing->value = value;
            return;
        }
        const uint32_t capacity = uint32_t(slots_.size());
        if (count_ > capacity * 6 / 10 || (longestProbe_ > 16 && count_ > capacity * 4 / 10)) {
            Grow();
        }
        Place(Slot{value, key, HashOf(key)});
        ++count_;
    }

    // The value of a key, or null.
    const Value* Find(Key key) const {
        const Slot* slot = const_cast<ObjectMap*>(this)->FindSlot(key);
        return slot != nullptr ? &slot->value : nullptr;
    }
    bool Contains(Key key) const { return Find(key) != nullptr; }

    // Calls f(key, value) for every entry in slot order.
    template <typename F>
    void ForEach(F&& f) const {
        for (const Slot& slot : slots_) {
            if (slot.hash != 0) f(slot.key, slot.value);
        }
    }

    // The entries in slot order, copied, so that the map may change while a
    // caller walks them.
    std::vector<std::pair<Key, Value>> Entries() const {
        std::vector<std::pair<Key, Value>> out;
        out.reserve(count_);
        ForEach([&](Key k, const Value& v) { out.emplace_back(k, v); });
        return out;
    }

    void Clear() {
        slots_.assign(initialCapacity_, Slot{});
        count_ = 0;
        longestProbe_ = 0;
    }
    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return uint32_t(slots_.size()); }

private:
    struct Slot {
        Value value{};
        Key key{};
        uint32_t hash = 0;
    };

    uint32_t Mask() const { return uint32_t(slots_.size()) - 1; }
    uint32_t Distance(uint32_t hash, uint32_t at) const { return (at - (hash & Mask())) & Mask(); }

    Slot* FindSlot(Key key) {
        const uint32_t hash = HashOf(key);
        uint32_t at = hash & Mask();
        for (uint32_t probe = 0; probe <= Mask(); ++probe, at = (at + 1) & Mask()) {
            Slot& slot = slots_[at];
            if (slot.hash == 0 || probe > Distance(slot.hash, at)) return nullptr;
            if (slot.hash == hash && slot.key == key) return &slot;
        }
        return nullptr;
    }

    void Place(Slot entry) {
        uint32_t at = entry.hash & Mask();
        uint32_t probe = 0;
        for (;;) {
            Slot& slot = slots_[at];
            if (slot.hash == 0) {
                slot = entry;
                if (probe > longestProbe_) longestProbe_ = probe;
                return;
            }
            const uint32_t occupant = Distance(slot.hash, at);
            if (occupant < probe) {
                if (probe > longestProbe_) longestProbe_ = probe;
                std::swap(slot, entry);
                probe = occupant;
            }
            at = (at + 1) & Mask();
            ++probe;
        }
    }

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        longestProbe_ = 0;
        for (const Slot& slot : old) {
            if (slot.hash != 0) Place(slot);
        }
    }

    uint32_t initialCapacity_;
    std::vector<Slot> slots_;
    uint32_t count_ = 0;
    uint32_t longestProbe_ = 0;
};
