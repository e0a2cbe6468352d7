// The layer-family built-ins' shared argument reading and lookups.
#include "runner/room/builtins_layer_support.h"

#include <strings.h>

#include "runner/core/arguments.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/room/room_elements.h"
#include "runner/vm/vm_error.h"

namespace layerbuiltins {

void Real(RValue& result, double value) { RValue_AssignReal(&result, value); }

// The old value is released before v64 is overwritten; the other way round, the pointer to a
// string held there would be lost. The kind is set last, once the payload is in place.
void Ref(RValue& result, uint32_t typeCode, int32_t index) {
    RValue_Free(&result);
    result.v64 = RValue_MakeRef(typeCode, uint32_t(index));
    result.flags = 0;
    result.kind = VALUE_REF;
}

void Bool(RValue& result, bool value) {
    RValue_Free(&result);
    RValue_InitBool(&result, value);
}

// The message goes through "%s", so a percent sign in it is printed and not taken as a format.
bool CountIs(int argc, int wanted, const char* message) {
    if (argc == wanted) return true;
    VM_RaiseError("%s", message);
    return false;
}

bool CountIsNamed(int argc, int wanted, const char* name) {
    if (argc == wanted) return true;
    VM_RaiseError("%s() - wrong number of arguments", name);
    return false;
}

RoomLayer* FindLayer(RValue* args, int argc, int index) {
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return nullptr;
    const RValue* value = Arg_GetValue(args, argc, index);
    // A string is tried as a name only: "12" looks for a layer called 12, never for the layer with
    // id 12.
    if (value != nullptr && RValue_Kind(value) == VALUE_STRING) {
        return room->FindLayerByName(Arg_GetString(args, argc, index));
    }
    const int32_t id = Arg_GetRefIndexChecked(args, argc, index, int32_t(kRefLayer), 0, nullptr, true, false);
    return room->FindLayerById(id);
}

bool SameNameIgnoringCase(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

LayerElement* FindElement(RValue* args, int argc, int32_t kind) {
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return nullptr;
    LayerElement* element = room->FindElementById(Arg_GetInt32(args, argc, 0));
    return element != nullptr && element->kind == kind ? element : nullptr;
}

// Both service pointers are tested here so that callers can call them without checks of their own
// once this answers true.
bool LaidOutByUILayer(const LayerElement* element) {
    const RoomElementServices& services = Room_ElementServices();
    return element->uiElement != nullptr && element->layer != nullptr &&
           element->layer->layerClass != LAYER_CLASS_ROOM && services.relayoutUILayer != nullptr &&
           services.changeUIElement != nullptr;
}

int32_t PlaceNewElement(CRoom* room, RoomLayer* layer, LayerElement* element) {
    // The id is kept apart: instantiating runs game code (a sequence's
    // create event), which may remove the element and hand its pooled
    // record to another.
    const int32_t id = Layer_NextElementId();
    // The id is set before linking, so the element is never in the room's lists without it.
    element->id = id;
    room->LinkElement(layer, element, false);
    if (room == Room_Current) room->InstantiateElement(layer, element);
    return id;
}

// An unknown id is ignored without an error, and callers get no sign of it.
void DestroyElementById(RValue* args, int argc) {
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return;
    LayerElement* element = room->FindElementById(Arg_GetInt32(args, argc, 0));
    if (element != nullptr) Room_DestroyElementLater(room, element);
}

// The first match ends the search whatever its kind. With a text element "Hud" ahead of a sprite
// element "hud", layer_sprite_get_id finds the text element, sees the wrong kind and answers -1.
LayerElement* FirstElementNamed(RoomLayer* layer, const char* name) {
    for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (SameNameIgnoringCase(e->name, name)) return e;
    }
    return nullptr;
}

}  // namespace layerbuiltins
