// Runs a game built from a description on the runner's own start-up, its
// compiled code given by a descriptor function, for a number of frames with
// the console quiet: the sequence area's harness tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

inline void SequenceHarness_Quiet(const char*) {}

// Puts an element playing the sequence on an assets layer of the first
// room, whose one instance (OneRoomGame's, id 100001) is the last id the
// data takes, so instances made later get ids after it.
inline void SequenceHarness_PlaceSequence(databuild::Description& game, int32_t sequence) {
    databuild::LayerRecord assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    databuild::SpriteItem element;
    element.index = sequence;
    assets.sequences.push_back(element);
    game.rooms->at(0).layers.push_back(assets);
    game.header->lastInstanceId = 100001;
}

// Starts the game (arguments as on the command line), steps the frames and
// stops it with exit code 0.
inline void SequenceHarness_Run(const databuild::Description& game, void (*descriptor)(GameDescriptor*),
                                int32_t frames, const std::string& arguments = "") {
    const ConsoleTextHook previous = Console_SetStdoutSink(SequenceHarness_Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(descriptor);
    {
        RunnerHarness harness;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.arguments = arguments;
        EXPECT_TRUE(harness.Start(options));
        if (harness.Started()) {
            harness.StepFrames(frames);
            EXPECT_EQ(harness.Stop(), 0);
        }
    }
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

// Calls a registered built-in from compiled code with self as self and
// other; the arguments stay the caller's.
inline vnl::Value SequenceHarness_Call(const char* name, std::initializer_list<vnl::Value> args, CInstance* self) {
    std::vector<RValue> raw;
    for (const vnl::Value& arg : args) raw.push_back(*arg.Raw());
    RValue result = CallRegistered(name, raw, self);
    return vnl::Value::Adopt(result);
}

// Builds from nothing, as a game's code would, a looping sequence of 100
// frames at one frame a step with one track of the type, whose one
// keyframe (the whole length) holds one key of that type with the field
// set to the value, then plays it on layer 1 at (x, y); the sequence
// instance's struct.
inline vnl::Value SequenceHarness_BuildAndPlay(vnl::Frame& f, CInstance* self, double type, const char* keyField,
                                               double keyValue, double x, double y) {
    auto var = [](const char* name) { return LinkRecord{name, Variable_FindOrAddName(name), 0}; };
    vnl::Value sequence = SequenceHarness_Call("sequence_create", {}, self);
    vnl::Value track = SequenceHarness_Call("sequence_track_new", {vnl::Value(type)}, self);
    vnl::Value keyframe = SequenceHarness_Call("sequence_keyframe_new", {vnl::Value(type)}, self);
    vnl::Value key = SequenceHarness_Call("sequence_keyframedata_new", {vnl::Value(type)}, self);
    vnl::SetOn(f, key, var(keyField), vnl::Value(keyValue));
    vnl::SetOn(f, key, var("channel"), vnl::Value(0.0));
    vnl::SetOn(f, keyframe, var("length"), vnl::Value(100.0));
    vnl::SetOn(f, keyframe, var("channels"), vnl::Array(f, {key}));
    vnl::SetOn(f, track, var("keyframes"), vnl::Array(f, {keyframe}));
    vnl::SetOn(f, sequence, var("tracks"), vnl::Array(f, {track}));
    vnl::SetOn(f, sequence, var("length"), vnl::Value(100.0));
    vnl::SetOn(f, sequence, var("loopmode"), vnl::Value(1.0));
    vnl::SetOn(f, sequence, var("playbackSpeedType"), vnl::Value(1.0));
    vnl::SetOn(f, sequence, var("playbackSpeed"), vnl::Value(1.0));
    const vnl::Value element = SequenceHarness_Call(
        "layer_sequence_create", {vnl::Value(1.0), vnl::Value(x), vnl::Value(y), sequence}, self);
    return SequenceHarness_Call("layer_sequence_get_instance", {element}, self);
}
