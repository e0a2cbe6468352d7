// Services of subsystems that are not built yet, which start-up, the main
// loop and shutdown call at their fixed places. Each is named after the
// service it stands in for and does nothing (or answers "nothing to do"); the
// task that builds a subsystem replaces the call with the real service. All
// are main-thread calls.
#pragma once

#include <cstdint>

class HookListing;

// Early start-up, in call order.
// Clears the mouse and touch pointer-state block.
void PointerState_ClearPending();
// Empties the lists of changes queued during event code.
void Run_ClearPendingChangesPending();

// Between passes.
// Frees the name of a saved game waiting to be loaded.
void LoadSave_ClearPendingNamePending();

// Notes every stand-in above as "StandIn.<name>" with the area that
// replaces it. Start-up listing.
void Run_ListStandIns(HookListing& listing);
