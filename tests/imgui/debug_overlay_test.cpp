// The overlay's tables and built-ins without a run: the built-ins as a
// table of calls and the state they leave, the key table, and the gamepad
// table read through a reader the test fills.
#include "runner/imgui/debug_overlay.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/imgui/builtins_debug_overlay.h"

namespace debug_overlay_test {

// One argument: a bool, a real, or undefined.
struct Arg {
    // CallRow compares this with three letters in turn, so an Arg with a fourth letter would go
    // through none of its Init calls.
    char kind;  // 'b', 'r', 'u'
    // A bool is stored as 1.0 or 0.0 and read back by comparing with 0; for 'u' the number is not
    // read.
    double value;
};
Arg B(bool on) {
    return {'b', on ? 1.0 : 0.0};
}
Arg R(double value) {
    return {'r', value};
}
Arg U() {
    return {'u', 0};
}

// Finds the built-in by name in the overlay's rows and calls it directly, with null for both
// instance arguments. A name that matches no row calls nothing and gives undefined back, so a
// misspelt name shows up in the checks on the state or on the result's kind.
RValue CallRow(const char* name, const std::vector<Arg>& args) {
    std::vector<RValue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].kind == 'b') RValue_InitBool(&values[i], args[i].value != 0);
        if (args[i].kind == 'r') RValue_InitReal(&values[i], args[i].value);
        if (args[i].kind == 'u') RValue_InitUndefined(&values[i]);
    }
    RValue result;
    // Set before the call, so the result has a defined kind even when no row matches.
    RValue_InitUndefined(&result);
    for (const BuiltinRow& row : Builtins_DebugOverlayRows()) {
        // The loop goes on after a match, so a name listed twice in the rows would be called
        // twice.
        if (std::strcmp(row.name, name) == 0)
            row.function(result, nullptr, nullptr, int(values.size()), values.data());
    }
    return result;
}

struct Call {
    const char* name;
    std::vector<Arg> args;
};
// The calls run in order from a reset state, and the other fields are what the globals must hold
// afterwards. The open bit and the window bits share one mask: the log opened and the overlay then
// closed leaves kLog alone, so a window's bit outlives the open bit.
struct Case {
    const char* what;
    std::vector<Call> calls;
    uint32_t flags;
    uint32_t collapsed;
    float scale;
    float alpha;
    bool gamepad;
    // -1 stands for all slots. A real argument is cut to a whole number, so R(2.9) expects slot 2.
    int32_t gamepadIndex;
};

