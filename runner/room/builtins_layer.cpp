// Script built-ins of layers themselves: finding, creating, destroying and
// listing a room's layers; their depth, offsets, speeds, visibility,
// scripts and shader; moving elements between layers and asking for an
// element's layer and kind; placing instances on layers; the target room;
// the forced drawing depth; and (de)activating a layer's instances.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/gfx/viewport.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/layer_draw.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room_elements.h"
#include "runner/room/room_instances.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

using namespace layerbuiltins;

// Passed to Ref together with an id; the id -1 is the answer when there is no script or shader to
// name.
constexpr uint32_t kRefScript = 0x1000005;
constexpr uint32_t kRefShader = 0x1000008;
constexpr int32_t kNoInstance = -4;
// Ids from here on name instances; below, objects.
constexpr int32_t kFirstInstanceId = 100000;

// Both LAYER_CLASS_GUI and LAYER_CLASS_VIEW_UI count as UI here, as does any other class that is
// not the room class.
bool IsUIClass(const RoomLayer* layer) { return layer->layerClass != LAYER_CLASS_ROOM; }

// A result array of layer references (the reference -1 alone when empty).
void LayerArray(RValue& result, const std::vector<int32_t>& ids) {
    RValue_Free(&result);
    ValueArray* record = ValueArray_Create();
    // The result takes the record before it is resized, so when the resize fails the script still
    // holds a valid array and the record is not lost.
    result.arr = record;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // Ids 5 and 9 give two references, while an empty list gives one element, the reference -1. A
    // caller that wants a truly empty array has to build it itself, as layer_get_all does.
    const std::vector<int32_t> none{-1};
    const std::vector<int32_t>& list = ids.empty() ? none : ids;
    if (!ValueArray_Resize(record, int32_t(list.size()))) return;
    for (size_t i = 0; i < list.size(); ++i) {
        record->items[i].v64 = RValue_MakeRef(kRefLayer, uint32_t(list[i]));
        record->items[i].flags = 0;
        record->items[i].kind = VALUE_REF;
    }
}

// The non-dynamic layers of the target room, in list order; with
// depthOnly, only those at depth.
std::vector<int32_t> StaticLayerIds(CRoom* room, const int32_t* depthOnly) {
    std::vector<int32_t> ids;
    // A null room gives an empty list. depthOnly is a pointer so that null can mean no filter
    // while 0 stays a depth that can be asked for.
    for (RoomLayer* layer = room != nullptr ? room->firstLayer : nullptr; layer; layer = layer->next) {
        if (!layer->dynamic && (depthOnly == nullptr || layer->depth == *depthOnly)) ids.push_back(layer->id);
    }
    return ids;
}

