// The fx_* built-ins and the layer effect built-ins, put in place of the
// resource table's rows.
#include <iterator>
#include <vector>

#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer_effects.h"
#include "runner/room/room_elements.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

using layerbuiltins::CountIsNamed;
using layerbuiltins::FindLayer;
using layerbuiltins::Real;

// Shared by all calls of fx_get_parameters. It starts as null and is handed by address to
// ZQObjectBase_SetupNativeClass, which is why it is tested for null again before toString is
// added.
ZQObjectBase* g_parameterPrototype = nullptr;

// The instance of an FX argument, or null with the message raised.
EffectInstance* FxArgument(RValue* args, int argc, int index, const char* message) {
    const RValue* value = Arg_GetValue(args, argc, index);
    // The kind test must come before the cast: value->obj is taken as an EffectInstance only once
    // IsEffectInstance agrees.
    if (IsEffectInstance(value)) return static_cast<EffectInstance*>(value->obj);
    // Callers must test for null and leave; their result then keeps the -1 they wrote first.
    VM_RaiseError("%s", message);
    return nullptr;
}

void F_FxCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Written before any check, so every early return below leaves the script with -1, also when
    // no instance comes back for the effect name.
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "fx_create")) return;
    EffectInstance* instance = EffectsManager_CreateInstance(Arg_GetString(args, argc, 0));
    if (instance == nullptr) return;
    RValue_Free(&result);
    RValue_InitObject(&result, instance);
}

void F_FxGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "fx_get_name")) return;
    EffectInstance* fx = FxArgument(args, argc, 0, "fx_get_name() - parameter should be an FX object");
    if (fx == nullptr) return;
    const EffectInfo* info = fx->Info();
    RValue_Free(&result);
    // An FX object without effect info answers with empty text; -1 is left for a wrong count or
    // argument.
    Value_SetString(&result, info != nullptr ? info->name.c_str() : "");
}

void F_FxGetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "fx_get_parameter")) return;
    EffectInstance* fx = FxArgument(args, argc, 0, "fx_get_parameter() - first parameter should be an FX object");
    if (fx == nullptr || fx->host == nullptr) return;
    const EffectInfo* info = fx->Info();
    const char* name = Arg_GetString(args, argc, 1);
    // Only names in the effect's own parameter list can be read. The test has to precede the host
    // lookup, since GetOrCreateMemberByName could otherwise add a member for a misspelt name.
    if (info == nullptr || info->FindParameter(name) == nullptr) return;
    const RValue* cell = fx->host->GetOrCreateMemberByName(name);
    if (cell != nullptr) RValue_Assign(&result, cell);
}

void F_FxGetParameterNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "fx_get_parameter_names")) return;
    EffectInstance* fx = FxArgument(args, argc, 0, "fx_get_parameter_names() - parameter should be an FX object");
    if (fx == nullptr) return;
    const EffectInfo* info = fx->Info();
    if (info == nullptr || info->parameters.empty()) return;
    std::vector<ArrayRealOrText> names;
    // The entries borrow the text of info's parameter names, so the script array has to be built
    // while info is unchanged. The script sees the names in the list's order.
    for (const EffectParameterInfo& parameter : info->parameters) names.push_back({0.0, parameter.name.c_str()});
    RValue_Free(&result);
    Array_FromRealsOrStrings(&result, names.data(), int32_t(names.size()));
}

