// The holder through which the engine reaches the running back end: it owns
// the back end and forwards each operation to it, answering NoSession (and
// -1 for GetCurrentFrame) while none is installed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/rollback/backend.h"

class SessionListener;

class RollbackSession {
public:
    RollbackSession();
    ~RollbackSession();
    RollbackSession(const RollbackSession&) = delete;
    RollbackSession& operator=(const RollbackSession&) = delete;

    // Installs a new single-player back end, deleting the previous one.
    RollbackResult StartSinglePlayer(SessionListener* listener, bool manualStart, bool usePrefs);
    // Installs a new sync-test back end the same way; InvalidRequest, with
    // nothing changed, for fewer than 0 players or input bytes outside 0 to
    // GAMEINPUT_BYTES a player.
    RollbackResult StartSyncTest(SessionListener* listener, const char* gameName, int32_t players,
                                 int32_t inputBytes, bool manualStart, bool usePrefs);
    // Installs a back end (null: none), deleting the previous one. A back end
    // replaced while one of its operations runs (the listener re-running a
    // frame runs game code) is deleted once that operation returns.
    void Install(std::unique_ptr<Backend> backend);

    // Poll, then FillStatus with the status record; answers Poll's result.
    RollbackResult Poll();
    RollbackResult AddPlayer(const SessionPlayer* player, int32_t* handle);
    RollbackResult AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size);
    RollbackResult SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags);
    RollbackResult AdvanceFrame();
    RollbackResult SetFrameDelay(int32_t frames);
    RollbackResult SetRandomInput(bool flag);
    RollbackResult SyncOnFrame(bool flag);
    RollbackResult StartGame();
    RollbackResult SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player);
    RollbackResult SetPlayerPrefs(const uint8_t* bytes, int32_t size);
    RollbackResult SetExtraLatency(int32_t milliseconds);
    int32_t GetCurrentFrame();

    Backend* CurrentBackend() const { return backend_.get(); }
    const uint8_t* Status() const { return status_; }

private:
    // Runs one operation of the installed back end, keeping a back end that
    // is replaced meanwhile alive until the outermost operation returns.
    template <class Operation>
    auto Forward(Operation operation, RollbackResult none);

    std::unique_ptr<Backend> backend_;
    uint8_t status_[ROLLBACK_STATUS_BYTES];
    int32_t depth_ = 0;
    std::vector<std::unique_ptr<Backend>> retired_;
};
