// The XInput and DirectInput device layers over the null game-controller
// backend: the figures of their conversions (sticks, triggers, vibration,
// POV sectors, DirectInput axes), the GUID a device's model is looked up
// by, pads that freeze while the window is not in front, devices coming and
// going through device changes, a mapped device in the standard layout, and
// a device lost between device changes.
#include <string>
#include <vector>

#include "tests/input/gamepad_devices_support.h"

namespace gamepad_devices_test {

namespace {

// Drives the XInput and DirectInput layers with simulated controllers and checks what each pad in
// the table then reports. A test plugs devices in, calls Start, sets raw inputs on the backend and
// calls Gamepad_Update, which carries them to the pads. XInput controllers use slots 0 to 3 and
// DirectInput devices the slots from 4. Devices plugged in after Start are found through
// Gamepad_OnDeviceChange. The fixture records discovered and lost events, so the tests can also
// check that each is posted once and in order.
class GamepadDevicesTest : public gamepad_devices_support::NullPadsFixture {};

// The description of a controller that XInput claims, so the DirectInput layer must leave it alone
// and count no device for it.
NullPadDescription Xbox360() {
    NullPadDescription d;
    d.vendor = 0x045E;
    d.product = 0x028E;
    d.name = "Xbox 360 Controller";
    return d;
}

// A DirectInput device with X, Y, rotation Z and a slider, listed out of
// data-offset order, four buttons and one POV.
NullPadDescription Stick() {
    NullPadDescription d;
    d.vendor = 0x0F30;
    d.product = 0x010A;
    d.name = "Test Stick";
    // SetAxis counts in this listed order, while the pad numbers its axes X, Y, rotation Z,
    // slider. The slider is therefore 0 for SetAxis and 3 for AxisValue.
    d.axes = {PadAxisType::Slider, PadAxisType::X, PadAxisType::RotationZ, PadAxisType::Y};
    d.buttons = 4;
    d.povs = 1;
    return d;
}

TEST_F(GamepadDevicesTest, XInputFiguresSticksTriggersAndVibration) {
    const int32_t id = pads->Plug(Xbox360());
    Start();
    EXPECT_EQ(Gamepad_Count(), 12);
    Gamepad* pad = Gamepad_Get(0);
    ASSERT_TRUE(pad->IsConnected()) << "found by the scan the pad table's creation runs";
    EXPECT_STREQ(pad->Description(), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Events(), std::vector<std::string>{"gamepad discovered 0"});
    EXPECT_EQ(DInput_DeviceCount(), 0) << "an Xbox-family controller is XInput's";

    XInputPadState state;
    state.buttons = PADS_XINPUT_A | PADS_XINPUT_DPAD_LEFT;
    state.leftTrigger = 128;
    state.rightTrigger = 255;
    // A centred stick does not read exactly 0. The range -32768 to 32767 is spread over -1 to 1,
    // so 0 becomes 2 * 32768 / 65535 - 1 = 1/65535.
    state.thumbLX = 0;
    state.thumbLY = -32768;
    state.thumbRX = 32767;
    state.thumbRY = 32767;
    pads->SetXInputState(id, state);
    // The strengths are set before the update because the motors are checked after it.
    pad->SetVibration(1.0f, 0.5f);
    Gamepad_Update();
    struct Figure {
        const char* what;
        float value;
        float expected;
    };
    const Figure figures[] = {
        {"axis 0 at 0", pad->AxisValue(0), 1.0f / 65535.0f},
        {"axis 1 at -32768", pad->AxisValue(1), -1.0f},
        {"axis 2 at 32767", pad->AxisValue(2), 1.0f},
        {"left stick up through the vertical constant", pad->AxisValue(Gamepad_MapAxisCode(0, 0x8014)), -1.0f},
        {"trigger byte 128", pad->ButtonValue(10), 128.0f / 255.0f},
        {"trigger byte 255", pad->ButtonValue(11), 1.0f},
        {"A", pad->ButtonValue(Gamepad_MapButtonCode(0, 0x8001)), 1.0f},
        {"pad left", pad->ButtonValue(2), 1.0f},
        {"B", pad->ButtonValue(13), 0.0f},
    };
    // The tolerance is far below 1/65535, about 0.000015, so a centred stick read as plain 0 would
    // fail.
    for (const Figure& f : figures) EXPECT_NEAR(f.value, f.expected, 1e-7f) << f.what;
    EXPECT_EQ(pads->LeftMotor(0), 65535);
    // Half strength is 0.5 * 65535 = 32767.5, and the fraction is dropped.
    EXPECT_EQ(pads->RightMotor(0), 32767);

    // Pulled out: the next frame's read loses it, once.
    pads->Unplug(id);
    Gamepad_Update();
    Gamepad_Update();
    Gamepad_OnDeviceChange();
    EXPECT_FALSE(pad->IsConnected());
    EXPECT_STREQ(pad->Description(), "");
    EXPECT_EQ(Events(), (std::vector<std::string>{"gamepad discovered 0", "gamepad lost 0"}));
}

TEST_F(GamepadDevicesTest, DirectInputFiguresAxisOrderPovSectorsAndGuid) {
    const int32_t id = pads->Plug(Stick());
    Start();
    Gamepad* pad = Gamepad_Get(4);
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(pad->IsConnected()) << "connected at its first poll";
    // Vendor 0x0F30 and product 0x010A appear with their low bytes first, as 300f and 0a01.
    EXPECT_STREQ(pad->GetGUID(), "03000000300f00000a01000000000000");
    EXPECT_STREQ(pad->Description(), "Test Stick");
    EXPECT_NE(debug.text.find("No gamepad mapping found for GUID 03000000300f00000a01000000000000\n"),
              std::string::npos);

    // Listed slider, X, Rz, Y: numbered X, Y, Rz, slider.
    pads->SetAxis(id, 0, 400);    // slider
    pads->SetAxis(id, 1, -1000);  // X
    pads->SetAxis(id, 2, 250);    // Rz
    pads->SetAxis(id, 3, 1000);   // Y
    pads->SetButton(id, 2, true);
    Gamepad_Update();
    ASSERT_TRUE(pad->IsConnected());
    EXPECT_EQ(Events(), std::vector<std::string>{"gamepad discovered 4"});
    EXPECT_EQ(pad->ButtonCount(), 4);
    EXPECT_EQ(pad->AxisCount(), 4);
    EXPECT_EQ(pad->HatCount(), 1);
    // DirectInput axes run from -1000 to 1000 and are divided by 1000. The values follow the pad's
    // own numbering, so the slider's 400 arrives last, as 0.4.
    EXPECT_FLOAT_EQ(pad->AxisValue(0), -1.0f);
    EXPECT_FLOAT_EQ(pad->AxisValue(1), 1.0f);
    EXPECT_FLOAT_EQ(pad->AxisValue(2), 0.25f);
    EXPECT_FLOAT_EQ(pad->AxisValue(3), 0.4f);
    EXPECT_TRUE(pad->ButtonDown(2));

    // Angles are in hundredths of a degree and go to the nearest of eight directions. The hat
    // value adds 1 for up, 2 for right, 4 for down and 8 for left, so 4500 gives 1 + 2 = 3. From
    // 33750 on, the nearest direction is up again, so the sector has to wrap round to 1. The last
    // two values share a low word of 0xFFFF, which means centred and gives 0.
    const struct {
        uint32_t pov;
        int32_t hat;
    } sectors[] = {{0, 1},     {4500, 3},  {9000, 2},  {13500, 6},  {18000, 4},      {22500, 12},
                   {27000, 8}, {31500, 9}, {33750, 1}, {35999, 1},  {0xFFFFFFFFu, 0}, {0x0001FFFFu, 0}};
    for (const auto& s : sectors) {
        pads->SetPov(id, 0, s.pov);
        // A new angle reaches the pad at its next poll, so each row needs a frame of its own.
        Gamepad_Update();
        EXPECT_EQ(pad->HatValue(0), s.hat) << "POV " << s.pov;
    }
}

TEST_F(GamepadDevicesTest, NothingChangesWhileTheWindowIsNotInFront) {
    const int32_t xbox = pads->Plug(Xbox360());
    const int32_t stick = pads->Plug(Stick());
    Start();
    XInputPadState state;
    state.buttons = PADS_XINPUT_A;
    pads->SetXInputState(xbox, state);
    pads->SetButton(stick, 0, true);
    // Exactly one frame, so that both buttons are newly pressed. A second one would turn them into
    // held buttons and the checks below would fail.
    Gamepad_Update();
    Gamepad* xpad = Gamepad_Get(0);
    Gamepad* dpad = Gamepad_Get(4);
    ASSERT_TRUE(xpad->ButtonPressed(12));
    ASSERT_TRUE(dpad->ButtonPressed(0));
    // Taken as a baseline, because frames in front may already have sent vibration.
    const int32_t sends = pads->MotorSends();

    Front() = false;
    // Both buttons are let go while the window is behind, so any read that got through would show.
    pads->SetXInputState(xbox, XInputPadState{});
    pads->SetButton(stick, 0, false);
    // Several frames, since even one step of the button history would end the pressed state.
    for (int32_t frame = 0; frame < 3; ++frame) Gamepad_Update();
    EXPECT_TRUE(xpad->ButtonPressed(12)) << "neither current nor previous values move";
    EXPECT_TRUE(dpad->ButtonPressed(0));
    EXPECT_TRUE(dpad->IsConnected()) << "access denied is not a lost device";
    EXPECT_EQ(pads->MotorSends(), sends) << "no vibration while in the background";

    Front() = true;
    Gamepad_Update();
    // The pads still remember the buttons as down, so the release made in the background shows up
    // as an edge in the first frame back.
    EXPECT_TRUE(xpad->ButtonReleased(12));
    EXPECT_TRUE(dpad->ButtonReleased(0));
}

TEST_F(GamepadDevicesTest, DeviceChangesTakeAndGiveBackPoolPads) {
    Start();
    const int32_t first = pads->Plug(Stick());
    pads->Plug(Stick());
    EXPECT_EQ(DInput_DeviceCount(), 0) << "found only by a device change";
    Gamepad_OnDeviceChange();
    // A device change sets the DirectInput pads up, but they count as connected after their first
    // poll.
    Gamepad_Update();
    ASSERT_TRUE(Gamepad_Get(4)->IsConnected());
    ASSERT_TRUE(Gamepad_Get(5)->IsConnected());
    EXPECT_STREQ(Gamepad_Get(5)->Description(), "Test Stick");
    EXPECT_EQ(Gamepad_Get(5)->ButtonCount(), 4);

    // Which pad serves which device: the first set up took pool pad 0.
    pads->SetButton(first, 1, true);
    Gamepad_Update();
    // The test does not assume which of the two equal devices was set up first. It presses a
    // button on one and looks for the slot that shows it.
    const int32_t firstSlot = Gamepad_Get(4)->ButtonDown(1) ? 4 : 5;
    // If neither slot showed the button, the line above would have settled on 5, and this check
    // catches that.
    EXPECT_TRUE(Gamepad_Get(firstSlot)->ButtonDown(1));

    Events().clear();
    pads->Unplug(first);
    Gamepad_OnDeviceChange();
    Gamepad_Update();
    EXPECT_EQ(Events(), std::vector<std::string>{"gamepad lost " + std::to_string(firstSlot)});
    // The unplugged device must also have been closed, leaving the other one open.
    EXPECT_EQ(pads->OpenDevices(), 1);

    // The next controller takes the pad just freed.
    pads->Plug(Xbox360());
    NullPadDescription other = Stick();
    other.name = "Other Stick";
    pads->Plug(other);
    Events().clear();
    Gamepad_OnDeviceChange();
    Gamepad_Update();
    // The Xbox controller goes to the XInput slot and does not use up the freed pool pad. Its
    // event comes first.
    EXPECT_EQ(Events(), (std::vector<std::string>{"gamepad discovered 0", "gamepad discovered " + std::to_string(firstSlot)}));
    EXPECT_STREQ(Gamepad_Get(firstSlot)->Description(), "Other Stick");
}

TEST_F(GamepadDevicesTest, AMappedDeviceReadsTheStandardLayoutThenItsUnboundInputs) {
    const std::string row = "03000000300f00000a01000000000000,Mapped Stick,a:b2,b:b0,leftx:a0,lefty:a1,\n";
    // Added before Start, so that the row is there when the device is set up and its GUID looked
    // up.
    ASSERT_EQ(GamepadMapping_AddFromText(row.c_str(), row.size()), 1);
    const int32_t id = pads->Plug(Stick());
    Start();
    Gamepad* pad = Gamepad_Get(4);
    ASSERT_NE(pad->Mapping(), nullptr);
    EXPECT_STREQ(pad->Description(), "Mapped Stick");
    pads->SetButton(id, 2, true);
    pads->SetButton(id, 3, true);
    pads->SetAxis(id, 2, 500);  // Rz, unbound: after the four standard axes
    Gamepad_Update();
    // The row uses raw buttons 2 and 0. The unbound ones follow the 28 standard buttons in raw
    // order: raw 1 becomes 28 and raw 3 becomes 29.
    EXPECT_EQ(pad->ButtonCount(), 28 + 2) << "raw buttons 1 and 3 are unbound";
    EXPECT_EQ(pad->AxisCount(), 4 + 2) << "raw axes 2 and 3 are unbound";
    EXPECT_EQ(pad->HatCount(), 0) << "the hats of a mapped pad are not touched";
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButtonCode(4, 0x8001))) << "its a button is standard button 0";
    // The row binds b to raw button 0, which was not pressed.
    EXPECT_FALSE(pad->ButtonDown(Gamepad_MapButtonCode(4, 0x8002)));
    EXPECT_TRUE(pad->ButtonDown(29)) << "raw button 3, the second unbound one";
    // Raw axis 2 is the first unbound one, so it comes right after standard axes 0 to 3.
    EXPECT_FLOAT_EQ(pad->AxisValue(4), 0.5f);

