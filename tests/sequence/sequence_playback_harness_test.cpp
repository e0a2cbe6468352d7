// Sequence playback on the runner's own start-up, nothing faked: a room of
// the data file holds two sequence elements whose sequences key an
// instance track to obj_actor. Their first update makes each an actor (its
// create event runs, owned by the sequence instance); the heads advance by
// the speed rules each step; the play-once sequence finishes, stops the
// voice on its audio key's emitter and lets its actor go, the looping one
// wraps (its audio key under a clip mask has one emitter); leaving the room
// destroys both actors with their events. Then the object overrides of a
// sequence instance, before and after its first update, and the room
// drawing's refresh of a changed element.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace sequence_playback_harness_tests {
namespace {

constexpr int32_t kActor = 1;
constexpr int32_t kOther = 2;
constexpr int32_t kDirectorId = 100001;

// What one step showed, read after the sequence update.
struct Seen {
    float onceHead = -1;
    float loopHead = -1;
    bool onceFinished = false;
    bool loopWrapped = false;
    bool onceActorDriven = false;  // in sequence and owned
    bool onceActorExists = false;
};

struct Record {
    int32_t frame = 0;
    std::vector<Seen> seen;  // by frame, from 1
    int32_t actorCreates = 0;
    int32_t otherCreates = 0;
    int32_t actorDestroys = 0;
    int32_t actorCleanUps = 0;
    std::vector<int32_t> ownersSequence;  // the owning sequence instance's sequence, per actor made
    std::vector<bool> madeInSequence;
    int32_t onceActor = -1;
    int32_t emitters = -1;
    int32_t maskedEmitters = -1;
    bool emitterExists = false;
    int32_t voice = -1;
    bool voicePlayingBeforeFinish = false;
    bool voicePlayingAfterFinish = true;
    int32_t voiceEntryAfterFinish = 0;
    int32_t actorsInNextRoom = -1;
    int32_t sequenceInstancesInNextRoom = -1;
    // Overrides.
    SequenceTrackInstance overridden{};
    SequenceTrackInstance driven{};
    SequenceTrackInstance overriddenLater{};
    int32_t actorsAfterLaterOverride = -1;
    bool directorStillFree = false;
    // The draw pass.
    uint64_t maskAfterDraw = 1;
    float headAfterDraw = -1;
};
Record g_record;

// The sequence instance of the room's i-th sequence element.
CSequenceInstance* ElementInstance(size_t i) {
    if (Room_Current == nullptr || i >= Room_Current->sequenceElementIds.size()) return nullptr;
    LayerElement* element = Room_Current->FindElementById(Room_Current->sequenceElementIds[i]);
    if (element == nullptr || element->Kind() != LAYER_ELEMENT_SEQUENCE) return nullptr;
    return SequenceManager::GetInstance(static_cast<LayerSequenceElement*>(element)->sequenceInstanceId);
}

// The one entry of a map, or a default one.
template <typename V>
V* OnlyEntry(TrackPathMap<V>& map) {
    V* only = nullptr;
    map.ForEach([&only](TrackPathCell<V>& cell) { only = &cell.value; });
    return map.count == 1 ? only : nullptr;
}

int32_t Count(const char* builtin, double object, CInstance* self) {
    return int32_t(CallNumber(builtin, RealArguments({object}), self));
}

void ActorCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_actor_Create_0", self, other);
    ++g_record.actorCreates;
    const auto* owner = static_cast<const CSequenceInstance*>(self->owningSequence);
    g_record.ownersSequence.push_back(owner != nullptr ? owner->sequenceIndex : -1);
    g_record.madeInSequence.push_back((self->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE) != 0 &&
                                      (self->instanceFlags & INSTANCE_FLAG_CREATED_BY_SEQUENCE) != 0);
}
void ActorDestroy(CInstance*, CInstance*) { ++g_record.actorDestroys; }
void ActorCleanUp(CInstance*, CInstance*) { ++g_record.actorCleanUps; }
void OtherCreate(CInstance*, CInstance*) { ++g_record.otherCreates; }

