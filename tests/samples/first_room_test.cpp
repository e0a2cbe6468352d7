// The first-room sample end to end on the null window: its data agrees with
// its manifest, start-up runs its steps into the main loop, the step event
// walks the player and turns it at the room's edge, the arrow keys sent
// through the window move it, the room's edges hold it, and the profile dump
// of a run lists the main loop's stages.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "first_room_test_support.h"
#include "runner/core/room.h"
#include "runner/vm/script.h"
#include "tests/support/temp_path.h"

namespace first_room_test {
namespace {

using first_room::kEdgeMargin;
using first_room::kKeyStep;
using first_room::kWalkSpeed;

constexpr int32_t kVkLeft = 37;
constexpr int32_t kVkUp = 38;
constexpr int32_t kVkRight = 39;
constexpr int32_t kVkDown = 40;

TEST(FirstRoomData, ObjectEventsRunTheManifestFunctionsOfTheirNames) {
    const databuild::Description d = Description();
    ASSERT_TRUE(d.objects && d.scripts);
    ASSERT_EQ(d.scripts->size(), size_t(g_firstRoomScriptCount));
    for (int32_t i = 0; i < g_firstRoomScriptCount; ++i) {
        EXPECT_EQ((*d.scripts)[size_t(i)].name, g_firstRoomScriptTable[i].name);
        EXPECT_FALSE((*d.scripts)[size_t(i)].present) << "events are no scripts";
    }
    const struct {
        int32_t type;
        const char* function;
    } events[] = {
        {0, "vnl_Object_obj_player_Create_0"},
        {3, "vnl_Object_obj_player_Step_0"},
        {8, "vnl_Object_obj_player_Draw_0"},
    };
    const databuild::ObjectDescription& player = (*d.objects)[size_t(first_room::kObjPlayer)];
    ASSERT_EQ(player.events.size(), std::size(events));
    for (const auto& expected : events) {
        SCOPED_TRACE(expected.function);
        bool found = false;
        for (const databuild::ObjectEvent& event : player.events) {
            if (event.type != expected.type) continue;
            found = true;
            ASSERT_GE(event.code, 0);
            ASSERT_LT(event.code, g_firstRoomScriptCount);
            EXPECT_STREQ(g_firstRoomScriptTable[event.code].name, expected.function);
        }
        EXPECT_TRUE(found);
    }
}

// A description that disagrees with the code is refused with the reason,
// so that the build stops instead of starting a game whose code indexes the
// wrong assets or runs the wrong event.
TEST(FirstRoomData, DescriptionsThatDisagreeWithTheCodeAreRefused) {
    std::string json;
    {
        std::ifstream in(first_room::SourceFolder() + "/first_room.json");
        std::stringstream text;
        text << in.rdbuf();
        json = text.str();
    }
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = json;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string json;
        const char* reason;
    } cases[] = {
        {"sprites swapped", replaced("\"spr_player\", \"origin\"", "\"spr_other\", \"origin\""),
         "sprite 0 must be \"spr_player\""},
        {"object renamed", replaced("\"obj_player\"", "\"obj_hero\""),
         "object 0 must be \"obj_player\""},
        {"room renamed", replaced("\"rm_first\"", "\"rm_second\""), "room 0 must be \"rm_first\""},
        {"draw event runs the step",
         replaced("{\"type\": 8, \"sub\": 0, \"code\": 2}",
                  "{\"type\": 8, \"sub\": 0, \"code\": 1}"),
         "which is not vnl_Object_obj_player_Draw_0"},
        {"code past the manifest", replaced("\"code\": 2", "\"code\": 7"), "names code 7"},
        {"scripts listed by hand",
         replaced("\"features\": []", "\"features\": [], \"scripts\": []"),
         "they come from the manifest"},
        {"missing image", replaced("sprites/spr_marker.png", "sprites/nothing.png"), "nothing.png"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        databuild::Description d;
        std::string error;
        EXPECT_FALSE(
            first_room::DescriptionFromText(test.json, first_room::SourceFolder(), &d, &error));
        EXPECT_NE(error.find(test.reason), std::string::npos) << error;
    }
    databuild::Description d;
    std::string error;
    EXPECT_TRUE(first_room::DescriptionFromText(json, first_room::SourceFolder(), &d, &error))
        << error;
}

class FirstRoomTest : public FirstRoomRun {
protected:
    double X() const { return InstanceVariable(kPlayer, vnl_var_x); }
    double Y() const { return InstanceVariable(kPlayer, vnl_var_y); }
};

TEST_F(FirstRoomTest, StartsThroughEveryStepIntoTheMainLoop) {
    const std::string log = Test_TempPath("first_room_startup.log");
    HarnessOptions options = Game();
    options.arguments = "-debugoutput \"" + log + "\"";
    ASSERT_TRUE(harness_.Start(options)) << Text();
    // The start-up steps in their order, then the main loop.
    size_t at = 0;
    for (const char* step : {"Create Error Form", "Get Resolution", "Create Window",
                             "Init Graphics", "VM Init", "Do The Work", "Variable_Global_Init()",
                             "PrepareGame()", "Run_Start", "Entering main loop."}) {
        const size_t found = Text().find(step, at);
        EXPECT_NE(found, std::string::npos) << step << " missing after offset " << at;
        if (found != std::string::npos) at = found;
    }
    ASSERT_NE(Room_Current, nullptr);
    EXPECT_EQ(Room_Current->width, kRoomWidth);
    EXPECT_EQ(Room_Current->height, kRoomHeight);
    // The create event gave the walk speed; no step has run yet.
    EXPECT_EQ(InstanceVariable(kPlayer, vnl_var_walk_speed), kWalkSpeed);
    EXPECT_EQ(X(), kStartX);
    EXPECT_EQ(harness_.StepFrames(60), 60);
    EXPECT_TRUE(harness_.Running());
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(Text().find("ERROR"), std::string::npos) << Text();
    std::remove(log.c_str());
}

TEST_F(FirstRoomTest, TheStepWalksThePlayerAndTurnsItAtTheRoomsEdges) {
    ASSERT_TRUE(harness_.Start(Game()));
    const double right = kRoomWidth - kEdgeMargin;
    // Frames until the right edge, and until the walk back reaches the left one.
    const int32_t toRight = int32_t((right - kStartX) / kWalkSpeed);
    const int32_t across = int32_t((right - kEdgeMargin) / kWalkSpeed);
    const struct {
        int32_t frames;  // in total since the start
        double x;
        double speed;
    } checkpoints[] = {
        {1, kStartX + kWalkSpeed, kWalkSpeed},
        {60, kStartX + 60 * kWalkSpeed, kWalkSpeed},
        {toRight - 1, right - kWalkSpeed, kWalkSpeed},
        {toRight, right, -kWalkSpeed},
        {toRight + 1, right - kWalkSpeed, -kWalkSpeed},
        {toRight + across, kEdgeMargin, kWalkSpeed},
        {toRight + across + 3, kEdgeMargin + 3 * kWalkSpeed, kWalkSpeed},
    };
    int32_t frames = 0;
    for (const auto& point : checkpoints) {
        SCOPED_TRACE(point.frames);
        EXPECT_EQ(harness_.StepFrames(point.frames - frames), point.frames - frames);
        frames = point.frames;
        EXPECT_EQ(X(), point.x);
        EXPECT_EQ(Y(), kStartY);
        EXPECT_EQ(InstanceVariable(kPlayer, vnl_var_walk_speed), point.speed);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(FirstRoomTest, ArrowKeysSentThroughTheWindowMoveThePlayer) {
    ASSERT_TRUE(harness_.Start(Game()));
    ASSERT_NE(harness_.Window(), nullptr);
    // Each key is held for ten frames from the middle of the room; the
    // walk goes on underneath.
    const struct {
        const char* key;
        int32_t vk;
        double dx;  // per frame, walk included
        double dy;
    } cases[] = {
        {"right", kVkRight, kWalkSpeed + kKeyStep, 0},
        {"left", kVkLeft, kWalkSpeed - kKeyStep, 0},
        {"down", kVkDown, kWalkSpeed, kKeyStep},
        {"up", kVkUp, kWalkSpeed, -kKeyStep},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.key);
        // A key sent now is taken by the message pump after the next frame.
        SendKey(harness_.Window(), WindowEventKind::KeyDown, test.vk);
        EXPECT_EQ(harness_.StepFrames(1), 1);
        const double x0 = X();
        const double y0 = Y();
        EXPECT_EQ(harness_.StepFrames(10), 10);
        EXPECT_EQ(X(), x0 + 10 * test.dx);
        EXPECT_EQ(Y(), y0 + 10 * test.dy);
        SendKey(harness_.Window(), WindowEventKind::KeyUp, test.vk);
        EXPECT_EQ(harness_.StepFrames(1), 1);
        // Released: only the walk moves it.
        const double x1 = X();
        const double y1 = Y();
        EXPECT_EQ(harness_.StepFrames(5), 5);
        EXPECT_EQ(X(), x1 + 5 * kWalkSpeed);
        EXPECT_EQ(Y(), y1);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(FirstRoomTest, TheRoomsEdgesHoldThePlayerAgainstTheKeys) {
    ASSERT_TRUE(harness_.Start(Game()));
    ASSERT_NE(harness_.Window(), nullptr);
    SendKey(harness_.Window(), WindowEventKind::KeyDown, kVkUp);
    SendKey(harness_.Window(), WindowEventKind::KeyDown, kVkLeft);
    // Far more frames than the way to the top-left corner takes.
    EXPECT_EQ(harness_.StepFrames(60), 60);
    EXPECT_EQ(X(), kEdgeMargin);
    EXPECT_EQ(Y(), kEdgeMargin);
    SendKey(harness_.Window(), WindowEventKind::KeyUp, kVkUp);
    SendKey(harness_.Window(), WindowEventKind::KeyUp, kVkLeft);
    SendKey(harness_.Window(), WindowEventKind::KeyDown, kVkDown);
    SendKey(harness_.Window(), WindowEventKind::KeyDown, kVkRight);
    EXPECT_EQ(harness_.StepFrames(80), 80);
    EXPECT_EQ(X(), kRoomWidth - kEdgeMargin);
    EXPECT_EQ(Y(), kRoomHeight - kEdgeMargin);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The real start-up with "-profiledump" on the null graphics device: the dump
// after the main loop holds the main loop's stages, the graphics frame's
// start and end, and the player's events.
TEST_F(FirstRoomTest, TheProfileDumpListsTheMainLoopsStages) {
    const std::string dump = Test_TempPath("first_room_profile.txt");
    std::remove(dump.c_str());
    HarnessOptions options = Game();
    options.arguments = "-profiledump \"" + dump + "\" 0";
    options.nullGraphics = true;
    ASSERT_TRUE(harness_.Start(options)) << Text();
    EXPECT_EQ(harness_.StepFrames(30), 30);
    EXPECT_EQ(harness_.Stop(), 0);
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Frame Count:                   30\n"), std::string::npos) << text.str();
    for (const char* row : {"[DoAStep]", "[HandleStep]", "[DrawRoom]", "[DrawTheRoom]", "[RoomSpeedSync]",
                            "[UpdateActiveLists]", "vnl_Object_obj_player_Step_0",
                            "vnl_Object_obj_player_Draw_0", "[Start_Frame]", "[End_Frame]"}) {
        EXPECT_NE(text.str().find(std::string("\n") + row + " "), std::string::npos) << row << "\n" << text.str();
    }
    EXPECT_EQ(text.str().find("[Collision_Instance]"), std::string::npos);
    EXPECT_EQ(text.str().find("[Compute_BoundingBox]"), std::string::npos);
    std::remove(dump.c_str());
}

}  // namespace
}  // namespace first_room_test
