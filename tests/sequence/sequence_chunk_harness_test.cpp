// The SEQN chunk on the runner's own start-up: a data file with two
// sequences and a room whose asset layer's sequence element names the
// second; the element plays it with the data's length, speed and loop mode,
// asset_get_index finds a sequence by its name, the room's sequence list
// makes its "Sequence" layer with an element per sequence it names, and a
// sprite's sequence block gives the sprite its frame sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/reference.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace sequence_chunk_harness_tests {
namespace {

// What the director's first step copied out as plain values, so the test can check them after the
// runner has stopped. The negative defaults show which step was never reached.
struct Record {
    bool stepped = false;
    double foundIndex = -2;
    double sequenceLayerElements = -2;
    int32_t playedSequence = -2;
    float playedLength = -1;
    float playedSpeed = -1;
    int32_t playedLoopMode = -1;
    int32_t playedTracks = -1;
    double spriteSpeed = -1;
};
Record g_record;

void DirectorStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Step_0", self, other);
    // The test steps two frames but only the first is recorded; later steps must not overwrite it.
    if (g_record.stepped) return;
    g_record.stepped = true;
    g_record.foundIndex = CallNumber("asset_get_index", TextArguments("seq_walk"), self);
    const double layer = CallNumber("layer_get_id", TextArguments("Sequence"), self);
    g_record.sequenceLayerElements =
        CallNumber("layer_get_all_elements", RealArguments({layer}), self);
    g_record.spriteSpeed = CallNumber("sprite_get_speed", RealArguments({0}), self);
    // The asset layer's element is the first sequence element of the room.
    for (int32_t id = 0; id < SequenceManager::InstanceCapacity(); ++id) {
        // Empty ids give null and are passed over. The room's sequence list names sequence 1 as
        // well, so more than one instance can match; the loop stops at the lowest id, and the
        // length, speed, loop mode and tracks come from the sequence that they share.
        CSequenceInstance* played = SequenceManager::GetInstance(id);
        if (played == nullptr || played->sequenceIndex != 1) continue;
        CSequence* sequence = SequenceManager::GetSequence(played->sequenceIndex);
        // Stored before the null check, so an instance whose sequence is missing shows up as
        // playedSequence 1 with the length still at -1.
        g_record.playedSequence = played->sequenceIndex;
        if (sequence == nullptr) break;
        g_record.playedLength = sequence->length;
        g_record.playedSpeed = sequence->playbackSpeed;
        g_record.playedLoopMode = sequence->loopmode;
        g_record.playedTracks = 0;
        // Follows only the sibling links, so sub-tracks would not be counted.
        for (CSequenceBaseTrack* t = sequence->firstTrack; t != nullptr; t = t->nextSibling)
            ++g_record.playedTracks;
        break;
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_director_Step_0", reinterpret_cast<CompiledFunction>(DirectorStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Drops the runner's console text during the test that expects a good start.
void Quiet(const char*) {}

// Shared by both tests; the second one changes the description before it is built.
databuild::Description Game() {
    databuild::ObjectDescription director;
    director.name = "obj_director";
    director.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({director});

    // Comes first so that seq_walk gets index 1: a lookup that wrongly answered 0 would not pass.
    databuild::SequenceDescription idle;
    idle.name = "seq_idle";
    databuild::SequenceDescription walk;
    walk.name = "seq_walk";
    walk.length = 48;
    walk.playbackSpeed = 24;
    walk.loopmode = SEQUENCE_PING_PONG;
    databuild::SequenceTrackDescription graphic;
    graphic.model = "VNGraphicTrack";
    graphic.name = "body";
    graphic.keyframes.emplace_back();
    graphic.keyframes.back().channels.emplace_back();
    // The same track description twice gives two tracks, each with one keyframe holding one
    // channel.
    walk.tracks = {graphic, graphic};
    game.sequences = std::vector<databuild::SequenceDescription>{idle, walk};

    databuild::RoomDescription& room = game.rooms->at(0);
    databuild::LayerRecord assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    databuild::SpriteItem element;
    // Names seq_walk by its index in the sequences above.
    element.index = 1;
    assets.sequences = {element};
    room.layers.push_back(assets);
    // 0 and 1 exist and 5 lies past the two sequences, so the "Sequence" layer gets two elements,
    // not three.
    room.sequences = {0, 1, 5};

    databuild::Sprite sprite;
    sprite.name = "spr_sequenced";
    sprite.version = 3;
    databuild::SequenceDescription frames;
    // Read back through sprite_get_speed for sprite 0; it differs from seq_walk's 24, so the two
    // speeds can't be mistaken for each other.
    frames.playbackSpeed = 7;
    sprite.sequence = frames;
    game.sprites = std::vector<databuild::Sprite>{sprite};
    return game;
}

TEST(SequenceChunkHarness, TheDataFilesSequencesPlayInTheRoomThatNamesThem) {
    // The sink is shared by the whole process, so the previous one is kept and put back after the
    // run.
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    g_record = Record{};
    Run_ResetServices();
    // Has to be set before Start, since this is how the game's script table reaches the runner. It
    // is cleared after the run so that later tests don't pick it up.
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(2);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    // Checked first, because without a step the other fields would only show their defaults.
    ASSERT_TRUE(g_record.stepped);
    EXPECT_EQ(g_record.foundIndex, 1);
    EXPECT_EQ(g_record.sequenceLayerElements, 2) << "the list names two sequences that exist";
    EXPECT_EQ(g_record.playedSequence, 1);
    EXPECT_EQ(g_record.playedLength, 48);
    EXPECT_EQ(g_record.playedSpeed, 24);
    EXPECT_EQ(g_record.playedLoopMode, SEQUENCE_PING_PONG);
    EXPECT_EQ(g_record.playedTracks, 2);
    EXPECT_EQ(g_record.spriteSpeed, 7) << "the sprite's speed is its frame sequence's";
}

std::string g_output;
// Appends rather than replaces, so a message written in several pieces can still be found whole.
void Keep(const char* text) {
    g_output += text;
}

TEST(SequenceChunkHarness, ABadSequenceChunkStopsTheStartWithItsMessage) {
    g_output.clear();
    const ConsoleTextHook previous = Console_SetStdoutSink(Keep);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    databuild::Description game = Game();
    // Build writes the unknown model name into the data as it is; the refusal must come from the
    // runner reading the chunk at Start.
    game.sequences->at(1).tracks[0].model = "VNWalkTrack";
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    EXPECT_FALSE(harness.Start(options));
    // Stop gives 0 after a good run, so a failed start must show in the exit code as well as in
    // Start's answer.
    EXPECT_NE(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
    // The prefix must locate the fault by index and name: sequence 1 is seq_walk, whose first
    // track was changed above.
    EXPECT_NE(g_output.find("SEQN chunk: sequence 1 (seq_walk): "), std::string::npos) << g_output;
    EXPECT_NE(g_output.find("unknown model name VNWalkTrack"), std::string::npos) << g_output;
}

}  // namespace
}  // namespace sequence_chunk_harness_tests