// Finds the layer of argument 0, warning with message when it is missing.
RoomLayer* FindLayerOrWarn(RValue* args, int argc, const char* message) {
    RoomLayer* layer = FindLayer(args, argc, 0);
    // The text goes through "%s" so that a percent sign in it is not read as a format, and it must
    // bring its own line end. Callers still have to test for null.
    if (layer == nullptr) VM_Warning("%s", message);
    return layer;
}

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ref(result, kRefLayer, -1);
    CRoom* room = Room_GetTargetRoom();
    // Tested before the argument count, so without a room the answer is -1 and no message about
    // the arguments is raised.
    if (room == nullptr) return;
    if (!CountIs(argc, 1, "layer_get_id() - takes a single argument")) return;
    // Any value names the layer as its text.
    if (RoomLayer* layer = room->FindLayerByName(Arg_GetString(args, argc, 0))) Ref(result, kRefLayer, layer->id);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (!CountIs(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
    const int32_t depth = Arg_GetInt32(args, argc, 0);
    // With no layer at that depth the script gets an array holding the reference -1, not an empty
    // array, so testing the array's length does not show a miss.
    LayerArray(result, StaticLayerIds(Room_GetTargetRoom(), &depth));
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_get_depth")) return;
    if (RoomLayer* layer = FindLayerOrWarn(args, argc, "layer_get_depth() - layer not found in current room\n")) {
        Real(result, layer->depth);
    }
}

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ref(result, kRefLayer, -1);
    // The name is optional, so the count is tested here for a minimum instead of through CountIs.
    if (argc < 1) {
        VM_RaiseError("layer_create() - must have at least 1 argument");
        return;
    }
    const int32_t depth = Arg_GetInt32(args, argc, 0);
    // Null means that no name was given and one is generated below. An empty string still counts
    // as a given name.
    const char* name = argc >= 2 ? Arg_GetString(args, argc, 1) : nullptr;
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) {
        // With no room a layer would belong to no list and never be found
        // or freed: the id is still used up and handed out, nothing is kept.
        Ref(result, kRefLayer, Layer_NextLayerId());
        return;
    }
    RoomLayer* layer = room->CreateLayer(depth, name, LAYER_CLASS_ROOM);
    // The class changes after the insertion: the layer keeps a room layer's place.
    if (name != nullptr) {
        // The longer text has to be tested first because it contains the shorter one:
        // "gui_gui_layer" also matches "gui_layer" and would end up as LAYER_CLASS_VIEW_UI. Both
        // tests look anywhere in the name, so "my_gui_layer_2" becomes a VIEW_UI layer too.
        if (std::strstr(name, "gui_gui_layer") != nullptr) {
            layer->layerClass = LAYER_CLASS_GUI;
        } else if (std::strstr(name, "gui_layer") != nullptr) {
            layer->layerClass = LAYER_CLASS_VIEW_UI;
        }
    } else {
        // Exactly large enough: "_layer_" takes 7 characters, a 32-bit id at most 8 hex digits,
        // and the end mark 1. Id 31 gives "_layer_1f". A longer prefix needs a larger buffer.
        char generated[16];
        std::snprintf(generated, sizeof generated, "%s_%x", "_layer", unsigned(layer->id));
        // The text lives in a local buffer, so the layer needs a copy of its own.
        layer->SetNameCopy(generated);
    }
    Ref(result, kRefLayer, layer->id);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_destroy")) return;
    // A missing layer only brings a warning. The result is -1 whether or not a layer was
    // destroyed, so it tells a script nothing about success.
    if (RoomLayer* layer = FindLayerOrWarn(args, argc, "layer_destroy() - layer not found in current room\n")) {
        Room_GetTargetRoom()->DestroyLayer(layer->id);
    }
}

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return;
    RoomLayer* layer = FindLayerOrWarn(args, argc, "layer_destroy_instances() - can't find specified layer\n");
    if (layer == nullptr) return;
    // Saved now because the layer may be gone after a removal, when its own id could no longer be
    // read.
    const int32_t layerId = layer->id;
    // Each removal runs a destroy event that may change this list (or
    // remove the layer): the walk starts again from the front each time,
    // stepping over the elements of other kinds, which stay.
    for (;;) {
        // With a sprite followed by instances A and B, the first pass steps over the sprite and
        // removes A, the second steps over it again and removes B, and the third finds no instance
        // and returns. The loop relies on each removal taking its element off this list; one left
        // linked would be found again.
        LayerElement* e = layer->first;
        while (e != nullptr && e->Kind() != LAYER_ELEMENT_INSTANCE) e = e->next;
        if (e == nullptr) return;
        room->RemoveElementById(e->id, false, true, true);
        // Looks the layer up by the saved id and compares pointers, without reading through layer.
        // If the layer is gone, or the id now leads to another one, the walk must not touch it
        // again.
        if (room->FindLayerById(layerId) != layer) return;
    }
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_add_instance")) return;
    CRoom* room = Room_GetTargetRoom();
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (room == nullptr || layer == nullptr) {
        VM_RaiseError("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int32_t id = Arg_GetInt32(args, argc, 1);
    // In the running room the instance exists as an object and is moved through it. In any other
    // target room only the id is known, and the code further down works on elements alone.
    if (room == Room_Current) {
        CInstance* instance = Instance_FindById(id);
        if (instance == nullptr) {
            VM_RaiseError("layer_add_instance() - could not find specified instance");
            return;
        }
        // Taken off its old layer first, so that the instance is not listed on two layers at once.
        room->RemoveInstanceFromLayer(instance);
        room->AddInstanceToLayer(layer, instance, 0);
        return;
    }
    // A stored room or an asset holds instance ids only: the element moves.
    // Its old layer goes when that leaves a dynamic layer empty, unless it
    // is the layer the instance is put on.
    if (LayerInstanceElement* old = room->instanceElementMap.Get(id)) {
        RoomLayer* owner = old->layer;
        // The old element is removed only when the room, asked for the owner's id, gives back that
        // same layer. Otherwise the list and the element disagree, and a warning is given instead.
        if (owner != nullptr && room->FindLayerById(owner->id) == owner) {
            room->RemoveElementByPointer(old, owner != layer, false, false);
        } else if (owner != nullptr) {
            VM_Warning("Layer system integrity compromised, instance %d not on layer %d\n", id, owner->id);
        }
    }
    auto* element = static_cast<LayerInstanceElement*>(ElementPool_Alloc(LAYER_ELEMENT_INSTANCE));
    // The element carries two ids: instanceId names the instance, while id is a fresh one for the
    // element itself. Both are set before the element is linked into the layer.
    element->instanceId = id;
    element->id = Layer_NextElementId();
    room->LinkElement(layer, element, false);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Bool(result, false);
    if (!CountIsNamed(argc, 2, "layer_has_instance")) return;
    RoomLayer* layer =
        FindLayerOrWarn(args, argc, "layer_has_instance() - could not find specified layer in current room\n");
    if (layer == nullptr) return;
    const int32_t n = Arg_GetInt32(args, argc, 1);
    // One argument serves two questions. 100000 and above asks for that one instance; 99999 and
    // below asks whether the layer holds an instance of that object or of one descended from it.
    if (n >= kFirstInstanceId) {
        const CInstance* instance = Instance_FindById(n);
        if (instance == nullptr) {
            VM_Warning("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // The layer number is considered only while the ON_LAYER flag is set; without the flag the
        // answer is false even if the number matches.
        Bool(result, (instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0 && instance->layer == layer->id);
        return;
    }
    for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->Kind() != LAYER_ELEMENT_INSTANCE) continue;
        const CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance;
        // An element may hold an instance id without an instance object, and then there is no
        // object index to compare.
        if (instance == nullptr) continue;
        // objectType may be null, so the index is compared first and the ancestors are asked only
        // when there is a type.
        if (instance->objectIndex == n || (instance->objectType != nullptr && instance->objectType->HasAncestor(n))) {
            Bool(result, true);
            return;
        }
    }
}

// Calls f on the instance of every instance element of the layer, first to last.
template <typename F>
void ForEachLayerInstance(RoomLayer* layer, F&& f) {
    // The next pointer is read after f returns, so f must not unlink or free the element it is
    // called for. That is why depth changes are queued by the caller and not carried out inside f.
    for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->Kind() != LAYER_ELEMENT_INSTANCE) continue;
        if (CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance) f(instance);
    }
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_set_visible")) return;
    RoomLayer* layer =
        FindLayerOrWarn(args, argc, "layer_set_visible() - could not find specified layer in current room\n");
    if (layer == nullptr) return;
    const bool visible = Arg_GetBool(args, argc, 1);
    // Asking for the present state does nothing, so a UI layer is not laid out again and its
    // instances are not woken or put to sleep a second time.
    if (visible == layer->visible) return;
    layer->visible = visible;
    // For a room layer the flag is all that changes; its instances stay active while hidden.
    if (!IsUIClass(layer)) return;
    // Shown again, the UI layer is laid out before its instances wake (a
    // hidden one is not laid out every frame).
    const RoomElementServices& services = Room_ElementServices();
    // The service is optional. Without it the layer is still shown and its instances still wake,
    // just without this layout step.
    if (visible && services.layoutShownUILayer != nullptr) services.layoutShownUILayer(layer);
    // A UI-class layer's instances follow its visibility.
    ForEachLayerInstance(layer, [visible](CInstance* instance) {
        if (visible) {
            instance->Activate();
        } else {
            instance->Deactivate();
        }
    });
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The default is 0 and not -1, so a missing layer reads as not visible.
    Real(result, 0);
    if (!CountIsNamed(argc, 1, "layer_get_visible")) return;
    if (RoomLayer* layer =
            FindLayerOrWarn(args, argc, "layer_get_visible() - could not find specified layer in current room\n")) {
        Real(result, layer->visible ? 1 : 0);
    }
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 1, "layer_exists")) return;
    // Uses the silent lookup: asking about a layer that is not there is a normal question here and
    // gives no warning.
    if (FindLayer(args, argc, 0) != nullptr) Real(result, 1);
}

