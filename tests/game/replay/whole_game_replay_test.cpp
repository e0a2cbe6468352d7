// The whole game replayed in the real start-up on the file the build writes,
// headless on the null device in the harness's deterministic mode, with the
// game's own code and no service faked: run A plays the script from the
// boot room through the hub, the skill tree and a cave back to the hub
// (play_script.h) by injected input, recording the legacy "-record" file
// and a debug recording of all pointer devices and the keyboard started
// before the first room; a second run of A gives the same digest on every
// frame; run B plays A's file back with "-playback" and no input, run C
// plays the debug recording back from before the first room: both match A
// frame by frame for every frame A recorded, and C's playback stops with one
// event after A's last frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/input/input_playback.h"
#include "runner/input/input_record_file.h"
#include "tests/game/replay/play_script.h"
#include "tests/support/replay.h"

namespace whole_game_replay_test {

using replay::FrameDigest;
using replay::ReplayOptions;
using replay::ReplayRun;

constexpr const char* kStopped = "Ending playback as we have reached the end of the buffer";

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class WholeGameReplay : public play_script::PlayScript {
protected:
    // The game's own file, on the null device, with nothing else asked.
    static ReplayOptions Options() {
        ReplayOptions options;
        options.harness.gameDataPath = GAME_DATA_FILE;
        options.harness.nullGraphics = true;
        return options;
    }
    // Every run has the same start: the window has the focus.
    bool Begin(ReplayRun& run) {
        if (!run.Start()) return false;
        Inject(WindowEventKind::FocusGained);
        return true;
    }
    // Between runs, what the fixture's start does once more.
    void Reset() {
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        ResetState();
        Startup_InstallGameFileHooks();
        GameFile_SetDescriptorInit(Game_DescriptorInit);
    }
    // Run A: the script, with the legacy file written to file and a debug
    // recording (flags 2 | 4) from before the first room; its digests, and
    // its debug recording's bytes into recording when given.
    std::vector<FrameDigest> RunA(const std::string& file, std::vector<uint8_t>* recording) {
        ReplayOptions options = Options();
        options.recordFile = file;
        options.debugRecordFlags = INPUT_PLAYBACK_ALL_DEVICES | INPUT_PLAYBACK_KEYBOARD;
        ReplayRun run(harness_, options);
        EXPECT_TRUE(Begin(run)) << AllText();
        if (!harness_.Running()) return {};
        PlayThrough();
        std::vector<FrameDigest> digests = run.Digests();
        if (recording != nullptr) *recording = run.SaveDebugRecording();
        EXPECT_EQ(run.Stop(), 0);
        for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
        Reset();
        return digests;
    }
    // A run from the same start with no input of its own, for exactly the
    // frames run A recorded, compared with A frame by frame; then runs
    // before it stops.
    void PlayBack(const ReplayOptions& options, const std::vector<FrameDigest>& a, const char* what,
                  const std::function<void(ReplayRun&)>& then = nullptr) {
        ReplayRun run(harness_, options);
        ASSERT_TRUE(Begin(run)) << AllText();
        const auto frames = int32_t(a.size());
        ASSERT_EQ(run.Step(frames), frames);
        EXPECT_EQ(replay::FirstDifference(a, run.Digests()), "") << what;
        if (then) then(run);
        EXPECT_EQ(run.Stop(), 0);
        Reset();
    }
};

TEST_F(WholeGameReplay, ThePlayThroughReplaysFromTheRecordFileAndFromTheDebugRecordingFrameByFrame) {
    const std::string fileA = root_ + "/a.input", fileA2 = root_ + "/a2.input";
    std::vector<uint8_t> recording;
    const std::vector<FrameDigest> a = RunA(fileA, &recording);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(a.empty());
    RecordProperty("frames", int(a.size()));
    struct stat file {};
    ASSERT_EQ(stat(fileA.c_str(), &file), 0);
    EXPECT_EQ(file.st_size, off_t(a.size()) * IO_RECORD_SIZE) << "one record a frame";
    ASSERT_FALSE(recording.empty()) << AllText();
    // The digests name the rooms the script went through.
    std::vector<int32_t> rooms;
    for (const FrameDigest& d : a) {
        if (rooms.empty() || rooms.back() != d.room) rooms.push_back(d.room);
    }
    using namespace game;
    EXPECT_EQ(rooms, (std::vector<int32_t>{rm_boot, rm_main_menu, rm_intro, rm_lighthouse, rm_skill_tree, rm_lighthouse,
                                            rm_generation, rm_biome_1, rm_lighthouse}));

    // Determinism: the same script again gives the same digests.
    const std::vector<FrameDigest> again = RunA(fileA2, nullptr);
    if (HasFatalFailure()) return;
    ASSERT_EQ(replay::FirstDifference(a, again), "") << "two runs of the same script";

    // Run B: the legacy file played back, no input injected.
    ReplayOptions b = Options();
    b.playbackFile = fileA;
    PlayBack(b, a, "played back from the record file");
    if (HasFatalFailure()) return;
    // Run C: the debug recording loaded and started before the first room.
    ReplayOptions c = Options();
    c.debugPlayback = recording;
    PlayBack(c, a, "played back from the debug recording", [&](ReplayRun& run) {
        EXPECT_EQ(Count(AllText(), kStopped), 0u) << "still playing on the last recorded frame";
        EXPECT_TRUE(InputPlayback_State().playing);
        ASSERT_EQ(run.Step(3), 3);
        EXPECT_EQ(Count(AllText(), kStopped), 1u) << "one stop after the last frame";
        EXPECT_FALSE(InputPlayback_State().playing);
    });
}

}  // namespace whole_game_replay_test
