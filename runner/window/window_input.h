// What the main window hands to the input layer: the table of handlers its
// messages call (keys, characters, mouse, wheel, focus clears, device
// changes), and the window's table of touch and mouse pointer slots. The
// input layer installs its handlers at start-up; until then an empty entry
// means the message is dropped.
#pragma once

#include <cstdint>

#include "runner/input/input_messages.h"
#include "runner/input/pointer_slot.h"

// Handlers the window calls, all on the main thread. Any entry may be null.
struct WindowInputHandlers {
    // Gamepad_CreateSlots: the eight gamepad slots, before the window opens.
    void (*createGamepadSlots)();
    // The input layer's own table: keys, characters, mouse buttons, moves
    // and wheel, focus clears, pointer devices (runner/input/input_messages.h).
    InputWindowHandlers input;
    // A game controller or joystick came or went: rescan the pads.
    void (*onDeviceChange)();
};

// Installs the handlers (a copy is kept). Main thread.
void Window_SetInputHandlers(const WindowInputHandlers& handlers);
// The handlers in use.
const WindowInputHandlers& Window_GetInputHandlers();

// Hands a key press to the input layer (IO_OnKeyDown).
void Window_KeyDownToInput(int32_t vk, int32_t mods, bool repeat);
// Hands a key release to the input layer (IO_OnKeyUp).
void Window_KeyUpToInput(int32_t vk, int32_t mods);

// The window's pointer table: written by touch messages and focus loss here
// and by the mouse-button handlers of the input layer. Main thread.
extern PointerSlot g_PointerSlots[IO_POINTER_SLOTS];
