// The physics built-ins: the world, fixture definitions, an instance's body
// and its ray casts, joints, and particles, as one table in registration
// order (the physics family's registrar in runner/app adds it), and the
// fixture binding they share.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

struct CInstance;

// The 100 rows in order: world, fixture definitions, bodies, joints,
// particles.
std::span<const BuiltinRow> Builtins_PhysicsRows();

// Binds the definition to every live instance of the target (self and other
// as the caller's) in the current room's world, with the offset in room
// units: the last binding's fixture id, -1 when the target has no live
// instance. Raises (and answers -1) for an unknown definition, then for a
// room without a world.
int32_t Physics_BindFixtureToTarget(int32_t fixtureId, int32_t target, CInstance* self, CInstance* other,
                                    float offsetX, float offsetY);
// The instance a joint built-in's argument names: -1 the caller, -2 the
// other, below 100000 the first instance in that object's own list,
// otherwise the instance with that id; null when there is none.
CInstance* Physics_FindInstance(int32_t argument, CInstance* self, CInstance* other);
