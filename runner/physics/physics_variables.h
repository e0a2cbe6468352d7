// The phy_* instance variables over an instance's body: the reads and
// writes that the objects reach through ObjectServices::physicsGet and
// physicsSet, by the numbering of runner/object/physics_variables.h.
// Main thread only.
#pragma once

#include <cstdint>

struct CInstance;
struct RValue;

// Reads the variable of the instance into result (index: the element of the
// contact arrays; roomSpeed: frames per second, for phy_speed_x, phy_speed_y
// and phy_speed). Undefined without a body, and for the variables in room
// units or of contacts when the current room has no world. The contact
// variables read the current room's world's current contact: 0 points and
// unset entries when the instance is not part of it or has no point index.
bool PhysicsVariables_Get(const CInstance* instance, int32_t variable, int32_t index, double roomSpeed,
                          RValue* result);
// Writes the variable of the instance (the objects have checked for a body
// and for a world where one is needed): positions and velocities times the
// scale, the other component kept; speeds also times roomSpeed; angles in
// degrees, not negated. Values that are not finite change nothing.
bool PhysicsVariables_Set(CInstance* instance, int32_t variable, const RValue* value, double roomSpeed);