// The playing test's director, after each sequence update.
void PlayingStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Step_0", self, other);
    const int32_t frame = ++g_record.frame;
    CSequenceInstance* once = ElementInstance(0);
    CSequenceInstance* loop = ElementInstance(1);
    if (frame <= 5) {
        Seen seen;
        if (once != nullptr) {
            seen.onceHead = once->headPosition;
            seen.onceFinished = once->finished;
            if (SequenceTrackInstance* entry = OnlyEntry(once->trackInstances)) {
                g_record.onceActor = entry->instanceId;
                if (CInstance* actor = Instance_FindById(entry->instanceId)) {
                    seen.onceActorExists = true;
                    seen.onceActorDriven =
                        (actor->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE) != 0 && actor->owningSequence == once;
                }
            }
        }
        if (loop != nullptr) {
            seen.loopHead = loop->headPosition;
            seen.loopWrapped = loop->wrapped;
        }
        g_record.seen.push_back(seen);
    }
    if (frame == 1 && loop != nullptr) g_record.maskedEmitters = loop->audioVoices.count;
    if (frame == 1 && once != nullptr) {
        g_record.emitters = once->audioVoices.count;
        if (SequenceAudioVoice* entry = OnlyEntry(once->audioVoices)) {
            g_record.emitterExists = Audio_EmitterExists(entry->emitter);
            // The voice the audio track would have started.
            AudioPlayParams params;
            params.sound = 0;
            params.loop = true;
            entry->voice = g_record.voice = Audio_SoundPlay(params);
            g_record.voicePlayingBeforeFinish = Audio_SoundIsPlaying(entry->voice);
        }
    }
    if (frame == 4 && once != nullptr) {
        g_record.voicePlayingAfterFinish = Audio_SoundIsPlaying(g_record.voice);
        if (SequenceAudioVoice* entry = OnlyEntry(once->audioVoices)) g_record.voiceEntryAfterFinish = entry->voice;
    }
    if (frame == 5) CallNumber("room_goto", RealArguments({1}), self);
    if (frame == 6) {
        g_record.actorsInNextRoom = Count("instance_number", kActor, self);
        g_record.sequenceInstancesInNextRoom = SequenceManager::InstanceCount();
    }
}

// Overrides the keys of obj_actor in the sequence instance's tracks.
void Override(CSequenceInstance* instance, int32_t replacement) {
    CSequence* sequence = instance != nullptr ? SequenceManager::GetSequence(instance->sequenceIndex) : nullptr;
    if (sequence == nullptr) return;
    SequencePathPush pushSequence(sequence);
    instance->CreateTrackInstances(sequence->firstTrack, kActor, replacement, -1);
}

// The override test's director, before each sequence update.
void OverridingBeginStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_BeginStep_0", self, other);
    const int32_t frame = ++g_record.frame;
    if (frame == 1) {
        Override(ElementInstance(0), kOther);
        Override(ElementInstance(1), kDirectorId);
    }
    if (frame == 2) Override(ElementInstance(2), kOther);
    if (frame == 3) {
        auto entryOf = [](size_t i) {
            CSequenceInstance* instance = ElementInstance(i);
            SequenceTrackInstance* entry = instance != nullptr ? OnlyEntry(instance->trackInstances) : nullptr;
            return entry != nullptr ? *entry : SequenceTrackInstance{nullptr, -9, -9, false};
        };
        g_record.overridden = entryOf(0);
        g_record.driven = entryOf(1);
        g_record.overriddenLater = entryOf(2);
        g_record.actorsAfterLaterOverride = Count("instance_number", kActor, self);
        g_record.directorStillFree = (self->instanceFlags & INSTANCE_FLAG_CREATED_BY_SEQUENCE) == 0;
    }
}

