// The effects manager's rooms-side work: infos found or made, FX objects
// made from them, their parameters, the start, step, room calls and end.
#include "runner/room/layer_effects.h"

#include <cstring>
#include <memory>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/owner_scope.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/object/event.h"
#include "runner/object/instance_binding.h"
#include "runner/gfx/shader_table.h"
#include "runner/object/object_type.h"
#include "runner/room/effect_info.h"
#include "runner/room/layer.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/builtins_variable.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// Shared by the whole manager. EffectsManager_Shutdown resets it as one value, so a later
// EffectsManager_Init runs in full again; the dummy can also exist before Init, because
// EffectsManager_CreateInstance makes it on demand.
struct ManagerState {
    CInstance* dummy = nullptr;  // self of effect constructors, kept in the container
    // Compared with EffectInstance::lastStepFrame, which starts at -1, so a new instance is not
    // taken for one already stepped in frame 0.
    int32_t frame = 0;
    bool initialised = false;
};
ManagerState g_state;

// Makes a new array value of the values in out (raw storage).
void NewArray(RValue* out, const std::vector<RValue>& values) {
    // The fields are written without releasing anything, so a value that still holds something
    // must not be passed. The kind has to be in place before the pushes, which treat out as an
    // array.
    out->flags = 0;
    out->arr = ValueArray_Create();
    out->kind = VALUE_ARRAY;
    for (const RValue& value : values) Array_PushValue(out, &value);
}

// One parameter value of the type from data, element i.
RValue ValueAt(int32_t type, const void* data, int32_t i) {
    RValue value;
    switch (type) {
        case EFFECT_PARAMETER_FLOAT:
            RValue_InitReal(&value, static_cast<const float*>(data)[i]);
            break;
        case EFFECT_PARAMETER_INT:
            RValue_InitInt32(&value, static_cast<const int32_t*>(data)[i]);
            break;
        case EFFECT_PARAMETER_BOOL:
            // Any non-zero byte becomes 1, so a 7 in the data is stored as the int32 1.
            RValue_InitInt32(&value, static_cast<const uint8_t*>(data)[i] != 0 ? 1 : 0);
            break;
        case EFFECT_PARAMETER_SAMPLER:
            // The sprite name is resolved here, when the parameter is set; the host's member then
            // holds the index and not the text.
            RValue_InitInt32(&value, Sprite_Find(static_cast<const std::string*>(data)[i].c_str()));
            break;
        default:
            RValue_InitUndefined(&value);
            break;
    }
    return value;
}

// Must pick the same vector as BlockSize for a type, since the two results are passed on together
// as pointer and length.
const void* BlockData(const EffectValueBlock& block, int32_t type) {
    switch (type) {
        case EFFECT_PARAMETER_FLOAT:
            return block.floats.data();
        case EFFECT_PARAMETER_INT:
            return block.ints.data();
        case EFFECT_PARAMETER_BOOL:
            return block.bools.data();
        case EFFECT_PARAMETER_SAMPLER:
            return block.texts.data();
        default:
            return nullptr;
    }
}

// A type without a vector gives 0, which EffectHost_SetParameterData turns away along with the
// null pointer from BlockData.
int64_t BlockSize(const EffectValueBlock& block, int32_t type) {
    switch (type) {
        case EFFECT_PARAMETER_FLOAT:
            return int64_t(block.floats.size());
        case EFFECT_PARAMETER_INT:
            return int64_t(block.ints.size());
        case EFFECT_PARAMETER_BOOL:
            return int64_t(block.bools.size());
        case EFFECT_PARAMETER_SAMPLER:
            return int64_t(block.texts.size());
        default:
            return 0;
    }
}

// Goes through the ordinary parameter path, so the host's member ends up as the int32 0 or 1.
void SetSingleLayer(ZQObjectBase* host, bool single) {
    const uint8_t flag = single ? 1 : 0;
    EffectHost_SetParameterData(host, "vnAffectsSingleLayerOnly", EFFECT_PARAMETER_BOOL, 1, &flag);
}

// The "@@Dispose@@" of an effect's struct: its own "cleanup".
void EffectDispose(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    // self is typed as an instance but is the effect's struct here, hence the cast back. A struct
    // without a "cleanup" method is passed over by FilterHost_CallEvent.
    RValue_InitUndefined(&result);
    FilterHost_CallEvent(reinterpret_cast<ZQObjectBase*>(self), "cleanup", 0, nullptr);
}