void F_FxGetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "fx_get_parameters")) return;
    EffectInstance* fx = FxArgument(args, argc, 0, "fx_get_parameters() - parameter should be an FX object");
    if (fx == nullptr || fx->host == nullptr) return;
    const EffectInfo* info = fx->Info();
    if (info == nullptr || info->parameters.empty()) return;
    // The script gets a new struct filled from the host, not the host itself: replacing a member
    // there does not reach the effect until the struct is passed to fx_set_parameters.
    RValue made;
    Value_NewScriptStruct(&made);
    ZQObjectBase* object = made.obj;
    ZQObjectBase_SetupNativeClass(object, &g_parameterPrototype, "EffectParameterObject",
                                  "[[EffectParameterObject]]", nullptr, 0);
    // The prototype is kept between calls, so toString is added only when missing; otherwise each
    // call would make another function object.
    if (g_parameterPrototype != nullptr && !g_parameterPrototype->HasMemberByName("toString")) {
        g_parameterPrototype->AddObjectByName("toString", Function_CreateObject(Struct_ToString, 0, false), 0);
    }
    for (const EffectParameterInfo& parameter : info->parameters) {
        bool found = false;
        const RValue* cell = Struct_FindMemberIfPresent(fx->host, parameter.name.c_str(), &found);
        // A parameter the host has no member for is left out, not given a default, so the struct
        // can hold fewer names than fx_get_parameter_names lists.
        if (found) EffectHost_SetMember(object, parameter.name.c_str(), cell);
    }
    RValue_Free(&result);
    // Ownership passes with this assignment: result now holds the struct, so made must not be
    // freed here.
    result = made;
}

void F_FxSetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    // Takes one or more values after the object and the name, so it tests for a minimum and not
    // for a fixed count.
    if (argc < 3) {
        VM_RaiseError("fx_set_parameter() - wrong number of arguments");
        return;
    }
    EffectInstance* fx = FxArgument(args, argc, 0, "fx_set_parameter() - first parameter should be an FX object");
    if (fx == nullptr || fx->host == nullptr) return;
    const EffectInfo* info = fx->Info();
    const char* name = Arg_GetString(args, argc, 1);
    if (info == nullptr || info->FindParameter(name) == nullptr) return;
    // One value is stored as it is, not as an array of one. With the values 1, 2, 3 argc is 5, the
    // loop below runs i from 2 to 4, and an array of three is stored.
    if (argc == 3) {
        EffectHost_SetMember(fx->host, name, &args[2]);
        return;
    }
    RValue values;
    values.flags = 0;
    values.arr = ValueArray_Create();
    values.kind = VALUE_ARRAY;
    for (int i = 2; i < argc; ++i) Array_PushValue(&values, &args[i]);
    EffectHost_SetMember(fx->host, name, &values);
    RValue_Free(&values);
}

void F_FxSetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "fx_set_parameters")) return;
    EffectInstance* fx = FxArgument(args, argc, 0, "fx_set_parameters() - first parameter should be an FX object");
    if (fx == nullptr) return;
    const RValue* values = Arg_GetValue(args, argc, 1);
    // Any struct will do, not just one from fx_get_parameters, but kind and pointer must both hold
    // before values->obj is searched.
    if (values == nullptr || RValue_Kind(values) != VALUE_OBJECT || values->obj == nullptr) {
        VM_RaiseError("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    const EffectInfo* info = fx->Info();
    if (info == nullptr || fx->host == nullptr) return;
    // Walks the effect's parameters, not the struct's members: extra members are ignored, and a
    // parameter missing from the struct keeps its present value on the host.
    for (const EffectParameterInfo& parameter : info->parameters) {
        bool found = false;
        const RValue* cell = Struct_FindMemberIfPresent(values->obj, parameter.name.c_str(), &found);
        if (!found) continue;
        // A copy first: the struct may be the host itself.
        RValue copy;
        RValue_InitUndefined(&copy);
        RValue_Assign(&copy, cell);
        EffectHost_SetMember(fx->host, parameter.name.c_str(), &copy);
        RValue_Free(&copy);
    }
}

void F_FxGetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "fx_get_single_layer")) return;
    EffectInstance* fx = FxArgument(args, argc, 0, "fx_get_single_layer() - parameter should be an FX object");
    if (fx == nullptr) return;
    bool found = false;
    const RValue* cell = Struct_FindMemberIfPresent(fx->host, "vnAffectsSingleLayerOnly", &found);
    // cell is read only when found is true. A host without the member answers 0, so -1 stays the
    // sign of a bad call.
    Real(result, found && RValue_AsBool(cell) ? 1 : 0);
}

