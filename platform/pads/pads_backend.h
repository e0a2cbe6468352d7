// The game-controller backend contract: what a backend must hand the
// runner's gamepad device layers (runner/input) in the shape in which the
// XInput and DirectInput interfaces hand it over, so that those layers read
// every backend alike. Two backends exist: sdl/ (SDL2's game-controller and
// joystick subsystems) and null/ (controllers a test plugs in and drives).
//
// Rules every backend follows:
// - Main thread only.
// - The controllers are split by the known-controller table
//   (known_controllers.h): one whose vendor and product id are an Xbox-family
//   row is an XInput pad on one of the four user indices; every other one is
//   a DirectInput device.
// - The device lists change only in Rescan, which the runner calls for every
//   device-change message; reads between rescans see the controllers found
//   then (a removed one answers "not connected" or "input lost").
// - Nothing here aborts; a backend that cannot start reports it to the
//   selection code, which logs a line and uses the null backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Answers of the XInput side (Win32 error codes).
constexpr uint32_t PADS_XINPUT_OK = 0;
constexpr uint32_t PADS_XINPUT_NOT_CONNECTED = 1167;

// Answers of the DirectInput side (HRESULT values).
constexpr int32_t PADS_DI_OK = 0;
constexpr int32_t PADS_DI_ACCESS_DENIED = int32_t(0x80070005u);
constexpr int32_t PADS_DI_INPUT_LOST = int32_t(0x8007001Eu);
constexpr int32_t PADS_DI_NOT_ACQUIRED = int32_t(0x8007000Cu);

// XInput button word bits.
constexpr uint16_t PADS_XINPUT_DPAD_UP = 0x0001;
constexpr uint16_t PADS_XINPUT_DPAD_DOWN = 0x0002;
constexpr uint16_t PADS_XINPUT_DPAD_LEFT = 0x0004;
constexpr uint16_t PADS_XINPUT_DPAD_RIGHT = 0x0008;
constexpr uint16_t PADS_XINPUT_START = 0x0010;
constexpr uint16_t PADS_XINPUT_BACK = 0x0020;
constexpr uint16_t PADS_XINPUT_LEFT_THUMB = 0x0040;
constexpr uint16_t PADS_XINPUT_RIGHT_THUMB = 0x0080;
constexpr uint16_t PADS_XINPUT_LEFT_SHOULDER = 0x0100;
constexpr uint16_t PADS_XINPUT_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t PADS_XINPUT_A = 0x1000;
constexpr uint16_t PADS_XINPUT_B = 0x2000;
constexpr uint16_t PADS_XINPUT_X = 0x4000;
constexpr uint16_t PADS_XINPUT_Y = 0x8000;

// One XInput pad's reading: the button word, the triggers 0..255 and the
// thumb sticks with y positive upwards.
struct XInputPadState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};

// The XInput capability subtype of a standard gamepad.
constexpr int32_t PADS_XINPUT_SUBTYPE_GAMEPAD = 1;

// A DirectInput device's state in the extended joystick data format: X, Y,
// Z, rotation X, Y, Z and two sliders (-1000..1000), four POVs in
// hundredths of a degree (low word 0xFFFF when centred), 128 button bytes
// (0x80 when held), then the velocity, acceleration and force fields.
struct PadJoyState {
    int32_t axes[8];
    uint32_t povs[4];
    uint8_t buttons[128];
    int32_t motion[24];
};
static_assert(sizeof(PadJoyState) == 272, "the extended joystick state is 272 bytes");

// Byte offsets of the state's parts.
constexpr uint32_t PADS_JOY_AXES_OFFSET = 0;
constexpr uint32_t PADS_JOY_SLIDERS_OFFSET = 24;
constexpr uint32_t PADS_JOY_POVS_OFFSET = 32;
constexpr uint32_t PADS_JOY_BUTTONS_OFFSET = 48;
constexpr int32_t PADS_JOY_MAX_BUTTONS = 128;
constexpr int32_t PADS_JOY_MAX_POVS = 4;
constexpr int32_t PADS_JOY_MAX_AXES = 8;

