// The animcurve_* built-ins. Their rows stand in the resource table in
// registration order; Builtins_AnimCurve_Install gives them these bodies.
// Each presets its result to real -1 (the evaluation to 0).
#include <cstring>

#include "runner/asset/asset_lookup.h"
#include "runner/core/arguments.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

// The bodies call this before they look at their arguments, so a failed check can simply return
// and the script still receives a defined number. Success then writes an object or a second real
// over it. The curve and channel lookups share these early exits: some raise an error first,
// others return quietly.
void Preset(RValue& result, double value) { RValue_InitReal(&result, value); }

// Tests the kind alone. The pointer may still be null and the object may be of another class, so
// callers check both before they cast.
bool IsStruct(const RValue& value) { return RValue_Kind(&value) == VALUE_OBJECT; }

// The first channel whose name equals the text exactly, or -1.
int32_t ChannelIndexByName(const CAnimCurve* curve, const char* name) {
    // A slot may be null or its channel unnamed. Such slots are skipped but still counted, so the
    // answer is a direct index into channels: with null, "x", "y", "x" the name "x" gives 1.
    for (size_t i = 0; i < curve->channels.size(); ++i) {
        const CAnimCurveChannel* channel = curve->channels[i];
        if (channel != nullptr && channel->name && *channel->name == name) return int32_t(i);
    }
    return -1;
}

void F_AnimCurveCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Preset(result, -1.0);
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    if (curve == nullptr) {
        VM_RaiseError("animcurve_create() - could not create new curve");
        return;
    }
    RValue_InitObject(&result, curve);
}

void F_AnimCurveDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result, -1.0);
    if (argc != 1) {
        VM_RaiseError("animcurve_destroy() - requires a curve ID or object");
        return;
    }
    CAnimCurve* curve = AnimCurve_FromValue(args, argc, 0);
    if (curve == nullptr) {
        VM_RaiseError("animcurve_destroy() - specified curve not valid");
        return;
    }
    // This can be tested only after the lookup, since the flag lives on the curve. Curves that
    // came with the game data are refused and stay in place.
    if (curve->loadedFromGameData) {
        VM_RaiseError("animcurve_destroy() - can't delete a curve created in the IDE");
        return;
    }
    // Success leaves the preset -1 as well, so the result does not tell a script whether the curve
    // went.
    AnimCurveManager::DestroyCurve(curve);
}

void F_AnimCurveExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result, -1.0);
    if (argc != 1) {
        VM_RaiseError("animcurve_exists() - requires an animcurve ID or struct");
        return;
    }
    if (IsStruct(args[0])) {
        const ZQObjectBase* object = args[0].obj;
        // The order matters: null is ruled out first, then the class, and only then is the cast
        // valid. A curve struct the manager does not contain answers 0.
        const bool curve = object != nullptr && object->objectKind == OBJECT_KIND_ANIMCURVE &&
                           AnimCurveManager::Contains(static_cast<const CAnimCurve*>(object));
        Preset(result, curve ? 1.0 : 0.0);
        return;
    }
    // Anything but a struct is read as an index, with the slot count handed over as the limit. An
    // index within the limit may still name an empty slot, which the lookup below turns into 0.
    const int32_t index = Arg_GetRefIndexChecked(args, argc, 0, int32_t(Asset_RefType(ASSET_ANIMCURVE)),
                                                 AnimCurveManager::SlotCount(), nullptr, false, true);
    Preset(result, AnimCurveManager::GetCurve(index) != nullptr ? 1.0 : 0.0);
}

void F_AnimCurveGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result, -1.0);
    if (argc != 1) {
        VM_RaiseError("animcurve_get() - requires a curve ID");
        return;
    }
    CAnimCurve* curve = AnimCurve_FromValue(args, argc, 0);
    if (curve == nullptr) {
        VM_RaiseError("animcurve_get() - specified curve not valid");
        return;
    }
    RValue_InitObject(&result, curve);
}