// The float fields of the offset and speed built-ins.
enum Field { kX, kY, kHSpeed, kVSpeed };
// Both name tables are indexed by Field, so their order must follow the enum: kHSpeed is 2 and
// picks "layer_hspeed" and "layer_get_hspeed". A new field needs an entry in each.
constexpr const char* kFieldSetters[] = {"layer_x", "layer_y", "layer_hspeed", "layer_vspeed"};
constexpr const char* kFieldGetters[] = {"layer_get_x", "layer_get_y", "layer_get_hspeed", "layer_get_vspeed"};

float& FieldOf(RoomLayer& layer, Field field) {
    switch (field) {
        case kX: return layer.xoffset;
        case kY: return layer.yoffset;
        case kHSpeed: return layer.hspeed;
        // Leaves the switch for the return below, so the function hands back a reference on every
        // path.
        case kVSpeed: break;
    }
    return layer.vspeed;
}

// The field a built-in reads or writes: a UI-class layer's offsets belong
// to the UI layer that owns it (none without one: the built-in then keeps
// its default).
template <Field F>
float* FieldTarget(RoomLayer* layer) {
    // Speeds come from the layer itself even for a UI-class layer; only the two offsets are
    // redirected.
    if ((F != kX && F != kY) || !IsUIClass(layer)) return &FieldOf(*layer, F);
    const RoomElementServices& services = Room_ElementServices();
    // The second argument picks the axis, false for x and true for y. Both setter and getter must
    // be ready for null.
    return services.uiLayerOffset != nullptr ? services.uiLayerOffset(layer, F == kY) : nullptr;
}

