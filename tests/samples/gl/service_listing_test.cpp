// The start-up listing of service-table entries still unset, through the
// real runner's start-up on the sample game with the OpenGL device and no
// service faked: it must equal the pending list below, where each entry
// names the issue that installs it. An issue that installs an entry removes
// it here in the same change; a removed installer, or a new entry left null,
// fails the test.
#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "first_room_gl_support.h"
#include "runner/app/service_listing.h"
#include "runner/core/hook_listing.h"

namespace first_room_test {
namespace {

// The pending entries by the issue that fills them ("Table.entry",
// separated by blanks).
struct Pending {
    const char* issue;
    const char* entries;
};
const Pending kPending[] = {
    {"null ends the process with std::exit",
     "VMRunnerHooks.exitProcess"},
    {"unfiled: debugger and debug overlay",
     "RunServices.refreshDebuggerWatches"},
    {"unfiled: tile drawing",
     "Registrar.Builtins_TileDraw_Register"},
    {"unfiled: gamepads, gestures and input method",
     "InputHooks.setInputMethod InputHooks.setInputMethodPosition "
     "StandIn.PointerState_ClearPending"},
    {"unfiled: queued changes, save and load",
     "StandIn.Run_ClearPendingChangesPending "
     "StandIn.LoadSave_ClearPendingNamePending"},
    {"unfiled: sprites read again from the game data when a texture group is unloaded",
     "TextureGroupAssetHooks.restoreSprite"},
    {"unfiled: other",
     "ObjectServices.displayAA "
     "GraphicsHost.windowSizeUpdate RunServices.presenterLimitsItself "
     "RunServices.presenterWaitsForVerticalBlank RunServices.trimSpriteCache "
     "RunServices.presentDelta RunServices.applyRenderState"},
};

std::vector<std::string> Expected() {
    std::vector<std::string> out;
    for (const Pending& group : kPending) {
        std::istringstream words(group.entries);
        for (std::string entry; words >> entry;) out.push_back(entry);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string Joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += entry + " ";
    return text;
}

using ServiceListing = FirstRoomGlRun;

TEST_F(ServiceListing, StartUpListsExactlyThePendingEntries) {
    ASSERT_TRUE(harness_.Start(Game())) << Text();
    if (!OnGlDevice()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    std::vector<std::string> pending = Runner_PendingServices();
    EXPECT_NE(Text().find("Service entries still unset: " + std::to_string(pending.size()) + "\n"),
              std::string::npos)
        << Text();
    std::sort(pending.begin(), pending.end());
    const std::vector<std::string> expected = Expected();
    std::vector<std::string> unexpected;
    std::vector<std::string> installed;
    std::set_difference(pending.begin(), pending.end(), expected.begin(), expected.end(),
                        std::back_inserter(unexpected));
    std::set_difference(expected.begin(), expected.end(), pending.begin(), pending.end(),
                        std::back_inserter(installed));
    EXPECT_TRUE(unexpected.empty()) << "unset but not on the pending list: " << Joined(unexpected);
    EXPECT_TRUE(installed.empty()) << "installed but still on the pending list: " << Joined(installed);
    // Every table is listed whole: each member named once.
    EXPECT_EQ(Runner_ServiceListingMismatches(), std::vector<std::string>{});
    EXPECT_EQ(harness_.StepFrames(2), 2);
}

// A table listed from its bytes: a member its list leaves out still shows
// (by position) while null, and the table is reported as not fully listed;
// with every member named the report is empty.
TEST(ServiceTableListing, AMemberLeftOffTheListStillShowsAndIsReported) {
    struct LocalHooks {
        void (*first)() = nullptr;
        int (*second)(int) = nullptr;
        void (*added)() = nullptr;
    };
    const LocalHooks hooks{};
    HookListing partial;
    partial.NoteTable("LocalHooks", hooks, {HOOK_MEMBER(LocalHooks, first), HOOK_MEMBER(LocalHooks, second)});
    EXPECT_EQ(partial.Pending(),
              (std::vector<std::string>{"LocalHooks.first", "LocalHooks.second", "LocalHooks.<member 2>"}));
    EXPECT_EQ(partial.Mismatches(), std::vector<std::string>{"LocalHooks: 3 members, 2 listed"});

    HookListing whole;
    whole.NoteTable("LocalHooks", hooks,
                    {HOOK_MEMBER(LocalHooks, first), HOOK_MEMBER(LocalHooks, second), HOOK_MEMBER(LocalHooks, added)});
    EXPECT_TRUE(whole.Mismatches().empty());

    // A member named twice is a mismatch too.
    HookListing twice;
    twice.NoteTable("LocalHooks", hooks,
                    {HOOK_MEMBER(LocalHooks, first), HOOK_MEMBER(LocalHooks, first), HOOK_MEMBER(LocalHooks, second),
                     HOOK_MEMBER(LocalHooks, added)});
    EXPECT_EQ(twice.Mismatches(), std::vector<std::string>{"LocalHooks: 3 members, 3 listed, 1 listed wrongly"});
}

}  // namespace
}  // namespace first_room_test
