// The instance built-in variables through the registry: their order, the
// rounding and flag rules of the setters, defaults without a path or
// time-line record, the alarm index rule, and the errors of depth and physics.
#include "runner/object/builtins_instance.h"

#include <cmath>

#include "object_test_support.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/vm_init.h"
#include "runner/vm/vnl_exception.h"

namespace objtest {
namespace {

// Looks variables up by name in the built-in registry, calls the getter or setter of the row
// found, and compares the answers with the fields of a real instance. SetUp hands over the
// instance registrar before it builds the table, and TearDown frees the table before it withdraws
// the registrar. Tests load an object type and create an instance from it, then go through Get,
// Number and Set, which wrap the RValue handling. Error tests change the global g_VMErrorState and
// Room_Current, and put them back before going on.
class InstanceVariables : public ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        // Static, so the address handed over stays valid after SetUp returns.
        static const BuiltinVariableRegistrars registrars = {.instance =
                                                                 Variable_BuiltIn_RegisterInstance};
        Variable_BuiltIn_SetRegistrars(&registrars);
        Variable_BuiltIn_Init();
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        Variable_BuiltIn_SetRegistrars(nullptr);
        ObjectTest::TearDown();
    }

    static const BuiltinVariable* Entry(const char* name) {
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
        EXPECT_NE(entry, nullptr) << name;
        return entry;
    }
    static RValue Get(CInstance* i, const char* name, int32_t index = ARRAY_NO_INDEX) {
        RValue r{};
        // Marked unset first, so a getter that writes nothing cannot pass for one that gave a
        // value.
        RValue_InitUnset(&r);
        EXPECT_TRUE(Entry(name)->getter(i, index, &r)) << name;
        return r;
    }
    static double Number(CInstance* i, const char* name, int32_t index = ARRAY_NO_INDEX) {
        RValue r = Get(i, name, index);
        // A reference is reduced to its index, so tests can compare it like a plain number.
        if (RValue_Kind(&r) == VALUE_REF) return RValue_RefIndex(&r);
        return RValue_AsReal(&r);
    }
    // Passes on the setter's own result. False is a refusal, but true does not prove a change:
    // phy_position_x without a room gives true and does nothing.
    static bool Set(CInstance* i, const char* name, double value, int32_t index = ARRAY_NO_INDEX) {
        RValue v{};
        RValue_InitReal(&v, value);
        const BuiltinVariable* entry = Entry(name);
        EXPECT_NE(entry->setter, nullptr) << name << " is read-only";
        return entry->setter(i, index, &v);
    }
};

TEST_F(InstanceVariables, RegisteredFirstInTheirFixedOrder) {
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("gravity_direction"), 12);
    EXPECT_EQ(Variable_BuiltIn_Find("phy_rotation"), 56);
    // The instance rows fill 0 to 91, with this one last. Adding a row moves the start of the
    // globals, and the numbers here have to move with it.
    EXPECT_EQ(Variable_BuiltIn_Find("drawn_by_sequence"), Variable_BuiltIn_FirstGlobal() - 1);
    EXPECT_EQ(Variable_BuiltIn_FirstGlobal(), 92);
    // A null setter is what marks a variable read-only, so Set must not be used on these names.
    for (const char* readOnly :
         {"id", "object_index", "image_number", "bbox_left", "path_index", "managed", "phy_mass",
          "phy_collision_x", "sequence_instance", "async_load"}) {
        EXPECT_EQ(Entry(readOnly)->setter, nullptr) << readOnly;
    }
}

