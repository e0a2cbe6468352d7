// Script built-ins of sprite elements: creating, destroying and finding
// them on a layer, and setting and reading their sprite, frame, speed,
// scale, angle, blend colour, alpha and position.
#include "runner/core/arguments.h"
#include "runner/core/room.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

using namespace layerbuiltins;

LayerSpriteElement* FindSprite(RValue* args, int argc) {
    return FindElementAs<LayerSpriteElement>(args, argc, LAYER_ELEMENT_SPRITE);
}

void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 4, "layer_sprite_create")) return;
    CRoom* room = Room_GetTargetRoom();
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (room == nullptr || layer == nullptr) {
        VM_RaiseError("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    auto* element = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
    element->sprite = Arg_GetInt32(args, argc, 3);
    element->x = Arg_GetFloat(args, argc, 1);
    element->y = Arg_GetFloat(args, argc, 2);
    element->id = Layer_NextElementId();
    room->LinkElement(layer, element, false);
    if (room == Room_Current) room->InstantiateElement(layer, element);
    Real(result, element->id);
}

void F_LayerSpriteDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_sprite_destroy")) return;
    DestroyElementById(args, argc);
}

void F_LayerSpriteExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, "layer_sprite_exists")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    const int32_t id = Arg_GetInt32(args, argc, 1);
    for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind == LAYER_ELEMENT_SPRITE && e->id == id) {
            Real(result, 1);
            return;
        }
    }
}

void F_LayerSpriteGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_sprite_get_id")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    const LayerElement* named = FirstElementNamed(layer, Arg_GetString(args, argc, 1));
    if (named != nullptr && named->kind == LAYER_ELEMENT_SPRITE) Real(result, named->id);
}

void F_LayerSpriteChange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_sprite_change")) return;
    if (LayerSpriteElement* e = FindSprite(args, argc)) e->sprite = Arg_GetInt32(args, argc, 1);
}

void F_LayerSpriteIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, "layer_sprite_index")) return;
    // Sprites carry no frame sequences yet: the frame is stored as given.
    if (LayerSpriteElement* e = FindSprite(args, argc)) e->imageIndex = Arg_GetFloat(args, argc, 1);
}

// The float fields a setter or getter addresses.
enum Field { kSpeed, kXScale, kYScale, kAngle, kAlpha, kX, kY };
constexpr const char* kSetterNames[] = {"layer_sprite_speed", "layer_sprite_xscale", "layer_sprite_yscale",
                                        "layer_sprite_angle", "layer_sprite_alpha",  "layer_sprite_x",
                                        "layer_sprite_y"};
constexpr const char* kGetterNames[] = {"layer_sprite_get_speed", "layer_sprite_get_xscale",
                                        "layer_sprite_get_yscale", "layer_sprite_get_angle",
                                        "layer_sprite_get_alpha",  "layer_sprite_get_x",
                                        "layer_sprite_get_y"};
constexpr double kGetterDefaults[] = {0, 1, 1, 0, 0, 0, 0};

float& FieldOf(LayerSpriteElement& e, Field field) {
    switch (field) {
        case kSpeed: return e.imageSpeed;
        case kXScale: return e.xscale;
        case kYScale: return e.yscale;
        case kAngle: return e.angle;
        case kAlpha: return e.alpha;
        case kX: return e.x;
        case kY: break;
    }
    return e.y;
}

template <Field F>
void F_LayerSpriteSetFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, kSetterNames[F])) return;
    if (LayerSpriteElement* e = FindSprite(args, argc)) FieldOf(*e, F) = Arg_GetFloat(args, argc, 1);
}

// layer_sprite_x and layer_sprite_y take no count check: a short call reads
// undefined through the argument readers. Elements laid out by a UI layer
// do not exist yet, so the position is always the element's own.
template <Field F>
void F_LayerSpriteSetPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (LayerSpriteElement* e = FindSprite(args, argc)) FieldOf(*e, F) = Arg_GetFloat(args, argc, 1);
}

template <Field F>
void F_LayerSpriteGetFloat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, kGetterNames[F])) return;
    Real(result, kGetterDefaults[F]);
    if (LayerSpriteElement* e = FindSprite(args, argc)) Real(result, FieldOf(*e, F));
}

void F_LayerSpriteBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_sprite_blend")) return;
    if (LayerSpriteElement* e = FindSprite(args, argc)) e->blend = Arg_GetInt32(args, argc, 1);
}

void F_LayerSpriteGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_sprite_get_sprite")) return;
    if (LayerSpriteElement* e = FindSprite(args, argc)) Real(result, e->sprite);
}

void F_LayerSpriteGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_sprite_get_index")) return;
    if (LayerSpriteElement* e = FindSprite(args, argc)) Real(result, e->imageIndex);
}

void F_LayerSpriteGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_sprite_get_blend")) return;
    Real(result, 0);
    if (LayerSpriteElement* e = FindSprite(args, argc)) Real(result, uint32_t(e->blend));
}

const BuiltinRow kLayerSpriteBuiltins[] = {
    {"layer_sprite_create", 4, F_LayerSpriteCreate},
    {"layer_sprite_destroy", 1, F_LayerSpriteDestroy},
    {"layer_sprite_exists", 2, F_LayerSpriteExists},
    {"layer_sprite_get_id", 2, F_LayerSpriteGetId},
    {"layer_sprite_change", 2, F_LayerSpriteChange},
    {"layer_sprite_index", 2, F_LayerSpriteIndex},
    {"layer_sprite_speed", 2, F_LayerSpriteSetFloat<kSpeed>},
    {"layer_sprite_xscale", 2, F_LayerSpriteSetFloat<kXScale>},
    {"layer_sprite_yscale", 2, F_LayerSpriteSetFloat<kYScale>},
    {"layer_sprite_angle", 2, F_LayerSpriteSetFloat<kAngle>},
    {"layer_sprite_blend", 2, F_LayerSpriteBlend},
    {"layer_sprite_alpha", 2, F_LayerSpriteSetFloat<kAlpha>},
    {"layer_sprite_x", 2, F_LayerSpriteSetPosition<kX>},
    {"layer_sprite_y", 2, F_LayerSpriteSetPosition<kY>},
    {"layer_sprite_get_sprite", 1, F_LayerSpriteGetSprite},
    {"layer_sprite_get_index", 1, F_LayerSpriteGetIndex},
    {"layer_sprite_get_speed", 1, F_LayerSpriteGetFloat<kSpeed>},
    {"layer_sprite_get_xscale", 1, F_LayerSpriteGetFloat<kXScale>},
    {"layer_sprite_get_yscale", 1, F_LayerSpriteGetFloat<kYScale>},
    {"layer_sprite_get_angle", 1, F_LayerSpriteGetFloat<kAngle>},
    {"layer_sprite_get_blend", 1, F_LayerSpriteGetBlend},
    {"layer_sprite_get_alpha", 1, F_LayerSpriteGetFloat<kAlpha>},
    {"layer_sprite_get_x", 1, F_LayerSpriteGetFloat<kX>},
    {"layer_sprite_get_y", 1, F_LayerSpriteGetFloat<kY>},
};

}  // namespace

void Builtins_LayerSprite_Register() {
    for (const BuiltinRow& e : kLayerSpriteBuiltins) Function_Add(e.name, e.function, e.argc);
}
