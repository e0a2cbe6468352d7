// The session holder and the back-end contract: every forward without a back
// end, the base answer of every slot a back end leaves alone, Poll's result
// kept across FillStatus, and the replacement of a back end (deleted at once,
// or once its running operation returns).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "runner/rollback/backend.h"
#include "runner/rollback/rollback_session.h"
#include "runner/rollback/single_player_backend.h"
#include "tests/rollback/test_listener.h"

namespace rollback_session_test {
namespace {

using rollback_test::TestListener;

// A back end with only the operations a back end must provide.
class BareBackend : public Backend {
public:
    // The flag belongs to the test and must outlive this object, because the destructor writes
    // through the pointer. With the default null, destruction leaves no trace.
    explicit BareBackend(bool* deleted = nullptr) : deleted_(deleted) {}
    ~BareBackend() override {
        if (deleted_ != nullptr) *deleted_ = true;
    }
    // These three answer Ok without reading or writing their arguments. Everything else is
    // inherited, so a call to any other slot shows what the base class answers.
    RollbackResult AddPlayer(const SessionPlayer*, int32_t*) override { return RollbackResult::Ok; }
    RollbackResult AddLocalInput(int32_t, const uint8_t*, int32_t) override { return RollbackResult::Ok; }
    RollbackResult SynchronizeInput(uint8_t*, int32_t, int32_t*) override { return RollbackResult::Ok; }

private:
    bool* deleted_;
};

// The call gives a plain int32_t so that the operations answering a RollbackResult and
// GetCurrentFrame, which answers a number, fit in one list. The name serves the failure message
// and also picks the expected value.
struct Forward {
    const char* name;
    std::function<int32_t(RollbackSession&)> call;
};

std::vector<Forward> Forwards() {
    // Static because the returned lambdas use these after the function has ended. A [=] lambda
    // does not copy static variables. As locals they would be captured as const copies, which
    // could not be passed where a writable pointer is wanted.
    static uint8_t bytes[4];
    static int32_t word;
    static const SessionPlayer player{0, 1};
    auto r = [](RollbackResult result) { return int32_t(result); };
    return {
        {"Poll", [=](RollbackSession& s) { return r(s.Poll()); }},
        {"AddPlayer", [=](RollbackSession& s) { return r(s.AddPlayer(&player, &word)); }},
        {"AddLocalInput", [=](RollbackSession& s) { return r(s.AddLocalInput(0, bytes, 1)); }},
        {"SynchronizeInput", [=](RollbackSession& s) { return r(s.SynchronizeInput(bytes, 1, &word)); }},
        {"AdvanceFrame", [=](RollbackSession& s) { return r(s.AdvanceFrame()); }},
        {"SetFrameDelay", [=](RollbackSession& s) { return r(s.SetFrameDelay(2)); }},
        {"SetRandomInput", [=](RollbackSession& s) { return r(s.SetRandomInput(true)); }},
        {"SyncOnFrame", [=](RollbackSession& s) { return r(s.SyncOnFrame(true)); }},
        {"StartGame", [=](RollbackSession& s) { return r(s.StartGame()); }},
        {"SetPlayerPrefsFor", [=](RollbackSession& s) { return r(s.SetPlayerPrefsFor(bytes, 1, 0)); }},
        {"SetPlayerPrefs", [=](RollbackSession& s) { return r(s.SetPlayerPrefs(bytes, 1)); }},
        {"SetExtraLatency", [=](RollbackSession& s) { return r(s.SetExtraLatency(20)); }},
        {"GetCurrentFrame", [=](RollbackSession& s) { return s.GetCurrentFrame(); }},
    };
}

// Nothing is installed here, so each answer comes from the session itself. Twelve of the thirteen
// entries must give 1, and GetCurrentFrame must give -1.
TEST(RollbackSession, EveryForwardWithoutABackEndAnswersNoSession) {
    RollbackSession session;
    for (const Forward& forward : Forwards()) {
        // The exception is found by its text, so renaming that entry in Forwards() would make this
        // line expect 1 for it.
        const int32_t expected = std::strcmp(forward.name, "GetCurrentFrame") == 0 ? -1 : 1;
        EXPECT_EQ(forward.call(session), expected) << forward.name;
    }
}

// The slots are called on the back end directly, without a session, so no other call, such as the
// FillStatus that follows a session's Poll, can mix into the answers.
TEST(RollbackSession, ABackEndAnswersTheBaseForEverySlotItLeavesAlone) {
    BareBackend backend;
    uint8_t status[ROLLBACK_STATUS_BYTES];
    // A non-zero pattern shows both kinds of unwanted write: a base FillStatus that cleared the
    // record would go unnoticed in a buffer of zeros.
    std::memset(status, 0xA5, sizeof status);
    const uint8_t bytes[1] = {1};
    struct Slot {
        const char* name;
        RollbackResult result;
        RollbackResult expected;
    };
    // The calls run in order while this array is being initialized, and the loop below only
    // compares. The three operations BareBackend overrides are left out, since their answers would
    // not be the base's.
    const Slot slots[] = {
        {"1 Poll", backend.Poll(), RollbackResult::Ok},
        {"5 AdvanceFrame", backend.AdvanceFrame(), RollbackResult::Ok},
        {"6", backend.Reserved6(), RollbackResult::Ok},
        {"7", backend.Reserved7(), RollbackResult::Ok},
        {"8 SetFrameDelay", backend.SetFrameDelay(3), RollbackResult::Unsupported},
        {"9", backend.Reserved9(), RollbackResult::Unsupported},
        {"10", backend.Reserved10(), RollbackResult::Unsupported},
        {"11", backend.Reserved11(), RollbackResult::Unsupported},
        {"12 SetRandomInput", backend.SetRandomInput(true), RollbackResult::Unsupported},
        {"13 SyncOnFrame", backend.SyncOnFrame(true), RollbackResult::Unsupported},
        {"14 StartGame", backend.StartGame(), RollbackResult::Unsupported},
        {"15 Chat", backend.Chat("hello", -1), RollbackResult::Unsupported},
        {"16 SetPlayerPrefsFor", backend.SetPlayerPrefsFor(bytes, 1, 0), RollbackResult::Unsupported},
        {"17 SetPlayerPrefs", backend.SetPlayerPrefs(bytes, 1), RollbackResult::Unsupported},
        {"18", backend.Reserved18(), RollbackResult::Unsupported},
        {"19 SetExtraLatency", backend.SetExtraLatency(40), RollbackResult::Unsupported},
    };
    for (const Slot& slot : slots) EXPECT_EQ(slot.result, slot.expected) << "slot " << slot.name;
    // This slot and FillStatus stand outside the table because neither answers a RollbackResult.
    EXPECT_EQ(backend.GetCurrentFrame(), -1) << "slot 20";
    backend.FillStatus(status);
    for (uint8_t byte : status) ASSERT_EQ(byte, 0xA5) << "slot 21 fills nothing";
}

// A back end whose Poll answers a result of its own and whose FillStatus
// writes the record.
class StatusBackend : public BareBackend {
public:
    // Counts the calls and is also the byte FillStatus writes, so the record tells how many polls
    // had run when it was last filled.
    int32_t polls = 0;
    RollbackResult Poll() override {
        ++polls;
        return RollbackResult::NotRunning;
    }
    // After the first Poll each byte is 1, after the second 2. Were the status filled before the
    // poll, two rounds would leave 1 in the record.
    void FillStatus(uint8_t* status) override { std::memset(status, polls, ROLLBACK_STATUS_BYTES); }
};

TEST(RollbackSession, PollAnswersTheBackEndsResultAfterFillingTheStatus) {
    RollbackSession session;
    for (int i = 0; i < ROLLBACK_STATUS_BYTES; ++i) ASSERT_EQ(session.Status()[i], 0) << "zeroed at creation";
    auto backend = std::make_unique<StatusBackend>();
    // Taken before the move, which leaves the unique_ptr null. The pointer stays usable only while
    // the session keeps this back end.
    StatusBackend* installed = backend.get();
    session.Install(std::move(backend));
    // FillStatus returns nothing and runs after Poll, so the session has to keep the poll's result
    // across it. NotRunning is used because a plain Ok could not be told from a default.
    EXPECT_EQ(session.Poll(), RollbackResult::NotRunning);
    EXPECT_EQ(session.Poll(), RollbackResult::NotRunning);
    EXPECT_EQ(installed->polls, 2);
    // Checking the first and the last byte shows that the whole record was written, by the second
    // poll.
    EXPECT_EQ(session.Status()[0], 2);
    EXPECT_EQ(session.Status()[ROLLBACK_STATUS_BYTES - 1], 2);
}

TEST(RollbackSession, StartingABackEndDeletesThePreviousAndTheLocalBackEndsLeaveTheStatusAlone) {
    // Declared before the session, so it is destroyed after it and stays valid for the back ends
    // that were given its address.
    TestListener listener;
    RollbackSession session;
    bool deleted = false;
    session.Install(std::make_unique<BareBackend>(&deleted));
    EXPECT_EQ(session.StartSinglePlayer(&listener, false, false), RollbackResult::Ok);
    // No operation of the old back end is running at this point, so it has to be gone by the time
    // StartSinglePlayer returns.
    EXPECT_TRUE(deleted);
    EXPECT_EQ(session.GetCurrentFrame(), -1) << "a single player before its first frame";
    EXPECT_EQ(session.Poll(), RollbackResult::Ok);
    EXPECT_EQ(session.StartSyncTest(&listener, "game", 2, 2, false, false), RollbackResult::Ok);
    EXPECT_EQ(session.GetCurrentFrame(), 0) << "a fresh sync test";
    EXPECT_EQ(session.Poll(), RollbackResult::Ok);
    // Both local back ends have been polled by now, so a non-zero byte written by either one would
    // show here.
    for (int i = 0; i < ROLLBACK_STATUS_BYTES; ++i) ASSERT_EQ(session.Status()[i], 0);
}

TEST(RollbackSession, ASyncTestWhoseInputWouldNotFitItsRecordsIsRefused) {
    TestListener listener;
    RollbackSession session;
    bool deleted = false;
    session.Install(std::make_unique<BareBackend>(&deleted));
    // Kept only to compare identities: a refused start must leave this very object in place.
    Backend* before = session.CurrentBackend();
    struct Refused {
        int32_t players;
        int32_t inputBytes;
    };
    // The cases are one byte too many per player, far too many for a single player, a negative
    // size and a negative player count.
    for (const Refused& r : {Refused{2, 31}, Refused{1, 1000}, Refused{2, -1}, Refused{-1, 2}}) {
        EXPECT_EQ(session.StartSyncTest(&listener, "game", r.players, r.inputBytes, false, false),
                  RollbackResult::InvalidRequest)
            << r.players << " players, " << r.inputBytes << " bytes";
        EXPECT_EQ(session.CurrentBackend(), before) << "nothing installed, nothing deleted";
    }
    EXPECT_FALSE(deleted);
    // The limit is per player: 4 players of 30 bytes make 120 in all and pass, while 2 players of
    // 31 make 62 and are refused. This start also shows that the flag does change once a
    // replacement succeeds.
    EXPECT_EQ(session.StartSyncTest(&listener, "game", 4, 30, false, false), RollbackResult::Ok);
    EXPECT_TRUE(deleted);
}

// A back end that replaces itself in the middle of its advance (as game code
// run by the listener could) and then reads its own state.
class SelfReplacingBackend : public BareBackend {
public:
    explicit SelfReplacingBackend(RollbackSession& session, TestListener& listener)
        : session_(session), listener_(listener) {}
    RollbackResult AdvanceFrame() override {
        // From here on the session holds another back end, while this object's method is still
        // running.
        session_.StartSinglePlayer(&listener_, false, false);
        // Touches a member after the replacement. Had the session deleted this object at once,
        // this would be a use of freed memory.
        ++advances_;
        // Ok is given for the first advance only, so both a spoiled counter and a second call to
        // this object show up as Unsupported.
        return advances_ == 1 ? RollbackResult::Ok : RollbackResult::Unsupported;
    }

private:
    RollbackSession& session_;
    TestListener& listener_;
    int32_t advances_ = 0;
};

TEST(RollbackSession, ABackEndReplacedDuringItsOwnOperationLivesUntilItReturns) {
    TestListener listener;
    RollbackSession session;
    session.Install(std::make_unique<SelfReplacingBackend>(session, listener));
    EXPECT_EQ(session.AdvanceFrame(), RollbackResult::Ok);
    EXPECT_NE(dynamic_cast<SinglePlayerBackend*>(session.CurrentBackend()), nullptr);
    // The old back end would count to 2 and answer Unsupported here, so Ok can only come from the
    // new one.
    EXPECT_EQ(session.AdvanceFrame(), RollbackResult::Ok) << "the new back end answers now";
    // A single player stands at -1 before its first frame, so one advance brings it to 0.
    EXPECT_EQ(session.GetCurrentFrame(), 0);
}

}  // namespace
}  // namespace rollback_session_test
