// The rollback frame step that replaces the main loop's while a game
// exists, one frame of the game as the session runs it, the game's
// creation and its reset.
#include <cmath>

#include "runner/app/rollback_game.h"
#include "runner/app/builtins_rollback.h"
#include "runner/app/rollback_players.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/run_clock.h"
#include "runner/object/event.h"
#include "runner/physics/spatial_index.h"
#include "runner/rollback/input_definitions.h"
#include "runner/rollback/reference_check.h"
#include "runner/vm/rollback_state.h"

namespace rollback_step {
namespace {

// Runs a rollback game in place of the main loop's own frame step, with this context as the state
// its functions share. Rollback_CreateGame starts the session, installs Rollback_Step as the
// override and registers the players. Each step polls the session and, once the game is running,
// sends the start event, creates the players' objects and passes local input on, after which
// Rollback_AdvanceFrame simulates one frame. Rollback_EndGame only sets flags; the next step sees
// them and calls Rollback_ResetGame, which removes the override.
RollbackContext g_context;

// The rollback start event (other 77) and the rollback event (other 78).
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventRollbackStart = 77;

bool RoomChangePending() { return g_RunRoom.request != ROOM_REQUEST_NONE; }

// The simulation's generator swapped in for the scope, with the seed
// locked; the outside state goes back on leaving, also when a script
// exception passes through.
class SimulationRandom {
public:
    // The outside state must be saved before the simulation's is restored, or it would be lost.
    // The context points at the saved copy only while this object lives.
    SimulationRandom() {
        RollbackContext& c = g_context;
        Random_SaveState(&outside_);
        c.outsideRandom = &outside_;
        Random_RestoreState(&c.rollbackRandom);
        Random_SeedLocked = true;
    }
    ~SimulationRandom() {
        RollbackContext& c = g_context;
        Random_SeedLocked = false;
        // The simulation's state is stored before the outside one returns, so the next scope
        // carries on the same random sequence where this one stopped.
        Random_SaveState(&c.rollbackRandom);
        Random_RestoreState(&outside_);
        // Cleared because outside_ goes away with this object and the pointer would dangle.
        c.outsideRandom = nullptr;
    }
    // A copy would restore the generators a second time when destroyed, and the context would
    // still point into the first object.
    SimulationRandom(const SimulationRandom&) = delete;
    SimulationRandom& operator=(const SimulationRandom&) = delete;

private:
    RandomSnapshot outside_;
};

// The running game's part of a step: the start event once, the players'
// objects once, then the local input and the frame when the session takes
// the input.
void RunningStep() {
    RollbackContext& c = g_context;
    if (!c.startEventSent) {
        // Set before the event runs, so the event is not sent again if its code throws or leads
        // back here.
        c.startEventSent = true;
        Rollback_PerformStartEvent(true, c.lateJoin);
        // needCreatePlayers is still set at this point, so the players' objects are left for a
        // later step.
        if (RoomChangePending()) return;
    }
    if (c.needCreatePlayers) {
        c.needCreatePlayers = false;
        Rollback_CheckReferences();
        // A late joiner creates no objects here, yet the flag above is cleared for it too, so this
        // is not tried again.
        if (!c.lateJoin) Rollback_CreatePlayerObjects();
    }
    // The start and create events run game code, so the session is tested again before use.
    if (c.session == nullptr) return;
    // With no local player there is no input to add, and the frame is run directly.
    if (c.localPlayer == -1) {
        Rollback_AdvanceFrame();
        return;
    }
    int32_t size = 0;
    const uint8_t* bytes = Rollback_EncodeLocalInput(&size);
    // When the session does not take the input, no frame is simulated in this step, but
    // Rollback_Step still draws.
    if (c.session->AddLocalInput(c.localPlayer, bytes, size) == RollbackResult::Ok) Rollback_AdvanceFrame();
}

}  // namespace
}  // namespace rollback_step

using namespace rollback_step;

// Ends one game but keeps what was set up for players, such as playerObject and playerLayer, which
// only Rollback_ResetForRun clears.
void Rollback_ResetGame() {
    RollbackContext& c = g_context;
    c.session.reset();
    c.needCreatePlayers = true;
    c.startEventSent = false;
    c.created = false;
    c.ended = false;
    c.connected = false;
    c.running = false;
    c.lateJoin = false;
    c.numPlayers = 0;
    c.playerInstances.clear();
    c.playerInfo.clear();
    c.localPlayer = -1;
    c.startSeed = 0;
    c.sessionType = ROLLBACK_SESSION_NONE;
    c.currentFrame = 0;
    c.eventId = 0;
    // Lets go of the last event's struct, which would otherwise be kept alive after the game.
    Rollback_SetEventParam(nullptr);
    c.usePrefs = false;
    c.defaultPrefs = PlayerPrefsRecord{};
    c.playerPrefs.clear();
    Run_SetFrameStepOverride(nullptr);
    Run_SetRollbackMode(false);
    Rollback_ClearInputs();
}

