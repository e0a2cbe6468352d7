// The activation and deactivation built-ins as the real runner registers
// them (the game family's table, no fake service), over the collision
// game's room: all, object and region forms, tree kinds, notme, changes
// waiting for the end of the phase, and instances deactivated by a region
// coming back with instance_activate_region in the frames' step events.
#include <map>
#include <set>

#include "runner/physics/instance_activation.h"
#include "tests/physics/collision_game.h"
#include "tests/support/call_registered.h"

namespace instance_activation_harness_tests {

namespace {

using namespace collisiongame;
using InstanceActivation = CollisionGame;

constexpr int32_t kAll[] = {kA1, kB1, kB2, kWall1, kDeco1, kUi1};

void Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    RValue result = CallRegistered(name, args, self);
    RValue_Free(&result);
}
// The ids of the room's instances whose deactivated flag is set.
std::set<int32_t> Deactivated() {
    std::set<int32_t> ids;
    for (int32_t id : kAll) {
        if ((I(id)->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) ids.insert(id);
    }
    return ids;
}
// Activates every instance of every kind and applies the moves.
void Reset(RunnerHarness& harness) {
    Call("instance_activate_all", {R(3)});
    harness.StepFrames(1);
}

TEST_F(InstanceActivation, AllAndObjectFormsKeepToTheKindAndTheCaller) {
    CInstance* a1 = I(kA1);
    struct Case {
        const char* what;
        std::function<void()> deactivate;
        std::set<int32_t> expected;
    };
    const Case cases[] = {
        {"all but the caller, of the caller's kind",
         [&] { Call("instance_deactivate_all", {B(true)}, a1); }, {kB1, kB2, kWall1, kDeco1}},
        {"all of the caller's kind", [&] { Call("instance_deactivate_all", {B(false)}, a1); },
         {kA1, kB1, kB2, kWall1, kDeco1}},
        {"all of every kind", [&] { Call("instance_deactivate_all", {B(false), R(3)}, a1); },
         {kA1, kB1, kB2, kWall1, kDeco1, kUi1}},
        {"all of kind 1 from no instance", [] { Call("instance_deactivate_all", {B(true), R(1)}); }, {kUi1}},
        {"an object with its descendants", [] { Call("instance_deactivate_object", {R(kA)}); }, {kA1, kB1, kB2}},
        {"an object of another kind", [] { Call("instance_deactivate_object", {R(kDeco), R(1)}); }, {kUi1}},
        {"an instance by id", [] { Call("instance_deactivate_object", {R(kWall1)}); }, {kWall1}},
        {"self", [&] { Call("instance_deactivate_object", {R(-1)}, a1); }, {kA1}},
    };
    for (const Case& c : cases) {
        c.deactivate();
        EXPECT_EQ(Deactivated(), c.expected) << c.what;
        harness_.StepFrames(1);
        EXPECT_EQ(Room_Current->deactivatedInstances.count, int32_t(c.expected.size())) << c.what;
        for (int32_t id : c.expected) {
            EXPECT_EQ(RealResult(CallReleasing("instance_exists", {R(id)})), 0) << c.what << " " << id;
        }
        Reset(harness_);
        EXPECT_TRUE(Deactivated().empty()) << c.what;
        EXPECT_EQ(Room_Current->deactivatedInstances.count, 0) << c.what;
    }

    // Activation by object, id and self, from the deactivated list.
    Call("instance_deactivate_all", {B(false), R(3)});
    harness_.StepFrames(1);
    Call("instance_activate_object", {R(kB1)});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kA1, kB2, kWall1, kDeco1, kUi1}));
    Call("instance_activate_object", {R(kB)});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kA1, kWall1, kDeco1, kUi1}));
    Call("instance_activate_object", {R(-1)}, a1);
    Call("instance_activate_object", {R(kDeco)});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kWall1, kUi1})) << "the UI decoration is of another kind";
    Call("instance_activate_all", {});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kUi1}));
    harness_.StepFrames(1);
    EXPECT_EQ(Room_Current->deactivatedInstances.count, 1);
    Reset(harness_);

    // Changes waiting for the end of the phase are seen by the next call:
    // instances deactivated and activated again in one phase never move.
    Call("instance_deactivate_object", {R(kA)});
    Call("instance_activate_object", {R(kA)});
    EXPECT_TRUE(Deactivated().empty());
    Call("instance_deactivate_all", {B(false)}, a1);
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kA1, kB1, kB2, kWall1, kDeco1}));
    Call("instance_activate_all", {});
    harness_.StepFrames(1);
    EXPECT_TRUE(Deactivated().empty());
    EXPECT_EQ(Room_Current->deactivatedInstances.count, 0);
    EXPECT_EQ(RealResult(CallReleasing("instance_number", {R(kA)})), 3);
}

