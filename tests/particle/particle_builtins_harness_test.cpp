// The part_type_*, part_system_* and part_emitter_* built-ins as the real
// runner registers them, called between frames of a harness run with no
// service faked: results and references, both spellings of the colour
// names, the reference and layer errors, the time-unit check, and a depth
// change taking effect with the frame's pending changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_system.h"
#include "runner/lib/random.h"
#include "runner/vm/script_object.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"

namespace particle_builtins_harness_tests {

namespace {

// Drives the particle built-ins by name through a running harness and checks both their results
// and the runtime objects behind them. Ref and R make the arguments, RefIndex and Num unpack
// results, and Raised catches the error text of a call. The fixture starts a one-room game for
// each test and stops it afterwards, and TearDown then checks that no system slots or types
// remain. Frames pass only where a test calls StepFrames, so the effects of a built-in can be seen
// before and after a step.
constexpr uint32_t kSystem = 0x4000004, kEmitter = 0x4000008, kType = 0x4000010;

RValue Ref(uint32_t type, int32_t index) {
    // The value is cleared first, then gets the packed type and index. The kind is set by hand
    // because the packed number alone does not mark the value as a reference.
    RValue v{};
    v.v64 = RValue_MakeRef(type, uint32_t(index));
    v.kind = VALUE_REF;
    return v;
}
RValue R(double v) { return RValue_MakeReal(v); }

int32_t RefIndex(RValue v, uint32_t type) {
    // The checks do not stop the test, so after a mismatch the index is still returned and later
    // checks may fail along with this one.
    EXPECT_EQ(RValue_Kind(&v), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&v), type);
    return RValue_RefIndex(&v);
}
double Num(const char* name, std::vector<RValue> args) { return RealResult(CallReleasing(name, std::move(args))); }
// The error the call raises, from the point where it names the problem
// (caught at the raise, as a script's try would).
std::string Raised(const char* name, std::vector<RValue> args) {
    // The hook captures nothing and so needs a static string. It is cleared for each call so that
    // an old message cannot be taken for a new one.
    static std::string raised;
    raised.clear();
    const CoreRaiseHook previous = Core_RaiseErrorHook();
    Core_SetRaiseErrorHook([](const char* text) {
        // The hook returns to the code that raised, which may raise again. Only the first message
        // is kept, as a script would see only that one.
        if (raised.empty()) raised = text;
    });
    CallReleasing(name, std::move(args));
    // The hook is put back straight after the call so that later errors reach the usual handler
    // again.
    Core_SetRaiseErrorHook(previous);
    const std::string message = raised;
    const size_t at = message.find(" argument ");
    const size_t invalid = message.find(" invalid ");
    // The earlier of the two words wins and the +1 skips its leading space, so both "argument 1
    // invalid ..." and "invalid argument 5 ..." are cut at their first word. A word that is
    // missing gives npos, the largest value, so min picks the other one. With neither present the
    // whole text is returned, which is an empty string when nothing was raised.
    return message.substr(std::min(at, invalid) == std::string::npos ? 0 : std::min(at, invalid) + 1);
}

void Quiet(const char*) {}

class ParticleBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // Output is silenced before the game starts, and the old sink comes back last in TearDown,
        // so starting and stopping stay quiet too.
        previous_ = Console_SetStdoutSink(Quiet);
        Run_ResetServices();
        HarnessOptions options;
        options.gameData = databuild::Build(OneRoomGame({}));
        ASSERT_TRUE(harness_.Start(options));
    }
    void TearDown() override {
        // Stopping comes first because the counts below are about what is left after the game has
        // ended. The tests can therefore leave their systems and types undeleted.
        EXPECT_EQ(harness_.Stop(), 0);
        EXPECT_EQ(ParticleSystem_CountSlots(), 0);
        EXPECT_EQ(ParticleType_Count(), 0);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }
    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(ParticleBuiltins, Types) {
    const int32_t t = RefIndex(CallReleasing("part_type_create", {}), kType);
    // This is the second type, index 1. Destroying it leaves an empty slot, so the errors below
    // still say "max is 2".
    const int32_t gone = RefIndex(CallReleasing("part_type_create", {}), kType);
    CallReleasing("part_type_destroy", {Ref(kType, gone)});
    EXPECT_EQ(Num("part_type_exists", {Ref(kType, t)}), 1);
    EXPECT_EQ(Num("part_type_exists", {Ref(kType, gone)}), 0);
    EXPECT_EQ(Num("part_type_exists", {R(99)}), 0);

    const ParticleType& type = *ParticleType_Get(t);
    CallReleasing("part_type_alpha2", {Ref(kType, t), R(1), R(0)});
    // The two-value form puts the middle alpha halfway: (1 + 0) / 2 = 0.5.
    EXPECT_EQ(std::vector<float>({type.alpha1, type.alpha2, type.alpha3}), (std::vector<float>{1, 0.5f, 0}));
    for (const char* name : {"part_type_color_rgb", "part_type_colour_rgb"}) {
        CallReleasing(name, {Ref(kType, t), R(1), R(2), R(3), R(4), R(5), R(6)});
        EXPECT_EQ(type.colourMode, PARTICLE_COLOUR_RGB) << name;
        EXPECT_EQ(type.colour[5], 6) << name;
        // Going back to one colour resets the mode between the two spellings. Otherwise the second
        // spelling could do nothing and still pass.
        CallReleasing("part_type_colour1", {R(t), R(0xFF)});  // a plain number is an index
        EXPECT_EQ(type.colourMode, PARTICLE_COLOUR_ONE);
    }
    // Only the y size is set, to 2 up to 3. The x maximum checked below must still be 1.
    CallReleasing("part_type_size_y", {Ref(kType, t), R(2), R(3), R(0), R(0)});
    CallReleasing("part_type_step", {Ref(kType, t), R(-2), R(77)});  // the spawned type is unchecked
    CallReleasing("part_type_orientation", {Ref(kType, t), R(1), R(2), R(3), R(4), R(1)});
    EXPECT_EQ(type.sizeYMax, 3);
    EXPECT_EQ(type.sizeXMax, 1);
    EXPECT_EQ(type.stepType, 77);
    EXPECT_TRUE(type.angRelative);

    // Index 1 is within the table but its slot is empty, while index 2 in the next check is past
    // the end. Both give the same message.
    EXPECT_EQ(Raised("part_type_shape", {Ref(kType, gone), R(1)}),
              "argument 1 invalid reference to (particle_type) - requested 1 max is 2");
    EXPECT_EQ(Raised("part_type_life", {Ref(kType, 2), R(1), R(2)}),
              "argument 1 invalid reference to (particle_type) - requested 2 max is 2");
    // The index is valid here but the reference is of another kind. This gives its own message,
    // which names both kinds.
    EXPECT_EQ(Raised("part_type_blend", {Ref(kSystem, t), R(1)}),
              "argument 1 incorrect type (particle_system_instance) expecting a particle_type");
}

