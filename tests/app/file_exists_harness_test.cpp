// File existence in the real runner: start-up hands the game folder to the
// read mapping, so a relative name (or a path under the game folder) is looked
// for beside the game data, and a path elsewhere only once the read
// allow-list lets it through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runner/app/process_services.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/data/file_exists.h"
#include "runner/data/path_list.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"

namespace file_exists_harness_test {

void Quiet(const char*) {}

TEST(FileExistsHarness, RelativeNamesAreLookedForBesideTheGameData) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    RunnerHarness harness;
    HarnessOptions options;
    // The harness writes these bytes to "game.win" in a folder of its own.
    options.gameData = databuild::Build(OneRoomGame({}));
    ASSERT_TRUE(harness.Start(options));
    const std::string folder = Platform_GetGameFolder();
    ASSERT_FALSE(folder.empty());

    EXPECT_TRUE(LoadSave_FileExists("game.win"));
    EXPECT_FALSE(LoadSave_FileExists("other.win"));
    EXPECT_TRUE(LoadSave_FileExists((folder + "game.win").c_str())) << "under the game folder";

    char pattern[] = "/tmp/vandrel_elsewhere_XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_FALSE(LoadSave_FileExists(pattern)) << "outside the read rules until listed";
    AllowList_AddReadFile(pattern);
    EXPECT_TRUE(LoadSave_FileExists(pattern));
    std::remove(pattern);

    EXPECT_EQ(harness.Stop(), 0);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace file_exists_harness_test
