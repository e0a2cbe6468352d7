// Shared by the room life-cycle tests run through the in-process harness:
// games made with databuild whose events are authoring-layer code, each
// event tracing itself and running what the test asks of it. Included by one
// test source per executable (it defines the game's compiled functions).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/room/room_test_util.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

// The position of an entry here is its code index, and enum Code below repeats the same order by
// hand, so a function must be added at the same place in both. For example
// vnl_Object_obj_a_CleanUp_0 is the seventh entry, index 6, which is kACleanUp. A mismatch still
// compiles but binds events to the wrong function.
#define LIFECYCLE_MANIFEST(X)              \
    X(Event, vnl_Object_obj_a_Create_0)    \
    X(Event, vnl_Object_obj_a_Step_0)      \
    X(Event, vnl_Object_obj_a_Other_2)     \
    X(Event, vnl_Object_obj_a_Other_3)     \
    X(Event, vnl_Object_obj_a_Other_4)     \
    X(Event, vnl_Object_obj_a_Other_5)     \
    X(Event, vnl_Object_obj_a_CleanUp_0)   \
    X(Event, vnl_Object_obj_b_Create_0)    \
    X(Event, vnl_Object_obj_b_Other_2)     \
    X(Event, vnl_Object_obj_a_PreCreate_0) \
    X(Event, vnl_Room_creation_code)       \
    X(Event, vnl_Room_pre_creation_code)   \
    X(Script, vnl_Script_ping)             \
    X(Event, vnl_Object_obj_a_Alarm_0)

VNL_MANIFEST_DECLARE(LIFECYCLE_MANIFEST)

VNL_VAR(layer);

namespace lifecycle {

// Code indices, in manifest order.
enum Code : int32_t {
    kACreate,
    kAStep,
    kAGameStart,
    kAGameEnd,
    kARoomStart,
    kARoomEnd,
    kACleanUp,
    kBCreate,
    kBGameStart,
    kAPreCreate,
    kCreationCode,
    kPreCreationCode,
    kPing,
    kAAlarm,
};

// Entries read name:id, where the name has no vnl_ prefix and the id is -1 for a call without a
// self. The exception is ping, which adds its bare name.
inline std::vector<std::string> g_trace;
// Keyed by the same prefix-free name as the trace. An event without a hook just leaves its trace
// entry.
inline std::map<std::string, std::function<void(vnl::Frame&, CInstance*)>> g_hooks;

// The entry is written before the hook runs, so events the hook sets off appear after it in the
// trace. A hook may add others, since insertion leaves map entries in place, but must not erase
// itself while running.
inline void Traced(const char* name, CInstance* self, CInstance* other) {
    vnl::Frame f(name, self, other);
    g_trace.push_back(std::string(name) + ":" + std::to_string(self ? self->id : -1));
    auto it = g_hooks.find(name);
    if (it != g_hooks.end()) it->second(f, self);
}

}  // namespace lifecycle

// LIFECYCLE_EVENT(Object_obj_a_Step_0) defines vnl_Object_obj_a_Step_0 and, for instance 100001,
// traces Object_obj_a_Step_0:100001. The argument leaves out vnl_ so that the function and its
// trace name come from one token.
#define LIFECYCLE_EVENT(fn) \
    void vnl_##fn(CInstance* self, CInstance* other) { lifecycle::Traced(#fn, self, other); }
LIFECYCLE_EVENT(Object_obj_a_Create_0)
LIFECYCLE_EVENT(Object_obj_a_Step_0)
LIFECYCLE_EVENT(Object_obj_a_Other_2)
LIFECYCLE_EVENT(Object_obj_a_Other_3)
LIFECYCLE_EVENT(Object_obj_a_Other_4)
LIFECYCLE_EVENT(Object_obj_a_Other_5)
LIFECYCLE_EVENT(Object_obj_a_CleanUp_0)
LIFECYCLE_EVENT(Object_obj_b_Create_0)
LIFECYCLE_EVENT(Object_obj_b_Other_2)
LIFECYCLE_EVENT(Object_obj_a_PreCreate_0)
LIFECYCLE_EVENT(Object_obj_a_Alarm_0)
LIFECYCLE_EVENT(Room_creation_code)
LIFECYCLE_EVENT(Room_pre_creation_code)

