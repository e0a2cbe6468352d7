// The slot-and-generation handle table.
#include "runner/core/handle_table.h"

namespace {

// A handle: the generation in the high half, the slot index + 1 in the low.
int64_t MakeHandle(uint32_t slot, uint32_t generation) {
    // Slot 0 at generation 1 gives 0x100000001, which is 4294967297. The + 1 keeps the low half
    // from being 0, which Target rejects.
    return static_cast<int64_t>((static_cast<uint64_t>(generation) << 32) | (static_cast<uint64_t>(slot) + 1));
}

// A generation reaching this stays retired, so that a handle is never made twice.
constexpr uint32_t kLastGeneration = 0x7FFFFFFFu;

}  // namespace

// HashMap has no destructor of its own, so its storage must be given back here.
HandleTable::~HandleTable() { byTarget_.Destroy(); }

int64_t HandleTable::HandleOf(void* target) {
    if (target == nullptr) return 0;
    const auto key = reinterpret_cast<uint64_t>(target);
    if (const TargetEntry* entry = byTarget_.Find(key)) return MakeHandle(entry->slot, slots_[entry->slot].generation);
    uint32_t slot = 0;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[slot].target = target;
    // When the map can get no storage, the slot just filled is retired, so that no target stays in
    // slots_ without a map entry.
    if (byTarget_.Insert(TargetEntry{key, slot, 0}) == nullptr) {
        Retire(slot);
        return 0;
    }
    return MakeHandle(slot, slots_[slot].generation);
}

void* HandleTable::Target(int64_t handle) const {
    if (handle <= 0) return nullptr;
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(handle) & 0xFFFFFFFFu);
    const auto generation = static_cast<uint32_t>(static_cast<uint64_t>(handle) >> 32);
    if (low == 0 || low > slots_.size()) return nullptr;
    const Slot& slot = slots_[low - 1];
    // A stale handle fails the generation test. At the last generation, which Retire leaves
    // unchanged, the null target gives the same answer.
    return slot.generation == generation ? slot.target : nullptr;
}

void HandleTable::Forget(const void* target) {
    if (target == nullptr) return;
    const auto key = reinterpret_cast<uint64_t>(target);
    const TargetEntry* entry = byTarget_.Find(key);
    if (entry == nullptr) return;
    // Copied out first, since Remove changes the table and entry is not valid after that.
    const uint32_t slot = entry->slot;
    byTarget_.Remove(key);
    Retire(slot);
}

void HandleTable::ForgetAll() {
    for (uint32_t slot = 0; slot < slots_.size(); ++slot) {
        // A slot without a target is already on free_ or retired for good. Retiring it again could
        // list it twice and give two targets one slot.
        if (slots_[slot].target != nullptr) Retire(slot);
    }
    byTarget_.Clear();
}

void HandleTable::Retire(uint32_t slot) {
    Slot& record = slots_[slot];
    record.target = nullptr;
    if (record.generation >= kLastGeneration) return;
    ++record.generation;
    free_.push_back(slot);
}
