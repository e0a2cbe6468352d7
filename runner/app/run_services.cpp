// The stand-ins of the run services: each does nothing or answers "nothing
// there", so that frames, room switches and the game's start and end run
// their whole sequence before the areas behind them exist.
#include "runner/app/run_services.h"

namespace {

// Fills one table of function pointers with harmless defaults, so callers can call an entry
// without a null check. MakeStandIns builds the table, once for the live copy and again for a
// reset or for comparison, and Run_Services hands out the live copy by reference for others to
// repoint.
void Nothing() {}
bool No() {
    return false;
}
// Used for starting and finalizing extensions, where false would make Run_StartGame return before
// any room and Run_EndGame skip its remaining clean-up.
bool Yes() {
    return true;
}
void NothingWithFlag(bool) {}
void NothingWithDelta(int64_t) {}
void NothingWithRoom(int32_t, bool) {}
void NothingWithText(int32_t, const char*) {}
void NothingPresented(bool, int32_t) {}
float DefaultRefreshRate() {
    return 60.0f;
}
int64_t NoPresentDelta() {
    return -1;
}
const char* UndefinedRoomName(int32_t) {
    return "<undefined>";
}

RunServices MakeStandIns() {
    // The braces set every pointer to null, so an entry added to RunServices must also be assigned
    // below, or calling it would crash.
    RunServices s{};
    s.copyPointerState = Nothing;
    s.tickRealTimeSources = NothingWithDelta;
    s.presenterLimitsItself = No;
    s.presenterWaitsForVerticalBlank = No;
    s.vsyncEnabled = No;
    s.displayRefreshRate = DefaultRefreshRate;
    s.trimSpriteCache = Nothing;
    s.tickAudio = Nothing;
    s.debuggerPaused = No;
    s.debugUpdate = Nothing;
    s.continueGraphicsReset = Nothing;
    s.resetGraphics = Nothing;
    s.beginGraphicsFrame = Nothing;
    s.endFrameInput = Nothing;
    s.present = NothingPresented;
    s.presentDelta = NoPresentDelta;

    s.applyRenderState = Nothing;
    s.processPendingLoad = Nothing;
    s.updateInput = Nothing;
    s.updatePauseEvent = Nothing;
    s.processTextureLoads = Nothing;
    s.freeDestroyedInstances = Nothing;
    s.drawRoom = Nothing;
    s.updateVideo = Nothing;
    // The loop covers the whole array, so a new update phase needs no line here.
    for (auto& phase : s.updatePhases) phase = Nothing;

    s.applyActivationChanges = Nothing;
    s.applyInstanceUpdates = Nothing;
    s.applyLayerMoves = Nothing;
    s.applyParticleSystemDepths = Nothing;
    s.applyLayerElementRemovals = Nothing;
    s.runDeferredAudio = Nothing;

    s.startEffects = Nothing;
    s.restoreRenderStateStack = Nothing;
    s.createEventLists = Nothing;
    s.initializeExtensions = Yes;
    s.finalizeExtensions = Yes;
    s.prepareRestart = Nothing;
    s.sizeRoomTable = Nothing;
    s.releaseCarriedInstances = NothingWithFlag;
    s.debuggerWaiting = No;
    s.startRoom = NothingWithRoom;
    s.endRoom = NothingWithRoom;
    s.roomName = UndefinedRoomName;
    s.debuggerEvent = NothingWithText;
    s.clearInput = Nothing;
    s.resetClassicEffects = Nothing;
    s.loadGame = Nothing;
    s.repostGamepads = Nothing;
    s.refreshDebuggerWatches = Nothing;
    s.endUILayers = Nothing;
    s.freeRooms = Nothing;
    s.stopSounds = Nothing;
    s.resetDrawState = Nothing;
    s.resetRenderState = Nothing;
    s.clearSpatialTrees = Nothing;
    s.endEffects = Nothing;
    s.clearRealTimeSource = Nothing;
    return s;
}

// Filled during static initialisation; initialisers in other source files must not count on it
// being ready.
RunServices g_services = MakeStandIns();

}  // namespace

RunServices& Run_Services() {
    return g_services;
}

void Run_ResetServices() {
    g_services = MakeStandIns();
}

// Returns a separate copy, whose entries can serve as the standIn argument of Run_InstallService.
RunServices Run_StandInServices() {
    return MakeStandIns();
}
