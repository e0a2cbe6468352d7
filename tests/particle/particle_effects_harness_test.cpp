// The classic effects through the registered effect_* built-ins in harness
// runs with no service faked: the speed factor from the game speed and the
// frames the fake clock lets the runner count, the explosion's particles,
// lives and speeds at 30 and 60 steps per second, every kind's particles
// and shape, the firework's gravity, the shared systems' depths and their
// passage and reset across a room change, the layer effect systems of
// effect_create_depth and effect_create_layer and what effect_clear leaves.
// Without a harness: the speed factor's cases and rain without a room.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "runner/app/run_command.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/room.h"
#include "runner/particle/particle_effects.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/vm/console.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace particle_effects_harness_tests {

namespace {

constexpr int32_t kRed = 0x0000FF;

void Quiet(const char*) {}

// Two rooms of the speed: rm_one (200 x 100) with an "Instances" layer at
// depth 0, rm_two with a "Back" layer at depth 100.
databuild::Description TwoRooms(uint32_t speed) {
    databuild::Description game;
    game.header->roomOrder = {0, 1};
    databuild::RoomDescription one, two;
    one.name = "rm_one";
    one.width = 200;
    one.height = 100;
    one.speed = speed;
    databuild::LayerRecord instances;
    instances.name = "Instances";
    instances.id = 1;
    one.layers = {instances};
    two.name = "rm_two";
    two.speed = speed;
    databuild::LayerRecord back;
    back.name = "Back";
    back.id = 2;
    back.depth = 100;
    two.layers = {back};
    game.rooms = std::vector<databuild::RoomDescription>{one, two};
    return game;
}

// Every live particle of a system.
std::vector<const Particle*> ParticlesOf(int32_t system) {
    std::vector<const Particle*> all;
    const ParticleSystem* s = ParticleSystem_Find(system);
    if (s == nullptr) return all;
    for (const auto& e : s->emitters) {
        for (int32_t i = 0; i < e->particleCount; ++i) all.push_back(e->particles[size_t(i)].get());
    }
    return all;
}

void Effect(const char* name, std::vector<double> numbers) { RealResult(CallReleasing(name, RealArguments(numbers))); }

class ClassicEffects : public ::testing::Test {
protected:
    void SetUp() override { previous_ = Console_SetStdoutSink(Quiet); }
    void TearDown() override {
        if (started_) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        EXPECT_EQ(Effects_BelowSystem(), -1) << "forgotten at shutdown";
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }
    // Starts the two-room game at the game speed and runs a second and a
    // half, so that the frames of a whole second are counted.
    void Start(uint32_t speed) {
        Run_ResetServices();
        HarnessOptions options;
        databuild::Description game = TwoRooms(speed);
        game.header->gameSpeed = float(speed);
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options));
        started_ = true;
        const auto frames = int32_t(speed + speed / 2);
        EXPECT_EQ(harness_.StepFrames(frames), frames);
        // The count of the second just past: the speed, give or take the
        // frame that straddles the second's start.
        ASSERT_NEAR(RuntimeVariables_Hooks().fps(), speed, 1);
    }
    RunnerHarness harness_;
    bool started_ = false;
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(ClassicEffects, AnExplosionAtThirtyAndAtSixtyStepsASecond) {
    for (const uint32_t speed : {30u, 60u}) {
        Start(speed);
        const float f = speed == 60 ? 0.5f : 1;
        EXPECT_EQ(Effects_SpeedFactor(), f);
        Effect("effect_create_below", {EFFECT_EXPLOSION, 40, 30, EFFECT_SIZE_SMALL, kRed});
        const std::vector<const Particle*> all = ParticlesOf(Effects_BelowSystem());
        ASSERT_EQ(all.size(), 21u) << speed;
        for (size_t i = 0; i < 20; ++i) {
            EXPECT_EQ(all[i]->colour, kRed);
            EXPECT_EQ(all[i]->speed, 2 * f) << "2f";
            EXPECT_GE(all[i]->life, speed == 60 ? 20 : 10);
            EXPECT_LE(all[i]->life, speed == 60 ? 30 : 15);
            EXPECT_EQ(all[i]->type, Effects_Type(0));
        }
        EXPECT_EQ(all[20]->colour, 0) << "the black centre";
        EXPECT_EQ(all[20]->type, Effects_Type(1));
        EXPECT_EQ(all[20]->life, speed == 60 ? 30 : 15);
        const ParticleType& main = *ParticleType_Get(Effects_Type(0));
        EXPECT_FLOAT_EQ(main.speedIncr, -0.1f * f);
        EXPECT_FLOAT_EQ(main.sizeXIncr, 0.05f * f);
        EXPECT_EQ(main.shape, 10);
        EXPECT_EQ(Effects_AboveSystem() - Effects_BelowSystem(), 1) << "both made on first use";
        EXPECT_EQ(ParticlesOf(Effects_AboveSystem()).size(), 0u);
        EXPECT_EQ(harness_.Stop(), 0);
        started_ = false;
    }
}

