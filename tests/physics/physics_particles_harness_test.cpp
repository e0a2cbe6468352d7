// Particles in the running runner (in-process harness, the real start-up, no
// service faked, the null graphics device): a controller's create event pours
// a circle of water, a wall and a rigid block over a static box through the
// world's interface, and its draw event draws them; after three seconds the
// water rests on the box's top, the wall has not moved, the block has kept
// its shape and every particle was drawn as one quad. Then the quads
// themselves on the device's record: corners, texture coordinates and
// colours of the plain and the scaled and turned form, a zero crop, and
// batches of whole quads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/core/room.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/physics/physics_assert.h"
#include "runner/physics/physics_world.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/authoring.h"
#include "tests/physics/physics_harness_game.h"
#include "tests/support/raised_message.h"
#include "tests/support/square_shapes.h"

namespace physics_particles_harness_tests {
namespace {

enum : int32_t { kBlock = 0, kController = 1 };
enum : int32_t { kBlockId = 100001, kControllerId = 100002 };
constexpr int32_t kSprite = 0;
// The box: x 60 .. 260, y 150 .. 190 in room units (0.1 m each).
constexpr float kBoxLeft = 60, kBoxRight = 260, kBoxTop = 150, kBoxBottom = 190;
constexpr float kRadius = 4;  // room units
constexpr uint32_t kWater = 0xC08040, kWall = 0x102030, kRigid = 0x405060;
constexpr int32_t kWaterCategory = 1, kWallCategory = 2, kRigidCategory = 3;

// What the scenario's draw event does.
enum class DrawMode { Plain, Ext, None };
DrawMode g_mode = DrawMode::Plain;
bool g_pour = true;
int32_t g_groups[3] = {-1, -1, -1};
bool g_worldAtCreate = false;
uint64_t g_allocCalls = 0;

void ControllerCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_controller_create", self, other);
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    g_worldAtCreate = world != nullptr;
    if (world == nullptr || !g_pour) return;
    world->SetParticleRadius(kRadius);
    // Water: a circle of 16 units over the box's left part.
    world->BeginParticleGroup(0, 0, 130, 110, 0, 0, 0, 0, kWater, 1.0f, 1.0f, kWaterCategory);
    world->SetParticleGroupCircle(16);
    g_groups[0] = world->EndParticleGroup();
    // A wall block in the air at the left, away from everything.
    world->BeginParticleGroup(0x4, 0, 20, 40, 0, 0, 0, 0, kWall, 1.0f, 1.0f, kWallCategory);
    world->SetParticleGroupBox(10, 6);
    g_groups[1] = world->EndParticleGroup();
    // A rigid block, turned and spinning, over the box's right part.
    world->BeginParticleGroup(0, 0x2, 225, 90, 20, 0, 0, 45, kRigid, 1.0f, 1.0f, kRigidCategory);
    world->SetParticleGroupBox(12, 8);
    g_groups[2] = world->EndParticleGroup();
}

void ControllerDraw(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_controller_draw", self, other);
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    if (world == nullptr) return;
    const uint64_t before = GR_GetBatchStats().allocCalls;
    if (g_mode == DrawMode::Plain) world->DrawParticles(0xFFFFFFFF, 0, kSprite, 0);
    if (g_mode == DrawMode::Ext) {
        world->DrawParticlesExt(0xFFFFFFFF, 0, kSprite, 0, 2.0f, 2.0f, 3.1415927f / 2.0f, 0x00FF00, 0.5f);
    }
    g_allocCalls = GR_GetBatchStats().allocCalls - before;
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_controller_create", reinterpret_cast<CompiledFunction>(ControllerCreate), nullptr},
    {"vnl_Event_controller_draw", reinterpret_cast<CompiledFunction>(ControllerDraw), nullptr},
};
enum : int32_t { kCreateCode = 0, kDrawCode = 1 };

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts, int32_t(std::size(g_scripts))); }

databuild::Description Game() {
    databuild::ObjectDescription block = physics_test_support::PhysicsObject(
        "obj_block", 1, {0, 0, kBoxRight - kBoxLeft, 0, kBoxRight - kBoxLeft, kBoxBottom - kBoxTop, 0,
                         kBoxBottom - kBoxTop},
        0);
    block.visible = false;
    databuild::ObjectDescription controller;
    controller.name = "obj_controller";
    controller.events = {{0, 0, kCreateCode}, {8, 0, kDrawCode}};
    databuild::Description game;
    game.header->roomOrder = {0};
    game.objects = std::vector<databuild::ObjectDescription>{block, controller};
    // A 16 x 8 sprite with its origin at (4, 2).
    databuild::Sprite sprite = OpaqueSprite("spr_drop", 16, 8);
    sprite.originX = 4;
    sprite.originY = 2;
    game.sprites = std::vector<databuild::Sprite>{sprite};
    game.rooms = std::vector<databuild::RoomDescription>{physics_test_support::Room(
        "rm_pool", true,
        {physics_test_support::Put(kBlockId, kBlock, int32_t(kBoxLeft), int32_t(kBoxTop)),
         physics_test_support::Put(kControllerId, kController, 0, 0)})};
    return game;
}

