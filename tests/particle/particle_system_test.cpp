// Particle systems and emitters without rooms: system ids in the direct
// table and the sorted list (capacity rule, last hit, combined walk),
// emitter slots (draining, reuse, clearing), the stream console lines, the
// delay and interval rolls against the seeded generator, and the reference
// ranges the tables give.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/lib/random.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "runner/room/room_elements.h"
#include "tests/support/text_console.h"

namespace {

// These tests check the bookkeeping of particle systems and emitters without running a simulation
// step. Systems live in two stores, a direct table for ids handed out in order and a sorted list
// for ids the caller chooses, and the tests follow both through creation, lookup and removal.
// Emitters sit in slots of their system and pass from valid to draining to free, while a global
// count tracks the valid ones. The fixture empties these global tables before and after each test,
// so ids start again from 0. It does not seed the generator, so a test that depends on rolls seeds
// it itself.
class ParticleSystems : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_pOutputConsole;
        g_pOutputConsole = &console_;
        Particles_Init();
    }
    // The tables are emptied first, while console_ is still installed, and the saved pointer goes
    // back before that member is destroyed.
    void TearDown() override {
        Particles_Init();
        g_pOutputConsole = saved_;
    }
    // An id of -1 takes the next free direct slot. Another value is used as given, which is how
    // the tests fill the sorted list.
    static int32_t Make(int32_t id = -1) { return ParticleSystem_Create(-1, false, nullptr, id); }
    // Gives the emitter n live particles, as the simulation would.
    static void Live(int32_t system, int32_t slot, int32_t n) {
        // Goes straight to the record and keeps capacity equal to the array's size. The new
        // records count as live only if the emitter had no spare ones before, because the live
        // particles are the first particleCount entries.
        ParticleEmitter& e = *ParticleSystem_Find(system)->emitters[size_t(slot)];
        for (int32_t i = 0; i < n; ++i) e.particles.push_back(std::make_unique<Particle>());
        e.particleCapacity = int32_t(e.particles.size());
        e.particleCount += n;
    }

    TextConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(ParticleSystems, DirectIdsTakeTheLowestFreeSlot) {
    EXPECT_EQ(Make(), 0);
    EXPECT_EQ(Make(), 1);
    EXPECT_EQ(Make(), 2);
    ParticleSystem_Destroy(1);
    EXPECT_FALSE(ParticleSystem_Exists(1));
    EXPECT_EQ(ParticleSystem_CountSlots(), 3) << "the direct table does not shrink";
    EXPECT_EQ(Make(), 1);
    EXPECT_EQ(Make(), 3);
    // Covers negative ids, the first id past the table, which holds 0 to 3, and two large values
    // on either side of 0x800000.
    for (int32_t id : {-1, -5, 4, 0x7FFFFF, 0x800000}) EXPECT_FALSE(ParticleSystem_Exists(id)) << id;
    ParticleSystem_Destroy(77);  // unknown: nothing happens
    EXPECT_EQ(ParticleSystem_CountSlots(), 4);
}

TEST_F(ParticleSystems, ANewSystemHasTheResetValues) {
    // The second argument makes the system persistent, which is why roomBound is false here and
    // true for one from Make, which passes false.
    const ParticleSystem& s = *ParticleSystem_Find(ParticleSystem_Create(-1, true, nullptr, -1));
    EXPECT_EQ(s.assetIndex, -1);
    EXPECT_TRUE(s.oldToNew);
    EXPECT_TRUE(s.automaticUpdate);
    EXPECT_TRUE(s.automaticDraw);
    EXPECT_EQ(s.colour, 0xFFFFFF);
    EXPECT_EQ(s.alpha, 1);
    EXPECT_EQ(s.elementId, -1);
    EXPECT_FALSE(s.roomBound) << "persistent";
    EXPECT_EQ(s.matrix.m[3][3], 1);
    EXPECT_EQ(s.matrix.m[0][0], 1);
    EXPECT_TRUE(ParticleSystem_Find(Make())->roomBound);
}

