// Script built-ins of single tile elements: creating, destroying and
// testing them, and setting and reading the sprite, the region of it they
// show, visibility, position, scale, blend colour and alpha.
#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

using namespace layerbuiltins;

using T = LayerTileElement;
// Creates, finds, changes and reads tile elements for scripts. The built-ins written out here put
// a fallback answer in the result first, then check the argument count, then look up the layer or
// element, so an early return still hands the script a defined value. Creation goes from the pool
// through the field assignments to PlaceNewElement. Built-ins that touch a single field are mostly
// template instances named in the table at the end, and this constant ties them, the pool request
// and the lookups to the tile kind.
constexpr int32_t K = LAYER_ELEMENT_TILE;

// Callers must test for null. They then just return, because the result already holds their
// fallback answer.
T* FindTile(RValue* args, int argc) { return FindElementAs<T>(args, argc, K); }

// Takes the layer, x, y, sprite, then left, top, width and height of the region. The answer is
// what PlaceNewElement returns, or -1 when the call stops early.
void F_LayerTileCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 8, "layer_tile_create")) return;
    CRoom* room = Room_GetTargetRoom();
    RoomLayer* layer = FindLayer(args, argc, 0);
    // Both are needed later by PlaceNewElement. Testing them before the pool is touched means
    // there is nothing to give back on this path.
    if (room == nullptr || layer == nullptr) {
        VM_Warning("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // Every argument is read before the element is taken from the pool, so
    // that a refused one leaves no element behind unlinked.
    const float x = Arg_GetFloat(args, argc, 1);
    const float y = Arg_GetFloat(args, argc, 2);
    const int32_t sprite = Arg_GetInt32(args, argc, 3);
    const int32_t left = Arg_GetInt32(args, argc, 4);
    const int32_t top = Arg_GetInt32(args, argc, 5);
    const int32_t width = Arg_GetInt32(args, argc, 6);
    const int32_t height = Arg_GetInt32(args, argc, 7);
    // The cast relies on the pool handing out a LayerTileElement for kind K. Scale, blend and
    // alpha are not assigned below, so they start with what the pool gives them.
    auto* tile = static_cast<T*>(ElementPool_Alloc(K));
    tile->sprite = sprite;
    tile->x = x;
    tile->y = y;
    tile->sourceLeft = left;
    tile->sourceTop = top;
    tile->width = width;
    tile->height = height;
    tile->visible = true;
    // The element is placed last, once its fields are filled in, and the value returned replaces
    // the -1 set at the top.
    Real(result, PlaceNewElement(room, layer, tile));
}

void F_LayerTileDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_tile_destroy")) return;
    // Nothing is reported back: the script gets -1 whether or not an element had the id. The call
    // takes no kind, unlike FindTile.
    DestroyElementById(args, argc);
}

// With one argument any element of the target room answers; with two the
// layer's first element with the id decides. An element waiting for removal
// counts as gone either way.
void F_LayerTileExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    // Two counts are valid here, so the check is done by hand instead of with CountIsNamed, which
    // is given a single count.
    if (argc != 1 && argc != 2) {
        VM_RaiseError("layer_tile_exists() - takes one or two parameters");
        return;
    }
    if (argc == 1) {
        CRoom* room = Room_GetTargetRoom();
        if (room == nullptr) return;
        const LayerElement* e = room->FindElementById(Arg_GetInt32(args, argc, 0));
        // Pending removal is a flag bit inside kind, so it is masked out and tested rather than
        // compared. The kind itself is not compared with K in this form.
        if (e != nullptr && (e->kind & LAYER_ELEMENT_PENDING_REMOVAL) == 0) Real(result, 1);
        return;
    }
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) return;
    const int32_t id = Arg_GetInt32(args, argc, 1);
    for (const LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->id != id) continue;
        // Plain equality also rejects a tile waiting for removal, because the flag bit makes its
        // kind differ from K. The loop ends at the first matching id, so an element of another
        // kind with that id answers 0.
        if (e->kind == K) Real(result, 1);
        return;
    }
}

// The four numbers are read before the first is stored, so a refused argument leaves the old
// region whole. The result is -1 on success too.
void F_LayerTileRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 5, "layer_tile_region")) return;
    T* tile = FindTile(args, argc);
    if (tile == nullptr) return;
    const int32_t left = Arg_GetInt32(args, argc, 1);
    const int32_t top = Arg_GetInt32(args, argc, 2);
    const int32_t width = Arg_GetInt32(args, argc, 3);
    const int32_t height = Arg_GetInt32(args, argc, 4);
    tile->sourceLeft = left;
    tile->sourceTop = top;
    tile->width = width;
    tile->height = height;
}

