// The single-player back end: one local player and no rollback. The local
// input is handed straight back as the synchronised input, and frames are
// counted. Main thread only.
#pragma once

#include "runner/rollback/backend.h"
#include "runner/rollback/game_input.h"
#include "runner/rollback/local_session.h"

class SinglePlayerBackend final : public Backend {
public:
    SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usePrefs);

    RollbackResult Poll() override;
    // Player number 1 only (handle 0); PlayerOutOfRange otherwise.
    RollbackResult AddPlayer(const SessionPlayer* player, int32_t* handle) override;
    // ORs the bytes into the frame's input (the handle is not used);
    // NotRunning before the start, InvalidRequest for a size outside 0 to
    // GAMEINPUT_BYTES.
    RollbackResult AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
    // Copies size bytes of the frame's input out; InvalidRequest for a size
    // outside 0 to GAMEINPUT_BYTES.
    RollbackResult SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
    // The next frame; the input is cleared.
    RollbackResult AdvanceFrame() override;
    RollbackResult SyncOnFrame(bool flag) override;
    RollbackResult StartGame() override;
    RollbackResult Chat(const char* text, int32_t toPlayer) override;
    RollbackResult SetPlayerPrefs(const uint8_t* bytes, int32_t size) override;
    // The frame count, -1 before the first frame.
    int32_t GetCurrentFrame() override;

    bool Running() const { return session_.running; }

private:
    LocalSession session_;
    int32_t frame_ = -1;
    GameInput input_ = {};
};
