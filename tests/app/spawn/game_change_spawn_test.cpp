// game_change starting a real child runner, headless on SDL's offscreen
// driver: a copy of the runner placed in a folder whose name holds a blank is
// started by a game in the real start-up (no service faked, in a forked test
// process), in the current folder followed by the given text. The child maps
// the block it is handed, presents its first frame (the parent's own count of
// presented frames is not the child's), and the parent ends with exit code 0
// while the child goes on; the test then looks at the child from
// outside and ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runner/app/game_change.h"
#include "runner/window/shared_runner_block.h"
#include "runner/vm/authoring.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

namespace game_change_spawn_test {

namespace fs = std::filesystem;

#define SPAWN_MANIFEST(X) X(Event, vnl_Object_obj_spawn_Create_0)

VNL_MANIFEST_DECLARE(SPAWN_MANIFEST)
VNL_MANIFEST_NAMES(kManifest, SPAWN_MANIFEST);

VNL_FUNC(game_change);

std::string g_parameters;

// game_change(" next", <the child's parameters>)
void vnl_Object_obj_spawn_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_spawn_Create_0", self, other);
    vnl::Call(f, vnl_fn_game_change, " next", g_parameters.c_str());
}

VNL_MANIFEST_TABLE(g_table, SPAWN_MANIFEST);

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_table, int32_t(std::size(g_table)));
}

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A process whose parent is this one and whose program is the given file
// (the child runner, handed to this process when its parent ended); 0 when
// there is none.
pid_t FindOrphan(const fs::path& program) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::read_symlink(entry.path() / "exe", error) != program) continue;
        std::istringstream stat(Read(entry.path() / "stat"));
        std::string pid, comm, state;
        pid_t parent = 0;
        stat >> pid >> comm >> state >> parent;
        if (parent == getpid()) return pid_t(std::stoi(name));
    }
    return 0;
}

// The descriptors this process holds (GoogleTest's among them) stay out of
// the child runner, which outlives this process.
void KeepDescriptorsFromChildren() {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd > 2) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

TEST(GameChangeSpawn, ARealChildInAFolderWithABlankTakesOverAndTheParentEndsWithZero) {
    char pattern[] = "/tmp/vandrel_spawn_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path program = root / "runner copy" / "vandrel";
    fs::create_directories(program.parent_path());
    fs::create_directories(root / "Game");
    fs::create_directories(root / "Game next");
    fs::copy_file(VANDREL_RUNNER, program);
    // The sample game the build writes beside the runner, with its own home.
    fs::create_directories(root / "home");
    g_parameters = "-game \"" + (fs::path(VANDREL_RUNNER).parent_path() / "data.win").string() + "\"";

    databuild::ObjectDescription object;
    object.name = "obj_spawn";
    object.events = {{0, 0, 0}};
    const databuild::Description game = ManifestGameRun::Game(object, kManifest, std::size(kManifest));
    // The child outlives the parent and comes to this process.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    EXPECT_EXIT(
        {
            // A child that never presents would keep the parent waiting.
            alarm(120);
            // As a parent that has shown its window has it (the harness
            // runs without one).
            g_pSharedRunnerBlock->presentedFrames = 1;
            KeepDescriptorsFromChildren();
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
            // LeakSanitizer would report the system EGL library's own.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            fs::current_path(root / "Game");
            Run_SetGameChangeProgram(program.c_str());
            ManifestGameRun run(DescriptorInit);
            run.Start(game);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");

    const pid_t child = FindOrphan(program);
    ASSERT_GT(child, 0) << "the child runner goes on after the parent has ended";
    std::error_code error;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(child) + "/cwd", error), root / "Game next");
    // The block is mapped, its name gone (the variable went with it).
    const std::string maps = Read("/proc/" + std::to_string(child) + "/maps");
    EXPECT_NE(maps.find("/dev/shm/vandrel-block-"), std::string::npos);
    EXPECT_NE(maps.find("(deleted)"), std::string::npos);
    kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    fs::remove_all(root, error);
}

}  // namespace game_change_spawn_test

#undef SPAWN_MANIFEST
