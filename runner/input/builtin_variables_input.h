// The input built-in variables (mouse_x, mouse_y, mouse_button,
// mouse_lastbutton, keyboard_key, keyboard_lastkey, keyboard_lastchar,
// keyboard_string, cursor_sprite), registered into the built-in variable
// registry at the input place of its order. Main thread.
#pragma once

#include <cstdint>

// What the input variables need from the window and run layers; any member
// may be null: the mouse then reads in window coordinates and the cursor
// sprite reads -1 and ignores writes.
struct InputVariableHooks {
    // The mouse of device 0 in room coordinates (window_mouse in the room's view).
    float (*mouseRoomX)();
    float (*mouseRoomY)();
    int32_t (*cursorSprite)();
    void (*setCursorSprite)(int32_t sprite);
};
// Installs the hooks (copied); null removes them.
void Input_SetVariableHooks(const InputVariableHooks* hooks);
// The installed hooks (members null where none is installed).
const InputVariableHooks& Input_VariableHooks();

// The registrar: adds the input variables in their order. Installed as the
// input member of BuiltinVariableRegistrars before Variable_BuiltIn_Init.
void Input_RegisterBuiltinVariables();
