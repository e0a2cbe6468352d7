// The timeline_* built-ins and the time-line entries of the object services.
#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/object/object_services.h"
#include "runner/object/timeline.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"

namespace {

// Script functions that create, delete, inspect and fill time lines, plus the bridge through which
// the object services query and run moments. Handlers resolve their first argument with
// TimelineArg, and those that need the time line itself fetch it with Timeline_Get and leave their
// default result when it is null. The service functions take plain indices and raise no error of
// their own. Registry and services are filled by two separate install calls.
constexpr uint32_t kTimelineRefType = REF_ASSET_BASE + 7;

// There is no argument count because these rows only replace functions that are already
// registered.
struct BuiltinEntry {
    const char* name;
    BuiltinFunction function;
};

// The time-line argument read against the table length; checked ones raise
// the reference error outside it and work on the index as read.
int32_t TimelineArg(RValue* args, int argc, bool checked) {
    const auto index = int32_t(Arg_GetRef(args, argc, 0, int32_t(kTimelineRefType), false));
    if (checked && (index < 0 || index >= Timeline_Count())) {
        Core_RaiseError("%s argument %d invalid reference to (%s) - requested %d max is %d",
                        Value_CurrentFunctionName(), 1, RefType_Name(int32_t(kTimelineRefType)), index,
                        Timeline_Count());
    }
    // A bad index is still returned if the raise comes back, so callers must cope with it. With 3
    // time lines, index 3 raises and is then returned as 3.
    return index;
}

void F_TimelineAdd(RValue& result, CInstance*, CInstance*, int, RValue*) {
    result.v64 = RValue_MakeRef(kTimelineRefType, uint32_t(Timeline_Add()));
    result.kind = VALUE_REF;
}

void F_TimelineDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    const int32_t index = TimelineArg(args, argc, true);
    // Catches empty slots inside the range, which TimelineArg lets through, and also an
    // out-of-range index whose reference error has returned.
    if (!Timeline_Exists(index)) {
        Core_RaiseError("Trying to delete non-existing timeline.");
        return;
    }
    RValue_InitReal(&result, Timeline_Delete(index) ? 1.0 : 0.0);
}

void F_TimelineExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, Timeline_Exists(TimelineArg(args, argc, false)) ? 1.0 : 0.0);
}

void F_TimelineGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Value_SetString(&result, Timeline_GetName(TimelineArg(args, argc, false)));
}

void F_TimelineClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    if (CTimeLine* t = Timeline_Get(TimelineArg(args, argc, true))) t->Clear();
}

void F_TimelineSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A missing time line answers -1, which keeps it apart from an existing one with no moments,
    // whose size is 0.
    RValue_InitReal(&result, -1.0);
    if (const CTimeLine* t = Timeline_Get(TimelineArg(args, argc, true))) RValue_InitReal(&result, t->MomentCount());
}

void F_TimelineMaxMoment(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    if (const CTimeLine* t = Timeline_Get(TimelineArg(args, argc, true))) {
        // Takes the last moment by position as the latest, which relies on moments being kept in
        // time order. With 4 moments it reads position 3; an empty time line passes -1, and
        // MomentTime decides the answer.
        RValue_InitReal(&result, t->MomentTime(t->MomentCount() - 1));
    }
}

// The script of a moment: a method or function value gives its script's
// index, a number is the script number as it stands; -1 for neither.
int32_t ScriptArg(RValue* args, int argc, int i) {
    if (i >= argc) return -1;
    const RValue* value = &args[i];
    // The kind is tested before obj is read, and objectKind before the cast, because only a method
    // object may be treated as a CScriptRef.
    if (RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
        value->obj->objectKind == OBJECT_KIND_METHOD) {
        const auto* method = static_cast<const CScriptRef*>(value->obj);
        return method->script != nullptr ? Script_IndexOf(method->script) : -1;
    }
    return Arg_GetInt32(args, argc, i);
}

void F_TimelineMomentAddScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    CTimeLine* t = Timeline_Get(TimelineArg(args, argc, true));
    const int32_t time = Arg_GetInt32(args, argc, 1);
    const int32_t script = ScriptArg(args, argc, 2);
    // All arguments are read before the null test, so their conversion does not depend on the time
    // line existing. A script of -1 is passed on unchanged.
    if (t != nullptr) t->AddScriptMoment(time, script);
}

void F_TimelineMomentClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitUndefined(&result);
    CTimeLine* t = Timeline_Get(TimelineArg(args, argc, true));
    const int32_t time = Arg_GetInt32(args, argc, 1);
    if (t != nullptr) t->DeleteMoment(time);
}

const BuiltinEntry kTimelineBuiltins[] = {
    {"timeline_exists", F_TimelineExists},
    {"timeline_get_name", F_TimelineGetName},
    {"timeline_add", F_TimelineAdd},
    {"timeline_delete", F_TimelineDelete},
    {"timeline_moment_clear", F_TimelineMomentClear},
    {"timeline_clear", F_TimelineClear},
    {"timeline_moment_add_script", F_TimelineMomentAddScript},
    {"timeline_size", F_TimelineSize},
    {"timeline_max_moment", F_TimelineMaxMoment},
};

// A missing time line counts as 0 moments, so a caller looping over the count does nothing.
int32_t MomentCount(int32_t timeline) {
    const CTimeLine* t = Timeline_Get(timeline);
    return t != nullptr ? t->MomentCount() : 0;
}

double MomentTime(int32_t timeline, int32_t moment) {
    const CTimeLine* t = Timeline_Get(timeline);
    return t != nullptr ? double(t->MomentTime(moment)) : 0.0;
}

}  // namespace

void Builtins_Timeline_Install() {
    for (const BuiltinEntry& e : kTimelineBuiltins) Function_Replace(e.name, e.function);
}

void Timeline_InstallServices() {
    // Works on a copy of the current services and writes it back whole, so entries set earlier,
    // such as postAsyncEvent, survive. Starting from an empty structure would remove them.
    ObjectServices services = Object_Services();
    services.timelineMomentCount = MomentCount;
    services.timelineMomentTime = MomentTime;
    services.performTimelineMoment = PerformTimelineMoment;
    Object_SetServices(&services);
}
