// The gamepad built-ins on the pad table over the null game-controller
// backend: their order and counts, then their edge cases as one table of
// calls and answers (devices out of range, counts, thresholds and dead zones
// refused outside 0..1, GUIDs, mappings switched at the next frame, the
// mapping database, vibration, and the option built-ins' log lines).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/input/builtins_gamepad.h"
#include "tests/input/gamepad_devices_support.h"

namespace builtins_gamepad_test {

namespace {

// Runs the gamepad built-ins by name against simulated pads and compares their answers as text.
// Call finds the row in the built-in table, turns the arguments into runtime values, runs the
// function and formats its result. Errors raised on the way are collected in this vector by a hook
// the fixture installs, so a test can check the answer and the error together. Pads are plugged in
// before Start, and their state reaches the built-ins through Gamepad_Update. The large table in
// EdgeCases is one running sequence in which earlier calls affect later answers.
std::vector<std::string> g_errors;

// An argument: a number, a text, or NaN.
struct Arg {
    bool text = false;
    double real = 0.0;
    // Borrowed, not copied: the text must live until Call returns.
    const char* string = nullptr;
    // The constructors are implicit so that a braced list such as {0, "rumble", 1} can mix numbers
    // and texts.
    Arg(double r) : real(r) {}
    // Needed for the literal 0, which would otherwise convert equally well to a double or to a
    // null pointer and be ambiguous.
    Arg(int i) : real(i) {}
    Arg(const char* s) : text(true), string(s) {}
};

// The built-in's answer as text: a number as "%g", a string quoted,
// undefined as "undefined", a boolean as "true" or "false".
std::string Call(const char* name, std::vector<Arg> args = {}) {
    const BuiltinRow* row = nullptr;
    for (const BuiltinRow& r : Builtins_GamepadRows()) {
        if (std::string(r.name) == name) row = &r;
    }
    // A missing name becomes an answer that matches no expectation, so the test fails with a
    // readable message instead of calling through null.
    if (row == nullptr) return "<no such built-in>";
    std::vector<RValue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].text) {
            values[i] = RValue{};
            Value_SetString(&values[i], args[i].string);
        } else {
            RValue_InitReal(&values[i], args[i].real);
        }
    }
    RValue result{};
    // A built-in that writes no result is therefore reported as "undefined", which several cases
    // expect.
    RValue_InitUndefined(&result);
    // Both pointers before the count are null, so the built-ins tested here have to work without
    // them.
    row->function(result, nullptr, nullptr, int(values.size()), values.data());
    std::string out;
    switch (RValue_Kind(&result)) {
        case VALUE_REAL: {
            char buffer[64];
            // Nine significant digits are enough to tell any two floats apart, while %g still
            // prints whole numbers without a decimal point, as in "1".
            std::snprintf(buffer, sizeof buffer, "%.9g", result.real);
            out = buffer;
            break;
        }
        case VALUE_BOOL: out = result.real != 0.0 ? "true" : "false"; break;
        case VALUE_STRING: out = std::string("\"") + (result.str && result.str->text ? result.str->text : "") + "\""; break;
        case VALUE_UNDEFINED: out = "undefined"; break;
        default: out = "<kind " + std::to_string(RValue_Kind(&result)) + ">"; break;
    }
    // Freed after the text has been copied into out, since a string result points at storage the
    // value holds.
    RValue_Free(&result);
    for (RValue& v : values) RValue_Free(&v);
    return out;
}

class BuiltinsGamepadTest : public gamepad_devices_support::NullPadsFixture {
protected:
    void SetUp() override {
        NullPadsFixture::SetUp();
        // The vector outlives each test, so errors left by the previous one are dropped here.
        g_errors.clear();
        // The lambda captures nothing, which is why the messages go to a variable at namespace
        // level.
        Core_SetRaiseErrorHook([](const char* message) { g_errors.emplace_back(message); });
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(nullptr);
        NullPadsFixture::TearDown();
    }
};

