// The instance place and position built-ins of the game family: the first
// thing, or every thing, that the calling instance would meet at a point, or
// that lies under a point, over a handle (a target, a tile map, or an array
// of them). The work is done by the query cores; the list forms gather into
// a scratch list and copy it into the script's ds_list.
#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/value_hooks.h"
#include "runner/data/ds_table.h"
#include "runner/physics/builtins_collision.h"
#include "runner/physics/collision_handles.h"
#include "runner/physics/spatial_index.h"
#include "runner/physics/tilemap_collision.h"

using namespace collision_handles;

namespace {

float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }

bool Caller(CInstance* self) {
    if (self != nullptr && Value_IsInstance(self)) return true;
    Core_RaiseError("current self is not an instance");
    return false;
}

// Gathers with collect into a scratch list, copies it into the ds_list
// named by argument 3 (looked up first: a missing one stops the call) and
// answers the count.
template <typename Collect>
void Listed(RValue& result, int argc, RValue* args, Collect collect) {
    CDS_List* destination = DsList_FromIndex(Arg_GetInt32(args, argc, 3));
    if (destination == nullptr) return;
    const float x = F(args, argc, 0), y = F(args, argc, 1);
    // Read before the search so that a wrong type stops it (the fifth
    // argument of instance_position_list may be missing: undefined is false).
    const bool ordered = Arg_GetBool(args, argc, 4);
    CDS_List found;
    if (!collect(x, y, Arg_GetValue(args, argc, 2), &found)) {
        RValue_InitReal(&result, 0);
        return;
    }
    const int32_t count = found.Size();
    Collision_CopyResultsToList(&found, destination, x, y, ordered);
    RValue_InitReal(&result, double(count));
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_InitRef(&result, REF_INSTANCE, COLLISION_NO_INSTANCE);
    if (!Caller(self)) return;
    RValue hit{};
    self->InstancePlaceHandle(F(args, argc, 0), F(args, argc, 1), Arg_GetValue(args, argc, 2), &hit);
    if (RValue_Kind(&hit) == VALUE_REF) result = hit;
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Listed(result, argc, args, [self](float x, float y, const RValue* handle, CDS_List* found) {
        if (!Caller(self)) return false;
        CollectByHandle(
            handle, "instance_place_list", found,
            [&](int32_t target, CDS_List* list) { return Command_InstancePlace(self, x, y, target, list); },
            [&](int32_t map, CDS_List* list) { return Tilemap_InstancePlace(self, x, y, map, list, true); });
        return true;
    });
}

void F_InstancePosition(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const float x = F(args, argc, 0), y = F(args, argc, 1);
    const int32_t kind = SpatialTree_CallerKind(self);
    QueryByHandle(
        Arg_GetValue(args, argc, 2), "instance_position", &result,
        [&](int32_t target, CDS_List* list) { return Command_InstancePosition(x, y, kind, target, list); },
        [&](int32_t map, CDS_List* list) { return Tilemap_PointPlace(x, y, map, list); });
}

void F_InstancePositionList(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const int32_t kind = SpatialTree_CallerKind(self);
    Listed(result, argc, args, [kind](float x, float y, const RValue* handle, CDS_List* found) {
        CollectByHandle(
            handle, "instance_position_list", found,
            [&](int32_t target, CDS_List* list) { return Command_InstancePosition(x, y, kind, target, list); },
            [&](int32_t map, CDS_List* list) { return Tilemap_PointPlace(x, y, map, list); });
        return true;
    });
}

const BuiltinRow kInstancePlaceRows[] = {
    {"instance_position", 3, F_InstancePosition},
    {"instance_position_list", 4, F_InstancePositionList},
    {"instance_place", 3, F_InstancePlace},
    {"instance_place_list", 5, F_InstancePlaceList},
};

}  // namespace

std::span<const BuiltinRow> Builtins_InstancePlaceRows() { return kInstancePlaceRows; }