void F_AnimCurveGetChannel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result, -1.0);
    if (argc != 2) {
        VM_RaiseError("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    // The two ways of naming a curve fail differently. A struct that is null or of the wrong class
    // raises an error, while a number that names no curve returns the preset -1 quietly.
    CAnimCurve* curve = nullptr;
    if (IsStruct(args[0])) {
        ZQObjectBase* object = args[0].obj;
        if (object == nullptr || object->objectKind != OBJECT_KIND_ANIMCURVE) {
            VM_RaiseError(
                "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
            return;
        }
        curve = static_cast<CAnimCurve*>(object);
    } else {
        curve = AnimCurveManager::GetCurve(Arg_GetInt32(args, argc, 0));
        if (curve == nullptr) return;
    }
    if (RValue_Kind(&args[1]) == VALUE_STRING) {
        const int32_t index = ChannelIndexByName(curve, Arg_GetString(args, argc, 1));
        // The index came from the name search, which passes over null slots, so the channel here
        // is not null. An unknown name leaves -1 without an error, unlike an index out of range
        // below.
        if (index >= 0) RValue_InitObject(&result, curve->channels[size_t(index)]);
        return;
    }
    const int32_t index = Arg_GetInt32(args, argc, 1);
    // With three channels 0 to 2 pass, while -1 and 3 raise the error. A curve without channels
    // refuses every index.
    if (index < 0 || size_t(index) >= curve->channels.size()) {
        VM_RaiseError("animcurve_get_channel() - specified channel index out of range");
        return;
    }
    CAnimCurveChannel* channel = curve->channels[size_t(index)];
    // A slot inside the range can still be empty, so the pointer is tested before it becomes the
    // result.
    if (channel == nullptr) {
        VM_RaiseError("animcurve_get_channel() - specified channel is invalid");
        return;
    }
    RValue_InitObject(&result, channel);
}

void F_AnimCurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result, -1.0);
    if (argc != 2) {
        VM_RaiseError("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    const CAnimCurve* curve = AnimCurve_FromValue(args, argc, 0);
    if (curve == nullptr) {
        VM_RaiseError("animcurve_get_channel_index() - specified curve not valid");
        return;
    }
    if (RValue_Kind(&args[1]) != VALUE_STRING) {
        VM_RaiseError("animcurve_get_channel_index() - second parameter must be a channel name");
        return;
    }
    // The search answers -1 for an unknown name, the same value as the preset, so a missing
    // channel is no error here.
    Preset(result, ChannelIndexByName(curve, Arg_GetString(args, argc, 1)));
}

void F_AnimCurveChannelEvaluate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Preset(result, 0.0);
    if (argc != 2) {
        VM_RaiseError("animcurve_channel_evaluate() - wrong number of arguments");
        return;
    }
    // A value that is no struct and a struct with a null pointer both become null, so the one test
    // below covers them and reads the class only from a real object.
    ZQObjectBase* object = IsStruct(args[0]) ? args[0].obj : nullptr;
    if (object == nullptr || object->objectKind != OBJECT_KIND_ANIMCURVE_CHANNEL) {
        VM_RaiseError("animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    Preset(result, static_cast<CAnimCurveChannel*>(object)->Evaluate(Arg_GetFloat(args, argc, 1)));
}

void F_AnimCurveChannelNew(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Preset(result, -1.0);
    // The channel belongs to no curve at this point; the result is the only place it is handed to.
    RValue_InitObject(&result, new CAnimCurveChannel());
}

void F_AnimCurvePointNew(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Preset(result, -1.0);
    RValue_InitObject(&result, new CCurvePoint());
}

// The install loop passes on the name and the function but not the number between them. A changed
// argument count must therefore also be changed in the check inside the body.
const BuiltinRow kAnimCurveBuiltins[] = {
    {"animcurve_get", 1, F_AnimCurveGet},
    {"animcurve_get_channel", 2, F_AnimCurveGetChannel},
    {"animcurve_get_channel_index", 2, F_AnimCurveGetChannelIndex},
    {"animcurve_channel_evaluate", 2, F_AnimCurveChannelEvaluate},
    {"animcurve_create", 0, F_AnimCurveCreate},
    {"animcurve_destroy", 1, F_AnimCurveDestroy},
    {"animcurve_exists", 1, F_AnimCurveExists},
    {"animcurve_channel_new", 0, F_AnimCurveChannelNew},
    {"animcurve_point_new", 0, F_AnimCurvePointNew},
};

}  // namespace

void Builtins_AnimCurve_Install() {
    // Rows are matched by name, so they must already be registered and the names here must agree
    // with them.
    for (const BuiltinRow& row : kAnimCurveBuiltins) Function_Replace(row.name, row.function);
}
