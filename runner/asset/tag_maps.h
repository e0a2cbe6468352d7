// The open-addressing maps of the tag manager: Robin Hood displacement over a
// power-of-two table that doubles when it fills past 60% (or probes grow long
// past 40%). Entries are kept in slot order, which is the order in which the
// tag manager walks its assets. Not thread-safe.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// A map from Key to Value whose Traits give `static int32_t Hash(const Key&)`
// (never 0, which marks an empty slot) and `static bool Equal(const Key&,
// const Key&)`.
template <typename Key, typename Value, typename Traits>
class RobinHoodMap {
public:
    RobinHoodMap() { Reset(); }

    // Drops every entry and returns to an empty table of capacity 8.
    void Reset() {
        slots_.assign(kInitialCapacity, Slot{});
        count_ = 0;
        longestProbe_ = 0;
        SetThresholds();
    }

    // The value stored under key, or null. The pointer is valid until the
    // next insertion.
    Value* Find(const Key& key) {
        const int32_t hash = Traits::Hash(key);
        int32_t position = hash & mask_;
        for (int32_t distance = 0; distance < Capacity(); ++distance) {
            Slot& resident = slots_[size_t(position)];
            if (resident.hash == 0) return nullptr;
            if (resident.hash == hash && Traits::Equal(resident.key, key)) return &resident.value;
            if (distance > HomeDistance(position, resident.hash)) return nullptr;
            position = (position + 1) & mask_;
        }
        return nullptr;
    }

    // Stores value under key, replacing an entry with an equal key, and
    // answers where it now lives (valid until the next insertion).
    Value* Insert(const Key& key, Value value) {
        if (count_ > upperThreshold_ || (longestProbe_ > kLongProbe && count_ > lowerThreshold_)) Grow();
        ++count_;
        return Place(Slot{Traits::Hash(key), key, std::move(value)});
    }

    // Calls visit(key, value) for every entry in slot order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const Slot& slot : slots_) {
            if (slot.hash != 0) visit(slot.key, slot.value);
        }
    }

    // Number of entries and of slots.
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }

private:
    struct Slot {
        int32_t hash = 0;
        Key key{};
        Value value{};
    };

    static constexpr int32_t kInitialCapacity = 8;
    static constexpr int32_t kLongProbe = 16;

    void SetThresholds() {
        mask_ = Capacity() - 1;
        upperThreshold_ = static_cast<int32_t>(Capacity() * 0.6);
        lowerThreshold_ = static_cast<int32_t>(Capacity() * 0.4);
    }

    // How far the resident of position sits from the slot its hash names.
    int32_t HomeDistance(int32_t position, int32_t hash) const {
        return (Capacity() + position - (hash & mask_)) & mask_;
    }

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        SetThresholds();
        count_ = 0;
        longestProbe_ = 0;
        for (Slot& slot : old) {
            if (slot.hash == 0) continue;
            ++count_;
            Place(std::move(slot));
        }
    }

    // Puts an entry whose count is already included; answers the value of
    // the entry as placed.
    Value* Place(Slot carried) {
        Value* placed = nullptr;
        int32_t position = carried.hash & mask_;
        int32_t distance = 0;
        for (int32_t step = 0; step < Capacity(); ++step) {
            Slot& resident = slots_[size_t(position)];
            if (resident.hash == 0) {
                resident = std::move(carried);
                NoteProbe(step);
                return placed != nullptr ? placed : &resident.value;
            }
            if (resident.hash == carried.hash && Traits::Equal(resident.key, carried.key)) {
                resident = std::move(carried);
                --count_;
                NoteProbe(step);
                return placed != nullptr ? placed : &resident.value;
            }
            const int32_t residentDistance = HomeDistance(position, resident.hash);
            if (residentDistance < distance) {
                std::swap(resident, carried);
                if (placed == nullptr) placed = &resident.value;
                distance = residentDistance;
            }
            position = (position + 1) & mask_;
            ++distance;
        }
        // The thresholds keep the table from filling, so this is not reached;
        // the carried entry is dropped rather than written over another.
        --count_;
        return placed;
    }

    void NoteProbe(int32_t steps) {
        if (steps > longestProbe_) longestProbe_ = steps;
    }

    std::vector<Slot> slots_;
    int32_t count_ = 0;
    int32_t mask_ = 0;
    int32_t upperThreshold_ = 0;
    int32_t lowerThreshold_ = 0;
    int32_t longestProbe_ = 0;
};
