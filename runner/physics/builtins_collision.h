// The collision built-ins (place, position, distance, shape queries and the
// geometric tests) as rows for the game family's table, and the support
// functions they share.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"
#include "runner/core/rvalue.h"

struct CInstance;

// The collision built-ins, in the game family's relative order.
std::span<const BuiltinRow> Builtins_CollisionRows();
// instance_position, instance_position_list, instance_place and
// instance_place_list.
std::span<const BuiltinRow> Builtins_InstancePlaceRows();
// The gap between two instances' bounding boxes (0 when they overlap or
// touch), single precision.
float Instance_BBoxDistance(const CInstance* a, const CInstance* b);
// A handle with -1 and -2 of a plain number made self's and other's ids
// (each left as it is when that is no instance: none, or a struct).
RValue Collision_RewriteSelfOther(const RValue* handle, CInstance* self, CInstance* other);
// The least and greatest dot product of count points (x, y pairs) with the
// axis (ax, ay).
void Polygon_ProjectOnAxis(const float* points, int32_t count, float ax, float ay, float* minimum, float* maximum);
