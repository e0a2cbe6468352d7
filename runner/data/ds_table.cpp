// The six handle tables, "DsMutex", the tolerance, handle resolution and the
// ds_exists and ds_set_precision built-ins.
#include "runner/data/ds_table.h"

#include <cmath>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/core/reference.h"
#include "runner/core/value_hooks.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_sequence.h"

// Turns script handles into container records and tells whether a handle still names one. A kind
// number picks both the table and the type code carried by refs, so an index means something only
// together with its kind. Built-ins go from argument to index to slot, where null means free. The
// tables own their slot arrays but not the records, which their destructor leaves alone. Within
// this code only map slot reservation and the ds_exists built-in take the mutex; the other
// functions leave locking to the caller.
std::atomic<double> DsPrecision{0.00000001};

namespace {

DsHandleTable<CDS_Map> g_Maps;
DsHandleTable<CDS_List> g_Lists;
DsHandleTable<CDS_Stack> g_Stacks;
DsHandleTable<CDS_Queue> g_Queues;
DsHandleTable<CDS_Grid> g_Grids;
DsHandleTable<CDS_Priority> g_Priorities;

// Made by whichever thread takes it first; lives for the whole run.
Mutex* TheDsMutex() {
    // Initialisation of a function-local static runs once even when threads race here. The mutex
    // is never deleted, so code running during shutdown can still lock it.
    static Mutex* mutex = [] {
        auto* made = new Mutex();
        return Mutex_Create(made, "DsMutex");
    }();
    return mutex;
}

// Count and liveness of a kind's table, without knowing its record type.
struct TableView {
    int32_t count;
    bool live;
};

// Index -1 is out of range in every table, so passing it fetches the count alone, with live false.
TableView View(int32_t kind, int32_t index) {
    switch (kind) {
        case DS_KIND_MAP: return {g_Maps.Count(), g_Maps.Get(index) != nullptr};
        case DS_KIND_LIST: return {g_Lists.Count(), g_Lists.Get(index) != nullptr};
        case DS_KIND_STACK: return {g_Stacks.Count(), g_Stacks.Get(index) != nullptr};
        case DS_KIND_QUEUE: return {g_Queues.Count(), g_Queues.Get(index) != nullptr};
        case DS_KIND_GRID: return {g_Grids.Count(), g_Grids.Get(index) != nullptr};
        case DS_KIND_PRIORITY: return {g_Priorities.Count(), g_Priorities.Get(index) != nullptr};
        default: return {0, false};
    }
}

}  // namespace

// No kind has code 0, so callers can test for 0 to reject an unknown kind.
uint32_t DsKind_RefType(int32_t kind) {
    switch (kind) {
        case DS_KIND_MAP: return REF_DS_MAP;
        case DS_KIND_LIST: return REF_DS_LIST;
        case DS_KIND_STACK: return REF_DS_STACK;
        case DS_KIND_QUEUE: return REF_DS_QUEUE;
        case DS_KIND_GRID: return REF_DS_GRID;
        case DS_KIND_PRIORITY: return REF_DS_PRIORITY;
        default: return 0;
    }
}

// A negative tolerance loses its sign: -0.001 is stored and returned as 0.001. Relaxed order is
// enough because no other data is published along with the number.
double DS_SetPrecision(double x) {
    const double precision = std::fabs(x);
    DsPrecision.store(precision, std::memory_order_relaxed);
    return precision;
}

DsHandleTable<CDS_Map>& DsMap_GetTable() { return g_Maps; }
DsHandleTable<CDS_List>& DsList_GetTable() { return g_Lists; }
DsHandleTable<CDS_Stack>& DsStack_GetTable() { return g_Stacks; }
DsHandleTable<CDS_Queue>& DsQueue_GetTable() { return g_Queues; }
DsHandleTable<CDS_Grid>& DsGrid_GetTable() { return g_Grids; }
DsHandleTable<CDS_Priority>& DsPriority_GetTable() { return g_Priorities; }