// Runs the constructor of an effect with the dummy instance as self.
ZQObjectBase* ConstructEffect(int32_t scriptId) {
    int32_t index = -1;
    const char* name = nullptr;
    BuiltinFunction construct = nullptr;
    int32_t argc = 0;
    if (!Function_FindByName("@@NewVNLObject@@", &index) || !Function_GetInfo(index, &name, &construct, &argc))
        return nullptr;
    RValue result, id;
    RValue_InitUndefined(&result);
    RValue_InitReal(&id, double(scriptId));
    // The script index travels as the only argument, a real, and the dummy stands in as both self
    // and other, because no game instance is behind this call.
    Function_Invoke(construct, argc, result, g_state.dummy, g_state.dummy, 1, &id);
    // Anything but an object counts as failure, and the caller then makes no EffectInstance. The
    // pointer is taken before the result is released.
    ZQObjectBase* host = RValue_Kind(&result) == VALUE_OBJECT ? result.obj : nullptr;
    // The object lives on in the collector until the instance holds it.
    RValue_Free(&result);
    return host;
}

// A null name matches nothing. Callers build a std::string from a layer's name only after this
// test has passed, so they depend on that.
bool NameBeginsWith(const char* name, const char* prefix) {
    return name != nullptr && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The prefix is matched with its case and only at the start: "filter_blur" passes, "Filter_blur"
// and "my_filter_blur" do not.
bool NamedForEffect(const char* name) { return NameBeginsWith(name, "effect_") || NameBeginsWith(name, "filter_"); }

// Calls method on the host of the effect of every listed layer of room.
template <typename F>
void ForEachEffectLayer(CRoom* room, F&& f) {
    // Copied: game code run by f may change the list.
    const std::vector<int32_t> ids = room->fxLayerIds;
    // Each id is resolved when its turn comes, so a layer destroyed by an earlier call is skipped,
    // and one listed during the walk waits for the next walk.
    for (int32_t id : ids) {
        if (RoomLayer* layer = room->FindLayerById(id)) f(layer);
    }
}

// The self of effect constructors, made anew: hidden, of the internal
// object, in no list or id map, kept alive in the object container.
void MakeDummy() {
    // An earlier dummy, possibly made by EffectsManager_CreateInstance before the start, leaves
    // the container before its pointer is overwritten.
    if (g_state.dummy != nullptr) ObjectContainer_Remove(g_state.dummy);
    g_state.dummy = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    Instance_Detach(g_state.dummy);
    ObjectContainer_Add(g_state.dummy);
}

// The kind check is what makes the static_cast valid; other objects and non-objects give null.
EffectInstance* InstanceOf(const RValue* value) {
    return IsEffectInstance(value) ? static_cast<EffectInstance*>(value->obj) : nullptr;
}

}  // namespace

const EffectInfo* EffectsManager_FindInfo(const char* typeName) {
    if (typeName == nullptr) return nullptr;
    // An entered info wins, so changing the "_info" global afterwards has no effect while the
    // entry stands.
    if (const EffectInfo* info = EffectsManager_LookupInfo(typeName)) return info;
    const std::string global = std::string(typeName) + "_info";
    RValue name, exists, text;
    // Value_SetString releases what the value held: it must hold something.
    RValue_InitUndefined(&name);
    Value_SetString(&name, global.c_str());
    RValue_InitUndefined(&exists);
    RValue_InitUndefined(&text);
    F_VariableGlobalExists(exists, nullptr, nullptr, 1, &name);
    auto info = std::make_unique<EffectInfo>();
    if (RValue_AsBool(&exists)) {
        F_VariableGlobalGet(text, nullptr, nullptr, 1, &name);
        // The text is borrowed from the value, so parsing and logging must both finish before text
        // is freed below.
        const char* json = RValue_GetStringOrEmpty(&text);
        Core_OutputPrintf("Info string found for filter/effect \"%s\":\n%s\n", typeName, json);
        std::string error;
        const bool filled = EffectInfo_FillFromJson(info.get(), json, nullptr, &error);
        RValue_Free(&text);
        RValue_Free(&name);
        // Nothing is entered for a text that fails to parse, so the next request for the type
        // reads the global again.
        if (!filled) {
            VM_RaiseError("%s", error.c_str());
            return nullptr;
        }
    } else {
        RValue_Free(&name);
        EffectInfo_MakeDefault(info.get(), typeName);
    }
    // The raw pointer is handed over here and info is empty afterwards; the answer is looked up
    // again so that it is what the table holds.
    EffectsManager_AddInfo(typeName, info.release());
    return EffectsManager_LookupInfo(typeName);
}

