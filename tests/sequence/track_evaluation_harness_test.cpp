// Track evaluation on the runner's own start-up, nothing faked: a room of
// the data file holds a sequence element whose sequence drives obj_actor
// through an instance track with position, scale, rotation and
// colour-multiply sub-tracks, and nests a sequence playing twice as fast
// whose instance track moves obj_runner. Each step the director reads both
// instances after the sequence update and the test holds them against the
// tracks' values at the head: x and y the position, image_xscale the scale,
// image_angle the rotation and image_blend the colour by its components.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/vm/authoring.h"
#include "tests/sequence/sequence_harness_run.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace track_evaluation_harness_tests {
namespace {

constexpr int32_t kActor = 1;
constexpr int32_t kRunner = 2;
constexpr int32_t kFrames = 36;
constexpr uint32_t kFirstColour = 0xFF3366CCu;   // red 0xCC, green 0x66, blue 0x33
constexpr uint32_t kSecondColour = 0xFFFF0000u;  // blue

// What one step showed of the two instances.
struct Seen {
    float head = -1;
    float x = 0, y = 0, xscale = 0, yscale = 0, angle = 0, alpha = 0;
    uint32_t blend = 0;
    bool actorDriven = false;
    float runnerX = 0, runnerY = 0;
    bool runnerFound = false;
};
std::vector<Seen> g_seen;

void DirectorStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Step_0", self, other);
    if (Room_Current == nullptr || Room_Current->sequenceElementIds.empty()) return;
    auto* element =
        static_cast<LayerSequenceElement*>(Room_Current->FindElementById(Room_Current->sequenceElementIds[0]));
    CSequenceInstance* instance = element != nullptr ? SequenceManager::GetInstance(element->sequenceInstanceId)
                                                     : nullptr;
    if (instance == nullptr) return;
    Seen seen;
    seen.head = instance->headPosition;
    instance->trackInstances.ForEach([&](const TrackPathCell<SequenceTrackInstance>& cell) {
        CInstance* driven = Instance_FindById(cell.value.instanceId);
        if (driven == nullptr) return;
        if (driven->objectIndex == kActor) {
            seen.x = driven->x;
            seen.y = driven->y;
            seen.xscale = driven->imageXScale;
            seen.yscale = driven->imageYScale;
            seen.angle = driven->imageAngle;
            seen.blend = driven->imageBlend;
            seen.alpha = driven->imageAlpha;
            seen.actorDriven = (driven->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE) != 0 &&
                               (driven->instanceFlags & INSTANCE_FLAG_VISIBLE) != 0 &&
                               driven->owningSequence == instance;
        } else if (driven->objectIndex == kRunner) {
            seen.runnerFound = true;
            seen.runnerX = driven->x;
            seen.runnerY = driven->y;
        }
    });
    g_seen.push_back(seen);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_director_Step_0", reinterpret_cast<CompiledFunction>(DirectorStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::SequenceKeyframeDescription Keyframe(float frame, float length,
                                                std::vector<databuild::SequenceKeyDescription> channels) {
    databuild::SequenceKeyframeDescription keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    for (size_t c = 0; c < channels.size(); ++c) channels[c].channel = int32_t(c);
    keyframe.channels = std::move(channels);
    return keyframe;
}

databuild::SequenceKeyDescription Value(float value) {
    databuild::SequenceKeyDescription key;
    key.value = value;
    return key;
}

databuild::SequenceKeyDescription Index(int32_t index) {
    databuild::SequenceKeyDescription key;
    key.index = index;
    return key;
}

databuild::SequenceKeyDescription Word(uint32_t word) {
    databuild::SequenceKeyDescription key;
    key.word = word;
    return key;
}

// A linear real track of a kind with two keyframes of the channel values:
// at 0 and at `at`.
databuild::SequenceTrackDescription Linear(const char* name, int32_t kind, std::vector<float> from,
                                           std::vector<float> to, float at) {
    databuild::SequenceTrackDescription track;
    track.model = "VNRealTrack";
    track.name = name;
    track.subType = kind;
    track.interpolation = 1;
    std::vector<databuild::SequenceKeyDescription> first, second;
    for (float v : from) first.push_back(Value(v));
    for (float v : to) second.push_back(Value(v));
    track.keyframes = {Keyframe(0, 1, first), Keyframe(at, 1, second)};
    return track;
}

