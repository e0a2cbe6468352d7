// The services of other areas that the frame, the update phases, room
// switching and the start and end of the game call at their fixed places.
// Every entry starts as a stand-in that does nothing (or answers "nothing
// there"); the area that provides a service points its entry at the real
// one, and tests point entries at probes. Main thread only.
#pragma once

#include <cstdint>

// The update phases, in the order the update runs them.
enum RunUpdatePhase : int32_t {
    RUN_PHASE_ADVANCE_IMAGES,  // previous positions, sequence heads, image advance
    RUN_PHASE_LAYERS,          // layer scrolling and animation
    RUN_PHASE_BEGIN_STEP,      // begin-step sequence calls and events
    RUN_PHASE_SOCKETS,
    RUN_PHASE_TIMELINES,     // only while some instance runs a time line
    RUN_PHASE_TIME_SOURCES,  // the frame-time time sources
    RUN_PHASE_ALARMS,
    RUN_PHASE_KEYBOARD,
    RUN_PHASE_JOYSTICK,
    RUN_PHASE_MOUSE,
    RUN_PHASE_STEP,        // layer effects, sequence update and step calls, step events
    RUN_PHASE_BROADCASTS,  // sequence broadcast messages and their reset
    RUN_PHASE_MOTION,      // physics world step, or friction, gravity, paths and speed
    RUN_PHASE_OUTSIDE,     // outside-room and boundary events
    RUN_PHASE_ASYNC,       // asynchronous events queued by other threads
    RUN_PHASE_COLLISION,   // collision events (without a physics world)
    RUN_PHASE_END_STEP,    // end-step sequence calls and events
    RUN_PHASE_PARTICLES,
    RUN_PHASE_WALLPAPER,  // the live-wallpaper companion link
    RUN_UPDATE_PHASE_COUNT
};

struct RunServices {
    // The frame.
    void (*copyPointerState)();  // pointer records into their previous-frame copy
    void (*tickRealTimeSources)(int64_t deltaMicroseconds);  // the two real-time time sources
    bool (*presenterLimitsItself)();                         // the presenter's self-limiting switch
    bool (*presenterWaitsForVerticalBlank)();  // a presenter exists that honours the swap interval
    bool (*vsyncEnabled)();
    float (*displayRefreshRate)();  // Hz; 60 until the presenter measures it
    void (*trimSpriteCache)();      // the vector-sprite frame cache keeps to its budget
    void (*tickAudio)();
    bool (*debuggerPaused)();
    void (*debugUpdate)();
    void (*continueGraphicsReset)();
    void (*resetGraphics)();
    void (*beginGraphicsFrame)();
    void (*endFrameInput)();  // end-of-frame input bookkeeping
    void (*present)(bool waitForVerticalBlank, int32_t swapInterval);
    int64_t (*presentDelta)();  // µs between the last two presents, -1 when unknown

    // The frame step.
    void (*applyRenderState)();
    void (*processPendingLoad)();  // a saved game queued by game_load
    void (*updateInput)();
    void (*updatePauseEvent)();
    void (*processTextureLoads)();
    void (*freeDestroyedInstances)();
    void (*drawRoom)();
    void (*updateVideo)();
    void (*updatePhases[RUN_UPDATE_PHASE_COUNT])();

    // The changes queued during event code, in the order they are applied.
    void (*applyActivationChanges)();
    void (*applyInstanceUpdates)();
    void (*applyLayerMoves)();
    void (*applyParticleSystemDepths)();
    void (*applyLayerElementRemovals)();
    void (*runDeferredAudio)();

    // Start and end of the game and of rooms.
    void (*startEffects)();
    void (*restoreRenderStateStack)();  // pops the saved render state, pushes the current one
    void (*createEventLists)();
    bool (*initializeExtensions)();
    bool (*finalizeExtensions)();
    void (*prepareRestart)();  // UI-layer state reset, the rooms' restart flag cleared
    void (*sizeRoomTable)();   // one runtime-room entry per room asset
    void (*releaseCarriedInstances)(bool restart);
    bool (*debuggerWaiting)();  // the game waits for the debugger before its first room
    void (*startRoom)(int32_t room,
                      bool gameStart);  // build or restore the room, run its start events
    void (*endRoom)(int32_t room, bool gameEnding);  // run its end events, keep or free its state
    const char* (*roomName)(int32_t room);           // "<undefined>" for a missing room
    void (*debuggerEvent)(int32_t kind, const char* text);
    void (*clearInput)();
    void (*resetClassicEffects)();  // the shared effect systems lose their particles
    void (*loadGame)();        // the saved game named by the pending file
    void (*repostGamepads)();  // "gamepad discovered" for every connected pad
    void (*refreshDebuggerWatches)();
    void (*endUILayers)();
    void (*freeRooms)();  // every runtime room
    void (*stopSounds)();
    void (*resetDrawState)();
    void (*resetRenderState)();
    void (*clearSpatialTrees)();
    void (*endEffects)();
    void (*clearRealTimeSource)();  // the second real-time time source loses its children
};

// The table in use; entries are never null.
RunServices& Run_Services();
// Puts every entry back to its stand-in.
void Run_ResetServices();
// The stand-in entries, as Run_ResetServices puts them.
RunServices Run_StandInServices();

// Points an entry of the table at the real service unless something (a
// test's probe, say) has already replaced its stand-in.
template <typename F>
void Run_InstallService(F& entry, F standIn, F real) {
    if (entry == standIn) entry = real;
}