TEST(DebugOverlayBuiltins, CallsAndTheStateTheyLeave) {
    constexpr uint32_t kOpen = DEBUG_OVERLAY_OPEN;
    constexpr uint32_t kFps = DEBUG_WINDOW_FPS;
    constexpr uint32_t kLog = DEBUG_WINDOW_LOG;
    // By position, show_debug_overlay takes open, collapsed, scale, alpha, gamepads on, and slot.
    // Out-of-range numbers are clamped: a scale of 10 becomes 4 and an alpha of -3 becomes 0.
    const Case cases[] = {
        {"open: FPS collapsed",
         {{"show_debug_overlay", {B(true)}}},
         kOpen | kFps,
         kOpen | kFps,
         1.0f,
         0.8f,
         true,
         -1},
        {"open expanded",
         {{"show_debug_overlay", {B(true), B(false)}}},
         kOpen | kFps,
         kOpen,
         1.0f,
         0.8f,
         true,
         -1},
        {"scale and alpha clamped",
         {{"show_debug_overlay", {B(true), B(false), R(10), R(-3)}}},
         kOpen | kFps,
         kOpen,
         4.0f,
         0.0f,
         true,
         -1},
        {"undefined arguments change nothing",
         {{"show_debug_overlay", {B(true), U(), U(), R(0.25)}}},
         kOpen | kFps,
         kOpen | kFps,
         1.0f,
         0.25f,
         true,
         -1},
        {"close keeps the windows, reopening shows both",
         {{"show_debug_log", {B(true)}}, {"show_debug_overlay", {B(false)}}},
         kLog,
         0,
         1.0f,
         0.8f,
         true,
         -1},
        {"reopened",
         {{"show_debug_log", {B(true)}},
          {"show_debug_overlay", {B(false)}},
          {"show_debug_overlay", {B(true)}}},
         kOpen | kFps | kLog,
         kOpen | kFps,
         1.0f,
         0.8f,
         true,
         -1},
        {"show_debug_log(false) closes the whole overlay",
         {{"show_debug_overlay", {B(true)}},
          {"show_debug_log", {B(true)}},
          {"show_debug_log", {B(false)}}},
         kFps,
         kOpen | kFps,
         1.0f,
         0.8f,
         true,
         -1},
        {"gamepad off and on a slot",
         {{"show_debug_overlay", {B(true), U(), U(), U(), B(false), R(2.9)}}},
         kOpen | kFps,
         kOpen | kFps,
         1.0f,
         0.8f,
         false,
         2},
        {"every call turns gamepads back on over every slot",
         {{"show_debug_overlay", {B(true), U(), U(), U(), B(false), R(2)}},
          {"show_debug_overlay", {B(true)}}},
         kOpen | kFps,
         kOpen | kFps,
         1.0f,
         0.8f,
         true,
         -1},
    };
    for (const Case& c : cases) {
        // The built-ins write to globals, so without this reset a case would start from the flags,
        // scale and alpha that the previous one left.
        DebugOverlay_ResetState();
        for (const Call& call : c.calls) CallRow(call.name, call.args);
        EXPECT_EQ(g_DebugOverlayFlags, c.flags) << c.what;
        EXPECT_EQ(g_DebugOverlayCollapsed, c.collapsed) << c.what;
        EXPECT_FLOAT_EQ(g_DebugOverlayScale, c.scale) << c.what;
        EXPECT_FLOAT_EQ(g_DebugOverlayAlpha, c.alpha) << c.what;
        EXPECT_EQ(g_DebugOverlayGamepad, c.gamepad) << c.what;
        EXPECT_EQ(g_DebugOverlayGamepadIndex, c.gamepadIndex) << c.what;
        RValue open = CallRow("is_debug_overlay_open", {});
        EXPECT_EQ(RValue_Kind(&open), VALUE_BOOL) << c.what;
        // The answer must follow the open bit alone: a case that ends with flags of kFps or kLog
        // expects false although a window bit is still set.
        EXPECT_EQ(open.real != 0, (c.flags & kOpen) != 0) << c.what;
    }
    // Leaves the defaults behind for whichever test runs next in the same process.
    DebugOverlay_ResetState();
}

TEST(DebugOverlayTables, KeysAndGamepadInputs) {
    const std::pair<int32_t, const char*> keys[] = {
        {8, "Backspace"}, {65, "A"},          {66, "B"},           {90, "Z"},
        {48, "0"},        {96, "Keypad0"},    {105, "Keypad9"},    {112, "F1"},
        {123, "F12"},     {160, "LeftShift"}, {222, "Apostrophe"},
    };
    for (const auto& [code, name] : keys) {
        const DebugOverlayKeyRow* row = DebugOverlay_KeyToImGuiKey(code);
        // Fatal, because the next line reads through row.
        ASSERT_NE(row, nullptr) << code;
        EXPECT_STREQ(row->name, name) << code;
    }
    EXPECT_EQ(DebugOverlay_KeyToImGuiKey(65)->imguiKey, ImGuiKey_A);
    EXPECT_EQ(DebugOverlay_KeyToImGuiKey(13)->imguiKey, ImGuiKey_Enter);
    // Several of these sit at the edge of a known range: 47 is just below "0" at 48, and 124 just
    // above F12 at 123. The values -1 and 256 fall outside a byte, and the lookup must answer them
    // with null too.
    for (int32_t none : {0, 1, 47, 58, 108, 124, 255, 256, -1})
        EXPECT_EQ(DebugOverlay_KeyToImGuiKey(none), nullptr) << none;

    // The stick presses have rows of their own; neither reaches a
    // navigation input of this ImGui.
    ASSERT_NE(DebugOverlay_PadRow(0x800c), nullptr);
    EXPECT_STREQ(DebugOverlay_PadRow(0x800c)->name, "GamepadR3");
    EXPECT_STREQ(DebugOverlay_PadRow(0x800b)->name, "GamepadL3");
    // -1 marks a row without a navigation input, while a face button's row such as 0x8001 carries
    // an ImGuiNavInput value.
    EXPECT_EQ(DebugOverlay_PadRow(0x800c)->navInput, -1);
    EXPECT_EQ(DebugOverlay_PadRow(0x8001)->navInput, ImGuiNavInput_Activate);
    EXPECT_EQ(DebugOverlay_PadRow(0x8011), nullptr) << "axes are not buttons";
}

}  // namespace debug_overlay_test