TEST_F(ParticleSystems, CallerGivenIdsLiveInTheSortedListWithItsCapacityRule) {
    // One system in the direct table, so the slot counts below are one more than the length of the
    // sorted list.
    Make();
    // Inserted out of order; each is found by its id, the list stays sorted.
    const int32_t ids[] = {0x900003, 0x900001, 0x900005, 0x900002, 0x900004};
    // Room starts at 2 and doubles when an insert finds the list full: the third id takes it to 4
    // and the fifth to 8.
    const int32_t capacityAfter[] = {2, 2, 4, 4, 8};
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(Make(ids[i]), ids[i]);
        EXPECT_EQ(ParticleSystem_SortedCapacity(), capacityAfter[i]) << i;
    }
    for (int32_t id : ids) EXPECT_EQ(ParticleSystem_Find(id)->id, id);
    EXPECT_EQ(ParticleSystem_CountSlots(), 6);
    int32_t last = 0, slots = 0;
    EXPECT_EQ(ParticleSystem_ResourceCounts(&last, &slots), 6);
    // Positions run through both stores in turn: 0 is the direct system and 1 to 5 are the sorted
    // ones, so the last is 5.
    EXPECT_EQ(last, 5);
    EXPECT_EQ(slots, 6);

    // Removals halve only when a non-zero count is at most a quarter.
    struct Step {
        int32_t id;
        // With room for 8, a quarter is 2, so counts of 4 and 3 keep it and 2 halves it to 4. Then
        // 1 is a quarter of 4 and halves it to 2. The last removal leaves 0, which does not
        // shrink.
        int32_t count, capacity;
    } steps[] = {
        {0x900003, 4, 8}, {0x900001, 3, 8}, {0x900005, 2, 4}, {0x900002, 1, 2}, {0x900004, 0, 2},
    };
    for (const Step& step : steps) {
        // This lookup makes the system the remembered last hit just before it goes. A stale hit
        // would let the Exists check below find a destroyed system.
        ASSERT_NE(ParticleSystem_Find(step.id), nullptr);  // the last hit is this one
        ParticleSystem_Destroy(step.id);
        EXPECT_FALSE(ParticleSystem_Exists(step.id)) << "the last hit went with it";
        EXPECT_EQ(ParticleSystem_CountSlots() - 1, step.count);
        EXPECT_EQ(ParticleSystem_SortedCapacity(), step.capacity) << std::hex << step.id;
    }
}

TEST_F(ParticleSystems, DestroyAllWalksBothStoresAndEmptiesThem) {
    for (int32_t id : {-1, -1, 0x900000, 0x900010, 0x900020, -1}) Make(id);
    // Leaves a hole in the direct table between ids 0 and 2, which the walk in DestroyAll has to
    // step over.
    ParticleSystem_Destroy(1);
    ParticleEmitter_Create(0x900010);
    ParticleEmitter_Create(0);
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 2);
    ParticleSystem_DestroyAll();
    // Unlike a single destroy, which leaves the direct table at its length, this empties it, so
    // ids start again at 0. The sorted list goes back to its starting room of 2.
    EXPECT_EQ(ParticleSystem_CountSlots(), 0);
    EXPECT_EQ(ParticleSystem_SortedCapacity(), 2);
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 0);
    int32_t last = 0;
    // The second output is optional, and an empty store reports -1 as its last position.
    EXPECT_EQ(ParticleSystem_ResourceCounts(&last, nullptr), 0);
    EXPECT_EQ(last, -1);
    for (int32_t id : {0, 2, 0x900000, 0x900010, 0x900020}) EXPECT_FALSE(ParticleSystem_Exists(id));
    EXPECT_EQ(Make(), 0);
}

