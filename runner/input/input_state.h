// Keyboard and mouse state as the game sees it. Window messages land in a
// message state between frames (input_messages.h); once per frame IO_Update
// rebuilds the frame state from it, so a key pressed between two frames is
// seen by every step of the next frame, and "pressed" and "released" last
// exactly one frame. Keys are virtual-key codes 0..255 after the key map;
// pointer devices are 0..9 (0 is the mouse) with buttons 1 left, 2 right,
// 3 middle, 4 and 5 the extra buttons. Everything here runs on the main
// thread; a key, device or button out of range reads as 0.
#pragma once

#include <cstdint>

class IniFile;

// Frame-state reads of one key: held, went down this frame, went up this frame.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
// Frame-state reads of one button of one pointer device.
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
// The button held (mouse_button) and the last button pressed
// (mouse_lastbutton) of a device; 0 outside 0..9.
int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
// Store a button number 1..5 for a device 0..9; other values are ignored.
void IO_SetMouseButton(int32_t value, int32_t device);
void IO_SetMouseLastButton(int32_t value, int32_t device);
// The key held most recently (keyboard_key; 0 when none) and the last key
// pressed (keyboard_lastkey).
int32_t IO_GetCurrentKey();
int32_t IO_GetLastKey();
// Stores a current key 0..255; other values are ignored.
void IO_SetCurrentKey(int32_t value);
// Stores the last key in both copies and forgets the message-side current
// key, so keyboard_key reads 0 from the next frame until a key goes down.
void IO_SetLastKey(int32_t value);
// The last character code typed (keyboard_lastchar).
int32_t IO_GetLastChar();
// Stores a character code as the last character in both copies.
void IO_SetLastChar(int32_t code);
// The keyboard string as UTF-8, owned here and valid until the next call.
const char* IO_GetKeyboardString();
// Replaces the keyboard string with at most the first 1024 characters of the
// UTF-8 text (null or empty: the empty string), in both copies.
void IO_SetKeyboardString(const char* text);
// The key map entry of a key 0..255; any other value is returned unchanged.
int32_t IO_GetKeyMap(int32_t key);
// Makes key-down and key-up messages of key (0..255) drive value instead.
void IO_SetKeyMap(int32_t key, int32_t value);
// The wheel moved up (away from the user) or down this frame, per device.
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// The wheel movement of this frame in notches, up positive (0 outside 0..9).
float IO_WheelDeltaX(int32_t device);
float IO_WheelDeltaY(int32_t device);
// A device's position in client pixels of the game window (0 outside 0..9).
int32_t Input_DeviceRawX(int32_t device);
int32_t Input_DeviceRawY(int32_t device);
// The mouse movement of this frame in client pixels (window_mouse_get_delta_x/y);
// while the mouse is locked, the distance from the window's centre.
int32_t IO_GetMouseDeltaX();
int32_t IO_GetMouseDeltaY();
// Called when the mouse lock is switched: the next 10 frames report no movement.
void IO_BeginMouseLockWarmUp();

// Start-up step "IO Init": the whole input state starts afresh (keys and
// buttons up, empty string, identity key map, empty pointer snapshot), the
// "-record" or "-playback" file is opened and the virtual-key table is made.
void IO_Init();
// Once per frame before the update phase: clears the one-frame flags,
// rebuilds the frame state from the message state (IO_PollDevices), works
// out the mouse movement, updates the virtual keys and records or plays the
// debug input; or, with a "-playback" file, reads the frame from it instead.
// A "-record" file gets the frame at the end.
void IO_Update();
// After the main loop: destroys the pad table, closes the "-record" or
// "-playback" file, leaves the debug recorder idle, frees the virtual-key
// table and releases every key that keyboard_key_press left down.
void IO_End();
// Called with the opened options file while the game loads; reads nothing.
void IO_ReadOptions(const IniFile* options);

// io_clear, closed dialogs, runtime-error reports and room changes: empties
// keyboard_string, forgets keys, characters and device 0's buttons and wheel.
void IO_ClearAll();
// Forgets every key and the last key and character; keeps the string.
void IO_ClearKeyboard();
// Forgets one key 0..255 in both copies.
void IO_ClearKey(int32_t key);
// Forgets the buttons and wheel of a device 0..9. The next frame raises no
// release for a button still held; letting it go later still does.
void IO_ClearMouseDevice(int32_t device);
// Forgets one button 1..5 of a device 0..9, with the same rule for a
// button still held.
void IO_ClearMouseButton(int32_t button, int32_t device);