EffectInstance* EffectsManager_CreateInstance(const char* typeName) {
    const EffectInfo* info = EffectsManager_FindInfo(typeName);
    if (info == nullptr) return nullptr;
    ZQObjectBase* host = nullptr;
    if (info->kind == EFFECT_KIND_EFFECT) {
        const int32_t script = Script_FindByName(info->target.c_str());
        if (script < 0) return nullptr;
        // An instance may be asked for before EffectsManager_Init or after the shutdown has reset
        // the state, so the dummy cannot be assumed to exist.
        if (g_state.dummy == nullptr) MakeDummy();
        host = ConstructEffect(script);
        if (host == nullptr) return nullptr;
        // Only the struct of an effect needs this added; a FilterHost brings its own
        // "@@Dispose@@".
        host->AddObjectByName("@@Dispose@@", Effect_NativeMethod(EffectDispose, 0, "@@Dispose@@"), 0);
    } else if (info->kind == EFFECT_KIND_FILTER) {
        const int32_t shader = Shader_FindByName(info->target.c_str());
        if (shader < 0) return nullptr;
        host = new FilterHost(shader, typeName, *info);
    } else {
        return nullptr;
    }
    // The constructor may have entered infos: the type's is looked up again.
    auto* instance = new EffectInstance(host, typeName);
    // Defaults are written after the constructor has run, so they replace what it assigned to
    // members of the same names. If the info is gone by now, they are skipped.
    if (const EffectInfo* current = instance->Info()) EffectInstance_ApplyDefaults(host, *current);
    // Written last, so 0 stands even if a default has this name; EffectsManager_CreateLayerEffect
    // later puts the descriptor's own flag over it.
    SetSingleLayer(host, false);
    return instance;
}

void EffectsManager_CreateLayerEffect(CRoom* room, RoomLayer* layer) {
    const LayerEffectInfo* descriptor = layer->effectInfo.get();
    // Without a descriptor, a layer is served by its name only while its effect is undefined, so
    // one set by a script is kept. A layer with a descriptor gets a new effect on each call.
    if (descriptor == nullptr && (!NamedForEffect(layer->name) || RValue_Kind(&layer->effect) != VALUE_UNDEFINED))
        return;
    const int32_t id = layer->id;
    // A layer named "filter_blur" without a descriptor asks for type "_filter_blur", whose info is
    // read from the global "_filter_blur_info". The string is a copy because the layer may be gone
    // after the constructor.
    const std::string type = descriptor != nullptr ? descriptor->typeName : "_" + std::string(layer->name);
    EffectInstance* instance = EffectsManager_CreateInstance(type.c_str());
    // Constructors are game code: the layer is looked up again.
    layer = room->FindLayerById(id);
    if (instance == nullptr || layer == nullptr) return;
    RValue value;
    RValue_InitObject(&value, instance);
    Layer_SetEffect(layer, &value);
    room->AddFxLayerId(id);
    // The descriptor is read again from the layer just looked up, since the pointer taken at the
    // top may be stale. An effect made from the layer's name ends here with its defaults.
    if (layer->effectInfo == nullptr) return;
    // These values come after the type's defaults and replace them by name; a parameter with a
    // count of 0 leaves the default in place.
    for (const LayerEffectParam& param : layer->effectInfo->params) {
        const int32_t count = param.Count();
        switch (param.type) {
            case EFFECT_PARAM_FLOAT:
                EffectHost_SetParameterData(instance->host, param.name.c_str(), EFFECT_PARAMETER_FLOAT, count,
                                            param.floats.data());
                break;
            case EFFECT_PARAM_INT:
                EffectHost_SetParameterData(instance->host, param.name.c_str(), EFFECT_PARAMETER_INT, count,
                                            param.ints.data());
                break;
            case EFFECT_PARAM_BOOL:
                EffectHost_SetParameterData(instance->host, param.name.c_str(), EFFECT_PARAMETER_BOOL, count,
                                            param.bools.data());
                break;
            // Every type other than the three above is read as sprite names from texts.
            default:
                EffectHost_SetParameterData(instance->host, param.name.c_str(), EFFECT_PARAMETER_SAMPLER, count,
                                            param.texts.data());
                break;
        }
    }
    SetSingleLayer(instance->host, layer->effectInfo->singleLayerOnly);
}

