// Script-facing keyboard, mouse, pointer-device and virtual-key built-ins and
// the input built-in variables: they read their arguments and hand the work
// to the input state, the virtual keys and the hooks.
#include "runner/input/builtins_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/input/input_internal.h"
#include "runner/input/virtual_keys.h"
#include "runner/core/utf8.h"
#include "runner/vm/function_registry.h"

namespace {

// The key argument rule: 0 no key held, 1 any key held, 2..255 that key.
bool KeyRule(int32_t key, bool (*state)(int32_t)) {
    // Codes 0 and 1 are questions rather than keys, and one scan answers both. The scan stops at
    // the first code whose state is true; with nothing held, key 1 gives false and key 0 gives
    // true.
    if (key == 0 || key == 1) {
        bool any = false;
        for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k) any = state(k);
        return key == 1 ? any : !any;
    }
    // The range test runs before the call, so the state function is not reached with a negative or
    // too large key. Such a key simply reads as false.
    return key >= 2 && key < IO_KEY_COUNT && state(key);
}

// The button argument rule: 0 no button, -1 any button, 1..5 that button.
bool ButtonRule(int32_t button, int32_t device, bool (*state)(int32_t, int32_t)) {
    // Here 0 and -1 share the scan, which starts at 1 because 0 is the question "no button" and
    // not a button number.
    if (button == 0 || button == -1) {
        bool any = false;
        for (int32_t b = 1; b <= IO_BUTTON_COUNT && !any; ++b) any = state(b, device);
        return button == -1 ? any : !any;
    }
    return state(button, device);
}

// Truth goes to scripts as the reals 1.0 and 0.0. Only keyboard_virtual_status below answers with
// a bool value instead.
void SetTruth(RValue& result, bool truth) { RValue_InitReal(&result, truth ? 1.0 : 0.0); }

// Num lock counts as on while it is toggled on and not held.
bool NumLockOn() { return static_cast<int16_t>(IOHook_KeyState(IO_VK_NUMLOCK)) > 0; }

// The on-screen keyboard: shown at start; the input method is detached while
// it is hidden and can only be attached again once it was detached here.
bool g_virtualKeyboardShown = true;
// Set by keyboard_virtual_hide and not cleared by show, so after the first hide each later show
// attaches the input method again.
bool g_inputMethodDetached = false;

// The entry a virtual-key handle names, or null after raising the error.
VirtualKey* VirtualKeyFromHandle(const RValue* args, int argc) {
    // Handles start at 1 while entries start at 0, so handle 1 is entry 0 and handle 0 becomes -1
    // and is refused. Widening to 64 bits first keeps the subtraction from overflowing on the
    // lowest int32.
    const int64_t index = static_cast<int64_t>(Arg_GetInt32(args, argc, 0)) - 1;
    if (index < 0 || index >= VirtualKey_Count()) {
        Core_RaiseError("Illegal virtual key handle");
        return nullptr;
    }
    return VirtualKey_Get(static_cast<int32_t>(index));
}

void F_KeyboardGetNumlock(RValue& result, CInstance*, CInstance*, int, RValue*) { SetTruth(result, NumLockOn()); }

void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The lock can only be flipped, not set, so a request for the state it already has must return
    // here; going on would switch it the wrong way.
    if (Arg_GetBool(args, argc, 0) == NumLockOn()) return;
    // A full stroke is needed, press and then release. While the key is held, the state is
    // negative and NumLockOn reads it as off, whatever the toggle says.
    IOHook_InjectKey(IO_VK_NUMLOCK, true);
    IOHook_InjectKey(IO_VK_NUMLOCK, false);
}

void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Keyboard_InjectKey(Arg_GetInt32(args, argc, 0), true);
}

void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Keyboard_InjectKey(Arg_GetInt32(args, argc, 0), false);
}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t key = Arg_GetInt32(args, argc, 0);
    IO_SetKeyMap(key, Arg_GetInt32(args, argc, 1));
}

void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitRealFromInt(&result, IO_GetKeyMap(Arg_GetInt32(args, argc, 0)));
}

void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) {
    // Unsetting means mapping each key to itself, so afterwards the map is the identity and
    // keyboard_get_map(65) gives 65.
    for (int32_t key = 0; key < IO_KEY_COUNT; ++key) IO_SetKeyMap(key, key);
}

