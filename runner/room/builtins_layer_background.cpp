// Script built-ins of background elements: creating, destroying and
// finding a layer's background, and setting and reading its visibility,
// tiling, stretch, scale, blend colour, alpha, frame, speed and sprite.
#include "runner/core/arguments.h"
#include "runner/core/room.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

using namespace layerbuiltins;

// The background record of the element whose id is argument 0, or null
// when it is missing, of another kind or without a record.
LayerBackground* FindBackground(RValue* args, int argc) {
    auto* e = FindElementAs<LayerBackgroundElement>(args, argc, LAYER_ELEMENT_BACKGROUND);
    // The element keeps ownership of the record through its unique_ptr. Callers get a borrowed
    // pointer and use it only within the one call.
    return e != nullptr ? e->background.get() : nullptr;
}

void F_LayerBackgroundCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Stored first so that every early return below hands -1 to the script; the new element's id
    // replaces it only at the very end.
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_background_create")) return;
    CRoom* room = Room_GetTargetRoom();
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (room == nullptr || layer == nullptr) {
        VM_RaiseError("layer_background_create() - could not find specified layer in current room");
        return;
    }
    // Read before the element is taken (a reader's error ends the call).
    const int32_t sprite = Arg_GetInt32(args, argc, 1);
    // The cast is unchecked: it relies on the kind passed to the pool matching the class named
    // here, so the two must be changed together.
    auto* element = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(LAYER_ELEMENT_BACKGROUND));
    element->background = std::make_unique<LayerBackground>();
    LayerBackground& b = *element->background;
    // Fields not set here, such as the tiling flags, the scales and the frame, keep what
    // value-initialisation of LayerBackground gives them.
    b.visible = true;
    b.sprite = sprite;
    // All 32 bits set. layer_background_get_blend returns blend as unsigned, so a new background
    // reports 4294967295 until a colour is set.
    b.blend = -1;
    b.alpha = 1.0f;
    b.imageSpeed = 1.0f;
    // The id is given before linking, so the element does not enter the layer's list without one.
    element->id = Layer_NextElementId();
    room->LinkElement(layer, element, false);
    // The target room can differ from the running one. In that case the element is only linked to
    // its layer and not instantiated here.
    if (room == Room_Current) room->InstantiateElement(layer, element);
    Real(result, element->id);
}

void F_LayerBackgroundDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // This is the result on every path, also after a successful destroy, because the helper below
    // is not given the result. A script cannot tell from it whether an element was removed.
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_background_destroy")) return;
    DestroyElementById(args, argc);
}

void F_LayerBackgroundExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Unlike most built-ins here, a wrong argument count gives 0 and not -1, so the script always
    // reads a plain yes or no.
    Real(result, 0);
    if (!CountIsNamed(argc, 2, "layer_background_exists")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    const int32_t id = Arg_GetInt32(args, argc, 1);
    // Only the given layer's list is walked, so a background that lives on another layer counts as
    // not existing.
    for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->id == id) {
            // The first element with this id settles the answer. When it is of another kind the
            // result stays 0 and the rest of the list is not searched.
            if (e->kind == LAYER_ELEMENT_BACKGROUND) Real(result, 1);
            return;
        }
    }
}

// Example: a layer "Sky" holds backgrounds 5 and 8, in that order. If 5 is named "Sky" the result
// is 5; if neither is, it is 8, the one nearest the end of the list. A layer without backgrounds
// gives -1.
void F_LayerBackgroundGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_background_get_id")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    // The element named like the layer when it is a background; else the
    // last background of the list.
    const LayerElement* named = FirstElementNamed(layer, layer->name);
    // The name lookup is not limited to backgrounds. If its match is of another kind, the name is
    // given up and the backward search below decides.
    if (named != nullptr && named->kind == LAYER_ELEMENT_BACKGROUND) {
        Real(result, named->id);
        return;
    }
    for (LayerElement* e = layer->last; e != nullptr; e = e->previous) {
        if (e->kind == LAYER_ELEMENT_BACKGROUND) {
            Real(result, e->id);
            return;
        }
    }
}

