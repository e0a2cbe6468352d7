// gc_collect, gc_enable, gc_is_enabled, gc_get_stats, gc_target_frame_time
// and gc_get_target_frame_time.
#include "runner/core/builtins_gc.h"

#include <algorithm>
#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/gc_thread.h"
#include "runner/core/value_array.h"

namespace {

// Requests a forced collection of generations 0 to 3 at the next frame
// step; it runs even while collection is disabled.
void GcCollect(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    GC_State().collectRequested = true;
}

void GcEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    GC_State().enabled = Arg_GetBool(args, argc, 0);
}

void GcIsEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitReal(&result, GC_State().enabled ? 1.0 : 0.0);
}

void GcTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // The step's budget is the target, or its negation, added to the clock:
    // held to a day either way (NaN and out-of-range numbers convert to the
    // most negative integer), a target is as good as none and the sums stay
    // in range.
    constexpr int64_t kLongestTarget = INT64_C(86400000000);
    GC_State().targetFrameTime = std::clamp(Arg_GetInt64(args, argc, 0), -kLongestTarget, kLongestTarget);
}

void GcGetTargetFrameTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitInt64(&result, GC_State().targetFrameTime);
}

// A new struct with the collector's figures.
void GcGetStats(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* stats = ZQObjectBase_Alloc(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET),
                                             OBJECT_KIND_STRUCT);
    // Counted with the new struct among the live objects.
    const GCFigures figures = GC_GetFigures();
    stats->AddRealByName("objects_touched", figures.objectsTouched, 0);
    stats->AddRealByName("objects_collected", figures.objectsCollected, 0);
    stats->AddRealByName("traversal_time", static_cast<double>(figures.traversalTime), 0);
    stats->AddRealByName("collection_time", figures.collectionTime, 0);
    stats->AddRealByName("gc_frame", figures.gcFrame, 0);
    stats->AddRealByName("generation_collected", figures.generationCollected, 0);
    stats->AddRealByName("num_generations", GC_GENERATION_COUNT, 0);

    const int32_t* counts = figures.liveObjects;
    RValue perGeneration{};
    RValue_InitUndefined(&perGeneration);
    OwnerStack_Push(stats);
    for (int32_t g = GC_GENERATION_COUNT - 1; g >= 0; --g) {
        RValue* element = Array_GetElementForWrite(&perGeneration, g);
        if (element != nullptr) RValue_InitReal(element, counts[g]);
    }
    OwnerStack_Pop(1);
    stats->AddRValueByName("num_objects_in_generation", &perGeneration, 0);
    RValue_Free(&perGeneration);
    RValue_InitObject(&result, stats);
}

}  // namespace

const BuiltinRow GC_Builtins[] = {
    {"gc_collect", 0, GcCollect},
    {"gc_enable", 1, GcEnable},
    {"gc_is_enabled", 0, GcIsEnabled},
    {"gc_get_stats", 0, GcGetStats},
    {"gc_target_frame_time", 1, GcTargetFrameTime},
    {"gc_get_target_frame_time", 1, GcGetTargetFrameTime},
};

const int32_t GC_BuiltinCount = static_cast<int32_t>(sizeof(GC_Builtins) / sizeof(GC_Builtins[0]));