template <Field F>
void F_LayerSetField(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, kFieldSetters[F])) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    // A missing layer or a missing field is passed over without a warning, and the result is -1 in
    // every case.
    if (float* field = layer != nullptr ? FieldTarget<F>(layer) : nullptr) *field = Arg_GetFloat(args, argc, 1);
}

template <Field F>
void F_LayerGetField(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 1, kFieldGetters[F])) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    // When there is no layer or no field the answer stays 0, which a script cannot tell from a
    // real offset or speed of 0.
    if (const float* field = layer != nullptr ? FieldTarget<F>(layer) : nullptr) Real(result, *field);
}

// The node of the UI layer of exactly that name; undefined without one.
void F_LayerGetFlexpanelNode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (!CountIsNamed(argc, 1, "layer_get_flexpanel_node")) return;
    const char* name = Arg_GetString(args, argc, 0);
    const RoomElementServices& services = Room_ElementServices();
    // The service writes the result itself. When none is installed, the result is left as it came
    // in.
    if (services.uiLayerNodeRef != nullptr) services.uiLayerNodeRef(name, &result);
}

template <bool Begin>
void F_LayerScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, Begin ? "layer_script_begin" : "layer_script_end")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    if (Begin) {
        layer->SetBeginScript(Arg_GetValue(args, argc, 1));
    } else {
        layer->SetEndScript(Arg_GetValue(args, argc, 1));
    }
    // Asked after the script is stored, so a value that leaves the layer without a script does not
    // call for the script instance.
    if (Begin ? layer->HasBeginScript() : layer->HasEndScript()) Layer_EnsureScriptInstance();
}

