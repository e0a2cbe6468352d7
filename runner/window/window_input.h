// What the main window hands to the input layer: the table of handlers its
// messages call (keys, characters, mouse, wheel, focus clears, device
// changes), and the window's table of touch and mouse pointer slots. The
// input layer installs its handlers at start-up; until then an empty entry
// means the message is dropped.
#pragma once

#include <cstdint>

#include "runner/input/pointer_slot.h"

// Handlers the window calls, all on the main thread. Any entry may be null.
struct WindowInputHandlers {
    // Gamepad_CreateSlots: the eight gamepad slots, before the window opens.
    void (*createGamepadSlots)();
    // IO_OnKeyDown: virtual key, WINDOW_MOD_* bits, auto-repeat.
    void (*onKeyDown)(int32_t vk, int32_t mods, bool repeat);
    // IO_OnKeyUp: virtual key, WINDOW_MOD_* bits.
    void (*onKeyUp)(int32_t vk, int32_t mods);
    // IO_OnChar: one character (Unicode code point or control code).
    void (*onChar)(uint32_t code);
    // IO_OnMouseButtonDown, IO_OnMouseButtonUp: button 1..5, client pixels.
    void (*onMouseButtonDown)(int32_t button, int32_t x, int32_t y);
    void (*onMouseButtonUp)(int32_t button, int32_t x, int32_t y);
    // The window mouse position (client pixels) after a mouse move.
    void (*onMouseMove)(int32_t x, int32_t y);
    // The wheel amounts of the frame, in notches (x is always 0).
    void (*onWheelAmounts)(float x, float y);
    // IO_OnWheelUp, IO_OnWheelDown: raise the wheel flag of the frame.
    void (*onWheelUp)();
    void (*onWheelDown)();
    // IO_ClearKeyboardState, IO_ClearMouseDevice: on every focus change.
    void (*clearKeyboardState)();
    void (*clearMouseDevice)(int32_t device);
    // A pointer slot below 10 changed: that device's position and touch flag.
    void (*onPointerDevice)(int32_t device, int32_t x, int32_t y, bool down);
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