// A vertex of the particle quads on the record (triangle lists of format 24).
struct QuadVertex {
    float u, v;
    uint32_t colour;
    float x, y;
};

std::vector<QuadVertex> TriangleListVertices(const NullGfxDevice& device) {
    std::vector<QuadVertex> out;
    for (const NullGfxDraw& d : device.Draws()) {
        if (d.stride != sizeof(VertexTexColourPos) || d.topology != GfxPrimitiveTopology::TriangleList) continue;
        for (size_t at = 0; at + d.stride <= d.vertices.size(); at += d.stride) {
            VertexTexColourPos p;
            std::memcpy(&p, d.vertices.data() + at, sizeof p);
            out.push_back(QuadVertex{p.u, p.v, p.colour, p.x, p.y});
        }
    }
    return out;
}

size_t CountColour(const std::vector<QuadVertex>& vertices, uint32_t colour) {
    size_t n = 0;
    for (const QuadVertex& v : vertices) n += v.colour == colour ? 1 : 0;
    return n;
}

class PhysicsParticlesHarness : public physics_test_support::PhysicsHarnessTest {
protected:
    void SetUp() override {
        g_mode = DrawMode::Plain;
        g_pour = true;
        g_groups[0] = g_groups[1] = g_groups[2] = -1;
        g_worldAtCreate = false;
    }
    void TearDown() override {
        PhysicsAssert_SetReporting(false);
        physics_test_support::PhysicsHarnessTest::TearDown();
    }
    void Start() {
        ASSERT_TRUE(StartGame(Game(), Descriptor, true));
        device_ = dynamic_cast<NullGfxDevice*>(g_pDevice);
        ASSERT_NE(device_, nullptr);
        world_ = PhysicsWorld_Of(Room_Current);
        ASSERT_NE(world_, nullptr);
        ASSERT_TRUE(g_worldAtCreate);
    }
    // Where the particles of a category are, in room units.
    std::vector<b2Vec2> Places(int32_t category) const {
        std::vector<b2Vec2> out;
        PhysicsParticleSystem& p = world_->Particles();
        for (int32_t i = 0; i < p.Count(); ++i) {
            if (p.Categories()[i] == category) out.push_back((1.0f / world_->scale) * p.Positions()[i]);
        }
        return out;
    }

    NullGfxDevice* device_ = nullptr;
    CPhysicsWorld* world_ = nullptr;
};

TEST_F(PhysicsParticlesHarness, WaterSettlesOnTheBoxWallsStayAndARigidBlockKeepsItsShape) {
    Start();
    ASSERT_EQ(g_groups[0], 0);
    ASSERT_EQ(g_groups[1], 1);
    ASSERT_EQ(g_groups[2], 2);
    const int32_t water = world_->GetParticleGroupCount(0);
    ASSERT_GT(water, 10);
    ASSERT_GT(world_->GetParticleGroupCount(1), 4);
    ASSERT_GT(world_->GetParticleGroupCount(2), 4);
    const std::vector<b2Vec2> wallBefore = Places(kWallCategory);
    const std::vector<b2Vec2> rigidBefore = Places(kRigidCategory);

    ASSERT_EQ(world_->LibraryWorld()->GetBodyCount(), 1);
    ASSERT_EQ(harness_.StepFrames(180), 180);

    EXPECT_EQ(world_->GetParticleCount(), water + int32_t(wallBefore.size() + rigidBefore.size()));
    PhysicsParticleSystem& p = world_->Particles();
    for (int32_t i = 0; i < p.Count(); ++i) {
        const b2Vec2 at = (1.0f / world_->scale) * p.Positions()[i];
        const bool inside = at.x > kBoxLeft && at.x < kBoxRight && at.y > kBoxTop && at.y < kBoxBottom;
        EXPECT_FALSE(inside) << i << " at " << at.x << ", " << at.y;
    }
    for (int32_t i = 0; i < p.Count(); ++i) {
        if (p.Categories()[i] != kWaterCategory) continue;
        const b2Vec2 at = (1.0f / world_->scale) * p.Positions()[i];
        const b2Vec2 speed = (1.0f / world_->scale) * p.Velocities()[i];
        EXPECT_GE(at.x, kBoxLeft) << i;
        EXPECT_LE(at.x, kBoxRight) << i;
        EXPECT_LE(at.y, kBoxTop) << i;
        EXPECT_GE(at.y, kBoxTop - 6 * kRadius) << i << ": within a few radii of the top";
        EXPECT_LT(speed.Length(), 2.0f) << i << ": at rest (units per second)";
    }
    EXPECT_NEAR(world_->GetParticleGroupVelocityY(0), 0, 1);

    const std::vector<b2Vec2> wallAfter = Places(kWallCategory);
    ASSERT_EQ(wallAfter.size(), wallBefore.size());
    for (size_t k = 0; k < wallAfter.size(); ++k) {
        EXPECT_EQ(wallAfter[k].x, wallBefore[k].x);
        EXPECT_EQ(wallAfter[k].y, wallBefore[k].y);
    }

    const std::vector<b2Vec2> rigidAfter = Places(kRigidCategory);
    ASSERT_EQ(rigidAfter.size(), rigidBefore.size());
    for (size_t a = 0; a < rigidAfter.size(); ++a) {
        for (size_t b = a + 1; b < rigidAfter.size(); ++b) {
            EXPECT_NEAR(b2Distance(rigidAfter[a], rigidAfter[b]), b2Distance(rigidBefore[a], rigidBefore[b]), 0.05f);
        }
    }
    // It fell onto the box and lies there.
    EXPECT_GT(world_->GetParticleGroupY(2), 110);
    EXPECT_LT(world_->GetParticleGroupCentreY(2), kBoxTop);

    // Each frame drew one quad per particle, each in its particle's colour.
    device_->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const std::vector<QuadVertex> drawn = TriangleListVertices(*device_);
    EXPECT_EQ(CountColour(drawn, 0xFF000000 | kWater), size_t(6 * water));
    EXPECT_EQ(CountColour(drawn, 0xFF000000 | kWall), 6 * wallAfter.size());
    EXPECT_EQ(CountColour(drawn, 0xFF000000 | kRigid), 6 * rigidAfter.size());
}

