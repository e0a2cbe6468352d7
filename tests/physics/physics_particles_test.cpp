// The world's particles without a running game: the group table and its
// handles, the group definition's shapes, deletion and the compaction of
// indices, joins, flags, the group queries, the settings, the export into
// buffers, and what the step does to pressed, walled and rigid particles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "tests/physics/physics_world_fixture.h"

namespace physics_particles_tests {
namespace {

class PhysicsParticles : public physics_test_support::PhysicsWorldTest {
protected:
    void TearDown() override {
        for (int32_t b : buffers_) Buffer_Free(b);
        physics_test_support::PhysicsWorldTest::TearDown();
    }
    // A world of 0.1 m a room unit without gravity, particles of radius 1
    // room unit.
    CPhysicsWorld& Still() {
        CPhysicsWorld& w = World(0.1f, 60);
        w.SetGravity(0, 0);
        w.SetParticleRadius(1);
        return w;
    }
    static int32_t BoxGroup(CPhysicsWorld& w, float x, float y, float hw, float hh, int32_t category = 0,
                            uint32_t flags = 0, uint32_t groupFlags = 0) {
        w.BeginParticleGroup(flags, groupFlags, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, category);
        w.SetParticleGroupBox(hw, hh);
        return w.EndParticleGroup();
    }
    IBuffer* Buffer() {
        const int32_t index = Buffer_Create(16, buffer_grow, 1);
        buffers_.push_back(index);
        return Buffer_FromIndex(index);
    }
    static std::vector<double> Read(IBuffer* buffer, int32_t type, int32_t count) {
        std::vector<double> out;
        for (int32_t k = 0; k < count; ++k) {
            RValue v{};
            EXPECT_EQ(buffer->Read(type, &v), BUFFER_OK);
            out.push_back(RValue_AsReal(&v));
        }
        return out;
    }
    // The categories of the particles, in index order.
    static std::vector<int32_t> Categories(CPhysicsWorld& w) {
        const int32_t* c = w.Particles().Categories();
        return std::vector<int32_t>(c, c + w.GetParticleCount());
    }
    static void Step(CPhysicsWorld& w) { w.Update(60, false); }

