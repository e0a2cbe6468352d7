// Shared fixture of the input tests. Everything reaches the input layer the
// way the window does: through the handler table it installs, with the
// window's pointer table, the per-frame update, and the built-ins as scripts
// call them through the registry. The hooks record what the input layer
// asks of the platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/input/builtin_variables_input.h"
#include "runner/input/builtins_input.h"
#include "runner/input/input_hooks.h"
#include "runner/input/input_messages.h"
#include "runner/input/input_state.h"
#include "runner/input/pointer_slot.h"
#include "runner/input/virtual_keys.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/function_registry.h"
#include "tests/support/call_registered.h"

namespace input_test {

// What the platform reports and what the input layer asked of it.
struct Platform {
    int32_t keyState[256] = {};
    std::vector<std::pair<int32_t, bool>> injected;
    int32_t messagePumps = 0;
    bool cursorReadable = false;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    bool locked = false;
    int32_t windowW = 0;
    int32_t windowH = 0;
    std::vector<std::pair<int32_t, int32_t>> warps;
    std::vector<bool> inputMethod;
    std::vector<std::pair<int32_t, int32_t>> inputMethodPositions;
    std::vector<uint32_t> overlayChars;
    bool guiSet = false;
    int32_t guiW = 0;
    int32_t guiH = 0;
    int32_t letterboxX = 0;
    int32_t letterboxY = 0;
    std::vector<std::vector<InputQuad>> drawn;
    std::vector<std::string> errors;
};

inline Platform g_platform;

inline InputHooks RecordingHooks() {
    InputHooks h = {};
    h.keyState = [](int32_t vk) { return g_platform.keyState[vk]; };
    h.injectKey = [](int32_t vk, bool down) { g_platform.injected.emplace_back(vk, down); };
    h.processMessages = [] { ++g_platform.messagePumps; };
    h.readCursor = [](int32_t* x, int32_t* y) {
        if (!g_platform.cursorReadable) return false;
        *x = g_platform.cursorX;
        *y = g_platform.cursorY;
        return true;
    };
    h.mouseLocked = [] { return g_platform.locked; };
    h.windowSize = [](int32_t* w, int32_t* hh) {
        *w = g_platform.windowW;
        *hh = g_platform.windowH;
    };
    h.warpMouse = [](int32_t x, int32_t y) { g_platform.warps.emplace_back(x, y); };
    h.setInputMethod = [](bool attached) { g_platform.inputMethod.push_back(attached); };
    h.setInputMethodPosition = [](int32_t x, int32_t y) { g_platform.inputMethodPositions.emplace_back(x, y); };
    h.debugOverlayChar = [](uint32_t code) { g_platform.overlayChars.push_back(code); };
    h.guiSize = [](int32_t* w, int32_t* hh) {
        *w = g_platform.guiW;
        *hh = g_platform.guiH;
        return g_platform.guiSet;
    };
    h.letterboxOrigin = [](int32_t* x, int32_t* y) {
        *x = g_platform.letterboxX;
        *y = g_platform.letterboxY;
    };
    h.drawQuads = [](const InputQuad* quads, int32_t count) { g_platform.drawn.emplace_back(quads, quads + count); };
    return h;
}

inline RValue Real(double x) {
    RValue v{};
    RValue_InitReal(&v, x);
    return v;
}

inline RValue Text(const char* text) {
    RValue v{};
    RValue_InitUndefined(&v);
    Value_SetString(&v, text);
    return v;
}

// Virtual-key codes used by the tests.
constexpr int32_t VK_BACK = 8;
constexpr int32_t VK_SHIFT = 16;
constexpr int32_t VK_CONTROL = 17;
constexpr int32_t VK_A = 65;
constexpr int32_t VK_B = 66;
constexpr int32_t VK_LSHIFT = 160;
constexpr int32_t VK_RSHIFT = 161;
constexpr int32_t VK_LCONTROL = 162;
constexpr int32_t VK_RCONTROL = 163;
constexpr int32_t KEY_HELD = 0x8000;

// The window's pointer table as the tests fill it.
inline PointerSlot g_pointers[IO_POINTER_SLOTS];

inline const InputWindowHandlers& Window() { return Input_WindowHandlers(); }
inline void KeyDown(int32_t vk, bool repeat = false) { Window().onKeyDown(vk, 0, repeat); }
inline void KeyUp(int32_t vk) { Window().onKeyUp(vk, 0); }
inline void Type(const std::u32string& text) {
    for (char32_t c : text) Window().onChar(static_cast<uint32_t>(c));
}
inline void ButtonDown(int32_t button, int32_t x = 0, int32_t y = 0) { Window().onMouseButtonDown(button, x, y); }
inline void ButtonUp(int32_t button, int32_t x = 0, int32_t y = 0) { Window().onMouseButtonUp(button, x, y); }
inline void Move(int32_t x, int32_t y) { Window().onMouseMove(x, y); }
// One wheel message of delta 120ths of a notch, as the window sends it.
inline void Wheel(int32_t delta) {
    Window().onWheelAmounts(0.0f, static_cast<float>(delta) / 120.0f);
    if (delta > 0) Window().onWheelUp();
    if (delta < 0) Window().onWheelDown();
}
// The window gaining or losing focus.
inline void FocusChange() {
    Window().clearKeyboardState();
    Window().clearMouseDevice(0);
}
// A finger as the window records it: its slot, then the device mirror.
inline void FingerDown(int32_t slot, int32_t id, int32_t x, int32_t y) {
    g_pointers[slot] = {IO_POINTER_PRESSED, x, y, 0, id};
    if (slot < IO_POINTER_DEVICES) Window().onPointerDevice(slot, x, y, true);
}
inline void FingerMove(int32_t slot, int32_t x, int32_t y) {
    g_pointers[slot].x = x;
    g_pointers[slot].y = y;
    g_pointers[slot].state = IO_POINTER_HELD;
    if (slot < IO_POINTER_DEVICES) Window().onPointerDevice(slot, x, y, true);
}
inline void FingerUp(int32_t slot) {
    if (slot < IO_POINTER_DEVICES) Window().onPointerDevice(slot, g_pointers[slot].x, g_pointers[slot].y, false);
    g_pointers[slot].pointerId = -1;
    g_pointers[slot].state = IO_POINTER_FREE;
}
// One main-loop pass: the pointer snapshot, then the input update.
inline void Frame(int32_t count = 1) {
    for (int32_t i = 0; i < count; ++i) {
        IO_TakePointerSnapshot();
        IO_Update();
    }
}

// Calls the named built-in with a result preset to undefined; the arguments
// are released afterwards.
inline RValue Call(const char* name, std::vector<RValue> args = {}) {
    RValue result = CallRegistered(name, args);
    for (RValue& arg : args) RValue_Free(&arg);
    return result;
}

// A built-in's real result; any other kind fails the test and gives -999.
inline double CallReal(const char* name, std::vector<RValue> args = {}) {
    const RValue result = Call(name, std::move(args));
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
    return RValue_Kind(&result) == VALUE_REAL ? result.real : -999.0;
}

inline double CallReal(const char* name, double a) { return CallReal(name, {Real(a)}); }
inline double CallReal(const char* name, double a, double b) { return CallReal(name, {Real(a), Real(b)}); }

// The built-in variable's registry entry, or null.
inline const BuiltinVariable* Variable(const char* name) {
    const int32_t index = Variable_BuiltIn_Find(name);
    const BuiltinVariable* entry = index >= 0 ? Variable_BuiltIn_Entry(index) : nullptr;
    if (!entry) ADD_FAILURE() << "no variable " << name;
    return entry;
}

inline RValue GetValue(const char* name) {
    RValue value{};
    RValue_InitUndefined(&value);
    if (const BuiltinVariable* entry = Variable(name)) entry->getter(nullptr, ARRAY_NO_INDEX, &value);
    return value;
}

inline std::string GetText(const char* name) {
    RValue value = GetValue(name);
    EXPECT_EQ(RValue_Kind(&value), VALUE_STRING) << name;
    std::string text;
    if (RValue_Kind(&value) == VALUE_STRING && value.str && value.str->text) text = value.str->text;
    RValue_Free(&value);
    return text;
}

inline double GetReal(const char* name) {
    RValue value = GetValue(name);
    EXPECT_EQ(RValue_Kind(&value), VALUE_REAL) << name;
    return value.real;
}

inline void Set(const char* name, RValue value) {
    if (const BuiltinVariable* entry = Variable(name)) entry->setter(nullptr, ARRAY_NO_INDEX, &value);
    RValue_Free(&value);
}

// Fresh input state, recording hooks, the window's pointer table and the
// built-ins registered; one frame has passed.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_platform = Platform{};
        IO_SetHooks(RecordingHooks());
        std::memset(g_pointers, 0, sizeof g_pointers);
        IO_SetPointerTable(g_pointers);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Input_SetTransform(identity);
        IO_Init();
        // The first frame takes over the frame state; later messages count.
        Frame();
        Function_FreeAll();
        Builtins_Input_Register();
        Builtins_InputDevice_Register();
        static const BuiltinVariableRegistrars kRegistrars = {.input = Input_RegisterBuiltinVariables};
        Variable_BuiltIn_SetRegistrars(&kRegistrars);
        Variable_BuiltIn_Init();
        Core_SetRaiseErrorHook([](const char* message) { g_platform.errors.emplace_back(message); });
    }

    void TearDown() override {
        IO_End();
        IO_SetHooks({});
        IO_SetPointerTable(nullptr);
        Function_FreeAll();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_SetRegistrars(nullptr);
        Core_SetRaiseErrorHook(nullptr);
    }
};

}  // namespace input_test
