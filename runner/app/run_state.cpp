// Run-state defaults.
#include "runner/app/run_state.h"

// Resets the shared run state from a fresh default object, then sets the health caption.
RunState g_RunState;

void Runner_InitRunStateDefaults() {
    g_RunState = RunState{};
    g_RunState.captionHealth = "Health: ";
}