databuild::SequenceTrackDescription Instances(int32_t object, float length) {
    databuild::SequenceTrackDescription track;
    track.model = "VNInstanceTrack";
    track.keyframes = {Keyframe(0, length, {Index(object)})};
    return track;
}

databuild::Description Game() {
    databuild::ObjectDescription director;
    director.name = "obj_director";
    director.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({director});
    databuild::ObjectDescription actor;
    actor.name = "obj_actor";
    databuild::ObjectDescription runner;
    runner.name = "obj_runner";
    game.objects->push_back(actor);
    game.objects->push_back(runner);

    databuild::SequenceTrackDescription actorTrack = Instances(kActor, 60);
    databuild::SequenceTrackDescription colour;
    colour.model = "VNColourTrack";
    colour.name = "image_blend";
    colour.subType = 10;
    colour.keyframes = {Keyframe(0, 30, {Word(kFirstColour)}), Keyframe(30, 30, {Word(kSecondColour)})};
    actorTrack.subTracks = {Linear("position", 14, {10, 20}, {70, 80}, 30), Linear("scale", 15, {1, 1}, {3, 2}, 30),
                            Linear("image_angle", 8, {0}, {90}, 30), colour};
    databuild::SequenceTrackDescription nesting;
    nesting.model = "VNSequenceTrack";
    nesting.keyframes = {Keyframe(0, 60, {Index(1)})};

    databuild::SequenceDescription main;
    main.name = "seq_main";
    main.loopmode = 0;
    main.playbackSpeedType = 1;
    main.playbackSpeed = 1;
    main.length = 60;
    main.tracks = {actorTrack, nesting};
    databuild::SequenceDescription inner;
    inner.name = "seq_inner";
    inner.loopmode = 0;
    inner.playbackSpeedType = 1;
    inner.playbackSpeed = 2;
    inner.length = 100;
    databuild::SequenceTrackDescription runnerTrack = Instances(kRunner, 100);
    runnerTrack.subTracks = {Linear("position", 14, {0, 5}, {200, 5}, 100)};
    inner.tracks = {runnerTrack};
    game.sequences = std::vector<databuild::SequenceDescription>{main, inner};

    SequenceHarness_PlaceSequence(game, 0);
    return game;
}

// A linear channel's value at h from (0, a) to (at, b), as the baked row
// reads it.
float LinearAt(float a, float b, float at, float h) {
    if (h >= at) return b;
    const float t = h / at;
    return (1.0f - t) * a + t * b;
}

// image_blend from a colour multiply 0xAABBGGRR: each component as a
// fraction, times 255 truncated toward zero.
uint32_t BlendOf(uint32_t colour) {
    auto byte = [colour](int32_t shift) {
        const auto fraction = float(double((colour >> shift) & 255u) / 255.0);
        return uint32_t(int64_t(double(fraction * 255.0f))) & 255u;
    };
    return (byte(16) << 16) | (byte(8) << 8) | byte(0);
}

TEST(TrackEvaluationHarness, AnInstanceTrackMovesScalesTurnsAndRecoloursItsActorAndANestedSequenceRunsAtItsSpeed) {
    g_seen.clear();
    SequenceHarness_Run(Game(), Descriptor, kFrames);

    ASSERT_EQ(g_seen.size(), size_t(kFrames));
    for (size_t i = 0; i < g_seen.size(); ++i) {
        const Seen& s = g_seen[i];
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        const float h = float(i + 1);
        ASSERT_EQ(s.head, h) << "one frame a step";
        EXPECT_TRUE(s.actorDriven);
        EXPECT_FLOAT_EQ(s.x, LinearAt(10, 70, 30, h));
        EXPECT_FLOAT_EQ(s.y, LinearAt(20, 80, 30, h));
        EXPECT_NEAR(s.xscale, LinearAt(1, 3, 30, h), 1e-4f);
        EXPECT_NEAR(s.yscale, LinearAt(1, 2, 30, h), 1e-4f);
        EXPECT_NEAR(s.angle, LinearAt(0, 90, 30, h), 1e-3f);
        EXPECT_EQ(s.blend, BlendOf(h < 30 ? kFirstColour : kSecondColour));
        EXPECT_EQ(s.alpha, 1.0f);
        // The nested sequence's head runs at twice the speed.
        ASSERT_TRUE(s.runnerFound);
        EXPECT_FLOAT_EQ(s.runnerX, LinearAt(0, 200, 100, 2 * h));
        EXPECT_FLOAT_EQ(s.runnerY, 5.0f);
    }
}

}  // namespace
}  // namespace track_evaluation_harness_tests