TEST_F(ParticleBuiltins, SystemsOnLayersAndDepthWithTheFrame) {
    // A system made without a layer still sits on one, at depth 0, and is not bound to the room.
    // The one made on a named layer is.
    const int32_t free = RefIndex(CallReleasing("part_system_create", {}), kSystem);
    EXPECT_FALSE(ParticleSystem_Find(free)->roomBound);
    EXPECT_EQ(Room_Current->FindLayerById(int32_t(Num("part_system_get_layer", {Ref(kSystem, free)})))->depth, 0);
    const int32_t bound = RefIndex(CallReleasing("part_system_create_layer", {TextArgument("Instances")}), kSystem);
    EXPECT_TRUE(ParticleSystem_Find(bound)->roomBound);
    EXPECT_EQ(Num("part_system_get_layer", {Ref(kSystem, bound)}), 1);
    EXPECT_EQ(Raised("part_system_create_layer", {TextArgument("nowhere")}),
              "invalid argument 1 layer name (nowhere) does not exist");
    EXPECT_EQ(Raised("part_system_create_layer", {R(42)}), "invalid argument 1 layer ID (42) does not exist");

    // The new depth is only noted here. The system stays on layer 1 until the next frame applies
    // the pending changes, and then it is found on a layer with depth -30.
    CallReleasing("part_system_depth", {Ref(kSystem, bound), R(-30)});
    EXPECT_EQ(Num("part_system_get_layer", {Ref(kSystem, bound)}), 1) << "not before the pending changes";
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Room_Current->FindLayerById(int32_t(Num("part_system_get_layer", {Ref(kSystem, bound)})))->depth, -30);

    CallReleasing("part_system_colour", {Ref(kSystem, free), R(0x00FF00), R(0.5)});
    CallReleasing("part_system_position", {Ref(kSystem, free), R(10), R(20)});
    EXPECT_EQ(ParticleSystem_Find(free)->colour, 0x00FF00);
    EXPECT_EQ(ParticleSystem_Find(free)->y, 20);

    CallReleasing("part_system_destroy", {Ref(kSystem, bound)});
    CallReleasing("part_system_destroy", {Ref(kSystem, bound)});  // unchecked: nothing
    EXPECT_EQ(Num("part_system_exists", {Ref(kSystem, bound)}), 0);
    // For systems the message ends after the requested index, without the "max is" part that types
    // and emitters have.
    EXPECT_EQ(Raised("part_particles_count", {Ref(kSystem, bound)}),
              "argument 1 invalid reference to (particle_system_instance) - requested 1");
}

