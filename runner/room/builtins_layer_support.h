// What the layer-family built-ins share: their result setters, the count
// check with its message, and finding the layer or element an argument
// names in the room the family acts on. Main thread.
#pragma once

#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"

struct CInstance;
struct CRoom;

namespace layerbuiltins {

// Reference type codes the layer family hands out and reads.
constexpr uint32_t kRefSprite = 0x1000001;
constexpr uint32_t kRefLayer = 0x8000006;
constexpr uint32_t kRefTilemap = REF_TILEMAP;
constexpr uint32_t kRefTileset = 0x100000D;
constexpr uint32_t kRefFont = 0x1000006;

// Result setters (the previous result released).
void Real(RValue& result, double value);
void Ref(RValue& result, uint32_t typeCode, int32_t index);
void Bool(RValue& result, bool value);

// True when argc is wanted; otherwise raises message as given.
bool CountIs(int argc, int wanted, const char* message);
// True when argc is wanted; otherwise raises "<name>() - wrong number of arguments".
bool CountIsNamed(int argc, int wanted, const char* name);

// The layer of the target room that argument `index` names: a string by
// the first name equal to it ignoring case, anything else as a layer id or
// `layer` reference. Null with no target room or no match.
RoomLayer* FindLayer(RValue* args, int argc, int index);
// Equal ignoring letter case; false when either is null.
bool SameNameIgnoringCase(const char* a, const char* b);

// The element of the target room whose id is argument 0 (read with
// Arg_GetInt32), when its whole kind word is `kind`: an element waiting for
// removal matches no kind. Null otherwise.
LayerElement* FindElement(RValue* args, int argc, int32_t kind);
template <class Element>
Element* FindElementAs(RValue* args, int argc, int32_t kind) {
    return static_cast<Element*>(FindElement(args, argc, kind));
}

// Gives a new element the next element id, links it at the end of the
// layer of room and instantiates it when room is the current room; answers
// the id.
int32_t PlaceNewElement(CRoom* room, RoomLayer* layer, LayerElement* element);

// Removes the element whose id is argument 0, whatever its kind: marked and
// queued in the current room, at once in any other.
void DestroyElementById(RValue* args, int argc);

// The layer's first element whose name equals name ignoring case, or null.
LayerElement* FirstElementNamed(RoomLayer* layer, const char* name);

// True for an element a UI layer lays out: its layer is not a room layer,
// it has a UI-layer element and the UI layers' services are in.
bool LaidOutByUILayer(const LayerElement* element);

// The position setters of sprite and text elements (argument 0 the element
// id, argument 1 the value). A UI layer's element: the UI layer is laid
// out again first, then the UI element's own offset moves by the distance
// from where the layout put the element, so that the next layout puts it
// at the value. Any other element: its coordinate is the value.
template <class Element, float Element::*Field, UIElementChange Move>
void SetElementPosition(RValue* args, int argc, int32_t kind) {
    Element* element = FindElementAs<Element>(args, argc, kind);
    if (element == nullptr) return;
    const float value = Arg_GetFloat(args, argc, 1);
    if (!LaidOutByUILayer(element)) {
        element->*Field = value;
        return;
    }
    Room_ElementServices().relayoutUILayer(element->layer);
    // Found again: the layout is the UI layers' code.
    element = FindElementAs<Element>(args, argc, kind);
    if (element == nullptr || element->uiElement == nullptr) return;
    Room_ElementServices().changeUIElement(element->uiElement, Move, value - element->*Field);
}

// <kind>_exists(layer, id) (count 2, result 0): 1 when the layer named by
// argument 0 holds an element of the kind, not waiting for removal, with the
// id in argument 1.
template <int32_t Kind, const char* Name>
void F_ElementExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, Name)) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    const int32_t id = Arg_GetInt32(args, argc, 1);
    for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind == Kind && e->id == id) {
            Real(result, 1);
            return;
        }
    }
}
// <kind>_get_id(layer, name) (count 2, result -1): the id of the layer's
// first element named so ignoring case, when that element is of the kind.
template <int32_t Kind, const char* Name>
void F_ElementIdByName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, Name)) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    const LayerElement* named = FirstElementNamed(layer, Arg_GetString(args, argc, 1));
    if (named != nullptr && named->kind == Kind) Real(result, named->id);
}

// Built-ins of one field of an element kind, found by the id in argument 0
// (names as static arrays): a float, int32 or blend setter (count 2, result
// -1), a float or int32 getter (count 1, -1 on a count error, else Default
// when the element is missing) and a blend getter (the colour as an
// unsigned value, else Default).
template <class Element, int32_t Kind, float Element::*Field, const char* Name>
void F_SetElementFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, Name)) return;
    if (Element* e = FindElementAs<Element>(args, argc, Kind)) e->*Field = Arg_GetFloat(args, argc, 1);
}
template <class Element, int32_t Kind, float Element::*Field, const char* Name, int Default>
void F_GetElementFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, Name)) return;
    Real(result, Default);
    if (Element* e = FindElementAs<Element>(args, argc, Kind)) Real(result, e->*Field);
}
template <class Element, int32_t Kind, int32_t Element::*Field, const char* Name>
void F_SetElementInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, Name)) return;
    if (Element* e = FindElementAs<Element>(args, argc, Kind)) e->*Field = Arg_GetInt32(args, argc, 1);
}
template <class Element, int32_t Kind, int32_t Element::*Field, const char* Name, int Default>
void F_GetElementInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, Name)) return;
    Real(result, Default);
    if (Element* e = FindElementAs<Element>(args, argc, Kind)) Real(result, e->*Field);
}
template <class Element, int32_t Kind, const char* Name>
void F_SetElementBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, Name)) return;
    if (Element* e = FindElementAs<Element>(args, argc, Kind)) e->blend = Arg_GetInt32(args, argc, 1);
}
template <class Element, int32_t Kind, const char* Name, uint32_t Default = 0>
void F_GetElementBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, Name)) return;
    Real(result, Default);
    if (Element* e = FindElementAs<Element>(args, argc, Kind)) Real(result, uint32_t(e->blend));
}

}  // namespace layerbuiltins
