// The SDL window backend under the offscreen driver, with no one to answer:
// the modal dialogs return at once as closed, each logging its prompt, and
// the run goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/window_platform.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace dialog_sdl_test {

// Collects every log line as "area: text"; the test searches it for the prompts at the end.
std::string g_log;
void KeepLog(LogLevel, const char* area, const char* text, void*) { g_log += std::string(area) + ": " + text + "\n"; }

TEST(DialogSdl, OffscreenDialogsAnswerAtOnceAndTheRunGoesOn) {
    // A machine without a usable SDL video driver skips the test instead of failing it.
    if (!GlTest_InstallOffscreenWindow()) GTEST_SKIP() << "SDL video cannot start here";
    ASSERT_TRUE(PlatformWindow_Backend().IsHeadless());
    EXPECT_STREQ(PlatformWindow_Backend().Dialogs().Name(), "headless");
    g_log.clear();
    // Set before the harness starts and taken away only after it has stopped, so no prompt can be
    // missed.
    Log_SetSink(KeepLog, nullptr);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(OneRoomGame({}));
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(1);

    // Nobody can answer here, so each built-in gives its cancelled result: undefined for the
    // message, 0 for the question and "" for the entry, whose default "Keeper" is not returned.
    std::vector<RValue> message{TextArgument("Saved the lighthouse")};
    RValue shown = CallReleasing("show_message", message);
    EXPECT_EQ(RValue_Kind(&shown), VALUE_UNDEFINED);
    std::vector<RValue> question{TextArgument("Leave the cave?")};
    RValue answer = CallReleasing("show_question", question);
    ASSERT_EQ(RValue_Kind(&answer), VALUE_REAL);
    EXPECT_EQ(answer.real, 0);
    std::vector<RValue> entry{TextArgument("Your name?"), TextArgument("Keeper")};
    RValue name = CallReleasing("get_string", entry);
    ASSERT_EQ(RValue_Kind(&name), VALUE_STRING);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&name), "");
    RValue_Free(&name);

    harness.StepFrames(2);
    EXPECT_EQ(harness.Stop(), 0);
    // The sink is removed before the window is uninstalled. The log text stays in g_log, which is
    // why it can be checked afterwards.
    Log_SetSink(nullptr, nullptr);
    PlatformWindow_Install(nullptr);
    EXPECT_NE(g_log.find("Saved the lighthouse"), std::string::npos) << g_log;
    EXPECT_NE(g_log.find("Leave the cave?"), std::string::npos) << g_log;
    EXPECT_NE(g_log.find("Your name?"), std::string::npos) << g_log;
}

}  // namespace dialog_sdl_test
