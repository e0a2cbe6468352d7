// The per-frame event passes of the update: begin-step, step and end-step
// events, alarms, time lines, and the outside-room and boundary events. Each
// pass walks only the objects that have its event and skips instances made
// while it runs. Main thread only.
#pragma once

#include <cstdint>

struct CInstance;

// The step pass for sub-event 1 (begin step), 0 (step) or 2 (end step).
void Object_PerformStepEvent(int32_t subEvent);
// Counts the alarms of the objects that have alarm events down and fires
// the ones that reach 0.
void Object_ProcessAlarms();
// Advances the running time lines of the room's active instances and runs
// the moments they pass.
void Object_ProcessTimelines();
// The outside-room, intersect-boundary, outside-view and view-boundary events.
void Object_OutsideEvents();
// The start of the update: stores every active instance's previous
// position, then (with advance) advances its image; true when some
// instance's time line is running.
bool Object_SavePreviousPositions(void (*advance)(CInstance* instance) = nullptr);
