// The list of service-table entries still unset: every table of hooks or
// services can note its entries here, each as "Table.entry", pending while
// it is null or at a stand-in. Start-up writes the list to the debug console,
// so an installer that a landed area forgot shows at once.
#pragma once

#include <string>
#include <vector>

class HookListing {
public:
    // Notes one entry of a table; a pending entry joins the list.
    void Note(const char* table, const char* entry, bool pending) {
        if (pending) pending_.push_back(std::string(table) + "." + entry);
    }
    // The pending entries in the order noted.
    const std::vector<std::string>& Pending() const { return pending_; }

private:
    std::vector<std::string> pending_;
};

// Notes the entry of a hook table (a struct value) as pending while null.
#define HOOK_LISTING_NULL(listing, table, hooks, entry) (listing).Note(table, #entry, (hooks).entry == nullptr)
