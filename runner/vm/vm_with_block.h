// The with blocks of byte code: the record pushenv leaves on the value stack
// while its block runs, and the tracked target lists of blocks over three or
// more instances, which are freed however the block is left (its popenv, the
// early exit, a return past it, an exception caught further out, the end of
// the run). Main thread only.
#pragma once

#include <cstdint>

struct CInstance;
struct VMContext;

// The with record: {saved self, saved other, list or none, the waiting
// second target or the list's cursor, marker}, and a check word that popenv
// reads before it trusts the record.
struct VMWithRecord {
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list;  // null, or null followed by the targets still to run
    void* next;        // without a list the second target (or null); with one the cursor
    int32_t marker;    // -1 with a list, else 0
    uint32_t check;
};
static_assert(sizeof(VMWithRecord) == 40, "a with record is 40 bytes");
constexpr uint32_t VM_WITH_RECORD_CHECK = 0x57495448u;

// Frees the lists of the context's with records that lie deeper in its stack
// than sp (their records were dropped).
void VMWith_FreeListsBelow(VMContext* context, const uint8_t* sp);
// Frees every list of the context's with records (its run ends).
void VMWith_FreeContextLists(VMContext* context);
// The number of target lists held by with records of running code.
int32_t VMWith_OpenLists();