void F_KeyboardCheck(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The three keyboard checks differ only in the state function passed to KeyRule, so a change
    // to the key argument rule belongs there and reaches them all.
    SetTruth(result, KeyRule(Arg_GetInt32(args, argc, 0), IO_KeyDown));
}

void F_KeyboardCheckPressed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // With this state function key 0 asks that no key was pressed, which can be true while a key
    // is still held down.
    SetTruth(result, KeyRule(Arg_GetInt32(args, argc, 0), IO_KeyPressed));
}

void F_KeyboardCheckReleased(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetTruth(result, KeyRule(Arg_GetInt32(args, argc, 0), IO_KeyReleased));
}

void F_KeyboardCheckDirect(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t key = Arg_GetInt32(args, argc, 0);
    // KeyRule is not used here: only 1 has a special meaning, and 0 goes to the hook as an
    // ordinary code instead of asking for "no key".
    if (key != 1) {
        SetTruth(result, IOHook_KeyHeld(key));
        return;
    }
    // Codes below 8 are the mouse buttons and cancel, not keys.
    bool any = false;
    for (int32_t k = 8; k <= 254 && !any; ++k) any = IOHook_KeyHeld(k);
    SetTruth(result, any);
}

void F_MouseCheckButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The plain mouse checks are fixed to device 0; the device_mouse_check_button family runs the
    // same rule with a device chosen by the script.
    SetTruth(result, ButtonRule(Arg_GetInt32(args, argc, 0), 0, IO_MouseButtonDown));
}

void F_MouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetTruth(result, ButtonRule(Arg_GetInt32(args, argc, 0), 0, IO_MouseButtonPressed));
}

void F_MouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetTruth(result, ButtonRule(Arg_GetInt32(args, argc, 0), 0, IO_MouseButtonReleased));
}

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*) { SetTruth(result, IO_WheelUp(0)); }

void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*) { SetTruth(result, IO_WheelDown(0)); }

void F_KeyboardVirtualShow(RValue&, CInstance*, CInstance*, int, RValue*) {
    // Without an earlier hide there is nothing to attach again, so show then only sets the flag.
    // The four arguments its table row declares are not read.
    if (g_inputMethodDetached) IOHook_SetInputMethod(true);
    g_virtualKeyboardShown = true;
}

void F_KeyboardVirtualHide(RValue&, CInstance*, CInstance*, int, RValue*) {
    // The detach is unconditional, so hiding twice repeats it harmlessly. The flag set next is
    // what lets show and set_position reach the hook later.
    IOHook_SetInputMethod(false);
    g_inputMethodDetached = true;
    g_virtualKeyboardShown = false;
}

void F_KeyboardVirtualStatus(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // This reports the flag that show and hide keep in this file; the platform is not asked
    // whether a keyboard is really on screen.
    RValue_InitBool(&result, g_virtualKeyboardShown);
}

void F_KeyboardVirtualHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 0.0); }

void F_KeyboardVirtualSetPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t x = Arg_GetInt32(args, argc, 0);
    const int32_t y = Arg_GetInt32(args, argc, 1);
    // The position is passed on only once a hide has detached the input method; before that the
    // call reads its arguments and changes nothing.
    if (g_inputMethodDetached) IOHook_SetInputMethodPosition(x, y);
}

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t key = Arg_GetInt32(args, argc, 0);
    // Pending messages are taken in before the clear, so a press still waiting in the queue is
    // wiped too. In the other order it would arrive afterwards and set the key again.
    IOHook_ProcessMessages();
    IO_ClearKey(key);
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t button = Arg_GetInt32(args, argc, 0);
    IOHook_ProcessMessages();
    // Only -1 means every button here. Unlike in ButtonRule, 0 has no meaning of its own and is
    // passed on as a button number.
    if (button != -1) {
        IO_ClearMouseButton(button, 0);
        return;
    }
    for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) IO_ClearMouseButton(b, 0);
}

void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*) {
    // Messages come first for the same reason as in keyboard_clear: input already queued must not
    // survive the clear.
    IOHook_ProcessMessages();
    IO_ClearAll();
}

void F_NoEffect(RValue&, CInstance*, CInstance*, int, RValue*) {}