    std::vector<int32_t> buffers_;
};

TEST_F(PhysicsParticles, HandlesTakeTheFirstFreeSlotAndTheTableGrowsByHalfPlusOne) {
    CPhysicsWorld& w = Still();
    EXPECT_EQ(w.particleGroups.size(), 0u);
    const size_t sizes[] = {1, 3, 3, 6, 6, 6, 10};
    for (int32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(BoxGroup(w, float(10 * k), 0, 2, 2), k);
        EXPECT_EQ(w.particleGroups.size(), sizes[k]) << k;
    }
    for (size_t k = 7; k < w.particleGroups.size(); ++k) EXPECT_EQ(w.particleGroups[k], nullptr);
    w.DeleteParticleGroup(1);
    EXPECT_EQ(w.particleGroups[1], nullptr) << "cleared at once";
    EXPECT_EQ(BoxGroup(w, 0, 50, 2, 2), 1);
    EXPECT_EQ(BoxGroup(w, 0, 60, 2, 2), 7);
    // The deleted group's particles go at the next step; the new group 1 is
    // untouched.
    const int32_t count = w.GetParticleGroupCount(1);
    Step(w);
    EXPECT_EQ(w.GetParticleGroupCount(1), count);
    int32_t total = 0;
    for (int32_t k = 0; k < 8; ++k) total += w.GetParticleGroupCount(k);
    EXPECT_EQ(w.GetParticleCount(), total);
}

// Particles of radius 0.1 room units: a grid of 0.15 units.
TEST_F(PhysicsParticles, TheDefinitionsShapes) {
    // A half width of exactly 0 is taken as 1 room unit.
    {
        CPhysicsWorld& other = Still();
        other.SetParticleRadius(0.1f);
        const int32_t one = BoxGroup(other, 0, 0, 1, 3);
        const int32_t ones = other.GetParticleGroupCount(one);
        CPhysicsWorld& w0 = Still();
        w0.SetParticleRadius(0.1f);
        const int32_t zero = BoxGroup(w0, 0, 0, 0, 3);
        EXPECT_GT(w0.GetParticleGroupCount(zero), 0);
        EXPECT_EQ(w0.GetParticleGroupCount(zero), ones);
        float least = 0, most = 0;
        for (int32_t i = 0; i < w0.GetParticleCount(); ++i) {
            least = std::min(least, w0.Particles().Positions()[i].x / w0.scale);
            most = std::max(most, w0.Particles().Positions()[i].x / w0.scale);
        }
        EXPECT_GE(least, -1.0f - 1e-4f);
        EXPECT_LE(most, 1.0f + 1e-4f);
        EXPECT_GT(most - least, 1.5f) << "two units wide";
    }
    CPhysicsWorld& w = Still();
    w.SetParticleRadius(0.1f);
    // The 33rd point of a polygon is left out: the hull stays the square.
    w.BeginParticleGroup(0, 0, 50, 50, 0, 0, 0, 0, 0, 1, 1, 9);
    w.SetParticleGroupPolygon();
    for (int32_t k = 0; k < 32; ++k) {
        const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
        w.AddParticleGroupPoint(corners[k % 4][0], corners[k % 4][1]);
    }
    w.AddParticleGroupPoint(40, 40);
    EXPECT_EQ(w.particleGroupDef.shape.points.size(), 32u);
    const int32_t square = w.EndParticleGroup();
    EXPECT_GT(w.GetParticleGroupCount(square), 0);
    for (int32_t i = 0; i < w.GetParticleCount(); ++i) {
        if (w.Particles().Categories()[i] != 9) continue;
        const b2Vec2 p = (1.0f / w.scale) * w.Particles().Positions()[i];
        EXPECT_LE(std::fabs(p.x - 50), 2.0f + 1e-4f);
        EXPECT_LE(std::fabs(p.y - 50), 2.0f + 1e-4f);
    }
    // A circle of |radius x scale|: a negative radius is the same circle.
    w.BeginParticleGroup(0, 0, -50, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    w.SetParticleGroupCircle(-2);
    const int32_t negative = w.EndParticleGroup();
    w.SetParticleGroupCircle(2);
    EXPECT_EQ(w.GetParticleGroupCount(negative), w.GetParticleGroupCount(w.EndParticleGroup()));
    // The definition keeps its shape between groups; a polygon of fewer than
    // three points is the library's 1 m box.
    w.SetParticleGroupPolygon();
    w.AddParticleGroupPoint(0, 0);
    w.SetParticleRadius(1);
    const int32_t degenerate = w.EndParticleGroup();
    EXPECT_GT(w.GetParticleGroupCount(degenerate), 0);
    // A point appended to a box goes into it as to any polygon.
    w.SetParticleGroupBox(1, 1);
    w.AddParticleGroupPoint(5, 5);
    EXPECT_EQ(w.particleGroupDef.shape.points.size(), 5u);
    // No finite value, no particle: the group is empty and goes at the step.
    w.BeginParticleGroup(0, 0, NAN, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    const int32_t empty = w.EndParticleGroup();
    EXPECT_EQ(w.GetParticleGroupCount(empty), 0);
    EXPECT_NE(w.particleGroups[size_t(empty)], nullptr);
    Step(w);
    EXPECT_EQ(w.particleGroups[size_t(empty)], nullptr);
}

TEST_F(PhysicsParticles, MarkedParticlesLeaveAtTheNextStepAndTheLaterOnesMoveDown) {
    CPhysicsWorld& w = Still();
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(w.CreateParticle(0, float(10 * i), 0, 0, 0, 0, 1, i), i);
    // An index at the count or below 0 changes nothing.
    w.DeleteParticle(10);
    w.DeleteParticle(-1);
    w.DeleteParticle(3);
    EXPECT_EQ(w.GetParticleCount(), 10) << "still there until the step";
    Step(w);
    ASSERT_EQ(w.GetParticleCount(), 9);
    EXPECT_EQ(Categories(w), (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_NEAR(w.Particles().Positions()[3].x / w.scale, 40, 1e-3);

    // Groups keep their own ranges around a removal before them.
    const int32_t a = BoxGroup(w, 0, 100, 2, 2, 20);
    const int32_t b = BoxGroup(w, 50, 100, 2, 2, 21);
    const int32_t bCount = w.GetParticleGroupCount(b);
    w.DeleteParticle(0);
    w.DeleteParticle(10);  // the first of group a
    Step(w);
    EXPECT_EQ(w.GetParticleGroupCount(b), bCount);
    IBuffer* buffer = Buffer();
    w.WriteParticleGroupData(buffer, 0x10, b);
    for (double c : Read(buffer, buffer_s32, bCount)) EXPECT_EQ(c, 21);
    EXPECT_EQ(buffer->usedSize, uint32_t(4 * bCount)) << "exactly the group's particles";
    EXPECT_EQ(w.GetParticleGroupCount(a), w.GetParticleCount() - 8 - bCount);
}

TEST_F(PhysicsParticles, AGroupEmptiedByARegionGoesAndItsHandleAnswersZero) {
    CPhysicsWorld& w = Still();
    const int32_t g = BoxGroup(w, 30, 30, 4, 4, 5, 0, 0x2);
    const int32_t kept = BoxGroup(w, 100, 30, 4, 4, 6);
    ASSERT_GT(w.GetParticleGroupCount(g), 0);
    struct Region {
        const char* name;
        void (*cut)(CPhysicsWorld&);
    } regions[] = {
        {"circle", [](CPhysicsWorld& world) { world.DeleteParticlesInCircle(30, 30, 8); }},
        {"box", [](CPhysicsWorld& world) { world.DeleteParticlesInBox(30, 30, 5, 5); }},
        {"polygon",
         [](CPhysicsWorld& world) {
             const float points[] = {20, 20, 40, 20, 40, 40, 20, 40};
             world.DeleteParticlesInPolygon(points, 4);
         }},
    };
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        const int32_t handle = BoxGroup(w, 30, 30, 4, 4, 5, 0, 0x2);
        r.cut(w);
        Step(w);
        EXPECT_EQ(w.particleGroups[size_t(handle)], nullptr);
        EXPECT_EQ(w.GetParticleGroupCount(handle), 0);
        EXPECT_EQ(w.GetParticleGroupFlags(handle), 0u);
        EXPECT_EQ(w.GetParticleGroupMass(handle), 0.0f);
        EXPECT_EQ(w.GetParticleGroupX(handle), 0.0f);
        w.SetParticleGroupFlags(handle, 7);
        w.JoinParticleGroups(kept, handle);
        w.DeleteParticleGroup(handle);
        IBuffer* buffer = Buffer();
        w.WriteParticleGroupData(buffer, 0x1, handle);
        EXPECT_EQ(buffer->usedSize, 0u);
    }
    EXPECT_EQ(w.particleGroups[size_t(g)], nullptr);
    EXPECT_GT(w.GetParticleGroupCount(kept), 0) << "outside every region";
    // A polygon of more than 32 points takes the first 32; a count below 0 none.
    std::vector<float> many;
    for (int32_t k = 0; k < 40; ++k) many.insert(many.end(), {k < 32 ? 90.0f : 0.0f, k < 32 ? 20.0f : 0.0f});
    w.DeleteParticlesInPolygon(many.data(), 40);
    w.DeleteParticlesInPolygon(many.data(), -3);
}

TEST_F(PhysicsParticles, JoinedParticlesFollowTheTargetsRange) {
    // b after a, with another group and single particles between, and b
    // before a.
    for (bool bAfter : {true, false}) {
        SCOPED_TRACE(bAfter);
        CPhysicsWorld& w = Still();
        const int32_t first = BoxGroup(w, 0, 0, 2, 2, 1);
        w.CreateParticle(0, 100, 100, 0, 0, 0, 1, 9);
        const int32_t middle = BoxGroup(w, 20, 0, 3, 2, 3);
        w.CreateParticle(0, 100, 110, 0, 0, 0, 1, 9);
        const int32_t last = BoxGroup(w, 40, 0, 2, 3, 2);
        const int32_t a = bAfter ? first : last, b = bAfter ? last : first;
        const int32_t na = w.GetParticleGroupCount(a), nb = w.GetParticleGroupCount(b);
        const int32_t nm = w.GetParticleGroupCount(middle);
        const int32_t categoryA = bAfter ? 1 : 2, categoryB = bAfter ? 2 : 1;
        w.JoinParticleGroups(a, b);
        EXPECT_EQ(w.GetParticleGroupCount(a), na + nb);
        EXPECT_EQ(w.particleGroups[size_t(b)], nullptr);
        const PhysicsParticleGroup* ga = w.particleGroups[size_t(a)];
        const std::vector<int32_t> c = Categories(w);
        int32_t inA = 0;
        for (int32_t i = ga->first; i < ga->first + ga->count; ++i) {
            EXPECT_TRUE(c[size_t(i)] == categoryA || c[size_t(i)] == categoryB) << i;
            inA += c[size_t(i)] == categoryB ? 1 : 0;
        }
        EXPECT_EQ(inA, nb) << "every joined particle inside the target's range";
        // The group passed over still covers its own particles.
        const PhysicsParticleGroup* gm = w.particleGroups[size_t(middle)];
        ASSERT_EQ(gm->count, nm);
        for (int32_t i = gm->first; i < gm->first + gm->count; ++i) EXPECT_EQ(c[size_t(i)], 3) << i;
        for (int32_t i = 0; i < w.GetParticleCount(); ++i) {
            EXPECT_EQ(w.Particles().GroupOf(i) == ga, i >= ga->first && i < ga->first + ga->count) << i;
        }
        // A join of a group with itself or with an empty slot changes nothing.
        w.JoinParticleGroups(a, a);
        w.JoinParticleGroups(a, b);
        EXPECT_EQ(w.GetParticleGroupCount(a), na + nb);
        Step(w);
        EXPECT_EQ(w.GetParticleGroupCount(a), na + nb);
    }
}

TEST_F(PhysicsParticles, FlagsByIndexAndByCategory) {
    CPhysicsWorld& w = Still();
    for (int32_t i = 0; i < 6; ++i) w.CreateParticle(1, float(10 * i), 0, 0, 0, 0, 1, i % 3);
    w.SetParticleFlags(2, 0x40);
    w.SetParticleFlags(6, 0x40);
    w.SetParticleFlags(-1, 0x40);
    w.SetParticleCategoryFlags(1, 0x20);
    const uint32_t* f = w.Particles().Flags();
    EXPECT_EQ(std::vector<uint32_t>(f, f + 6), (std::vector<uint32_t>{1, 0x20, 0x40, 1, 0x20, 1}));
    w.SetParticleCategoryFlags(0, 0x100);
    EXPECT_EQ(std::vector<uint32_t>(f, f + 6), std::vector<uint32_t>(6, 0x100)) << "category 0: every particle";
    const int32_t g = BoxGroup(w, 0, 50, 2, 2);
    w.SetParticleGroupFlags(g, 0x12);
    EXPECT_EQ(w.GetParticleGroupFlags(g), 0x12u);
    EXPECT_EQ(w.GetParticleGroupFlags(g + 1), 0u);
    EXPECT_EQ(w.GetParticleGroupFlags(-1), 0u);
}

TEST_F(PhysicsParticles, GroupQueriesAndSettingsGoThroughTheScale) {
    CPhysicsWorld& w = Still();
    EXPECT_FLOAT_EQ(w.GetParticleRadius(), 1);
    EXPECT_FLOAT_EQ(w.Particles().radius, 0.1f);
    // A group at (40, 60), turned 30 degrees, moving (20, -10) units a second
    // and turning 90 degrees a second.
    w.BeginParticleGroup(0, 0, 40, 60, 30, 20, -10, 90, 0x00FF00, 0.5f, 0.25f, 4);
    w.SetParticleGroupCircle(6);
    EXPECT_FLOAT_EQ(w.particleGroupDef.angle, -30 * 3.1415927f / 180) << "negated";
    EXPECT_FLOAT_EQ(w.particleGroupDef.angularVelocity, 90 * 3.1415927f / 180) << "not negated";
    EXPECT_EQ(w.particleGroupDef.colour.g, 0xFF);
    EXPECT_EQ(w.particleGroupDef.colour.a, 127);
    const int32_t g = w.EndParticleGroup();
    const int32_t n = w.GetParticleGroupCount(g);
    ASSERT_GT(n, 10);
    const float stride = 0.75f * 2.0f * 0.1f;
    EXPECT_FLOAT_EQ(w.GetParticleGroupMass(g), float(n) * stride * stride);
    EXPECT_NEAR(w.GetParticleGroupCentreX(g), 40, 0.2);
    EXPECT_NEAR(w.GetParticleGroupCentreY(g), 60, 0.2);
    EXPECT_NEAR(w.GetParticleGroupVelocityX(g), 20, 0.5);
    EXPECT_NEAR(w.GetParticleGroupVelocityY(g), -10, 0.5);
    EXPECT_NEAR(w.GetParticleGroupAngularVelocity(g), 90, 3);
    EXPECT_NEAR(w.GetParticleGroupAngle(g), -30, 1e-4);
    EXPECT_FLOAT_EQ(w.GetParticleGroupX(g), 40);
    EXPECT_FLOAT_EQ(w.GetParticleGroupY(g), 60);
    EXPECT_GT(w.GetParticleGroupInertia(g), 0);
    for (auto query : {&CPhysicsWorld::GetParticleGroupMass, &CPhysicsWorld::GetParticleGroupInertia,
                       &CPhysicsWorld::GetParticleGroupCentreX, &CPhysicsWorld::GetParticleGroupVelocityY,
                       &CPhysicsWorld::GetParticleGroupAngle, &CPhysicsWorld::GetParticleGroupY}) {
        EXPECT_EQ((w.*query)(g + 1), 0.0f);
        EXPECT_EQ((w.*query)(-5), 0.0f);
    }

    // Settings: the library's defaults, pass-through values, refusals.
    EXPECT_EQ(w.GetParticleMaxCount(), 0);
    EXPECT_FLOAT_EQ(w.GetParticleDensity(), 1);
    EXPECT_FLOAT_EQ(w.GetParticleDamping(), 1);
    EXPECT_FLOAT_EQ(w.GetParticleGravityScale(), 1);
    w.SetParticleDensity(2.5f);
    w.SetParticleDamping(0.25f);
    w.SetParticleGravityScale(-1);
    w.SetParticleRadius(3);
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) w.SetParticleRadius(bad);
    w.SetParticleDensity(NAN);
    EXPECT_FLOAT_EQ(w.GetParticleDensity(), 2.5f);
    EXPECT_FLOAT_EQ(w.GetParticleDamping(), 0.25f);
    EXPECT_FLOAT_EQ(w.GetParticleGravityScale(), -1);
    EXPECT_FLOAT_EQ(w.GetParticleRadius(), 3);
    // Past the maximum count, creation gives -1.
    const int32_t count = w.GetParticleCount();
    w.SetParticleMaxCount(count + 1);
    EXPECT_EQ(w.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), count);
    EXPECT_EQ(w.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), -1);
    EXPECT_EQ(w.CreateParticle(0, NAN, 0, 0, 0, 0, 1, 0), -1);
    w.SetParticleMaxCount(0);
    EXPECT_EQ(w.CreateParticle(0, 0, 0, 0, INFINITY, 0, 1, 0), -1) << "not finite";
    EXPECT_EQ(w.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), count + 1);
}

TEST_F(PhysicsParticles, ExportsWriteTheFieldsOfTheFlagsAndSeekBack) {
    CPhysicsWorld& w = Still();
    w.CreateParticle(0x41, 10, 20, 30, -40, 0x332211, 1.0f, -7);
    w.CreateParticle(0x80, -5, 2.5f, 0, 0, 0xFFFFFF, 0.0f, 3);
    IBuffer* buffer = Buffer();
    // Two particles' positions: four floats, the position where it was.
    buffer->Seek(0, 4);
    w.WriteParticleData(buffer, 0x2);
    EXPECT_EQ(buffer->Seek(1, 0), 4);
    EXPECT_EQ(buffer->usedSize, 4u + 16u);
    const std::vector<double> positions = Read(buffer, buffer_f32, 4);
    EXPECT_NEAR(positions[0], 10, 1e-4);
    EXPECT_NEAR(positions[1], 20, 1e-4);
    EXPECT_NEAR(positions[2], -5, 1e-4);
    EXPECT_NEAR(positions[3], 2.5, 1e-4);

    // Every field of one particle, in the table's order.
    buffer = Buffer();
    w.WriteParticleDataOf(buffer, 0x1F, 0);
    EXPECT_EQ(buffer->usedSize, 4u + 8u + 8u + 4u + 4u);
    EXPECT_EQ(Read(buffer, buffer_u32, 1)[0], 0x41);
    const std::vector<double> p = Read(buffer, buffer_f32, 4);
    EXPECT_NEAR(p[2], 30, 1e-3);
    EXPECT_NEAR(p[3], -40, 1e-3);
    EXPECT_EQ(Read(buffer, buffer_u32, 1)[0], double(0xFF112233u)) << "alpha, red, green, blue";
    EXPECT_EQ(Read(buffer, buffer_s32, 1)[0], -7);

    // Ranges outside the particles write nothing.
    for (int32_t index : {-1, 2, 1000}) {
        buffer = Buffer();
        w.WriteParticleDataOf(buffer, 0x1F, index);
        EXPECT_EQ(buffer->usedSize, 0u) << index;
    }
    buffer = Buffer();
    w.WriteParticleData(buffer, 0x1F, 1, 0);
    w.WriteParticleData(buffer, 0x1F, 0, 3);
    w.WriteParticleData(nullptr, 0x1F, 0, 1);
    EXPECT_EQ(buffer->usedSize, 0u);
    // A fixed buffer that runs out ends the export, and still seeks back.
    const int32_t fixed = Buffer_Create(6, buffer_fixed, 1);
    buffers_.push_back(fixed);
    w.WriteParticleData(Buffer_FromIndex(fixed), 0x2);
    EXPECT_EQ(Buffer_FromIndex(fixed)->Seek(1, 0), 0);
}

TEST_F(PhysicsParticles, TheStepPushesApartHoldsWallsAndMovesRigidGroupsAsOne) {
    CPhysicsWorld& w = Still();
    // Two particles a quarter diameter apart are pushed to about a diameter.
    w.CreateParticle(0, 50, 50, 0, 0, 0, 1, 0);
    w.CreateParticle(0, 50.5f, 50, 0, 0, 0, 1, 0);
    // A wall particle in the way of a moving one.
    w.CreateParticle(PHYSICS_PARTICLE_WALL, 100, 50, 0, 0, 0, 1, 0);
    w.CreateParticle(0, 96, 50, 30, 0, 0, 1, 0);
    for (int32_t k = 0; k < 30; ++k) Step(w);
    const b2Vec2* p = w.Particles().Positions();
    EXPECT_NEAR(b2Distance(p[0], p[1]) / w.scale, 2, 0.1);
    EXPECT_NEAR((p[0].x + p[1].x) / 2 / w.scale, 50.25f, 1e-3) << "pushed evenly";
    EXPECT_EQ(p[2].x / w.scale, 100.0f);
    EXPECT_EQ(p[2].y / w.scale, 50.0f);
    EXPECT_EQ(w.Particles().Velocities()[2].Length(), 0.0f);
    EXPECT_NEAR(p[3].x / w.scale, 98, 0.1) << "stopped a diameter from the wall";

    // A spinning rigid block keeps its particles' distances and its centre
    // moves with its velocity.
    CPhysicsWorld& r = Still();
    r.BeginParticleGroup(0, PHYSICS_PARTICLE_GROUP_RIGID, 0, 0, 0, 30, 0, 180, 0, 1, 1, 0);
    r.SetParticleGroupBox(6, 3);
    const int32_t g = r.EndParticleGroup();
    const std::vector<b2Vec2> before(r.Particles().Positions(), r.Particles().Positions() + r.GetParticleCount());
    const float centreX = r.GetParticleGroupCentreX(g);
    for (int32_t k = 0; k < 60; ++k) Step(r);
    const b2Vec2* after = r.Particles().Positions();
    for (size_t a = 0; a < before.size(); ++a) {
        for (size_t b = a + 1; b < before.size(); ++b) {
            EXPECT_NEAR(b2Distance(after[a], after[b]), b2Distance(before[a], before[b]), 1e-3f);
        }
    }
    EXPECT_NEAR(r.GetParticleGroupCentreX(g) - centreX, 30, 0.5) << "one second at 30 units a second";
    EXPECT_NEAR(r.GetParticleGroupAngularVelocity(g), 180, 5);
    EXPECT_NEAR(std::fabs(r.GetParticleGroupAngle(g)), 180, 5) << "half a turn";
}

}  // namespace
}  // namespace physics_particles_tests
