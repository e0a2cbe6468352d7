// An HTTP request in the real runner, with nothing installed by the test: the
// runner's start-up installs the HTTP client, the request thread fills the
// context, each frame's dispatch reaps the thread first and reports progress
// (event 62, "status" 1) while the body arrives, then delivers the
// completion.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/http/http_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/data/ds_map.h"
#include "runner/gamedata/game_file.h"
#include "runner/net/http_request.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/net/servers/local_http_server.h"
#include "tests/support/async_load.h"
#include "tests/support/one_room_game.h"
#include "tests/support/step_until.h"
#include "tools/databuild/databuild.h"

namespace http_harness_tests {

namespace {

// What the HTTP event saw of async_load.
struct HttpEventSeen {
    double id;
    double status;
    double sizeDownloaded;
    double contentLength;
};

std::vector<HttpEventSeen> g_events;

void HttpEvent(CInstance* self, CInstance*) {
    g_events.push_back({AsyncLoadReal("id", self), AsyncLoadReal("status", self),
                        AsyncLoadReal("sizeDownloaded", self), AsyncLoadReal("contentLength", self)});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_listener_http", reinterpret_cast<CompiledFunction>(HttpEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// The completion: "status" 0 when the whole body came, as the HTTP
// built-ins report it.
int32_t Complete(HTTP_REQ_CONTEXT* context, void*, int32_t* eventMap) {
    const char* none = nullptr;
    *eventMap = CreateDsMap(3, "id", double(context->id), none, "status", context->done != 0 ? 0.0 : -1.0, none,
                            "sizeDownloaded", double(context->received.load()), none);
    return 62;
}

void Quiet(const char*) {}

TEST(HttpHarness, ARequestReportsProgressThenCompletesThroughTheFramesDispatch) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    LocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    g_events.clear();
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    databuild::ObjectDescription listener;
    listener.name = "obj_listener";
    listener.events = {{7, 62, 0}};
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(OneRoomGame({listener}));
    ASSERT_TRUE(harness.Start(options));
    EXPECT_TRUE(PlatformHttp_IsInstalled()) << "start-up installs the HTTP client";

    const int32_t id = LoadSave_HttpGet(server.Url("/hold").c_str(), Complete, nullptr, nullptr,
                                        HttpReq_GetConnectTimeout());
    ASSERT_GE(id, 0);
    // The server sends the head and half the body, then holds.
    ASSERT_TRUE(StepUntil(harness, [] { return !g_events.empty() && g_events.back().sizeDownloaded == 5; }));
    const HttpEventSeen progress = g_events.back();
    EXPECT_EQ(progress.id, id);
    EXPECT_EQ(progress.status, 1);
    EXPECT_EQ(progress.contentLength, 10);

    server.Release(1);
    ASSERT_TRUE(StepUntil(harness, [] { return g_events.back().status != 1; }));
    const HttpEventSeen completion = g_events.back();
    EXPECT_EQ(completion.id, id);
    EXPECT_EQ(completion.status, 0);
    EXPECT_EQ(completion.sizeDownloaded, 10);
    harness.StepFrames(2);
    EXPECT_EQ(g_events.back().status, 0) << "delivered once, nothing after it";

    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace

}  // namespace http_harness_tests
