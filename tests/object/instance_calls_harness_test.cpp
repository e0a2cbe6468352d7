// The instance built-ins of the game family called through the registry, as
// compiled code calls them, in a running game: destroying with and without
// the destroy event, finding, counting and testing instances, and the
// references they answer.
#include "tests/room/lifecycle_support.h"

#include "runner/core/reference.h"
#include "tests/support/call_registered.h"

namespace {

using namespace lifecycle;

constexpr int32_t kNoone = -4;

// obj_d: its destroy event runs the alarm code of the manifest, so that it
// traces as "Object_obj_a_Alarm_0"; its step and clean-up trace as obj_a's.
databuild::ObjectDescription ObjectD() {
    databuild::ObjectDescription o;
    o.name = "obj_d";
    o.events = {{1, 0, kAAlarm}, {3, 0, kAStep}, {12, 0, kACleanUp}};
    return o;
}

class InstanceCalls : public LifecycleRun {
protected:
    // obj_d instances 100001 .. 100003 at x 10, 20, 30; obj_b 100004 at 40.
    bool StartGame() {
        databuild::Description game;
        game.header->roomOrder = {0};
        game.objects = std::vector<databuild::ObjectDescription>{ObjectD(), ObjectB()};
        databuild::RoomDescription room;
        room.name = "rm_first";
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 4; ++i) {
            databuild::RoomInstance r = Record(100001 + i, i < 3 ? 0 : 1);
            r.x = 10 * (i + 1);
            room.instances.push_back(r);
            ids.push_back(r.id);
        }
        room.layers = {InstanceLayer("Instances", 1, 0, ids)};
        game.rooms = std::vector<databuild::RoomDescription>{room};
        return Start(game);
    }

    // The instance id of the reference a built-in answers; -100 for any
    // other value.
    static int32_t IdOf(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        RValue result = CallReleasing(name, std::move(args), self);
        const bool isInstance = RValue_Kind(&result) == VALUE_REF && uint64_t(result.v64) >> 32 == REF_INSTANCE;
        const int32_t id = int32_t(uint32_t(result.v64));
        RValue_Free(&result);
        return isInstance ? id : -100;
    }
    static double Real(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        return RealResult(CallReleasing(name, std::move(args), self));
    }
    static RValue N(double value) { return RValue_MakeReal(value); }
};

TEST_F(InstanceCalls, DestroyRunsTheDestroyEventUnlessAskedNot) {
    // instance_destroy() in a step event destroys the caller.
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame&, CInstance* self) {
        if (self->id == 100003) Real("instance_destroy", {}, self);
    };
    ASSERT_TRUE(StartGame());
    harness_.StepFrames(1);
    EXPECT_EQ(Count("Object_obj_a_Alarm_0:100003"), 1);
    EXPECT_EQ(Count("Object_obj_a_CleanUp_0:100003"), 1);
    EXPECT_EQ(Instance_FindById(100003), nullptr);

    g_hooks.clear();
    Real("instance_destroy", {N(100001), N(0)});
    EXPECT_EQ(Count("Object_obj_a_Alarm_0:100001"), 0);
    EXPECT_EQ(Count("Object_obj_a_CleanUp_0:100001"), 1);
    // Once only.
    Real("instance_destroy", {N(100001)});
    EXPECT_EQ(Count("Object_obj_a_CleanUp_0:100001"), 1);
    EXPECT_EQ(Real("instance_exists", {N(100001)}), 0);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(InstanceCalls, FindExistsAndNumberSkipDestroyedAndDeactivated) {
    ASSERT_TRUE(StartGame());
    Real("instance_destroy", {N(100001)});
    CInstance* second = Instance_FindById(100002);
    ASSERT_NE(second, nullptr);
    second->SetDeactivated(true);
    EXPECT_EQ(IdOf("instance_find", {N(0), N(0)}), 100003);
    EXPECT_EQ(IdOf("instance_find", {N(0), N(1)}), kNoone);
    EXPECT_EQ(IdOf("instance_find", {N(0), N(-1)}), kNoone);

    CInstance* fourth = Instance_FindById(100004);
    RValue asStruct{};
    RValue_InitObject(&asStruct, fourth);
    RValue plain{};
    RValue_InitObject(&plain, ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT));
    RValue array{};
    array.kind = VALUE_ARRAY;
    array.arr = nullptr;
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    struct Case {
        RValue value;
        double exists;
    };
    const Case cases[] = {
        {N(100003), 1}, {N(100002), 0}, {N(100001), 0}, {N(0), 1}, {N(1), 1}, {N(-3), 1}, {N(7), 0},
        {asStruct, 1},  {plain, 0},     {undefined, 0}, {array, 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = {c.value};
        RValue result = CallRegistered("instance_exists", args);
        EXPECT_EQ(RealResult(result), c.exists) << RValue_Kind(&c.value) << " " << c.value.real;
    }
    EXPECT_EQ(Real("instance_number", {N(0)}), 1);
    EXPECT_EQ(Real("instance_number", {N(-1)}, fourth), 1);
    EXPECT_EQ(Real("instance_number", {N(-1)}, second), 0);
    second->SetDeactivated(false);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(InstanceCalls, NearestFurthestAndIdGetAnswerReferences) {
    ASSERT_TRUE(StartGame());
    EXPECT_EQ(IdOf("instance_nearest", {N(12), N(0), N(0)}), 100001);
    EXPECT_EQ(IdOf("instance_furthest", {N(12), N(0), N(0)}), 100003);
    EXPECT_EQ(IdOf("instance_nearest", {N(12), N(0), N(-3)}), 100001);
    EXPECT_EQ(IdOf("instance_furthest", {N(12), N(0), N(-3)}), 100004);
    EXPECT_EQ(IdOf("instance_nearest", {N(12), N(0), N(9)}), kNoone);
    EXPECT_EQ(IdOf("instance_id_get", {N(0)}), 100001);
    EXPECT_EQ(IdOf("instance_id_get", {N(3)}), 100004);
    EXPECT_EQ(IdOf("instance_id_get", {N(4)}), kNoone);
    EXPECT_EQ(IdOf("instance_id_get", {N(-1)}), kNoone);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace
