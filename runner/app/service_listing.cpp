// The start-up listing of service-table entries still unset: every table of
// hooks and services the runner's areas install, the asset tables of each
// kind and the resource built-ins still answering as for a missing asset.
#include "runner/app/service_listing.h"

#include <algorithm>
#include <string>

#include "runner/app/run_services.h"
#include "runner/asset/asset_lookup.h"
#include "runner/audio/zqal_host.h"
#include "runner/asset/builtins_resource.h"
#include "runner/core/gc.h"
#include "runner/core/hook_listing.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/runtime_hooks.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/data/buffer_surface.h"
#include "runner/debug/profiler.h"
#include "runner/gfx/gfx_device.h"
#include "runner/input/input_events.h"
#include "runner/input/input_hooks.h"
#include "runner/lib/builtins_type.h"
#include "runner/net/async_queue.h"
#include "runner/object/object_services.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_elements.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/vm/vm_error.h"
#include "runner/window/window.h"

namespace {

// The update phases by name, in their order.
const char* const kPhaseNames[RUN_UPDATE_PHASE_COUNT] = {
    "advanceImages", "layers", "beginStep", "sockets", "timelines", "timeSources", "alarms",
    "keyboard", "joystick", "mouse", "step", "broadcasts", "motion", "outside", "async",
    "collision", "endStep", "particles", "wallpaper",
};

void ListHookTables(HookListing& listing) {
    listing.Note("Core", "raiseError", Core_RaiseErrorHook() == nullptr);
    listing.Note("Sprite", "maskChanged", Sprite_MaskChangedHook() == nullptr);
    const ValueHooks& valueHooks = Value_Hooks();
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, objectKind);
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, instanceId);
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, callToString);
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, currentFunctionName);
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, assetName);
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, isCallable);
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, methodBuiltin);
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, methodBoundSelf);
    HOOK_LISTING_NULL(listing, "ValueHooks", valueHooks, callMethodObject);
    const HandleTableLookups& handleTables = HandleTables_Lookups();
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, lastInstanceId);
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, debugRefCount);
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, particleSystemCount);
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, particleTypeCount);
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, vertexBufferCount);
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, vertexFormatCount);
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, surfaceIdCounter);
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, timeSourceExists);
    HOOK_LISTING_NULL(listing, "HandleTables", handleTables, assetIndexByName);
    const ObjectNameHooks& objectNameHooks = Object_NameHooks();
    HOOK_LISTING_NULL(listing, "ObjectNameHooks", objectNameHooks, findOrAddName);
    HOOK_LISTING_NULL(listing, "ObjectNameHooks", objectNameHooks, findName);
    HOOK_LISTING_NULL(listing, "ObjectNameHooks", objectNameHooks, findMemberName);
    HOOK_LISTING_NULL(listing, "ObjectNameHooks", objectNameHooks, instanceHasVariable);
    const AccessorHooks& accessorHooks = Accessor_Hooks();
    HOOK_LISTING_NULL(listing, "AccessorHooks", accessorHooks, isAccessor);
    HOOK_LISTING_NULL(listing, "AccessorHooks", accessorHooks, get);
    HOOK_LISTING_NULL(listing, "AccessorHooks", accessorHooks, set);
    const RuntimeEntryHooks& runtimeEntryHooks = Core_RuntimeHooks();
    HOOK_LISTING_NULL(listing, "RuntimeEntryHooks", runtimeEntryHooks, getOwnProperty);
    HOOK_LISTING_NULL(listing, "RuntimeEntryHooks", runtimeEntryHooks, deleteProperty);
    HOOK_LISTING_NULL(listing, "RuntimeEntryHooks", runtimeEntryHooks, defineOwnProperty);
    HOOK_LISTING_NULL(listing, "RuntimeEntryHooks", runtimeEntryHooks, basePrototype);
    HOOK_LISTING_NULL(listing, "RuntimeEntryHooks", runtimeEntryHooks, methodPrototype);
    HOOK_LISTING_NULL(listing, "RuntimeEntryHooks", runtimeEntryHooks, instancePrototype);
    const GCRunnerHooks& gCRunnerHooks = GC_RunnerHooks();
    HOOK_LISTING_NULL(listing, "GCRunnerHooks", gCRunnerHooks, isRunning);
    HOOK_LISTING_NULL(listing, "GCRunnerHooks", gCRunnerHooks, isHeadless);
    HOOK_LISTING_NULL(listing, "GCRunnerHooks", gCRunnerHooks, frameRate);
    HOOK_LISTING_NULL(listing, "GCRunnerHooks", gCRunnerHooks, frameStart);
    HOOK_LISTING_NULL(listing, "GCRunnerHooks", gCRunnerHooks, lastFrameTime);
    const VMRunnerHooks& vMRunnerHooks = VM_RunnerHooks();
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, headless);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, hideErrors);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, jsonErrors);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, abortOnAllErrors);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, codeExecutionOff);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, gameEnding);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, clearInput);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, endGameAfterError);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, showErrorDialog);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, roomName);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, objectName);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, eventName);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, timelineName);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, storeExitCode);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, shutdown);
    HOOK_LISTING_NULL(listing, "VMRunnerHooks", vMRunnerHooks, exitProcess);
    const RuntimeVariableHooks& runtimeVariableHooks = RuntimeVariables_Hooks();
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, debugMode);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, currentRoom);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, firstRoom);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, lastRoom);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, gotoRoom);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, gameSpeed);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, setGameSpeed);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, fps);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, fpsReal);
    HOOK_LISTING_NULL(listing, "RuntimeVariableHooks", runtimeVariableHooks, viewCurrent);
    const BuiltinVariableRegistrars& builtinVariableRegistrars = Variable_BuiltIn_Registrars();
    HOOK_LISTING_NULL(listing, "BuiltinVariableRegistrars", builtinVariableRegistrars, instance);
    HOOK_LISTING_NULL(listing, "BuiltinVariableRegistrars", builtinVariableRegistrars, scoreAndCaptions);
    HOOK_LISTING_NULL(listing, "BuiltinVariableRegistrars", builtinVariableRegistrars, gameIdentity);
    HOOK_LISTING_NULL(listing, "BuiltinVariableRegistrars", builtinVariableRegistrars, input);
    HOOK_LISTING_NULL(listing, "BuiltinVariableRegistrars", builtinVariableRegistrars, graphicsAndAudio);
    HOOK_LISTING_NULL(listing, "BuiltinVariableRegistrars", builtinVariableRegistrars, os);
    HOOK_LISTING_NULL(listing, "BuiltinVariableRegistrars", builtinVariableRegistrars, rollback);
    HOOK_LISTING_NULL(listing, "BuiltinVariableRegistrars", builtinVariableRegistrars, wallpaper);
    const ObjectServices& objectServices = Object_Services();
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, spriteIsValid);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, spriteFrameCount);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, markBBoxDirty);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, computeBoundingBox);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, removeFromSpatialTree);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, allInstancesTracked);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, destroyPhysicsBody);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, createPhysicsBody);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, cameraInverseViewProjection);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, timelineMomentCount);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, timelineMomentTime);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, performTimelineMoment);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, spriteSize);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, reportedLayer);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, moveToLayer);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, onUILayer);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, depthChanged);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, asyncLoadMap);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, eventDataMap);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, postAsyncEvent);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, displayAA);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, deltaTime);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, roomHasPhysicsWorld);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, physicsGet);
    HOOK_LISTING_NULL(listing, "ObjectServices", objectServices, physicsSet);
    const RoomElementServices& roomElements = Room_ElementServices();
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, sequenceNewInstance);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, sequenceCallInstanceEvent);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, sequenceDestroyInstance);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, particleSystemFind);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, particleAssetExists);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, particleAssetInstantiate);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, particleSystemStep);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, particleSystemDraw);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, destroyInstance);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, layoutUILayers);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, spatialInstanceCreated);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, spatialRebuildAll);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, spatialResetAll);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, spatialDeleteAll);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, spatialClearAllTracked);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, particlesRoomEnd);
    HOOK_LISTING_NULL(listing, "RoomElementServices", roomElements, particlesRoomStart);
    // The buffers' surface transfers.
    const BufferSurfaceHooks& bufferSurfaceHooks = Buffer_SurfaceHooks();
    HOOK_LISTING_NULL(listing, "BufferSurfaceHooks", bufferSurfaceHooks, find);
    HOOK_LISTING_NULL(listing, "BufferSurfaceHooks", bufferSurfaceHooks, readPixels);
    HOOK_LISTING_NULL(listing, "BufferSurfaceHooks", bufferSurfaceHooks, writePixels);
    HOOK_LISTING_NULL(listing, "BufferSurfaceHooks", bufferSurfaceHooks, readDepth);
    HOOK_LISTING_NULL(listing, "BufferSurfaceHooks", bufferSurfaceHooks, writeDepth);
    HOOK_LISTING_NULL(listing, "BufferSurfaceHooks", bufferSurfaceHooks, keepContents);
    const AsyncHooks& asyncHooks = Async_Hooks();
    HOOK_LISTING_NULL(listing, "AsyncHooks", asyncHooks, bufferFree);
    HOOK_LISTING_NULL(listing, "AsyncHooks", asyncHooks, roomSequenceEvents);
    const InputHooks& inputHooks = IO_GetHooks();
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, keyState);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, injectKey);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, processMessages);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, readCursor);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, mouseLocked);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, windowSize);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, warpMouse);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, mouseRoomPosition);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, setInputMethod);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, setInputMethodPosition);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, debugOverlayChar);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, guiSize);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, letterboxOrigin);
    HOOK_LISTING_NULL(listing, "InputHooks", inputHooks, drawQuads);
    const InputEventHooks& inputEventHooks = IO_GetEventHooks();
    HOOK_LISTING_NULL(listing, "InputEventHooks", inputEventHooks, windowVisible);
    HOOK_LISTING_NULL(listing, "InputEventHooks", inputEventHooks, overlayWantsKeyboard);
    HOOK_LISTING_NULL(listing, "InputEventHooks", inputEventHooks, overlayWantsMouse);
    HOOK_LISTING_NULL(listing, "InputEventHooks", inputEventHooks, gestureUpdate);
    HOOK_LISTING_NULL(listing, "InputEventHooks", inputEventHooks, viewAtWindow);
    HOOK_LISTING_NULL(listing, "InputEventHooks", inputEventHooks, windowToRoom);
    HOOK_LISTING_NULL(listing, "InputEventHooks", inputEventHooks, collisionPoint);
    const WindowRunnerHooks& windowRunnerHooks = Window_GetRunnerHooks();
    HOOK_LISTING_NULL(listing, "WindowRunnerHooks", windowRunnerHooks, gameEnd);
    HOOK_LISTING_NULL(listing, "WindowRunnerHooks", windowRunnerHooks, raisePauseEvent);
    HOOK_LISTING_NULL(listing, "WindowRunnerHooks", windowRunnerHooks, swapChainExists);
    HOOK_LISTING_NULL(listing, "WindowRunnerHooks", windowRunnerHooks, setFullscreen);
    const ProfilerHooks& profilerHooks = Profiler_Hooks();
    HOOK_LISTING_NULL(listing, "ProfilerHooks", profilerHooks, print);
    HOOK_LISTING_NULL(listing, "ProfilerHooks", profilerHooks, builtinName);
    HOOK_LISTING_NULL(listing, "ProfilerHooks", profilerHooks, codeNames);
    HOOK_LISTING_NULL(listing, "ProfilerHooks", profilerHooks, savePath);
    HOOK_LISTING_NULL(listing, "ProfilerHooks", profilerHooks, gameDataPath);
    const RoomDrawHooks& roomDrawHooks = Room_DrawHooks();
    HOOK_LISTING_NULL(listing, "RoomDrawHooks", roomDrawHooks, processPendingChanges);
    HOOK_LISTING_NULL(listing, "RoomDrawHooks", roomDrawHooks, windowColour);
    const GraphicsHost& graphicsHost = GR_InstalledHost();
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, clientWidth);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, clientHeight);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, hasFocus);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, fullscreen);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, exclusiveFullscreen);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, borderlessFullscreen);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, windowsShown);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, savedWindowedWidth);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, savedWindowedHeight);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, resetCounter);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, sizeRequestWidth);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, sizeRequestHeight);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, positionRequestX);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, positionRequestY);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, resizeRequest);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, timingMethod);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, gameSpeed);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, framePacing);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, windowMinimised);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, windowSizeUpdate);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, freeAllSurfaces);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, freeAllVertexBuffers);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, overlayFrameStart);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, overlayFrameDraw);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, resetFrameTimeStats);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, runIdleWork);
    HOOK_LISTING_NULL(listing, "GraphicsHost", graphicsHost, roomSize);
}

