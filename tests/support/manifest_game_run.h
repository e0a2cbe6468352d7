// A harness run, on the runner's own start-up with no service faked, of a
// game of one room holding one instance of one object whose events are the
// native code a manifest names: the console is quiet and the game's
// descriptor installed while the run lives, the run's services reset before
// and after it.
#pragma once

#include <cstddef>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/room.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_manifest.h"

class ManifestGameRun {
public:
    explicit ManifestGameRun(GameDescriptorInit init) : previous_(Console_SetStdoutSink(Quiet)) {
        Run_ResetServices();
        GameFile_SetDescriptorInit(init);
    }
    ~ManifestGameRun() {
        if (harness.Started()) harness.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }
    ManifestGameRun(const ManifestGameRun&) = delete;
    ManifestGameRun& operator=(const ManifestGameRun&) = delete;

    // The game of one room with one instance of the object, its events' code
    // taken from the manifest.
    static databuild::Description Game(databuild::ObjectDescription object, const vnl::ManifestEntry* manifest,
                                       size_t count) {
        databuild::Description game = OneRoomGame({std::move(object)});
        databuild::ApplyManifest(manifest, count, &game);
        return game;
    }

    // Builds the game and runs its start-up; false when it did not start.
    bool Start(const databuild::Description& game) {
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        return harness.Start(options);
    }

    // The first active instance of the current room, or null.
    static CInstance* FirstInstance() { return Room_Current ? Room_Current->activeInstances.first : nullptr; }

    RunnerHarness harness;

private:
    static void Quiet(const char*) {}

    ConsoleTextHook previous_;
};
