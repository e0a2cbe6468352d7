// Mouse and pointer input from window messages to what scripts read:
// buttons per frame, mouse_button and mouse_lastbutton, the wheel, device
// positions in window, room and GUI space, the mouse lock, the clears, and
// touch pointers as devices 0..9.
#include <string>
#include <vector>

#include "input_test_support.h"

namespace input_test {
namespace {

using MouseTest = InputTest;

// "D", "P" and "R" for a button of a device; "-" none.
std::string ButtonFlags(int32_t button, int32_t device = 0) {
    std::string flags;
    if (CallReal("device_mouse_check_button", device, button) != 0.0) flags += 'D';
    if (CallReal("device_mouse_check_button_pressed", device, button) != 0.0) flags += 'P';
    if (CallReal("device_mouse_check_button_released", device, button) != 0.0) flags += 'R';
    // The mouse_check_button functions take no device argument, so they can only be compared for
    // device 0. Every device-0 call of this helper therefore tests both families of built-ins.
    if (device == 0) {
        // The device-0 built-ins agree with the device_mouse ones.
        std::string mouse;
        if (CallReal("mouse_check_button", button) != 0.0) mouse += 'D';
        if (CallReal("mouse_check_button_pressed", button) != 0.0) mouse += 'P';
        if (CallReal("mouse_check_button_released", button) != 0.0) mouse += 'R';
        EXPECT_EQ(mouse, flags) << "button " << button;
    }
    return flags.empty() ? "-" : flags;
}

// One step of a button sequence: the messages sent before the frame runs, in order, and the
// ButtonFlags text expected after it.
struct ButtonFrame {
    const char* messages;  // d down, u up
    const char* expected;
};

TEST_F(MouseTest, ButtonStatesPerFrame) {
    struct Case {
        const char* name;
        int32_t button;
        std::vector<ButtonFrame> frames;
    };
    // Held is the state at the end of the messages, so "du" is never seen as held, and it reports
    // the release without a press. "ud" on a held button ends held and reports both edges, "DPR".
    // An empty message string is a frame in which nothing arrives.
    const Case cases[] = {
        {"left held over frames", 1, {{"d", "DP"}, {"", "D"}, {"u", "R"}, {"", "-"}}},
        {"left pressed and released between frames", 1, {{"du", "R"}, {"", "-"}}},
        {"left released and pressed again between frames", 1, {{"d", "DP"}, {"ud", "DPR"}, {"u", "R"}}},
        {"right held", 2, {{"d", "DP"}, {"", "D"}, {"u", "R"}, {"", "-"}}},
        {"middle pressed and released between frames", 3, {{"du", "R"}}},
        {"first extra button", 4, {{"d", "DP"}, {"u", "R"}}},
        {"second extra button", 5, {{"d", "DP"}, {"", "D"}, {"u", "R"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row can end with its button still held or just released, so state is
        // cleared and a frame run before the first step.
        IO_ClearAll();
        Frame();
        int frame = 0;
        for (const ButtonFrame& f : c.frames) {
            for (const char m : std::string(f.messages)) {
                if (m == 'd') ButtonDown(c.button, 5, 6);
                if (m == 'u') ButtonUp(c.button, 5, 6);
            }
            Frame();
            EXPECT_EQ(ButtonFlags(c.button), f.expected) << "frame " << frame++;
        }
    }
}

// Follows two buttons that overlap. mouse_button takes the newest press, 2 and then 1, and drops
// to 0 when button 1 goes up although 2 is still down, so it can't be used to tell whether some
// button is held. mouse_lastbutton keeps 1 through the release.
TEST_F(MouseTest, ButtonVariablesAndRule) {
    ButtonDown(2);
    Frame();
    EXPECT_EQ(GetReal("mouse_button"), 2);
    EXPECT_EQ(GetReal("mouse_lastbutton"), 2);
    ButtonDown(1);
    Frame();
    EXPECT_EQ(GetReal("mouse_button"), 1);
    EXPECT_EQ(GetReal("mouse_lastbutton"), 1);
    ButtonUp(1);
    Frame();
    EXPECT_EQ(GetReal("mouse_button"), 0) << "any button going up";
    EXPECT_EQ(GetReal("mouse_lastbutton"), 1);

    // For the check functions -1 means any button and 0 means no button. Other codes outside 1..5,
    // here 6 and -2, give 0 rather than an error.
    struct Case {
        double button;
        double expected;
    };
    // Button 2 is still held.
    for (const Case c : {Case{-1, 1}, Case{0, 0}, Case{2, 1}, Case{1, 0}, Case{6, 0}, Case{-2, 0}}) {
        EXPECT_EQ(CallReal("mouse_check_button", c.button), c.expected) << c.button;
    }
    // The any-button code looks at one device only: device 0 has button 2 held, device 1 has
    // nothing.
    EXPECT_EQ(CallReal("device_mouse_check_button", 0, -1), 1);
    EXPECT_EQ(CallReal("device_mouse_check_button", 1, -1), 0) << "another device";
    // With the last button up the two special codes swap their answers, and -1 also works for the
    // released check.
    ButtonUp(2);
    Frame();
    EXPECT_EQ(CallReal("mouse_check_button", 0), 1) << "none held";
    EXPECT_EQ(CallReal("mouse_check_button", -1), 0);
    EXPECT_EQ(CallReal("mouse_check_button_released", -1), 1);

    // Both variables can be written by scripts, but mouse_lastbutton drops 7 and keeps the 1 from
    // the earlier press. A value written to mouse_button lasts only until the next frame.
    Set("mouse_button", Real(0));
    Set("mouse_lastbutton", Real(7));
    EXPECT_EQ(GetReal("mouse_lastbutton"), 1) << "only 1..5 are stored";
    Set("mouse_button", Real(2.6));
    EXPECT_EQ(GetReal("mouse_button"), 3) << "rounded";
    Frame();
    EXPECT_EQ(GetReal("mouse_button"), 0) << "the frame rebuilds it";
}

// Deltas count 120 per notch. The up and down flags only say that some movement went that way in
// the frame, so half a notch sets one as fully as two notches do. The notch count is the signed
// sum: 120 and -120 set both flags and leave 0.
TEST_F(MouseTest, Wheel) {
    struct Case {
        const char* name;
        std::vector<int32_t> deltas;
        double up;
        double down;
        float notches;
    };
    const Case cases[] = {
        {"one notch up", {120}, 1, 0, 1.0f},
        {"one notch down", {-120}, 0, 1, -1.0f},
        {"two messages in one frame", {120, 120}, 1, 0, 2.0f},
        {"one message of two notches", {240}, 1, 0, 2.0f},
        {"half a notch", {60}, 1, 0, 0.5f},
        {"up and down in one frame", {120, -120}, 1, 1, 0.0f},
        {"nothing", {}, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deltas of one row all arrive before a single frame, so they add up: 120 and 120 give 2
        // notches.
        for (int32_t delta : c.deltas) Wheel(delta);
        Frame();
        EXPECT_EQ(CallReal("mouse_wheel_up"), c.up);
        EXPECT_EQ(CallReal("mouse_wheel_down"), c.down);
        EXPECT_FLOAT_EQ(IO_WheelDeltaY(0), c.notches);
        EXPECT_FLOAT_EQ(IO_WheelDeltaX(0), 0.0f);
        // A frame without wheel messages has to bring everything back to zero; this also leaves
        // the next row a clean start.
        Frame();
        EXPECT_EQ(CallReal("mouse_wheel_up"), 0) << "one frame only";
        EXPECT_EQ(CallReal("mouse_wheel_down"), 0);
        EXPECT_FLOAT_EQ(IO_WheelDeltaY(0), 0.0f);
    }
    // Device numbers outside 0..9 are answered with false or 0, on both sides of the range.
    EXPECT_FALSE(IO_WheelUp(10));
    EXPECT_EQ(IO_WheelDeltaY(-1), 0.0f);
}

TEST_F(MouseTest, Positions) {
    Move(30, 41);
    EXPECT_EQ(CallReal("device_mouse_raw_x", 0.0), 0) << "seen from the next frame";
    Frame();
    struct Case {
        const char* builtin;
        double device;
        double expected;
    };
    // Without a room hook the room position equals the window position, 30 and 41. Devices 10 and
    // -1 don't exist and read as 0 here, unlike the GUI functions below, which return undefined.
    const Case cases[] = {
        {"device_mouse_raw_x", 0, 30}, {"device_mouse_raw_y", 0, 41}, {"device_mouse_raw_x", 10, 0},
        {"device_mouse_raw_y", -1, 0}, {"device_mouse_x", 0, 30},     {"device_mouse_y", 0, 41},
        {"device_mouse_x", 10, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CallReal(c.builtin, c.device), c.expected) << c.builtin << c.device;

    // GUI space through the window-to-GUI transform: scale 0.5, offset (3, -2).
    const float transform[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 3, -2, 0, 1};
    // Elements 0 and 5 hold the scale, 12 and 13 the offset. x is 30 * 0.5 + 3 = 18, and y is 41 *
    // 0.5 - 2 = 18.5, which is floored.
    Input_SetTransform(transform);
    EXPECT_EQ(CallReal("device_mouse_x_to_gui", 0.0), 18.0);
    EXPECT_EQ(CallReal("device_mouse_y_to_gui", 0.0), 18.0) << "18.5 floored";
    const RValue noDevice10 = Call("device_mouse_x_to_gui", {Real(10)});
    EXPECT_EQ(RValue_Kind(&noDevice10), VALUE_UNDEFINED) << "no device 10";
    const RValue noDeviceMinus1 = Call("device_mouse_y_to_gui", {Real(-1)});
    EXPECT_EQ(RValue_Kind(&noDeviceMinus1), VALUE_UNDEFINED);

    // Room positions come from the rooms' hook when there is one.
    InputHooks hooks = RecordingHooks();
    // The answer depends on the device, so 300.25 proves that device 3 was passed on. The fraction
    // and the negative y show that room positions are neither rounded nor clamped, unlike GUI
    // ones.
    hooks.mouseRoomPosition = [](int32_t device, double* x, double* y) {
        *x = device * 100.0 + 0.25;
        *y = -1.5;
    };
    IO_SetHooks(hooks);
    EXPECT_EQ(CallReal("device_mouse_x", 3.0), 300.25);
    EXPECT_EQ(CallReal("device_mouse_y", 3.0), -1.5);

    // A game that reads the cursor every frame ignores the move messages.
    g_platform.cursorReadable = true;
    g_platform.cursorX = 7;
    g_platform.cursorY = 8;
    // The message disagrees with the readable cursor on purpose: the frame must end at (7, 8), not
    // (99, 99).
    Move(99, 99);
    Frame();
    EXPECT_EQ(CallReal("device_mouse_raw_x", 0.0), 7);
    EXPECT_EQ(CallReal("device_mouse_raw_y", 0.0), 8);
}

// Unlocked, the delta is the position of this frame minus that of the last one: 15 - 10 = 5 and 7
// - 10 = -3. Locked, it is measured from the window centre instead, and the cursor is sent back
// there.
TEST_F(MouseTest, MouseDelta) {
    Move(10, 10);
    Frame();
    Move(15, 7);
    Frame();
    EXPECT_EQ(IO_GetMouseDeltaX(), 5);
    EXPECT_EQ(IO_GetMouseDeltaY(), -3);
    Frame();
    EXPECT_EQ(IO_GetMouseDeltaX(), 0) << "no movement";
    EXPECT_TRUE(g_platform.warps.empty());

    // Locked to the centre of a 201 x 100 window: (100, 50).
    g_platform.locked = true;
    g_platform.windowW = 201;
    g_platform.windowH = 100;
    // The warm-up makes ten frames report no movement, so the jump from wherever the cursor was to
    // the centre doesn't reach the game. The cursor is still warped in those frames, which is why
    // 11 warps are expected below.
    IO_BeginMouseLockWarmUp();
    Move(130, 45);
    for (int frame = 0; frame < 10; ++frame) {
        Frame();
        EXPECT_EQ(IO_GetMouseDeltaX(), 0) << "warm-up frame " << frame;
        EXPECT_EQ(IO_GetMouseDeltaY(), 0) << "warm-up frame " << frame;
    }
    // The eleventh frame is the first to count. No message has moved the mouse since (130, 45), so
    // the delta is 130 - 100 = 30 and 45 - 50 = -5. The odd width 201 halves to 100.
    Frame();
    EXPECT_EQ(IO_GetMouseDeltaX(), 30);
    EXPECT_EQ(IO_GetMouseDeltaY(), -5);
    ASSERT_EQ(g_platform.warps.size(), 11u) << "warped back every frame";
    EXPECT_EQ(g_platform.warps.back(), std::make_pair(100, 50));
}

// A clear makes the game forget a button that is physically still down. That must not look like a
// release, neither at once nor in later frames, while the real button-up message that follows
// still has to count.
TEST_F(MouseTest, ClearsForgetButtonsWithoutReleases) {
    struct Case {
        const char* name;
        void (*clear)();
        // How many times the clear runs the message pump: once for the script functions, not at
        // all for a focus change.
        int32_t pumps;
    };
    const Case cases[] = {
        {"mouse_clear of the left button", [] { Call("mouse_clear", {Real(1)}); }, 1},
        {"mouse_clear of every button", [] { Call("mouse_clear", {Real(-1)}); }, 1},
        {"io_clear", [] { Call("io_clear"); }, 1},
        {"focus change", [] { FocusChange(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IO_ClearAll();
        Frame();
        // Counting starts here so that only the clear itself is measured, not the setup before it.
        g_platform.messagePumps = 0;
        ButtonDown(1, 4, 4);
        Frame();
        ASSERT_EQ(ButtonFlags(1), "DP");
        c.clear();
        EXPECT_EQ(g_platform.messagePumps, c.pumps);
        EXPECT_EQ(ButtonFlags(1), "-") << "forgotten at once";
        Frame();
        EXPECT_EQ(ButtonFlags(1), "-") << "the next frame raises no release";
        Frame();
        EXPECT_EQ(ButtonFlags(1), "-");
        // The button was already forgotten, so this "R" comes from the message alone, with no held
        // state before it.
        ButtonUp(1, 4, 4);
        Frame();
        EXPECT_EQ(ButtonFlags(1), "R") << "letting go still raises a release";
        ButtonDown(1, 4, 4);
        Frame();
        EXPECT_EQ(ButtonFlags(1), "DP") << "and the next press counts";
        // Leaves the button up for the next row; the clear and frame at the top of the loop take
        // in this release.
        ButtonUp(1, 4, 4);
    }
}

// A clear touches only the button it names. No frame runs between the press and the checks, so
// button 3 must still show its press as well as being held. Code 9 does nothing, and -1 takes all
// buttons.
TEST_F(MouseTest, MouseClearNamesButtons) {
    ButtonDown(2);
    ButtonDown(3);
    Frame();
    Call("mouse_clear", {Real(2)});
    EXPECT_EQ(ButtonFlags(2), "-");
    EXPECT_EQ(ButtonFlags(3), "DP");
    Call("mouse_clear", {Real(9)});
    EXPECT_EQ(ButtonFlags(3), "DP") << "no button 9";
    Call("mouse_clear", {Real(-1)});
    EXPECT_EQ(ButtonFlags(3), "-");
    Frame();
    EXPECT_EQ(CallReal("mouse_check_button", -1), 0);
}

TEST_F(MouseTest, TouchPointersAreDevices) {
    Move(100, 100);
    Frame();
    // A finger on slot 0 while the mouse holds no slot: the mouse position
    // goes to no device and device 0 follows the finger.
    FingerDown(0, 5, 10, 20);
    Frame();
    EXPECT_EQ(ButtonFlags(1, 0), "DP");
    EXPECT_EQ(CallReal("device_mouse_raw_x", 0.0), 10);
    EXPECT_EQ(CallReal("device_mouse_raw_y", 0.0), 20);
    // Moving a finger changes the position only: the device stays held and raises no second press.
    FingerMove(0, 15, 25);
    Frame();
    EXPECT_EQ(ButtonFlags(1, 0), "D");
    EXPECT_EQ(CallReal("device_mouse_raw_x", 0.0), 15);

    // A second finger is device 1.
    FingerDown(1, 6, 50, 60);
    Frame();
    EXPECT_EQ(ButtonFlags(1, 1), "DP");
    EXPECT_EQ(ButtonFlags(1, 0), "D");
    EXPECT_EQ(CallReal("device_mouse_raw_x", 1.0), 50);

    // The fingers end separately: lifting the first releases device 0 and leaves device 1 held.
    FingerUp(0);
    Frame();
    EXPECT_EQ(ButtonFlags(1, 0), "R");
    EXPECT_EQ(ButtonFlags(1, 1), "D");
    FingerUp(1);
    Frame();
    EXPECT_EQ(ButtonFlags(1, 1), "R");
    Frame();
    EXPECT_EQ(ButtonFlags(1, 1), "-");
    EXPECT_EQ(CallReal("device_mouse_raw_x", 0.0), 100) << "the mouse has device 0 again";

    // Slots from 10 on belong to no device.
    FingerDown(10, 9, 1, 1);
    Frame();
    for (int32_t device = 0; device < IO_POINTER_DEVICES; ++device) EXPECT_EQ(ButtonFlags(1, device), "-");
}

// A left press with the mouse takes a pointer slot, the first free one, and the slot number
// becomes its device number. With a finger on slot 0 the mouse is therefore device 1, and the two
// keep separate buttons and positions.
TEST_F(MouseTest, LeftButtonTakesTheFirstFreeSlot) {
    FingerDown(0, 5, 10, 20);
    Move(70, 80);
    ButtonDown(1, 70, 80);
    // The slot is taken when the message arrives, before any frame; the frame then turns pressed
    // into held.
    EXPECT_EQ(g_pointers[1].state, IO_POINTER_PRESSED);
    EXPECT_EQ(g_pointers[1].pointerId, 0);
    Frame();
    EXPECT_EQ(g_pointers[1].state, IO_POINTER_HELD) << "the mouse's slot is held";
    EXPECT_EQ(ButtonFlags(1, 1), "DP") << "the mouse is device 1";
    EXPECT_EQ(CallReal("device_mouse_raw_x", 1.0), 70);
    EXPECT_EQ(ButtonFlags(1, 0), "DP") << "the finger";
    EXPECT_EQ(CallReal("device_mouse_raw_x", 0.0), 10);
    Move(72, 81);
    Frame();
    EXPECT_EQ(g_pointers[1].x, 72) << "the slot follows the mouse";
    EXPECT_EQ(CallReal("device_mouse_raw_y", 1.0), 81);
    // The slot is free again as soon as the button-up message is handled, yet the next frame must
    // still report the release on device 1. The finger on device 0 is not affected.
    ButtonUp(1, 72, 81);
    EXPECT_EQ(g_pointers[1].state, IO_POINTER_FREE);
    Frame();
    EXPECT_EQ(ButtonFlags(1, 1), "R");
    EXPECT_EQ(ButtonFlags(1, 0), "D");
}

}  // namespace
}  // namespace input_test
