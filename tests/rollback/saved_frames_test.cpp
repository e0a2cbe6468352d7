// Saved frames: the ring cleared at construction, saving through the
// listener with the checksum of the bytes, loading back, the reuse of a slot
// 22 frames on, the two assertions of a load (the message and the non-zero
// exit), the input record's checks and the queues of a configuration with
// players.
#include <gtest/gtest.h>

#include <string>

#include "runner/rollback/checksum.h"
#include "runner/rollback/game_input.h"
#include "runner/rollback/sync.h"
#include "tests/rollback/test_listener.h"

namespace saved_frames_test {
namespace {

using rollback_test::TestListener;

// The report of a failed assertion, with any file and line of ours.
std::string AssertionReport(const std::string& expression) {
    // The result is a regular expression, so callers must escape special characters in the
    // expression, as the "\\*" below does. The text on both sides pins it: "new_size" does not
    // match a report of "new_size > 0", because " @ " has to follow directly.
    return "Assertion: " + expression + " @ [^ ]+:[0-9]+ \\(pid:[0-9]+\\)";
}

// The configuration holds the listener's address, and a Sync frees its slots through it when
// destroyed. Each test therefore declares the listener before the Sync.
SyncConfig Config(TestListener& listener, int32_t players = 0, int32_t inputBytes = 0) {
    SyncConfig config;
    config.listener = &listener;
    config.predictionFrames = 8;
    config.players = players;
    config.inputBytes = inputBytes;
    return config;
}

TEST(SavedFrames, TheRingStartsClearWithNoHeadAndFrameZero) {
    TestListener listener;
    Sync sync(nullptr);
    sync.Init(Config(listener));
    EXPECT_EQ(sync.Head(), -1);
    EXPECT_EQ(sync.FrameCount(), 0);
    EXPECT_EQ(sync.MaxPredictionFrames(), 8);
    EXPECT_EQ(sync.InputQueues(), nullptr) << "no players, no queues";
    for (int32_t i = 0; i < SYNC_SAVED_FRAMES; ++i) {
        const SavedFrame& slot = sync.Slot(i);
        EXPECT_TRUE(slot.state == nullptr && slot.stateSize == 0 && slot.ids == nullptr && slot.idCount == 0 &&
                    slot.frame == 0 && slot.checksum == 0)
            << "slot " << i;
    }
}

TEST(SavedFrames, AFrameIsSavedWithItsChecksumAndLoadedBack) {
    TestListener listener;
    {
        // The inner block ends the Sync while the listener is still alive, so the blocks left over
        // can be counted afterwards.
        Sync sync(nullptr);
        sync.Init(Config(listener));
        listener.counter = 7;
        // Frame 0 needs this explicit save. Each IncrementFrame below moves on and then saves,
        // which is why the counter is set before it: frames 0 to 3 hold 7, 17, 27 and 37, in four
        // saves.
        sync.SaveCurrentFrame();
        for (int32_t frame = 1; frame <= 3; ++frame) {
            listener.counter = 7 + frame * 10;
            sync.IncrementFrame();
        }
        EXPECT_EQ(listener.saves, 4);
        EXPECT_EQ(sync.FrameCount(), 3);
        EXPECT_EQ(sync.Head(), 3);
        const SavedFrame& last = sync.GetLastSavedFrame();
        EXPECT_EQ(last.frame, 3);
        EXPECT_EQ(last.stateSize, 4);
        EXPECT_EQ(last.idCount, 1);
        EXPECT_EQ(last.checksum, Rollback_Checksum(last.state, last.stateSize));

        // The counter goes from 37 back to 17, and the frame count and the head both return to 1.
        // Frames 2 and 3 stay allocated, so the eight blocks remain.
        sync.LoadFrame(1);
        EXPECT_EQ(listener.loads, 1);
        EXPECT_EQ(listener.counter, 17);
        EXPECT_EQ(sync.FrameCount(), 1);
        EXPECT_EQ(sync.Head(), 1);
        EXPECT_EQ(sync.GetLastSavedFrame().frame, 1);
        EXPECT_EQ(listener.liveBlocks, 8) << "four states and their id lists";
    }
    EXPECT_EQ(listener.liveBlocks, 0) << "the destructor frees every slot through the listener";
}

TEST(SavedFrames, FrameTwentyTwoReusesTheSlotOfFrameZero) {
    TestListener listener;
    Sync sync(nullptr);
    sync.Init(Config(listener));
    sync.SaveCurrentFrame();
    // Frames 0 to 21 fill 22 slots with two blocks each, 44 in all.
    for (int32_t frame = 1; frame <= 21; ++frame) sync.IncrementFrame();
    EXPECT_EQ(listener.liveBlocks, 44);
    // Frame 22 falls on slot 0 (22 mod 22), where two blocks are freed and two are made.
    sync.IncrementFrame();
    EXPECT_EQ(listener.liveBlocks, 44) << "the old state and list of slot 0 were freed";
    EXPECT_EQ(sync.Slot(0).frame, 22);
    sync.LoadFrame(1);
    EXPECT_EQ(sync.FrameCount(), 1) << "21 frames back is still there";
    // In this style the child process runs the test again from its start up to the death test, so
    // the ring is built anew there. The failed load does not touch the Sync of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sync.LoadFrame(0), testing::ExitedWithCode(1), AssertionReport("state->frame == frame"));
}

TEST(SavedFrames, LoadingFrameZeroOfAFreshRingFailsTheStateCheck) {
    TestListener listener;
    Sync sync(nullptr);
    sync.Init(Config(listener));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A cleared slot carries frame 0, so the frame comparison passes here and only the missing
    // state stops the load.
    EXPECT_EXIT(sync.LoadFrame(0), testing::ExitedWithCode(1), AssertionReport("state->state && state->state_size"));
    // The slots are empty too, yet the report names the frame, so the frame is compared before the
    // state.
    EXPECT_EXIT(sync.LoadFrame(-3), testing::ExitedWithCode(1), AssertionReport("state->frame == frame"))
        << "a negative frame has a slot but is never in it";
}

TEST(SavedFrames, AnInputRecordTakesOneToThirtyBytes) {
    GameInput input{};
    const uint8_t source[GAMEINPUT_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                             16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    // Stale bytes make the clearing visible: without it bits[3] would still be 0xEE after a 3-byte
    // Init.
    std::memset(input.bits, 0xEE, sizeof input.bits);
    input.Init(source, 3);
    EXPECT_EQ(input.frame, -1);
    EXPECT_EQ(input.size, 3);
    EXPECT_EQ(input.bits[2], 3);
    EXPECT_EQ(input.bits[3], 0) << "the rest cleared";
    input.Init(source, GAMEINPUT_BYTES);
    EXPECT_EQ(input.bits[GAMEINPUT_BYTES - 1], 30);
    // A null source is accepted and gives a cleared record; bits[0] was 1 from the call before.
    input.Init(nullptr, 5);
    EXPECT_EQ(input.bits[0], 0);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Refused {
        int32_t size;
        const char* report;
    };
    // Each size meets a different check. 0 stops at the plain test for non-zero, 31 exceeds the
    // limit of 30, and -1 passes both of those and fails the test for a positive size.
    for (const Refused& r : {Refused{0, "new_size"},
                             Refused{31, "new_size <= GAMEINPUT_MAX_BYTES \\* GAMEINPUT_MAX_PLAYERS"},
                             Refused{-1, "new_size > 0"}}) {
        EXPECT_EXIT(input.Init(source, r.size), testing::ExitedWithCode(1), AssertionReport(r.report))
            << r.size;
    }
}

TEST(SavedFrames, AConfigurationWithPlayersMakesAQueueEach) {
    TestListener listener;
    Sync sync(nullptr);
    sync.Init(Config(listener, 2, 3));
    // The queues belong to the Sync and are replaced by its next Init, so this pointer must not be
    // used after that.
    const InputQueue* queues = sync.InputQueues();
    ASSERT_NE(queues, nullptr);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(queues[i].player, i);
        EXPECT_TRUE(queues[i].firstFrame);
        // An unused entry is marked -1, since 0 is a real frame number.
        for (int32_t frame : queues[i].frames) EXPECT_EQ(frame, -1);
        for (int32_t count : queues[i].counts) EXPECT_EQ(count, 0);
        // The sizes come from the 3 input bytes of the configuration.
        EXPECT_EQ(queues[i].inputs[0].size, 3);
        EXPECT_EQ(queues[i].inputs[INPUT_QUEUE_LENGTH - 1].frame, -1);
        EXPECT_EQ(queues[i].prediction.size, 3);
    }
    sync.Init(Config(listener));
    EXPECT_EQ(sync.InputQueues(), nullptr) << "Init replaces the queues";
}

}  // namespace
}  // namespace saved_frames_test
