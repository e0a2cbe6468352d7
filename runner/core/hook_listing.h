// The list of service-table entries still unset: every table of hooks or
// services notes its entries here, each as "Table.entry", pending while it
// is null or at a stand-in, with the area that brings it where one is
// named. Start-up writes the list to the debug console, so an installer that
// a landed area forgot shows at once.
//
// A table (a struct of pointers) is noted whole from its bytes: every
// pointer slot of the struct is listed, named from the member list given
// with it, so a member added to the struct shows in the listing even before
// the list names it, and a list that does not name every slot exactly once
// is reported as a mismatch.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

// One member of a service table: its name, where it lies and its size (an
// array member names its elements from elementNames, or by position).
struct HookMember {
    const char* name;
    size_t offset;
    size_t bytes;
    const char* const* elementNames = nullptr;
};
// The member of Table named member.
#define HOOK_MEMBER(Table, member) HookMember{#member, offsetof(Table, member), sizeof(Table::member)}

class HookListing {
public:
    // Notes one entry; a pending entry joins the list, with the area that
    // brings it (null: none named).
    void Note(const char* table, const char* entry, bool pending, const char* area = nullptr);

    // Notes every pointer slot of a table: pending while null or, with
    // standIns, equal to the stand-in's slot.
    template <class Table>
    void NoteTable(const char* name, const Table& table, std::initializer_list<HookMember> members,
                   const Table* standIns = nullptr) {
        static_assert(std::is_standard_layout_v<Table> && std::is_trivially_copyable_v<Table>);
        static_assert(sizeof(Table) % sizeof(void*) == 0, "a service table holds pointers only");
        std::vector<const void*> slots(sizeof(Table) / sizeof(void*));
        std::memcpy(slots.data(), &table, sizeof(Table));
        std::vector<const void*> standInSlots;
        if (standIns != nullptr) {
            standInSlots.resize(slots.size());
            std::memcpy(standInSlots.data(), standIns, sizeof(Table));
        }
        NoteSlots(name, slots, standInSlots, members);
    }

    // The pending entries in the order noted, and the area of each ("" when
    // none is named).
    const std::vector<std::string>& Pending() const { return pending_; }
    const std::vector<std::string>& Areas() const { return areas_; }
    // One text per table whose member list does not name each of its slots
    // exactly once.
    const std::vector<std::string>& Mismatches() const { return mismatches_; }

private:
    void NoteSlots(const char* table, const std::vector<const void*>& slots,
                   const std::vector<const void*>& standIns, std::initializer_list<HookMember> members);

    std::vector<std::string> pending_;
    std::vector<std::string> areas_;
    std::vector<std::string> mismatches_;
};

// Notes one member of a hook table (a struct value) as pending while null.
#define HOOK_LISTING_NULL(listing, table, hooks, entry) (listing).Note(table, #entry, (hooks).entry == nullptr)
