// The particle built-ins in the running runner (in-process harness, the real
// start-up, no service faked, the null graphics device), in a room made
// without physics. The controller's create event, written with the
// authoring layer, makes the world and a floor and pours a circle of
// particles over it; its draw event draws them. After three seconds the
// particles lie above the floor, an export of their positions reads back as
// they are, each was drawn as one quad, and the deletion of the particle at
// the count is a failed check that physics_debug decides to report. Then
// every message once, and the settings and queries through the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/vertex_format.h"
#include "runner/physics/physics_assert.h"
#include "runner/physics/physics_world.h"
#include "runner/vm/authoring.h"
#include "tests/physics/physics_harness_game.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"
#include "tests/support/square_shapes.h"

// The create and draw events pass these five built-ins to vnl::Call by their vnl_fn_ names. The
// world and fixture built-ins called beside them have no declaration here, so they must come from
// an included header.
VNL_FUNC(physics_particle_set_radius);
VNL_FUNC(physics_particle_group_begin);
VNL_FUNC(physics_particle_group_circle);
VNL_FUNC(physics_particle_group_end);
VNL_FUNC(physics_particle_draw);

namespace physics_particle_builtins_harness_tests {
namespace {

// Object indices, which are positions in the list that Game() builds: the floor first, the
// controller second. Reordering that list without changing these binds the fixture to the wrong
// object.
enum : int32_t { kFloor = 0, kControl = 1 };
// Instance ids given to the placed instances. Number and Message look up kControlId to have a self
// for each call.
enum : int32_t { kFloorId = 100001, kControlId = 100002 };
constexpr int32_t kSprite = 0;
constexpr uint32_t kColour = 0x3060C0;
constexpr double kFloorTop = 190;  // the floor's box: 160 +- 160 by 200 +- 10

// Both events read this. It has to be set before the game starts, because the create event runs
// during the start.
bool g_build = true;
// Holds -2 until the create event stores the group's index. That is neither the first group's
// index, 0, nor the -1 a built-in leaves when there is no world, so a create event that never got
// to the end of the group shows up.
double g_group = -2;

void ControlCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_pool_create", self, other);
    // With the flag off the room is left without a world, which the tests of the messages and
    // settings start from.
    if (!g_build) return;
    f.Line(1);
    // The world comes first, since the other physics built-ins raise a message without one. The
    // scale is 0.1 m a room unit, so a length of 3 units is 0.3 m in the library.
    vnl::Call(f, vnl_fn_physics_world_create, 0.1);
    const vnl::Value floor = vnl::Call(f, vnl_fn_physics_fixture_create);
    // Half sizes: 160 by 10 about the floor's place (160, 200) covers y 190 to 210, which gives
    // kFloorTop.
    vnl::Call(f, vnl_fn_physics_fixture_set_box_shape, floor, 160, 10);
    // The target is the object index kFloor, not the instance id.
    vnl::Call(f, vnl_fn_physics_fixture_bind, floor, kFloor);
    // Only the definition goes here. What was bound to the floor stays, as the particles resting
    // on it later show.
    vnl::Call(f, vnl_fn_physics_fixture_delete, floor);
    f.Line(2);
    vnl::Call(f, vnl_fn_physics_particle_set_radius, 3);
    // In order: particle flags, group flags, x, y, angle, the two velocities, the angular
    // velocity, colour, alpha, strength and category. The shape call and the end call that follow
    // complete this group, so the three must stay in this order.
    vnl::Call(f, vnl_fn_physics_particle_group_begin, 0, 0, 160, 120, 0, 0, 0, 0, double(kColour), 1, 1, 0);
    // A radius of 20 about (160, 120) reaches down to y 140, so the circle starts 50 units clear
    // of the floor's top at 190 and has to fall.
    vnl::Call(f, vnl_fn_physics_particle_group_circle, 20);
    g_group = vnl::Call(f, vnl_fn_physics_particle_group_end).Real();
}

void ControlDraw(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_pool_draw", self, other);
    if (!g_build) return;
    f.Line(1);
    // All flag bits are set in the mask and category 0 is asked for. The mask goes in as a double,
    // which holds 0xFFFFFFFF exactly.
    vnl::Call(f, vnl_fn_physics_particle_draw, double(0xFFFFFFFFu), 0, kSprite, 0);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_pool_create", reinterpret_cast<CompiledFunction>(ControlCreate), nullptr},
    {"vnl_Event_pool_draw", reinterpret_cast<CompiledFunction>(ControlDraw), nullptr},
};
// Positions in g_scripts, used as the code indices of the controller's events. They must follow
// the order of that table.
enum : int32_t { kCreateCode = 0, kDrawCode = 1 };

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts, int32_t(std::size(g_scripts))); }

