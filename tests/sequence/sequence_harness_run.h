// Runs a game built from a description on the runner's own start-up, its
// compiled code given by a descriptor function, for a number of frames with
// the console quiet: the sequence area's harness tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/vm/console.h"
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
