// The device layers that fill the pad table: XInput pads in slots 0..3 and
// the DirectInput pool in slots 4..11, both read through the active
// game-controller backend (platform/pads). Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class Gamepad;

// The DirectInput pool's size.
constexpr int32_t GAMEPAD_DINPUT_POOL = 8;
// The standard layout of a mapped DirectInput pad, before its unbound raw
// inputs.
constexpr int32_t GAMEPAD_STANDARD_BUTTONS = 28;
constexpr int32_t GAMEPAD_STANDARD_AXES = 4;

// At window creation: the eight pool pads (128 buttons, 40 axes) and the
// free stack, pool pad 0 on top.
void DInput_CreatePadPool();
// From XInput_Load: the device list and then the pad table (Gamepad_CreatePads
// with 8, or 0 with "-nodirectinput"). Answers the devices kept, or -1 when
// DirectInput is off or missing.
int32_t DInput_Init();
// Gives the first n devices of the list a pad each, then puts pool pads
// 0..n-1 in the slots (slots[0] is slot 4).
void DInput_AssignPads(std::unique_ptr<Gamepad>* slots, int32_t n);
// Per frame: polls every device and updates its pad.
void DInput_Update();
// After a device change: keeps the devices still there, sets up new ones and
// frees the pads of those gone.
void DInput_Refresh();
// Releases every device and the pool.
void DInput_Shutdown();
// The number of devices in the list (tests).
int32_t DInput_DeviceCount();

// PrepareGame's gamepad step: rescans the backend, notes whether XInput is
// there and runs DInput_Init. Always succeeds.
bool XInput_Load();
bool XInput_IsLoaded();
// Logs "!!!!! %s not found. Gamepad support disabled" once when XInput is
// missing.
void XInput_WarnMissing();
// The connection scan of slots 0..3.
void XInput_DetectPads();
// From IO_Update: DirectInput first, then the XInput pads while the game uses
// gamepads and its window is in front.
void Gamepad_Update();
// A controller came or went: the backend rescans, then the legacy
// joysticks, XInput and (unless "-nodirectinput") DirectInput look again.
void Gamepad_OnDeviceChange();