template <bool Begin>
void F_LayerGetScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ref(result, kRefScript, -1);
    if (!CountIsNamed(argc, 1, Begin ? "layer_get_script_begin" : "layer_get_script_end")) return;
    // Begin picks the slot that layer_script_begin or layer_script_end wrote. Without a layer the
    // script reference -1 stays.
    if (RoomLayer* layer = FindLayer(args, argc, 0)) RValue_Assign(&result, Begin ? &layer->beginScript : &layer->endScript);
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_shader")) return;
    // Kept as a plain index; layer_get_shader adds the shader reference kind again when it
    // answers.
    if (RoomLayer* layer = FindLayer(args, argc, 0)) layer->shader = Arg_GetInt32(args, argc, 1);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ref(result, kRefShader, -1);
    if (!CountIsNamed(argc, 1, "layer_get_shader")) return;
    if (RoomLayer* layer = FindLayer(args, argc, 0)) Ref(result, kRefShader, layer->shader);
}

void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The built-ins here find their room through Room_GetTargetRoom, so this choice steers the
    // layer calls that follow until it is set again or reset.
    Room_SetTargetRoomIndex(Arg_GetInt32(args, argc, 0));
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, Room_TargetRoomIndex());
}

// Resetting is done by storing -1, the index that stands for no chosen room.
void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*) { Room_SetTargetRoomIndex(-1); }

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    Real(result, -1);
    if (!CountIs(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return;
    // Null asks for layers at every depth; dynamic layers are still left out.
    const std::vector<int32_t> ids = StaticLayerIds(room, nullptr);
    if (ids.empty()) {
        // An empty array, not the array of the reference -1.
        RValue_Free(&result);
        result.arr = ValueArray_Create();
        result.flags = 0;
        result.kind = VALUE_ARRAY;
        return;
    }
    LayerArray(result, ids);
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "layer_get_all_elements() - takes one argument")) return;
    if (Room_GetTargetRoom() == nullptr) return;
    RoomLayer* layer = FindLayerOrWarn(args, argc, "layer_get_all_elements() - can't find specified layer\n");
    if (layer == nullptr) return;
    std::vector<double> ids;
    ids.reserve(size_t(layer->elementCount));
    // Instances already destroyed, or marked for it, can still be linked on the layer and must not
    // be handed to scripts.
    constexpr uint32_t kGone = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY;
    // Stops at the end of the list or once elementCount ids are collected. Skipped instances do
    // not count, so a layer with three elements, one of them destroyed, gives two ids.
    for (LayerElement* e = layer->first; e != nullptr && int32_t(ids.size()) < layer->elementCount; e = e->next) {
        if (e->Kind() == LAYER_ELEMENT_INSTANCE) {
            const CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance;
            if (instance != nullptr && (instance->instanceFlags & kGone) != 0) continue;
        }
        // A map handed out gets its own cells, as every map built-in expects.
        if (e->Kind() == LAYER_ELEMENT_TILEMAP) Tilemap_Expand(static_cast<LayerTilemapElement*>(e));
        ids.push_back(e->id);
    }
    RValue_Free(&result);
    Array_FromReals(&result, ids.data(), int32_t(ids.size()));
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
    if (Room_GetTargetRoom() == nullptr) return;
    if (RoomLayer* layer = FindLayerOrWarn(args, argc, "layer_get_name() - can't find specified layer\n")) {
        RValue_Free(&result);
        // A layer without a name answers with empty text, so that -1 remains for a missing layer
        // or room.
        Value_SetString(&result, layer->name != nullptr ? layer->name : "");
    }
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return;
    RoomLayer* layer = FindLayerOrWarn(args, argc, "layer_depth() - can't find specified layer\n");
    if (layer == nullptr) return;
    const int32_t depth = Arg_GetInt32(args, argc, 1);
    // Tested before the comparison below, so a UI layer raises the error even when it already has
    // the depth asked for.
    if (IsUIClass(layer)) {
        VM_RaiseError("Can't set depth on a UI layer");
        return;
    }
    // Nothing to do at the same depth; this avoids queueing a depth change for each instance on
    // the layer.
    if (depth == layer->depth) return;
    room->SetLayerDepth(layer, depth, false);
    // The instances take the depth now and find their place after the phase.
    ForEachLayerInstance(layer, [depth](CInstance* instance) {
        instance->depth = float(depth);
        Room_QueueDepthChange(instance);
    });
}

