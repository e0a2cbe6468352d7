// Contacts in the running runner (in-process harness, the real start-up, no
// service faked): a box resting on a floor gets one collision event each way
// per frame, however many steps the frame takes, and reads the contact's
// points and normal in its event through the phy_* variables; a sensor zone
// gives its events only in the frame its overlap begins; a fixture removed
// in an event gives its waiting contact no event; and a draw event drawing
// the world's debug view leaves shapes, bounding boxes and centres of mass
// in the null graphics device's record, the draw colour as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/run_command.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"
#include "runner/vm/authoring.h"
#include "tests/physics/physics_harness_game.h"
#include "tests/support/square_shapes.h"


namespace physics_contacts_harness_tests {
namespace {

enum : int32_t { kFloor = 0, kBox = 1, kZone = 2 };
enum : int32_t { kRestRoom = 0, kTwoBoxRoom = 1 };
enum : int32_t { kFloorId = 100001, kBoxId = 100002, kZoneId = 100003, kSecondBoxId = 100004 };

// What an instance read in one of its collision events.
struct Reading {
    int32_t self = 0;
    double points = 0;
    double normalX = 0, normalY = 0;
    double x[2] = {0, 0}, y[2] = {0, 0};
    bool pastLastUnset = false;
};

std::vector<Reading> g_floorReadings;  // events of floor with box and of box with floor
int32_t g_zoneEvents = 0;              // zone with box and box with zone
bool g_removeOtherBox = false;
uint32_t g_debugFlags = 0;
bool g_drawBody = false;
uint32_t g_colourAfter = 0;
float g_offsetX = 0, g_offsetY = 0;
constexpr uint32_t kDrawColour = 0x123456;

Reading Read(vnl::Frame& f, CInstance* self) {
    Reading r;
    r.self = self->id;
    r.points = vnl::Get(f, vnl_var_phy_collision_points).Real();
    r.normalX = vnl::GetElement(f, vnl_var_phy_col_normal_x, 0).Real();
    r.normalY = vnl::GetElement(f, vnl_var_phy_col_normal_y, 0).Real();
    for (int32_t k = 0; k < 2; ++k) {
        r.x[k] = vnl::GetElement(f, vnl_var_phy_collision_x, k).Real();
        r.y[k] = vnl::GetElement(f, vnl_var_phy_collision_y, k).Real();
    }
    r.pastLastUnset = vnl::GetElement(f, vnl_var_phy_collision_x, int32_t(r.points)).Kind() == VALUE_UNSET &&
                      vnl::GetElement(f, vnl_var_phy_col_normal_y, int32_t(r.points)).Kind() == VALUE_UNSET;
    return r;
}

void FloorTouch(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_floor_touch", self, other);
    g_floorReadings.push_back(Read(f, self));
}
void BoxTouch(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_box_touch", self, other);
    g_floorReadings.push_back(Read(f, self));
    if (g_removeOtherBox) {
        g_removeOtherBox = false;
        CInstance* victim = Instance_FindById(self->id == kBoxId ? kSecondBoxId : kBoxId);
        EXPECT_TRUE(CPhysicsObject::Of(victim)->RemoveFixture(0));
    }
}
void ZoneTouch(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_zone_touch", self, other);
    ++g_zoneEvents;
}
// The box's draw event: the world's debug view and the box's own outline,
// drawn in a colour of its own that must survive them.
void BoxDraw(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_box_draw", self, other);
    Draw_SetColour(kDrawColour);
    g_offsetX = Draw_GetOffsetX();
    g_offsetY = Draw_GetOffsetY();
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    world->DrawDebug(g_debugFlags);
    if (g_drawBody) CPhysicsObject::Of(self)->DrawDebug(1.0f / world->scale);
    g_colourAfter = Draw_GetColour();
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_floor_touch", reinterpret_cast<CompiledFunction>(FloorTouch), nullptr},
    {"vnl_Event_box_touch", reinterpret_cast<CompiledFunction>(BoxTouch), nullptr},
    {"vnl_Event_zone_touch", reinterpret_cast<CompiledFunction>(ZoneTouch), nullptr},
    {"vnl_Event_box_draw", reinterpret_cast<CompiledFunction>(BoxDraw), nullptr},
};
enum : int32_t { kFloorCode = 0, kBoxCode = 1, kZoneCode = 2, kDrawCode = 3 };

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts, int32_t(std::size(g_scripts))); }

databuild::ObjectDescription Body(const char* name, std::vector<float> points, float density) {
    return physics_test_support::PhysicsObject(name, 1, std::move(points), density);
}