TEST_F(ClassicEffects, EveryKindItsParticlesAndShape) {
    Start(30);
    const struct {
        int32_t kind;
        int32_t counts[3];  // small, medium, large
        int32_t shape;
    } kKinds[] = {
        {EFFECT_EXPLOSION, {21, 21, 21}, 10}, {EFFECT_RING, {1, 1, 1}, 6},    {EFFECT_ELLIPSE, {1, 1, 1}, 6},
        {EFFECT_FIREWORK, {75, 150, 250}, 8}, {EFFECT_SMOKE, {6, 11, 16}, 10}, {EFFECT_SMOKE_UP, {6, 11, 16}, 10},
        {EFFECT_STAR, {1, 1, 1}, 4},          {EFFECT_SPARK, {1, 1, 1}, 9},   {EFFECT_FLARE, {1, 1, 1}, 8},
        {EFFECT_CLOUD, {1, 1, 1}, 10},        {EFFECT_RAIN, {2, 5, 9}, 3},    {EFFECT_SNOW, {1, 3, 7}, 13},
    };
    for (const auto& k : kKinds) {
        // Any size but 0 and 2 is medium.
        for (const int32_t size : {0, 1, 2, 7}) {
            Effect("effect_clear", {});
            Effect("effect_create_above", {double(k.kind), 100, 50, double(size), kRed});
            const std::vector<const Particle*> all = ParticlesOf(Effects_AboveSystem());
            const int32_t expected = k.counts[size == 0 ? 0 : size == 2 ? 2 : 1];
            ASSERT_EQ(int32_t(all.size()), expected) << "kind " << k.kind << " size " << size;
            EXPECT_EQ(ParticleType_Get(all[0]->type)->shape, k.shape) << "kind " << k.kind;
        }
    }
    // The firework uses the middle one of its three types for every size.
    Effect("effect_create_above", {EFFECT_FIREWORK, 0, 0, 0, kRed});
    EXPECT_EQ(ParticlesOf(Effects_AboveSystem()).back()->type, Effects_Type(6 + 2 * 3 + 1));
    // Smoke puffs spread over the square of half side 5 around the point.
    Effect("effect_clear", {});
    Effect("effect_create_above", {EFFECT_SMOKE, 100, 50, 0, kRed});
    for (const Particle* p : ParticlesOf(Effects_AboveSystem())) {
        EXPECT_TRUE(p->x >= 95 && p->x < 105 && p->y >= 45 && p->y < 55) << p->x << ", " << p->y;
    }
    // Rain falls from above the room, over its width x 1.2, living a fifth
    // of the room's height.
    Effect("effect_clear", {});
    Effect("effect_create_above", {EFFECT_RAIN, 100, 50, 2, kRed});
    for (const Particle* p : ParticlesOf(Effects_AboveSystem())) {
        EXPECT_TRUE(p->x >= 0 && p->x < 240 && p->y >= -30 && p->y < -10) << p->x << ", " << p->y;
        EXPECT_EQ(p->life, 20);
    }
    // The small star runs from 0.4 down to 0.3.
    Effect("effect_create_above", {EFFECT_STAR, 0, 0, 0, kRed});
    const ParticleType& star = *ParticleType_Get(Effects_Type(6 + 5 * 3));
    EXPECT_FLOAT_EQ(star.sizeXMin, 0.4f);
    EXPECT_FLOAT_EQ(star.sizeXMax, 0.3f);
    for (const double kind : {-1.0, 12.0}) {
        Effect("effect_clear", {});
        Effect("effect_create_above", {kind, 0, 0, 0, kRed});
        EXPECT_EQ(ParticlesOf(Effects_AboveSystem()).size(), 0u) << kind;
    }
    EXPECT_EQ(ParticleType_Count(), kEffectTypeCount) << "made once";
}