// function ping() {}: a call_later callback.
RValue* vnl_Script_ping(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ping", self, other, result, argc, argv);
    lifecycle::g_trace.push_back("ping");
    return f.Return();
}

VNL_MANIFEST_TABLE(g_lifecycleTable, LIFECYCLE_MANIFEST);

namespace lifecycle {

// Copies the descriptor made over the table into the caller's one. The length comes from the
// array, so a longer manifest needs no change here.
inline void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_lifecycleTable, int32_t(std::size(g_lifecycleTable)));
}

inline databuild::ObjectDescription ObjectA(bool persistent = false) {
    databuild::ObjectDescription o;
    o.name = "obj_a";
    o.persistent = persistent;
    // Each triple is event type, event number and code index: {7, 5, kARoomEnd} goes with the
    // function ending in Other_5.
    o.events = {{0, 0, kACreate},    {3, 0, kAStep},      {7, 2, kAGameStart}, {7, 3, kAGameEnd},
                {7, 4, kARoomStart}, {7, 5, kARoomEnd},   {12, 0, kACleanUp},  {14, 0, kAPreCreate},
                {2, 0, kAAlarm}};
    return o;
}

inline databuild::ObjectDescription ObjectB() {
    databuild::ObjectDescription o;
    o.name = "obj_b";
    o.events = {{0, 0, kBCreate}, {7, 2, kBGameStart}};
    return o;
}

inline databuild::RoomInstance Record(int32_t id, int32_t object) {
    databuild::RoomInstance r;
    r.id = id;
    r.objectIndex = object;
    return r;
}

using roomtest::InstanceLayer;

inline std::string& Text() {
    static std::string text;
    return text;
}

class LifecycleRun : public ::testing::Test {
protected:
    // With gl, the game draws into an SDL offscreen window on the OpenGL
    // device (skipped where SDL video cannot start).
    void SetUpRun(bool gl) {
        // The skip returns before installedWindow_ is set, so TearDown takes back a window just
        // when one was installed here.
        if (gl) {
            if (!GlTest_InstallOffscreenWindow()) GTEST_SKIP() << "SDL video cannot start";
            installedWindow_ = true;
        }
        g_trace.clear();
        g_hooks.clear();
        Text().clear();
        // The lambdas capture nothing, so they reach the shared text through Text(). Console
        // output and log lines land in it in the order they are made.
        previousSink_ = Console_SetStdoutSink([](const char* text) { Text() += text; });
        Log_SetSink([](LogLevel, const char* area, const char* text,
                       void*) { Text() += std::string(area) + ": " + text + "\n"; },
                    nullptr);
        Run_ResetServices();
        GameFile_SetDescriptorInit(DescriptorInit);
    }

    void SetUp() override { SetUpRun(false); }

    void TearDown() override {
        // Stopping comes first, while the hooks, sinks and descriptor are still set, so that code
        // run by the stop is still traced and hooked.
        if (harness_.Started()) harness_.Stop();
        g_hooks.clear();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Log_SetSink(nullptr, nullptr);
        Console_SetStdoutSink(previousSink_);
        if (installedWindow_) PlatformWindow_Install(nullptr);
    }

    bool Start(const databuild::Description& game) {
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        return harness_.Start(options);
    }

    // Compares whole entries, so an event needs its id: the bare event name finds nothing, while
    // "ping" matches as it stands.
    static int32_t Count(const std::string& entry) {
        return int32_t(std::count(g_trace.begin(), g_trace.end(), entry));
    }

    RunnerHarness harness_;

private:
    ConsoleTextHook previousSink_ = nullptr;
    bool installedWindow_ = false;
};

}  // namespace lifecycle
