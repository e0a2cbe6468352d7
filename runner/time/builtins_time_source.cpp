// The time-source built-ins: creating, destroying, starting and stopping
// sources by handle, reading them out, call_later and call_cancel, and the
// tempo conversions. Refusals print a line on the debug console and change
// nothing; wrong argument counts and bad configurations raise.
#include "runner/time/builtins_time_source.h"

#include <limits>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/time/time_source.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

// Writes the fields directly without freeing what result held before. An id of -1 is stored as its
// unsigned 32-bit pattern, and SourceId turns it back into -1.
void SetHandle(RValue& result, int32_t id) {
    result.v64 = RValue_MakeRef(REF_TIME_SOURCE, static_cast<uint32_t>(id));
    result.flags = 0;
    result.kind = VALUE_REF;
}

// A source argument: a time-source reference or a number taken as the id.
int32_t SourceId(int argc, const RValue* args, int32_t index, bool quiet = false) {
    // Only the low 32 bits of the payload carry the id. quiet is handed on to the argument reader;
    // time_source_exists is the caller that sets it.
    const int64_t payload =
        Arg_GetRef(args, argc, index, static_cast<int32_t>(REF_TIME_SOURCE), quiet);
    return static_cast<int32_t>(static_cast<uint32_t>(payload));
}

// Prints the refusal itself, so callers simply return on null.
CTimeSource* Lookup(int32_t id) {
    CTimeSource* source = TimeSource_Find(id);
    if (!source)
        g_pDebugConsole->Output("Error: Index %d does not correspond to an existing time source\n",
                                id);
    return source;
}

// Null has two causes: an unknown id, which Lookup has already reported, and a built-in source,
// which passes without a message. The getters built on this leave result untouched in both cases.
CConfigurableTimeSource* LookupConfigurable(int argc, const RValue* args) {
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    return source && source->IsConfigurable() ? static_cast<CConfigurableTimeSource*>(source)
                                              : nullptr;
}

void PrintBuiltInRefusal() {
    g_pDebugConsole->Output("Error: Cannot destroy a built-in time source\n");
}
void PrintStatelessRefusal() {
    g_pDebugConsole->Output("Error: Cannot change the state of a stateless built-in time source\n");
}

// One source: marked while its callback runs (its parent deletes it when it
// next processes it), else deleted at once.
void DestroyOne(CConfigurableTimeSource* source) {
    // Deleting the source now would pull it away from under its own running callback, for example
    // when the callback destroys its own handle. Callers must not use source after this function,
    // since the other branch deletes it.
    if (source->callbackRunning) {
        source->MarkDestroy(false);
        return;
    }
    source->GetParent()->RemoveChild(source);
}

// A whole subtree; the built-in roots, their own parents, keep themselves
// and lose their children.
void DestroyTree(CTimeSource* source) {
    std::vector<int32_t> ids;
    // The ids are gathered while the sources still exist, and unregistered before anything is
    // removed, so that no registered id is left pointing at a deleted source. Ids below
    // TIME_SOURCE_CALL_LATER_ID keep their registration.
    source->CollectIds(&ids);
    for (int32_t id : ids) {
        if (id >= TIME_SOURCE_CALL_LATER_ID) TimeSource_Unregister(id);
    }
    // One running callback anywhere in the subtree defers the removal of the whole subtree,
    // because removing the top would take the running source with it.
    if (source->FindRunningCallback()) {
        source->MarkDestroy(true);
        return;
    }
    source->GetParent()->RemoveChild(source);
}

// The optional arguments shared by time_source_create and
// time_source_reconfigure, from position first (the period) on.
struct Configuration {
    // callback and arguments point into the built-in's argument array, so a Configuration must be
    // used before that built-in returns.
    double period;
    int32_t units;
    const RValue* callback;
    const RValue* arguments;
    int64_t repetitions;
    int32_t expiry;
};

