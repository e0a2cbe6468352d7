// Naming a service table's pointer slots from its member list.
#include "runner/core/hook_listing.h"

#include <cstdint>

// Turns a table's pointer slots into "Table.entry" texts for those still unset, and records where
// the member list does not fit the table. NoteSlots first builds a name for each slot, then hands
// the slots in order to Note, which keeps the pending ones. pending_ and areas_ grow together, so
// one index serves both.
void HookListing::Note(const char* table, const char* entry, bool pending, const char* area) {
    if (!pending) return;
    pending_.push_back(std::string(table) + "." + entry);
    areas_.push_back(area != nullptr ? area : "");
}

void HookListing::NoteSlots(const char* table, const std::vector<const void*>& slots,
                            const std::vector<const void*>& standIns, std::initializer_list<HookMember> members) {
    std::vector<std::string> names(slots.size());
    int32_t misplaced = 0;
    for (const HookMember& member : members) {
        // With 8-byte pointers, offset 16 and 24 bytes give first 2 and count 3, so slots 2 to 4.
        const size_t first = member.offset / sizeof(void*);
        const size_t count = member.bytes / sizeof(void*);
        if (member.offset % sizeof(void*) != 0 || member.bytes % sizeof(void*) != 0 || count == 0 ||
            first + count > slots.size()) {
            ++misplaced;
            continue;
        }
        for (size_t k = 0; k < count; ++k) {
            std::string name = member.name;
            if (count > 1) {
                name += ".";
                name += member.elementNames != nullptr ? std::string(member.elementNames[k]) : std::to_string(k);
            }
            // A slot named twice keeps the later name and counts as misplaced.
            if (!names[first + k].empty()) ++misplaced;
            names[first + k] = name;
        }
    }
    int32_t unnamed = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (names[i].empty()) {
            ++unnamed;
            names[i] = "<member " + std::to_string(i) + ">";
        }
        // standIns is either empty or as long as slots; when empty, only null is pending.
        const bool pending = slots[i] == nullptr || (!standIns.empty() && slots[i] == standIns[i]);
        Note(table, names[i].c_str(), pending);
    }
    if (unnamed != 0 || misplaced != 0) {
        // Five slots with one unnamed and none misplaced read "T: 5 members, 4 listed".
        mismatches_.push_back(std::string(table) + ": " + std::to_string(slots.size()) + " members, " +
                              std::to_string(slots.size() - unnamed) + " listed" +
                              (misplaced != 0 ? ", " + std::to_string(misplaced) + " listed wrongly" : ""));
    }
}
