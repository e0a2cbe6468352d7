// What the single-player and the sync-test back ends share, run on both: the
// start (at once, manual, after preferences), chat and preference events,
// players and local input; then the single player's own frames and input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/rollback/rollback_session.h"
#include "runner/rollback/single_player_backend.h"
#include "tests/rollback/test_listener.h"

namespace local_backends_test {
namespace {

using rollback_test::TestListener;

// One way to start a session. The tests loop over these, so each shared expectation is checked on
// both back ends, and name tells in a failure which one broke it.
struct Kind {
    const char* name;
    std::function<void(RollbackSession&, TestListener&, bool manualStart, bool usePrefs)> start;
};

const Kind kKinds[] = {
    {"single player", [](RollbackSession& s, TestListener& l, bool m, bool p) { s.StartSinglePlayer(&l, m, p); }},
    {"sync test", [](RollbackSession& s, TestListener& l, bool m, bool p) { s.StartSyncTest(&l, "g", 1, 2, m, p); }},
};

// Counts over everything the listener has received so far, so a start that is sent twice shows as
// 2.
int32_t RunningEvents(const TestListener& listener) {
    int32_t count = 0;
    for (const SessionEvent& event : listener.events) count += event.code == SESSION_EVENT_RUNNING ? 1 : 0;
    return count;
}

TEST(LocalBackends, PollStartsAtOnceOrAfterAManualStartAndSendsTheStartOnce) {
    for (const Kind& kind : kKinds) {
        for (const bool manual : {false, true}) {
            // A fresh pair for each pass, so no events carry over. The listener is declared first
            // and so outlives the session that was given its address.
            TestListener listener;
            RollbackSession session;
            kind.start(session, listener, manual, false);
            EXPECT_EQ(session.Poll(), RollbackResult::Ok);
            EXPECT_EQ(RunningEvents(listener), manual ? 0 : 1) << kind.name << (manual ? ", manual" : "");
            // In the manual case this is what lets the next Poll send the start. Otherwise the
            // game already runs, and the call must succeed without a second start event.
            EXPECT_EQ(session.StartGame(), RollbackResult::Ok);
            EXPECT_EQ(session.Poll(), RollbackResult::Ok);
            EXPECT_EQ(session.Poll(), RollbackResult::Ok);
            EXPECT_EQ(RunningEvents(listener), 1) << kind.name;
        }
    }
}

TEST(LocalBackends, PreferencesComeBeforeTheStartAndHoldAtMost800Bytes) {
    // One byte over the limit, so the same buffer serves the refused 801 and the accepted 800.
    const std::vector<uint8_t> prefs(801, 0x5A);
    for (const Kind& kind : kKinds) {
        TestListener listener;
        RollbackSession session;
        kind.start(session, listener, false, true);
        // While preferences are awaited, an explicit start is refused, whereas Poll below succeeds
        // and merely holds the start back.
        EXPECT_EQ(session.StartGame(), RollbackResult::InvalidRequest) << kind.name << ": no preferences yet";
        EXPECT_EQ(session.Poll(), RollbackResult::Ok);
        EXPECT_EQ(RunningEvents(listener), 0) << kind.name << ": waits for its preferences";
        EXPECT_EQ(session.SetPlayerPrefs(prefs.data(), 801), RollbackResult::TooLarge) << kind.name;
        // A negative size gets the same result as one that is too large, not InvalidRequest.
        EXPECT_EQ(session.SetPlayerPrefs(prefs.data(), -1), RollbackResult::TooLarge) << kind.name;
        EXPECT_TRUE(listener.events.empty()) << kind.name << ": a refusal sends nothing";
        EXPECT_EQ(session.SetPlayerPrefs(prefs.data(), 800), RollbackResult::Ok) << kind.name;
        // The event arrives from within SetPlayerPrefs, with no Poll in between.
        ASSERT_EQ(listener.events.size(), 1u) << kind.name;
        const SessionEvent& event = listener.events[0];
        EXPECT_EQ(event.code, SESSION_EVENT_PREFS);
        // For preferences, a is the player and b the number of bytes. The first and last byte are
        // then compared to show that the whole block came through.
        EXPECT_EQ(event.a, 0);
        EXPECT_EQ(event.b, 800);
        EXPECT_EQ(event.data[0], 0x5A);
        EXPECT_EQ(event.data[799], 0x5A);
        EXPECT_EQ(session.StartGame(), RollbackResult::Ok) << kind.name;
        session.Poll();
        EXPECT_EQ(RunningEvents(listener), 1) << kind.name;
        EXPECT_EQ(session.SetPlayerPrefs(prefs.data(), 10), RollbackResult::InvalidRequest)
            << kind.name << ": not once running";
    }
    // Preferences are refused here even though the game has not started yet, because the session
    // was started without them.
    for (const Kind& kind : kKinds) {
        TestListener listener;
        RollbackSession session;
        kind.start(session, listener, false, false);
        EXPECT_EQ(session.SetPlayerPrefs(prefs.data(), 10), RollbackResult::InvalidRequest)
            << kind.name << ": without preferences asked for";
    }
}

TEST(LocalBackends, PreferencesForAPlayerAreTheSyncTestsOnly) {
    const uint8_t prefs[3] = {1, 2, 3};
    TestListener listener;
    RollbackSession session;
    // Preferences are switched on, so the refusal below comes from the back end and not from a
    // missing setting.
    session.StartSinglePlayer(&listener, false, true);
    EXPECT_EQ(session.SetPlayerPrefsFor(prefs, 3, 0), RollbackResult::Unsupported);
    // The same session is started again on the other back end with the same listener. The single
    // event counted below also shows that the refused call sent nothing.
    session.StartSyncTest(&listener, "g", 3, 1, false, true);
    EXPECT_EQ(session.SetPlayerPrefsFor(prefs, 3, 2), RollbackResult::Ok);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].a, 2);
    EXPECT_EQ(listener.events[0].b, 3);
    EXPECT_EQ(listener.events[0].data[2], 3);
}

