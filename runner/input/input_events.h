// Turning the frame's keyboard and mouse state into object events: keyboard
// (type 5), key press (9), key release (10) and mouse (6) events, sent once
// per frame from the keyboard and mouse phases of the update, keyboard
// first. Each send walks the objects that have the event, in object order,
// and their instances in list order; instances made while a send runs, and
// deactivated or destroyed ones, are skipped. Main thread only.
#pragma once

#include <cstdint>

struct CInstance;

// Keyboard, key-press and key-release sub-events besides the key codes.
constexpr int32_t EVENT_KEY_NONE = 0;
constexpr int32_t EVENT_KEY_ANY = 1;
// Key codes below this raise no events.
constexpr int32_t EVENT_KEY_FIRST = 8;

// Mouse sub-events.
constexpr int32_t EVENT_MOUSE_LEFT_BUTTON = 0;
constexpr int32_t EVENT_MOUSE_RIGHT_BUTTON = 1;
constexpr int32_t EVENT_MOUSE_MIDDLE_BUTTON = 2;
constexpr int32_t EVENT_MOUSE_NO_BUTTON = 3;
constexpr int32_t EVENT_MOUSE_LEFT_PRESSED = 4;
constexpr int32_t EVENT_MOUSE_RIGHT_PRESSED = 5;
constexpr int32_t EVENT_MOUSE_MIDDLE_PRESSED = 6;
constexpr int32_t EVENT_MOUSE_LEFT_RELEASED = 7;
constexpr int32_t EVENT_MOUSE_RIGHT_RELEASED = 8;
constexpr int32_t EVENT_MOUSE_MIDDLE_RELEASED = 9;
constexpr int32_t EVENT_MOUSE_ENTER = 10;
constexpr int32_t EVENT_MOUSE_LEAVE = 11;
constexpr int32_t EVENT_MOUSE_GLOBAL_LEFT_BUTTON = 50;
constexpr int32_t EVENT_MOUSE_GLOBAL_RIGHT_BUTTON = 51;
constexpr int32_t EVENT_MOUSE_GLOBAL_MIDDLE_BUTTON = 52;
constexpr int32_t EVENT_MOUSE_GLOBAL_LEFT_PRESSED = 53;
constexpr int32_t EVENT_MOUSE_GLOBAL_RIGHT_PRESSED = 54;
constexpr int32_t EVENT_MOUSE_GLOBAL_MIDDLE_PRESSED = 55;
constexpr int32_t EVENT_MOUSE_GLOBAL_LEFT_RELEASED = 56;
constexpr int32_t EVENT_MOUSE_GLOBAL_RIGHT_RELEASED = 57;
constexpr int32_t EVENT_MOUSE_GLOBAL_MIDDLE_RELEASED = 58;
constexpr int32_t EVENT_MOUSE_WHEEL_UP = 60;
constexpr int32_t EVENT_MOUSE_WHEEL_DOWN = 61;

// Bits of CInstance::mouseOverState.
constexpr uint16_t MOUSE_OVER_INSIDE = 0x1;
constexpr uint16_t MOUSE_OVER_OUTSIDE = 0x2;
constexpr uint16_t MOUSE_OVER_CHANGED_INSIDE = 0x4;
constexpr uint16_t MOUSE_OVER_CHANGED_OUTSIDE = 0x8;

// What the event dispatch needs from the window, the debug overlay, the
// views, the collision tests and the gesture recognisers, as hooks that the
// runner installs at start-up. An empty entry gives the answer beside it.
struct InputEventHooks {
    // The game window is visible (not hidden or minimised). None: true.
    bool (*windowVisible)();
    // The open debug overlay takes the keyboard / holds the mouse. None: false.
    bool (*overlayWantsKeyboard)();
    bool (*overlayWantsMouse)();
    // The per-frame gesture step, run first in the mouse phase. None: nothing.
    void (*gestureUpdate)();
    // When views are enabled and a visible view's port contains the window
    // point, stores that view's camera position and answers true. None: false.
    bool (*viewAtWindow)(int32_t windowX, int32_t windowY, float* viewX, float* viewY);
    // The room point under a window point, ignoring the views. None: the
    // window point itself.
    void (*windowToRoom)(int32_t windowX, int32_t windowY, double* roomX, double* roomY);
    // The point hits the instance's bounding box and mask (precise: the
    // mask's pixels). None: the point lies in the instance's bounding box
    // (edges included) and the instance has a sprite or a mask.
    bool (*collisionPoint)(CInstance* instance, float x, float y, bool precise);
};

// Installs the hooks (a copy is kept); any entry may be null. Start-up or tests.
void IO_SetEventHooks(const InputEventHooks& hooks);
// The hooks in use.
const InputEventHooks& IO_GetEventHooks();

// The keyboard phase of the update: the keyboard, key-press and key-release
// events of every key code 8..255 that is held, pressed or released this
// frame, then the any-key (1) or no-key (0) event of each of the three
// types. Nothing while the debug overlay takes the keyboard.
void Event_KeyboardDispatch();
// The mouse phase of the update: the gesture step, then the press, button,
// release, enter and leave and wheel events of device 0. Nothing while the
// window is not visible or the debug overlay holds the mouse.
void Event_MouseDispatch();

// Send keyboard, key-press or key-release event `key` to every instance that has it.
void Event_Keyboard(int32_t key);
void Event_KeyPress(int32_t key);
void Event_KeyRelease(int32_t key);
// Sends mouse event `subtype` to every instance that has it, wherever the
// mouse is (the gamepads' joystick events use it too).
void Event_MouseGlobal(int32_t subtype);
// A point of the window (windowX, windowY) and the room point under it, in
// the space the instance is drawn in: GUI space through the input transform,
// a UI layer over the view relative to the view's camera, else the room point.
void Event_InstancePoint(const CInstance* instance, int32_t windowX, int32_t windowY, double roomX, double roomY,
                         float* x, float* y);
// True when that point hits the instance (its mask, precisely).
bool Event_InstanceHitAt(CInstance* instance, int32_t windowX, int32_t windowY, double roomX, double roomY);
// Sends mouse event `subtype` to every instance that has it and lies under
// the mouse position taken at the start of the mouse phase.
void Event_MouseLocal(int32_t subtype);
// Tests the mouse position against every instance that has a mouse enter or
// leave event, then sends enter to those that came inside and leave to
// those that went outside (also at an instance's first test outside).
void Event_MouseEnterLeave();