// The end of a rectangle side from script values, summed in 64 bits and
// kept within int32.
int32_t ClampedEnd(int32_t start, int32_t extent) {
    // Start 2000000000 with extent 1000000000 sums to 3000000000 and is cut to 2147483647. A
    // negative extent is allowed, so start 10 with extent -30 ends at -20, before its start.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + extent, INT32_MIN, INT32_MAX));
}

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t x = Arg_GetInt32(args, argc, 0);
    const int32_t y = Arg_GetInt32(args, argc, 1);
    const int32_t width = Arg_GetInt32(args, argc, 2);
    const int32_t height = Arg_GetInt32(args, argc, 3);
    const int32_t keyCode = Arg_GetInt32(args, argc, 4);
    const int32_t index = VirtualKey_FindFree();
    // With no free entry the script gets -1, which is no valid handle: passing it on to the other
    // virtual key functions raises the handle error.
    if (index < 0) {
        RValue_InitReal(&result, -1.0);
        return;
    }
    VirtualKey& key = *VirtualKey_Get(index);
    // Assigned, not or-ed, so nothing of the entry's former flags survives; a new key is not
    // visible until virtual_key_show sets that bit.
    key.flags = VIRTUAL_KEY_IN_USE;
    key.x1 = x;
    key.y1 = y;
    // The ends may be clamped while width and height below keep the script's values, so x2 - x1
    // can be smaller than width for extreme input.
    key.x2 = ClampedEnd(x, width);
    key.y2 = ClampedEnd(y, height);
    key.width = width;
    key.height = height;
    key.spare[0] = 0;
    key.spare[1] = 0;
    key.keyCode = keyCode;
    key.mouseButton = 0;
    // One is added so that entry 0 becomes handle 1; VirtualKeyFromHandle takes it off again. The
    // two must change together.
    RValue_InitRealFromInt(&result, index + 1);
}

void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Clearing the flags gives the entry up, and its other fields stay until a later add
    // overwrites them. For a bad handle the error is already raised, so nothing is left to do.
    if (VirtualKey* key = VirtualKeyFromHandle(args, argc)) key->flags = 0;
}

void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (VirtualKey* key = VirtualKeyFromHandle(args, argc)) key->flags |= VIRTUAL_KEY_VISIBLE;
}

void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The complement is computed as an int, so it is cast back to the 16 bits of the flags before
    // the mask is applied. The in-use bit stays set.
    if (VirtualKey* key = VirtualKeyFromHandle(args, argc)) key->flags &= static_cast<uint16_t>(~VIRTUAL_KEY_VISIBLE);
}

void F_DeviceMouseCheckButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Arg_GetInt32(args, argc, 0);
    SetTruth(result, ButtonRule(Arg_GetInt32(args, argc, 1), device, IO_MouseButtonDown));
}

void F_DeviceMouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Arg_GetInt32(args, argc, 0);
    SetTruth(result, ButtonRule(Arg_GetInt32(args, argc, 1), device, IO_MouseButtonPressed));
}

void F_DeviceMouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Arg_GetInt32(args, argc, 0);
    SetTruth(result, ButtonRule(Arg_GetInt32(args, argc, 1), device, IO_MouseButtonReleased));
}

void F_DeviceMouseX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x = 0.0;
    double y = 0.0;
    // One call fills both coordinates and each function returns just its own. The zeros above are
    // the answer if the hook leaves them unwritten.
    IOHook_MouseRoomPosition(Arg_GetInt32(args, argc, 0), &x, &y);
    RValue_InitReal(&result, x);
}

void F_DeviceMouseY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    double x = 0.0;
    double y = 0.0;
    IOHook_MouseRoomPosition(Arg_GetInt32(args, argc, 0), &x, &y);
    RValue_InitReal(&result, y);
}

void F_DeviceMouseRawX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitRealFromInt(&result, Input_DeviceRawX(Arg_GetInt32(args, argc, 0)));
}

void F_DeviceMouseRawY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitRealFromInt(&result, Input_DeviceRawY(Arg_GetInt32(args, argc, 0)));
}

void F_DeviceMouseXToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Arg_GetInt32(args, argc, 0);
    // For a number that is no device the result is left unwritten, so the script sees whatever
    // value the caller put there beforehand.
    if (!IO_IsDevice(device)) return;
    const float x = static_cast<float>(Input_DeviceRawX(device));
    const float y = static_cast<float>(Input_DeviceRawY(device));
    // Both raw coordinates go in because the transform takes the whole point, even for one axis.
    // Floor rounds down rather than towards zero, so -0.5 becomes -1.
    RValue_InitReal(&result, std::floor(static_cast<double>(Input_TransformX(x, y))));
}