TEST_F(ParticleBuiltins, Emitters) {
    const int32_t ps = RefIndex(CallReleasing("part_system_create", {}), kSystem);
    const int32_t pt = RefIndex(CallReleasing("part_type_create", {}), kType);
    for (int32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(RefIndex(CallReleasing("part_emitter_create", {Ref(kSystem, ps)}), kEmitter), slot);
    }
    CallReleasing("part_emitter_destroy", {Ref(kSystem, ps), Ref(kEmitter, 1)});
    // Destroying slot 1 does not move the others: slot 2 keeps its index and still exists.
    EXPECT_EQ(Num("part_emitter_exists", {Ref(kSystem, ps), Ref(kEmitter, 1)}), 0);
    EXPECT_EQ(Num("part_emitter_exists", {Ref(kSystem, ps), Ref(kEmitter, 2)}), 1);
    // A system that does not exist gives 0 and not an error, as the existence check is meant to be
    // usable on old references.
    EXPECT_EQ(Num("part_emitter_exists", {Ref(kSystem, 9), Ref(kEmitter, 0)}), 0);

    CallReleasing("part_emitter_stream", {Ref(kSystem, ps), Ref(kEmitter, 0), Ref(kType, pt), R(2.9)});
    // The bounds come as x minimum, x maximum, y minimum, y maximum, so the fourth of them, 4, is
    // ymax.
    CallReleasing("part_emitter_region", {Ref(kSystem, ps), Ref(kEmitter, 0), R(1), R(2), R(3), R(4), R(1), R(2)});
    // Equal bounds leave nothing to draw, so the time left is 3 as soon as the interval is set.
    // Unit 0 stands for seconds.
    CallReleasing("part_emitter_interval", {Ref(kSystem, ps), Ref(kEmitter, 0), R(3), R(3), R(0)});
    const ParticleEmitter& e = *ParticleEmitter_Get(ps, 0);
    EXPECT_EQ(e.number, 2) << "truncated toward zero";
    EXPECT_EQ(e.ymax, 4);
    EXPECT_EQ(e.intervalLeft, 3);
    EXPECT_EQ(e.intervalUnit, PARTICLE_UNIT_SECONDS);

    // Units 0 and 1 are the valid ones, so 2 is the first value that is refused.
    EXPECT_EQ(Raised("part_emitter_delay", {Ref(kSystem, ps), Ref(kEmitter, 0), R(1), R(2), R(2)}),
              "invalid argument 5 expecting a time source unit");
    // The maximum of 3 counts slots, including the destroyed slot 1, so valid indexes end at 2.
    EXPECT_EQ(Raised("part_emitter_clear", {Ref(kSystem, ps), Ref(kEmitter, 3)}),
              "argument 2 invalid reference to (particle_emitter) - requested 3 max is 3");
    CallReleasing("part_emitter_clear", {Ref(kSystem, ps), Ref(kEmitter, 0)});
    EXPECT_EQ(e.number, 0);
    CallReleasing("part_emitter_destroy_all", {Ref(kSystem, ps)});
    EXPECT_EQ(ParticleEmitter_GlobalCount(), 0);
}

