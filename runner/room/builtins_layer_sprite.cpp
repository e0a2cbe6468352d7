// Script built-ins of sprite elements: creating, destroying and finding
// them on a layer, and setting and reading their sprite, frame, speed,
// scale, angle, blend colour, alpha and position.
#include "runner/core/arguments.h"
#include "runner/core/room.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

using namespace layerbuiltins;

// The kind word is compared before the cast inside, so a text element's id gives null here and is
// not read as a sprite. Built-ins act only on a non-null answer and otherwise leave the result
// they set at their start.
LayerSpriteElement* FindSprite(RValue* args, int argc) {
    return FindElementAs<LayerSpriteElement>(args, argc, LAYER_ELEMENT_SPRITE);
}

// Arguments are layer, x, y and sprite. The result is set to -1 first, so each early return
// answers it without more work.
void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 4, "layer_sprite_create")) return;
    CRoom* room = Room_GetTargetRoom();
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (room == nullptr || layer == nullptr) {
        VM_RaiseError("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // The arguments are read before the element is taken: a reader's error
    // ends the call and must not strand a taken element.
    const int32_t sprite = Arg_GetInt32(args, argc, 3);
    const float x = Arg_GetFloat(args, argc, 1);
    const float y = Arg_GetFloat(args, argc, 2);
    // The pool is asked for the sprite kind, which is what makes the cast to LayerSpriteElement
    // right. Nothing that may raise an argument error runs between here and the linking in
    // PlaceNewElement.
    auto* element = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
    element->sprite = sprite;
    element->x = x;
    element->y = y;
    // The id comes from PlaceNewElement and not from element->id: by the time it returns, the
    // element may be gone and its record reused, so element must not be touched after this call.
    Real(result, PlaceNewElement(room, layer, element));
}

void F_LayerSpriteDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_sprite_destroy")) return;
    DestroyElementById(args, argc);
}

// Answers -1 on success too. Only the sprite number changes: imageIndex and sequenceHeadPosition
// keep their values, and the number is stored without looking the sprite up. With no such element,
// argument 1 is not read.
void F_LayerSpriteChange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_sprite_change")) return;
    if (LayerSpriteElement* e = FindSprite(args, argc)) e->sprite = Arg_GetInt32(args, argc, 1);
}

void F_LayerSpriteIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, "layer_sprite_index")) return;
    LayerSpriteElement* e = FindSprite(args, argc);
    if (e == nullptr) return;
    float frame = Arg_GetFloat(args, argc, 1);
    // Through a frame sequence's frames track the frame wraps into its
    // keyframes and the head goes as far into its keyframe.
    const CSprite* sprite = Sprite_Get(e->sprite);
    // A missing sprite counts as 0 keys, so the block below can dereference sprite without a check
    // of its own. With 0 keys a frame of 5.5 is stored as 5.5, unwrapped, and the head position
    // stays as it was.
    const int32_t keys = sprite != nullptr ? Sprite_FrameKeyCount(*sprite) : 0;
    if (keys > 0) {
        frame = Wrap_ImageIndex(frame, keys);
        // The head is worked out from the wrapped frame, the same value stored in imageIndex
        // below; doing this before the wrap would let the two disagree.
        e->sequenceHeadPosition = Sprite_SequenceHooks().frameHeadAt(Sprite_FrameSequence(*sprite), frame);
    }
    e->imageIndex = frame;
}

// layer_sprite_x and layer_sprite_y take no count check: a short call reads
// undefined through the argument readers.
template <float LayerSpriteElement::*Field, UIElementChange Move>
void F_LayerSpriteSetPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    // Say the layout put a UI layer's element at x 40 and the script asks for 100: the UI
    // element's offset is moved by 60. On a room layer x simply becomes 100.
    SetElementPosition<LayerSpriteElement, Field, Move>(args, argc, LAYER_ELEMENT_SPRITE);
}