TEST_F(ParticleSystems, SettersStoreAndIgnoreUnknownSystems) {
    const int32_t id = Make();
    ParticleSystem_SetPosition(id, 3, 4);
    ParticleSystem_SetAngle(id, 45);
    ParticleSystem_SetColour(id, 0x123456, 0.5f);
    ParticleSystem_SetDrawOrder(id, false);
    ParticleSystem_SetAutomaticUpdate(id, false);
    ParticleSystem_SetAutomaticDraw(id, false);
    ParticleSystem_SetGlobalSpace(id, true);
    float m[16];
    // Each element holds its own index, so a transposed copy would show: m[1][2] is 1 * 4 + 2 = 6,
    // where a swap would give 9.
    for (int i = 0; i < 16; ++i) m[i] = float(i);
    ParticleSystem_SetMatrix(id, m);
    // The reference stays in use after the reset further down, which works because the reset
    // changes the system in place.
    const ParticleSystem& s = *ParticleSystem_Find(id);
    EXPECT_EQ(s.x, 3);
    EXPECT_EQ(s.y, 4);
    EXPECT_EQ(s.angle, 45);
    EXPECT_EQ(s.colour, 0x123456);
    EXPECT_EQ(s.alpha, 0.5f);
    EXPECT_FALSE(s.oldToNew);
    EXPECT_FALSE(s.automaticUpdate);
    EXPECT_FALSE(s.automaticDraw);
    EXPECT_TRUE(s.globalSpace);
    EXPECT_EQ(s.matrix.m[1][2], 6);
    EXPECT_EQ(s.matrix.m[3][0], 12);

    // What the rooms area reads of it.
    ParticleSystemInfo info;
    ASSERT_TRUE(ParticleSystem_FindInfo(id, &info));
    EXPECT_EQ(info.asset, -1);
    EXPECT_FALSE(info.automaticDraw);
    EXPECT_EQ(info.x, 3);
    EXPECT_EQ(info.angle, 45);
    EXPECT_EQ(info.matrix.m[3][0], 12);
    EXPECT_FALSE(ParticleSystem_FindInfo(id + 1, &info));

    for (int32_t unknown : {-1, 9}) {
        ParticleSystem_SetPosition(unknown, 1, 1);
        ParticleSystem_SetMatrix(unknown, m);
        // A depth set on an unknown system must not be queued either, which the check on pending
        // depths after the loop confirms.
        ParticleSystem_SetDepth(unknown, 5);
        EXPECT_EQ(ParticleSystem_CountParticles(unknown), 0);
        EXPECT_EQ(ParticleEmitter_Create(unknown), -1);
    }
    EXPECT_TRUE(ParticleSystem_PendingDepths().empty());

    // A reset brings back the defaults and drops the emitters.
    ParticleEmitter_Create(id);
    // Dropping the emitters has to lower the global count as well, or it would go on counting
    // emitters that are gone.
    ParticleSystem_Reset(id, false);
    EXPECT_TRUE(s.automaticDraw);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.matrix.m[3][0], 0);
    EXPECT_EQ(s.emitterCount, 0);
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 0);
}

TEST_F(ParticleSystems, DestroyedEmittersDrainBeforeTheirSlotIsReused) {
    const int32_t ps = Make();
    EXPECT_EQ(ParticleEmitter_Create(ps), 0);
    EXPECT_EQ(ParticleEmitter_Create(ps), 1);
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 2);
    Live(ps, 0, 2);
    Live(ps, 1, 3);
    ParticleEmitter_Destroy(ps, 1);
    EXPECT_FALSE(ParticleEmitter_Exists(ps, 1));
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 1);
    // Two from the valid emitter and three from the draining one. Validity and live particles are
    // tracked apart.
    EXPECT_EQ(ParticleSystem_CountParticles(ps), 5) << "a destroyed emitter's particles still count";
    ParticleEmitter_Destroy(ps, 1);  // not valid any more: the count stays
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 1);
    EXPECT_EQ(ParticleEmitter_Create(ps), 2) << "the draining slot is not reused";

    // Once the step has let its particles die, the slot is free again.
    ParticleEmitter& drained = *ParticleSystem_Find(ps)->emitters[1];
    // Sets by hand what a step does when the last particle dies. Both fields are changed so that
    // the slot looks fully drained.
    drained.particleCount = 0;
    drained.draining = false;
    EXPECT_EQ(ParticleEmitter_Create(ps), 1);
    // The freed slot 1 was filled again, so the array still has three slots while all three
    // emitters are valid.
    EXPECT_EQ(ParticleSystem_Find(ps)->emitterCount, 3);
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 3);

    ParticleEmitter_DestroyAll(ps);
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 0);
    // The two particles of slot 0 outlive the destroyed emitter. The ones from slot 1 were already
    // counted out above.
    EXPECT_EQ(ParticleSystem_CountParticles(ps), 2);
    ParticleSystem_ClearParticles(ps);
    EXPECT_EQ(ParticleSystem_CountParticles(ps), 0);
    // Clearing gives up the array's capacity too, not just the live count.
    EXPECT_EQ(ParticleSystem_Find(ps)->emitters[0]->particleCapacity, 0);
}