// The bool fields.
enum Flag { kVisible, kHTiled, kVTiled, kStretch };
// Indexed by Flag, as are the next two tables. Their entries must stay in the order of the
// enumerators, or a built-in would report errors under another's name or return another's default.
constexpr const char* kFlagSetters[] = {"layer_background_visible", "layer_background_htiled",
                                        "layer_background_vtiled", "layer_background_stretch"};
constexpr const char* kFlagGetters[] = {"layer_background_get_visible", "layer_background_get_htiled",
                                        "layer_background_get_vtiled", "layer_background_get_stretch"};
// What a getter returns when the element has no background record: visible reads as 1, the other
// three flags as 0.
constexpr double kFlagDefaults[] = {1, 0, 0, 0};

// Returns a reference so that one mapping serves both the setter, which assigns through it, and
// the getter.
bool& FlagOf(LayerBackground& b, Flag flag) {
    switch (flag) {
        case kVisible: return b.visible;
        case kHTiled: return b.htiled;
        case kVTiled: return b.vtiled;
        // The last case leaves the switch for the return below it, so every path through the
        // function returns a field.
        case kStretch: break;
    }
    return b.stretch;
}

// One instance per flag, picked by the row in the built-in table. The result stays -1 even when
// the flag was set.
template <Flag F>
void F_SetFlag(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, kFlagSetters[F])) return;
    // The value is read only once a record is found, so for a missing element the second argument
    // is never converted.
    if (LayerBackground* b = FindBackground(args, argc)) FlagOf(*b, F) = Arg_GetBool(args, argc, 1);
}

// The result is written in up to three steps: -1 for a wrong argument count, the flag's default
// for a missing element, then the stored flag as 1 or 0.
template <Flag F>
void F_GetFlag(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, kFlagGetters[F])) return;
    Real(result, kFlagDefaults[F]);
    if (LayerBackground* b = FindBackground(args, argc)) Real(result, FlagOf(*b, F) ? 1 : 0);
}

// The float fields.
enum Number { kXScale, kYScale, kAlpha, kIndex, kSpeed };
// Indexed by Number, like the getter names and the defaults below, so all three follow the order
// of its enumerators.
constexpr const char* kNumberSetters[] = {"layer_background_xscale", "layer_background_yscale",
                                          "layer_background_alpha", "layer_background_index",
                                          "layer_background_speed"};
constexpr const char* kNumberGetters[] = {"layer_background_get_xscale", "layer_background_get_yscale",
                                          "layer_background_get_alpha", "layer_background_get_index",
                                          "layer_background_get_speed"};
// Returned for a missing element. These are not the values of a new background: alpha is 0 here,
// while layer_background_create sets it to 1.
constexpr double kNumberDefaults[] = {1, 1, 0, -1, 0};

// The counterpart of FlagOf for the float fields: a reference shared by setter and getter, with
// the last case falling out to the final return.
float& NumberOf(LayerBackground& b, Number number) {
    switch (number) {
        case kXScale: return b.xscale;
        case kYScale: return b.yscale;
        case kAlpha: return b.alpha;
        case kIndex: return b.imageIndex;
        case kSpeed: break;
    }
    return b.imageSpeed;
}

// Scales, alpha and speed are stored as given, with no clamping. Only the frame depends on the
// sprite set at the time of the call: with 4 counted frames, 5 becomes 1 and -1 becomes 3.
template <Number N>
void F_SetNumber(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, kNumberSetters[N])) return;
    LayerBackground* b = FindBackground(args, argc);
    if (b == nullptr) return;
    const float value = Arg_GetFloat(args, argc, 1);
    // A frame is wrapped into the frames the animation counts, negative ones from the end.
    NumberOf(*b, N) = N == kIndex ? Wrap_ImageIndex(value, Sprite_GetAnimationFrameCount(b->sprite)) : value;
}

// Follows the same three steps as F_GetFlag. Fields are floats, so a value such as 0.1 comes back
// as the nearest float and may not equal the script's number exactly.
template <Number N>
void F_GetNumber(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, kNumberGetters[N])) return;
    Real(result, kNumberDefaults[N]);
    if (LayerBackground* b = FindBackground(args, argc)) Real(result, NumberOf(*b, N));
}