void EffectsManager_Init() {
    // The flag is set only at the end of this function, so a call made again before that point is
    // not stopped here.
    if (g_state.initialised) return;
    MakeDummy();
    for (int32_t r = 0; r < Room_Count(); ++r) {
        CRoom* room = Room_GetAsset(r);
        if (room == nullptr) continue;
        // The ids are gathered before any effect is made, because constructors are game code that
        // may add or remove layers while the linked list is being followed.
        std::vector<int32_t> ids;
        for (RoomLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) ids.push_back(layer->id);
        for (int32_t id : ids) {
            RoomLayer* layer = room->FindLayerById(id);
            if (layer == nullptr) continue;
            if (layer->effectInfo == nullptr) {
                if (!NamedForEffect(layer->name)) continue;
                // The result is not used: the call enters the info under the type name that
                // EffectsManager_CreateLayerEffect will build. The layer is then looked up again
                // before use.
                EffectsManager_FindInfo(("_" + std::string(layer->name)).c_str());
                layer = room->FindLayerById(id);
                if (layer == nullptr) continue;
            }
            EffectsManager_CreateLayerEffect(room, layer);
        }
    }
    g_state.initialised = true;
}

void EffectsManager_Step() {
    CRoom* room = Room_Current;
    if (room != nullptr) {
        // All flags are taken over before any "step" runs, so a request made inside a step counts
        // from the next frame. No game code runs in this loop, so the list is walked without a
        // copy.
        for (int32_t id : room->fxLayerIds) {
            if (RoomLayer* layer = room->FindLayerById(id)) layer->effectEnabled = layer->effectToBeEnabled;
        }
        ForEachEffectLayer(room, [](RoomLayer* layer) {
            if (!layer->visible || !layer->effectEnabled) return;
            EffectInstance* instance = InstanceOf(&layer->effect);
            // An instance placed on two layers steps once per frame: in frame 5 the first layer
            // marks it 5, and the second finds 5 == 5 and returns.
            if (instance == nullptr || instance->lastStepFrame == g_state.frame) return;
            // Marked first: the step is game code, after which the instance
            // is not touched.
            instance->lastStepFrame = g_state.frame;
            FilterHost_CallEvent(instance->host, "step", 0, nullptr);
        });
    }
    // Trimming and counting also happen without a current room, so pooled surfaces still age and
    // get freed. The trim goes by the frame now ending, so it must come before the increment.
    EffectsManager_TrimTempSurfaces();
    ++g_state.frame;
}

void EffectsManager_CallOnRoomLayers(const char* method, CRoom* room, bool visibleOnly) {
    if (room == nullptr) room = Room_Current;
    if (room == nullptr) return;
    ForEachEffectLayer(room, [&](RoomLayer* layer) {
        // Only visibility is tested here: the effect's enabled flag does not hold these calls
        // back, unlike in the step and in Layer_CallEffectEvent.
        if (visibleOnly && !layer->visible) return;
        if (EffectInstance* instance = InstanceOf(&layer->effect)) FilterHost_CallEvent(instance->host, method, 0, nullptr);
    });
}

void EffectsManager_Shutdown() {
    RValue undefined;
    RValue_InitUndefined(&undefined);
    for (int32_t r = 0; r < Room_Count(); ++r) {
        CRoom* room = Room_GetAsset(r);
        if (room == nullptr) continue;
        for (int32_t id : room->fxLayerIds) {
            // An undefined value releases the effect without making a proxy for a layer that has
            // none. The id list is emptied only after this loop, which still reads it.
            if (RoomLayer* layer = room->FindLayerById(id)) Layer_SetEffect(layer, &undefined);
        }
        room->ClearFxLayerIds();
    }
    if (g_state.dummy != nullptr) ObjectContainer_Remove(g_state.dummy);
    EffectsManager_FreeTempSurfaces();
    // Clears the initialised flag, the dummy pointer and the frame counter together, after the
    // dummy has left the container.
    g_state = ManagerState{};
}

int32_t EffectsManager_FrameCount() { return g_state.frame; }

