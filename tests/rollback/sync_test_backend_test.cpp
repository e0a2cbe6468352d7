// The sync-test back end on a small game kept by the test listener (a
// counter and the inputs it was given): random input for the other players,
// the confirmed frame, a hundred deterministic frames that report nothing,
// a game whose re-run differs reported with the exact text and both states
// logged and diffed, the frames a SyncOnFrame exempts, and a re-run that
// does not reach the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runner/rollback/checksum.h"
#include "runner/rollback/rollback_session.h"
#include "runner/rollback/sync_test_backend.h"
#include "tests/rollback/test_listener.h"

namespace sync_test_backend_test {
namespace {

using rollback_test::RunFrame;
using rollback_test::TestListener;

// A sync-test session on the listener's game: each frame adds one and the
// input bytes to the counter; when not deterministic it also adds a count
// kept outside the saved state, so that a re-run differs.
struct Game {
    TestListener listener;
    RollbackSession session;
    int32_t players;
    int32_t inputBytes;
    bool deterministic = true;
    int32_t outside = 0;

    Game(int32_t playerCount, int32_t bytes) : players(playerCount), inputBytes(bytes) {
        EXPECT_EQ(session.StartSyncTest(&listener, "game", players, inputBytes, false, false), RollbackResult::Ok);
        listener.rerun = [this] { Frame(); };
        session.Poll();
    }
    SyncTestBackend& Backend() { return *static_cast<SyncTestBackend*>(session.CurrentBackend()); }
    void Step(const std::vector<uint8_t>& inputs) {
        listener.counter += 1;
        for (uint8_t byte : inputs) listener.counter += byte;
        if (!deterministic) listener.counter += ++outside;
        listener.inputs = inputs;
    }
    void Frame() {
        RunFrame(session, players * inputBytes, [this](const std::vector<uint8_t>& inputs) { Step(inputs); });
    }
};

// The frames named by the checksum lines of the text.
std::vector<int32_t> CheckedFrames(const std::string& text) {
    std::vector<int32_t> frames;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string head = "Checksum for frame ";
        if (line.rfind(head, 0) == 0) frames.push_back(std::atoi(line.c_str() + head.size()));
    }
    return frames;
}

TEST(SyncTestBackend, RandomInputFillsTheOtherPlayersFromTheCLibraryGenerator) {
    const uint8_t local[3] = {1, 2, 3};
    {
        Game game(1, 3);
        game.session.AddLocalInput(0, local, 3);
        std::srand(5);
        const int first = std::rand();
        std::srand(5);
        uint8_t out[3] = {};
        int32_t flags = -1;
        EXPECT_EQ(game.session.SynchronizeInput(out, 3, &flags), RollbackResult::Ok);
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 3), std::vector<uint8_t>(local, local + 3));
        EXPECT_EQ(std::rand(), first) << "one player: nothing was drawn";
    }
    {
        Game game(3, 3);
        const uint8_t other[3] = {9, 9, 9};
        game.session.AddLocalInput(0, local, 3);
        game.session.AddLocalInput(2, other, 3);
        std::srand(77);
        std::vector<uint8_t> expected(local, local + 3);
        for (int i = 0; i < 6; ++i) expected.push_back(uint8_t(std::rand() & 0xFF));
        std::srand(77);
        std::vector<uint8_t> out(9);
        int32_t flags = -1;
        EXPECT_EQ(game.session.SynchronizeInput(out.data(), 9, &flags), RollbackResult::Ok);
        EXPECT_EQ(out, expected) << "player 1 keeps its input, players 2 and 3 are drawn in order";
        EXPECT_EQ(game.session.SynchronizeInput(out.data(), 8, &flags), RollbackResult::InvalidRequest)
            << "less room than three players' input";
    }
    {
        Game game(2, 2);
        game.session.SetRandomInput(false);
        const uint8_t second[2] = {4, 5};
        game.session.AddLocalInput(1, second, 2);
        EXPECT_EQ(game.session.AddLocalInput(2, second, 2), RollbackResult::PlayerOutOfRange);
        std::vector<uint8_t> out(4, 0xEE);
        int32_t flags = -1;
        game.session.SynchronizeInput(out.data(), 4, &flags);
        EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 4, 5}));
    }
}

TEST(SyncTestBackend, TheConfirmedFrameTrailsByOneAndIsTheFrameCountDuringARerun) {
    Game game(1, 1);
    EXPECT_EQ(game.session.GetCurrentFrame(), 0);
    std::vector<int32_t> duringRerun;
    game.listener.rerun = [&game, &duringRerun] {
        EXPECT_TRUE(game.Backend().RollingBack());
        duringRerun.push_back(game.session.GetCurrentFrame() - game.Backend().Frames().FrameCount());
        game.Frame();
    };
    for (int32_t frame = 1; frame <= 5; ++frame) {
        game.Frame();
        EXPECT_EQ(game.session.GetCurrentFrame(), frame - 1);
        EXPECT_EQ(game.Backend().LastVerified(), frame);
    }
    EXPECT_EQ(duringRerun, (std::vector<int32_t>{0, 0, 0, 0})) << "frames 2 to 5 re-run";
}