using physics_test_support::Put;
using physics_test_support::Room;

databuild::Description Game() {
    databuild::ObjectDescription floor = Body("obj_floor", {0, 0, 320, 0, 320, 16, 0, 16}, 0);
    databuild::ObjectDescription box = Body("obj_box", {0, 0, 16, 0, 16, 16, 0, 16}, 1);
    databuild::ObjectDescription zone = Body("obj_zone", {0, 0, 64, 0, 64, 64, 0, 64}, 0);
    zone.sensor = true;
    floor.events = {{4, kBox, kFloorCode}};
    box.events = {{4, kFloor, kBoxCode}, {4, kZone, kZoneCode}, {8, 0, kDrawCode}};
    zone.events = {{4, kBox, kZoneCode}};
    databuild::Description game;
    game.header->roomOrder = {kRestRoom, kTwoBoxRoom};
    game.objects = std::vector<databuild::ObjectDescription>{floor, box, zone};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 16, 16)};
    // The boxes stand on the floor's top (y 200) from the start.
    game.rooms = std::vector<databuild::RoomDescription>{
        Room("rm_rest", true, {Put(kFloorId, kFloor, 0, 200), Put(kBoxId, kBox, 100, 184), Put(kZoneId, kZone, 80, 160)}),
        Room("rm_two", true,
             {Put(kFloorId, kFloor, 0, 200), Put(kBoxId, kBox, 100, 184), Put(kSecondBoxId, kBox, 200, 184)}),
    };
    return game;
}

class PhysicsContactsHarness : public physics_test_support::PhysicsHarnessTest {
protected:
    void SetUp() override {
        g_floorReadings.clear();
        g_zoneEvents = 0;
        g_removeOtherBox = false;
        g_debugFlags = 0;
        g_drawBody = false;
    }
    void Start(bool nullGraphics = false) { ASSERT_TRUE(StartGame(Game(), Descriptor, nullGraphics)); }
    // Steps one frame and answers the floor-and-box events it gave.
    std::vector<Reading> Frame() {
        g_floorReadings.clear();
        EXPECT_EQ(harness_.StepFrames(1), 1);
        return g_floorReadings;
    }
};

TEST_F(PhysicsContactsHarness, ARestingBoxGetsOneEventEachWayPerFrameAndReadsTheContact) {
    Start();
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr);
    // The first frame settles the box (the library may solve the pair a
    // second time there, in its continuous-collision pass): still one event
    // each way.
    ASSERT_EQ(Frame().size(), 2u);
    for (int32_t frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<Reading> events = Frame();
        ASSERT_EQ(events.size(), 2u) << "the pair gives one event to each side";
        EXPECT_NE(events[0].self, events[1].self);
        for (const Reading& r : events) {
            SCOPED_TRACE(r.self);
            // One step, one manifold of two points: the box's bottom corners
            // on the floor's top.
            EXPECT_EQ(r.points, 2);
            EXPECT_TRUE(r.pastLastUnset);
            EXPECT_NEAR(r.normalX, 0, 1e-4);
            EXPECT_NEAR(r.normalY, r.self == kBoxId ? 1 : -1, 1e-4) << "from the reader towards the other";
            EXPECT_NEAR(std::fmin(r.x[0], r.x[1]), 100, 0.2);
            EXPECT_NEAR(std::fmax(r.x[0], r.x[1]), 116, 0.2);
            EXPECT_NEAR(r.y[0], 200, 0.2);
            EXPECT_NEAR(r.y[1], 200, 0.2);
        }
    }
    EXPECT_EQ(g_zoneEvents, 2) << "the zone's overlap began in the first frame only";
    EXPECT_EQ(world->contactStack.Count(), 0) << "empty between frames";
    EXPECT_EQ(world->currentContact, nullptr);

    // Three steps a frame: three manifolds in the one entry, still one event
    // each way.
    world->updateSpeed = 180;
    for (int32_t frame = 0; frame < 3; ++frame) {
        const std::vector<Reading> events = Frame();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].points, 6);
        EXPECT_EQ(events[1].points, 6);
    }
    EXPECT_EQ(g_zoneEvents, 2);
}