void FilterHost_CallEvent(ZQObjectBase* host, const char* method, int32_t argc, RValue* args) {
    if (host == nullptr) return;
    const RValue* member = host->FindMemberByName(method);
    // A missing member, or one that is not a method, makes the call a no-op, so an effect's struct
    // needs to define only the events it wants.
    if (member == nullptr || Method_Of(member) == nullptr) return;
    // A copy: the call may replace the member.
    RValue callee, result;
    // RValue_Assign releases what its target held, so callee must hold a valid value before the
    // copy.
    RValue_InitUndefined(&callee);
    RValue_InitUndefined(&result);
    RValue_Assign(&callee, member);
    Method_CallValue(host, &result, &callee, argc, args);
    RValue_Free(&result);
    RValue_Free(&callee);
}

void Layer_CallEffectEvent(RoomLayer* layer, const char* method, int32_t type, int32_t number) {
    // Tests the flag taken over by the last step, not the requested one, so a script's change does
    // not show here until EffectsManager_Step has run.
    if (RValue_Kind(&layer->effect) == VALUE_UNDEFINED || !layer->effectEnabled) return;
    ZQObjectBase* host = EffectInstance_GetHost(&layer->effect);
    if (host == nullptr) return;
    // The scope must stay alive across the call below, as it is what sets the current event and
    // layer for the method.
    LayerEventScope scope(layer->id, type, number);
    RValue id;
    RValue_InitInt32(&id, layer->id);
    FilterHost_CallEvent(host, method, 1, &id);
}

bool IsEffectInstance(const RValue* value) {
    return value != nullptr && RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
           value->obj->objectKind == OBJECT_KIND_EFFECT_INSTANCE;
}

ZQObjectBase* EffectInstance_GetHost(const RValue* value) {
    EffectInstance* instance = InstanceOf(value);
    return instance != nullptr ? instance->host : nullptr;
}

void EffectInstance_ApplyDefaults(ZQObjectBase* host, const EffectInfo& info) {
    for (const EffectParameterInfo& parameter : info.parameters) {
        // A parameter without a default leaves the host's member as it is. One marked present but
        // with an empty block has count 0 and writes nothing either.
        if (!parameter.defaults.present) continue;
        const int64_t count = BlockSize(parameter.defaults, parameter.type);
        EffectHost_SetParameterData(host, parameter.name.c_str(), parameter.type, int32_t(count),
                                    BlockData(parameter.defaults, parameter.type));
    }
}

void EffectHost_SetParameterData(ZQObjectBase* host, const char* name, int32_t type, int32_t count,
                                 const void* data) {
    if (host == nullptr || name == nullptr || count < 1 || data == nullptr) return;
    RValue value;
    // One float is stored as a plain number, while three floats become an array of three, so
    // readers of the member must expect either form.
    if (count < 2) {
        // ValueAt yields only numbers or undefined, which hold no reference, so this path has
        // nothing to free.
        value = ValueAt(type, data, 0);
        EffectHost_SetMember(host, name, &value);
        return;
    }
    std::vector<RValue> values;
    values.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) values.push_back(ValueAt(type, data, i));
    NewArray(&value, values);
    EffectHost_SetMember(host, name, &value);
    // Lets go of the local reference to the new array; the host's member keeps its own from the
    // assignment.
    RValue_Free(&value);
}

RValue* Struct_FindMemberIfPresent(ZQObjectBase* object, const char* name, bool* found) {
    RValue* cell = object != nullptr ? object->FindMemberByName(name) : nullptr;
    // found may be null for callers that need only the cell.
    if (found != nullptr) *found = cell != nullptr;
    return cell;
}

void EffectHost_SetMember(ZQObjectBase* host, const char* name, const RValue* value) {
    RValue* cell = host->GetOrCreateMemberByName(name);
    if (cell == nullptr) return;
    // The owner must be set while the assignment runs, so that an array stored in the member is
    // owned by the host.
    OwnerScope owner(host);
    RValue_Assign(cell, value);
}

void Layer_SetEffect(RoomLayer* layer, const RValue* value) {
    // A proxy is made only when an object is to be stored; clearing uses the one already there, if
    // any.
    Layer_GCProxy* proxy = RValue_Kind(value) == VALUE_OBJECT ? Layer_EnsureProxy(layer) : layer->proxy;
    if (proxy == nullptr) {
        RValue_Assign(&layer->effect, value);
        return;
    }
    // Same rule as in EffectHost_SetMember, with the layer's proxy as owner, because the layer
    // itself is not a script object.
    OwnerScope owner(proxy);
    RValue_Assign(&layer->effect, value);
}