TEST(LocalBackends, ChatSendsTheTextCutTo128Bytes) {
    const std::string longText(200, 'x');
    for (const Kind& kind : kKinds) {
        TestListener listener;
        RollbackSession session;
        kind.start(session, listener, false, false);
        // Chat is called on the back end itself and reports at once: the session has not been
        // polled or started here.
        Backend* backend = session.CurrentBackend();
        EXPECT_EQ(backend->Chat(longText.c_str(), -1), RollbackResult::Ok);
        EXPECT_EQ(backend->Chat("hi", 2), RollbackResult::Ok);
        ASSERT_EQ(listener.events.size(), 2u) << kind.name;
        const SessionEvent& cut = listener.events[0];
        EXPECT_EQ(cut.code, SESSION_EVENT_CHAT);
        EXPECT_EQ(cut.a, 0);
        EXPECT_EQ(cut.b, -1);
        // Building the string from a plain pointer stops at the first zero byte, so equality also
        // proves that a terminator follows the 128th character.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut.data)), std::string(128, 'x')) << kind.name;
        EXPECT_EQ(listener.events[1].b, 2);
        EXPECT_STREQ(reinterpret_cast<const char*>(listener.events[1].data), "hi");
    }
}

TEST(LocalBackends, PlayersAndLocalInputAreChecked) {
    // As long as the largest size passed below, so even the refused call points at real memory.
    const uint8_t input[31] = {};
    for (const Kind& kind : kKinds) {
        TestListener listener;
        RollbackSession session;
        kind.start(session, listener, false, false);
        // A value no player gets, so the 0 expected below must have been written by AddPlayer.
        int32_t handle = -7;
        const SessionPlayer first{0, 1};
        const SessionPlayer second{1, 2};
        EXPECT_EQ(session.AddPlayer(&first, &handle), RollbackResult::Ok) << kind.name;
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(session.AddPlayer(&second, &handle), RollbackResult::PlayerOutOfRange) << kind.name;
        EXPECT_EQ(session.AddLocalInput(0, input, 2), RollbackResult::NotRunning) << kind.name << ": before the start";
        // With neither a manual start nor preferences, a single Poll is enough to get the game
        // running.
        session.Poll();
        EXPECT_EQ(session.AddLocalInput(0, input, 2), RollbackResult::Ok) << kind.name;
        // 31 bytes is one more than the 240 bits an input definition may take.
        EXPECT_EQ(session.AddLocalInput(0, input, 31), RollbackResult::InvalidRequest) << kind.name;
        EXPECT_EQ(session.AddLocalInput(0, input, -1), RollbackResult::InvalidRequest) << kind.name;
    }
}

TEST(SinglePlayerBackend, HandsTheLocalInputBackAndCountsFrames) {
    TestListener listener;
    RollbackSession session;
    session.StartSinglePlayer(&listener, false, false);
    session.Poll();
    // The frame number stays at -1 until the first AdvanceFrame, which makes it 0.
    EXPECT_EQ(session.GetCurrentFrame(), -1);
    const uint8_t first[3] = {0x01, 0x10, 0x00};
    const uint8_t second[3] = {0x02, 0x10, 0x80};
    EXPECT_EQ(session.AddLocalInput(5, first, 3), RollbackResult::Ok) << "the handle is not used";
    // The second input is merged into the first bit by bit: 0x01 | 0x02 = 0x03, 0x10 | 0x10 = 0x10
    // and 0x00 | 0x80 = 0x80.
    EXPECT_EQ(session.AddLocalInput(0, second, 3), RollbackResult::Ok);
    // The filler makes untouched bytes visible: out[3] lies beyond the 3 bytes asked for and must
    // keep its 0xEE.
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int32_t flags = -1;
    EXPECT_EQ(session.SynchronizeInput(out, 3, &flags), RollbackResult::Ok);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(out[0], 0x03) << "the inputs of a frame are ORed";
    EXPECT_EQ(out[1], 0x10);
    EXPECT_EQ(out[2], 0x80);
    EXPECT_EQ(out[3], 0xEE) << "size bytes only";
    // out holds just 4 bytes, so the size has to be refused before anything is copied.
    EXPECT_EQ(session.SynchronizeInput(out, 31, &flags), RollbackResult::InvalidRequest);
    EXPECT_EQ(session.AdvanceFrame(), RollbackResult::Ok);
    EXPECT_EQ(session.GetCurrentFrame(), 0);
    // out still holds the last frame's bytes, so reading zeros means they were written and not
    // just left alone.
    EXPECT_EQ(session.SynchronizeInput(out, 3, &flags), RollbackResult::Ok);
    EXPECT_EQ(out[0] | out[1] | out[2], 0) << "the input is cleared with each frame";
    EXPECT_EQ(session.SyncOnFrame(true), RollbackResult::Ok);
    EXPECT_EQ(session.SetRandomInput(true), RollbackResult::Unsupported);
    EXPECT_EQ(listener.saves, 0) << "no rollback: nothing is saved";
}

}  // namespace
}  // namespace local_backends_test