// The draw-pass test's director: in the step of frame 1, after the update,
// a script moves the looping element's head (as layer_sequence_headpos
// does); the begin step of frame 2, before the next update, sees what the
// room drawing in between left.
void DrawPassStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Step_0", self, other);
    if (++g_record.frame != 1 || Room_Current == nullptr || Room_Current->sequenceElementIds.empty()) return;
    auto* element =
        static_cast<LayerSequenceElement*>(Room_Current->FindElementById(Room_Current->sequenceElementIds[0]));
    if (CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId)) {
        instance->headPosition = 1.5f;
    }
    element->changeMask = SEQUENCE_CHANGE_HEAD_POSITION;
}
void DrawPassBeginStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_BeginStep_0", self, other);
    if (g_record.frame != 1 || Room_Current == nullptr || Room_Current->sequenceElementIds.empty()) return;
    auto* element =
        static_cast<LayerSequenceElement*>(Room_Current->FindElementById(Room_Current->sequenceElementIds[0]));
    g_record.maskAfterDraw = element->changeMask;
    if (CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId)) {
        g_record.headAfterDraw = instance->headPosition;
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_director_Step_0", reinterpret_cast<CompiledFunction>(PlayingStep), nullptr},
    {"vnl_Object_obj_director_BeginStep_0", reinterpret_cast<CompiledFunction>(OverridingBeginStep), nullptr},
    {"vnl_Object_obj_actor_Create_0", reinterpret_cast<CompiledFunction>(ActorCreate), nullptr},
    {"vnl_Object_obj_actor_Destroy_0", reinterpret_cast<CompiledFunction>(ActorDestroy), nullptr},
    {"vnl_Object_obj_actor_CleanUp_0", reinterpret_cast<CompiledFunction>(ActorCleanUp), nullptr},
    {"vnl_Object_obj_other_Create_0", reinterpret_cast<CompiledFunction>(OtherCreate), nullptr},
    {"vnl_Object_obj_director_Step_1", reinterpret_cast<CompiledFunction>(DrawPassStep), nullptr},
    {"vnl_Object_obj_director_BeginStep_1", reinterpret_cast<CompiledFunction>(DrawPassBeginStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

// A track keyed at frame 0 on channel 0 to an index (an object for an
// instance track, a sound for an audio track).
databuild::SequenceTrackDescription KeyedTrack(const char* model, int32_t index) {
    databuild::SequenceTrackDescription track;
    track.model = model;
    track.keyframes.emplace_back();
    track.keyframes.back().channels.emplace_back();
    track.keyframes.back().channels.back().index = index;
    return track;
}

databuild::SequenceDescription Sequence(const char* name, int32_t loopmode, int32_t speedType, float speed,
                                        float length) {
    databuild::SequenceDescription sequence;
    sequence.name = name;
    sequence.loopmode = loopmode;
    sequence.playbackSpeedType = speedType;
    sequence.playbackSpeed = speed;
    sequence.length = length;
    sequence.tracks = {KeyedTrack("VNInstanceTrack", kActor)};
    return sequence;
}

// obj_director (its events the given scripts), obj_actor and obj_other; the
// first room holds the director and an asset layer with one sequence
// element per index; the second room is empty.
databuild::Description Game(std::vector<databuild::ObjectEvent> directorEvents, std::vector<int32_t> elements) {
    databuild::ObjectDescription director;
    director.name = "obj_director";
    director.persistent = true;
    director.events = std::move(directorEvents);
    databuild::Description game = OneRoomGame({director});
    databuild::ObjectDescription actor;
    actor.name = "obj_actor";
    actor.events = {{0, 0, 2}, {1, 0, 3}, {12, 0, 4}};
    databuild::ObjectDescription otherObject;
    otherObject.name = "obj_other";
    otherObject.events = {{0, 0, 5}};
    game.objects->push_back(actor);
    game.objects->push_back(otherObject);
    game.sounds = std::vector<databuild::SoundDescription>{databuild::ToneSound("snd_tone", 1.0f, 48000, false)};
    game.audioGroups = std::vector<databuild::AudioGroupDescription>(1);
    game.audioGroups->at(0).name = "audiogroup_default";

    databuild::SequenceDescription once = Sequence("seq_once", SEQUENCE_PLAY_ONCE, SEQUENCE_SPEED_PER_SECOND, 30, 2);
    once.tracks.push_back(KeyedTrack("VNAudioTrack", 0));
    databuild::SequenceDescription loop = Sequence("seq_loop", SEQUENCE_LOOP, SEQUENCE_SPEED_PER_FRAME, 1, 2);
    // An audio track under a clip mask's mask: met from the mask and again
    // among the clip mask's sub-tracks.
    databuild::SequenceTrackDescription mask;
    mask.model = "VNClipMask_Mask";
    mask.subTracks = {KeyedTrack("VNAudioTrack", 0)};
    databuild::SequenceTrackDescription clipMask;
    clipMask.model = "VNClipMaskTrack";
    clipMask.subTracks = {mask};
    loop.tracks.push_back(clipMask);
    game.sequences = std::vector<databuild::SequenceDescription>{once, loop};

    databuild::LayerRecord assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    for (int32_t index : elements) {
        databuild::SpriteItem element;
        element.index = index;
        assets.sequences.push_back(element);
    }
    game.rooms->at(0).layers.push_back(assets);
    databuild::RoomDescription next;
    next.name = "rm_next";
    game.rooms->push_back(next);
    game.header->roomOrder = {0, 1};
    game.header->lastInstanceId = kDirectorId;
    return game;
}

void RunGame(const databuild::Description& game, int32_t frames, bool draw = false) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    g_record = Record{};
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    options.nullGraphics = draw;
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(frames);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

TEST(SequencePlaybackHarness, ElementsMakeTheirActorsAdvanceFinishOrWrapAndTakeTheActorsWithTheRoom) {
    RunGame(Game({{3, 0, 0}}, {0, 1}), 6);

    EXPECT_EQ(g_record.actorCreates, 2) << "one actor per element, at its first update";
    EXPECT_EQ(g_record.ownersSequence, (std::vector<int32_t>{0, 1})) << "owned by each element's instance";
    EXPECT_EQ(g_record.madeInSequence, (std::vector<bool>{true, true}));
    ASSERT_EQ(g_record.seen.size(), 5u);
    // seq_once: 30 frames a second at 60 steps a second, 0.5 a step, to its
    // length 2; seq_loop: 1 a step, wrapping at 2.
    const float onceHeads[] = {0.5f, 1, 1.5f, 2, 2};
    const float loopHeads[] = {1, 0, 1, 0, 1};
    for (size_t i = 0; i < 5; ++i) {
        const Seen& seen = g_record.seen[i];
        EXPECT_EQ(seen.onceHead, onceHeads[i]) << "frame " << i + 1;
        EXPECT_EQ(seen.loopHead, loopHeads[i]) << "frame " << i + 1;
        EXPECT_EQ(seen.loopWrapped, i % 2 == 1) << "frame " << i + 1;
        EXPECT_EQ(seen.onceFinished, i >= 3) << "frame " << i + 1;
        EXPECT_TRUE(seen.onceActorExists) << "a finished sequence's actor stays, frame " << i + 1;
        EXPECT_EQ(seen.onceActorDriven, i < 3) << "let go when finished, frame " << i + 1;
    }
    EXPECT_EQ(g_record.emitters, 1) << "one emitter for the audio key";
    EXPECT_TRUE(g_record.emitterExists);
    EXPECT_EQ(g_record.maskedEmitters, 1) << "an audio key met twice has one emitter";
    EXPECT_GE(g_record.voice, 0);
    EXPECT_TRUE(g_record.voicePlayingBeforeFinish);
    EXPECT_FALSE(g_record.voicePlayingAfterFinish) << "stopped when the sequence finished";
    EXPECT_EQ(g_record.voiceEntryAfterFinish, -1);
    EXPECT_EQ(g_record.actorDestroys, 2) << "both owned actors go with the room";
    EXPECT_EQ(g_record.actorCleanUps, 2);
    EXPECT_EQ(g_record.actorsInNextRoom, 0);
    EXPECT_EQ(g_record.sequenceInstancesInNextRoom, 0);
}

TEST(SequencePlaybackHarness, OverridesReplaceTheActorBeforeTheFirstUpdateAndDestroyItAfter) {
    RunGame(Game({{3, 1, 1}}, {1, 1, 1}), 3);

    EXPECT_EQ(g_record.otherCreates, 1) << "the first element made obj_other in place of obj_actor";
    EXPECT_EQ(g_record.actorCreates, 1) << "only the third element made an actor";
    EXPECT_EQ(g_record.overridden.overrideObject, kOther);
    EXPECT_GE(g_record.overridden.instanceId, 0);
    EXPECT_TRUE(g_record.overridden.owns);
    EXPECT_EQ(g_record.driven.overrideObject, -1);
    EXPECT_EQ(g_record.driven.instanceId, kDirectorId) << "an id from 10000 on names an instance to drive";
    EXPECT_FALSE(g_record.driven.owns);
    EXPECT_TRUE(g_record.directorStillFree) << "driving makes nothing and marks nothing yet";
    EXPECT_EQ(g_record.actorDestroys, 1) << "overridden after the first update: its actor destroyed";
    EXPECT_EQ(g_record.actorsAfterLaterOverride, 0) << "and none made in its place";
    EXPECT_EQ(g_record.overriddenLater.overrideObject, kOther);
    EXPECT_EQ(g_record.overriddenLater.instanceId, -1);
}

TEST(SequencePlaybackHarness, TheRoomDrawingRefreshesAChangedElementWithoutMovingItsHead) {
    RunGame(Game({{3, 0, 6}, {3, 1, 7}}, {1}), 2, true);
    EXPECT_EQ(g_record.maskAfterDraw, 0u) << "cleared by the draw pass before the next step";
    EXPECT_EQ(g_record.headAfterDraw, 1.5f);
}

}  // namespace
}  // namespace sequence_playback_harness_tests
