// The input variables as the built-in variable registry serves them.
#include "runner/input/builtin_variables_input.h"

#include "input_test_support.h"
#include "runner/core/instance.h"
#include "runner/core/value_array.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/variable_access.h"

namespace input_test {
namespace {

// Reads and writes the input variables by name through the built-in variable registry, as a script
// access would, and compares what comes back. SetUp registers the input variables alone and builds
// the registry, and TearDown takes both down again, so each test starts with a fresh one. The
// tests go through SetTo and Get, which look the name up on each call. Strings change owner on the
// way: SetTo frees the value it is given, while a string returned by Get must be freed by the
// test.
class InputVariableTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // Static because the registry is handed its address, which has to stay valid after SetUp
        // returns.
        static const BuiltinVariableRegistrars registrars = {.input =
                                                                 Input_RegisterBuiltinVariables};
        // The registrars go in before Init, so that they are in place when the registry is built.
        Variable_BuiltIn_SetRegistrars(&registrars);
        Variable_BuiltIn_Init();
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        Variable_BuiltIn_SetRegistrars(nullptr);
        // Drops the hooks a test may have installed, so that the next test does not get its fixed
        // mouse position.
        Input_SetVariableHooks(nullptr);
        InputTest::TearDown();
    }
    static RValue Get(const char* name, ZQObjectBase* self = nullptr) {
        RValue result{};
        // The result starts undefined, so a failed read still returns a value that can be examined
        // and freed.
        RValue_InitUndefined(&result);
        EXPECT_TRUE(Variable_GetBuiltIn(self, Variable_BuiltIn_Find(name), ARRAY_NO_INDEX, &result))
            << name;
        return result;
    }
    static void SetTo(const char* name, RValue value) {
        EXPECT_TRUE(
            Variable_SetBuiltIn(nullptr, Variable_BuiltIn_Find(name), ARRAY_NO_INDEX, &value))
            << name;
        // Frees the caller's value once the setter has run, which lets a test pass Text(...) as a
        // temporary without leaking it.
        RValue_Free(&value);
    }
    static RValue Text(const char* text) {
        RValue value{};
        RValue_InitUndefined(&value);
        Value_SetString(&value, text);
        return value;
    }
};

TEST_F(InputVariableTest, RegisteredAtTheInputPlaceOfTheOrder) {
    EXPECT_LT(Variable_BuiltIn_Find("view_camera"), Variable_BuiltIn_Find("mouse_x"));
    EXPECT_LT(Variable_BuiltIn_Find("cursor_sprite"), Variable_BuiltIn_Find("fps"));
    // The two mouse coordinates must be neighbours, not merely in order.
    EXPECT_EQ(Variable_BuiltIn_Find("mouse_y"), Variable_BuiltIn_Find("mouse_x") + 1);
}

TEST_F(InputVariableTest, SettersRoundAndKeepTheirRanges) {
    const struct {
        const char* name;
        double value;
        double read;  // what the getter gives afterwards
    } cases[] = {
        {"keyboard_key", 65.5, 66},   {"keyboard_key", 300, 66},  // 256 and above: unchanged
        {"keyboard_lastkey", 2.5, 2}, {"mouse_button", 2.5, 2},   // ties to even
        {"mouse_button", 6, 2},       {"mouse_button", 0.4, 2},   // only 1 .. 5 are stored
        {"mouse_lastbutton", 3.5, 4},
    };
    // The rows build on each other, so their order matters. 65.5 is stored as 66, and 300 is then
    // refused and leaves that 66. In the same way 6 and 0.4, which rounds to 0, both leave
    // mouse_button at the 2 stored by the row before them.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " = " + std::to_string(test.value));
        SetTo(test.name, RValue_MakeReal(test.value));
        EXPECT_EQ(Get(test.name).real, test.read);
    }
}

TEST_F(InputVariableTest, TextVariables) {
    SetTo("keyboard_lastchar", Text("\xC3\xA9t\xC3\xA9"));  // "été"
    RValue last = Get("keyboard_lastchar");
    // One character is kept, not one byte: the first character of the text takes two bytes in
    // UTF-8, and both come back.
    EXPECT_STREQ(last.str->text, "\xC3\xA9");
    RValue_Free(&last);
    SetTo("keyboard_lastchar", RValue_MakeReal(5));  // not a string: ignored
    last = Get("keyboard_lastchar");
    EXPECT_STREQ(last.str->text, "\xC3\xA9");
    RValue_Free(&last);
    SetTo("keyboard_string", Text("lantern"));
    RValue typed = Get("keyboard_string");
    EXPECT_STREQ(typed.str->text, "lantern");
    RValue_Free(&typed);
    // Unlike keyboard_lastchar, which keeps its text when given a number, keyboard_string becomes
    // empty.
    SetTo("keyboard_string", RValue_MakeReal(1));
    typed = Get("keyboard_string");
    EXPECT_STREQ(typed.str->text, "");
    RValue_Free(&typed);
}

TEST_F(InputVariableTest, MouseInRoomOrGuiSpace) {
    static const InputVariableHooks hooks = {.mouseRoomX = [] { return 500.0f; },
                                             .mouseRoomY = [] { return 600.0f; }};
    Input_SetVariableHooks(&hooks);
    // Halves both coordinates and then moves them by (10, 20), the offsets in elements 12 and 13.
    // The window point (100, 40) becomes (100 * 0.5 + 10, 40 * 0.5 + 20) = (60, 40).
    const float halve[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    Input_SetTransform(halve);
    Move(100, 40);
    Frame();
    // With no instance as self, the room hooks answer and the transform plays no part.
    EXPECT_EQ(Get("mouse_x").real, 500);
    EXPECT_EQ(Get("mouse_y").real, 600);
    // An instance on a GUI-space UI layer sees the window point through the transform.
    auto* instance = new CInstance(0, 0, 100001, 0, false);
    // This flag is what turns the same two variables from room space to GUI space for the
    // instance.
    instance->instanceFlags |= INSTANCE_FLAG_GUI_SPACE_UI_LAYER;
    EXPECT_EQ(Get("mouse_x", instance).real, 60);
    EXPECT_EQ(Get("mouse_y", instance).real, 40);
    delete instance;
}

}  // namespace
}  // namespace input_test