// Reads period, units and callback without checking argc, so the caller must have made sure that
// they are present; both callers reject fewer than 4 arguments. With first = 1 the callback is
// args[3], and the optional arguments, repetitions and expiry are args[4] to args[6], which gives
// the upper limit of 7. When left out they become null, 1 and 1.
Configuration ReadConfiguration(int argc, const RValue* args, int32_t first) {
    Configuration c;
    c.period = Arg_GetReal(args, argc, first);
    c.units = Arg_GetInt32(args, argc, first + 1);
    c.callback = &args[first + 2];
    c.arguments = argc > first + 3 ? &args[first + 3] : nullptr;
    c.repetitions = argc > first + 4 ? Arg_GetInt64(args, argc, first + 4) : 1;
    c.expiry = argc > first + 5 ? Arg_GetInt32(args, argc, first + 5) : 1;
    return c;
}

void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 4 || argc > 7) {
        RValue_InitReal(&result, -1.0);
        Core_RaiseError("time_source_create: 4-7 arguments are required");
        return;
    }
    // Set before any lookup, so each refusal below returns a handle with id -1.
    SetHandle(result, -1);
    CTimeSource* parent = Lookup(SourceId(argc, args, 0));
    if (!parent) return;
    const Configuration c = ReadConfiguration(argc, args, 1);
    CConfigurableTimeSource* source = parent->AddConfigurable(c.period, c.units, c.callback,
                                                              c.arguments, c.repetitions, c.expiry);
    if (!source) {
        g_pDebugConsole->Output("Error: Failed to create the time source\n");
        return;
    }
    // AddConfigurable only attaches the source to its parent here; this call enters it in the
    // registry, and the destroy paths undo it with TimeSource_Unregister.
    TimeSource_Register(source);
    SetHandle(result, source->id);
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t id = SourceId(argc, args, 0);
    const bool tree = argc > 1 && Arg_GetBool(args, argc, 1);
    CTimeSource* source = Lookup(id);
    if (!source) return;
    // The tree form is handled before the checks below, so it also accepts built-in roots and
    // sources with children. Without the flag both are refused.
    if (tree) {
        DestroyTree(source);
        return;
    }
    if (!source->IsConfigurable()) {
        PrintBuiltInRefusal();
        return;
    }
    if (!source->children.empty()) {
        g_pDebugConsole->Output(
            "Error: Cannot destroy the time source (index %d) until its children have been "
            "destroyed\n",
            id);
        return;
    }
    // Must come before DestroyOne, which may delete the source. The id is dropped even when
    // deletion is put off because the callback is running.
    TimeSource_Unregister(id);
    DestroyOne(static_cast<CConfigurableTimeSource*>(source));
}

void F_TimeSourceStart(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    if (!source) return;
    // The check also guards the static_cast below, which would be undefined for a source that is
    // not stateful.
    if (!source->IsStateful()) {
        PrintStatelessRefusal();
        return;
    }
    static_cast<CStatefulTimeSource*>(source)->Start();
}

void F_TimeSourceStop(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    if (!source) return;
    // Stricter than pause and resume: those accept a stateful source even if it is not
    // configurable, while stop needs a configurable one.
    if (!source->IsConfigurable()) {
        g_pDebugConsole->Output("Error: Cannot stop a built-in time source\n");
        return;
    }
    source->StopTree();
}

void F_TimeSourcePause(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    if (!source) return;
    if (!source->IsStateful()) {
        PrintStatelessRefusal();
        return;
    }
    // Goes through the tree form, unlike start, which calls Start on the one source.
    source->PauseTree();
}

void F_TimeSourceResume(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    if (!source) return;
    if (!source->IsStateful()) {
        PrintStatelessRefusal();
        return;
    }
    source->ResumeTree();
}

// Shared by time_source_reset and time_source_reconfigure.
void PrintResetRefusal() {
    g_pDebugConsole->Output("Error: Cannot reset a built-in time source\n");
}

void F_TimeSourceReset(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    if (!source) return;
    if (!source->IsConfigurable()) {
        PrintResetRefusal();
        return;
    }
    static_cast<CConfigurableTimeSource*>(source)->Reset();
}

void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The count is checked before any argument is read, because ReadConfiguration relies on it.
    // The limits match time_source_create: here the first argument is the source itself, there it
    // is the parent.
    if (argc < 4 || argc > 7) {
        Core_RaiseError("time_source_reconfigure: 4-7 arguments are required");
        return;
    }
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    if (!source) return;
    if (!source->IsConfigurable()) {
        PrintResetRefusal();
        return;
    }
    const Configuration c = ReadConfiguration(argc, args, 1);
    static_cast<CConfigurableTimeSource*>(source)->Configure(c.period, c.units, c.callback,
                                                             c.arguments, c.repetitions, c.expiry);
}

