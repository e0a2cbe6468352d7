// Time lines in the running game: the first-room sample with a time line
// whose moments run the player's step code once more, started on the player
// through its timeline_* variables; the moments show in the walk at the
// frames they are reached. The asset lookup knows objects and time lines,
// and instances share one prototype.
#include "first_room_test_support.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/object/instance_binding.h"
#include "runner/core/shared_string.h"
#include "runner/object/timeline.h"
#include "runner/vm/script_object.h"
#include "tests/support/call_registered.h"

VNL_VAR(timeline_index);
VNL_VAR(timeline_running);

namespace first_room_test {
namespace {

using first_room::kWalkSpeed;

class FirstRoomTimeline : public FirstRoomRun {
protected:
    static databuild::Description WithTimeline() {
        databuild::Description d = Description();
        databuild::TimelineDescription line;
        line.name = "tl_boost";
        // Code 1 is the player's step: each moment walks it once more.
        line.moments = {{3, 1}, {5, 1}};
        d.timelines = std::vector<databuild::TimelineDescription>{line};
        return d;
    }
    static double X() { return InstanceVariable(kPlayer, vnl_var_x); }
    static void Set(const LinkRecord& variable, double value) {
        vnl::Frame f("first_room_timeline_test", nullptr, nullptr);
        vnl::SetOn(f, vnl::Value(kPlayer), variable, vnl::Value(value));
    }
    static RValue AssetIndex(const char* name) {
        std::vector<RValue> args(1);
        Value_SetString(&args[0], name);
        RValue result = CallRegistered("asset_get_index", args);
        RValue_Free(&args[0]);
        return result;
    }
};

TEST_F(FirstRoomTimeline, MomentsRunOnThePlayerAtTheirSteps) {
    ASSERT_TRUE(harness_.Start(Game(WithTimeline()))) << Text();
    ASSERT_EQ(Timeline_CountLoaded(), 1);
    Set(vnl_var_timeline_index, 0);
    Set(vnl_var_timeline_running, 1);
    // Position 0 at the first frame: the moment at 3 is passed in frame 4
    // and the one at 5 in frame 6.
    const double start = kStartX;
    const struct {
        int32_t frame;
        double x;
    } checkpoints[] = {{3, start + 3 * kWalkSpeed}, {4, start + 5 * kWalkSpeed},
                       {5, start + 6 * kWalkSpeed}, {6, start + 8 * kWalkSpeed},
                       {10, start + 12 * kWalkSpeed}};
    int32_t frames = 0;
    for (const auto& point : checkpoints) {
        SCOPED_TRACE(point.frame);
        harness_.StepFrames(point.frame - frames);
        frames = point.frame;
        EXPECT_EQ(X(), point.x);
    }
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(Text().find("ERROR"), std::string::npos) << Text();
}

TEST_F(FirstRoomTimeline, AMalformedTimeLineChunkFailsTheLoad) {
    HarnessOptions options = Game(WithTimeline());
    std::vector<uint8_t>& bytes = options.gameData;
    auto word = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    size_t chunk = 0;
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + word(at + 4)) {
        if (std::string(reinterpret_cast<const char*>(&bytes[at]), 4) == "TMLN") {
            chunk = at + 8;
            break;
        }
    }
    ASSERT_NE(chunk, 0u);
    // The entry's moment count claims far more than the file holds.
    const size_t count = word(chunk + 4) + 4;
    for (int i = 0; i < 4; ++i) bytes[count + i] = i == 3 ? 0x10 : 0;
    EXPECT_FALSE(harness_.Start(options));
    EXPECT_NE(Text().find("TMLN chunk: "), std::string::npos) << Text();
    EXPECT_EQ(harness_.Stop(), 1);
}

TEST_F(FirstRoomTimeline, AssetLookupKnowsObjectsAndTimeLines) {
    ASSERT_TRUE(harness_.Start(Game(WithTimeline()))) << Text();
    const RValue object = AssetIndex("obj_player");
    ASSERT_EQ(object.kind, VALUE_REF);
    EXPECT_EQ(RValue_RefType(&object), REF_OBJECT);
    EXPECT_EQ(RValue_RefIndex(&object), 0);
    const RValue timeline = AssetIndex("tl_boost");
    ASSERT_EQ(timeline.kind, VALUE_REF);
    EXPECT_EQ(RValue_RefType(&timeline), REF_ASSET_BASE + 7);
    EXPECT_EQ(RValue_RefIndex(&timeline), 0);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(FirstRoomTimeline, InstancesShareOnePrototype) {
    ASSERT_TRUE(harness_.Start(Game())) << Text();
    CInstance* player = Instance_FindById(kPlayer);
    ASSERT_NE(player, nullptr);
    CInstance* made = Instance_CreateInRoom(Room_Current, 0, 0, 0);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(player->prototype, nullptr);
    EXPECT_EQ(made->prototype, player->prototype);
    EXPECT_EQ(player->prototype, Instance_SharedPrototype());
    EXPECT_STREQ(player->prototype->className, "[[Instance]]");
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace
}  // namespace first_room_test