databuild::Description Game() {
    databuild::ObjectDescription floor;
    floor.name = "obj_floor";
    databuild::ObjectDescription control;
    control.name = "obj_pool";
    // Each triple is event type, subtype and code index: type 0 is the create event and type 8 the
    // draw event.
    control.events = {{0, 0, kCreateCode}, {8, 0, kDrawCode}};
    databuild::Description game;
    game.header->roomOrder = {0};
    game.objects = std::vector<databuild::ObjectDescription>{floor, control};
    // The only sprite, so its index is 0, the value of kSprite.
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_drop", 4, 4)};
    // The false makes the room without physics. A world found later can therefore only come from
    // physics_world_create.
    game.rooms = std::vector<databuild::RoomDescription>{physics_test_support::Room(
        "rm_pool", false,
        {physics_test_support::Put(kFloorId, kFloor, 160, 200), physics_test_support::Put(kControlId, kControl, 0, 0)})};
    return game;
}

// Each test calls Start itself, to choose whether the create event builds the pool. Built-ins are
// then called through the registry with the controller as self, and buffers made by Buffer() are
// freed at teardown.
class ParticleBuiltinsHarness : public physics_test_support::PhysicsHarnessTest {
protected:
    void Start(bool build) {
        // Both globals are reset before StartGame, because the create event reads one and writes
        // the other while the game starts; a value left by an earlier test would otherwise leak
        // in.
        g_build = build;
        g_group = -2;
        ASSERT_TRUE(StartGame(Game(), Descriptor, true));
    }
    void TearDown() override {
        // The reporting switch outlives a test. Turning it off here covers a test that stops at a
        // failed assertion while physics_debug is still on.
        PhysicsAssert_SetReporting(false);
        // Freed before the base class takes the game down.
        for (int32_t b : buffers_) Buffer_Free(b);
        PhysicsHarnessTest::TearDown();
    }
    static double Number(const char* name, std::vector<double> numbers) {
        return CallNumber(name, RealArguments(numbers), Instance_FindById(kControlId));
    }
    static std::string Message(const char* name, std::vector<double> numbers) {
        // Returns the text of the raised message, or an empty string when the call raises nothing,
        // so one comparison covers both outcomes.
        return RaisedMessage(
            [&] { RealResult(CallReleasing(name, RealArguments(numbers), Instance_FindById(kControlId))); });
    }
    int32_t Buffer() {
        // Starts at 8 bytes, room for one particle's position, and grows as an export needs more.
        buffers_.push_back(Buffer_Create(8, buffer_grow, 1));
        return buffers_.back();
    }

    std::vector<int32_t> buffers_;
};