// The period is converted back to the source's own units, as is the remaining time in
// time_source_get_time_remaining; time_source_get_units tells which units those are.
void F_TimeSourceGetPeriod(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CConfigurableTimeSource* source = LookupConfigurable(argc, args)) {
        RValue_InitReal(&result, source->PeriodInUnits());
    }
}

void F_TimeSourceGetRepsCompleted(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CConfigurableTimeSource* source = LookupConfigurable(argc, args)) {
        RValue_InitReal(&result, static_cast<double>(source->repetitionsCompleted));
    }
}

void F_TimeSourceGetRepsRemaining(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CConfigurableTimeSource* source = LookupConfigurable(argc, args);
    // A remaining count of -1 is not reported as a number: result stays as the caller set it, the
    // same outcome as for a source that was not found.
    if (source && source->repetitionsRemaining != -1) {
        RValue_InitReal(&result, static_cast<double>(source->repetitionsRemaining));
    }
}

void F_TimeSourceGetUnits(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CConfigurableTimeSource* source = LookupConfigurable(argc, args)) {
        RValue_InitReal(&result, source->units);
    }
}

void F_TimeSourceGetTimeRemaining(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CConfigurableTimeSource* source = LookupConfigurable(argc, args)) {
        RValue_InitReal(&result, source->TimeRemainingInUnits());
    }
}

void F_TimeSourceGetState(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    // Needs only a stateful source, so a stateful built-in reports its state too, where the other
    // value getters insist on a configurable one.
    if (source && source->IsStateful()) {
        RValue_InitReal(&result, static_cast<CStatefulTimeSource*>(source)->state);
    }
}

void F_TimeSourceGetParent(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CConfigurableTimeSource* source = LookupConfigurable(argc, args)) {
        // Returns the parent's id as a plain number, not as a reference. SourceId accepts numbers
        // as ids, so the value can be passed straight back to these built-ins.
        RValue_InitReal(&result, source->GetParent()->id);
    }
}

// Lists the direct children only, as plain numeric ids in the order of the children vector:
// children with ids 5, 6 and 9 give an array of those three numbers. A source without children
// gives an empty array, while an unknown source leaves result untouched.
void F_TimeSourceGetChildren(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CTimeSource* source = Lookup(SourceId(argc, args, 0));
    if (!source) return;
    const int32_t count = static_cast<int32_t>(source->children.size());
    ValueArray* record = ValueArray_Create();
    if (count > 0) {
        // The block comes back as raw memory, so each element needs its flags and its value set
        // before the array is handed out.
        record->items = static_cast<RValue*>(VN_ALLOC(static_cast<size_t>(count) * sizeof(RValue)));
        record->length = count;
        record->capacity = count;
        for (int32_t i = 0; i < count; ++i) {
            record->items[i].flags = 0;
            RValue_InitReal(&record->items[i], source->children[static_cast<size_t>(i)]->id);
        }
    }
    // The old value is released before its fields are overwritten. From here the record belongs to
    // result.
    RValue_Free(&result);
    result.arr = record;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Reads the argument quietly and calls TimeSource_Find directly instead of Lookup, so asking
    // about an id that is gone prints nothing.
    const int32_t id = SourceId(argc, args, 0, true);
    RValue_InitBool(&result, TimeSource_Find(id) != nullptr);
}

// 60 divided by a positive value; anything else has no tempo.
double SixtyOver(double value) {
    // The conversion is its own inverse, which is why both tempo built-ins use it: 0.5 seconds
    // gives 120 beats per minute, and 120 gives 0.5. Zero, negative values and NaN all fail the
    // comparison and give infinity.
    return value > 0.0 ? 60.0 / value : std::numeric_limits<double>::infinity();
}

void F_TimeSecondsToBpm(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, SixtyOver(Arg_GetReal(args, argc, 0)));
}

void F_TimeBpmToSeconds(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, SixtyOver(Arg_GetReal(args, argc, 0)));
}