// The element of argument 0 in the target room, whatever its kind, with
// the warnings of the element built-ins named `name`.
LayerElement* FindAnyElement(RValue* args, int argc, const char* name) {
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) {
        VM_Warning("%s() - room is invalid\n", name);
        return nullptr;
    }
    LayerElement* element = room->FindElementById(Arg_GetInt32(args, argc, 0));
    if (element == nullptr) VM_Warning("%s() - can't find specified element\n", name);
    return element;
}

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
    const LayerElement* element = FindAnyElement(args, argc, "layer_get_element_layer");
    if (element == nullptr) return;
    // An element can be known to the room and still be on no layer, so this is tested before its
    // layer id is read.
    if (element->layer == nullptr) {
        VM_Warning("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    // Answers with a plain number, not with a layer reference as layer_get_id does.
    Real(result, element->layer->id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
    // The whole kind word: an element waiting for removal answers kind + 65536.
    if (const LayerElement* element = FindAnyElement(args, argc, "layer_get_element_type")) Real(result, element->kind);
}

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIs(argc, 2, "layer_element_move() - takes two parameters")) return;
    LayerElement* element = FindAnyElement(args, argc, "layer_element_move");
    if (element == nullptr) return;
    RoomLayer* target = FindLayer(args, argc, 1);
    if (target == nullptr) {
        VM_Warning("layer_element_move() - can't find target layer\n");
        return;
    }
    // A move to its own layer is dropped, so the element keeps its place in the list.
    if (element->layer == target) return;
    // Cannot be null here: FindAnyElement has already found an element in this room.
    CRoom* room = Room_GetTargetRoom();
    // The list pointers live in the element itself, so it can be in one list at a time and has to
    // leave the old one before it is linked into the new one.
    if (element->layer != nullptr) CRoom::UnlinkElement(element->layer, element);
    CInstance* instance = element->Kind() == LAYER_ELEMENT_INSTANCE
                              ? static_cast<LayerInstanceElement*>(element)->instance
                              : nullptr;
    // Only instance elements need the extra steps. The instance is told its new layer before the
    // element is linked; the repositioning follows the link, because it works on the element's
    // place in the new list.
    if (instance != nullptr) Room_SetInstanceLayer(instance, target);
    room->LinkElement(target, element, false);
    if (instance != nullptr) room->RepositionInstanceElement(instance);
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (!CountIs(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
    const bool force = Arg_GetBool(args, argc, 0);
    // The depth is passed on even when force is false. It is clamped first, so
    // layer_get_forced_depth can answer with another number than the script gave.
    Layers_SetForcedDepth(force, GR_ClampDepth(float(Arg_GetInt32(args, argc, 1))));
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, Layers_DepthForced() ? 1 : 0);
}

void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, Layers_ForcedDepth());
}

void F_LayerGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    // Answers with the raw layer class, which layer_create may have set from the name. A missing
    // layer gives -1 without a warning.
    if (RoomLayer* layer = FindLayer(args, argc, 0)) Real(result, layer->layerClass);
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ref(result, REF_INSTANCE, kNoInstance);
    if (!CountIsNamed(argc, 1, "layer_instance_get_instance")) return;
    if (auto* e = FindElementAs<LayerInstanceElement>(args, argc, LAYER_ELEMENT_INSTANCE)) {
        // Taken from the element's instanceId and not from its instance pointer, so it also works
        // for elements that hold only an id.
        Ref(result, REF_INSTANCE, e->instanceId);
    }
}