TEST_F(ParticleBuiltinsHarness, APouredCircleRestsOnTheFloorExportsItsPlacesAndDrawsAQuadEach) {
    Start(true);
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(g_group, 0);
    const double count = Number("physics_particle_count", {});
    // An assertion, because with no particles the loop below would check nothing and still pass.
    ASSERT_GT(count, 10);
    EXPECT_EQ(Number("physics_particle_group_count", {0}), count);
    // Compared as floats: the world keeps 3 units as about 0.3 m, and scaling back need not give
    // exactly 3.
    EXPECT_FLOAT_EQ(float(Number("physics_particle_get_radius", {})), 3);

    ASSERT_EQ(harness_.StepFrames(180), 180);
    EXPECT_EQ(Number("physics_particle_count", {}), count);
    const int32_t buffer = Buffer();
    // 0x2 selects the positions. The -1 comes back on success as well, so the buffer's contents
    // are what show that the export worked.
    EXPECT_EQ(Number("physics_particle_get_data", {double(buffer), 0x2}), -1);
    IBuffer* data = Buffer_FromIndex(buffer);
    ASSERT_EQ(data->usedSize, uint32_t(count * 8)) << "two floats a particle";
    // The loop takes its first float from byte 0, so the cursor must stand there.
    EXPECT_EQ(data->Seek(1, 0), 0) << "read from where the export began";
    for (int32_t i = 0; i < int32_t(count); ++i) {
        RValue x{}, y{};
        ASSERT_EQ(data->Read(buffer_f32, &x), BUFFER_OK);
        ASSERT_EQ(data->Read(buffer_f32, &y), BUFFER_OK);
        // The system keeps positions in metres. Dividing by the scale gives room units: 19 m / 0.1
        // is 190.
        const b2Vec2 at = world->Particles().Positions()[i];
        EXPECT_FLOAT_EQ(float(RValue_AsReal(&x)), at.x / world->scale);
        EXPECT_FLOAT_EQ(float(RValue_AsReal(&y)), at.y / world->scale);
        EXPECT_LT(RValue_AsReal(&y), kFloorTop) << i << ": above the floor";
        // y grows downwards, so resting means between 160 and 190: a layer up to 30 units deep, or
        // ten radii.
        EXPECT_GT(RValue_AsReal(&y), kFloorTop - 30) << i << ": resting on it";
    }
    EXPECT_NEAR(Number("physics_particle_group_get_vel_y", {0}), 0, 1);
    EXPECT_GT(Number("physics_particle_group_get_mass", {0}), 0);

    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    // Empties the record so that the count below covers exactly one frame.
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    size_t quadCorners = 0;
    for (const NullGfxDraw& d : device->Draws()) {
        // Other draws of the frame are on the record too; only triangle lists in the particle
        // quads' vertex format are looked at.
        if (d.stride != sizeof(VertexTexColourPos) || d.topology != GfxPrimitiveTopology::TriangleList) continue;
        for (size_t at = 0; at + d.stride <= d.vertices.size(); at += d.stride) {
            VertexTexColourPos v;
            std::memcpy(&v, d.vertices.data() + at, sizeof v);
            // Alpha 1 becomes the top byte 0xFF, so a particle's corner carries 0xFF3060C0.
            quadCorners += v.colour == (0xFF000000u | kColour) ? 1 : 0;
        }
    }
    // Each quad is two triangles, so six vertices a particle.
    EXPECT_EQ(quadCorners, size_t(6 * count));

    // The particle at the count is outside: a failed check, raised only
    // while physics_debug is on; nothing is deleted either way.
    Number("physics_debug", {1});
    EXPECT_EQ(Message("physics_particle_delete", {count}), "index<m_count && index>=0");
    Number("physics_debug", {0});
    EXPECT_EQ(Message("physics_particle_delete", {count}), "");
    // Deleted particles leave the count only when the world steps, so a frame has to run before
    // the count can prove that nothing was marked.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Number("physics_particle_count", {}), count);
}

