// The engine side of a rollback game: the session state of the process
// (`RollbackContext`), the players' records, the listener the session
// calls back (`Rollback::VNSessionListener`, rollback_listener.cpp), and
// `Rollback_Step`, which replaces the main loop's frame step from the game's
// creation to its reset and lets the session decide when a frame of the
// game runs (rollback_step.cpp). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct ZQObjectBase;

#include "runner/lib/random.h"
#include "runner/rollback/rollback_session.h"
#include "runner/rollback/session_listener.h"

// One player as the session knows it. The status is "JOINED" at creation
// and follows the connection events; nothing reads it.
struct RollbackPlayerInfo {
    int32_t playerId = 0;
    std::string name;
    std::string avatarUrl;
    int32_t avatarSprite = -1;
    std::string status;
    bool guest = false;
    std::string userId;
};

// A player's serialised preferences.
struct PlayerPrefsRecord {
    uint32_t size = 0;
    uint8_t set = 0;
    uint8_t bytes[ROLLBACK_MAX_PREFS_BYTES] = {};
};

// Session types.
constexpr int32_t ROLLBACK_SESSION_SINGLE = 0;
constexpr int32_t ROLLBACK_SESSION_SYNC_TEST = 1;
constexpr int32_t ROLLBACK_SESSION_MULTIPLAYER = 2;
constexpr int32_t ROLLBACK_SESSION_NONE = 3;

// The engine's session state, one record for the process. The initialisers
// are the start values; the reset puts back all but the fields it keeps
// (marked "kept").
struct RollbackContext {
    bool needCreatePlayers = true;
    bool startEventSent = false;
    bool created = false;
    bool ended = false;
    bool connected = false;
    bool running = false;
    bool lateJoin = false;
    int32_t numPlayers = 0;
    std::map<int32_t, int32_t> playerInstances;  // player id -> instance id, -1 while it has none
    std::map<int32_t, RollbackPlayerInfo> playerInfo;
    int32_t localPlayer = -1;
    int32_t frameDelay = -1;   // kept
    int32_t extraLatency = 0;  // kept
    int32_t startSeed = 0;
    int32_t playerObject = -1;  // kept
    std::string playerLayer;    // kept; empty means "Instances"
    int32_t sessionType = ROLLBACK_SESSION_NONE;
    bool displayEvents = true;   // kept
    bool randomInput = true;     // kept
    bool manualStart = false;    // kept
    bool allowLateJoin = false;  // kept
    bool usePrefs = false;
    PlayerPrefsRecord defaultPrefs;
    std::map<int32_t, PlayerPrefsRecord> playerPrefs;
    bool userSyncRequest = false;  // kept; nothing in this runner sets it
    int64_t currentFrame = 0;
    int64_t eventId = 0;
    ZQObjectBase* eventParam = nullptr;     // a struct, kept alive through the object container, or null
    RandomSnapshot rollbackRandom = {};     // kept: the simulation's generator
    std::unique_ptr<RollbackSession> session;
    int64_t waitUntil = 0;                    // kept; microseconds on Run_Now
    RandomSnapshot* outsideRandom = nullptr;  // kept; the generator outside the simulation, while a step runs
};

RollbackContext& Rollback_Context();

namespace Rollback {

// The engine's listener: saves, loads, compresses, logs and compares game
// states, re-runs a frame and turns session events into the game's
// rollback events.
class VNSessionListener final : public SessionListener {
public:
    bool SaveGameState(uint8_t** bytes, int32_t* size, int32_t** ids, int32_t* count) override;
    bool CompressState(const uint8_t* bytes, uint32_t size, uint8_t** out, uint32_t* outSize) override;
    bool LoadGameState(const uint8_t* bytes, int32_t size, const int32_t* ids, int32_t count) override;
    bool DecompressState(const uint8_t* bytes, uint32_t size, uint8_t** out, uint32_t* outSize) override;
    bool LogGameState(const char* label, const uint8_t* bytes, int32_t size) override;
    bool DiffStates(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize) override;
    void* Allocate(uint32_t size) override;
    void Free(void* block) override;
    bool AdvanceFrame() override;
    bool OnEvent(const SessionEvent* event) override;
    bool ArePlayersReady() override;
};

}  // namespace Rollback

// The one listener of the process.
Rollback::VNSessionListener& Rollback_Listener();

// The rollback frame step, installed as the main loop's frame-step override
// while a game exists.
void Rollback_Step();
// One frame of the game, as the listener's AdvanceFrame runs it; true when
// a frame was advanced.
bool Rollback_AdvanceFrame();
// Finds or makes the player's record: "player <id>", "JOINED", a new
// placeholder avatar sprite.
void Rollback_AddPlayerInfo(int32_t player, bool guest);
// Ends the game: the next frame step resets it.
void Rollback_EndGame();
// The reset of an ended game: the session deleted, every field but the
// kept ones back to its reset value, the override removed, the rollback
// mode off, the players' input state and mock definitions cleared.
void Rollback_ResetGame();
// The multiplayer mode of a created or joined game: the multiplayer flag,
// the collision index without managed instances, `created` and the seed
// lock.
void Rollback_EnterMultiplayerMode();

// What rollback_create_game does once its arguments are read: the
// multiplayer flags on, `created`, the seed lock, the default inputs; then
// for a sync test (ROLLBACK_SESSION_SYNC_TEST) or a single player game
// (ROLLBACK_SESSION_SINGLE) the session with its back end and players, the
// frame-step override and, for the sync test, the main loop's rollback mode.
// numPlayers must be 1 to 4. False when the back end refused the start or
// the default preferences, or for another session type, which gets the flags
// only (the caller raises the error).
bool Rollback_CreateGame(int32_t numPlayers, int32_t sessionType);

// Puts the whole context back to its start values, with no session, no
// override and the flags of the main loop cleared: start-up of a run.
void Rollback_ResetForRun();