TEST_F(ClassicEffects, ALargeFireworkFallsWithItsGravityScaled) {
    Start(60);
    Effect("effect_create_above", {EFFECT_FIREWORK, 100, 50, EFFECT_SIZE_LARGE, kRed});
    EXPECT_EQ(ParticlesOf(Effects_AboveSystem()).size(), 250u);
    const ParticleType& t = *ParticleType_Get(ParticlesOf(Effects_AboveSystem())[0]->type);
    EXPECT_FLOAT_EQ(t.gravAmount, 0.17f * 0.5f);
    EXPECT_EQ(t.gravDir, 270);
    EXPECT_FLOAT_EQ(t.speedMax, 8 * 0.5f);
    EXPECT_EQ(t.lifeMin, 60);
    EXPECT_EQ(t.lifeMax, 80);
}

TEST_F(ClassicEffects, SharedSystemsSitAtTheirDepthsAndMoveWithTheRoomEmptied) {
    Start(30);
    Effect("effect_create_below", {EFFECT_RING, 10, 10, 1, kRed});
    Effect("effect_create_above", {EFFECT_RING, 10, 10, 1, kRed});
    const int32_t below = Effects_BelowSystem(), above = Effects_AboveSystem();
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Room_Current->FindLayerById(ParticleSystem_GetLayer(below))->depth, 50);
    EXPECT_EQ(Room_Current->FindLayerById(ParticleSystem_GetLayer(above))->depth, -15000);

    Command_RoomGoto(1);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    ASSERT_EQ(Room_Current->name, "rm_two");
    EXPECT_EQ(Effects_BelowSystem(), below);
    EXPECT_EQ(Room_Current->FindLayerById(ParticleSystem_GetLayer(below))->depth, 50);
    EXPECT_EQ(Room_Current->FindLayerById(ParticleSystem_GetLayer(above))->depth, -15000);
    EXPECT_EQ(ParticlesOf(below).size() + ParticlesOf(above).size(), 0u) << "reset as the room starts";
    Effect("effect_create_below", {EFFECT_RING, 10, 10, 1, kRed});
    EXPECT_EQ(ParticlesOf(below).size(), 1u);
}

TEST_F(ClassicEffects, LayerEffectSystemsAndWhatEffectClearLeaves) {
    Start(30);
    // A room layer at depth 0 is not dynamic: a dynamic one is made there.
    Effect("effect_create_depth", {0, EFFECT_SPARK, 5, 5, 0, kRed});
    RoomLayer* atZero = Room_Current->FindLayerAtDepth(0, true);
    ASSERT_NE(atZero, nullptr);
    EXPECT_TRUE(atZero->dynamic);
    const int32_t depthSystem = atZero->effectParticleSystem;
    EXPECT_EQ(ParticleSystem_GetLayer(depthSystem), atZero->id);
    EXPECT_TRUE(ParticleSystem_Find(depthSystem)->roomBound);
    Effect("effect_create_depth", {0, EFFECT_SPARK, 5, 5, 0, kRed});
    EXPECT_EQ(ParticlesOf(depthSystem).size(), 2u) << "the same system again";

    std::vector<RValue> args = RealArguments({EFFECT_FLARE, 5, 5, 0, kRed});
    args.insert(args.begin(), TextArgument("instances"));
    RealResult(CallReleasing("effect_create_layer", args));
    RoomLayer* instances = Room_Current->FindLayerByName("Instances");
    const int32_t layerSystem = instances->effectParticleSystem;
    EXPECT_NE(layerSystem, depthSystem);
    EXPECT_EQ(ParticleSystem_GetLayer(layerSystem), instances->id);
    EXPECT_EQ(ParticlesOf(layerSystem).size(), 1u);

    // A stored id that names no system on the layer any more (its id now
    // taken by another system) gives a new one instead.
    ParticleSystem_Destroy(layerSystem);
    const int32_t stranger = ParticleSystem_CreateOnLayer(-1, false, -1);
    ASSERT_EQ(stranger, layerSystem);
    args = RealArguments({EFFECT_FLARE, 5, 5, 0, kRed});
    args.insert(args.begin(), TextArgument("Instances"));
    RealResult(CallReleasing("effect_create_layer", args));
    EXPECT_EQ(ParticlesOf(stranger).size(), 0u);
    EXPECT_NE(instances->effectParticleSystem, stranger);
    EXPECT_EQ(ParticlesOf(instances->effectParticleSystem).size(), 1u);

    Effect("effect_create_above", {EFFECT_CLOUD, 5, 5, 0, kRed});
    Effect("effect_create_below", {EFFECT_CLOUD, 5, 5, 0, kRed});
    Effect("effect_clear", {});
    EXPECT_EQ(ParticlesOf(Effects_BelowSystem()).size() + ParticlesOf(Effects_AboveSystem()).size(), 0u);
    EXPECT_EQ(ParticlesOf(depthSystem).size(), 2u);
    EXPECT_EQ(ParticlesOf(instances->effectParticleSystem).size(), 1u);
}