void F_FxSetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "fx_set_single_layer")) return;
    EffectInstance* fx = FxArgument(args, argc, 0, "fx_set_single_layer() - first parameter should be an FX object");
    if (fx == nullptr) return;
    // The data is passed by pointer, so the argument is first reduced to one byte that is exactly
    // 0 or 1, matching the BOOL type and the count of 1.
    const uint8_t flag = Arg_GetBool(args, argc, 1) ? 1 : 0;
    EffectHost_SetParameterData(fx->host, "vnAffectsSingleLayerOnly", EFFECT_PARAMETER_BOOL, 1, &flag);
}

void F_LayerSetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_set_fx")) return;
    // Checked before the layer is looked for, so a wrong value raises its error even when the
    // layer does not exist.
    if (FxArgument(args, argc, 1, "layer_set_fx() - second parameter should be an FX object") == nullptr) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    CRoom* room = Room_GetTargetRoom();
    if (layer == nullptr || room == nullptr) return;
    // The layer takes the script value itself, not the bare EffectInstance pointer. The room's
    // list of FX layer ids has to change along with it; layer_clear_fx undoes both.
    Layer_SetEffect(layer, &args[1]);
    room->AddFxLayerId(layer->id);
}

void F_LayerGetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_get_fx")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    // An undefined effect stands for none and is answered with -1.
    if (layer != nullptr && RValue_Kind(&layer->effect) != VALUE_UNDEFINED) RValue_Assign(&result, &layer->effect);
}

void F_LayerClearFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_clear_fx")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    CRoom* room = Room_GetTargetRoom();
    if (layer == nullptr || room == nullptr) return;
    RValue undefined;
    RValue_InitUndefined(&undefined);
    Layer_SetEffect(layer, &undefined);
    room->RemoveFxLayerId(layer->id);
}

void F_LayerEnableFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_enable_fx")) return;
    // Writes the wanted state and leaves the effect value alone. layer_fx_is_enabled reads this
    // same field, so it answers with the new state at once.
    if (RoomLayer* layer = FindLayer(args, argc, 0)) layer->effectToBeEnabled = Arg_GetBool(args, argc, 1);
}

void F_LayerFxIsEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_fx_is_enabled")) return;
    const RoomLayer* layer = FindLayer(args, argc, 0);
    // The conditional covers the whole || test, so a layer that is not found answers 1, the same
    // as an enabled one; -1 comes only from a wrong count.
    Real(result, layer == nullptr || layer->effectToBeEnabled ? 1 : 0);
}

const BuiltinRow kFxBuiltins[] = {
    {"fx_create", 1, F_FxCreate},
    {"fx_get_name", 1, F_FxGetName},
    {"fx_get_parameter_names", 1, F_FxGetParameterNames},
    {"fx_get_parameter", 2, F_FxGetParameter},
    {"fx_get_parameters", 1, F_FxGetParameters},
    {"fx_get_single_layer", 1, F_FxGetSingleLayer},
    {"fx_set_parameter", -1, F_FxSetParameter},
    {"fx_set_parameters", 2, F_FxSetParameters},
    {"fx_set_single_layer", 2, F_FxSetSingleLayer},
    {"layer_set_fx", 2, F_LayerSetFx},
    {"layer_get_fx", 1, F_LayerGetFx},
    {"layer_clear_fx", 1, F_LayerClearFx},
    {"layer_enable_fx", 2, F_LayerEnableFx},
    {"layer_fx_is_enabled", 1, F_LayerFxIsEnabled},
};

}  // namespace

void Builtins_Fx_Install() {
    // Only name and function are passed on, not the table's counts; each handler checks argc
    // itself. This has to run after the resource table's rows are in, since these take their
    // place.
    for (const BuiltinRow& row : kFxBuiltins) Function_Replace(row.name, row.function);
}