TEST(BuiltinsGamepadRows, ThirtyInTheirOrderWithTheirCounts) {
    const char* const expected[] = {
        "gamepad_is_supported/0", "gamepad_get_device_count/0", "gamepad_is_connected/1",
        "gamepad_get_description/1", "gamepad_get_button_threshold/1", "gamepad_set_button_threshold/2",
        "gamepad_get_axis_deadzone/1", "gamepad_set_axis_deadzone/2", "gamepad_button_count/1",
        "gamepad_button_check/2", "gamepad_button_check_pressed/2", "gamepad_button_check_released/2",
        "gamepad_button_value/2", "gamepad_axis_count/1", "gamepad_axis_value/2", "gamepad_hat_value/2",
        "gamepad_hat_count/1", "gamepad_remove_mapping/1", "gamepad_test_mapping/2", "gamepad_get_mapping/1",
        "gamepad_get_guid/1", "gamepad_set_vibration/3", "gamepad_enumerate/0",
        "gamepad_add_hardware_mapping_from_string/1", "gamepad_add_hardware_mapping_from_file/1",
        "gamepad_get_hardware_mappings/0", "gamepad_set_color/2", "gamepad_set_colour/2", "gamepad_set_option/3",
        "gamepad_get_option/2"};
    std::vector<std::string> rows;
    // Name and argument count are joined so that one vector comparison covers order, spelling,
    // counts and the number of rows.
    for (const BuiltinRow& row : Builtins_GamepadRows()) rows.push_back(std::string(row.name) + "/" + std::to_string(row.argc));
    EXPECT_EQ(rows, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

TEST_F(BuiltinsGamepadTest, EdgeCases) {
    NullPadDescription xbox;
    xbox.vendor = 0x045E;
    xbox.product = 0x02D1;
    // The Xbox pad is served by XInput and takes slot 0. The stick below goes to DirectInput,
    // whose slots begin at 4 after the four XInput ones.
    const int32_t xboxId = pads->Plug(xbox);
    NullPadDescription stick;
    stick.vendor = 0x1234;
    stick.product = 0x5678;
    stick.name = "Raw Stick";
    stick.buttons = 6;
    const int32_t stickId = pads->Plug(stick);
    Start();
    // The GUID holds the stick's vendor and product with their low bytes first: 0x1234 is written
    // 3412 and 0x5678 is written 7856. The text binds the standard a button to raw button 5.
    const std::string mapping = "03000000341200007856000000000000,Test Layout,a:b5,";
    XInputPadState state;
    state.buttons = PADS_XINPUT_A;
    // Full positive Y reads as -1 through axis code 0x8012 in the table below, so the sign is
    // turned round.
    state.thumbLY = 32767;
    pads->SetXInputState(xboxId, state);
    pads->SetButton(stickId, 5, true);
    Gamepad_Update();
    // The second frame makes A held rather than newly pressed: gamepad_button_check then gives 1
    // and gamepad_button_check_pressed gives 0.
    Gamepad_Update();
    // Drops what start-up printed, so that the comparison after the table sees the lines of its
    // own calls.
    output.text.clear();

    struct Case {
        const char* name;
        std::vector<Arg> args;
        std::string answer;
        // Null means that the call must raise no error.
        const char* error = nullptr;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order of the rows matters. The threshold is still 0.5 after 1.5 is refused and becomes 1
    // once 1 is accepted, and the mapping database is empty until a valid line is added. Device
    // 4294967296 is 2 to the power 32, which would become device 0 if it were cut to 32 bits, so
    // its "0" shows that it is rejected instead.
    const Case cases[] = {
        {"gamepad_is_supported", {}, "1"},
        {"gamepad_get_device_count", {}, "12"},
        {"gamepad_is_connected", {0}, "1"},
        {"gamepad_is_connected", {1}, "0"},
        {"gamepad_is_connected", {-1}, "0"},
        {"gamepad_is_connected", {4294967296.0}, "0"},
        {"gamepad_is_connected", {nan}, "0"},
        {"gamepad_get_description", {0}, "\"XInput STANDARD GAMEPAD\""},
        {"gamepad_get_description", {4}, "\"Raw Stick\""},
        {"gamepad_get_description", {12}, "\"\""},
        {"gamepad_button_count", {0}, "16"},
        {"gamepad_button_count", {1}, "0"},
        {"gamepad_axis_count", {0}, "4"},
        {"gamepad_hat_count", {0}, "0"},
        {"gamepad_button_count", {4}, "6"},
        {"gamepad_button_check", {0, 0x8001}, "1"},
        {"gamepad_button_check_pressed", {0, 0x8001}, "0"},
        {"gamepad_button_check", {0, 0x8002}, "0"},
        {"gamepad_button_value", {0, 0x8001}, "1"},
        {"gamepad_axis_value", {0, 0x8012}, "-1"},
        {"gamepad_axis_value", {99, 0x8012}, "0"},
        {"gamepad_hat_value", {0, 0}, "0"},
        {"gamepad_get_button_threshold", {0}, "0.5"},
        {"gamepad_set_button_threshold", {0, 1.5}, "0", "Button threshold is outside the accepted range"},
        {"gamepad_get_button_threshold", {0}, "0.5"},
        {"gamepad_set_button_threshold", {0, nan}, "0", "Button threshold is outside the accepted range"},
        {"gamepad_set_button_threshold", {0, 1}, "0"},
        {"gamepad_get_button_threshold", {0}, "1"},
        {"gamepad_set_axis_deadzone", {0, -0.1}, "0", "Axis dead zone is outside the accepted range"},
        {"gamepad_get_axis_deadzone", {0}, "0"},
        {"gamepad_set_axis_deadzone", {0, 0.25}, "0"},
        {"gamepad_get_axis_deadzone", {0}, "0.25"},
        {"gamepad_get_guid", {0}, "\"none\""},
        {"gamepad_get_guid", {99}, "\"device index out of range\""},
        {"gamepad_get_guid", {4}, "\"03000000341200007856000000000000\""},
        {"gamepad_get_mapping", {4}, "\"no mapping\""},
        {"gamepad_get_mapping", {-3}, "\"device index out of range\""},
        {"gamepad_set_vibration", {0, 2, -1}, "0"},
        {"gamepad_add_hardware_mapping_from_file", {"no_such_gamecontrollerdb.txt"}, "0"},
        {"gamepad_add_hardware_mapping_from_string", {"nocommas"}, "undefined"},
        {"gamepad_get_hardware_mappings", {}, "\"\""},
        {"gamepad_add_hardware_mapping_from_string", {"0300000000aa00000000000000000000,Added,a:b1,"}, "undefined"},
        {"gamepad_get_hardware_mappings", {}, "\"0300000000aa00000000000000000000,Added,platform:Windows,a:b1,\n\""},
        {"gamepad_set_color", {0, 255}, "0"},
        {"gamepad_set_option", {0, "rumble", 1}, "false"},
        {"gamepad_set_option", {0, 3, 1}, "false"},
        {"gamepad_get_option", {0, "rumble"}, "undefined"},
        {"gamepad_set_option", {40, "rumble", 1}, "false"},
        {"gamepad_enumerate", {}, "undefined"},
    };
    for (const Case& c : cases) {
        g_errors.clear();
        EXPECT_EQ(Call(c.name, c.args), c.answer) << c.name;
        // Compares the whole list, so a second or unexpected error fails as well.
        EXPECT_EQ(g_errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.name;
    }
    // The vibration call in the table passed 2 and -1, which are clamped to 1 and 0 rather than
    // refused.
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->VibrationLeft(), 1.0f);
    EXPECT_FLOAT_EQ(Gamepad_Get(0)->VibrationRight(), 0.0f);
    // An option given as the number 3 is logged with an empty name. Setting an option on device 40
    // answers false but adds no line.
    EXPECT_EQ(output.text,
              "Unable to parse mapping string - nocommas\n"
              "Failed to set option 'rumble' for gamepad 0.\n"
              "Failed to set option '' for gamepad 0.\n"
              "Could not get option 'rumble' for gamepad 0.\n");

    // A pad's own mapping switches its layout at the next frame, and back.
    Call("gamepad_test_mapping", {4, mapping.c_str()});
    EXPECT_EQ(Call("gamepad_button_count", {4}), "6") << "until the next frame";
    Gamepad_Update();
    // Raw button 5 is bound to a, so five of the stick's six buttons are left to follow the 28
    // standard ones.
    EXPECT_EQ(Call("gamepad_button_count", {4}), "33") << "28 standard and the five unbound";
    EXPECT_EQ(Call("gamepad_button_check", {4, 0x8001}), "1");
    EXPECT_EQ(Call("gamepad_get_mapping", {4}), "\"03000000341200007856000000000000,Test Layout,platform:Windows,a:b5,\"");
    Call("gamepad_remove_mapping", {4});
    Gamepad_Update();
    EXPECT_EQ(Call("gamepad_button_count", {4}), "6");
    // Raw button 5 has been down since the start of the test, so it shows again under its own
    // number once the mapping is gone.
    EXPECT_EQ(Call("gamepad_button_check", {4, 5}), "1");
}

TEST_F(BuiltinsGamepadTest, FourSlotsWithoutDirectInput) {
    // Set before Start, which creates the pad table. The fixture's TearDown resets it.
    g_CommandLineOptions.noDirectInput = true;
    Start();
    EXPECT_EQ(Call("gamepad_get_device_count"), "4");
    EXPECT_EQ(Call("gamepad_is_connected", {4}), "0");
}

}  // namespace

}  // namespace builtins_gamepad_test
