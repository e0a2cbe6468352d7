// The rollback session as the engine sees it: a back end takes players and
// local input, hands out the synchronised input of every player and is told
// when a frame has advanced. This header is the contract of a back end; the
// two of this runner are SinglePlayerBackend and SyncTestBackend.
#pragma once

#include <cstdint>

#include "runner/rollback/rollback_types.h"

// The size of the status record a back end may fill after each poll.
constexpr int32_t ROLLBACK_STATUS_BYTES = 64;

// Twenty-two operations in this order. A back end must provide AddPlayer,
// AddLocalInput and SynchronizeInput; every other operation has the base
// answer written beside it (Ok for Poll, AdvanceFrame and the two unnamed
// slots after it, Unsupported for SetFrameDelay to SetExtraLatency, -1 for
// GetCurrentFrame; FillStatus does nothing). The unnamed slots have no
// caller. Main thread only.
class Backend {
public:
    virtual ~Backend() = default;
    // Runs the session's own work; sends the start event once it may start.
    virtual RollbackResult Poll();
    // Accepts a player and answers its handle.
    virtual RollbackResult AddPlayer(const SessionPlayer* player, int32_t* handle) = 0;
    // Adds this frame's input of a local player (size bytes).
    virtual RollbackResult AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) = 0;
    // Writes the inputs of every player for the frame into out (size bytes
    // of room) and the disconnect flags.
    virtual RollbackResult SynchronizeInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) = 0;
    // Tells the session that the game has advanced one frame.
    virtual RollbackResult AdvanceFrame();
    virtual RollbackResult Reserved6();
    virtual RollbackResult Reserved7();
    virtual RollbackResult SetFrameDelay(int32_t frames);
    virtual RollbackResult Reserved9();
    virtual RollbackResult Reserved10();
    virtual RollbackResult Reserved11();
    // Replaces the other players' input by random bytes (flag true).
    virtual RollbackResult SetRandomInput(bool flag);
    // Asks that the frames around a room change be left unchecked.
    virtual RollbackResult SyncOnFrame(bool flag);
    // Starts a session that waits for a manual start.
    virtual RollbackResult StartGame();
    // Sends a chat text to a player (-1: everyone).
    virtual RollbackResult Chat(const char* text, int32_t toPlayer);
    // Sets the preferences of a player, or of the local player.
    virtual RollbackResult SetPlayerPrefsFor(const uint8_t* bytes, int32_t size, int32_t player);
    virtual RollbackResult SetPlayerPrefs(const uint8_t* bytes, int32_t size);
    virtual RollbackResult Reserved18();
    virtual RollbackResult SetExtraLatency(int32_t milliseconds);
    // The frame the session has confirmed; -1 when it cannot tell.
    virtual int32_t GetCurrentFrame();
    // Fills the session's status record (ROLLBACK_STATUS_BYTES).
    virtual void FillStatus(uint8_t* status);
};