void F_CallLater(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // As in time_source_create, the handle starts with id -1 and keeps it on both failure paths
    // below.
    SetHandle(result, -1);
    const double period = Arg_GetReal(args, argc, 0);
    const int32_t units = Arg_GetInt32(args, argc, 1);
    // Stands in for a callback that was not passed, so AddSelfDestructing gets a pointer to an
    // undefined value and never null. It lives on this stack frame and is valid only during the
    // call.
    RValue none;
    none.flags = 0;
    RValue_InitUndefined(&none);
    const RValue* callback = argc > 2 ? &args[2] : &none;
    const bool loop = argc > 3 && Arg_GetBool(args, argc, 3);
    CTimeSource* root = TimeSource_CallLaterRoot();
    if (!root) {
        g_pDebugConsole->Output("Error: Failed to find the self-destructing time source parent\n");
        return;
    }
    CConfigurableTimeSource* source = root->AddSelfDestructing(period, units, callback, loop);
    if (!source) {
        g_pDebugConsole->Output("Error: Failed to create the time source\n");
        return;
    }
    // The source is not registered in this function, unlike one from time_source_create.
    // call_cancel therefore searches below the call_later root and does not use Lookup.
    SetHandle(result, source->id);
}

void F_CallCancel(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t id = SourceId(argc, args, 0);
    CTimeSource* root = TimeSource_CallLaterRoot();
    // The search starts at the call_later root, so the id of a source elsewhere in the tree is
    // reported as not existing even if time_source_exists finds it.
    CTimeSource* source = root ? root->FindById(id) : nullptr;
    if (!source) {
        g_pDebugConsole->Output("Error: Index %d does not correspond to an existing time source\n",
                                id);
        return;
    }
    // A search from the root could return the root itself, which must not be removed. The
    // configurable check also guards the cast passed to DestroyOne.
    if (source == root || !source->IsConfigurable()) {
        PrintBuiltInRefusal();
        return;
    }
    // A callback may cancel its own call: DestroyOne then only marks the source, and its parent
    // deletes it later.
    DestroyOne(static_cast<CConfigurableTimeSource*>(source));
}

struct TimeSourceBuiltin {
    const char* name;
    int32_t argc;
    BuiltinFunction function;
};

// An argc of -1 goes with the built-ins that have optional arguments and inspect argc themselves;
// the others are registered with an exact count and read their arguments without checking it. A
// new built-in needs an entry here to be registered.
const TimeSourceBuiltin kBuiltins[] = {
    {"time_source_create", -1, F_TimeSourceCreate},
    {"time_source_destroy", -1, F_TimeSourceDestroy},
    {"time_source_start", 1, F_TimeSourceStart},
    {"time_source_stop", 1, F_TimeSourceStop},
    {"time_source_pause", 1, F_TimeSourcePause},
    {"time_source_resume", 1, F_TimeSourceResume},
    {"time_source_reset", 1, F_TimeSourceReset},
    {"time_source_reconfigure", -1, F_TimeSourceReconfigure},
    {"time_source_get_period", 1, F_TimeSourceGetPeriod},
    {"time_source_get_reps_completed", 1, F_TimeSourceGetRepsCompleted},
    {"time_source_get_reps_remaining", 1, F_TimeSourceGetRepsRemaining},
    {"time_source_get_units", 1, F_TimeSourceGetUnits},
    {"time_source_get_time_remaining", 1, F_TimeSourceGetTimeRemaining},
    {"time_source_get_state", 1, F_TimeSourceGetState},
    {"time_source_get_parent", 1, F_TimeSourceGetParent},
    {"time_source_get_children", 1, F_TimeSourceGetChildren},
    {"time_source_exists", 1, F_TimeSourceExists},
    {"time_seconds_to_bpm", 1, F_TimeSecondsToBpm},
    {"time_bpm_to_seconds", 1, F_TimeBpmToSeconds},
    {"call_later", -1, F_CallLater},
    {"call_cancel", 1, F_CallCancel},
};

}  // namespace

void Builtins_TimeSource_Register() {
    // Function_Add takes the function before the argument count, the reverse of the field order in
    // TimeSourceBuiltin.
    for (const TimeSourceBuiltin& b : kBuiltins) Function_Add(b.name, b.function, b.argc);
}
