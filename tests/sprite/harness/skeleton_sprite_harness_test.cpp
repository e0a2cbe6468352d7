// Skeleton sprites in the real runner, nothing faked but the clock: an
// instance of a one-room game at 30 frames per second takes a skeleton
// sprite built in memory from the fixture figure (as the skeleton loaders
// will build it). Its default drawing poses its draw skeleton every frame:
// Other 59 arrives at the event keys' frames once per pass through them,
// with event_data naming the event's map (-1 outside, destroyed after),
// Other 58 after every pose; image_number is track 0's frames. Changing
// sprite_index to a bitmap sprite, or deleting the skeleton sprite, lets the
// skeleton go (AddressSanitizer watches); instance_copy keeps the animation,
// the skin and the mixes, and delivers no event keys to the drawing instance
// when called from a Draw event.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/data/ds_map.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/sprite/skeleton_sprite_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"

namespace skeleton_sprite_harness_tests {
namespace {

struct EventSeen {
    int32_t frame;
    std::string name, text;
    double track, integer;
    float skeletonFrame;
    int32_t map;
};

int32_t g_frame = 0;
int32_t g_updates = 0;
std::vector<EventSeen> g_events;
std::vector<double> g_eventDataOutside;
// A map index of an event, and whether its slot was free by the next step.
std::vector<bool> g_mapGoneByStep;
// What Other 59 does after taking its record: nothing, give the instance
// the bitmap sprite, or destroy the instance.
enum class InEvent { Nothing, BitmapSprite, Destroy };
InEvent g_inEvent = InEvent::Nothing;
// The Draw event (in games that have one) copies its instance once when set;
// what it saw around the copy.
struct CopyInDraw {
    bool pending = false;
    double copyId = -1;
    size_t eventsBefore = 0, eventsAfter = 0;
    bool suppressedBefore = false, suppressedAfter = false;
};
CopyInDraw g_copyInDraw;

double Number(CInstance* self, const char* name) {
    RValue value = InstanceVariable(self, name);
    const double n = NumberOrRefIndex(&value);
    RValue_Free(&value);
    return n;
}

std::string MapText(int32_t map, const char* key) {
    RValue value = CallReleasing("ds_map_find_value", {RValue_MakeReal(map), TextArgument(key)});
    std::string text = RValue_Kind(&value) == VALUE_STRING ? RValue_GetStringOrEmpty(&value) : "<none>";
    RValue_Free(&value);
    return text;
}

double MapReal(int32_t map, const char* key) {
    return RealResult(CallReleasing("ds_map_find_value", {RValue_MakeReal(map), TextArgument(key)}));
}

void AnimationUpdate(CInstance*, CInstance*) { ++g_updates; }

void AnimationEvent(CInstance* self, CInstance*) {
    const int32_t map = int32_t(Number(self, "event_data"));
    const SkeletonInstance* skeleton = self->GetSkeletonInstance();
    g_events.push_back({g_frame, MapText(map, "name"), MapText(map, "string"), MapReal(map, "track"),
                        MapReal(map, "integer"), skeleton != nullptr ? skeleton->currentFrame : -1.0f, map});
    if (g_inEvent == InEvent::BitmapSprite) self->SetSpriteIndex(0);
    if (g_inEvent == InEvent::Destroy) CallReleasing("instance_destroy", {}, self);
}

void Draw(CInstance* self, CInstance*) {
    if (!g_copyInDraw.pending) return;
    g_copyInDraw.pending = false;
    g_copyInDraw.eventsBefore = g_events.size();
    g_copyInDraw.suppressedBefore = SkeletonInstance_EventsSuppressed();
    g_copyInDraw.copyId = CallNumber("instance_copy", {RValue_MakeReal(0)}, self);
    g_copyInDraw.eventsAfter = g_events.size();
    g_copyInDraw.suppressedAfter = SkeletonInstance_EventsSuppressed();
}

void Step(CInstance* self, CInstance*) {
    g_eventDataOutside.push_back(Number(self, "event_data"));
    for (const EventSeen& e : g_events) {
        if (e.frame == g_frame - 1 && e.map >= 0) g_mapGoneByStep.push_back(DsMap_FromIndex(e.map) == nullptr);
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_skel_Other_58", reinterpret_cast<CompiledFunction>(AnimationUpdate), nullptr},
    {"vnl_Object_obj_skel_Other_59", reinterpret_cast<CompiledFunction>(AnimationEvent), nullptr},
    {"vnl_Object_obj_skel_Step_0", reinterpret_cast<CompiledFunction>(Step), nullptr},
    {"vnl_Object_obj_skel_Draw_0", reinterpret_cast<CompiledFunction>(Draw), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// With drawEvent, the object has a Draw event of its own (no default drawing).
databuild::Description Game(bool drawEvent) {
    databuild::ObjectDescription skel;
    skel.name = "obj_skel";
    skel.events = {{7, 58, 0}, {7, 59, 1}, {3, 0, 2}};
    if (drawEvent) skel.events.push_back({8, 0, 3});
    databuild::Description game = OneRoomGame({skel});
    game.header->gameSpeed = 30;
    game.header->lastInstanceId = 100001;
    databuild::Sprite block;
    block.name = "spr_block";
    block.frames = {SolidImage(8, 8, 200, 10, 10)};
    game.sprites = std::vector<databuild::Sprite>{block};
    return game;
}

// The runner started on the game with the figure sprite added and given to
// the instance; stopped when the test ends.
struct SkeletonRun {
    ConsoleTextHook previous = Console_SetStdoutSink([](const char*) {});
    RunnerHarness harness;
    bool started = false;
    int32_t figure = -1;
    explicit SkeletonRun(bool drawEvent = false) {
        g_frame = g_updates = 0;
        g_inEvent = InEvent::Nothing;
        g_copyInDraw = CopyInDraw{};
        g_events.clear();
        g_eventDataOutside.clear();
        g_mapGoneByStep.clear();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        HarnessOptions options;
        options.gameData = databuild::Build(Game(drawEvent));
        options.afterFrame = [] { ++g_frame; };
        started = harness.Start(options);
        if (!started) return;
        figure = skeleton_sprite_fixture::AddFigureSprite("spr_figure");
        if (CInstance* instance = Instance()) instance->SetSpriteIndex(figure);
    }
    ~SkeletonRun() {
        if (harness.Started()) {
            EXPECT_EQ(harness.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous);
    }
    static CInstance* Instance() { return Instance_FindById(100001); }
};

TEST(SkeletonSpriteHarness, EventsArriveAtTheirKeysOncePerPassAndImageNumberIsTrackZerosFrames) {
    SkeletonRun run;
    ASSERT_TRUE(run.started);
    ASSERT_GE(run.figure, 0);
    CInstance* instance = SkeletonRun::Instance();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetSkeletonInstance(), nullptr) << "made when sprite_index is set";
    // "walk": 1.25 s, 37.5 frames at the game's 30.
    EXPECT_DOUBLE_EQ(Number(instance, "image_number"), 37.5);
    ASSERT_EQ(run.harness.StepFrames(120), 120);

    // About four seconds of "walk": "step" (0.5 s, frame 15, no string of
    // its own) and "shout" (1 s, frame 30, "hey") three times each, in turn.
    ASSERT_EQ(g_events.size(), 6u);
    for (size_t i = 0; i < g_events.size(); ++i) {
        const EventSeen& e = g_events[i];
        const bool step = i % 2 == 0;
        EXPECT_EQ(e.name, step ? "step" : "shout") << i;
        EXPECT_EQ(e.text, step ? "left" : "hey") << "the event data's string when the key has none";
        EXPECT_EQ(e.track, 0);
        EXPECT_EQ(e.integer, step ? 7 : 0);
        const float key = step ? 15.0f : 30.0f;
        EXPECT_GE(e.skeletonFrame, key - 1e-3f) << i;
        // The first pose at or past the key (one frame a step).
        EXPECT_LE(e.skeletonFrame, key + 1.0f + 1e-3f) << i;
        EXPECT_GE(e.map, 0);
    }
    const int32_t passFrames[] = {g_events[2].frame - g_events[0].frame, g_events[4].frame - g_events[2].frame};
    for (int32_t frames : passFrames) EXPECT_NEAR(frames, 37.5, 1.0);
    EXPECT_GE(g_updates, 120) << "Other 58 after every pose";
    ASSERT_FALSE(g_eventDataOutside.empty());
    for (double map : g_eventDataOutside) EXPECT_EQ(map, -1);
    ASSERT_FALSE(g_mapGoneByStep.empty());
    for (bool gone : g_mapGoneByStep) EXPECT_TRUE(gone) << "the event's map is destroyed after Other 59";
    EXPECT_DOUBLE_EQ(Number(instance, "image_number"), 37.5);
}

TEST(SkeletonSpriteHarness, AFramePosedAgainGivesNoSecondEventButStillAnUpdate) {
    SkeletonRun run;
    ASSERT_TRUE(run.started);
    CInstance* instance = SkeletonRun::Instance();
    ASSERT_NE(instance, nullptr);
    instance->imageSpeed = 0;
    instance->imageIndex = 10;
    ASSERT_EQ(run.harness.StepFrames(2), 2);
    instance->imageIndex = 16;  // past "step" at 15
    ASSERT_EQ(run.harness.StepFrames(1), 1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].name, "step");
    const int32_t updates = g_updates;
    ASSERT_EQ(run.harness.StepFrames(20), 20);
    EXPECT_EQ(g_events.size(), 1u) << "the same frame again delivers nothing";
    EXPECT_GE(g_updates, updates + 20) << "but Other 58 follows every pose request";
}

TEST(SkeletonSpriteHarness, ABitmapSpriteOrADeletedSkeletonSpriteLetsTheSkeletonGo) {
    SkeletonRun run;
    ASSERT_TRUE(run.started);
    CInstance* instance = SkeletonRun::Instance();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(run.harness.StepFrames(10), 10);
    ASSERT_NE(instance->spriteSkeleton, nullptr);
    instance->SetSpriteIndex(0);
    EXPECT_EQ(instance->spriteSkeleton, nullptr);
    EXPECT_DOUBLE_EQ(Number(instance, "image_number"), 1);
    ASSERT_EQ(run.harness.StepFrames(5), 5);

    instance->SetSpriteIndex(run.figure);
    ASSERT_EQ(run.harness.StepFrames(5), 5);
    ASSERT_NE(instance->spriteSkeleton, nullptr);
    const size_t events = g_events.size();
    CallReleasing("sprite_delete", {RValue_MakeReal(run.figure)});
    ASSERT_EQ(run.harness.StepFrames(50), 50);
    EXPECT_EQ(instance->GetSkeletonInstance(), nullptr);
    EXPECT_EQ(instance->spriteSkeleton, nullptr);
    EXPECT_EQ(g_events.size(), events) << "no event from a skeleton whose sprite went";
}

// The event's code frees the skeleton whose pose is delivering it (a new
// sprite), or the instance itself: the pose stops there and nothing is
// used after it went (AddressSanitizer).
TEST(SkeletonSpriteHarness, AnEventThatLetsItsSkeletonOrInstanceGoEndsThePoseSafely) {
    for (InEvent what : {InEvent::BitmapSprite, InEvent::Destroy}) {
        SkeletonRun run;
        ASSERT_TRUE(run.started);
        g_inEvent = what;
        CInstance* instance = SkeletonRun::Instance();
        ASSERT_NE(instance, nullptr);
        instance->imageSpeed = 0;
        instance->imageIndex = 10;
        ASSERT_EQ(run.harness.StepFrames(2), 2);
        // Past both keys at once: "step" goes first and its code acts.
        instance->imageIndex = 31;
        ASSERT_EQ(run.harness.StepFrames(3), 3);
        ASSERT_EQ(g_events.size(), 1u) << "no second event once the first let its skeleton or instance go, case "
                                       << int(what);
        EXPECT_EQ(g_events[0].name, "step");
        if (what == InEvent::BitmapSprite) {
            ASSERT_EQ(SkeletonRun::Instance(), instance);
            EXPECT_EQ(instance->spriteSkeleton, nullptr);
            EXPECT_EQ(instance->spriteIndex, 0);
        } else {
            EXPECT_EQ(SkeletonRun::Instance(), nullptr);
        }
    }
}

TEST(SkeletonSpriteHarness, InstanceCopyKeepsTheAnimationTheSkinAndTheMixes) {
    SkeletonRun run;
    ASSERT_TRUE(run.started);
    CInstance* instance = SkeletonRun::Instance();
    ASSERT_NE(instance, nullptr);
    SkeletonInstance* skeleton = instance->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    skeleton->SetMix("walk", "run", 0.25f);
    skeleton->SetAnimation("run", true, instance);
    skeleton->SetSkinByName("armour");
    ASSERT_EQ(run.harness.StepFrames(3), 3);

    const double copyId = CallNumber("instance_copy", {RValue_MakeReal(0)}, instance);
    CInstance* copy = Instance_FindById(int32_t(copyId));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, instance);
    const SkeletonInstance* copied = copy->GetSkeletonInstance();
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, skeleton);
    EXPECT_EQ(std::string(copied->GetTrackAnimationName(0)), "run");
    ASSERT_NE(copied->skeleton->GetSkin(), nullptr);
    EXPECT_EQ(std::string(copied->skeleton->GetSkin()->Name()), "armour");
    const skel::SkeletonData& data = *copied->skeletonData;
    EXPECT_FLOAT_EQ(copied->stateData->GetMix(data.FindAnimation("walk"), data.FindAnimation("run")), 0.25f);
    ASSERT_EQ(run.harness.StepFrames(3), 3);
}

// The copy's record is posed at the source's frame, a step from 0 past the
// "step" key at 15: from a Draw event that pose delivers nothing to the
// drawing instance and leaves the event suppression as it was.
TEST(SkeletonSpriteHarness, InstanceCopyFromADrawEventDeliversNoEventToTheDrawer) {
    SkeletonRun run(true);
    ASSERT_TRUE(run.started);
    CInstance* instance = SkeletonRun::Instance();
    ASSERT_NE(instance, nullptr);
    instance->imageSpeed = 0;
    SkeletonInstance* skeleton = instance->GetSkeletonInstance();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(run.harness.StepFrames(2), 2);
    skeleton->currentFrame = 20;
    g_copyInDraw.pending = true;
    ASSERT_EQ(run.harness.StepFrames(1), 1);
    ASSERT_FALSE(g_copyInDraw.pending) << "the Draw event ran";
    CInstance* copy = Instance_FindById(int32_t(g_copyInDraw.copyId));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, instance);
    const SkeletonInstance* copied = copy->GetSkeletonInstance();
    ASSERT_NE(copied, nullptr);
    EXPECT_FLOAT_EQ(copied->currentFrame, 20.0f) << "posed at the source's frame";
    EXPECT_EQ(g_copyInDraw.eventsAfter, g_copyInDraw.eventsBefore) << "no Other 59 on the drawer from the copy";
    EXPECT_EQ(g_copyInDraw.suppressedAfter, g_copyInDraw.suppressedBefore);
    ASSERT_EQ(run.harness.StepFrames(2), 2);
}

}  // namespace
}  // namespace skeleton_sprite_harness_tests
