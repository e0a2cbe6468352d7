// Handles for things script code may keep after they are gone: a slot index
// plus the slot's generation, so that a handle whose target was forgotten
// (or whose slot now holds another target) answers "no such thing" instead
// of an address. The table maps both ways in constant time: handle to
// target through the slot, target to handle through the runner's hash map.
// Not thread-safe: callers keep to one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/hash_map.h"

class HandleTable {
public:
    HandleTable() = default;
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The handle of target, made on first use: never 0, below 2^63, the same
    // for the same target until it is forgotten. 0 for null.
    int64_t HandleOf(void* target);
    // The target a handle names, or null: 0, numbers never handed out and
    // handles of forgotten targets name nothing.
    void* Target(int64_t handle) const;
    // The target is going: its handle names nothing from now on. Nothing for
    // a target that has no handle.
    void Forget(const void* target);
    // Forgets every target; no handle handed out so far names anything again.
    void ForgetAll();
    // Targets with a handle.
    int32_t Count() const { return byTarget_.count; }

private:
    struct Slot {
        void* target = nullptr;
        uint32_t generation = 1;
    };
    struct TargetEntry {
        uint64_t key;
        uint32_t slot;
        int32_t hash;
    };
    struct TargetTraits : HashMapRules {
        using Key = uint64_t;
        using Entry = TargetEntry;
        // Addresses of small records share their high bits: mixed, so that
        // neighbours spread over the table. Never 0.
        static int32_t Hash(uint64_t key) {
            key ^= key >> 33;
            key *= 0xFF51AFD7ED558CCDull;
            key ^= key >> 33;
            const auto hash = static_cast<int32_t>(key & 0x7FFFFFFFu);
            return hash != 0 ? hash : 1;
        }
        static uint64_t KeyOf(const TargetEntry& entry) { return entry.key; }
        static bool Equal(uint64_t a, uint64_t b) { return HashMap_PointerKeysEqual(a, b); }
    };
    void Retire(uint32_t slot);

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    HashMap<TargetTraits> byTarget_;
};
