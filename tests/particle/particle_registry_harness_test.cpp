// The particle family as the real runner's start-up registers it, with no
// service faked: every name in order with its argument count (the colour
// names under both spellings sharing one body), and each argument message
// the family raises, called through the registry between harness frames.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_system.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"

namespace particle_registry_harness_tests {

namespace {

// The kind half of a reference, handed to RValue_InitRef with an index. The expected messages
// below show how the runtime names them: particle_system_instance, particle_emitter and
// particle_type. The kind of a particle system asset comes from its header as
// kParticleSystemAssetRef.
constexpr uint32_t kSystem = 0x4000004, kEmitter = 0x4000008, kType = 0x4000010;

// Nothing here asks whether the index names a live thing, so the cases below can pass the id of a
// destroyed system or an emitter that was never made.
RValue Ref(uint32_t type, int32_t index) {
    RValue v{};
    RValue_InitRef(&v, type, index);
    return v;
}
RValue R(double v) { return RValue_MakeReal(v); }
// The kind is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value: a wrong kind fails the test, yet the index is still read and returned.
int32_t RefIndex(RValue v) {
    EXPECT_EQ(RValue_Kind(&v), VALUE_REF);
    return RValue_RefIndex(&v);
}

// Every error the call raises, each from the point where it names the
// problem (the built-in's name before it depends on the caller); the
// runtime goes on after each, as with errors that do not stop the game.
std::vector<std::string> g_raised;
// Calls the built-in by name with a recording hook in place and returns its messages in the order
// raised. The hook's lambda captures nothing, so it reaches the list through g_raised, which is
// emptied first so that one call's messages never show up in the next result.
std::vector<std::string> RaisedAll(const char* name, std::vector<RValue> args) {
    g_raised.clear();
    const CoreRaiseHook previous = Core_RaiseErrorHook();
    Core_SetRaiseErrorHook([](const char* text) {
        const std::string message = text;
        size_t at = std::string::npos;
        // The earliest of these phrases wins. In "f invalid argument 2", " argument " is found at
        // 9 and " invalid " at 1, so the text kept is "invalid argument 2". A phrase that is
        // absent gives npos, the largest size_t, which std::min passes over.
        for (const char* tail : {" argument ", " invalid ", " particle system resource "}) {
            at = std::min(at, message.find(tail));
        }
        // The +1 drops the phrase's leading space. A message with none of the phrases is kept
        // whole, as "Specified layer does not exist" is.
        g_raised.push_back(at == std::string::npos ? message : message.substr(at + 1));
    });
    RValue result = CallReleasing(name, std::move(args));
    RValue_Free(&result);
    // Left in place, the recording hook would go on collecting errors raised outside this call.
    Core_SetRaiseErrorHook(previous);
    return g_raised;
}

void Quiet(const char*) {}

// gtest builds a new fixture object for each test, so each one runs against its own started
// harness and its own tables.
class ParticleRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Console_SetStdoutSink(Quiet);
        Run_ResetServices();
        HarnessOptions options;
        options.gameData = databuild::Build(OneRoomGame({}));
        // A failure here skips the test body, but gtest still runs TearDown, so the console sink
        // is put back either way.
        ASSERT_TRUE(harness_.Start(options));
    }
    void TearDown() override {
        EXPECT_EQ(harness_.Stop(), 0);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }
    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;
};