TEST_F(ParticleSystems, ClearingAnEmitterKeepsItsParticlesAndResetsItsSettings) {
    const int32_t ps = Make();
    const int32_t slot = ParticleEmitter_Create(ps);
    const ParticleEmitter& e = *ParticleEmitter_Get(ps, slot);
    EXPECT_EQ(e.mode, -1);
    EXPECT_EQ(e.delayUnit, PARTICLE_UNIT_STEPS);
    EXPECT_TRUE(e.enabled);
    Live(ps, slot, 4);
    ParticleEmitter_SetStream(ps, slot, 3, 2.5f);
    ParticleEmitter_SetRegion(ps, slot, 10, 0, 5, 6, 1, 2);  // min above max is kept
    ParticleEmitter_SetRelative(ps, slot, true);
    ParticleEmitter_Enable(ps, slot, false);
    // Equal ends leave nothing to roll, so delayLeft is exactly 4 without seeding the generator.
    ParticleEmitter_SetDelay(ps, slot, 4, 4, PARTICLE_UNIT_SECONDS);
    // Written through the system because e is a const reference. Moving mode off its initial -1
    // lets the check after the clear mean something.
    ParticleSystem_Find(ps)->emitters[size_t(slot)]->mode = 0;
    EXPECT_EQ(e.type, 3);
    EXPECT_EQ(e.number, 2.5f);
    EXPECT_EQ(std::vector<float>({e.xmin, e.xmax, e.ymin, e.ymax}), (std::vector<float>{10, 0, 5, 6}));
    EXPECT_EQ(e.shape, 1);
    EXPECT_EQ(e.distribution, 2);
    EXPECT_TRUE(e.relative);
    EXPECT_FALSE(e.enabled);
    EXPECT_EQ(e.delayLeft, 4);
    EXPECT_EQ(e.delayUnit, PARTICLE_UNIT_SECONDS);

    // The settings return to those of a new emitter in the same record, so e stays usable, while
    // the four live particles are kept.
    ParticleEmitter_Clear(ps, slot);
    EXPECT_EQ(e.particleCount, 4);
    EXPECT_EQ(e.mode, -1);
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.number, 0);
    EXPECT_EQ(e.xmax, 0);
    EXPECT_FALSE(e.relative);
    EXPECT_TRUE(e.enabled);
    EXPECT_EQ(e.delayLeft, 0);
    EXPECT_EQ(e.delayUnit, PARTICLE_UNIT_STEPS);

    // Calls on slots that are not valid change nothing.
    for (int32_t bad : {-1, 1, 7}) {
        ParticleEmitter_Enable(ps, bad, false);
        ParticleEmitter_SetDelay(ps, bad, 1, 5, PARTICLE_UNIT_STEPS);
        ParticleEmitter_Burst(ps, bad, 0, 1);
        EXPECT_FALSE(ParticleEmitter_Exists(ps, bad));
    }
    EXPECT_TRUE(e.enabled);
}

TEST_F(ParticleSystems, StreamChecksOnlyTheSlotRangeAndReportsOnTheOutputConsole) {
    const int32_t ps = Make();
    ParticleEmitter_Create(ps);
    ParticleEmitter_Create(ps);
    ParticleEmitter_Destroy(ps, 1);
    ParticleEmitter_SetStream(ps, 1, 6, 3);  // destroyed, but below emitterSlots
    EXPECT_EQ(ParticleSystem_Find(ps)->emitters[1]->type, 6);
    EXPECT_EQ(console_.text, "");
    // The first call names a system that does not exist and the next two name slots outside the
    // range, which gives the order of the three lines expected below.
    ParticleEmitter_SetStream(ps + 1, 0, 6, 3);
    ParticleEmitter_SetStream(ps, 2, 6, 3);
    ParticleEmitter_SetStream(ps, -1, 6, 3);
    EXPECT_EQ(console_.text,
              "part_emitter_stream :: particle system does not exist!\n"
              "part_emitter_stream :: specified emitter does not exist\n"
              "part_emitter_stream :: specified emitter does not exist\n");
}