void F_LayerTileGetRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_tile_get_region")) return;
    const T* tile = FindTile(args, argc);
    if (tile == nullptr) return;
    // The order matches the arguments of layer_tile_region after the id, so a script can pass the
    // entries back unchanged. A double holds any int32_t exactly.
    const double region[] = {double(tile->sourceLeft), double(tile->sourceTop), double(tile->width),
                             double(tile->height)};
    // The result still holds the fallback -1, which is released before the array takes its place.
    // Returning earlier, for a missing tile, leaves the script a number and not an array.
    RValue_Free(&result);
    Array_FromReals(&result, region, 4);
}

// The quotation marks are part of the text, unlike in the names passed as plain literals above.
constexpr char kVisible[] = "\"layer_tile_visible\"";
void F_LayerTileVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, kVisible)) return;
    // A NaN is not 0, so it shows the tile.
    if (T* tile = FindTile(args, argc)) tile->visible = Arg_GetFloat(args, argc, 1) != 0.0f;
}

constexpr char kGetVisible[] = "\"layer_tile_get_visible\"";
void F_LayerTileGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, kGetVisible)) return;
    // From here on the fallback is 0, so a missing tile reads the same as a hidden one. Only a
    // wrong argument count leaves -1.
    Real(result, 0);
    if (const T* tile = FindTile(args, argc)) Real(result, tile->visible ? 1 : 0);
}

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can. The table below passes them to the shared element templates.
constexpr char kChange[] = "\"layer_tile_change\"", kX[] = "\"layer_tile_x\"", kY[] = "\"layer_tile_y\"",
               kXScale[] = "\"layer_tile_xscale\"", kYScale[] = "\"layer_tile_yscale\"",
               kBlend[] = "\"layer_tile_blend\"", kAlpha[] = "\"layer_tile_alpha\"",
               kGetSprite[] = "\"layer_tile_get_sprite\"", kGetX[] = "\"layer_tile_get_x\"",
               kGetY[] = "\"layer_tile_get_y\"", kGetXScale[] = "\"layer_tile_get_xscale\"",
               kGetYScale[] = "\"layer_tile_get_yscale\"", kGetBlend[] = "\"layer_tile_get_blend\"",
               kGetAlpha[] = "\"layer_tile_get_alpha\"";

// Rows are registered in this order and the built-in indices follow it, so a row inserted in the
// middle shifts the ones after it. A member pointer such as &T::x selects the field a template
// instance works on. The count for layer_tile_exists is 2, although the function also accepts 1.
const BuiltinRow kLayerTileBuiltins[] = {
    {"layer_tile_create", 8, F_LayerTileCreate},
    {"layer_tile_destroy", 1, F_LayerTileDestroy},
    {"layer_tile_exists", 2, F_LayerTileExists},
    {"layer_tile_change", 2, F_SetElementInt<T, K, &T::sprite, kChange>},
    {"layer_tile_region", 5, F_LayerTileRegion},
    {"layer_tile_visible", 2, F_LayerTileVisible},
    {"layer_tile_x", 2, F_SetElementFloat<T, K, &T::x, kX>},
    {"layer_tile_y", 2, F_SetElementFloat<T, K, &T::y, kY>},
    {"layer_tile_xscale", 2, F_SetElementFloat<T, K, &T::xscale, kXScale>},
    {"layer_tile_yscale", 2, F_SetElementFloat<T, K, &T::yscale, kYScale>},
    {"layer_tile_blend", 2, F_SetElementBlend<T, K, kBlend>},
    {"layer_tile_alpha", 2, F_SetElementFloat<T, K, &T::alpha, kAlpha>},
    {"layer_tile_get_sprite", 1, F_GetElementInt<T, K, &T::sprite, kGetSprite, -1>},
    {"layer_tile_get_region", 1, F_LayerTileGetRegion},
    {"layer_tile_get_visible", 1, F_LayerTileGetVisible},
    {"layer_tile_get_x", 1, F_GetElementFloat<T, K, &T::x, kGetX, 0>},
    {"layer_tile_get_y", 1, F_GetElementFloat<T, K, &T::y, kGetY, 0>},
    {"layer_tile_get_xscale", 1, F_GetElementFloat<T, K, &T::xscale, kGetXScale, 1>},
    {"layer_tile_get_yscale", 1, F_GetElementFloat<T, K, &T::yscale, kGetYScale, 1>},
    {"layer_tile_get_blend", 1, F_GetElementBlend<T, K, kGetBlend>},
    {"layer_tile_get_alpha", 1, F_GetElementFloat<T, K, &T::alpha, kGetAlpha, 0>},
};

}  // namespace

// The names are added as new entries here, so this must run at its place in the family order.
void Builtins_LayerTile_Register() {
    for (const BuiltinRow& e : kLayerTileBuiltins) Function_Add(e.name, e.function, e.argc);
}