// Looks each name up for its index, then reads the argument count and body back from that index.
// Order is checked as a run of consecutive indices, so a foreign function registered in the middle
// of the family fails too.
TEST_F(ParticleRegistry, EightyNamesForSeventyTwoFunctionsInOrder) {
    // A count of -1 stands for a varying number of arguments: part_system_create is called below
    // both with none and with one.
    const struct {
        const char* name;
        int32_t argc;
    } kFamily[] = {
        {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
        {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_subimage", 2}, {"part_type_size", 5},
        {"part_type_size_x", 5}, {"part_type_size_y", 5}, {"part_type_scale", 3}, {"part_type_life", 3},
        {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5}, {"part_type_direction", 5},
        {"part_type_orientation", 6}, {"part_type_gravity", 3}, {"part_type_color_mix", 3},
        {"part_type_colour_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_colour_rgb", 7},
        {"part_type_color_hsv", 7}, {"part_type_colour_hsv", 7}, {"part_type_color1", 2}, {"part_type_colour1", 2},
        {"part_type_color2", 3}, {"part_type_colour2", 3}, {"part_type_color3", 4}, {"part_type_colour3", 4},
        {"part_type_alpha1", 2}, {"part_type_alpha2", 3}, {"part_type_alpha3", 4}, {"part_type_blend", 2},
        {"part_system_create", -1}, {"part_system_create_layer", -1}, {"part_system_destroy", 1},
        {"part_system_exists", 1}, {"part_system_clear", 1}, {"part_system_draw_order", 2}, {"part_system_depth", 2},
        {"part_system_color", 3}, {"part_system_colour", 3}, {"part_system_position", 3}, {"part_system_angle", 2},
        {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2}, {"part_system_update", 1},
        {"part_system_drawit", 1}, {"part_system_layer", 2}, {"part_system_get_layer", 1},
        {"part_system_global_space", 2}, {"part_system_get_info", 1}, {"part_particles_create", 5},
        {"part_particles_create_color", 6}, {"part_particles_create_colour", 6}, {"part_particles_burst", 4},
        {"part_particles_clear", 1}, {"part_particles_count", 1}, {"part_emitter_create", 1},
        {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1}, {"part_emitter_enable", 3},
        {"part_emitter_exists", 2}, {"part_emitter_clear", 2}, {"part_emitter_region", 8}, {"part_emitter_burst", 4},
        {"part_emitter_stream", 4}, {"part_emitter_delay", 5}, {"part_emitter_interval", 5},
        {"part_emitter_relative", 3}, {"particle_add", 1}, {"particle_delete", 1}, {"particle_exists", 1},
        {"particle_get_info", 1}, {"effect_create_below", 5}, {"effect_create_above", 5},
        {"effect_create_depth", 6}, {"effect_create_layer", 6}, {"effect_clear", 0},
    };
    // A row lost from the end of the table would leave the run of indices unbroken, so the size is
    // checked by itself.
    ASSERT_EQ(std::size(kFamily), 80u);
    std::set<BuiltinFunction> bodies;
    // -1 means no row has been seen yet. The family may start at any index; only the steps after
    // the first are fixed.
    int32_t previous = -1;
    for (const auto& row : kFamily) {
        int32_t index = -1;
        ASSERT_TRUE(Function_FindByName(row.name, &index)) << row.name;
        const char* name = nullptr;
        BuiltinFunction body = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(index, &name, &body, &argc));
        EXPECT_EQ(argc, row.argc) << row.name;
        if (previous != -1) {
            EXPECT_EQ(index, previous + 1) << row.name << " follows the one before";
        }
        previous = index;
        bodies.insert(body);
    }
    // Eight names have a second spelling, and 80 - 8 = 72. With the pairs below proven to share,
    // exactly 72 distinct bodies also means that no other two names share one.
    EXPECT_EQ(bodies.size(), 72u);
    for (const char* stem : {"part_type_color_mix", "part_type_color_rgb", "part_type_color_hsv", "part_type_color1",
                             "part_type_color2", "part_type_color3", "part_system_color", "part_particles_create_color"}) {
        std::string colour = stem;
        // The u goes in before the r: in "part_type_color1" the word is found at 10, so inserting
        // at 14 gives "part_type_colour1".
        colour.insert(colour.find("color") + 4, "u");
        EXPECT_EQ(RegisteredBody(stem), RegisteredBody(colour.c_str())) << colour;
    }
}

TEST_F(ParticleRegistry, EachMessageOnce) {
    const int32_t ps = RefIndex(CallReleasing("part_system_create", {}));
    const int32_t pt = RefIndex(CallReleasing("part_type_create", {}));
    // The system's only emitter, at index 0. The cases rely on this: index 5 is refused with "max
    // is 1", and index 0 is accepted by the interval case.
    RefIndex(CallReleasing("part_emitter_create", {Ref(kSystem, ps)}));
    // Made while ps is alive, so it has an id of its own, then destroyed: a reference of the right
    // kind whose system no longer exists.
    const int32_t gone = RefIndex(CallReleasing("part_system_create", {}));
    CallReleasing("part_system_destroy", {Ref(kSystem, gone)});

    const struct {
        const char* name;
        // A function rather than a ready list, so that each case's values are made just before the
        // call that releases them.
        std::function<std::vector<RValue>()> args;
        std::vector<std::string> raised;
    } kCases[] = {
        {"part_system_clear",
         [&] { return std::vector<RValue>{Ref(kType, pt)}; },
         {"argument 1 incorrect type (particle_type) expecting a particle_system_instance"}},
        {"part_system_update",
         [&] { return std::vector<RValue>{Ref(kSystem, gone)}; },
         {"argument 1 invalid reference to (particle_system_instance) - requested " + std::to_string(gone)}},
        {"part_emitter_enable",
         [&] { return std::vector<RValue>{Ref(kSystem, ps), Ref(kEmitter, 5), R(1)}; },
         {"argument 2 invalid reference to (particle_emitter) - requested 5 max is 1"}},
        {"part_particles_burst",
         [&] { return std::vector<RValue>{Ref(kSystem, ps), R(0), R(0), Ref(kParticleSystemAssetRef, 9)}; },
         {"argument 4 invalid reference to (particle_system_resource) - requested 9"}},
        {"part_system_layer",
         [&] { return std::vector<RValue>{Ref(kSystem, ps), R(42)}; },
         {"invalid argument 2 layer ID (42) does not exist"}},
        {"effect_create_layer",
         [&] { return std::vector<RValue>{TextArgument("nowhere"), R(0), R(1), R(2), R(0), R(0xFF)}; },
         {"invalid argument 1 layer name (nowhere) does not exist", "Specified layer does not exist"}},
        {"part_system_create",
         [&] { return std::vector<RValue>{Ref(kParticleSystemAssetRef, 7)}; },
         {"particle system resource 7 does not exist"}},
        {"part_system_create_layer",
         [&] { return std::vector<RValue>{TextArgument("Instances"), R(0), Ref(kParticleSystemAssetRef, 7)}; },
         {"particle system resource 7 does not exist"}},
        {"part_emitter_interval",
         [&] { return std::vector<RValue>{Ref(kSystem, ps), Ref(kEmitter, 0), R(1), R(2), R(5)}; },
         {"invalid argument 5 expecting a time source unit"}},
    };
    // The messages each call raises first (a reader that goes on after a
    // refused kind may add a follow-up of its own).
    for (const auto& c : kCases) {
        std::vector<std::string> raised = RaisedAll(c.name, c.args());
        // Only a longer list is cut. If fewer messages were raised than expected, the list stays
        // short and the comparison fails.
        if (raised.size() > c.raised.size()) raised.resize(c.raised.size());
        EXPECT_EQ(raised, c.raised) << c.name;
    }

    // The interval is stored as given when the runtime goes on.
    EXPECT_EQ(ParticleEmitter_Get(ps, 0)->intervalUnit, 5);
    // Slots are counted, not live systems: one is held by ps, and the other is the one gone had
    // before it was destroyed.
    EXPECT_EQ(ParticleSystem_CountSlots(), 2) << "nothing made by the refused creations";
}

}  // namespace

}  // namespace particle_registry_harness_tests