// The first box to get its event removes the other's fixture: the other
// pair's entry, not yet dispatched, gives no event, then or later.
TEST_F(PhysicsContactsHarness, AFixtureRemovedInAnEventGivesItsWaitingContactNoEvent) {
    Start();
    Command_RoomGoto(kTwoBoxRoom);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    ASSERT_NE(Instance_FindById(kSecondBoxId), nullptr);
    EXPECT_EQ(Frame().size(), 4u) << "two pairs, two events each";
    g_removeOtherBox = true;
    const std::vector<Reading> events = Frame();
    ASSERT_EQ(events.size(), 2u) << "only the pair dispatched first";
    const int32_t kept = events[0].self == kFloorId ? events[1].self : events[0].self;
    for (int32_t frame = 0; frame < 3; ++frame) {
        const std::vector<Reading> later = Frame();
        ASSERT_EQ(later.size(), 2u);
        EXPECT_TRUE(later[0].self == kept || later[1].self == kept);
    }
}

using Vertex = physics_test_support::ShapeVertex;

std::vector<Vertex> ColouredVertices(const NullGfxDevice& device) {
    return physics_test_support::ShapeVertices(device, g_offsetX, g_offsetY);
}

bool Has(const std::vector<Vertex>& vertices, float x, float y, uint32_t colour, float tolerance = 0.05f) {
    for (const Vertex& v : vertices) {
        if (v.colour == colour && std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance) return true;
    }
    return false;
}

size_t CountOf(const std::vector<Vertex>& vertices, uint32_t colour) {
    size_t n = 0;
    for (const Vertex& v : vertices) n += v.colour == colour ? 1 : 0;
    return n;
}

TEST_F(PhysicsContactsHarness, TheDebugViewDrawsShapesBoxesAndCentresInRoomUnits) {
    Start(true);
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    // The library's colours as 0xBBGGRR, each component times 256.
    constexpr uint32_t kStatic = 0x80E680;  // 0.5, 0.9, 0.5
    constexpr uint32_t kAwake = 0xB3B3E6;   // 0.9, 0.7, 0.7
    constexpr uint32_t kBounds = 0xE64CE6;  // 0.9, 0.3, 0.9
    constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

    device->ClearRecord();
    g_debugFlags = 0x1 | 0x4 | 0x8;
    g_drawBody = true;
    ASSERT_EQ(harness_.StepFrames(1), 1);
    std::vector<Vertex> drawn = ColouredVertices(*device);
    EXPECT_EQ(g_colourAfter, kDrawColour) << "the draw colour is as the event set it";
    // Shapes: the floor and the zone filled in the static colour, the box in
    // the awake one.
    for (const auto& [x, y] : {std::pair{0.0f, 200.0f}, {320.0f, 200.0f}, {320.0f, 216.0f}, {0.0f, 216.0f}}) {
        EXPECT_TRUE(Has(drawn, x, y, kStatic)) << x << ", " << y;
    }
    EXPECT_TRUE(Has(drawn, 80, 160, kStatic));
    EXPECT_TRUE(Has(drawn, 144, 224, kStatic));
    for (const auto& [x, y] : {std::pair{100.0f, 184.0f}, {116.0f, 184.0f}, {116.0f, 200.0f}, {100.0f, 200.0f}}) {
        EXPECT_TRUE(Has(drawn, x, y, kAwake, 0.2f)) << x << ", " << y;
        EXPECT_TRUE(Has(drawn, x, y, kDrawColour, 0.2f)) << "the body's own outline";
    }
    // Bounding boxes: the floor's, grown by the polygon skin (0.01 m) and the
    // broad phase's margin (0.1 m).
    EXPECT_TRUE(Has(drawn, -1.1f, 198.9f, kBounds));
    EXPECT_TRUE(Has(drawn, 321.1f, 217.1f, kBounds));
    // Centres of mass: 0.4 m axes from the box's centre.
    EXPECT_TRUE(Has(drawn, 112, 192, kRed, 0.2f));
    EXPECT_TRUE(Has(drawn, 108, 196, kBlue, 0.2f));
    EXPECT_TRUE(Has(drawn, 108, 192, kBlue, 0.2f));
    EXPECT_EQ(CountOf(drawn, kRed), CountOf(drawn, kBlue));

    // Flags the view does not know draw nothing.
    device->ClearRecord();
    g_debugFlags = 0x10 | 0x20;
    g_drawBody = false;
    ASSERT_EQ(harness_.StepFrames(1), 1);
    drawn = ColouredVertices(*device);
    for (uint32_t colour : {kStatic, kAwake, kBounds, kRed, kBlue}) EXPECT_EQ(CountOf(drawn, colour), 0u);
    EXPECT_EQ(g_colourAfter, kDrawColour);
}

}  // namespace
}  // namespace physics_contacts_harness_tests