// These are named arrays because a string literal cannot be a template argument. The templates use
// them only in the message of a wrong count.
constexpr char kExists[] = "layer_sprite_exists", kGetId[] = "layer_sprite_get_id",
               kSpeed[] = "layer_sprite_speed", kXScale[] = "layer_sprite_xscale",
               kYScale[] = "layer_sprite_yscale", kAngle[] = "layer_sprite_angle", kBlend[] = "layer_sprite_blend",
               kAlpha[] = "layer_sprite_alpha", kGetSpeed[] = "layer_sprite_get_speed",
               kGetXScale[] = "layer_sprite_get_xscale", kGetYScale[] = "layer_sprite_get_yscale",
               kGetAngle[] = "layer_sprite_get_angle", kGetBlend[] = "layer_sprite_get_blend",
               kGetAlpha[] = "layer_sprite_get_alpha", kGetX[] = "layer_sprite_get_x", kGetY[] = "layer_sprite_get_y";
using S = LayerSpriteElement;
constexpr int32_t K = LAYER_ELEMENT_SPRITE;

void F_LayerSpriteGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_sprite_get_sprite")) return;
    if (LayerSpriteElement* e = FindSprite(args, argc)) Real(result, e->sprite);
}

// The frame is answered with its fraction, so 2.75 stays 2.75. After layer_sprite_index on a
// sprite with frame keys this is the wrapped frame, not the number the script passed.
void F_LayerSpriteGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_sprite_get_index")) return;
    if (LayerSpriteElement* e = FindSprite(args, argc)) Real(result, e->imageIndex);
}

// The count in a row goes to the registry, while each function that checks its count holds its own
// number, so both must change together. The last argument of a float getter is its answer for a
// missing element: layer_sprite_get_xscale gives 1 for an unknown id but -1 for a wrong count.
const BuiltinRow kLayerSpriteBuiltins[] = {
    {"layer_sprite_create", 4, F_LayerSpriteCreate},
    {"layer_sprite_destroy", 1, F_LayerSpriteDestroy},
    {"layer_sprite_exists", 2, F_ElementExists<K, kExists>},
    {"layer_sprite_get_id", 2, F_ElementIdByName<K, kGetId>},
    {"layer_sprite_change", 2, F_LayerSpriteChange},
    {"layer_sprite_index", 2, F_LayerSpriteIndex},
    {"layer_sprite_speed", 2, F_SetElementFloat<S, K, &S::imageSpeed, kSpeed>},
    {"layer_sprite_xscale", 2, F_SetElementFloat<S, K, &S::xscale, kXScale>},
    {"layer_sprite_yscale", 2, F_SetElementFloat<S, K, &S::yscale, kYScale>},
    {"layer_sprite_angle", 2, F_SetElementFloat<S, K, &S::angle, kAngle>},
    {"layer_sprite_blend", 2, F_SetElementBlend<S, K, kBlend>},
    {"layer_sprite_alpha", 2, F_SetElementFloat<S, K, &S::alpha, kAlpha>},
    {"layer_sprite_x", 2, F_LayerSpriteSetPosition<&S::x, UI_ELEMENT_MOVE_X>},
    {"layer_sprite_y", 2, F_LayerSpriteSetPosition<&S::y, UI_ELEMENT_MOVE_Y>},
    {"layer_sprite_get_sprite", 1, F_LayerSpriteGetSprite},
    {"layer_sprite_get_index", 1, F_LayerSpriteGetIndex},
    {"layer_sprite_get_speed", 1, F_GetElementFloat<S, K, &S::imageSpeed, kGetSpeed, 0>},
    {"layer_sprite_get_xscale", 1, F_GetElementFloat<S, K, &S::xscale, kGetXScale, 1>},
    {"layer_sprite_get_yscale", 1, F_GetElementFloat<S, K, &S::yscale, kGetYScale, 1>},
    {"layer_sprite_get_angle", 1, F_GetElementFloat<S, K, &S::angle, kGetAngle, 0>},
    {"layer_sprite_get_blend", 1, F_GetElementBlend<S, K, kGetBlend>},
    {"layer_sprite_get_alpha", 1, F_GetElementFloat<S, K, &S::alpha, kGetAlpha, 0>},
    {"layer_sprite_get_x", 1, F_GetElementFloat<S, K, &S::x, kGetX, 0>},
    {"layer_sprite_get_y", 1, F_GetElementFloat<S, K, &S::y, kGetY, 0>},
};

}  // namespace

void Builtins_LayerSprite_Register() {
    for (const BuiltinRow& e : kLayerSpriteBuiltins) Function_Add(e.name, e.function, e.argc);
}