TEST_F(ParticleBuiltinsHarness, EveryMessageOnce) {
    Start(false);
    ASSERT_EQ(PhysicsWorld_Of(Room_Current), nullptr);
    // Appended to the name in each case, for example "physics_particle_count() The current room
    // does not ...".
    const std::string w = "() The current room does not have a physics world representation";
    // Each built-in without a world, with the name its message uses and the
    // result it leaves (-1 preset, or undefined).
    struct Case {
        const char* name;
        // Kept apart from the registered name because the two can differ:
        // physics_particle_draw_ext reports itself as physics_particles_draw, and
        // physics_particle_get_radius as physics_particle_radius.
        const char* named;
        bool presetResult;
    };
    const Case cases[] = {
        {"physics_particle_create", "physics_particle_create", true},
        {"physics_particle_delete", "physics_particle_delete", false},
        {"physics_particle_delete_region_circle", "physics_particle_delete_region_circle", false},
        {"physics_particle_delete_region_box", "physics_particle_delete_region_box", false},
        {"physics_particle_delete_region_poly", "physics_particle_delete_region_poly", false},
        {"physics_particle_set_flags", "physics_particle_set_flags", false},
        {"physics_particle_set_category_flags", "physics_particle_set_category_flags", false},
        {"physics_particle_draw", "physics_particles_draw", false},
        {"physics_particle_draw_ext", "physics_particles_draw", false},
        {"physics_particle_count", "physics_particle_count", true},
        {"physics_particle_get_data", "physics_particle_data", true},
        {"physics_particle_get_data_particle", "physics_particle_get_data_particle", true},
        {"physics_particle_group_begin", "physics_particle_group_begin", false},
        {"physics_particle_group_circle", "physics_particle_group_circle", false},
        {"physics_particle_group_box", "physics_particle_group_box", false},
        {"physics_particle_group_polygon", "physics_particle_group_polygon", false},
        {"physics_particle_group_add_point", "physics_particle_group_add_point", false},
        {"physics_particle_group_end", "physics_particle_group_end", true},
        {"physics_particle_group_join", "physics_particle_group_join", false},
        {"physics_particle_group_delete", "physics_particle_group_delete", false},
        {"physics_particle_group_count", "physics_particle_group_count", true},
        {"physics_particle_group_get_data", "physics_particle_group_get_data", true},
        {"physics_particle_group_get_mass", "physics_particle_group_get_mass", true},
        {"physics_particle_group_get_inertia", "physics_particle_group_get_inertia", true},
        {"physics_particle_group_get_centre_x", "physics_particle_group_get_centre_x", true},
        {"physics_particle_group_get_centre_y", "physics_particle_group_get_centre_y", true},
        {"physics_particle_group_get_vel_x", "physics_particle_group_get_vel_x", true},
        {"physics_particle_group_get_vel_y", "physics_particle_group_get_vel_y", true},
        {"physics_particle_group_get_ang_vel", "physics_particle_group_get_ang_vel", true},
        {"physics_particle_group_get_x", "physics_particle_group_get_x", true},
        {"physics_particle_group_get_y", "physics_particle_group_get_y", true},
        {"physics_particle_group_get_angle", "physics_particle_group_get_angle", true},
        {"physics_particle_set_group_flags", "physics_particle_set_group_flags", false},
        {"physics_particle_get_group_flags", "physics_particle_get_group_flags", true},
        {"physics_particle_get_max_count", "physics_particle_max_count", true},
        {"physics_particle_get_radius", "physics_particle_radius", true},
        {"physics_particle_get_density", "physics_particle_density", true},
        {"physics_particle_get_damping", "physics_particle_damping", true},
        {"physics_particle_get_gravity_scale", "physics_particle_gravity_scale", true},
        {"physics_particle_set_max_count", "physics_particle_set_max_count", false},
        {"physics_particle_set_radius", "physics_particle_set_radius", false},
        {"physics_particle_set_density", "physics_particle_set_density", false},
        {"physics_particle_set_damping", "physics_particle_set_damping", false},
        {"physics_particle_set_gravity_scale", "physics_particle_set_gravity_scale", false},
    };
    EXPECT_EQ(std::size(cases), 44u);
    CInstance* self = Instance_FindById(kControlId);
    for (const Case& c : cases) {
        // The body called directly, so that its result is seen after the raise.
        const BuiltinFunction body = RegisteredBody(c.name);
        ASSERT_NE(body, nullptr) << c.name;
        // Twelve is the number physics_particle_group_begin takes, so one argument list serves
        // every case.
        std::vector<RValue> args = RealArguments(std::vector<double>(12, 1.0));
        RValue result{};
        // Starting from undefined tells a result the built-in never wrote from one it preset to -1
        // before raising.
        RValue_InitUndefined(&result);
        const std::string message = RaisedMessage([&] { body(result, self, self, 12, args.data()); });
        EXPECT_EQ(message, std::string(c.named) + w) << c.name;
        if (c.presetResult) {
            EXPECT_EQ(RValue_Kind(&result), uint32_t(VALUE_REAL)) << c.name;
            EXPECT_EQ(RValue_AsReal(&result), -1) << c.name;
        } else {
            EXPECT_EQ(RValue_Kind(&result), uint32_t(VALUE_UNDEFINED)) << c.name;
        }
        RValue_Free(&result);
        for (RValue& a : args) RValue_Free(&a);
    }

    // With a world: a buffer that does not exist, a list that does not exist.
    Number("physics_world_create", {0.1});
    ASSERT_NE(PhysicsWorld_Of(Room_Current), nullptr);
    EXPECT_EQ(Message("physics_particle_get_data", {987654, 0x2}), "Illegal Buffer Index");
    // Here and in the group form the particle or group index comes first and the buffer second.
    EXPECT_EQ(Message("physics_particle_get_data_particle", {0, 987654, 0x2}), "Illegal Buffer Index");
    EXPECT_EQ(Message("physics_particle_group_get_data", {0, 987654, 0x2}), "Illegal Buffer Index");
    EXPECT_EQ(Message("physics_particle_delete_region_poly", {987654}), "Data structure with index does not exist.");
    EXPECT_EQ(Message("physics_particle_get_data", {double(Buffer()), 0x2}), "") << "an empty system exports nothing";
}

