// What the runtime's global built-in variables (room, views, timing,
// debug_mode) need from the start-up and room layers above the script
// runtime, beyond the current room record itself. Installed by those layers;
// every member may be null: getters then read -1 (0 for speeds and rates)
// and setters do nothing. Main thread only.
#pragma once

#include <cstdint>

struct RuntimeVariableHooks {
    // Bit 0 of the game-data header's first byte is clear.
    bool (*debugMode)();
    // Room indices: the current room, the first and last of the room order.
    int32_t (*currentRoom)();
    int32_t (*firstRoom)();
    int32_t (*lastRoom)();
    // Requests a change to a room (room_goto).
    void (*gotoRoom)(int32_t room);
    // The frame timer's game speed and its setter.
    double (*gameSpeed)();
    void (*setGameSpeed)(double speed);
    // Frames counted in the last second, and the measured frame rate.
    double (*fps)();
    double (*fpsReal)();
    // The view being drawn.
    int32_t (*viewCurrent)();
};
// Installs the hooks (copied); null removes them. Main thread, at start-up.
void RuntimeVariables_SetHooks(const RuntimeVariableHooks* hooks);
const RuntimeVariableHooks& RuntimeVariables_Hooks();

// transition_kind as the runtime holds it (saved games keep it).
int32_t RuntimeVariables_TransitionKind();
void RuntimeVariables_SetTransitionKind(int32_t kind);
