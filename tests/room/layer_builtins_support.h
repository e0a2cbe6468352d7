// Shared fixture of the layer-family built-in tests: the whole family
// registered once, a running room with one layer, the warning console, and
// helpers that call a built-in by name with real, text or mixed arguments.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "room_run_support.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/room_elements.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"
#include "tests/support/text_console.h"

namespace layertest {

inline RValue Str(const char* text) { return TextArgument(text); }
inline RValue R(double v) { return RValue_MakeReal(v); }

// Calls with the given arguments (released afterwards) and answers the result.
inline RValue Call(const char* name, std::vector<RValue> args) { return CallReleasing(name, std::move(args)); }
// Calls with real arguments; a real or boolean result as a number.
inline double Num(const char* name, const std::vector<double>& numbers) {
    std::vector<RValue> args = RealArguments(numbers);
    RValue result = CallRegistered(name, args);
    const double value = RValue_AsReal(&result);
    RValue_Free(&result);
    return value;
}
// A result as a number, released.
inline double NumOf(RValue v) {
    const double value = RValue_AsReal(&v);
    RValue_Free(&v);
    return value;
}
// The index of a reference result, checking its type code.
inline int32_t RefOf(RValue v, uint32_t typeCode) {
    EXPECT_EQ(RValue_Kind(&v), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&v), typeCode);
    return RValue_RefIndex(&v);
}

// The argument readers' errors (raised through the core hook, which the
// script runtime would turn into exceptions) while body runs.
inline std::vector<std::string> ArgumentErrors(const std::function<void()>& body) {
    static std::vector<std::string> errors;
    errors.clear();
    const CoreRaiseHook saved = Core_RaiseErrorHook();
    Core_SetRaiseErrorHook([](const char* message) { errors.emplace_back(message); });
    body();
    Core_SetRaiseErrorHook(saved);
    return errors;
}

// Registers the layer family once in the process.
inline void EnsureLayerBuiltins() {
    int32_t index = -1;
    if (!Function_FindByName("layer_tilemap_create", &index)) Builtins_Layers_Register();
}

// The messages printed on the console since the last call, without the
// warning prefix that names the script position.
inline std::string TakeWarnings(TextConsole& console) {
    std::string text;
    const std::string prefix = "Warning! - <unknown>(0) : ";
    size_t at = 0;
    while ((at = console.text.find(prefix, at)) != std::string::npos) {
        at += prefix.size();
        const size_t end = console.text.find(prefix, at);
        std::string message = console.text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!message.empty() && message.back() == '\n') message.pop_back();
        text += message;
    }
    console.text.clear();
    return text;
}

// A current room with the layer "Main" (id layer_->id); the layer family's
// built-ins registered.
class LayerBuiltinsTest : public roomtest::RoomRunTest {
protected:
    void SetUp() override {
        RoomRunTest::SetUp();
        g_pDebugConsole = &console_;
        g_pOutputConsole = &console_;
        EnsureLayerBuiltins();
        LayerPools_Init();
        Room_Current = &room_;
        layer_ = room_.CreateLayer(0, "Main", LAYER_CLASS_ROOM);
    }
    void TearDown() override {
        Room_ApplyLayerElementRemovals();
        room_.ClearLayers();
        Room_Current = nullptr;
        Room_SetTargetRoomIndex(-1);
        RoomRunTest::TearDown();
    }
    std::string TakeOutput() { return TakeWarnings(console_); }

    CRoom room_;
    RoomLayer* layer_ = nullptr;
    TextConsole console_;
};

}  // namespace layertest