void ListRunServices(HookListing& listing) {
    const RunServices& run = Run_Services();
    const RunServices standIns = Run_StandInServices();
    listing.Note("RunServices", "copyPointerState", run.copyPointerState == standIns.copyPointerState);
    listing.Note("RunServices", "tickRealTimeSources", run.tickRealTimeSources == standIns.tickRealTimeSources);
    listing.Note("RunServices", "presenterLimitsItself", run.presenterLimitsItself == standIns.presenterLimitsItself);
    listing.Note("RunServices", "presenterWaitsForVerticalBlank", run.presenterWaitsForVerticalBlank == standIns.presenterWaitsForVerticalBlank);
    listing.Note("RunServices", "vsyncEnabled", run.vsyncEnabled == standIns.vsyncEnabled);
    listing.Note("RunServices", "displayRefreshRate", run.displayRefreshRate == standIns.displayRefreshRate);
    listing.Note("RunServices", "trimSpriteCache", run.trimSpriteCache == standIns.trimSpriteCache);
    listing.Note("RunServices", "tickAudio", run.tickAudio == standIns.tickAudio);
    listing.Note("RunServices", "debuggerPaused", run.debuggerPaused == standIns.debuggerPaused);
    listing.Note("RunServices", "debugUpdate", run.debugUpdate == standIns.debugUpdate);
    listing.Note("RunServices", "continueGraphicsReset", run.continueGraphicsReset == standIns.continueGraphicsReset);
    listing.Note("RunServices", "resetGraphics", run.resetGraphics == standIns.resetGraphics);
    listing.Note("RunServices", "beginGraphicsFrame", run.beginGraphicsFrame == standIns.beginGraphicsFrame);
    listing.Note("RunServices", "endFrameInput", run.endFrameInput == standIns.endFrameInput);
    listing.Note("RunServices", "present", run.present == standIns.present);
    listing.Note("RunServices", "presentDelta", run.presentDelta == standIns.presentDelta);
    listing.Note("RunServices", "applyRenderState", run.applyRenderState == standIns.applyRenderState);
    listing.Note("RunServices", "processPendingLoad", run.processPendingLoad == standIns.processPendingLoad);
    listing.Note("RunServices", "updateInput", run.updateInput == standIns.updateInput);
    listing.Note("RunServices", "updatePauseEvent", run.updatePauseEvent == standIns.updatePauseEvent);
    listing.Note("RunServices", "processTextureLoads", run.processTextureLoads == standIns.processTextureLoads);
    listing.Note("RunServices", "freeDestroyedInstances", run.freeDestroyedInstances == standIns.freeDestroyedInstances);
    listing.Note("RunServices", "drawRoom", run.drawRoom == standIns.drawRoom);
    listing.Note("RunServices", "updateVideo", run.updateVideo == standIns.updateVideo);
    for (int32_t phase = 0; phase < RUN_UPDATE_PHASE_COUNT; ++phase) {
        const std::string entry = std::string("updatePhases.") + kPhaseNames[phase];
        listing.Note("RunServices", entry.c_str(), run.updatePhases[phase] == standIns.updatePhases[phase]);
    }
    listing.Note("RunServices", "applyActivationChanges", run.applyActivationChanges == standIns.applyActivationChanges);
    listing.Note("RunServices", "applyInstanceUpdates", run.applyInstanceUpdates == standIns.applyInstanceUpdates);
    listing.Note("RunServices", "applyLayerMoves", run.applyLayerMoves == standIns.applyLayerMoves);
    listing.Note("RunServices", "applyParticleSystemDepths", run.applyParticleSystemDepths == standIns.applyParticleSystemDepths);
    listing.Note("RunServices", "applyLayerElementRemovals", run.applyLayerElementRemovals == standIns.applyLayerElementRemovals);
    listing.Note("RunServices", "runDeferredAudio", run.runDeferredAudio == standIns.runDeferredAudio);
    listing.Note("RunServices", "startEffects", run.startEffects == standIns.startEffects);
    listing.Note("RunServices", "restoreRenderStateStack", run.restoreRenderStateStack == standIns.restoreRenderStateStack);
    listing.Note("RunServices", "createEventLists", run.createEventLists == standIns.createEventLists);
    listing.Note("RunServices", "initializeExtensions", run.initializeExtensions == standIns.initializeExtensions);
    listing.Note("RunServices", "finalizeExtensions", run.finalizeExtensions == standIns.finalizeExtensions);
    listing.Note("RunServices", "prepareRestart", run.prepareRestart == standIns.prepareRestart);
    listing.Note("RunServices", "sizeRoomTable", run.sizeRoomTable == standIns.sizeRoomTable);
    listing.Note("RunServices", "releaseCarriedInstances", run.releaseCarriedInstances == standIns.releaseCarriedInstances);
    listing.Note("RunServices", "debuggerWaiting", run.debuggerWaiting == standIns.debuggerWaiting);
    listing.Note("RunServices", "startRoom", run.startRoom == standIns.startRoom);
    listing.Note("RunServices", "endRoom", run.endRoom == standIns.endRoom);
    listing.Note("RunServices", "roomName", run.roomName == standIns.roomName);
    listing.Note("RunServices", "debuggerEvent", run.debuggerEvent == standIns.debuggerEvent);
    listing.Note("RunServices", "clearInput", run.clearInput == standIns.clearInput);
    listing.Note("RunServices", "resetClassicEffects", run.resetClassicEffects == standIns.resetClassicEffects);
    listing.Note("RunServices", "loadGame", run.loadGame == standIns.loadGame);
    listing.Note("RunServices", "repostGamepads", run.repostGamepads == standIns.repostGamepads);
    listing.Note("RunServices", "refreshDebuggerWatches", run.refreshDebuggerWatches == standIns.refreshDebuggerWatches);
    listing.Note("RunServices", "endUILayers", run.endUILayers == standIns.endUILayers);
    listing.Note("RunServices", "freeRooms", run.freeRooms == standIns.freeRooms);
    listing.Note("RunServices", "stopSounds", run.stopSounds == standIns.stopSounds);
    listing.Note("RunServices", "resetDrawState", run.resetDrawState == standIns.resetDrawState);
    listing.Note("RunServices", "resetRenderState", run.resetRenderState == standIns.resetRenderState);
    listing.Note("RunServices", "clearSpatialTrees", run.clearSpatialTrees == standIns.clearSpatialTrees);
    listing.Note("RunServices", "endEffects", run.endEffects == standIns.endEffects);
    listing.Note("RunServices", "clearRealTimeSource", run.clearRealTimeSource == standIns.clearRealTimeSource);
}