TEST_F(InstanceActivation, RegionFormsActInsideOrWhollyOutside) {
    // The region x 95 .. 105, y 95 .. 105 meets a1 (100 .. 108) and b2
    // (90 .. 98); b1 (110 ..), the wall and the decoration lie outside it.
    struct Case {
        const char* what;
        bool inside;
        bool notme;
        std::set<int32_t> expected;
    };
    const Case cases[] = {
        {"inside", true, false, {kA1, kB2}},
        {"inside, not the caller", true, true, {kB2}},
        {"wholly outside", false, false, {kB1, kWall1, kDeco1}},
    };
    for (const Case& c : cases) {
        Call("instance_deactivate_region", {R(95), R(95), R(10), R(10), B(c.inside), B(c.notme)}, I(kA1));
        EXPECT_EQ(Deactivated(), c.expected) << c.what;
        Reset(harness_);
    }
    // Touching edges meet: the region x 109 .. 110 ends where b1 begins and
    // misses a1 (100 .. 108).
    Call("instance_deactivate_region", {R(109), R(100), R(1), R(2), B(true), B(false)});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kB1}));
    Reset(harness_);

    // instance_activate_region: by box, or by position for an instance
    // without sprite and mask.
    I(kDeco1)->SetSpriteIndex(-1);
    Call("instance_deactivate_all", {B(false), R(3)});
    harness_.StepFrames(1);
    Call("instance_activate_region", {R(95), R(95), R(10), R(10), B(true)});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kB1, kWall1, kDeco1, kUi1}));
    Call("instance_activate_region", {R(296), R(96), R(4), R(4), B(true)});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kB1, kWall1, kUi1})) << "(300, 100) on the region's corner";
    Call("instance_activate_region", {R(0), R(0), R(150), R(150), B(false)});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kB1, kUi1}));
    Call("instance_activate_region", {R(0), R(0), R(1000), R(1000), B(true), R(1)});
    EXPECT_EQ(Deactivated(), (std::set<int32_t>{kB1}));
}

// Per frame, the instances whose step event ran; a1's step deactivates b1
// and b2 by a region on frame 1 and brings them back on frame 3.
std::map<int32_t, std::set<int32_t>> g_steps;
int32_t g_frame = 0;

void StepTrace(CInstance* self) {
    g_steps[g_frame].insert(self->id);
    if (self->id != kA1) return;
    if (g_frame == 1) {
        std::vector<RValue> args{R(85), R(95), R(40), R(10), B(true), B(true)};
        RValue r = CallRegistered("instance_deactivate_region", args, self);
        RValue_Free(&r);
    }
    if (g_frame == 3) {
        std::vector<RValue> args{R(85), R(95), R(40), R(10), B(true)};
        RValue r = CallRegistered("instance_activate_region", args, self);
        RValue_Free(&r);
    }
}

TEST_F(InstanceActivation, InstancesDeactivatedByARegionStepAgainOnceActivated) {
    g_steps.clear();
    g_stepProbe = StepTrace;
    for (g_frame = 0; g_frame < 6; ++g_frame) ASSERT_EQ(harness_.StepFrames(1), 1);
    const std::set<int32_t> everyone{kA1, kB1, kB2}, alone{kA1};
    EXPECT_EQ(g_steps[0], everyone);
    EXPECT_EQ(g_steps[2], alone);
    EXPECT_EQ(g_steps[3], alone);
    EXPECT_EQ(g_steps[4], everyone);
    EXPECT_EQ(g_steps[5], everyone);
    EXPECT_EQ(Room_Current->deactivatedInstances.count, 0);
}

}  // namespace

}  // namespace instance_activation_harness_tests
