// The null game-controller backend: no device and no library behind it. A
// test plugs controllers in, pulls them out and sets their inputs; the
// runner sees them as the XInput and DirectInput layers of a real machine
// would, in DirectInput's own button and axis numbering.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/pads/pads_backend.h"

// A controller as a test describes it.
struct NullPadDescription {
    uint16_t vendor = 0;
    uint16_t product = 0;
    // False: the device path and ids cannot be read.
    bool hasIds = true;
    std::string name = "Null Pad";
    // A DirectInput device's axes in the order it lists them, its buttons
    // (at most 128) and POV hats (at most 4).
    std::vector<PadAxisType> axes = {PadAxisType::X, PadAxisType::Y};
    int32_t buttons = 8;
    int32_t povs = 0;
    // An XInput pad's capability subtype.
    int32_t subtype = PADS_XINPUT_SUBTYPE_GAMEPAD;
};

class NullPadsBackend final : public PadsBackend {
public:
    const char* Name() const override { return "null"; }
    void Rescan() override;
    bool XInputAvailable() const override { return xinputAvailable_; }
    uint32_t XInputGetState(int32_t user, XInputPadState* state) override;
    uint32_t XInputGetCapabilities(int32_t user, int32_t* subtype) override;
    uint32_t XInputSetState(int32_t user, uint16_t leftMotor, uint16_t rightMotor) override;
    bool DirectInputAvailable() const override { return directInputAvailable_; }
    std::vector<PadDeviceInfo> EnumerateDevices() override;
    PadDeviceHandle OpenDevice(const uint8_t instanceGuid[16]) override;
    bool SetupDevice(PadDeviceHandle device) override;
    std::vector<PadObjectInfo> DeviceObjects(PadDeviceHandle device) override;
    int32_t Poll(PadDeviceHandle device, bool windowInFront) override;
    int32_t Acquire(PadDeviceHandle device, bool windowInFront) override;
    bool GetState(PadDeviceHandle device, PadJoyState* state) override;
    void ReleaseDevice(PadDeviceHandle device) override;
    bool LegacyJoystickPresent(int32_t joystick) override;
    bool LegacyJoystickRead(int32_t joystick, PadLegacyJoystickState* state) override;

    // Test controls. A controller plugged in is seen at the next rescan (the
    // runner's next device-change message); one pulled out answers as gone
    // at once. Answers the controller's id (from 1).
    int32_t Plug(const NullPadDescription& description);
    void Unplug(int32_t id);
    // An XInput pad's reading.
    void SetXInputState(int32_t id, const XInputPadState& state);
    // A DirectInput device's inputs: button i, axis i (in the description's
    // order, -1000..1000), POV i (hundredths of a degree, 0xFFFFFFFF centred).
    void SetButton(int32_t id, int32_t i, bool held);
    void SetAxis(int32_t id, int32_t i, int32_t value);
    void SetPov(int32_t id, int32_t i, uint32_t value);
    // The first two axes as the legacy joystick side reads them, in SDL's
    // range (-32768 left and up .. 32767); its buttons are the ones above.
    void SetJoystickAxes(int32_t id, int16_t x, int16_t y);
    // Calls of the legacy joystick side so far.
    int32_t LegacyJoystickCalls() const { return legacyCalls_; }
    // The motor speeds last sent to a user index, and how many sends came.
    uint16_t LeftMotor(int32_t user) const { return Valid(user) ? motors_[user][0] : 0; }
    uint16_t RightMotor(int32_t user) const { return Valid(user) ? motors_[user][1] : 0; }
    int32_t MotorSends() const { return motorSends_; }
    // Whether either side is there at all (both are by default).
    void SetXInputAvailable(bool available) { xinputAvailable_ = available; }
    void SetDirectInputAvailable(bool available) { directInputAvailable_ = available; }
    // Devices opened and not yet released.
    int32_t OpenDevices() const;

private:
    struct Controller {
        int32_t id = 0;
        NullPadDescription description;
        bool attached = true;
        bool visible = false;
        bool xinput = false;
        int32_t user = -1;
        int32_t opens = 0;
        XInputPadState reading;
        PadJoyState state{};
        int16_t joystickAxes[2] = {};
    };
    // The controller seen as legacy joystick 0 or 1, or null.
    Controller* LegacyJoystick(int32_t joystick);
    static bool Valid(int32_t user) { return user >= 0 && user < 4; }
    Controller* Find(int32_t id);
    // The controller behind an open handle.
    Controller* Opened(PadDeviceHandle device);
    Controller* AtUser(int32_t user);

    std::vector<Controller> controllers_;
    // Open handles and their controllers' ids.
    std::vector<std::pair<PadDeviceHandle, int32_t>> handles_;
    PadDeviceHandle nextHandle_ = 1;
    int32_t nextId_ = 1;
    bool xinputAvailable_ = true;
    bool directInputAvailable_ = true;
    uint16_t motors_[4][2] = {};
    int32_t motorSends_ = 0;
    int32_t legacyCalls_ = 0;
};
