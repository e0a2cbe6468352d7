// The sync-test back end, a determinism test on one machine for up to four
// players: after every frame it loads the state saved one frame earlier,
// runs that frame again through the listener with the same inputs, and
// compares the frame number and the checksum reached the second time with
// the first. A difference is written to standard error with both states
// logged and diffed through the listener, and breaks into a debugger when
// one is attached; the test then goes on. Every frame thus runs twice.
// Main thread only.
#pragma once

#include <vector>

#include "runner/rollback/backend.h"
#include "runner/rollback/game_input.h"
#include "runner/rollback/local_session.h"
#include "runner/rollback/sync.h"

class SyncTestBackend final : public Backend {
public:
    // The game name is not used. players must be 0 or more and inputBytes 0
    // to GAMEINPUT_BYTES (RollbackSession::StartSyncTest refuses others).
    SyncTestBackend(SessionListener* listener, const char* gameName, int32_t players, int32_t inputBytes,
                    bool manualStart, bool usePrefs);
    ~SyncTestBackend() override;
    SyncTestBackend(const SyncTestBackend&) = delete;
    SyncTestBackend& operator=(const SyncTestBackend&) = delete;

    RollbackResult Poll() override;
    // Player numbers 1 to players (handle number - 1); PlayerOutOfRange
    // otherwise.
    RollbackResult AddPlayer(const SessionPlayer* player, int32_t* handle) override;
    // ORs the bytes into the player's input for the next frame; NotRunning
    // before the start, PlayerOutOfRange for a handle of no player,
    // InvalidRequest for a size outside 0 to GAMEINPUT_BYTES.
    RollbackResult AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    // Writes inputBytes a player, player after player (the inputs of the
    // first run again during a re-simulation); the first call saves frame 0.
    // InvalidRequest when size is less than players x inputBytes.
    RollbackResult SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    // Saves the new frame and, one frame later, re-runs and checks it.
    RollbackResult AdvanceFrame() override;
    RollbackResult SetRandomInput(bool flag) override;
    // Leaves the frame of the call and the next one unchecked.
    RollbackResult SyncOnFrame(bool flag) override;
    RollbackResult StartGame() override;
    RollbackResult Chat(const char* text, int32_t toPlayer) override;
    RollbackResult SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player) override;
    RollbackResult SetPlayerPrefs(const uint8_t* bytes, int32_t size) override;
    // The frame count less one (at least 0); the count itself during a
    // re-simulation.
    int32_t GetCurrentFrame() override;

    const Sync& Frames() const { return sync_; }
    bool Running() const { return session_.running; }
    bool RollingBack() const { return rollingBack_; }
    int32_t LastVerified() const { return lastVerified_; }

private:
    void KeepSavedState(const SavedFrame& frame);

    SessionListener* listener_;
    Sync sync_;
    int32_t players_;
    int32_t inputBytes_;
    int32_t lastVerified_ = 0;
    int32_t syncFrame_ = -1;
    bool rollingBack_ = false;
    bool randomInput_ = true;
    LocalSession session_;
    std::vector<GameInput> currentInput_;
    std::vector<GameInput> lastInput_;
    int32_t savedFrame_ = 0;
    uint32_t savedChecksum_ = 0;
    uint8_t* savedState_ = nullptr;  // from the memory manager
    int32_t savedStateSize_ = 0;
    std::vector<GameInput> savedLastInput_;
};
