// Shared by the room tests that run the window through the harness on the
// null window: a fixture that quiets the console and the log, starts games of
// given rooms, window size and header options (on the null device when
// graphics is asked for), injects window events and reads built-ins and
// built-in variables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "platform/window/null/null_window.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/value_array.h"
#include "runner/gfx/gfx_device.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/console.h"
#include "runner/vm/variable_access.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace windowtest {

constexpr uint32_t kSizeable = 0x40;
constexpr uint32_t kKeepAspect = 0x10;

inline void Quiet(const char*) {}

inline databuild::RoomDescription Room(const char* name, uint32_t width, uint32_t height) {
    databuild::RoomDescription room;
    room.name = name;
    room.width = width;
    room.height = height;
    return room;
}

class WindowHarness : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Console_SetStdoutSink(Quiet);
        Log_SetSink([](LogLevel, const char*, const char*, void*) {}, nullptr);
        Run_ResetServices();
    }

    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        Log_SetSink(nullptr, nullptr);
        Console_SetStdoutSink(previous_);
    }

    // Starts a game of the given rooms with a window of the given size and
    // header options, on the null device when graphics is asked for.
    void Start(std::vector<databuild::RoomDescription> rooms, uint32_t width, uint32_t height,
               uint32_t optionWord, bool graphics, uint64_t optionBits = 0) {
        databuild::Description game;
        game.options = databuild::Options{};
        game.options->bits = optionBits;
        game.header->windowWidth = width;
        game.header->windowHeight = height;
        game.header->optionWord = optionWord;
        game.header->roomOrder.clear();
        for (uint32_t i = 0; i < rooms.size(); ++i) game.header->roomOrder.push_back(i);
        game.rooms = std::move(rooms);
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.nullGraphics = graphics;
        ASSERT_TRUE(harness_.Start(options));
        if (graphics) {
            ASSERT_NE(g_pDevice, nullptr);
        }
    }

    NullWindowBackend& Window() { return *harness_.Window(); }

    void Inject(WindowEventKind kind, int32_t a = 0, int32_t b = 0) {
        WindowEvent event;
        event.kind = kind;
        if (kind == WindowEventKind::Resized) {
            event.width = a;
            event.height = b;
        } else if (kind == WindowEventKind::KeyDown || kind == WindowEventKind::KeyUp) {
            event.vk = a;
            event.mods = b;
        } else {
            event.x = a;
            event.y = b;
        }
        Window().Inject(event);
    }

    static double Call(const char* name, std::vector<double> numbers = {}) {
        return CallRegisteredReal(name, numbers);
    }

    static double Variable(const char* name) {
        RValue result{};
        RValue_InitUndefined(&result);
        EXPECT_TRUE(Variable_GetBuiltIn(nullptr, Variable_BuiltIn_Find(name), ARRAY_NO_INDEX, &result)) << name;
        const double value = result.real;
        RValue_Free(&result);
        return value;
    }

    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }

    RunnerHarness harness_;

private:
    ConsoleTextHook previous_ = nullptr;
};

}  // namespace windowtest
