// The window's side of the input layer: the handlers that window messages
// call between frames (they write the message state only), the per-frame
// poll that turns the message state into the frame state, and the pointer
// table shared with the window. All on the main thread.
#pragma once

#include <cstdint>

struct PointerSlot;

// Key down: the virtual-key code, the modifier bits (shift 1, alt 2,
// control 4; not used) and the auto-repeat flag. Control and alt arrive
// twice, as 17 or 18 and then as their left or right code.
void IO_OnKeyDown(int32_t vk, int32_t mods, bool repeat);
// Key up: the virtual-key code and the modifier bits (not used).
void IO_OnKeyUp(int32_t vk, int32_t mods);
// One typed character: a code point, or 8 for backspace; other codes below
// 32 set the last character only.
void IO_OnChar(uint32_t code);
// A mouse button 1..5 went down or up at a client point.
void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y);
// The cursor moved to a client point.
void IO_OnMouseMove(int32_t x, int32_t y);
// Wheel movement of one message in notches (up positive); the frame sees
// the sum of its messages.
void IO_OnWheelMovement(float x, float y);
// The wheel turned up or down; *handled (when given) becomes 1.
void IO_OnWheelUp(int32_t* handled);
void IO_OnWheelDown(int32_t* handled);
// A pointer slot below 10 changed: that device's client position and
// whether its pointer is down.
void IO_OnPointerDevice(int32_t device, int32_t x, int32_t y, bool down);

// The left button as the window messages left it (true down) and the
// cursor's client point, read without a poll: what a game the debugger holds
// paused, which polls no input, still sees.
bool IO_LiveMouseLeft(int32_t* x, int32_t* y);

// Called by IO_Update once per frame: rebuilds the frame state from the
// message state, derives left and right shift, reads the cursor, assigns
// the mouse to a pointer device and turns pointers into button 1 presses.
void IO_PollDevices();

// Points the input layer at the window's 128-entry pointer table (null: the
// layer's own table, used until then). Start-up.
void IO_SetPointerTable(PointerSlot* table);
// Copies the pointer table into the snapshot that the virtual keys consume;
// the main loop calls it once per pass, before the frame's work.
void IO_TakePointerSnapshot();

// The handlers above in the shape of the window's input-handler table.
struct InputWindowHandlers {
    void (*onKeyDown)(int32_t vk, int32_t mods, bool repeat);
    void (*onKeyUp)(int32_t vk, int32_t mods);
    void (*onChar)(uint32_t code);
    void (*onMouseButtonDown)(int32_t button, int32_t x, int32_t y);
    void (*onMouseButtonUp)(int32_t button, int32_t x, int32_t y);
    void (*onMouseMove)(int32_t x, int32_t y);
    void (*onWheelAmounts)(float x, float y);
    void (*onWheelUp)();
    void (*onWheelDown)();
    // Focus changes: IO_ClearKeyboard and IO_ClearMouseDevice.
    void (*clearKeyboardState)();
    void (*clearMouseDevice)(int32_t device);
    void (*onPointerDevice)(int32_t device, int32_t x, int32_t y, bool down);
};

// The table the window installs at start-up so that its messages reach the
// handlers above.
const InputWindowHandlers& Input_WindowHandlers();