void ListAssetTables(HookListing& listing) {
    for (AssetKind kind = 0; kind < ASSET_KIND_COUNT; ++kind) {
        const AssetTable* table = Asset_GetTable(kind);
        if (table == nullptr) continue;
        const bool pending = table->count == nullptr || table->nameOf == nullptr || table->indexOf == nullptr;
        std::string name = Asset_KindName(kind);
        std::replace(name.begin(), name.end(), ' ', '_');
        listing.Note("AssetTable", name.c_str(), pending);
    }
}

}  // namespace

std::vector<std::string> Runner_PendingServices() {
    HookListing listing;
    ListHookTables(listing);
    ListRunServices(listing);
    ListAssetTables(listing);
    ZQAL_ListPendingHostFuncs(listing);
    Builtins_Resource_ListPending(listing);
    return listing.Pending();
}

void Runner_LogPendingServices() {
    const std::vector<std::string> pending = Runner_PendingServices();
    Core_DebugPrintf("Service entries still unset: %d\n", int(pending.size()));
    // One line per table: "  Table: entry entry ...".
    std::string table;
    std::string line;
    for (const std::string& entry : pending) {
        const size_t dot = entry.find('.');
        if (entry.compare(0, dot, table) != 0 || table.size() != dot) {
            if (!line.empty()) Core_DebugPrintf("%s\n", line.c_str());
            table = entry.substr(0, dot);
            line = "  " + table + ":";
        }
        line += " " + entry.substr(dot + 1);
    }
    if (!line.empty()) Core_DebugPrintf("%s\n", line.c_str());
}