void F_LayerBackgroundBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_background_blend")) return;
    if (LayerBackground* b = FindBackground(args, argc)) b->blend = Arg_GetInt32(args, argc, 1);
}

void F_LayerBackgroundGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_background_get_blend")) return;
    Real(result, 0);
    // The cast keeps the result non-negative: a stored -1 reads as 4294967295 and so differs from
    // the -1 of a wrong argument count.
    if (LayerBackground* b = FindBackground(args, argc)) Real(result, uint32_t(b->blend));
}

// Also registered as layer_background_change. The sprite is read as a
// sprite reference or number, unchecked; a value of another kind raises
// and stores -1.
void F_LayerBackgroundSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "layer_background_sprite")) return;
    if (LayerBackground* b = FindBackground(args, argc)) {
        // Only the sprite changes. The frame and speed keep their values, and the frame is not
        // wrapped again for the new sprite.
        b->sprite = Arg_GetRefIndexValidated(args, argc, 1, int32_t(kRefSprite), nullptr, true, false);
    }
}

void F_LayerBackgroundGetSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The failure value is a sprite reference holding -1, not a plain number, so the result has
    // the same type on every path.
    Ref(result, kRefSprite, -1);
    if (!CountIsNamed(argc, 1, "layer_background_get_sprite")) return;
    if (LayerBackground* b = FindBackground(args, argc)) Ref(result, kRefSprite, b->sprite);
}

// Each count repeats the one its function passes to CountIsNamed, so change both together. The
// template argument must fit the name in its row, since it selects the field, the default and the
// name used in errors.
const BuiltinRow kLayerBackgroundBuiltins[] = {
    {"layer_background_create", 2, F_LayerBackgroundCreate},
    {"layer_background_destroy", 1, F_LayerBackgroundDestroy},
    {"layer_background_exists", 2, F_LayerBackgroundExists},
    {"layer_background_get_id", 1, F_LayerBackgroundGetId},
    {"layer_background_visible", 2, F_SetFlag<kVisible>},
    {"layer_background_htiled", 2, F_SetFlag<kHTiled>},
    {"layer_background_vtiled", 2, F_SetFlag<kVTiled>},
    {"layer_background_stretch", 2, F_SetFlag<kStretch>},
    {"layer_background_xscale", 2, F_SetNumber<kXScale>},
    {"layer_background_yscale", 2, F_SetNumber<kYScale>},
    {"layer_background_blend", 2, F_LayerBackgroundBlend},
    {"layer_background_alpha", 2, F_SetNumber<kAlpha>},
    {"layer_background_index", 2, F_SetNumber<kIndex>},
    {"layer_background_speed", 2, F_SetNumber<kSpeed>},
    {"layer_background_sprite", 2, F_LayerBackgroundSprite},
    {"layer_background_change", 2, F_LayerBackgroundSprite},
    {"layer_background_get_visible", 1, F_GetFlag<kVisible>},
    {"layer_background_get_htiled", 1, F_GetFlag<kHTiled>},
    {"layer_background_get_vtiled", 1, F_GetFlag<kVTiled>},
    {"layer_background_get_stretch", 1, F_GetFlag<kStretch>},
    {"layer_background_get_xscale", 1, F_GetNumber<kXScale>},
    {"layer_background_get_yscale", 1, F_GetNumber<kYScale>},
    {"layer_background_get_blend", 1, F_LayerBackgroundGetBlend},
    {"layer_background_get_alpha", 1, F_GetNumber<kAlpha>},
    {"layer_background_get_index", 1, F_GetNumber<kIndex>},
    {"layer_background_get_speed", 1, F_GetNumber<kSpeed>},
    {"layer_background_get_sprite", 1, F_LayerBackgroundGetSprite},
};

}  // namespace

// Adds every row to the function registry. Function_Add takes the function before the count, the
// reverse of the order in a row.
void Builtins_LayerBackground_Register() {
    for (const BuiltinRow& e : kLayerBackgroundBuiltins) Function_Add(e.name, e.function, e.argc);
}