TEST_F(ParticleBuiltins, StreamAndBurstNumbersAreTruncatedTowardZero) {
    const int32_t ps = RefIndex(CallReleasing("part_system_create", {}), kSystem);
    const int32_t pt = RefIndex(CallReleasing("part_type_create", {}), kType);
    const int32_t em = RefIndex(CallReleasing("part_emitter_create", {Ref(kSystem, ps)}), kEmitter);
    CallReleasing("part_emitter_stream", {Ref(kSystem, ps), Ref(kEmitter, em), Ref(kType, pt), R(2.9)});
    EXPECT_EQ(harness_.StepFrames(3), 3);
    // Three frames of 2 make 6. Had 2.9 kept its fraction, the total could have come out higher.
    EXPECT_EQ(Num("part_particles_count", {Ref(kSystem, ps)}), 6) << "two a step";
    // A number of 0 ends the stream, and the clear brings the count back to zero so that the
    // bursts below are counted alone. The emitter itself is kept.
    CallReleasing("part_emitter_stream", {Ref(kSystem, ps), Ref(kEmitter, em), Ref(kType, pt), R(0)});
    CallReleasing("part_particles_clear", {Ref(kSystem, ps)});

    // A relative emitter over 100 x 100 scales the number by 0.3: -3 gives
    // -0.9, no whole chance, so nothing; -3.5 would give -1.05, one every time.
    CallReleasing("part_emitter_region", {Ref(kSystem, ps), Ref(kEmitter, em), R(0), R(100), R(0), R(100), R(0), R(0)});
    CallReleasing("part_emitter_relative", {Ref(kSystem, ps), Ref(kEmitter, em), R(1)});
    // Without the truncation each of the 20 bursts would add a particle, so the zero below is a
    // clear result and not a matter of luck.
    for (int i = 0; i < 20; ++i) {
        CallReleasing("part_emitter_burst", {Ref(kSystem, ps), Ref(kEmitter, em), Ref(kType, pt), R(-3.5)});
    }
    EXPECT_EQ(Num("part_particles_count", {Ref(kSystem, ps)}), 0);

    // Plain: one particle with chance one third, the draws of a burst of -3.
    CallReleasing("part_emitter_relative", {Ref(kSystem, ps), Ref(kEmitter, em), R(0)});
    int32_t counts[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        // Both passes start from the same seed, so they see the same draws. Equal counts then mean
        // that -3.5 through the built-in behaves just like -3 passed directly.
        Random_Seed31(77);
        for (int i = 0; i < 300; ++i) {
            if (pass == 0) {
                CallReleasing("part_emitter_burst", {Ref(kSystem, ps), Ref(kEmitter, em), Ref(kType, pt), R(-3.5)});
            } else {
                ParticleEmitter_Burst(ps, em, pt, -3);
            }
        }
        counts[pass] = int32_t(Num("part_particles_count", {Ref(kSystem, ps)}));
        CallReleasing("part_particles_clear", {Ref(kSystem, ps)});
    }
    EXPECT_EQ(counts[0], counts[1]);
    // 300 tries at one third give about 100 particles with a spread of about 8, so 60 and 140 are
    // wide limits that still catch a wrong chance.
    EXPECT_GT(counts[0], 60);
    EXPECT_LT(counts[0], 140);
}

TEST_F(ParticleBuiltins, UpdateAndExistsOnADestroyedSystem) {
    const int32_t ps = RefIndex(CallReleasing("part_system_create", {}), kSystem);
    CallReleasing("part_system_destroy", {Ref(kSystem, ps)});
    // An empty text means that nothing was raised: the existence check accepts a destroyed system,
    // and below even a reference of the wrong kind.
    EXPECT_EQ(Raised("part_system_exists", {Ref(kSystem, ps)}), "");
    EXPECT_EQ(Num("part_system_exists", {Ref(kSystem, ps)}), 0);
    EXPECT_EQ(Raised("part_system_exists", {Ref(kType, 0)}), "") << "lenient";
    EXPECT_EQ(Num("part_system_exists", {Ref(kType, 0)}), 0);
    // The update is strict where the existence check is lenient, and raises for the same destroyed
    // system.
    EXPECT_EQ(Raised("part_system_update", {Ref(kSystem, ps)}),
              "argument 1 invalid reference to (particle_system_instance) - requested " + std::to_string(ps));
}

TEST_F(ParticleBuiltins, AnEmitterSlotIsReusedOnceItsParticlesAreGone) {
    const int32_t ps = RefIndex(CallReleasing("part_system_create", {}), kSystem);
    const int32_t pt = RefIndex(CallReleasing("part_type_create", {}), kType);
    // Equal bounds give each particle a life of exactly 3 steps, so it is known when slot 1
    // becomes free.
    CallReleasing("part_type_life", {Ref(kType, pt), R(3), R(3)});
    for (int32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(RefIndex(CallReleasing("part_emitter_create", {Ref(kSystem, ps)}), kEmitter), slot);
    }
    CallReleasing("part_emitter_burst", {Ref(kSystem, ps), Ref(kEmitter, 1), Ref(kType, pt), R(4)});
    // The emitter is destroyed while its four particles are alive. It no longer counts as
    // existing, but its slot is held until they have died.
    CallReleasing("part_emitter_destroy", {Ref(kSystem, ps), Ref(kEmitter, 1)});
    EXPECT_EQ(RefIndex(CallReleasing("part_emitter_create", {Ref(kSystem, ps)}), kEmitter), 3)
        << "slot 1 still drains its particles";
    // Four frames are one more than the life of 3, so the particles are gone and slot 1 can be
    // given out again in place of a new slot 4.
    EXPECT_EQ(harness_.StepFrames(4), 4);
    EXPECT_EQ(Num("part_particles_count", {Ref(kSystem, ps)}), 0);
    EXPECT_EQ(RefIndex(CallReleasing("part_emitter_create", {Ref(kSystem, ps)}), kEmitter), 1);
}