TEST_F(ParticleSystems, DelaysAndIntervalsRollFromTheSeededGenerator) {
    struct Case {
        const char* name;
        double min, max;
        int32_t unit;
        // Makes the same draw that the roll should make. A step range is cut to a whole span, so 2
        // to 7.9 rolls 2 + Random_Int(5), and 3 to 3.5 has a span of 0 and draws nothing. Reversed
        // ends are put in order, and a span of 1e12 is limited to 0x7FFFFFFF.
        std::function<double()> expected;  // drawn from the same seed
    } cases[] = {
        {"0..10 steps", 0, 10, PARTICLE_UNIT_STEPS, [] { return double(Random_Int(10)); }},
        {"10..0 steps", 10, 0, PARTICLE_UNIT_STEPS, [] { return double(Random_Int(10)); }},
        {"2..7.9 steps", 2, 7.9, PARTICLE_UNIT_STEPS, [] { return 2.0 + Random_Int(5); }},
        {"1..3 seconds", 1, 3, PARTICLE_UNIT_SECONDS, [] { return 1.0 + Random_Real(2); }},
        {"equal ends", 4, 4, PARTICLE_UNIT_STEPS, [] { return 4.0; }},
        {"half a step takes lo", 3, 3.5, PARTICLE_UNIT_STEPS, [] { return 3.0; }},
        {"huge range", 0, 1e12, PARTICLE_UNIT_STEPS, [] { return double(Random_Int(0x7FFFFFFF)); }},
    };
    const int32_t ps = Make();
    const int32_t slot = ParticleEmitter_Create(ps);
    const ParticleEmitter& e = *ParticleEmitter_Get(ps, slot);
    for (const Case& c : cases) {
        for (uint32_t seed : {0u, 7u}) {
            Random_Seed16(seed);
            std::vector<double> delays, intervals, wanted;
            // Delay and interval rolls alternate on one random sequence, so delay i is draw 2 * i
            // and interval i is draw 2 * i + 1 of the eighty expected values.
            for (int i = 0; i < 40; ++i) {
                ParticleEmitter_SetDelay(ps, slot, c.min, c.max, c.unit);
                delays.push_back(e.delayLeft);
                ParticleEmitter_SetInterval(ps, slot, c.min, c.max, c.unit);
                intervals.push_back(e.intervalLeft);
            }
            // Taken before the reseed as a marker. After the eighty expected draws the generator
            // must give this same word, which shows that the setters drew neither more nor less.
            const uint32_t after = Random_Next();
            Random_Seed16(seed);
            for (int i = 0; i < 80; ++i) wanted.push_back(c.expected());
            EXPECT_EQ(after, Random_Next()) << c.name << ": no draw besides the rolls";
            for (int i = 0; i < 40; ++i) {
                EXPECT_EQ(delays[size_t(i)], wanted[size_t(2 * i)]) << c.name << " " << i;
                EXPECT_EQ(intervals[size_t(i)], wanted[size_t(2 * i + 1)]) << c.name << " " << i;
            }
        }
    }
    // 0..10 steps covers 0 to 9 and never 10.
    Random_Seed16(3);
    // Eleven counters for ten expected values, so a roll of 10 is counted and reported rather than
    // written out of bounds.
    std::vector<int> seen(11, 0);
    for (int i = 0; i < 500; ++i) {
        ParticleEmitter_SetDelay(ps, slot, 0, 10, PARTICLE_UNIT_STEPS);
        ++seen[size_t(e.delayLeft)];
    }
    // With 500 rolls each value comes up about 50 times, and the fixed seed makes the result
    // repeatable.
    for (int v = 0; v < 10; ++v) EXPECT_GT(seen[size_t(v)], 0) << v;
    EXPECT_EQ(seen[10], 0);
}

TEST_F(ParticleSystems, ReferenceIndicesAreInRangeBelowTheTableSizes) {
    ParticleType_Create();
    ParticleType_Create();
    Make();
    // This system goes to the sorted list. The table size is then 2, so index 1 is accepted
    // although no system has the id 1: the check is about range, not existence.
    Make(0x900000);
    struct Case {
        uint32_t type;
        int32_t index;
        int32_t maximum;
        bool raises;
    } cases[] = {
        {0x4000010, 1, ParticleType_Count(), false},
        {0x4000010, 2, ParticleType_Count(), true},
        {0x4000004, 1, ParticleSystem_CountSlots(), false},
        {0x4000004, 2, ParticleSystem_CountSlots(), true},
        {0x4000004, -1, ParticleSystem_CountSlots(), true},
    };
    // Static because the hook is set from a lambda without captures, which could not reach an
    // ordinary local. It therefore has to be cleared before each case.
    static std::vector<std::string> raised;
    const CoreRaiseHook previous = Core_RaiseErrorHook();
    Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
    for (const Case& c : cases) {
        raised.clear();
        RValue arg{};
        arg.v64 = RValue_MakeRef(c.type, uint32_t(c.index));
        arg.kind = VALUE_REF;
        Arg_GetRefIndexChecked(&arg, 1, 0, int32_t(c.type), c.maximum, nullptr, false, false);
        EXPECT_EQ(!raised.empty(), c.raises) << RefType_Name(int32_t(c.type)) << " " << c.index;
    }
    // The hook is global, so the earlier one is put back for the tests that follow.
    Core_SetRaiseErrorHook(previous);
}

}  // namespace
