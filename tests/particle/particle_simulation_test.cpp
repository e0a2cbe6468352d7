// The particle simulation against the seeded generator: the order of draws
// of a spawn, emission counts and regions, motion under gravity, death and
// step spawns, colours and alphas along a life, the emitter timers, the
// global-space placement, and the two cases that make no particle (an
// emission number above -1, a spawn of a type that does not exist).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/debug/profiler.h"
#include "runner/gfx/colour.h"
#include "runner/lib/random.h"
#include "runner/object/object_services.h"
#include "runner/particle/particle_internal.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/sprite/sprite.h"
#include "tests/support/raised_message.h"
#include "tests/support/script_runtime.h"
#include "tests/support/text_console.h"

namespace particle_simulation_tests {

namespace {

// These tests drive emitters through spawning, emitting and stepping, then compare the particle
// records with values worked out from the generator's own words. Each test starts with emptied
// particle tables, a generator seeded with 0, and one system holding one emitter. The usual
// pattern is to configure a type, peek at the coming random words, act through the system or
// emitter, and read the records back. Peeking has to come directly before the action it predicts,
// because a draw in between shifts the words. The console pointer and the particle tables are
// global, so the fixture swaps them in and puts them back around each test.
class ParticleSimulation : public ::testing::Test {
protected:
    // The console is swapped before the particle tables are initialised, so text written from then
    // on lands in console_. Seeding comes before the system and emitter are made, which gives each
    // test the same starting point in the random sequence.
    void SetUp() override {
        ScriptRuntime_Start();
        saved_ = g_pOutputConsole;
        g_pOutputConsole = &console_;
        Particles_Init();
        Random_Seed16(0);
        system_ = ParticleSystem_Create(-1, false, nullptr, -1);
        slot_ = ParticleEmitter_Create(system_);
    }
    // The tables are emptied while console_ is still installed. The saved pointer must go back
    // before the fixture is destroyed, because console_ is a member and the global would otherwise
    // dangle.
    void TearDown() override {
        Particles_Init();
        g_pOutputConsole = saved_;
    }
    ParticleSystem& System() { return *ParticleSystem_Find(system_); }
    // Looks the emitter up again on each call and dereferences the result unchecked, so it suits a
    // slot that still holds a valid emitter. After ParticleEmitter_Destroy the draining test reads
    // the system's emitters array instead.
    ParticleEmitter& Emitter() { return *ParticleEmitter_Get(system_, slot_); }
    // Indexes the record array without comparing i with particleCount. Tests check the count first
    // where a missing record would make the read meaningless.
    const Particle& At(int32_t i) { return *Emitter().particles[size_t(i)]; }
    // A type that lives long and stays put: no ranges, so spawning draws
    // only the size factor and the seed.
    static int32_t StillType(int32_t life = 100) {
        const int32_t t = ParticleType_Create();
        ParticleType_SetLife(t, life, life);
        return t;
    }
    void Spawn(int32_t type, int32_t n, float x = 0, float y = 0) {
        ParticleSystem_SpawnParticles(System(), Emitter(), x, y, type, n, false, 0);
    }
    // The next n words of the generator, which is left where it was.
    static std::vector<uint32_t> NextWords(int n) {
        // Saving and restoring around the draws is what makes this a peek: the code under test
        // then receives exactly the words returned here.
        RandomSnapshot snapshot;
        Random_SaveState(&snapshot);
        std::vector<uint32_t> words;
        for (int i = 0; i < n; ++i) words.push_back(Random_Next());
        Random_RestoreState(&snapshot);
        return words;
    }
    // Maps a 32-bit word to [0, 1) by dividing by 2^32, so 0x80000000 gives 0.5. A double holds
    // every such result exactly.
    static double Real(uint32_t word) { return double(word) * 0x1p-32; }
    // Narrowing can round up: the word 0xFFFFFFFF is just below 1 as a double but becomes 1.0f
    // here.
    static float Unit(uint32_t word) { return float(Real(word)); }
    // A linear draw of [lo, hi) from one word, as the generator gives it.
    static float Linear(uint32_t word, float lo, float hi) { return float(double(lo) + Real(word) * double(hi - lo)); }
    // Compares whole snapshots byte by byte, so a test can show that a call left the generator
    // untouched, not merely that its result looked right.
    static bool SameState(const RandomSnapshot& a) {
        RandomSnapshot b;
        Random_SaveState(&b);
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    TextConsole console_;
    tagIConsole* saved_ = nullptr;
    int32_t system_ = -1, slot_ = -1;
};

// Each random field gets a range that differs from its neighbours, so two draws taken in the wrong
// order give wrong values. The words w[0] to w[7] go to speed, direction, angle, life, colour,
// size, start frame and seed.
TEST_F(ParticleSimulation, SpawnDrawsTheFieldsInOrder) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetSpeed(t, 1, 3, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetOrientation(t, 10, 20, 0, 0, false);
    ParticleType_SetLife(t, 10, 20);
    ParticleType_SetColourMix(t, 0x0000FF, 0xFF0000);
    ParticleType_SetSizeX(t, 1, 2, 0, 0);
    ParticleType_SetSizeY(t, 3, 5, 0, 0);
    // The last argument asks for a random start frame, which is what uses up w[6]; with it off,
    // the seed would come one word earlier.
    ParticleType_SetSprite(t, 4, true, false, true);
    ParticleType_SetAlpha1(t, 0.25f);
    for (int round = 0; round < 3; ++round) {
        // Nine words are peeked although a spawn uses eight: the ninth is what the generator must
        // return next once the spawn is done.
        const std::vector<uint32_t> w = NextWords(9);
        Spawn(t, 1, 5, 6);
        // New particles are appended, so the one spawned in this round sits at index round.
        const Particle& p = At(round);
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(p.type, t);
        EXPECT_EQ(p.x, 5);
        EXPECT_EQ(p.y, 6);
        EXPECT_EQ(p.speed, Linear(w[0], 1, 3));
        EXPECT_EQ(p.direction, Linear(w[1], 0, 360));
        EXPECT_EQ(p.angle, Linear(w[2], 10, 20));
        // Life is a whole number of steps, cut off rather than rounded: a draw of 15.9 gives 15.
        EXPECT_EQ(p.life, int32_t(Linear(w[3], 10, 20)));
        EXPECT_EQ(p.age, 0);
        EXPECT_EQ(p.colourMode, PARTICLE_COLOUR_MIX);
        EXPECT_EQ(uint32_t(p.colour), Colour_Merge(0x0000FF, 0xFF0000, Unit(w[4])));
        EXPECT_EQ(p.alpha, 0.25f);
        // The same share runs through both size ranges. A share of 0.5 gives 1.5 across and 4
        // down.
        EXPECT_FLOAT_EQ(p.xsize, 1 + Unit(w[5]));
        EXPECT_FLOAT_EQ(p.ysize, 3 + 2 * Unit(w[5])) << "one draw for both axes";
        // The start frame is a plain remainder, so the word 1234567 gives 4567. It is stored
        // without being reduced to the sprite's frame count.
        EXPECT_EQ(p.startSubimage, int32_t(w[6] % 10000));
        EXPECT_EQ(p.subimage, float(p.startSubimage));
        EXPECT_EQ(p.seed, int32_t(w[7] % 100000));
        EXPECT_EQ(NextWords(1)[0], w[8]) << "eight draws, no more";
    }
    EXPECT_EQ(Emitter().particleCount, 3);
    // The first spawn asks for 0 + 1 + 100 = 101 places; the second and third fit inside that, so
    // the capacity does not move again.
    EXPECT_EQ(Emitter().particleCapacity, 101) << "grown to count + n + 100";
}

TEST_F(ParticleSimulation, RandomInRange) {
    for (int dist : {1, 2}) {
        for (int i = 0; i < 2000; ++i) {
            const float v = Particles_RandomInRange(10, 16, dist);
            ASSERT_GE(v, 10) << dist;
            ASSERT_LT(v, 16) << dist;
        }
    }
    // Gaussian values bunch in the middle, inverse gaussian ones at the ends.
    int middle[3] = {};
    // A linear draw falls within 0.25 of the middle about half the time, near 1500 of 3000. The
    // margins of 500 therefore ask for more than about 2000 hits from distribution 1 and fewer
    // than about 1000 from distribution 2. The fixed seed makes the outcome the same on each run.
    for (int dist = 0; dist < 3; ++dist) {
        for (int i = 0; i < 3000; ++i) {
            if (std::fabs(Particles_RandomInRange(0, 1, dist) - 0.5f) < 0.25f) ++middle[dist];
        }
    }
    EXPECT_GT(middle[1], middle[0] + 500);
    EXPECT_LT(middle[2], middle[0] - 500);
    // An empty or reversed range is its minimum and draws nothing.
    RandomSnapshot before;
    // Taken after the loops above, so the comparison at the end covers just the two calls with an
    // empty and a reversed range.
    Random_SaveState(&before);
    EXPECT_EQ(Particles_RandomInRange(3, 3, 1), 3);
    EXPECT_EQ(Particles_RandomInRange(5, 2, 0), 5);
    EXPECT_TRUE(SameState(before));
}

TEST_F(ParticleSimulation, EmissionCounts) {
    const int32_t t = StillType();
    // About 0.3: the share of a relative emitter over 100 x 100.
    static volatile float perArea = 0.00003f;
    // Static because the expectations below are plain function pointers: a lambda that converts to
    // one cannot capture, but it may read a static local.
    static float share;
    // Reading the volatile factor forces the product to be worked out in float at run time,
    // instead of being folded into a constant that might be rounded differently.
    share = 100.0f * 100.0f * 1.0f * perArea;
    struct Case {
        const char* what;
        float number;
        bool relative;
        // Predicts the count from the first word drawn. A fraction is the chance of one more, so
        // 2.5 gives 3 when the word's share is at most 0.5 and 2 otherwise. A negative number is a
        // one-in-n chance: -4 emits one when the word divides by 4.
        int32_t (*expected)(uint32_t firstWord);
    } cases[] = {
        {"2.5", 2.5f, false, [](uint32_t w) { return Real(w) <= 0.5 ? 3 : 2; }},
        {"-4", -4, false, [](uint32_t w) { return w % 4 == 0 ? 1 : 0; }},
        {"relative 1 over 100 x 100", 1, true, [](uint32_t w) { return Real(w) <= double(share) ? 1 : 0; }},
        {"3", 3, false, [](uint32_t) { return 3; }},
    };
    for (const Case& c : cases) {
        Emitter().relative = c.relative;
        // Indexed by the number of particles emitted; 3 is the largest count that the cases
        // expect.
        int32_t seen[4] = {};
        for (uint32_t seed = 0; seed < 60; ++seed) {
            Random_Seed16(seed);
            const uint32_t first = NextWords(1)[0];
            // Sets the live count back without releasing the records, so each seed is counted from
            // zero on the same emitter.
            Emitter().particleCount = 0;
            ParticleSystem_EmitInRegion(System(), Emitter(), 0, 0, 100, 100, 0, 0, t, c.number);
            ASSERT_EQ(Emitter().particleCount, c.expected(first)) << c.what << " seed " << seed;
            // The assertion before this leaves the test on a mismatch, so an unexpected count
            // never becomes an index into seen.
            ++seen[Emitter().particleCount];
        }
        int outcomes = 0;
        for (int n : seen) outcomes += n > 0;
        // Without this, sixty seeds that all fell on one side would pass while leaving the other
        // branch untried. The whole number 3 has a single outcome.
        EXPECT_EQ(outcomes, c.number == 3 ? 1 : 2) << c.what << ": both outcomes seen";
    }
}

TEST_F(ParticleSimulation, NumbersAboveMinusOneEmitNothing) {
    const int32_t t = StillType();
    struct Case {
        float number;
        bool relative;
    } cases[] = {{-0.5f, false}, {-0.5f, true}, {-0.99f, false}, {-1, true}, {std::nanf(""), false}};
    // The relative -1 belongs here because the area scales it: over 100 x 100 it becomes about
    // -0.3, which is above -1. NaN is included because every ordered comparison with it is false,
    // so it can slip past a check written the wrong way round.
    for (const Case& c : cases) {
        Emitter().relative = c.relative;
        for (uint32_t seed = 0; seed < 20; ++seed) {
            Random_Seed16(seed);
            RandomSnapshot before;
            // The snapshot shows that the number is turned down before the generator is used. A
            // count of 0 alone could also come from a lost chance draw.
            Random_SaveState(&before);
            ParticleSystem_EmitInRegion(System(), Emitter(), 0, 0, 100, 100, 0, 0, t, c.number);
            ASSERT_EQ(Emitter().particleCount, 0) << c.number;
            EXPECT_TRUE(SameState(before)) << "no draw for " << c.number;
        }
    }
    // Through the emitter's own burst as well.
    ParticleEmitter_SetRegion(system_, slot_, 0, 100, 0, 100, 0, 0);
    // SetRegion takes minimum and maximum pairs, whereas EmitInRegion takes a corner and a size.
    // Both describe 100 x 100 here, so -0.5 scales to about -0.15.
    ParticleEmitter_SetRelative(system_, slot_, true);
    ParticleEmitter_Burst(system_, slot_, t, -0.5f);
    EXPECT_EQ(Emitter().particleCount, 0);
}

TEST_F(ParticleSimulation, RegionShapes) {
    const int32_t t = StillType();
    struct Case {
        int32_t shape, distribution;
        // Tests a point in region coordinates, where both axes run from 0 to 1. The ellipse
        // becomes a circle of radius 0.5, hence 0.25 for its square, and the diamond becomes a sum
        // of distances of at most 0.5. The 1e-5 allows for float rounding.
        bool (*inside)(float u, float v);
    } cases[] = {
        {PARTICLE_REGION_RECTANGLE, 0, [](float u, float v) { return u >= 0 && u <= 1 && v >= 0 && v <= 1; }},
        {PARTICLE_REGION_RECTANGLE, 2, [](float u, float v) { return u >= 0 && u <= 1 && v >= 0 && v <= 1; }},
        {PARTICLE_REGION_ELLIPSE, 0,
         [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.25f + 1e-5f; }},
        {PARTICLE_REGION_ELLIPSE, 1,
         [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.25f + 1e-5f; }},
        {PARTICLE_REGION_DIAMOND, 0, [](float u, float v) { return std::fabs(u - 0.5f) + std::fabs(v - 0.5f) <= 0.5f + 1e-5f; }},
        {PARTICLE_REGION_LINE, 2, [](float u, float v) { return std::fabs(u - v) < 1e-5f; }},
    };
    // The region (10, 20) to (210, 120): a point maps back to (u, v).
    for (const Case& c : cases) {
        Emitter().particleCount = 0;
        // A whole number on an emitter that is not relative gives an exact count, so a point
        // rejected by the ellipse or diamond has to be drawn again rather than dropped.
        ParticleSystem_EmitInRegion(System(), Emitter(), 10, 20, 200, 100, c.shape, c.distribution, t, 1000);
        ASSERT_EQ(Emitter().particleCount, 1000) << "redraws do not use up the count";
        for (int32_t i = 0; i < 1000; ++i) {
            // Undoes the placement: x = 60 gives u = 0.25 and y = 45 gives v = 0.25, a point that
            // lies on the line shape.
            const float u = (At(i).x - 10) / 200, v = (At(i).y - 20) / 100;
            ASSERT_TRUE(c.inside(u, v)) << c.shape << "/" << c.distribution << " at " << u << ", " << v;
        }
    }
}

TEST_F(ParticleSimulation, GravityFromRest) {
    const int32_t t = StillType();
    ParticleType_SetGravity(t, 0.5f, 270);
    Spawn(t, 1, 50, 50);
    // Gravity is added to the speed before the move, so the steps cover 0.5, 1, 1.5 and 2. Moving
    // first would leave the particle at 50 after step one. Direction 270 points down the screen,
    // where y grows.
    const float expectedY[] = {50.5f, 51.5f, 53.0f, 55.0f};
    for (int step = 0; step < 4; ++step) {
        ParticleSystem_Step(system_);
        EXPECT_NEAR(At(0).speed, 0.5f * float(step + 1), 1e-5) << step;
        EXPECT_NEAR(At(0).direction, 270, 1e-3) << step;
        EXPECT_NEAR(At(0).x, 50, 1e-4) << step;
        EXPECT_NEAR(At(0).y, expectedY[step], 1e-4) << step;
        EXPECT_EQ(At(0).age, step + 1);
    }
}

TEST_F(ParticleSimulation, DeathAndStepSpawns) {
    // Direction is left at its default of 0, which points right, so a moved spark shows up in x
    // alone.
    const int32_t spark = StillType(5);
    ParticleType_SetSpeed(spark, 2, 2, 0, 0);  // moves right two a step
    // Every type is made before `gone` is destroyed: a later one would take
    // its id.
    const int32_t gone = StillType();
    int32_t shells[3];
    // Each case has its own shell type with a life of one step, so no death setting carries over
    // from the case before.
    for (int32_t& shell : shells) shell = StillType(1);
    ParticleType_Destroy(gone);
    int at = 0;
    struct Case {
        const char* what;
        int32_t deathNumber, deathType;
        int32_t expectedCount;
    } cases[] = {
        {"three sparks", 3, spark, 3},
        {"a destroyed type", 3, gone, 0},
        {"none", 0, spark, 0},
    };
    for (const Case& c : cases) {
        const int32_t shell = shells[at++];
        ParticleType_SetDeath(shell, c.deathNumber, c.deathType);
        Emitter().particleCount = 0;
        Spawn(shell, 1, 40, 30);
        ParticleSystem_Step(system_);
        // The dead shell is packed out in the same step, so the count holds nothing but what its
        // death made, and 0 where the type is gone or the number is 0.
        ASSERT_EQ(Emitter().particleCount, c.expectedCount) << c.what;
        for (int32_t i = 0; i < c.expectedCount; ++i) {
            // Spawned while ageing: aged and moved in the same step.
            EXPECT_EQ(At(i).type, spark) << c.what;
            EXPECT_EQ(At(i).age, 1) << c.what;
            // One step at speed 2 from the shell's position at x = 40.
            EXPECT_EQ(At(i).x, 42) << c.what;
            EXPECT_EQ(At(i).y, 30) << c.what;
        }
    }
    // Step spawns: one trail particle a step behind a live one.
    const int32_t rocket = StillType(10);
    ParticleType_SetStep(rocket, 1, spark);
    Emitter().particleCount = 0;
    Spawn(rocket, 1);
    ParticleSystem_Step(system_);
    ParticleSystem_Step(system_);
    // The rocket and two sparks. The first spark is aged in both steps and the second just in the
    // one that made it, which gives the ages 2 and 1 below. No life ends within two steps.
    EXPECT_EQ(Emitter().particleCount, 3);
    EXPECT_EQ(At(0).type, rocket);
    EXPECT_EQ(At(1).age, 2);
    EXPECT_EQ(At(2).age, 1);
}

// Types that live one step and spawn each other on death: a chain of death
// spawns in one step is followed eight spawns deep and the rest waits for
// the next step, so the step ends; a two-type cycle keeps one live particle.
TEST_F(ParticleSimulation, DeathSpawnCyclesEndTheStep) {
    const int32_t a = StillType(1), b = StillType(1);
    ParticleType_SetDeath(a, 1, b);
    ParticleType_SetDeath(b, 1, a);
    Emitter().particleCount = 0;
    // The particle spawned here is the start of the chain and is not itself counted among the
    // eight spawns that are followed.
    Spawn(a, 1);
    for (int step = 1; step <= 3; ++step) {
        ParticleSystem_Step(system_);
        ASSERT_EQ(Emitter().particleCount, 1) << step;
        // The one left is the ninth spawn down the chain, not yet aged: the
        // types alternate from step to step.
        EXPECT_EQ(At(0).age, 0) << step;
        // Nine spawns is an odd number, so the type flips each step. From a, the chain runs b, a,
        // b, a, b, a, b, a and stops at the ninth, b; the next step starts from that b and ends at
        // a.
        EXPECT_EQ(At(0).type, step % 2 == 1 ? b : a) << step;
    }
    // A shorter chain is still aged in the step that made it.
    const int32_t spark = StillType(5), shell = StillType(1);
    // This chain is one spawn deep, well inside the limit, so both sparks get their first ageing
    // at once.
    ParticleType_SetDeath(shell, 2, spark);
    Emitter().particleCount = 0;
    Spawn(shell, 1);
    ParticleSystem_Step(system_);
    ASSERT_EQ(Emitter().particleCount, 2);
    EXPECT_EQ(At(0).age, 1);
}

TEST_F(ParticleSimulation, SelfSpawnRaisesAndSpawnsNothing) {
    const int32_t t = StillType(10);
    ParticleType_SetStep(t, 1, t);
    Spawn(t, 2);
    // The step is left through the raised error, so the checks after it look at an emitter whose
    // pass did not run to its normal end.
    const std::string message = RaisedMessage([&] { ParticleSystem_Step(system_); });
    // Searches for the text instead of comparing the whole message, so anything placed around it
    // does not matter.
    EXPECT_NE(message.find("Error: a particle cannot spawn another of the same type"), std::string::npos) << message;
    EXPECT_EQ(Emitter().particleCount, 2) << "the pass is packed on the way out";
    EXPECT_TRUE(At(0).alive);
}

TEST_F(ParticleSimulation, UpdateAllSamplesAndClosesItsSampleOnAnError) {
    Profiler& profiler = Profiler_Get();
    profiler.Init(nullptr, 0);
    // The profiler has to be enabled and inside a frame before samples are recorded; the assertion
    // on g_ProfilerActive stops the test if that set-up did not take.
    profiler.SetEnabled(true);
    profiler.FrameBegin();
    ASSERT_TRUE(g_ProfilerActive);
    const int32_t t = StillType(10);
    // A type that spawns itself is a convenient way to make UpdateAll raise while its profiler
    // sample is open.
    ParticleType_SetStep(t, 1, t);
    Spawn(t, 1);
    const int32_t manual = ParticleSystem_Create(-1, false, nullptr, -1);
    ParticleSystem_SetAutomaticUpdate(manual, false);
    ParticleSystem_SpawnParticles(*ParticleSystem_Find(manual), *ParticleEmitter_Get(manual, ParticleEmitter_Create(manual)),
                                  0, 0, StillType(), 1, false, 0);
    EXPECT_NE(RaisedMessage([] { ParticleSystem_UpdateAll(); }), "");
    // A sample left open would become the parent of whatever is measured next, so the error path
    // must close it too.
    EXPECT_TRUE(profiler.sampleStack.empty()) << "closed on the way out";
    int sampled = 0;
    for (const ProfileNode& node : profiler.nodes) {
        // A node's key holds the category from bit 28 upwards and the stage number below. The
        // comparison yields 0 or 1, so the sum counts matching nodes.
        sampled += node.key == ((uint32_t(PROFILE_CATEGORY_STAGE) << 28) | PROFILE_STAGE_PARTICLE_SYSTEM_UPDATE_ALL);
    }
    EXPECT_EQ(sampled, 1);
    // The profiler outlives the test, so the frame is closed and profiling switched off before
    // later tests run.
    profiler.FrameEnd();
    profiler.SetEnabled(false);
    profiler.Shutdown();
    // Automatic update off: left alone by the update.
    EXPECT_EQ(ParticleSystem_Find(manual)->emitters[0]->particles[0]->age, 0);
    // The raising particle had already been aged when its step spawn failed, which also proves
    // that its system was reached.
    EXPECT_EQ(At(0).age, 1);
}

TEST_F(ParticleSimulation, AppearanceAlongALife) {
    const int32_t t = StillType(10);
    ParticleType_SetAlpha3(t, 0, 1, 0);
    ParticleType_SetColour2(t, 0x000000, 0xFFFFFF);
    const int32_t mixed = StillType(10);
    ParticleType_SetColourMix(mixed, 0x0000FF, 0x00FF00);
    ParticleType_SetSize(mixed, 1, 1, -0.25f, 0);
    Spawn(t, 1);
    Spawn(mixed, 1);
    EXPECT_EQ(At(0).alpha, 0) << "invisible at birth";
    EXPECT_EQ(At(0).colour, 0);
    // Read before the first step, because the mix drew its blend at birth and later ages must not
    // change it.
    const int32_t born = At(1).colour;
    // Stops at 9 because a life of 10 ends in the tenth step, after which there is no record to
    // read.
    for (int age = 1; age <= 9; ++age) {
        ParticleSystem_Step(system_);
        const float share = float(age) / 10;
        // The alpha climbs for half the life and falls for the other half: 1 at age 5, and 2 - 1.4
        // = 0.6 at age 7.
        EXPECT_NEAR(At(0).alpha, age <= 5 ? 2 * share : 2 - 2 * share, 1e-6) << age;
        EXPECT_EQ(uint32_t(At(0).colour), Colour_Merge(0, 0xFFFFFF, share)) << age;
        EXPECT_EQ(At(1).colour, born) << "a mix keeps its birth colour";
        // Quarters are exact in float, so equality holds. The size reaches 0 at age 4 and stays
        // there, where a plain sum would give -0.25 at age 5.
        EXPECT_EQ(At(1).xsize, std::max(0.0f, 1 - 0.25f * float(age))) << "sizes stop at 0";
    }
    EXPECT_NEAR(At(0).alpha, 0.2f, 1e-6) << "last seen at 9 / 10 of its life";
    EXPECT_EQ(uint32_t(At(0).colour), Colour_Merge(0, 0xFFFFFF, 0.9f));
    ParticleSystem_Step(system_);
    EXPECT_EQ(Emitter().particleCount, 0);
}

TEST_F(ParticleSimulation, WigglesAreTriangleWaves) {
    struct Case {
        int32_t age, seed, k, period;
        float expected;
    } cases[] = {
        {0, 0, 3, 24, -1}, {6, 0, 3, 24, 0}, {12, 0, 3, 24, 1}, {18, 0, 3, 24, 0}, {24, 0, 3, 24, -1},
        {3, 1, 3, 24, 0},  {0, 5, 4, 20, -1}, {5, 0, 4, 20, 0},  {10, 0, 4, 20, 1}, {4, 0, 2, 16, 0},
        {2, 1, 2, 16, 0},  {8, 0, 1, 16, 1},  {12, 99999, 1, 16, 0.25f},
    };
    for (const Case& c : cases) {
        // The expected values follow a phase of (age + seed * k) modulo period: -1 at the start, 1
        // at half the period, then back down. Age 12 with seed 99999, k 1 and period 16 has phase
        // 100011 mod 16 = 11, three past the peak at 8, so 1 - 3 / 4 = 0.25.
        EXPECT_FLOAT_EQ(Particle_Wiggle(c.age, c.seed, c.k, c.period), c.expected)
            << c.age << " " << c.seed << " " << c.k << " " << c.period;
    }
    // A speed wiggle changes the path, not the stored speed: at age 1 and
    // seed 0 the speed wave stands at -0.8.
    const int32_t t = StillType();
    ParticleType_SetSpeed(t, 1, 1, 0, 1);
    Spawn(t, 1);
    // Spawning drew a random seed, which would shift the wave; setting it to 0 fixes the phase.
    Emitter().particles[0]->seed = 0;
    ParticleSystem_Step(system_);
    // The move uses 1 + 1 * -0.8 = 0.2, while the stored speed stays at 1 so that the wiggle does
    // not build up from step to step.
    EXPECT_FLOAT_EQ(At(0).x, 0.2f);
    EXPECT_EQ(At(0).speed, 1);
}

TEST_F(ParticleSimulation, FramesOfSpriteParticles) {
    const int32_t sprite = Sprite_NewSlot();
    // A bare slot with a frame count is all these cases set up, since no image is drawn.
    Sprite_Get(sprite)->frameCount = 4;
    struct Case {
        bool animate, stretch;
        // Frame after five steps from frame 2. Stretched, the four frames spread over ten steps: 2
        // + 5 * 4 / 10 = 4. Unstretched it is 7, beyond the four frames, so the stored value is
        // not wrapped.
        float afterFive;
    } cases[] = {
        {false, false, 2},       // stays on its start frame
        {true, true, 2 + 5 * 4 / 10.0f},  // the frames spread over the life
        {true, false, 2 + 5},    // one frame a step
    };
    for (const Case& c : cases) {
        const int32_t t = StillType(10);
        ParticleType_SetSprite(t, sprite, c.animate, c.stretch, false);
        ParticleType_SetSubimage(t, 2);
        Emitter().particleCount = 0;
        Spawn(t, 1);
        for (int i = 0; i < 5; ++i) ParticleSystem_Step(system_);
        EXPECT_FLOAT_EQ(At(0).subimage, c.afterFive) << c.animate << c.stretch;
        // The particle of this type is still recorded, but the count is set to 0 before the next
        // step is taken.
        ParticleType_Destroy(t);
    }
    Sprite_Delete(sprite);
}

TEST_F(ParticleSimulation, BirthColoursOfTheRangeModes) {
    const int32_t rgb = StillType();
    ParticleType_SetColourRGB(rgb, 10, 20, 100, 200, 0, 255);
    // The type has no other ranges, so its first three words are red, green and blue. Peeking has
    // to wait until StillType and the setter are done and come before Spawn.
    const std::vector<uint32_t> w = NextWords(3);
    Spawn(rgb, 1);
    // Each channel is cut to a whole number before it is packed: 15.7 becomes 15.
    const auto channel = [&](int i, float lo, float hi) { return int32_t(Linear(w[size_t(i)], lo, hi)); };
    EXPECT_EQ(uint32_t(At(0).colour), Colour_FromChannelBytes(channel(0, 10, 20), channel(1, 100, 200), channel(2, 0, 255)));
    const int32_t hsv = StillType();
    // The three ranges have equal ends, so the colour is known without peeking: no saturation at
    // full value.
    ParticleType_SetColourHSV(hsv, 0, 0, 0, 0, 255, 255);
    Spawn(hsv, 1);
    EXPECT_EQ(uint32_t(At(1).colour), Colour_FromHSV(HSVColour(0, 0, 255)));
    ParticleSystem_Step(system_);
    EXPECT_EQ(uint32_t(At(0).colour), Colour_FromChannelBytes(channel(0, 10, 20), channel(1, 100, 200), channel(2, 0, 255)))
        << "kept for life";
}

TEST_F(ParticleSimulation, StreamAfterADelay) {
    const int32_t t = StillType(1000);
    ParticleEmitter_SetStream(system_, slot_, t, 1);
    ParticleEmitter_SetDelay(system_, slot_, 10, 10, PARTICLE_UNIT_STEPS);
    ParticleEmitter_SetInterval(system_, slot_, 3, 3, PARTICLE_UNIT_STEPS);
    std::vector<int32_t> counts;
    for (int step = 1; step <= 17; ++step) {
        ParticleSystem_Step(system_);
        counts.push_back(Emitter().particleCount);
    }
    // The delay ends at step 10 and the interval repeats at 13 and 16. Equal ends keep both timers
    // from being rolled, and a life of 1000 keeps deaths out of the counts.
    const std::vector<int32_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
    EXPECT_EQ(counts, expected);
    // Emitted by the timer: first aged in the next step.
    EXPECT_EQ(At(2).age, 1);
    // Made in step 10 and aged in steps 11 to 17, seven times.
    EXPECT_EQ(At(0).age, 7);

    // Seconds: the frame's delta time.
    ObjectServices services = Object_Services();
    // A copy taken before deltaTime is replaced, so the usual services can be put back at the end.
    const ObjectServices saved = services;
    // Four steps of 250000 make the one second that the delay asks for, so the time is in
    // microseconds.
    services.deltaTime = [] { return int64_t(250000); };
    Object_SetServices(&services);
    ParticleEmitter_SetDelay(system_, slot_, 1, 1, PARTICLE_UNIT_SECONDS);
    Emitter().particleCount = 0;
    for (int step = 1; step <= 4; ++step) {
        ParticleSystem_Step(system_);
        EXPECT_EQ(Emitter().particleCount, step == 4 ? 1 : 0) << step;
    }
    Object_SetServices(&saved);
}

TEST_F(ParticleSimulation, BurstModeEmitsOnceAndDrainingFrees) {
    const int32_t t = StillType(3);
    ParticleEmitter_SetStream(system_, slot_, t, 2);
    Emitter().mode = 1;
    ParticleEmitter_SetDelay(system_, slot_, 2, 2, PARTICLE_UNIT_STEPS);
    // Created in step 2 with a life of 3, the pair dies in step 5. Step 6 shows that no second
    // burst follows.
    for (int step = 0; step < 6; ++step) ParticleSystem_Step(system_);
    EXPECT_EQ(Emitter().particleCount, 0) << "two made at step 2, gone after three more";
    // A destroyed emitter drains: its particles run out, then the slot frees.
    ParticleSystem_SpawnParticles(System(), Emitter(), 0, 0, t, 2, false, 0);
    ParticleEmitter_Destroy(system_, slot_);
    // Held by reference from the array, because a destroyed emitter no longer counts as valid
    // although its record goes on being stepped.
    ParticleEmitter& e = *System().emitters[size_t(slot_)];
    EXPECT_TRUE(e.draining);
    ParticleSystem_Step(system_);
    ParticleSystem_Step(system_);
    EXPECT_TRUE(e.draining);
    ParticleSystem_Step(system_);
    EXPECT_EQ(e.particleCount, 0);
    EXPECT_FALSE(e.draining);
    EXPECT_EQ(ParticleEmitter_Create(system_), slot_) << "the slot is free again";
}

TEST_F(ParticleSimulation, DisabledEmittersAreFrozen) {
    const int32_t t = StillType(2);
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    Spawn(t, 1);
    ParticleEmitter_Enable(system_, slot_, false);
    // Five steps are more than the life of 2, so a timer still running in a disabled emitter would
    // have killed the particle.
    for (int i = 0; i < 5; ++i) ParticleSystem_Step(system_);
    EXPECT_EQ(At(0).age, 0);
    EXPECT_EQ(At(0).x, 0);
    ParticleEmitter_Enable(system_, slot_, true);
    ParticleSystem_Step(system_);
    // It carries on from where it stopped; the five skipped steps are not made up.
    EXPECT_EQ(At(0).x, 1);
}

TEST_F(ParticleSimulation, GlobalSpaceTurnedByAQuarter) {
    const int32_t t = StillType();
    ParticleType_SetSpeed(t, 1, 1, 0, 0);
    ParticleType_SetDirection(t, 0, 0, 0, 0);
    ParticleSystem_SetGlobalSpace(system_, true);
    ParticleSystem_SetPosition(system_, 100, 50);
    ParticleSystem_SetAngle(system_, 90);
    // Position and angle take effect on spawning through the matrix that a step works out, so this
    // must come before the emission. No particles exist yet, so nothing moves.
    ParticleSystem_Step(system_);  // the matrix
    // The region (10, 0) to (10, 20) of the system: a vertical line.
    ParticleSystem_EmitInRegion(System(), Emitter(), 10, 0, 0, 20, PARTICLE_REGION_LINE, 0, t, 50);
    ASSERT_EQ(Emitter().particleCount, 50);
    for (int32_t i = 0; i < 50; ++i) {
        const Particle& p = At(i);
        // Turned about the system's position: (10, v) lands at (100 + v, 50 - 10).
        EXPECT_NEAR(p.y, 40, 1e-4) << i;
        EXPECT_GE(p.x, 100 - 1e-4);
        EXPECT_LE(p.x, 120 + 1e-4);
        EXPECT_NEAR(p.direction, 90, 1e-4) << "turned with the system";
    }
}

TEST_F(ParticleSimulation, CreateParticlesAndItsConsoleLines) {
    const int32_t t = StillType();
    ParticleSystem_CreateParticles(999, 0, 0, t, 1);
    // The system exists this time, so the call gets as far as the type check. Each failure adds
    // one line to the same text.
    ParticleSystem_CreateParticles(system_, 0, 0, 77, 1);
    EXPECT_EQ(console_.text,
              "part_particles_create :: particle system does not exist!\n"
              "part_particles_create :: particle type does not exist!\n");
    EXPECT_EQ(ParticleSystem_CountParticles(system_), 0);
    // The first enabled emitter that exists takes them; none: a new one.
    ParticleEmitter_Enable(system_, slot_, false);
    // The fixture's emitter is disabled and therefore passed over, so a second emitter is made at
    // index 1. The colour given here replaces the type's own.
    ParticleSystem_CreateParticlesColour(system_, 3, 4, t, 0x123456, 2);
    EXPECT_EQ(Emitter().particleCount, 0);
    ASSERT_EQ(System().emitterCount, 2);
    const ParticleEmitter& made = *System().emitters[1];
    ASSERT_EQ(made.particleCount, 2);
    EXPECT_EQ(made.particles[0]->colour, 0x123456);
    EXPECT_EQ(made.particles[0]->colourMode, PARTICLE_COLOUR_ONE);
    EXPECT_EQ(made.particles[1]->x, 3);
    ParticleSystem_CreateParticles(system_, 0, 0, t, 1);
    // The emitter made by the previous call is enabled, so it is used again instead of adding a
    // third.
    EXPECT_EQ(System().emitters[1]->particleCount, 3);
}

TEST_F(ParticleSimulation, ArraysStopGrowingInASteadyStream) {
    const int32_t t = StillType(20);
    ParticleEmitter_SetStream(system_, slot_, t, 5);
    // With five a step and a life of 20, the count levels off at 100 well before step 40, so the
    // capacity read below is already the settled one.
    for (int i = 0; i < 40; ++i) ParticleSystem_Step(system_);
    std::vector<const Particle*> records;
    for (const auto& p : Emitter().particles) records.push_back(p.get());
    const int32_t capacity = Emitter().particleCapacity;
    for (int i = 0; i < 200; ++i) ParticleSystem_Step(system_);
    EXPECT_EQ(Emitter().particleCapacity, capacity);
    // Comparing addresses shows that the same records are reused: a fresh allocation could leave
    // the capacity unchanged and go unnoticed.
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(Emitter().particles[i].get(), records[i]) << i;
    EXPECT_EQ(Emitter().particleCount, 100);
}

// A count no effect needs (a script's INT32_MAX, a data file's burst of 3e9)
// fills the emitter up to its limit of a million live particles and no
// further: the array is never sized by the request.
TEST_F(ParticleSimulation, HugeCountsStopAtTheEmitterLimit) {
    const int32_t t = StillType();
    // The normal growth of count + n + 100 would overflow an int32_t for this n, so the request
    // has to be limited before the array is sized.
    ParticleSystem_CreateParticles(system_, 0, 0, t, 2147483647);
    ASSERT_EQ(System().emitterCount, 1);
    EXPECT_EQ(Emitter().particleCount, 1000000);
    // The limit of 1000000 plus the usual 100 spare places.
    EXPECT_LE(Emitter().particleCapacity, 1000100);
    // 3e9 lies above the int32_t maximum of 2147483647, and converting such a float is undefined
    // in C++, so it cannot be converted first and limited afterwards.
    ParticleEmitter_Burst(system_, slot_, t, 3e9f);
    ParticleSystem_CreateParticles(system_, 0, 0, t, 5);
    EXPECT_EQ(Emitter().particleCount, 1000000);
}

}  // namespace

}  // namespace particle_simulation_tests