TEST(SyncTestBackend, ADeterministicGameRunsAHundredFramesWithNothingReported) {
    Game game(2, 2);
    const uint8_t input[2] = {1, 0};
    testing::internal::CaptureStderr();
    for (int32_t frame = 1; frame <= 100; ++frame) {
        game.session.AddLocalInput(0, input, 2);
        game.Frame();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(game.listener.reruns, 99) << "every frame after the first checked once";
    EXPECT_EQ(game.listener.loads, 99);
    EXPECT_EQ(game.Backend().Frames().FrameCount(), 100);
    EXPECT_TRUE(game.listener.logLabels.empty());
    EXPECT_EQ(game.listener.diffs, 0);
}

TEST(SyncTestBackend, AReRunThatDiffersIsReportedWithBothStatesLoggedAndDiffed) {
    Game game(1, 1);
    game.deterministic = false;
    testing::internal::CaptureStderr();
    game.Frame();
    game.Frame();
    const std::string text = testing::internal::GetCapturedStderr();
    // Frame 1 left the counter at 2 (1 and the outside count 1); frame 2 ran
    // first with outside count 2 (5), again from frame 1 with 3 (6).
    const uint8_t first[5] = {5, 0, 0, 0, 0};
    const uint8_t again[5] = {6, 0, 0, 0, 0};
    EXPECT_EQ(text, "Checksum for frame 2 does not match saved (" +
                        std::to_string(int32_t(Rollback_Checksum(again, 5))) + " != " +
                        std::to_string(int32_t(Rollback_Checksum(first, 5))) + ")\n");
    EXPECT_EQ(game.listener.logLabels, (std::vector<std::string>{"state-original.log", "state-rollback.log"}));
    EXPECT_EQ(game.listener.diffs, 1);
    EXPECT_EQ(game.Backend().LastVerified(), 2) << "the test goes on";
    EXPECT_FALSE(game.Backend().RollingBack());
}

TEST(SyncTestBackend, SyncOnFrameExemptsItsFrameAndTheNext) {
    Game game(1, 1);
    game.deterministic = false;
    testing::internal::CaptureStderr();
    for (int32_t frame = 1; frame <= 10; ++frame) {
        if (game.Backend().Frames().FrameCount() == 4) {
            EXPECT_EQ(game.session.SyncOnFrame(true), RollbackResult::Ok);
        }
        game.Frame();
    }
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CheckedFrames(text), (std::vector<int32_t>{2, 3, 4, 7, 8, 9, 10})) << text;
}

TEST(SyncTestBackend, AReRunThatDoesNotAdvanceReportsTheFrameNumber) {
    Game game(1, 1);
    game.listener.rerun = [] {};
    testing::internal::CaptureStderr();
    game.Frame();
    game.Frame();
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Frame number 1 does not match saved frame number 2\n") << text;
    EXPECT_EQ(game.Backend().LastVerified(), 2);
}

TEST(SyncTestBackend, ItsSavedStatesAreFreedWithIt) {
    Game game(1, 1);
    for (int32_t frame = 1; frame <= 30; ++frame) game.Frame();
    EXPECT_EQ(game.listener.liveBlocks, 2 * SYNC_SAVED_FRAMES) << "a state and an id list a slot";
    game.session.Install(nullptr);
    EXPECT_EQ(game.listener.liveBlocks, 0);
}

}  // namespace
}  // namespace sync_test_backend_test

namespace sync_test_backend_failed_save {
namespace {

using rollback_test::RunFrame;
using rollback_test::TestListener;

// A listener whose saves fail for the saves numbered first to last (1 is
// the first), handing back blocks all the same as a failing save may.
class FailingSaves : public TestListener {
public:
    int32_t first = 0;
    int32_t last = -1;
    bool SaveGameState(uint8_t** bytes, int32_t* size, int32_t** ids, int32_t* count) override {
        TestListener::SaveGameState(bytes, size, ids, count);
        return saves < first || saves > last;
    }
};

// Saves: frame 0, frame 1 (left unchecked), then two a frame: the first
// run's and the re-run's.
TEST(SyncTestBackend, AFailedSaveIsNeverCheckedAsAMatchAndKeepsNoBlock) {
    struct Case {
        int32_t failing;  // the save that fails
        const char* lines;
    };
    const Case cases[] = {
        // Frame 3's first run: neither it nor frame 4, which starts from it, is checked.
        {5, "Frame 3 is not checked: a state could not be saved\n"
            "Frame 4 is not checked: a state could not be saved\n"},
        // Frame 2's re-run: a mismatch; frame 3 starts from no state.
        {4, "Checksum for frame 2 does not match saved (0 != 262146)\n"
            "Frame 3 is not checked: a state could not be saved\n"},
    };
    for (const Case& c : cases) {
        FailingSaves listener;
        {
            RollbackSession session;
            ASSERT_EQ(session.StartSyncTest(&listener, "game", 1, 1, false, false), RollbackResult::Ok);
            const auto frame = [&] { RunFrame(session, 1, [&](const std::vector<uint8_t>&) { ++listener.counter; }); };
            listener.rerun = frame;
            listener.first = listener.last = c.failing;
            session.Poll();
            testing::internal::CaptureStderr();
            for (int32_t i = 0; i < 7; ++i) frame();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines);
            auto* backend = static_cast<SyncTestBackend*>(session.CurrentBackend());
            EXPECT_EQ(backend->LastVerified(), 7);
            for (int32_t i = 0; i < SYNC_SAVED_FRAMES; ++i) {
                const SavedFrame& slot = backend->Frames().Slot(i);
                EXPECT_EQ(slot.state == nullptr, slot.stateSize == 0) << "slot " << i;
            }
        }
        EXPECT_EQ(listener.liveBlocks, 0) << "the failed save's blocks were freed";
    }
}

}  // namespace
}  // namespace sync_test_backend_failed_save