// The speed factor by the game speed s and the frames p counted in the last
// second, with both given through the runtime variables' hooks.
double g_speed = 0, g_fps = 0;

TEST(ClassicEffectsAlone, SpeedFactorCases) {
    const RuntimeVariableHooks saved = RuntimeVariables_Hooks();
    RuntimeVariableHooks hooks{};
    hooks.gameSpeed = [] { return g_speed; };
    hooks.fps = [] { return g_fps; };
    RuntimeVariables_SetHooks(&hooks);
    const struct {
        double s, p;
        float f;
    } kCases[] = {
        {30, 30, 1},          {30.9, 60, 1},        {60, 30, 1},          {60, 60, 0.5f},
        {60.7, 59, 0.5f},     {60, 51, 0.5f},       {60, 50, 0.6f},       {120, 45, 30.0f / 45},
        {0, 0, 1},            {144, 144, 30.0f / 144},
    };
    for (const auto& c : kCases) {
        g_speed = c.s;
        g_fps = c.p;
        EXPECT_FLOAT_EQ(Effects_SpeedFactor(), c.f) << c.s << " / " << c.p;
    }
    RuntimeVariables_SetHooks(&saved);
}

TEST(ClassicEffectsAlone, RainAndSnowNeedARoom) {
    ASSERT_EQ(Room_Current, nullptr);
    Particles_Init();
    Effects_Init();
    for (const int32_t kind : {EFFECT_RAIN, EFFECT_SNOW}) {
        Effect_Create(Effects_AboveSystem(), kind, 10, 10, EFFECT_SIZE_LARGE, kRed);
    }
    EXPECT_EQ(ParticleSystem_CountParticles(Effects_AboveSystem()), 0);
    Effect_Create(Effects_AboveSystem(), EFFECT_RING, 10, 10, EFFECT_SIZE_LARGE, kRed);
    EXPECT_EQ(ParticleSystem_CountParticles(Effects_AboveSystem()), 1);

    // A huge room in a fast game: the rain's life is held to the int32 range.
    const RuntimeVariableHooks saved = RuntimeVariables_Hooks();
    RuntimeVariableHooks hooks{};
    hooks.gameSpeed = [] { return 1000000.0; };
    hooks.fps = [] { return 1000000.0; };
    RuntimeVariables_SetHooks(&hooks);
    CRoom huge;
    huge.width = 100;
    huge.height = 2000000000;
    Room_Current = &huge;
    Effect_Create(Effects_AboveSystem(), EFFECT_RAIN, 0, 0, EFFECT_SIZE_SMALL, kRed);
    Room_Current = nullptr;
    RuntimeVariables_SetHooks(&saved);
    EXPECT_EQ(ParticleType_Get(Effects_Type(33))->lifeMax, INT32_MAX);
    EXPECT_EQ(ParticleSystem_CountParticles(Effects_AboveSystem()), 3);
    Particles_Init();
    EXPECT_EQ(Effects_BelowSystem(), -1);
}

}  // namespace

}  // namespace particle_effects_harness_tests