TEST_F(ParticleBuiltins, ParticlesAtAPointAndFromAnAsset) {
    const int32_t ps = RefIndex(CallReleasing("part_system_create", {}), kSystem);
    const int32_t pt = RefIndex(CallReleasing("part_type_create", {}), kType);
    CallReleasing("part_particles_create", {Ref(kSystem, ps), R(10), R(20), Ref(kType, pt), R(3)});
    for (const char* name : {"part_particles_create_color", "part_particles_create_colour"}) {
        CallReleasing(name, {Ref(kSystem, ps), R(5), R(6), Ref(kType, pt), R(0x00FF00), R(2)});
    }
    // Particles made at a point go into an emitter that the system provides itself, as the test
    // has created none. The total is 3 from the first call plus 2 from each spelling, 7 in all.
    const ParticleEmitter& e = *ParticleSystem_Find(ps)->emitters[0];
    ASSERT_EQ(e.particleCount, 7);
    EXPECT_EQ(e.particles[0]->x, 10);
    // The particles are in the order they were made: index 0 is from the first call, and index 6
    // is the last one of the second spelling.
    EXPECT_EQ(e.particles[6]->colour, 0x00FF00);
    EXPECT_EQ(e.particles[6]->y, 6);

    // An asset from a struct: its systems and a burst of it.
    RValue description{};
    // A struct without members is a valid description, so the asset has only defaults and no
    // emitters.
    Value_NewScriptStruct(&description);
    RValue asset = CallReleasing("particle_add", {description});
    ASSERT_EQ(RValue_Kind(&asset), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&asset), kParticleSystemAssetRef);
    const int32_t index = RValue_RefIndex(&asset);
    // The same built-in takes an optional asset. The new system remembers its index and, having no
    // layer named, is not bound to the room.
    const int32_t made = RefIndex(CallReleasing("part_system_create", {Ref(kParticleSystemAssetRef, index)}), kSystem);
    EXPECT_EQ(ParticleSystem_Find(made)->assetIndex, index);
    EXPECT_FALSE(ParticleSystem_Find(made)->roomBound);
    const int32_t onLayer = RefIndex(
        CallReleasing("part_system_create_layer", {TextArgument("Instances"), R(0), Ref(kParticleSystemAssetRef, index)}),
        kSystem);
    EXPECT_TRUE(ParticleSystem_Find(onLayer)->roomBound);
    EXPECT_EQ(Num("part_system_get_layer", {Ref(kSystem, onLayer)}), 1);
    CallReleasing("part_particles_burst", {Ref(kSystem, ps), R(0), R(0), Ref(kParticleSystemAssetRef, index)});
    EXPECT_EQ(Num("part_particles_count", {Ref(kSystem, ps)}), 7) << "an asset without emitters adds nothing";

    RValue info = CallReleasing("part_system_get_info", {Ref(kSystem, made)});
    EXPECT_EQ(RValue_Kind(&info), VALUE_OBJECT);
    RValue_Free(&info);
    RValue exists = CallReleasing("particle_exists", {Ref(kParticleSystemAssetRef, index)});
    EXPECT_EQ(RValue_Kind(&exists), VALUE_BOOL);
    // The result is of bool kind, with its truth value held in the real field as 1 or 0.
    EXPECT_EQ(exists.real, 1);
    CallReleasing("particle_delete", {Ref(kParticleSystemAssetRef, index)});
    exists = CallReleasing("particle_exists", {Ref(kParticleSystemAssetRef, index)});
    EXPECT_EQ(exists.real, 0);
    EXPECT_TRUE(ParticleSystem_Exists(made)) << "systems made from it keep running";
}

}  // namespace

}  // namespace particle_builtins_harness_tests
