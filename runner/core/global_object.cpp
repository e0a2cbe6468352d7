/*
 * Builds the global object and attaches its container, with the collector's allocation generation
 * set to the oldest while both are made.
 */
#include "runner/core/global_object.h"

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"

ZQObjectBase* GC_CreateGlobalObject(int32_t slots) {
    GCCollector& gc = GC_State();
    const int32_t generation = gc.allocationGeneration;
    constexpr int32_t kOldest = GC_GENERATION_COUNT - 1;
    gc.allocationGeneration = kOldest;
    ZQObjectBase* global = ZQObjectBase_Alloc(slots, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    GC_Generation(kOldest).RememberAlways(global);
    GC_SetGlobalObject(global);
    auto* container = new GCObjectContainer();
    global->AddObjectByName("@@ObjectContainer@@", container, 0);
    GC_SetObjectContainer(container);
    // Put back last: left at the oldest, it would also apply to whatever is allocated after this
    // call.
    gc.allocationGeneration = generation;
    return global;
}