// An index at the count is outside the particles: nothing is marked, and
// the physics checks' handler gets the failed check, which it raises only
// while reporting is on.
TEST_F(PhysicsParticlesHarness, DeletingTheParticleAtTheCountIsAFailedCheck) {
    Start();
    const int32_t count = world_->GetParticleCount();
    ASSERT_GT(count, 0);
    EXPECT_EQ(RaisedMessage([&] { world_->DeleteParticle(count); }), "");
    PhysicsAssert_SetReporting(true);
    EXPECT_EQ(RaisedMessage([&] { world_->DeleteParticle(count); }), "index<m_count && index>=0");
    EXPECT_EQ(RaisedMessage([&] { world_->DeleteParticle(-1); }), "index<m_count && index>=0");
    EXPECT_EQ(RaisedMessage([&] { world_->DeleteParticle(count - 1); }), "");
    PhysicsAssert_SetReporting(false);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(world_->GetParticleCount(), count - 1) << "only the last one went";
}

class ParticleQuads : public PhysicsParticlesHarness {
protected:
    void SetUp() override {
        PhysicsParticlesHarness::SetUp();
        g_pour = false;
    }
    // Particles at rest at the places, gravity off.
    void Place(const std::vector<b2Vec2>& places, uint32_t colour, float alpha) {
        world_->SetGravity(0, 0);
        for (const b2Vec2& at : places) world_->CreateParticle(0, at.x, at.y, 0, 0, colour, alpha, 0);
    }
    std::vector<QuadVertex> DrawFrame(DrawMode mode) {
        g_mode = mode;
        device_->ClearRecord();
        EXPECT_EQ(harness_.StepFrames(1), 1);
        return TriangleListVertices(*device_);
    }
    TexturePageEntry* Entry() const { return Sprite_Get(kSprite)->GetTPE(0); }
    // The frame's texture rectangle.
    void UVs(float* u0, float* v0, float* u1, float* v1) const {
        const TexturePageEntry* e = Entry();
        const TextureEntry* t = GR_Texture_GetEntry(e->textureId);
        *u0 = float(e->sourceX) * t->texelWidth;
        *v0 = float(e->sourceY) * t->texelHeight;
        *u1 = float(e->sourceX + e->sourceWidth) * t->texelWidth;
        *v1 = float(e->sourceY + e->sourceHeight) * t->texelHeight;
    }
    static void ExpectVertex(const QuadVertex& v, float x, float y, float u, float vv, uint32_t colour) {
        EXPECT_NEAR(v.x, x, 1e-3f);
        EXPECT_NEAR(v.y, y, 1e-3f);
        EXPECT_FLOAT_EQ(v.u, u);
        EXPECT_FLOAT_EQ(v.v, vv);
        EXPECT_EQ(v.colour, colour) << std::hex << v.colour;
    }
};

