// Keyboard input from window messages to what scripts read: per-frame held,
// pressed and released states, the generic and side modifier keys,
// keyboard_key and keyboard_lastkey, the key map, the clears, and the
// keyboard built-ins.
#include <string>
#include <vector>

#include "input_test_support.h"

namespace input_test {
namespace keyboard_tests {
namespace {

using KeyboardTest = InputTest;

// "D", "P" and "R" for the key's held, pressed and released states; "-" none.
std::string KeyFlags(int32_t vk) {
    // The letters are added in the fixed order D, P, R, so expected strings must keep it ("DPR",
    // not "RDP"). The whole string is compared, so a state that is missing from the expected text
    // is checked to be off as well.
    std::string flags;
    // The code passes through the key argument rule of the built-ins, where 0 asks for no key and
    // 1 for any key. Use this helper only with codes of real keys.
    if (CallReal("keyboard_check", vk) != 0.0) flags += 'D';
    if (CallReal("keyboard_check_pressed", vk) != 0.0) flags += 'P';
    if (CallReal("keyboard_check_released", vk) != 0.0) flags += 'R';
    return flags.empty() ? "-" : flags;
}

// Messages of one key before a frame: d down, r auto-repeat down, u up.
void SendKeyMessages(int32_t vk, const std::string& messages) {
    // No frame runs between the letters, so a string such as "dud" reaches the input layer as
    // three messages within one frame. An empty string sends nothing.
    for (char m : messages) {
        if (m == 'd') KeyDown(vk);
        if (m == 'r') KeyDown(vk, true);
        if (m == 'u') KeyUp(vk);
    }
}

// The messages go in before one frame, and the expected text is what KeyFlags gives after it. A
// step with empty messages shows what a frame alone changes: "DP" becomes "D", "R" becomes "-".
struct FrameStep {
    const char* messages;
    const char* expected;
};

struct KeySequence {
    const char* name;
    std::vector<FrameStep> frames;
};

// Held follows the last message, while pressed and released collect what happened since the
// previous frame. With "dud" the key ends down, was pressed and was let go, hence "DPR". A down
// while already held adds no second press, and an up counts as a release only if the key was down.
TEST_F(KeyboardTest, KeyStatesPerFrame) {
    const KeySequence cases[] = {
        {"held over frames", {{"d", "DP"}, {"", "D"}, {"r", "D"}, {"u", "R"}, {"", "-"}}},
        {"pressed and released between frames", {{"du", "PR"}, {"", "-"}}},
        {"auto-repeat never presses again", {{"d", "DP"}, {"rr", "D"}, {"rr", "D"}}},
        {"a repeat without a press holds only", {{"r", "D"}, {"u", "R"}}},
        {"a second down while held", {{"d", "DP"}, {"d", "D"}}},
        {"up without down raises no release", {{"u", "-"}}},
        {"press, release, press in one frame", {{"dud", "DPR"}, {"u", "R"}}},
    };
    for (const KeySequence& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases end with A still held, such as the auto-repeat one. Without the clear and its
        // frame, the next case's lone repeat would start from a held key instead of an idle one.
        IO_ClearAll();
        Frame();
        int frame = 0;
        for (const FrameStep& step : c.frames) {
            SendKeyMessages(VK_A, step.messages);
            Frame();
            EXPECT_EQ(KeyFlags(VK_A), step.expected) << "frame " << frame++;
        }
    }
}

// Control and alt arrive as the generic key and then as their side.
TEST_F(KeyboardTest, ControlArrivesAsGenericAndSideKey) {
    struct Case {
        int32_t side;
        int32_t other;
    };
    // The two rounds run without a clear in between. The second can start only because the first
    // lets both codes go and then runs a frame in which their released state expires.
    for (const Case c : {Case{VK_LCONTROL, VK_RCONTROL}, Case{VK_RCONTROL, VK_LCONTROL}}) {
        SCOPED_TRACE(c.side);
        KeyDown(VK_CONTROL);
        KeyDown(c.side);
        Frame();
        EXPECT_EQ(KeyFlags(VK_CONTROL), "DP");
        EXPECT_EQ(KeyFlags(c.side), "DP");
        // Only the side that sent a message may change; the generic code must not spread to the
        // opposite side.
        EXPECT_EQ(KeyFlags(c.other), "-");
        KeyUp(VK_CONTROL);
        KeyUp(c.side);
        Frame();
        EXPECT_EQ(KeyFlags(VK_CONTROL), "R");
        EXPECT_EQ(KeyFlags(c.side), "R");
        Frame();
        // Code 1 asks for any key, so this one call would also catch a state left behind in a code
        // the test does not name.
        EXPECT_EQ(CallReal("keyboard_check", 1.0), 0.0) << "nothing held";
    }
}

// Shift arrives only as 16; its sides come from the live key state.
TEST_F(KeyboardTest, ShiftSidesFollowTheLiveKeyState) {
    // One frame of a shift case. The live value is a two-bit mask, so 3 means both sides are held,
    // and it can change without a message, as when one of two held shifts is let go.
    struct ShiftFrame {
        const char* messages;  // d: shift down, r: repeat, u: up, c: focus change
        int32_t live;          // 1: left side held, 2: right side held
        const char* shift;
        const char* left;
        const char* right;
    };
    struct Case {
        const char* name;
        std::vector<ShiftFrame> frames;
    };
    // In "both sides" the live mask drops from 3 to 1 without a message: the right side alone
    // reads "R", while the generic key and the left side stay "D". The next frame brings the up
    // message with mask 0, so those two read "R" and the right side is already back to "-".
    const Case cases[] = {
        {"left side",
         {{"d", 1, "DP", "DP", "-"}, {"r", 1, "D", "D", "-"}, {"u", 0, "R", "R", "-"}, {"", 0, "-", "-", "-"}}},
        {"right side", {{"d", 2, "DP", "-", "DP"}, {"", 2, "D", "-", "D"}, {"u", 0, "R", "-", "R"}}},
        {"both sides", {{"d", 3, "DP", "DP", "DP"}, {"", 1, "D", "D", "R"}, {"u", 0, "R", "R", "-"}}},
        // After a focus change the generic key is forgotten; a side the system
        // still reports held is not held here and is never released.
        {"side held after a focus change",
         {{"d", 1, "DP", "DP", "-"}, {"c", 1, "-", "-", "-"}, {"", 1, "-", "-", "-"}, {"", 0, "-", "-", "-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reported side keys live in the shared platform record, which IO_ClearAll is not
        // relied on to reset. They are zeroed before the frame so that it sees no side held from
        // the previous case.
        IO_ClearAll();
        g_platform.keyState[VK_LSHIFT] = 0;
        g_platform.keyState[VK_RSHIFT] = 0;
        Frame();
        int frame = 0;
        for (const ShiftFrame& f : c.frames) {
            SCOPED_TRACE(frame++);
            // The live state is set before the messages and the frame, because the sides are
            // worked out from it and no message carries them.
            g_platform.keyState[VK_LSHIFT] = (f.live & 1) ? KEY_HELD : 0;
            g_platform.keyState[VK_RSHIFT] = (f.live & 2) ? KEY_HELD : 0;
            for (const char m : std::string(f.messages)) {
                if (m == 'd') KeyDown(VK_SHIFT);
                if (m == 'r') KeyDown(VK_SHIFT, true);
                if (m == 'u') KeyUp(VK_SHIFT);
                if (m == 'c') FocusChange();
            }
            Frame();
            EXPECT_EQ(KeyFlags(VK_SHIFT), f.shift);
            EXPECT_EQ(KeyFlags(VK_LSHIFT), f.left);
            EXPECT_EQ(KeyFlags(VK_RSHIFT), f.right);
        }
    }
}

// keyboard_key returns to the key held before the one let go.
TEST_F(KeyboardTest, CurrentAndLastKey) {
    struct Message {
        int32_t vk;
        char kind;  // d down, r repeat, u up
    };
    struct Case {
        const char* name;
        std::vector<Message> messages;
        double key;
        double lastKey;
    };
    // The current key falls back to a key that is still down, so in "A, B, release A then B" it
    // ends at 0 rather than at A. The last key ignores releases and keeps the most recent key that
    // went down. Repeats must not enter a key twice, or releasing the repeating B would give B
    // again instead of A.
    const Case cases[] = {
        {"A, B, release B", {{VK_A, 'd'}, {VK_B, 'd'}, {VK_B, 'u'}}, VK_A, VK_B},
        {"A, B, release A then B", {{VK_A, 'd'}, {VK_B, 'd'}, {VK_A, 'u'}, {VK_B, 'u'}}, 0, VK_B},
        {"A, B, release A", {{VK_A, 'd'}, {VK_B, 'd'}, {VK_A, 'u'}}, VK_B, VK_B},
        {"A, B repeating, release B", {{VK_A, 'd'}, {VK_B, 'd'}, {VK_B, 'r'}, {VK_B, 'r'}, {VK_B, 'u'}}, VK_A, VK_B},
        {"A repeating, release A", {{VK_A, 'd'}, {VK_A, 'r'}, {VK_A, 'u'}}, 0, VK_A},
        {"one key", {{VK_A, 'd'}}, VK_A, VK_A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IO_ClearAll();
        // All messages of a case fall into one frame, so the result has to come from their order
        // and cannot be rebuilt from the held states alone.
        for (const Message& m : c.messages) {
            if (m.kind == 'u') {
                KeyUp(m.vk);
            } else {
                KeyDown(m.vk, m.kind == 'r');
            }
        }
        Frame();
        EXPECT_EQ(GetReal("keyboard_key"), c.key);
        EXPECT_EQ(GetReal("keyboard_lastkey"), c.lastKey);
        KeyUp(VK_A);
        KeyUp(VK_B);
    }
}

// Both setters take effect at once on the variable they name, but differ at the next frame. A
// written keyboard_key is lost, since the frame takes it again from the messages, where B is still
// held. A written keyboard_lastkey stays and also makes the current key 0 from the next frame on,
// even though B was never let go.
TEST_F(KeyboardTest, KeyVariableSetters) {
    KeyDown(VK_B);
    Frame();
    Set("keyboard_key", Real(300));
    EXPECT_EQ(GetReal("keyboard_key"), VK_B) << "out of range: unchanged";
    // The setter rounds, so 64.6 becomes 65. The check built-ins cut the fraction off instead:
    // KeyArgumentRule has 66.9 still meaning key 66.
    Set("keyboard_key", Real(64.6));
    EXPECT_EQ(GetReal("keyboard_key"), 65) << "rounded";
    Frame();
    EXPECT_EQ(GetReal("keyboard_key"), VK_B) << "the frame rebuilds it";

    Set("keyboard_lastkey", Real(VK_A));
    EXPECT_EQ(GetReal("keyboard_lastkey"), VK_A);
    EXPECT_EQ(GetReal("keyboard_key"), VK_B) << "this frame keeps its key";
    Frame();
    EXPECT_EQ(GetReal("keyboard_key"), 0.0) << "from the next frame on";
    EXPECT_EQ(GetReal("keyboard_lastkey"), VK_A);
    Frame();
    EXPECT_EQ(GetReal("keyboard_key"), 0.0) << "until a key goes down";
}

TEST_F(KeyboardTest, KeyMap) {
    Call("keyboard_set_map", {Real(VK_A), Real(VK_B)});
    EXPECT_EQ(CallReal("keyboard_get_map", VK_A), VK_B);
    EXPECT_EQ(CallReal("keyboard_get_map", 300), 300) << "outside 0..255: itself";
    KeyDown(VK_A);
    Frame();
    EXPECT_EQ(KeyFlags(VK_B), "DP");
    EXPECT_EQ(KeyFlags(VK_A), "-");
    EXPECT_EQ(GetReal("keyboard_key"), VK_B);
    // The up message goes through the map too. It has to arrive while A still maps to B, because B
    // is the key recorded as held.
    KeyUp(VK_A);
    Frame();
    EXPECT_EQ(KeyFlags(VK_B), "R");

    // The setter accepts a target outside 0..255; it is the later key message that gets dropped.
    // Asking for any key shows that no other code was set in its place.
    Call("keyboard_set_map", {Real(VK_A), Real(300)});
    KeyDown(VK_A);
    Frame();
    EXPECT_EQ(CallReal("keyboard_check", 1.0), 0.0) << "a key mapped outside 0..255 is dropped";

    Call("keyboard_unset_map");
    EXPECT_EQ(CallReal("keyboard_get_map", VK_A), VK_A);
    // A reads as a new press although it went down before without an up, because the dropped
    // message left no held state behind.
    KeyDown(VK_A);
    Frame();
    EXPECT_EQ(KeyFlags(VK_A), "DP");
}

// Code 1 is true if any key has the asked state, and code 0 if none has. The state is that of the
// built-in called: with B just pressed, keyboard_check_released gives 0 for code 1 and 1 for code
// 0, since nothing was released. Other codes outside 0..255 give 0.
TEST_F(KeyboardTest, KeyArgumentRule) {
    struct Case {
        const char* builtin;
        double key;
        bool bHeld;
        double expected;
    };
    // B is pressed in the frame when held.
    const Case cases[] = {
        {"keyboard_check", 0, false, 1},          {"keyboard_check", 0, true, 0},
        {"keyboard_check", 1, false, 0},          {"keyboard_check", 1, true, 1},
        {"keyboard_check", VK_B, true, 1},        {"keyboard_check", VK_A, true, 0},
        {"keyboard_check", 300, true, 0},         {"keyboard_check", -1, true, 0},
        {"keyboard_check", 66.9, true, 1},        {"keyboard_check_pressed", 1, true, 1},
        {"keyboard_check_pressed", 0, true, 0},   {"keyboard_check_pressed", 0, false, 1},
        {"keyboard_check_released", 1, true, 0},  {"keyboard_check_released", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + std::to_string(c.key) + (c.bHeld ? " B held" : ""));
        IO_ClearAll();
        if (c.bHeld) KeyDown(VK_B);
        Frame();
        EXPECT_EQ(CallReal(c.builtin, c.key), c.expected);
    }
    // This comes before the call with a string, which adds to the same list. It shows that
    // out-of-range numbers such as 300 and -1 raise no error.
    EXPECT_TRUE(g_platform.errors.empty());
    Call("keyboard_check", {Text("abc")});
    EXPECT_EQ(g_platform.errors.size(), 1u) << "a key that is not a number";
}

TEST_F(KeyboardTest, DirectCheckReadsTheLiveState) {
    struct Case {
        int32_t held;  // the one code the system reports held
        double key;
        double expected;
    };
    // Asking for any key (1) skips the low codes, so a held code 2 does not count, while 8 and 254
    // do. Asking for code 2 by itself is still answered from the live state.
    const Case cases[] = {
        {VK_A, VK_A, 1}, {VK_A, VK_B, 0}, {VK_A, 1, 1}, {8, 1, 1}, {254, 1, 1},
        {2, 1, 0},  // codes 0..7 are mouse buttons and cancel
        {2, 2, 1},       {VK_A, 300, 0}, {VK_A, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " held, key " + std::to_string(c.key));
        // Replacing the whole platform record leaves exactly one code reported held, which the
        // cases asking for any key depend on.
        g_platform = Platform{};
        g_platform.keyState[c.held] = KEY_HELD;
        EXPECT_EQ(CallReal("keyboard_check_direct", c.key), c.expected);
    }
    KeyDown(VK_A);
    Frame();
    // The frame state now has A held while the system reports it up, so the two sources disagree
    // and the result shows which one is read. The last case above also left A reported held.
    g_platform.keyState[VK_A] = 0;
    EXPECT_EQ(CallReal("keyboard_check_direct", VK_A), 0.0) << "not the frame state";
}

TEST_F(KeyboardTest, NumLock) {
    constexpr int32_t kNumLock = 144;
    struct Case {
        int32_t state;
        double on;
        bool wanted;
        bool toggles;
    };
    // The setter compares the current reading with the wanted one and sends a key down and up only
    // if they differ. State 0 with on wanted gives two events; state 1 with on wanted gives none.
    // The last row, 0x8001, reads as off, so wanting off sends nothing.
    const Case cases[] = {
        {0, 0, true, true},  {1, 1, true, false},  {1, 1, false, true},
        {0, 0, false, false},
        {KEY_HELD | 1, 0, false, false},  // toggled but held reads as off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Emptied for each case, so that the comparison below sees this case's events and not
        // those of earlier toggles.
        g_platform.injected.clear();
        g_platform.keyState[kNumLock] = c.state;
        EXPECT_EQ(CallReal("keyboard_get_numlock"), c.on);
        RValue wanted{};
        RValue_InitBool(&wanted, c.wanted);
        Call("keyboard_set_numlock", {wanted});
        const std::vector<std::pair<int32_t, bool>> toggle = {{kNumLock, true}, {kNumLock, false}};
        EXPECT_EQ(g_platform.injected, (c.toggles ? toggle : std::vector<std::pair<int32_t, bool>>{}));
    }
}

// The input layer remembers which keys scripts pressed and did not release. A is pressed and
// released, B only pressed, so IO_End sends a single up for B. Sending it also forgets it, which
// is why a second IO_End sends nothing.
TEST_F(KeyboardTest, InjectedKeysAreReleasedAtTheEnd) {
    const std::vector<std::pair<int32_t, bool>> none;
    for (double key : {0.0, 255.0, -3.0}) {
        Call("keyboard_key_press", {Real(key)});
        Call("keyboard_key_release", {Real(key)});
    }
    EXPECT_EQ(g_platform.injected, none) << "only codes 1..254";
    Call("keyboard_key_press", {Real(VK_A)});
    Call("keyboard_key_press", {Real(VK_B)});
    Call("keyboard_key_release", {Real(VK_A)});
    const std::vector<std::pair<int32_t, bool>> sent = {{VK_A, true}, {VK_B, true}, {VK_A, false}};
    EXPECT_EQ(g_platform.injected, sent);
    g_platform.injected.clear();
    IO_End();
    const std::vector<std::pair<int32_t, bool>> released = {{VK_B, false}};
    EXPECT_EQ(g_platform.injected, released) << "B was still held by script";
    g_platform.injected.clear();
    IO_End();
    EXPECT_EQ(g_platform.injected, none) << "released once";
    // TearDown runs IO_End again, so the input layer is started once more before the fixture gets
    // it back.
    IO_Init();
}

TEST_F(KeyboardTest, ClearsForgetKeysWithoutReleases) {
    // The clear is a plain function pointer, so the lambdas in the table cannot capture anything;
    // they work through the globals and the registry.
    struct Case {
        const char* name;
        void (*clear)();
        const char* string;  // keyboard_string after the clear
        double pumps;        // message pumps before the clear
    };
    const Case cases[] = {
        {"io_clear", [] { Call("io_clear"); }, "", 1},
        {"focus change", [] { FocusChange(); }, "ab", 0},
        {"keyboard_clear of A", [] { Call("keyboard_clear", {Real(VK_A)}); }, "ab", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IO_ClearAll();
        // The focus change and keyboard_clear keep the typed text. Starting from an empty string
        // makes "ab" afterwards the typing of this case alone.
        IO_SetKeyboardString("");
        // Counting starts after IO_ClearAll, so whatever the preparation above did stays out of
        // the number compared.
        g_platform.messagePumps = 0;
        Type(U"ab");
        KeyDown(VK_A);
        Frame();
        // This stops the test if the key never went down, because every "-" expected below would
        // then pass without proving anything.
        ASSERT_EQ(KeyFlags(VK_A), "DP");
        c.clear();
        EXPECT_EQ(g_platform.messagePumps, c.pumps);
        EXPECT_EQ(KeyFlags(VK_A), "-") << "forgotten at once";
        // The check before this frame covers the state scripts read; the one after it covers the
        // state gathered from messages. If only the first were cleared, the frame would bring the
        // held key back.
        Frame();
        EXPECT_EQ(KeyFlags(VK_A), "-") << "and in the next frame";
        EXPECT_EQ(GetText("keyboard_string"), c.string);
        KeyUp(VK_A);
        Frame();
        EXPECT_EQ(KeyFlags(VK_A), "-") << "letting go raises no release";
        KeyDown(VK_A);
        Frame();
        EXPECT_EQ(KeyFlags(VK_A), "DP") << "a new press counts";
        KeyUp(VK_A);
    }
}

TEST_F(KeyboardTest, ClearsTouchWhatTheyName) {
    // Text, two keys and their current and last key are all set first, so each clear below has
    // something it must remove and something it must leave.
    Type(U"xy");
    KeyDown(VK_A);
    KeyDown(VK_B);
    Frame();
    Call("keyboard_clear", {Real(VK_A)});
    EXPECT_EQ(KeyFlags(VK_B), "DP") << "keyboard_clear names one key";
    EXPECT_EQ(GetReal("keyboard_key"), VK_B);
    Call("keyboard_clear", {Real(999)});

    FocusChange();
    EXPECT_EQ(KeyFlags(VK_B), "-");
    EXPECT_EQ(GetReal("keyboard_key"), 0);
    EXPECT_EQ(GetReal("keyboard_lastkey"), 0);
    EXPECT_EQ(GetText("keyboard_lastchar"), "");
    EXPECT_EQ(GetText("keyboard_string"), "xy") << "the string stays";

    Call("io_clear");
    EXPECT_EQ(GetText("keyboard_string"), "");
    // A frame refreshes the string scripts read, so "xy" would come back here if io_clear had
    // emptied only that copy.
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "") << "the message side was emptied too";
}

TEST_F(KeyboardTest, VirtualKeyboard) {
    Call("keyboard_virtual_hide");
    EXPECT_EQ(g_platform.inputMethod, std::vector<bool>{false});
    // The status is a bool value, which CallReal would reject as not real. The test therefore
    // checks the kind itself and reads the number from the value's real field.
    RValue status = Call("keyboard_virtual_status");
    EXPECT_EQ(RValue_Kind(&status), VALUE_BOOL);
    EXPECT_EQ(status.real, 0.0);
    Call("keyboard_virtual_set_position", {Real(10), Real(20)});
    const std::vector<std::pair<int32_t, int32_t>> placed = {{10, 20}};
    EXPECT_EQ(g_platform.inputMethodPositions, placed);
    Call("keyboard_virtual_show", {Real(0), Real(0), Real(0), Real(0)});
    EXPECT_EQ(g_platform.inputMethod, (std::vector<bool>{false, true}));
    status = Call("keyboard_virtual_status");
    EXPECT_EQ(status.real, 1.0);
    // The height stays 0 even while the status says the keyboard is shown.
    EXPECT_EQ(CallReal("keyboard_virtual_height"), 0.0);
}

// The table fixes each built-in's position as well as its name and argument count. A new built-in
// needs a row at the place where it is registered, not at the end of the table.
TEST_F(KeyboardTest, RegistrationOrderAndCounts) {
    struct Entry {
        const char* name;
        int32_t argc;
    };
    const Entry expected[] = {
        {"keyboard_get_numlock", 0},
        {"keyboard_set_numlock", 1},
        {"keyboard_key_press", 1},
        {"keyboard_key_release", 1},
        {"keyboard_set_map", 2},
        {"keyboard_get_map", 1},
        {"keyboard_unset_map", 0},
        {"keyboard_check", 1},
        {"keyboard_check_pressed", 1},
        {"keyboard_check_released", 1},
        {"keyboard_check_direct", 1},
        {"mouse_check_button", 1},
        {"mouse_check_button_pressed", 1},
        {"mouse_check_button_released", 1},
        {"mouse_wheel_up", 0},
        {"mouse_wheel_down", 0},
        {"keyboard_virtual_show", 4},
        {"keyboard_virtual_hide", 0},
        {"keyboard_virtual_status", 0},
        {"keyboard_virtual_height", 0},
        {"keyboard_virtual_set_position", 2},
        {"keyboard_clear", 1},
        {"mouse_clear", 1},
        {"io_clear", 0},
        {"device_mouse_dbclick_enable", 0},
        {"browser_input_capture", 1},
        {"virtual_key_add", 5},
        {"virtual_key_delete", 1},
        {"virtual_key_show", 1},
        {"virtual_key_hide", 1},
        {"device_mouse_check_button", 2},
        {"device_mouse_check_button_pressed", 2},
        {"device_mouse_check_button_released", 2},
        {"device_mouse_x", 1},
        {"device_mouse_y", 1},
        {"device_mouse_raw_x", 1},
        {"device_mouse_raw_y", 1},
        {"device_mouse_x_to_gui", 1},
        {"device_mouse_y_to_gui", 1},
    };
    // The loop below indexes the table by registry position, so a differing count must end the
    // test before it reads past the table.
    ASSERT_EQ(Function_Count(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        // Preset to a count no row uses, so an output that was never written cannot pass for a
        // match.
        int32_t argc = -2;
        ASSERT_TRUE(Function_GetInfo(i, &name, &function, &argc));
        EXPECT_STREQ(name, expected[i].name) << i;
        EXPECT_EQ(argc, expected[i].argc) << name;
        EXPECT_NE(function, nullptr) << name;
    }
    EXPECT_TRUE(g_platform.errors.empty());
}

}  // namespace
}  // namespace keyboard_tests
}  // namespace input_test