// Deactivation walks first to last, activation last to first; both stop at
// the first instance already in the state asked for (a room layer keeps its
// active instances first and its deactivated ones last).
template <bool Deactivate>
void F_InstanceLayerActivation(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 1, Deactivate ? "instance_deactivate_layer" : "instance_activate_layer")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    // With A and B active and C deactivated, in that order, deactivation changes A and B and stops
    // at C. With A active and B and C deactivated, activation starts at the back, changes C and B,
    // and stops at A. An instance out of this order would end the walk early.
    for (LayerElement* e = Deactivate ? layer->first : layer->last; e != nullptr;
         e = Deactivate ? e->next : e->previous) {
        if (e->Kind() != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance;
        if (instance == nullptr) continue;
        // True when the instance is already in the state asked for, in either direction, because
        // the flag is compared with the template argument.
        if (((instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) == Deactivate) return;
        // The flag changes at once, and the instance is then queued as a pending activation, in
        // the order of the walk.
        instance->SetDeactivated(Deactivate);
        Instance_AddPendingActivation(instance);
    }
}

const BuiltinRow kLayerBuiltins[] = {
    {"layer_get_id", 1, F_LayerGetId},
    {"layer_get_id_at_depth", 1, F_LayerGetIdAtDepth},
    {"layer_get_depth", 1, F_LayerGetDepth},
    {"layer_create", 2, F_LayerCreate},
    {"layer_destroy", 1, F_LayerDestroy},
    {"layer_destroy_instances", 1, F_LayerDestroyInstances},
    {"layer_add_instance", 2, F_LayerAddInstance},
    {"layer_has_instance", 2, F_LayerHasInstance},
    {"layer_set_visible", 2, F_LayerSetVisible},
    {"layer_get_visible", 1, F_LayerGetVisible},
    {"layer_exists", 1, F_LayerExists},
    {"layer_x", 2, F_LayerSetField<kX>},
    {"layer_y", 2, F_LayerSetField<kY>},
    {"layer_get_x", 1, F_LayerGetField<kX>},
    {"layer_get_y", 1, F_LayerGetField<kY>},
    {"layer_hspeed", 2, F_LayerSetField<kHSpeed>},
    {"layer_vspeed", 2, F_LayerSetField<kVSpeed>},
    {"layer_get_hspeed", 1, F_LayerGetField<kHSpeed>},
    {"layer_get_vspeed", 1, F_LayerGetField<kVSpeed>},
    {"layer_get_flexpanel_node", 1, F_LayerGetFlexpanelNode},
    {"layer_script_begin", 2, F_LayerScript<true>},
    {"layer_script_end", 2, F_LayerScript<false>},
    {"layer_get_script_begin", 1, F_LayerGetScript<true>},
    {"layer_get_script_end", 1, F_LayerGetScript<false>},
    {"layer_shader", 2, F_LayerShader},
    {"layer_get_shader", 1, F_LayerGetShader},
    {"layer_set_target_room", 1, F_LayerSetTargetRoom},
    {"layer_get_target_room", 0, F_LayerGetTargetRoom},
    {"layer_reset_target_room", 0, F_LayerResetTargetRoom},
    {"layer_get_all", 0, F_LayerGetAll},
    {"layer_get_all_elements", 1, F_LayerGetAllElements},
    {"layer_get_name", 1, F_LayerGetName},
    {"layer_depth", 2, F_LayerDepth},
    {"layer_get_element_layer", 1, F_LayerGetElementLayer},
    {"layer_get_element_type", 1, F_LayerGetElementType},
    {"layer_element_move", 2, F_LayerElementMove},
    {"layer_force_draw_depth", 2, F_LayerForceDrawDepth},
    {"layer_is_draw_depth_forced", 0, F_LayerIsDrawDepthForced},
    {"layer_get_forced_depth", 0, F_LayerGetForcedDepth},
    {"layer_get_type", 1, F_LayerGetType},
};

// This table and the next are kept apart from the main one because each has its own register
// function and can be added at another time.
const BuiltinRow kLayerActivationBuiltins[] = {
    {"instance_activate_layer", 1, F_InstanceLayerActivation<false>},
    {"instance_deactivate_layer", 1, F_InstanceLayerActivation<true>},
};

const BuiltinRow kLayerInstanceBuiltins[] = {
    {"layer_instance_get_instance", 1, F_LayerInstanceGetInstance},
};

}  // namespace

void Builtins_Layer_Register() {
    // Function_Add takes the function before the count, while a row holds the count in the middle.
    for (const BuiltinRow& e : kLayerBuiltins) Function_Add(e.name, e.function, e.argc);
}
void Builtins_LayerInstanceActivation_Register() {
    for (const BuiltinRow& e : kLayerActivationBuiltins) Function_Add(e.name, e.function, e.argc);
}
void Builtins_LayerInstance_Register() {
    for (const BuiltinRow& e : kLayerInstanceBuiltins) Function_Add(e.name, e.function, e.argc);
}
