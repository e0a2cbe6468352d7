// The game side as a rollback session sees it: the listener saves, loads,
// logs and compares game states, allocates their memory, re-runs a frame
// during a re-simulation and takes the session's events. The engine's
// listener lives in runner/app; tests give their own.
#pragma once

#include <cstdint>

#include "runner/rollback/rollback_types.h"

// Twelve operations in this order; all but the destructor are for the game
// side to provide. Called on the main thread only.
class SessionListener {
public:
    // Saves the game state: the bytes (from Allocate) and their size, and an
    // instance-id list (from Allocate) with its count. True on success.
    virtual bool SaveGameState(uint8_t** bytes, int32_t* size, int32_t** ids, int32_t* count) = 0;
    // Compresses a state into new bytes; true when it did.
    virtual bool CompressState(const uint8_t* bytes, uint32_t size, uint8_t** out, uint32_t* outSize) = 0;
    // Loads a saved state; ids may be null. True on success.
    virtual bool LoadGameState(const uint8_t* bytes, int32_t size, const int32_t* ids, int32_t count) = 0;
    // Decompresses a state into new bytes; true when it did.
    virtual bool DecompressState(const uint8_t* bytes, uint32_t size, uint8_t** out, uint32_t* outSize) = 0;
    // Writes a state under a label (a file name).
    virtual bool LogGameState(const char* label, const uint8_t* bytes, int32_t size) = 0;
    // Reports how two states differ.
    virtual bool DiffStates(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize) = 0;
    // Memory for states and id lists, and its release.
    virtual void* Allocate(uint32_t size) = 0;
    virtual void Free(void* block) = 0;
    // Runs one frame again during a re-simulation; true when a frame was
    // advanced.
    virtual bool AdvanceFrame() = 0;
    // Takes one session event.
    virtual bool OnEvent(const SessionEvent* event) = 0;
    // True when every player is ready to start.
    virtual bool ArePlayersReady() = 0;
    virtual ~SessionListener() = default;
};