    // A pad's own mapping, and back to the raw layout without one.
    pad->RemoveMapping();
    Gamepad_Update();
    EXPECT_EQ(pad->ButtonCount(), 4);
    // Raw button 2 has been held throughout and is found under its raw number again.
    EXPECT_TRUE(pad->ButtonDown(2));
}

TEST_F(GamepadDevicesTest, ALostDeviceDisconnectsAndLogsEachFrameWithoutHanging) {
    const int32_t id = pads->Plug(Stick());
    Start();
    Gamepad_Update();
    ASSERT_TRUE(Gamepad_Get(4)->IsConnected());
    output.text.clear();
    // No device change follows, so the device stays in the list and is tried again in each frame.
    pads->Unplug(id);
    Gamepad_Update();
    Gamepad_Update();
    EXPECT_FALSE(Gamepad_Get(4)->IsConnected());
    EXPECT_EQ(output.text, "Lost device -> Test Stick - 8007001e\nLost device -> Test Stick - 8007001e\n");
    // The log line repeats with every failed frame, but the lost event is posted when the pad
    // changes from connected to not connected.
    EXPECT_EQ(Events(), (std::vector<std::string>{"gamepad discovered 4", "gamepad lost 4"}));
}

TEST_F(GamepadDevicesTest, WithoutDirectInputTheTableHasFourSlotsAndNoDeviceIsRead) {
    // Has to be set before Start, which sizes the pad table: four XInput slots and no DirectInput
    // pool.
    g_CommandLineOptions.noDirectInput = true;
    pads->Plug(Stick());
    Start();
    EXPECT_EQ(Gamepad_Count(), 4);
    EXPECT_EQ(DInput_DeviceCount(), 0);
    // The option must also hold for later device changes, not just for the first scan.
    Gamepad_OnDeviceChange();
    EXPECT_EQ(DInput_DeviceCount(), 0);
}

TEST_F(GamepadDevicesTest, WithoutXInputTheWarningComesOnce) {
    // Must come before Start, which is where XInput is loaded.
    pads->SetXInputAvailable(false);
    pads->Plug(Xbox360());
    Start();
    EXPECT_FALSE(XInput_IsLoaded());
    EXPECT_FALSE(Gamepad_Get(0)->IsConnected());
    XInput_WarnMissing();
    XInput_WarnMissing();
    // The first and last places of the text are equal when it appears once, but also when it is
    // absent, since both searches then return npos. The check after this one rules that out.
    EXPECT_EQ(debug.text.find("!!!!! xinput1_3.dll not found. Gamepad support disabled"),
              debug.text.rfind("!!!!! xinput1_3.dll not found. Gamepad support disabled"));
    EXPECT_NE(debug.text.find("!!!!! xinput1_3.dll not found. Gamepad support disabled"), std::string::npos);
}

}  // namespace

}  // namespace gamepad_devices_test