// Walks every slot handed out, so the cost follows the count and not the live number. With slots 0
// to 3 handed out and 1 and 3 freed, it answers 2, highest 2 and count 4.
int32_t DsMap_CountLive(int32_t* highest, int32_t* count) { return g_Maps.CountLive(highest, count); }
int32_t DsList_CountLive(int32_t* highest, int32_t* count) { return g_Lists.CountLive(highest, count); }
int32_t DsStack_CountLive(int32_t* highest, int32_t* count) { return g_Stacks.CountLive(highest, count); }
int32_t DsQueue_CountLive(int32_t* highest, int32_t* count) { return g_Queues.CountLive(highest, count); }
int32_t DsGrid_CountLive(int32_t* highest, int32_t* count) { return g_Grids.CountLive(highest, count); }
int32_t DsPriority_CountLive(int32_t* highest, int32_t* count) {
    return g_Priorities.CountLive(highest, count);
}

CDS_List* DsList_FromIndex(int32_t index) {
    CDS_List* list = g_Lists.Get(index);
    if (list == nullptr) Core_RaiseError("Data structure with index does not exist.");
    return list;
}

int32_t DsList_AllocSlot() { return g_Lists.AllocSlot(); }

int32_t DsMap_AllocSlot() {
    // Reserving reads the count and then stores count + 1, so two unguarded threads could receive
    // the same index.
    DsMutexGuard lock;
    return g_Maps.AllocSlot();
}

void DsMutex_Lock() { Mutex_Lock(TheDsMutex()); }
void DsMutex_Unlock() { Mutex_Unlock(TheDsMutex()); }

bool Ds_Exists(int32_t kind, int32_t index) { return View(kind, index).live; }

int32_t Ds_ResolveHandle(const RValue* args, int32_t argc, int32_t position, int32_t kind,
                         bool checkExists) {
    const auto typeCode = static_cast<int32_t>(DsKind_RefType(kind));
    const int32_t count = View(kind, -1).count;
    const int32_t index =
        Arg_GetRefIndexChecked(args, argc, position, typeCode, count, nullptr, false, false);
    if (index < 0) return -1;
    // The count never shrinks, so the index of a destroyed structure still passes the range check;
    // only this test catches it. Without checkExists the caller must expect a null record.
    if (checkExists && !View(kind, index).live) {
        Core_RaiseError("%s argument %d invalid reference to (%s) - requested %d max is %d",
                        Value_CurrentFunctionName(), position + 1, RefType_Name(typeCode), index,
                        count);
        return -1;
    }
    return index;
}

void Ds_SetNoHandle(RValue* result, int32_t kind) { Ds_SetHandle(result, kind, -1); }

void Ds_SetHandle(RValue* result, int32_t kind, int32_t index) {
    // The old payload has to be released before v64 is overwritten, or its reference would be
    // lost.
    RValue_Free(result);
    result->v64 = RValue_MakeRef(DsKind_RefType(kind), static_cast<uint32_t>(index));
    result->kind = VALUE_REF;
}

void F_DsExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The result is released before the arguments are read, so it must not be one of them.
    // Presetting false lets each early return below stand as the answer.
    RValue_Free(&result);
    RValue_InitBool(&result, false);
    if (argc < 1 || RValue_Kind(&args[0]) == VALUE_UNDEFINED) return;
    const int32_t kind = Arg_GetInt32(args, argc, 1);
    DsMutexGuard lock;
    const uint32_t typeCode = DsKind_RefType(kind);
    if (typeCode == 0) return;
    int32_t index;
    if (RValue_Kind(&args[0]) == VALUE_REF) {
        // A list ref with index 0 is not a map, even when map slot 0 is live. A plain number
        // carries no type and is looked up directly in the kind asked for.
        if (RValue_RefType(&args[0]) != typeCode) return;
        index = RValue_RefIndex(&args[0]);
    } else {
        index = Arg_GetInt32(args, argc, 0);
    }
    RValue_InitBool(&result, Ds_Exists(kind, index));
}

void F_DsSetPrecision(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DS_SetPrecision(Arg_GetReal(args, argc, 0));
    RValue_Free(&result);
    RValue_InitUndefined(&result);
}