TEST_F(InstanceVariables, SettersFollowTheirRoundingAndFlagRules) {
    ASSERT_TRUE(Load({Obj("thing")}));
    CInstance* i = Create(0);
    struct Case {
        const char* name;
        double value;
        uint32_t flag;
        bool set;
    };
    // The rows run in order on one instance, so -1 turns visible on before 0.4 has to turn it off.
    // Rounding takes 0.5 to 0 and 1.5 to 2, and any nonzero result sets the flag, negative ones
    // included. timeline_running compares instead, so -3 clears it although it is not 0.
    const Case cases[] = {
        {"visible", -1, INSTANCE_FLAG_VISIBLE, true},  // rounded is not 0
        {"visible", 0.4, INSTANCE_FLAG_VISIBLE, false},
        {"visible", 0.5, INSTANCE_FLAG_VISIBLE, false},  // halves go to even
        {"persistent", 1.5, INSTANCE_FLAG_PERSISTENT, true},
        {"solid", -2, INSTANCE_FLAG_SOLID, true},
        {"timeline_loop", 0.4, INSTANCE_FLAG_TIMELINE_LOOP, false},
        {"timeline_loop", 1, INSTANCE_FLAG_TIMELINE_LOOP, true},
        {"timeline_running", -3, INSTANCE_FLAG_TIMELINE_RUNNING, false},  // needs above 0.5
        {"drawn_by_sequence", 0, INSTANCE_FLAG_SEQUENCE_DRAWN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        EXPECT_TRUE(Set(i, c.name, c.value));
        EXPECT_EQ((i->instanceFlags & c.flag) != 0, c.set);
        EXPECT_EQ(Number(i, c.name), c.set ? 1.0 : 0.0);
    }
}

// Reals that no integer holds reach the integer fields as the lowest
// int32 (an alarm that is off), with no undefined conversion on the way.
TEST_F(InstanceVariables, RealsOutOfRangeReachIntegerFieldsChecked) {
    ASSERT_TRUE(Load({Obj("thing")}));
    CInstance* i = Create(0);
    // Positive values end at the lowest int32 too, so this is no clamp to the nearer end. -3e9 is
    // only just too low, as the int32 range stops at -2147483648.
    const double cases[] = {std::nan(""), INFINITY, -INFINITY, 1e300, -3e9};
    for (double value : cases) {
        SCOPED_TRACE(value);
        // A known value first, so a setter that ignored the real would leave 4 and fail.
        i->alarm[0] = 4;
        Set(i, "alarm", value, 0);
        EXPECT_EQ(i->alarm[0], INT32_MIN);
    }
    // An infinite frame survives a sprite change, as any frame past the
    // sprite's end would not.
    Set(i, "image_index", INFINITY);
    Set(i, "sprite_index", 3);
    EXPECT_EQ(i->spriteIndex, 3);
    // NaN compares false with everything, so it can take another way through a range check than
    // infinity does.
    Set(i, "image_index", std::nan(""));
    Set(i, "sprite_index", 4);
    EXPECT_EQ(i->spriteIndex, 4);
}

TEST_F(InstanceVariables, AlarmsAndImageFields) {
    ASSERT_TRUE(Load({Obj("thing")}));
    CInstance* i = Create(0);
    Set(i, "alarm", 5, 12);  // out of range: alarm 0
    EXPECT_EQ(i->alarm[0], 5);
    Set(i, "alarm", 2.9, 3);
    // Alarms drop the fraction, 2.9 to 2, where visible would round.
    EXPECT_EQ(i->alarm[3], 2);
    Set(i, "alarm", 7, -4);
    EXPECT_EQ(i->alarm[0], 7);
    // Reading follows the same index rule as writing: 12 falls back to alarm 0, which holds 7.
    EXPECT_EQ(Number(i, "alarm", 12), 7);

    i->imageIndex = 3;
    Set(i, "image_single", -1);
    // Writing -1 lets the animation run again: the speed becomes 1 and the frame stays at 3.
    // Writing 2 holds that frame by setting the speed to 0. The variable reads -1 in the first
    // state and the frame in the second.
    EXPECT_EQ(i->imageSpeed, 1.0f);
    EXPECT_EQ(i->imageIndex, 3.0f);
    EXPECT_EQ(Number(i, "image_single"), -1);
    Set(i, "image_single", 2);
    EXPECT_EQ(i->imageIndex, 2.0f);
    EXPECT_EQ(i->imageSpeed, 0.0f);
    EXPECT_EQ(Number(i, "image_single"), 2);

    Set(i, "hspeed", 3);
    Set(i, "vspeed", -4);
    EXPECT_EQ(Number(i, "speed"), 5);
    // Directions run counterclockwise while y grows downward, so a vspeed of -4 points up: the
    // angle is atan2(4, 3), about 53.13 degrees.
    EXPECT_NEAR(Number(i, "direction"), 53.13010, 1e-4);
    Set(i, "direction", 90);
    Set(i, "speed", 2);
    // Must be exactly 0, although a plain floating-point cosine of 90 degrees leaves a tiny
    // remainder.
    EXPECT_EQ(Number(i, "hspeed"), 0);
    EXPECT_EQ(Number(i, "vspeed"), -2);

    RValue id = Get(i, "id");
    EXPECT_EQ(RValue_Kind(&id), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&id), REF_INSTANCE);
    EXPECT_EQ(RValue_RefIndex(&id), i->id);
}

