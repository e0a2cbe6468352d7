// Shared by the first-room sample's end-to-end tests: its game data made
// from its description and manifest, its descriptor handed to the runner,
// the player's variables read through the runtime's variable access, and
// keys sent through the null window.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/window/null/null_window.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "samples/first-room/first_room.h"
#include "samples/first-room/first_room_data.h"

// The same names the sample's code declares: the same link records.
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(walk_speed);

namespace first_room_test {

// The player instance the room places, and where.
constexpr int32_t kPlayer = 100001;
constexpr double kStartX = 40;
constexpr double kStartY = 90;
constexpr int32_t kRoomWidth = 320;
constexpr int32_t kRoomHeight = 180;

// The sample's description as the build's data writer makes it.
inline databuild::Description Description() {
    databuild::Description description;
    std::string error;
    EXPECT_TRUE(first_room::LoadDescription(first_room::SourceFolder() + "/first_room.json",
                                            &description, &error))
        << error;
    return description;
}

inline HarnessOptions Game(const databuild::Description& description = Description()) {
    HarnessOptions options;
    options.gameData = databuild::Build(description);
    return options;
}

// A variable of an instance, read as compiled code reads it.
inline double InstanceVariable(int32_t id, const LinkRecord& variable) {
    vnl::Frame f("first_room_test", nullptr, nullptr);
    return vnl::GetOn(f, vnl::Value(id), variable).Real();
}

inline void SendKey(NullWindowBackend* window, WindowEventKind kind, int32_t vk) {
    WindowEvent event;
    event.kind = kind;
    event.vk = vk;
    window->Inject(event);
}

// Collects standard output and log lines while a test runs; hands the
// sample's descriptor to the runner and takes it back afterwards.
class FirstRoomRun : public ::testing::Test {
protected:
    void SetUp() override {
        Text().clear();
        previousSink_ = Console_SetStdoutSink([](const char* text) { Text() += text; });
        Log_SetSink([](LogLevel, const char* area, const char* text,
                       void*) { Text() += std::string(area) + ": " + text + "\n"; },
                    nullptr);
        Run_ResetServices();
        GameFile_SetDescriptorInit(FirstRoom_DescriptorInit);
    }

    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Log_SetSink(nullptr, nullptr);
        Console_SetStdoutSink(previousSink_);
    }

    static std::string& Text() {
        static std::string text;
        return text;
    }

    RunnerHarness harness_;

private:
    ConsoleTextHook previousSink_ = nullptr;
};

}  // namespace first_room_test
