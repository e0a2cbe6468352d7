// The main bus struct in the real runner, with nothing installed by the
// test: game code reads audio_bus_main, puts a reverb effect struct into its
// first effect slot and plays a short click, and the mix the test device
// captured still sounds after the click has ended; a bus the game drops is
// collected and its layer bus destroyed by the frame's audio tick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/core/gc.h"
#include "runner/core/room.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_interface.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_manifest.h"

#define FOG_MANIFEST(X) X(Event, vnl_Object_obj_fog_Step_0)

VNL_MANIFEST_DECLARE(FOG_MANIFEST)
VNL_MANIFEST_NAMES(kFogManifest, FOG_MANIFEST);

VNL_VAR(audio_bus_main);
VNL_VAR(effects);
VNL_VAR(fog);
VNL_VAR(side_bus);

namespace {

// What the test asks the game code to do in its next step.
struct FogOrders {
    bool placeReverb = false;
    bool playClick = false;
    bool makeBus = false;
    bool dropBus = false;
    int32_t played = -1;
    std::string busKind;  // what audio_bus_main read as: "undefined" or the struct's class
};
FogOrders g_orders;

}  // namespace

// if (place) { fog = audio_effect_create(AudioEffectType.Reverb1); audio_bus_main.effects[0] = fog; }
// if (click) audio_play_sound(snd_click, 0, false);
// if (make) side_bus = audio_bus_create();  if (drop) side_bus = undefined;
void vnl_Object_obj_fog_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fog_Step_0", self, other);
    const vnl::Value bus = vnl::Get(f, vnl_var_audio_bus_main);
    g_orders.busKind = bus.Object() != nullptr ? bus.Object()->className : bus.IsUndefined() ? "undefined" : "?";
    if (g_orders.placeReverb) {
        g_orders.placeReverb = false;
        vnl::Value fog;
        if (AudioEffectStruct* made = Audio_EffectStructCreate(5, nullptr)) RValue_InitObject(fog.Raw(), made);
        vnl::Set(f, vnl_var_fog, fog);
        vnl::With(f, bus, [&] { vnl::SetElement(f, vnl_var_effects, 0, fog); });
    }
    if (g_orders.playClick) {
        g_orders.playClick = false;
        AudioPlayParams params;
        params.sound = 0;
        g_orders.played = Audio_SoundPlay(params);
    }
    if (g_orders.makeBus) {
        g_orders.makeBus = false;
        vnl::Value made;
        if (AudioBusStruct* created = Audio_BusCreate()) RValue_InitObject(made.Raw(), created);
        vnl::Set(f, vnl_var_side_bus, made);
    }
    if (g_orders.dropBus) {
        g_orders.dropBus = false;
        vnl::Set(f, vnl_var_side_bus, vnl::Value());
    }
}

VNL_MANIFEST_TABLE(g_fogTable, FOG_MANIFEST);

namespace sound_main_bus_harness_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_fogTable, int32_t(std::size(g_fogTable)));
}

std::string g_printed;
void Capture(const char* text) { g_printed += text; }

class BusHarness : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Console_SetStdoutSink(Capture);
        g_printed.clear();
        g_orders = FogOrders{};
        Run_ResetServices();
        GameFile_SetDescriptorInit(DescriptorInit);
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }
    bool Start(const std::string& arguments = "") {
        databuild::ObjectDescription fog;
        fog.name = "obj_fog";
        fog.events = {{3, 0, 0}};
        databuild::Description game = OneRoomGame({fog});
        game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_click", 0.01f, 48000, false)};
        std::vector<databuild::AudioGroupDescription> groups(1);
        groups[0].name = "audiogroup_default";
        game.audioGroups = groups;
        databuild::ApplyManifest(kFogManifest, std::size(kFogManifest), &game);
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.arguments = arguments;
        return harness_.Start(options);
    }
    // The loudest sample of the frame's render.
    static float Loudest() {
        auto* device = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
        float loudest = 0.0f;
        for (int32_t frame = 0; frame < 800; ++frame) {
            for (int32_t channel = 0; channel < 2; ++channel) {
                loudest = std::max(loudest, std::fabs(device->Sample(frame, channel)));
            }
        }
        return loudest;
    }
    // The loudest sample of each of the frames after the click was asked for.
    std::vector<float> ClickRenders(bool withReverb) {
        EXPECT_TRUE(Start()) << g_printed;
        harness_.StepFrames(1);
        g_orders.placeReverb = withReverb;
        harness_.StepFrames(1);
        g_orders.playClick = true;
        std::vector<float> renders;
        for (int i = 0; i < 8; ++i) {
            harness_.StepFrames(1);
            renders.push_back(Loudest());
        }
        EXPECT_EQ(harness_.Stop(), 0);
        return renders;
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(BusHarness, AReverbOnTheMainBusLeavesATailAfterTheClick) {
    const std::vector<float> dry = ClickRenders(false);
    const std::vector<float> wet = ClickRenders(true);
    // The click (480 frames) sounds in one of the first renders, then the dry
    // mix is silent while the reverb's tail goes on.
    ASSERT_GT(dry[0] + dry[1], 0.1f) << g_printed << " played " << g_orders.played << " " << ::testing::PrintToString(dry);
    for (size_t i = 3; i < dry.size(); ++i) {
        EXPECT_EQ(dry[i], 0.0f) << i;
        EXPECT_GT(wet[i], 1e-4f) << i;
    }
    EXPECT_EQ(g_orders.busKind, "AudioBus");
}

TEST_F(BusHarness, ABusTheGameDropsIsCollectedAndItsLayerBusGoes) {
    ASSERT_TRUE(Start()) << g_printed;
    g_orders.makeBus = true;
    harness_.StepFrames(1);
    ASSERT_EQ(AudioBus_MapSize(), 1u);
    const size_t layerBuses = AudioMixer_GetCurrent()->buses.size();
    ASSERT_EQ(layerBuses, 1u);
    g_orders.dropBus = true;
    harness_.StepFrames(1);
    GC_CollectAll();
    EXPECT_EQ(AudioBus_MapSize(), 0u);
    harness_.StepFrames(1);
    EXPECT_TRUE(AudioMixer_GetCurrent()->buses.empty()) << "destroyed by the frame's audio tick";
    EXPECT_EQ(g_orders.busKind, "AudioBus") << "the main bus struct is a root";
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(BusHarness, WithNoAudioTheMainBusIsUndefined) {
    ASSERT_TRUE(Start("-noaudio")) << g_printed;
    harness_.StepFrames(1);
    EXPECT_EQ(g_orders.busKind, "undefined");
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace sound_main_bus_harness_tests

#undef FOG_MANIFEST