TEST_F(InstanceVariables, PathAndTimeLineFieldsWithoutARecord) {
    ASSERT_TRUE(Load({Obj("thing")}));
    CInstance* i = Create(0);
    EXPECT_EQ(Number(i, "timeline_speed"), -1);
    EXPECT_EQ(Number(i, "timeline_position"), -1);
    EXPECT_EQ(Number(i, "timeline_index"), -1);
    EXPECT_EQ(Number(i, "path_scale"), 1);
    EXPECT_EQ(Number(i, "path_index"), -1);
    // The reads above gave defaults without creating a record; the first write below creates it.
    EXPECT_EQ(i->pathTimeline, nullptr);
    Set(i, "path_speed", 4);
    ASSERT_NE(i->pathTimeline, nullptr);
    // The new record brings its own start values: timeline_speed goes from -1 to 1 and path_scale
    // from 1 to 0.
    EXPECT_EQ(Number(i, "timeline_speed"), 1);
    EXPECT_EQ(Number(i, "path_scale"), 0);  // the record's own value from now on
    Set(i, "path_position", 1.5);
    // A position past the end is held at 1.
    EXPECT_EQ(Number(i, "path_position"), 1);
    Set(i, "timeline_index", 2.5);
    EXPECT_EQ(Number(i, "timeline_index"), 2);
}

TEST_F(InstanceVariables, TheBoxFollowsANewPosition) {
    ASSERT_TRUE(Load({Obj("thing")}));
    ObjectServices services{};
    // The box reaches 4 to each side of the position. The dirty flag is cleared here, so the
    // second read can give 46 only if setting x leads to another computation.
    services.computeBoundingBox = [](CInstance* i) {
        i->bboxLeft = i->x - 4;
        i->bboxTop = i->y - 4;
        i->bboxRight = i->x + 4;
        i->bboxBottom = i->y + 4;
        i->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    };
    Object_SetServices(&services);
    CInstance* i = Create(0, 10, 10);
    EXPECT_EQ(Number(i, "bbox_left"), 6);
    Set(i, "x", 50);
    EXPECT_EQ(Number(i, "bbox_left"), 46);
    EXPECT_EQ(Number(i, "bbox_bottom"), 14);
}

TEST_F(InstanceVariables, DepthAndPhysicsErrors) {
    ASSERT_TRUE(Load({Obj("thing")}));
    CInstance* i = Create(0);
    i->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    g_VMErrorState.suppressed = true;
    Set(i, "depth", 40);
    EXPECT_TRUE(g_VMErrorState.pending);
    EXPECT_EQ(i->depth, 40.0f);  // still set while errors are suppressed
    g_VMErrorState = VMErrorState{};

    // No body: reads are undefined, writes are refused with their message.
    RValue rotation = Get(i, "phy_rotation");
    EXPECT_EQ(RValue_Kind(&rotation), VALUE_UNDEFINED);
    g_VMErrorState.suppressed = true;
    EXPECT_FALSE(Set(i, "phy_linear_velocity_x", 3));
    EXPECT_TRUE(g_VMErrorState.pending);
    // Cleared between the two writes, so the second has to note an error of its own.
    g_VMErrorState.pending = false;
    EXPECT_FALSE(Set(i, "phy_bullet", 1));
    EXPECT_TRUE(g_VMErrorState.pending);
    g_VMErrorState = VMErrorState{};
    // Without a room the world-bound setters do nothing at all.
    Room_Current = nullptr;
    EXPECT_TRUE(Set(i, "phy_position_x", 3));
    Room_Current = room_;
}

TEST_F(InstanceVariables, PhysicsMessagesNameTheRoomOrTheObject) {
    ASSERT_TRUE(Load({Obj("crate")}));
    CInstance* i = Create(0);
    auto message = [&](const char* name) { return RaisedMessage([&] { Set(i, name, 1); }); };
    // Same instance, different checks: the velocity write is refused because of the room,
    // phy_active because of the object, which the message names.
    EXPECT_NE(message("phy_linear_velocity_x")
                  .find("Can not set any physics properties as physics has not been in this room."),
              std::string::npos);
    EXPECT_NE(message("phy_active")
                  .find("Can not set the physics property for object \"crate\", as physics have "
                        "not been enabled for this object."),
              std::string::npos);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// With the runtime's name hooks in, an instance holds a variable when
// reading it gives a value that is not unset: its built-in variables, and
// its members once set.
TEST_F(InstanceVariables, AnInstanceHoldsItsBuiltInsAndTheMembersItWasGiven) {
    VM_Init();
    ASSERT_TRUE(Load({Obj("thing")}));
    CInstance* i = Create(0);
    // Adds the name but gives the instance no value, so the false below comes from the instance
    // and not from an unknown name.
    const int32_t hp = Variable_FindOrAddName("hp");
    EXPECT_TRUE(i->HasVariable("x"));
    EXPECT_FALSE(i->HasVariableById(hp));
    i->AddRealByName("hp", 3, 0);
    EXPECT_TRUE(i->HasVariableById(hp));
    EXPECT_FALSE(i->HasVariable("never_set"));
    VM_Shutdown();
}

}  // namespace
}  // namespace objtest