// A device object's kind, and an axis's type.
enum class PadObjectKind : uint8_t { Button, Axis, Pov, Other };
enum class PadAxisType : uint8_t { X, Y, Z, RotationX, RotationY, RotationZ, Slider, Unknown };

// One object of a device, in the order the device lists them.
struct PadObjectInfo {
    PadObjectKind kind = PadObjectKind::Other;
    PadAxisType axisType = PadAxisType::Unknown;
};

// One attached DirectInput device as the enumeration reports it.
struct PadDeviceInfo {
    // Identifies the device across enumerations.
    uint8_t instanceGuid[16] = {};
    // The model: vendor and product id in the first four bytes (vendor the
    // low word), bytes 10..15 the letters "PIDVID".
    uint8_t productGuid[16] = {};
    // The device path, upper-cased; empty when it cannot be read.
    std::string path;
    // The vendor and product id when they can be read.
    bool hasIds = false;
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string instanceName;
    std::string productName;
};

// A legacy joystick's reading: the X and Y axes from 0 (left, up) to 65535
// (right, down) and the held buttons 1 to 32 (bit n - 1).
struct PadLegacyJoystickState {
    uint32_t x = 32768;
    uint32_t y = 32768;
    uint32_t buttons = 0;
};

// A device opened by a backend; 0 is none.
using PadDeviceHandle = uint32_t;

class PadsBackend {
public:
    virtual ~PadsBackend() = default;
    virtual const char* Name() const = 0;

    // Picks up controllers plugged in or pulled out since the last rescan.
    virtual void Rescan() = 0;

    // XInput side: true when it is there at all (the library loaded).
    virtual bool XInputAvailable() const = 0;
    // The reading of user index 0..3, or PADS_XINPUT_NOT_CONNECTED.
    virtual uint32_t XInputGetState(int32_t user, XInputPadState* state) = 0;
    // The capability subtype of the pad, or PADS_XINPUT_NOT_CONNECTED.
    virtual uint32_t XInputGetCapabilities(int32_t user, int32_t* subtype) = 0;
    // Runs the two motors at these speeds until the next call.
    virtual uint32_t XInputSetState(int32_t user, uint16_t leftMotor, uint16_t rightMotor) = 0;

    // DirectInput side: true when it is there at all (the library loaded).
    virtual bool DirectInputAvailable() const = 0;
    // Every attached game controller, XInput ones included (the device layer
    // leaves those out itself).
    virtual std::vector<PadDeviceInfo> EnumerateDevices() = 0;
    // Opens the device of an instance GUID; 0 when it is not there.
    virtual PadDeviceHandle OpenDevice(const uint8_t instanceGuid[16]) = 0;
    // Prepares the device for reading (data format, cooperation,
    // capabilities); false when it cannot be read.
    virtual bool SetupDevice(PadDeviceHandle device) = 0;
    // The device's objects in the order it lists them.
    virtual std::vector<PadObjectInfo> DeviceObjects(PadDeviceHandle device) = 0;
    // Poll and Acquire: PADS_DI_OK, PADS_DI_ACCESS_DENIED while the game
    // window is not in front, PADS_DI_INPUT_LOST once the device is gone.
    virtual int32_t Poll(PadDeviceHandle device, bool windowInFront) = 0;
    virtual int32_t Acquire(PadDeviceHandle device, bool windowInFront) = 0;
    // The state as of the last successful poll.
    virtual bool GetState(PadDeviceHandle device, PadJoyState* state) = 0;
    // Closes the device; the handle is dead afterwards.
    virtual void ReleaseDevice(PadDeviceHandle device) = 0;

    // Legacy joystick side: joysticks 0 and 1 are the first two game
    // controllers found at the last rescan, XInput ones included. True while
    // the joystick is attached.
    virtual bool LegacyJoystickPresent(int32_t joystick) = 0;
    // Its reading; false when it cannot be read (gone, or no such joystick).
    virtual bool LegacyJoystickRead(int32_t joystick, PadLegacyJoystickState* state) = 0;
};