TEST_F(ParticleQuads, PlainAndTurnedQuadsOnTheRecord) {
    Start();
    // Colour 0x332211 (red 0x11, green 0x22, blue 0x33) at alpha 0.5: byte 127.
    Place({b2Vec2(100, 50)}, 0x332211, 0.5f);
    float u0, v0, u1, v1;
    UVs(&u0, &v0, &u1, &v1);

    std::vector<QuadVertex> q = DrawFrame(DrawMode::Plain);
    ASSERT_EQ(q.size(), 6u);
    // Corners from the particle less the origin (4, 2) to plus the crop
    // (16 x 8), in the order top-left, top-right, bottom-right twice,
    // bottom-left, top-left.
    const uint32_t plain = 0x7F332211;
    const float x0 = 96, y0 = 48, x1 = 112, y1 = 56;
    ExpectVertex(q[0], x0, y0, u0, v0, plain);
    ExpectVertex(q[1], x1, y0, u1, v0, plain);
    ExpectVertex(q[2], x1, y1, u1, v1, plain);
    ExpectVertex(q[3], x1, y1, u1, v1, plain);
    ExpectVertex(q[4], x0, y1, u0, v1, plain);
    ExpectVertex(q[5], x0, y0, u0, v0, plain);

    // Scale 2 and 90 degrees: (ox, oy) becomes (oy, -ox) before the
    // particle's place is added; the corners take the call's colour.
    q = DrawFrame(DrawMode::Ext);
    ASSERT_EQ(q.size(), 6u);
    const uint32_t ext = 0x7F00FF00;
    const float ox0 = -8, oy0 = -4, ox1 = 24, oy1 = 12;
    ExpectVertex(q[0], 100 + oy0, 50 - ox0, u0, v0, ext);
    ExpectVertex(q[1], 100 + oy0, 50 - ox1, u1, v0, ext);
    ExpectVertex(q[2], 100 + oy1, 50 - ox1, u1, v1, ext);
    ExpectVertex(q[4], 100 + oy1, 50 - ox0, u0, v1, ext);

    // The corner-id mode stamps the corner number into red and blue.
    Draw_SetCornerIds(true);
    q = DrawFrame(DrawMode::Plain);
    Draw_SetCornerIds(false);
    ASSERT_EQ(q.size(), 6u);
    uint32_t stamped[4] = {plain, plain, plain, plain};
    Draw_SetCornerIds(true);
    Draw_StampCornerIds(stamped);
    Draw_SetCornerIds(false);
    EXPECT_EQ(q[0].colour, stamped[0]);
    EXPECT_EQ(q[1].colour, stamped[1]);
    EXPECT_EQ(q[2].colour, stamped[2]);
    EXPECT_EQ(q[4].colour, stamped[3]);
    EXPECT_NE(stamped[1], stamped[3]);
}

TEST_F(ParticleQuads, AZeroCropIsWrittenAsOne) {
    Start();
    Place({b2Vec2(40, 40)}, 0xFFFFFF, 1.0f);
    Entry()->targetWidth = 0;
    const std::vector<QuadVertex> q = DrawFrame(DrawMode::Plain);
    EXPECT_EQ(Entry()->targetWidth, 1);
    ASSERT_EQ(q.size(), 6u);
    EXPECT_NEAR(q[1].x - q[0].x, 1.0f, 1e-4f);
    EXPECT_NEAR(q[2].y - q[1].y, 8.0f, 1e-4f);
}

// 3000 quads take two reservations: 2730 quads (16380 vertices, the largest
// multiple of 6 the batch allows) and the rest; every particle drawn once.
TEST_F(ParticleQuads, BatchesHoldWholeQuads) {
    Start();
    std::vector<b2Vec2> places;
    for (int32_t i = 0; i < 3000; ++i) places.push_back(b2Vec2(float(i % 100), float(i / 100)));
    Place(places, 0x0000FF, 1.0f);
    const std::vector<QuadVertex> q = DrawFrame(DrawMode::Plain);
    EXPECT_EQ(g_allocCalls, 2u);
    EXPECT_EQ(CountColour(q, 0xFF0000FF), size_t(6 * 3000));
    // Nothing of another filter: a type mask and a category that no particle
    // matches draw nothing.
    g_mode = DrawMode::None;
    device_->ClearRecord();
    world_->SetParticleCategoryFlags(0, 0x8);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    CPhysicsWorld* world = world_;
    const uint64_t before = GR_GetBatchStats().allocCalls;
    world->DrawParticles(0x10, 0, kSprite, 0);
    world->DrawParticles(0xFFFFFFFF, 5, kSprite, 0);
    world->DrawParticles(0xFFFFFFFF, 0, 99, 0);
    EXPECT_EQ(GR_GetBatchStats().allocCalls, before);
}

}  // namespace
}  // namespace physics_particles_harness_tests
