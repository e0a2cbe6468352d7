// The update's collision-event pass for rooms without a physics world: the
// instances that moved or were queued since the last pass are paired with
// the instances they overlap, and each pair whose object types ask for it
// gets its collision events. Main thread.
#pragma once

#include <cstdint>

// One pass; installed as the update's collision phase. Does nothing while
// the current room has a physics world.
void Collision_EventPass();
// The number of passes run so far (the stamp the next pass gives movers).
int32_t Collision_PassNumber();
// The pairs the last pass collected, and the pair array's capacity (tests
// and benchmarks).
int32_t Collision_LastPairCount();
int32_t Collision_PairCapacity();