// A region polygon from a list of numbers: size / 2 points, an odd last item
// left unread; an empty list deletes nothing.
TEST_F(ParticleBuiltinsHarness, SettingsQueriesAndARegionFromAList) {
    Start(false);
    Number("physics_world_create", {0.1});
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr);
    // Without gravity the particles stay where they are created, so the region below still finds
    // them after a frame.
    world->SetGravity(0, 0);
    // 0 means no limit: the pool in the first test is poured under this default.
    EXPECT_EQ(Number("physics_particle_get_max_count", {}), 0);
    EXPECT_FLOAT_EQ(float(Number("physics_particle_get_radius", {})), 10) << "1 m at 0.1 m a unit";
    EXPECT_EQ(Number("physics_particle_get_density", {}), 1);
    EXPECT_EQ(Number("physics_particle_get_damping", {}), 1);
    EXPECT_EQ(Number("physics_particle_get_gravity_scale", {}), 1);
    Number("physics_particle_set_radius", {2});
    // 2 units at 0.1 m a unit.
    EXPECT_FLOAT_EQ(world->Particles().radius, 0.2f) << "scaled";
    Number("physics_particle_set_max_count", {3});
    Number("physics_particle_set_density", {2});
    Number("physics_particle_set_damping", {0.5});
    Number("physics_particle_set_gravity_scale", {0.25});
    EXPECT_EQ(Number("physics_particle_get_max_count", {}), 3);
    EXPECT_EQ(Number("physics_particle_get_density", {}), 2);
    EXPECT_EQ(Number("physics_particle_get_damping", {}), 0.5);
    EXPECT_EQ(Number("physics_particle_get_gravity_scale", {}), 0.25);

    // Flags and colours read unsigned: 0x80000000 and a colour past 2^31.
    EXPECT_EQ(Number("physics_particle_create", {double(0x80000000u), 10, 10, 0, 0, double(0xFF00FFu), 1, 5}), 0);
    // The last argument is the category. The particles get 5, 6 and 7, so a survivor can be
    // recognised after the indices shift.
    EXPECT_EQ(Number("physics_particle_create", {0, 50, 10, 0, 0, 0, 1, 6}), 1);
    EXPECT_EQ(Number("physics_particle_create", {0, 90, 10, 0, 0, 0, 1, 7}), 2);
    EXPECT_EQ(Number("physics_particle_create", {0, 90, 50, 0, 0, 0, 1, 7}), -1) << "past the maximum";
    EXPECT_EQ(world->Particles().Flags()[0], 0x80000000u);
    EXPECT_EQ(world->Particles().Colours()[0].b, 0xFF);
    const int32_t one = Buffer();
    // 0x10 selects the category, written as one 32-bit integer; particle 2 was created with 7.
    Number("physics_particle_get_data_particle", {2, double(one), 0x10});
    RValue category{};
    ASSERT_EQ(Buffer_FromIndex(one)->Read(buffer_s32, &category), BUFFER_OK);
    EXPECT_EQ(RValue_AsReal(&category), 7);

    // A square around the second particle, with a stray odd item.
    const double list = Number("ds_list_create", {});
    // Nine numbers make 9 / 2 = 4 points, and 999 is ignored. The square spans x 40 to 60 and y 0
    // to 20, which holds the particle at (50, 10) but not those at x 10 and x 90.
    for (double v : {40.0, 0.0, 60.0, 0.0, 60.0, 20.0, 40.0, 20.0, 999.0}) Number("ds_list_add", {list, v});
    Number("physics_particle_delete_region_poly", {list});
    const double empty = Number("ds_list_create", {});
    Number("physics_particle_delete_region_poly", {empty});
    // Both region calls take effect in this step: three particles less one leaves two.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Number("physics_particle_count", {}), 2);
    // Particle indices do not survive a deletion: the particle that was at 2 is now at 1.
    EXPECT_EQ(world->Particles().Categories()[1], 7) << "the later one moved down";
    // TearDown frees only buffers, so the lists are destroyed here.
    Number("ds_list_destroy", {list});
    Number("ds_list_destroy", {empty});

    // A group's queries in degrees and room units.
    Number("physics_particle_set_max_count", {0});
    // Group flag 0x2, placed at (100, 100), turned by 45 degrees and moving at 6 units a second
    // along x; the queries below read these values back.
    Number("physics_particle_group_begin", {0, 0x2, 100, 100, 45, 6, 0, 0, 0, 1, 1, 0});
    Number("physics_particle_group_box", {4, 4});
    const double g = Number("physics_particle_group_end", {});
    // The particles created one by one belong to no group the script can see, so this is still the
    // first index.
    EXPECT_EQ(g, 0);
    EXPECT_EQ(Number("physics_particle_get_group_flags", {g}), 2);
    Number("physics_particle_set_group_flags", {g, 0});
    EXPECT_EQ(Number("physics_particle_get_group_flags", {g}), 0);
    EXPECT_NEAR(Number("physics_particle_group_get_angle", {g}), -45, 1e-4) << "the definition's, negated";
    EXPECT_NEAR(Number("physics_particle_group_get_x", {g}), 100, 1e-4);
    EXPECT_NEAR(Number("physics_particle_group_get_vel_x", {g}), 6, 1e-3);
    // The tolerance is wider than for x because the centre is worked out from the particles that
    // fill the box, not read from the definition.
    EXPECT_NEAR(Number("physics_particle_group_get_centre_y", {g}), 100, 0.5);
    // A query on an unused group index answers 0 and not the -1 that is left when there is no
    // world.
    EXPECT_EQ(Number("physics_particle_group_get_mass", {g + 1}), 0) << "an empty slot";
}

}  // namespace
}  // namespace physics_particle_builtins_harness_tests