RollbackContext& Rollback_Context() { return g_context; }

void Rollback_Step() {
    RollbackContext& c = g_context;
    // Handled before anything else, when no session call is on the stack, so destroying the
    // session here does not pull it from under a running frame.
    if (c.ended) {
        Core_DebugPrintf("Resetting the game state\n");
        Rollback_ResetGame();
        return;
    }
    if (c.session == nullptr) return;
    bool skipped = false;
    {
        // This scope closes before drawing, so random numbers used by draw events come from the
        // outside generator and cannot shift the simulation's sequence.
        SimulationRandom simulation;
        Run_StepOpening();
        c.session->Poll();
        if (c.waitUntil > 0) {
            // While waiting, the session is still polled but input, update and drawing are left
            // out. With waitUntil at 5000, a step at 4990 is skipped; one at 5000 clears the wait
            // and goes on as usual.
            if (Run_Now() < c.waitUntil) {
                skipped = true;
            } else {
                c.waitUntil = 0;
            }
        }
        if (!skipped) {
            Run_StepInput();
            if (!c.running) {
                // Before the game runs, the room updates without the session and currentFrame does
                // not count. The guard covers managed objects for that update.
                ManagedObjectGuard guard("Managed object can't be changed before the game has started");
                Run_Update();
            } else {
                RunningStep();
            }
        }
    }
    if (!skipped) {
        ManagedObjectGuard guard("Managed object can't be changed during the draw event");
        Run_StepDraw();
    }
    // A second scope, since the first closed before the draw. The collector runs on skipped steps
    // too.
    SimulationRandom simulation;
    Run_StepCollector();
}

// Simulates one frame and returns true only when the session has been told of it. Each early
// return before the counter is raised leaves currentFrame as it was, so the same frame number is
// run again.
bool Rollback_AdvanceFrame() {
    RollbackContext& c = g_context;
    if (c.session == nullptr) return false;
    RollbackInputState& inputs = Rollback_InputState();
    int32_t disconnected = 0;
    if (c.session->SynchronizeInput(inputs.allSync.data(), int32_t(inputs.allSync.size()), &disconnected) !=
        RollbackResult::Ok)
        return false;
    // Must follow the synchronisation that fills allSync and come before the update that runs game
    // code.
    Rollback_ShiftInputs();
    Run_Update();
    if (c.ended) return false;
    if (c.userSyncRequest) {
        Core_DebugPrintf("sync_on_frame called from user, so rerun frame: %lld.\n",
                         static_cast<long long>(c.currentFrame));
        c.userSyncRequest = false;
        // The room request is dropped with the frame. If currentFrame is 10 it stays 10, and the
        // rerun has to ask for the room again.
        g_RunRoom.request = ROOM_REQUEST_NONE;
        return false;
    }
    if (RoomChangePending()) {
        // A room change goes ahead only if the session agrees to synchronise on this frame.
        // Otherwise the request is dropped and the frame number stays.
        if (c.session->SyncOnFrame(true) != RollbackResult::Ok) {
            Core_DebugPrintf("Failed sync_on_frame: %lld, skip changing rooms to %d and rerun the frame.\n",
                             static_cast<long long>(c.currentFrame), g_RunRoom.request);
            g_RunRoom.request = ROOM_REQUEST_NONE;
            return false;
        }
        Core_DebugPrintf("Success sync_on_frame: %lld, change room to %d.\n", static_cast<long long>(c.currentFrame),
                         g_RunRoom.request);
    }
    // Counted before the room switch, so a switch asked for in frame 10 is carried out with the
    // current frame already at 11.
    ++c.currentFrame;
    Run_SetCurrentFrame(c.currentFrame);
    Run_SetConfirmedFrame(c.session->GetCurrentFrame());
    if (RoomChangePending()) {
        if (Run_HandleRoomSwitch()) return false;
        Rollback_CheckReferences();
        // The new room needs its own player objects. They are created before the start event,
        // which reports first_start as false here.
        Rollback_CreatePlayerObjects();
        Rollback_PerformStartEvent(false, false);
    }
    // Game code above may have ended the game; the session stays until the
    // next step's reset.
    if (c.session == nullptr) return false;
    c.session->AdvanceFrame();
    return true;
}

// Only marks the end, because game code can call this from inside a frame the session is running.
void Rollback_EndGame() {
    g_context.ended = true;
    g_context.running = false;
}