void F_DeviceMouseYToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Arg_GetInt32(args, argc, 0);
    if (!IO_IsDevice(device)) return;
    const float x = static_cast<float>(Input_DeviceRawX(device));
    const float y = static_cast<float>(Input_DeviceRawY(device));
    RValue_InitReal(&result, std::floor(static_cast<double>(Input_TransformY(x, y))));
}

using BuiltinEntry = BuiltinRow;


}  // namespace

// Each row holds the script name, the argument count and the function. Rows are registered from
// top to bottom, so their order is the registration order; two names share F_NoEffect because they
// accept a call and do nothing.
static const BuiltinEntry kInteractionBuiltins[] = {
    {"keyboard_get_numlock", 0, F_KeyboardGetNumlock},
    {"keyboard_set_numlock", 1, F_KeyboardSetNumlock},
    {"keyboard_key_press", 1, F_KeyboardKeyPress},
    {"keyboard_key_release", 1, F_KeyboardKeyRelease},
    {"keyboard_set_map", 2, F_KeyboardSetMap},
    {"keyboard_get_map", 1, F_KeyboardGetMap},
    {"keyboard_unset_map", 0, F_KeyboardUnsetMap},
    {"keyboard_check", 1, F_KeyboardCheck},
    {"keyboard_check_pressed", 1, F_KeyboardCheckPressed},
    {"keyboard_check_released", 1, F_KeyboardCheckReleased},
    {"keyboard_check_direct", 1, F_KeyboardCheckDirect},
    {"mouse_check_button", 1, F_MouseCheckButton},
    {"mouse_check_button_pressed", 1, F_MouseCheckButtonPressed},
    {"mouse_check_button_released", 1, F_MouseCheckButtonReleased},
    {"mouse_wheel_up", 0, F_MouseWheelUp},
    {"mouse_wheel_down", 0, F_MouseWheelDown},
    {"keyboard_virtual_show", 4, F_KeyboardVirtualShow},
    {"keyboard_virtual_hide", 0, F_KeyboardVirtualHide},
    {"keyboard_virtual_status", 0, F_KeyboardVirtualStatus},
    {"keyboard_virtual_height", 0, F_KeyboardVirtualHeight},
    {"keyboard_virtual_set_position", 2, F_KeyboardVirtualSetPosition},
    {"keyboard_clear", 1, F_KeyboardClear},
    {"mouse_clear", 1, F_MouseClear},
    {"io_clear", 0, F_IoClear},
    {"device_mouse_dbclick_enable", 0, F_NoEffect},
    {"browser_input_capture", 1, F_NoEffect},
};

// Kept apart from the table above because it is registered by its own call, which lets start-up
// place this family at another point in the order.
static const BuiltinEntry kDeviceBuiltins[] = {
    {"virtual_key_add", 5, F_VirtualKeyAdd},
    {"virtual_key_delete", 1, F_VirtualKeyDelete},
    {"virtual_key_show", 1, F_VirtualKeyShow},
    {"virtual_key_hide", 1, F_VirtualKeyHide},
    {"device_mouse_check_button", 2, F_DeviceMouseCheckButton},
    {"device_mouse_check_button_pressed", 2, F_DeviceMouseCheckButtonPressed},
    {"device_mouse_check_button_released", 2, F_DeviceMouseCheckButtonReleased},
    {"device_mouse_x", 1, F_DeviceMouseX},
    {"device_mouse_y", 1, F_DeviceMouseY},
    {"device_mouse_raw_x", 1, F_DeviceMouseRawX},
    {"device_mouse_raw_y", 1, F_DeviceMouseRawY},
    {"device_mouse_x_to_gui", 1, F_DeviceMouseXToGui},
    {"device_mouse_y_to_gui", 1, F_DeviceMouseYToGui},
};


void Builtins_Input_Register() {
    // Function_Add takes the function before the argument count, the reverse of the order in a
    // row.
    for (const BuiltinEntry& entry : kInteractionBuiltins) Function_Add(entry.name, entry.function, entry.argc);
}

void Builtins_InputDevice_Register() {
    for (const BuiltinEntry& entry : kDeviceBuiltins) Function_Add(entry.name, entry.function, entry.argc);
}

