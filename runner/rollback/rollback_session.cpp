// The session holder: forwards, and the replacement of its back end.
#include "runner/rollback/rollback_session.h"

#include <cstring>
#include <type_traits>

#include "runner/rollback/game_input.h"
#include "runner/rollback/single_player_backend.h"
#include "runner/rollback/sync_test_backend.h"

// Until the first Poll with a back end installed, Status gives a record of zeros.
RollbackSession::RollbackSession() { std::memset(status_, 0, sizeof status_); }

RollbackSession::~RollbackSession() = default;

// Operations can nest, because a back end may call the listener, whose game code may call the
// session again; depth_ counts how many are under way.
template <class Operation>
auto RollbackSession::Forward(Operation operation, RollbackResult none) {
    using Result = decltype(operation(*backend_));
    if (!backend_) {
        // The operation's own return type picks the answer. RollbackResult is a distinct type
        // although it is stored as int32_t, so only a plain integer operation gets -1.
        if constexpr (std::is_same_v<Result, int32_t>) {
            return int32_t(-1);
        } else {
            return none;
        }
    }
    // Install may change backend_ during the operation, so the call goes through a pointer taken
    // beforehand.
    Backend* backend = backend_.get();
    ++depth_;
    const Result result = operation(*backend);
    // If Poll raises depth_ to 1 and a nested AdvanceFrame to 2, a back end replaced inside
    // survives the return to 1 and is deleted when Poll brings the count to 0.
    if (--depth_ == 0) retired_.clear();
    return result;
}

void RollbackSession::Install(std::unique_ptr<Backend> backend) {
    // Outside any operation nothing is retired, and the assignment below deletes the old back end
    // at once.
    if (depth_ > 0 && backend_) retired_.push_back(std::move(backend_));
    backend_ = std::move(backend);
}

RollbackResult RollbackSession::StartSinglePlayer(SessionListener* listener, bool manualStart, bool usePrefs) {
    // The new back end is built before Install lets go of the old one, so both exist for a moment.
    Install(std::make_unique<SinglePlayerBackend>(listener, manualStart, usePrefs));
    return RollbackResult::Ok;
}

RollbackResult RollbackSession::StartSyncTest(SessionListener* listener, const char* gameName, int32_t players,
                                              int32_t inputBytes, bool manualStart, bool usePrefs) {
    // Each player's input lives in one record: more bytes would run past it.
    if (players < 0 || inputBytes < 0 || inputBytes > GAMEINPUT_BYTES) return RollbackResult::InvalidRequest;
    Install(std::make_unique<SyncTestBackend>(listener, gameName, players, inputBytes, manualStart, usePrefs));
    return RollbackResult::Ok;
}

RollbackResult RollbackSession::Poll() {
    return Forward(
        [this](Backend& b) {
            const RollbackResult result = b.Poll();
            // Filled from the back end that was polled, even if Poll led to its replacement;
            // running inside the same operation keeps it alive for this call. Without a back end,
            // status_ keeps its last contents.
            b.FillStatus(status_);
            return result;
        },
        RollbackResult::NoSession);
}

// The lambda takes the arguments by reference, which holds because Forward runs it before
// returning.
#define ROLLBACK_FORWARD(call) Forward([&](Backend& b) { return b.call; }, RollbackResult::NoSession)

RollbackResult RollbackSession::AddPlayer(const SessionPlayer* player, int32_t* handle) {
    return ROLLBACK_FORWARD(AddPlayer(player, handle));
}
RollbackResult RollbackSession::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) {
    return ROLLBACK_FORWARD(AddLocalInput(handle, bytes, size));
}
RollbackResult RollbackSession::SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) {
    return ROLLBACK_FORWARD(SynchronizeInput(out, size, disconnectFlags));
}
RollbackResult RollbackSession::AdvanceFrame() { return ROLLBACK_FORWARD(AdvanceFrame()); }
RollbackResult RollbackSession::SetFrameDelay(int32_t frames) { return ROLLBACK_FORWARD(SetFrameDelay(frames)); }
RollbackResult RollbackSession::SetRandomInput(bool flag) { return ROLLBACK_FORWARD(SetRandomInput(flag)); }
RollbackResult RollbackSession::SyncOnFrame(bool flag) { return ROLLBACK_FORWARD(SyncOnFrame(flag)); }
RollbackResult RollbackSession::StartGame() { return ROLLBACK_FORWARD(StartGame()); }
RollbackResult RollbackSession::SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player) {
    return ROLLBACK_FORWARD(SetPlayerPrefsFor(bytes, size, player));
}
RollbackResult RollbackSession::SetPlayerPrefs(const uint8_t* bytes, int32_t size) {
    return ROLLBACK_FORWARD(SetPlayerPrefs(bytes, size));
}
RollbackResult RollbackSession::SetExtraLatency(int32_t milliseconds) {
    return ROLLBACK_FORWARD(SetExtraLatency(milliseconds));
}
// The call yields an int32_t, so without a back end Forward answers -1 and ignores the NoSession
// passed by the macro.
int32_t RollbackSession::GetCurrentFrame() { return ROLLBACK_FORWARD(GetCurrentFrame()); }

#undef ROLLBACK_FORWARD