void Rollback_PerformStartEvent(bool firstStart, bool lateJoin) {
    RollbackContext& c = g_context;
    ZQObjectBase* object = Rollback_NewEventStruct();
    object->AddIntByName("num_players", c.numPlayers, 0);
    object->AddIntByName("player_id", c.localPlayer, 0);
    object->AddBoolByName("first_start", firstStart, 0);
    object->AddBoolByName("late_join", lateJoin, 0);
    c.eventId = 0;
    // Set before the event is performed so that every instance's handler reads this struct. It
    // stays in place until the next event replaces it.
    Rollback_SetEventParam(object);
    PerformEventAll(kEventOther, kEventRollbackStart);
}

void Rollback_SetEventParam(ZQObjectBase* object) {
    RollbackContext& c = g_context;
    // The old struct is released before the new one is added, so passing the same object again
    // still leaves it held. Null only releases.
    if (c.eventParam != nullptr) ObjectContainer_Remove(c.eventParam);
    c.eventParam = object;
    if (object != nullptr) ObjectContainer_Add(object);
}

void Rollback_EnterMultiplayerMode() {
    g_RollbackState.running = true;
    SpatialTree_ExcludeManaged();
    g_context.created = true;
    Random_SeedLocked = true;
}

bool Rollback_CreateGame(int32_t numPlayers, int32_t sessionType) {
    RollbackContext& c = g_context;
    // Rollback_ResetGame clears created but not the running flag, so a second game in the same run
    // enters the mode again.
    if (!g_RollbackState.running || !c.created) Rollback_EnterMultiplayerMode();
    c.numPlayers = numPlayers;
    c.sessionType = sessionType;
    Rollback_DefaultInputs();
    // For other session types the player count, type and default inputs are stored, but no session
    // is started and the result is false.
    if (sessionType != ROLLBACK_SESSION_SYNC_TEST && sessionType != ROLLBACK_SESSION_SINGLE) return false;
    // A game created again from game code the session runs keeps the
    // session object: its back end is replaced, and deleted once the
    // running operation returns.
    if (c.session == nullptr) c.session = std::make_unique<RollbackSession>();
    SessionListener* listener = &Rollback_Listener();
    RollbackResult started = RollbackResult::Ok;
    if (sessionType == ROLLBACK_SESSION_SYNC_TEST) {
        Core_DebugPrintf("Starting in local synctest mode, all events will fire twice.\n");
        started = c.session->StartSyncTest(listener, "Vandrel", numPlayers, Rollback_InputState().inputBytes,
                                           c.manualStart, c.usePrefs);
        c.session->SetRandomInput(c.randomInput);
        Run_SetRollbackMode(true);
    } else {
        Core_DebugPrintf("Starting in single player mode.\n");
        started = c.session->StartSinglePlayer(listener, c.manualStart, c.usePrefs);
        // Changes only the loop below, so a single-player session registers just player 0.
        numPlayers = 1;
    }
    Run_SetFrameStepOverride(Rollback_Step);
    c.localPlayer = 0;
    bool prefsTaken = true;
    for (int32_t player = 0; player < numPlayers; ++player) {
        Rollback_AddPlayerInfo(player, player != 0);
        // Session player numbers start at 1: player 0 gives {0, 1} and player 2 gives {1, 3}.
        const SessionPlayer record{player == 0 ? 0 : 1, player + 1};
        int32_t handle = 0;
        c.session->AddPlayer(&record, &handle);
        if (c.defaultPrefs.set == 0) continue;
        const auto size = int32_t(c.defaultPrefs.size);
        const RollbackResult taken = sessionType == ROLLBACK_SESSION_SYNC_TEST
                                         ? c.session->SetPlayerPrefsFor(c.defaultPrefs.bytes, size, player)
                                         : c.session->SetPlayerPrefs(c.defaultPrefs.bytes, size);
        // A refusal is remembered rather than returned at once, so the remaining players are still
        // added.
        if (taken != RollbackResult::Ok) prefsTaken = false;
    }
    return started == RollbackResult::Ok && prefsTaken;
}

void Rollback_ResetForRun() {
    RollbackContext& c = g_context;
    c.session.reset();
    // The event struct of an earlier run went with that run's collector.
    c.eventParam = nullptr;
    // Replaces the whole context, including the player definitions and defaults that
    // Rollback_ResetGame leaves alone.
    c = RollbackContext{};
    Run_SetFrameStepOverride(nullptr);
    // The flags, the guard and the main loop's frames of an earlier run.
    g_RollbackState = RollbackState{};
    Random_SeedLocked = false;
    Rollback_ClearInputs();
    Rollback_ResetHostNames();
}
