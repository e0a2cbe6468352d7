// The start-up listing of service-table entries still unset: every table of
// hooks and services the runner's areas install (each listed whole from its
// member list), the single hooks, the stand-ins still defined with the area
// that replaces each, the built-ins not registered yet, the chunk readers
// still pending, the asset tables of each kind and the resource built-ins
// still answering as for a missing asset.
#include "runner/app/service_listing.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "runner/app/builtin_families.h"
#include "runner/app/game_load.h"
#include "runner/app/pending_services.h"
#include "runner/app/run_services.h"
#include "runner/app/texture_startup.h"
#include "runner/asset/asset_lookup.h"
#include "runner/asset/builtins_resource.h"
#include "runner/audio/device/al_capture_backend.h"
#include "runner/audio/zqal_host.h"
#include "runner/core/gc.h"
#include "runner/core/hook_listing.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/runtime_hooks.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/data/buffer_surface.h"
#include "runner/debug/profiler.h"
#include "runner/extension/runner_record.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/options.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/input/builtin_variables_input.h"
#include "runner/input/gesture.h"
#include "runner/input/input_events.h"
#include "runner/input/input_hooks.h"
#include "runner/lib/builtins_type.h"
#include "runner/lib/json_internal.h"
#include "runner/net/async_queue.h"
#include "runner/net/debug_service.h"
#include "runner/net/network_events.h"
#include "runner/object/event.h"
#include "runner/object/object_services.h"
#include "runner/physics/physics_body.h"
#include "runner/rollback/rollback_log.h"
#include "runner/rollback/state_reader.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sprite/skeleton/kit_memory.h"
#include "runner/sprite/sprite.h"
#include "runner/ui/ui_layer_layout.h"
#include "runner/imgui/flex_panel_view.h"
#include "runner/sprite/write_png.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/instance_places.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/window/window.h"

namespace {

// The update phases by name, in their order.
const char* const kPhaseNames[RUN_UPDATE_PHASE_COUNT] = {
    "advanceImages", "layers", "beginStep", "sockets", "timelines", "timeSources", "alarms",
    "keyboard", "joystick", "mouse", "step", "broadcasts", "motion", "outside", "async",
    "collision", "endStep", "particles", "wallpaper",
};

// A member of the table type T in scope.
#define M(member) HOOK_MEMBER(T, member)

// Each block names one table type as T, so that M(member) expands for that table, and passes
// NoteTable a label, the installed table and its member list. The braces end the alias before the
// next block takes the name T again. A member added to one of these table types has to be added to
// its list here as well, or the table turns up in Runner_ServiceListingMismatches.
void ListHookTables(HookListing& listing) {
    // Held in a local for the whole function because the TextureGroupAssetHooks block further down
    // passes its address to NoteTable.
    const TextureGroupAssetHooks textureGroupStandIns = Runner_TextureGroupStandIns();
    {
        using T = ValueHooks;
        // The alias T and the getter in the second argument must belong to the same table type, as
        // the member list is worked out from T while the values are read from what the getter
        // returns.
        listing.NoteTable("ValueHooks", Value_Hooks(), {M(objectKind), M(instanceId), M(callToString), M(currentFunctionName), M(assetName), M(isCallable), M(methodBuiltin), M(methodBoundSelf), M(callMethodObject)});
    }
    {
        using T = HandleTableLookups;
        // The label, not the type name, heads the entries. Here the two differ: the type is
        // HandleTableLookups, but a missing entry reads "HandleTables.assetIndexByName".
        listing.NoteTable("HandleTables", HandleTables_Lookups(), {M(lastInstanceId), M(debugRefCount), M(particleSystemCount), M(particleTypeCount), M(vertexBufferCount), M(vertexFormatCount), M(surfaceIdCounter), M(timeSourceExists), M(assetIndexByName)});
    }
    {
        using T = ObjectNameHooks;
        listing.NoteTable("ObjectNameHooks", Object_NameHooks(), {M(findOrAddName), M(findName), M(findMemberName), M(instanceHasVariable)});
    }
    {
        using T = AccessorHooks;
        listing.NoteTable("AccessorHooks", Accessor_Hooks(), {M(isAccessor), M(get), M(set)});
    }
    {
        using T = RuntimeEntryHooks;
        listing.NoteTable("RuntimeEntryHooks", Core_RuntimeHooks(), {M(getOwnProperty), M(deleteProperty), M(defineOwnProperty), M(basePrototype), M(methodPrototype), M(instancePrototype)});
    }
    {
        using T = GCRunnerHooks;
        listing.NoteTable("GCRunnerHooks", GC_RunnerHooks(), {M(isRunning), M(isHeadless), M(frameRate), M(frameStart), M(lastFrameTime)});
    }
    {
        using T = VMRunnerHooks;
        listing.NoteTable("VMRunnerHooks", VM_RunnerHooks(), {M(headless), M(hideErrors), M(jsonErrors), M(abortOnAllErrors), M(codeExecutionOff), M(gameEnding), M(clearInput), M(endGameAfterError), M(showErrorDialog), M(roomName), M(objectName), M(eventName), M(timelineName), M(storeExitCode), M(shutdown), M(exitProcess), M(holdForDebugger)});
    }
    {
        using T = VMInterpreterHooks;
        listing.NoteTable("VMInterpreterHooks", VM_Interpreter(),
                          {M(byteCodeTrace), M(pumpMessages), M(debuggerPresent), M(debuggerActive), M(now),
                           M(serviceDebugger), M(pausedLoop)});
    }
    {
        using T = RuntimeVariableHooks;
        listing.NoteTable("RuntimeVariableHooks", RuntimeVariables_Hooks(), {M(debugMode), M(currentRoom), M(firstRoom), M(lastRoom), M(gotoRoom), M(gameSpeed), M(setGameSpeed), M(fps), M(fpsReal), M(viewCurrent)});
    }
    {
        using T = BuiltinVariableRegistrars;
        listing.NoteTable("BuiltinVariableRegistrars", Variable_BuiltIn_Registrars(), {M(instance), M(scoreAndCaptions), M(gameIdentity), M(input), M(graphicsAndAudio), M(os), M(rollback), M(wallpaper)});
    }
    {
        using T = ObjectServices;
        listing.NoteTable("ObjectServices", Object_Services(), {M(rebuildSkeleton), M(freeSkeletons), M(copySkeletons), M(skeletonFrameCount), M(scaleSkeletonFrame), M(spriteIsValid), M(spriteFrameCount), M(spriteFirstFrameHead), M(markBBoxDirty), M(computeBoundingBox), M(removeFromSpatialTree), M(allInstancesTracked), M(destroyPhysicsBody), M(createPhysicsBody), M(cameraInverseViewProjection), M(timelineMomentCount), M(timelineMomentTime), M(performTimelineMoment), M(spriteSize), M(reportedLayer), M(moveToLayer), M(onUILayer), M(depthChanged), M(asyncLoadMap), M(eventDataMap), M(postAsyncEvent), M(displayAA), M(deltaTime), M(roomHasPhysicsWorld), M(physicsGet), M(physicsSet)});
    }
    {
        using T = RoomElementServices;
        // Runner_ConnectSequences fills six of these: sequenceNewInstance,
        // sequenceDestroyInstance, sequenceUpdate, sequenceCallInstanceEvent, drawSequence and
        // addRoomSequences. It copies the installed table, changes those six and sets the copy
        // back, so the other entries keep what they held before.
        listing.NoteTable("RoomElementServices", Room_ElementServices(), {M(sequenceNewInstance), M(sequenceCallInstanceEvent), M(sequenceDestroyInstance), M(sequenceUpdate), M(drawSequence), M(addRoomSequences), M(particleSystemFind), M(particleAssetExists), M(particleAssetInstantiate), M(particleSystemStep), M(particleSystemDraw), M(destroyInstance), M(finishDelayedDestroy), M(placeUILayers), M(relayoutUILayer), M(layoutShownUILayer), M(changeUIElement), M(uiLayerOffset), M(uiLayerNodeRef), M(spatialInstanceCreated), M(spatialRebuildAll), M(spatialResetAll), M(spatialDeleteAll), M(spatialClearAllTracked), M(particlesRoomEnd), M(particlesRoomStart), M(makePhysicsWorld), M(copyPhysicsWorld)});
    }
    {
        using T = UILayerServices;
        listing.NoteTable("UILayerServices", UILayer_Services(), {M(sequenceSize)});
    }
    {
        using T = FlexPanelViewHooks;
        listing.NoteTable("FlexPanelViewHooks", FlexPanelView_Hooks(), {M(createNode), M(nodeById), M(nodeId), M(deleteTree), M(structToNode), M(lastStyleError)});
    }
    {
        using T = SequenceServices;
        // Runner_ConnectSequences sets all five entries at once from a positional initializer. A
        // change to the order of the members in SequenceServices must be followed there, while
        // this list goes by name.
        listing.NoteTable("SequenceServices", Sequence_Services(), {M(gameSpeed), M(measuredFrameRate), M(createInstanceDepth), M(createInstanceLayer), M(destroyInstance)});
    }
    {
        using T = BufferSurfaceHooks;
        listing.NoteTable("BufferSurfaceHooks", Buffer_SurfaceHooks(), {M(find), M(readPixels), M(writePixels), M(readDepth), M(writeDepth), M(keepContents)});
    }
    {
        using T = RollbackHooks;
        listing.NoteTable("RollbackHooks", Rollback_Hooks(), {M(messageBox)});
    }
    {
        using T = RollbackLoadServices;
        listing.NoteTable("RollbackLoadServices", Rollback_LoadServices(), {M(destroyWithoutEvent)});
    }
    {
        using T = AsyncHooks;
        // The two entries are filled separately: Runner_ConnectSequences replaces
        // roomSequenceEvents in a copy of the installed table and leaves bufferFree as it found
        // it.
        listing.NoteTable("AsyncHooks", Async_Hooks(), {M(bufferFree), M(roomSequenceEvents)});
    }
    {
        using T = NetworkHooks;
        listing.NoteTable("NetworkHooks", Network_Hooks(), {M(reliableReceive), M(webSocketConnect), M(webSocketPoll), M(webSocketUpgrade), M(debugPacket), M(debuggerConnected), M(debuggerDisconnected), M(reliableSend), M(webSocketSend)});
    }
    {
        using T = DebugLinkHooks;
        listing.NoteTable("DebugLinkHooks", Debug_LinkHooks(), {M(mouseLeftDown), M(windowToRoom), M(processMessages), M(quitRequested), M(bringWindowToFront), M(collisionPoint)});
    }
    {
        using T = DebugCommandEntries;
        listing.NoteTable("DebugCommandEntries", Debug_CommandEntries(), {M(sendGameData), M(sendDebugSideFile), M(step), M(setBreakpoints), M(restart), M(readCommand)});
    }
    {
        using T = InputHooks;
        listing.NoteTable("InputHooks", IO_GetHooks(), {M(keyState), M(injectKey), M(processMessages), M(readCursor), M(mouseLocked), M(windowSize), M(warpMouse), M(mouseRoomPosition), M(setInputMethod), M(setInputMethodPosition), M(debugOverlayChar), M(guiSize), M(letterboxOrigin), M(drawQuads), M(windowInFront)});
    }
    {
        using T = InputEventHooks;
        // viewAtWindow and windowToRoom are also members of GestureHooks, and windowToRoom and
        // collisionPoint of DebugLinkHooks. Each table has its own pointer, so filling one leaves
        // the other's entry pending, and the label in front tells them apart.
        listing.NoteTable("InputEventHooks", IO_GetEventHooks(), {M(windowVisible), M(overlayWantsKeyboard), M(overlayWantsMouse), M(gestureUpdate), M(viewAtWindow), M(windowToRoom), M(collisionPoint)});
    }
    {
        using T = GestureHooks;
        listing.NoteTable("GestureHooks", Gesture_GetHooks(), {M(dpiX), M(dpiY), M(viewAtWindow), M(viewToRoom), M(windowToRoom)});
    }
    {
        using T = WindowRunnerHooks;
        listing.NoteTable("WindowRunnerHooks", Window_GetRunnerHooks(), {M(gameEnd), M(raisePauseEvent), M(swapChainExists), M(setFullscreen)});
    }
    {
        using T = ProfilerHooks;
        listing.NoteTable("ProfilerHooks", Profiler_Hooks(), {M(print), M(builtinName), M(codeNames), M(savePath), M(gameDataPath)});
    }
    {
        using T = RoomDrawHooks;
        listing.NoteTable("RoomDrawHooks", Room_DrawHooks(), {M(processPendingChanges), M(windowColour), M(letterboxRect), M(guiInverse), M(cursorSprite), M(mouseWindowPosition), M(layoutUILayers)});
    }
    {
        using T = GraphicsHost;
        listing.NoteTable("GraphicsHost", GR_InstalledHost(), {M(clientWidth), M(clientHeight), M(hasFocus), M(fullscreen), M(exclusiveFullscreen), M(borderlessFullscreen), M(windowsShown), M(savedWindowedWidth), M(savedWindowedHeight), M(resetCounter), M(sizeRequestWidth), M(sizeRequestHeight), M(positionRequestX), M(positionRequestY), M(resizeRequest), M(timingMethod), M(gameSpeed), M(framePacing), M(windowMinimised), M(windowSizeUpdate), M(freeAllSurfaces), M(freeAllVertexBuffers), M(overlayFrameStart), M(overlayFrameDraw), M(resetFrameTimeStats), M(runIdleWork), M(roomSize), M(screenSizeChanged), M(fitToMonitors)});
    }
    {
        using T = RunnerRecordHooks;
        listing.NoteTable("RunnerRecordHooks", RunnerRecord_Hooks(), {M(messageBox), M(spriteDownloadComplete), M(spriteFreeDownloadRequest), M(spriteNewDownloadRequest)});
    }
    {
        using T = OptionsHooks;
        listing.NoteTable("OptionsHooks", Options_Hooks(), {M(callFileFunction)});
    }
    {
        using T = GameFileHooks;
        listing.NoteTable("GameFileHooks", GameFile_Hooks(), {M(registerBuiltins), M(setGameSpeed), M(loadExtensions)});
    }
    {
        using T = EventHooks;
        listing.NoteTable("EventHooks", Event_Hooks(), {M(roomChangePending)});
    }
    {
        using T = TextureGroupAssetHooks;
        listing.NoteTable("TextureGroupAssetHooks", TextureGroup_AssetHooks(), {M(spriteDataCount), M(restoreSprite), M(deleteSprite), M(fontDataCount), M(restoreFont), M(deleteFont), M(tilesetDataCount), M(restoreTileset), M(deleteTileset)}, &textureGroupStandIns);
    }
    {
        using T = SpriteSequenceHooks;
        listing.NoteTable("SpriteSequenceHooks", Sprite_SequenceHooks(),
                          {M(speed), M(speedType), M(setSpeed), M(info), M(read), M(origin), M(frameKeyCount),
                           M(frameHeadAt), M(moveFrameHead), M(collectEvents)});
    }
    {
        using T = SkeletonKitHooks;
        listing.NoteTable("SkeletonKitHooks", SkeletonKit_Hooks(), {M(alloc), M(free), M(realloc), M(createPageTexture), M(disposePageTexture)});
    }
    {
        using T = InputVariableHooks;
        listing.NoteTable("InputVariableHooks", Input_VariableHooks(), {M(mouseRoomX), M(mouseRoomY), M(cursorSprite), M(setCursorSprite)});
    }
    {
        using T = ExtensionCallHooks;
        listing.NoteTable("ExtensionCallHooks", VM_ExtensionCallHooks(), {M(exists), M(call)});
    }
    {
        using T = InstancePlaceHooks;
        listing.NoteTable("InstancePlaceHooks", InstancePlaces_Hooks(), {M(forEachActive), M(forEachOfObject), M(forEachChanged), M(forEachDeactivating), M(objectIsA), M(objectExists), M(objectName), M(objectManaged)});
    }
    {
        using T = JsonHooks;
        listing.NoteTable("JsonHooks", JSON_Hooks(), {M(strict), M(findAsset), M(lastInstanceId)});
    }
    {
        using T = InstanceBindingHooks;
        listing.NoteTable("InstanceBindingHooks", Instance_BindingHooks(), {M(bind), M(teardown)});
    }
    {
        using T = DrawWindowQueries;
        // letterboxRect is listed for RoomDrawHooks too, and clientWidth and clientHeight for
        // GraphicsHost. They are separate entries and are reported separately.
        listing.NoteTable("DrawWindowQueries", Draw_WindowQueries(), {M(letterboxRect), M(clientWidth), M(clientHeight), M(mapToView)});
    }
    // These hooks belong to the manager object instead of a free-standing table. While there is no
    // manager the block is skipped, so the listing then says nothing about ImageLoadHooks, neither
    // as pending nor as mismatched; a missing line does not prove that the hooks are set.
    if (const TextureLoadManager* manager = TextureLoadManager::Get()) {
        using T = ImageLoadHooks;
        listing.NoteTable("ImageLoadHooks", manager->Hooks(), {M(firstFrameTexture), M(spriteExists), M(applyToSprite)});
    }
    {
        using T = RunServices;
        const RunServices standIns = Run_StandInServices();
        // updatePhases is an array, which M cannot split into its phases, so its HookMember is
        // written out with the offset, the size in bytes of the whole array and one name per
        // phase. With 19 phases and 8-byte pointers that is 152 bytes and 19 names. The names are
        // matched by position, so kPhaseNames has to follow the order of the phase constants;
        // otherwise an unset phase is reported under another phase's name.
        listing.NoteTable("RunServices", Run_Services(),
                          {M(copyPointerState), M(tickRealTimeSources), M(presenterLimitsItself), M(presenterWaitsForVerticalBlank), M(vsyncEnabled), M(displayRefreshRate), M(trimSpriteCache), M(tickAudio), M(debuggerPaused), M(debugUpdate), M(continueGraphicsReset), M(resetGraphics), M(beginGraphicsFrame), M(endFrameInput), M(present), M(presentDelta), M(applyRenderState), M(processPendingLoad), M(updateInput), M(updatePauseEvent), M(processTextureLoads), M(freeDestroyedInstances), M(drawRoom), M(updateVideo), HookMember{"updatePhases", offsetof(T, updatePhases), sizeof(T::updatePhases), kPhaseNames}, M(applyActivationChanges), M(applyInstanceUpdates), M(applyLayerMoves), M(applyParticleSystemDepths), M(applyLayerElementRemovals), M(runDeferredAudio), M(startEffects), M(restoreRenderStateStack), M(createEventLists), M(initializeExtensions), M(finalizeExtensions), M(prepareRestart), M(sizeRoomTable), M(releaseCarriedInstances), M(debuggerWaiting), M(startRoom), M(endRoom), M(roomName), M(debuggerEvent), M(clearInput), M(resetClassicEffects), M(loadGame), M(repostGamepads), M(refreshDebuggerWatches), M(endUILayers), M(freeRooms), M(stopSounds), M(resetDrawState), M(resetRenderState), M(clearSpatialTrees), M(endEffects), M(clearRealTimeSource)},
                          &standIns);
    }
}

#undef M

// The hooks installed one by one rather than as a table.
void ListSingleHooks(HookListing& listing) {
    // The last argument is true while the hook is pending. The first two form the entry's name,
    // here "Core.raiseError". A new single hook needs its own line here, because no member list
    // exists whose mismatch would show that it was forgotten.
    listing.Note("Core", "raiseError", Core_RaiseErrorHook() == nullptr);
    listing.Note("Sprite", "maskChanged", Sprite_MaskChangedHook() == nullptr);
    // From here on, the hooks share the label "Hooks" although they come from different areas, so
    // the name after the dot has to be unique among them.
    listing.Note("Hooks", "pngPathMapper", PNGWrite_PathMapper() == nullptr);
    listing.Note("Hooks", "fontExists", GR_Text_FontExists() == nullptr);
    listing.Note("Hooks", "messageBox", Variable_BuiltIn_MessageBox() == nullptr);
    listing.Note("Hooks", "instanceFinder", RValue_InstanceFinder() == nullptr);
    listing.Note("Hooks", "releaseMode", Function_ReleaseModeHook() == nullptr);
    listing.Note("Hooks", "consoleOutputCallback", Console_OutputCallback() == nullptr);
    // This one answers whether a backend is installed instead of handing out a pointer, hence the
    // negation in place of a null test.
    listing.Note("Hooks", "audioCaptureBackend", !zqalcCaptureBackendInstalled());
    // The physics area adds its own entries to the same listing, so its hooks are not named here.
    Physics_ListPending(listing);
}

// Reports a whole asset kind as one entry, "AssetTable.<kind>", and does not say which of its
// functions is lacking.
void ListAssetTables(HookListing& listing) {
    for (AssetKind kind = 0; kind < ASSET_KIND_COUNT; ++kind) {
        const AssetTable* table = Asset_GetTable(kind);
        // A kind without a table is passed over, not reported as pending.
        if (table == nullptr) continue;
        // All three lookups are needed for a kind to count as ready: a table with count and nameOf
        // set but indexOf null is still pending.
        const bool pending = table->count == nullptr || table->nameOf == nullptr || table->indexOf == nullptr;
        std::string name = Asset_KindName(kind);
        // Runner_LogPendingServices separates the entries of a line with spaces, so a kind name of
        // two words would read as two entries. "a b" becomes "a_b".
        std::replace(name.begin(), name.end(), ' ', '_');
        listing.Note("AssetTable", name.c_str(), pending);
    }
}

// The function links of the game's code that named no callable.
void ListUnresolvedLinks(HookListing& listing) {
    // The listing can only show links already recorded when it is built, so the game's code has to
    // be linked before this for its unresolved names to appear.
    for (const std::string& name : Code_UnresolvedFunctionLinks()) {
        // The pending flag is a constant true, since each name in this list is by definition
        // unresolved; a link that did resolve gets no entry at all.
        listing.Note("UnresolvedLink", name.c_str(), true, "not a built-in of this runner");
    }
}

// Builds a new listing from the state at the time of the call and keeps nothing between calls, so
// a service installed later is seen by the next call. The order of the steps is the order in which
// entries are noted. As the log joins only neighbouring entries, a step that mixes its tables or
// areas would split them over more lines.
HookListing BuildListing() {
    HookListing listing;
    ListSingleHooks(listing);
    ListHookTables(listing);
    ListAssetTables(listing);
    ZQAL_ListPendingHostFuncs(listing);
    Builtins_Resource_ListPending(listing);
    Run_ListStandIns(listing);
    BuiltinFamilies_ListPending(listing);
    Builtins_Layers_ListPending(listing);
    GameFile_ListPendingChunks(listing);
    ListUnresolvedLinks(listing);
    return listing;
}

}  // namespace

// Returned by value, so the caller's vector outlives the temporary listing it is taken from.
std::vector<std::string> Runner_PendingServices() { return BuildListing().Pending(); }

// Builds a listing of its own. A caller that also asks for Runner_PendingServices gets results
// from two separate passes, which can differ if a service is installed in between.
std::vector<std::string> Runner_ServiceListingMismatches() { return BuildListing().Mismatches(); }

// Takes the pending entries, their areas and the mismatches from one listing, so the three belong
// to the same moment, and prints the mismatches, then the count, then the grouped entries.
void Runner_LogPendingServices() {
    // Kept in a named local because the references below are used until the end of the function.
    const HookListing listing = BuildListing();
    const std::vector<std::string>& pending = listing.Pending();
    // Runs parallel to pending: areas[i] is the area of pending[i], and an empty string means that
    // none is named. The loop indexes both with the same i without a check, so they must have
    // equal length.
    const std::vector<std::string>& areas = listing.Areas();
    // Printed ahead of the count because a table that is not fully listed may have unset members
    // which the count leaves out.
    for (const std::string& mismatch : listing.Mismatches()) {
        Core_DebugPrintf("Service table not fully listed: %s\n", mismatch.c_str());
    }
    // The cast matches %d, which expects an int where size() gives a size_t.
    Core_DebugPrintf("Service entries still unset: %d\n", int(pending.size()));
    // One line per run of entries of one table and one area:
    // "  Table: entry entry ... (area)".
    std::string key;
    // Holds the output line being collected. Empty means that no run has begun; once begun it is
    // never empty, as it starts with two spaces.
    std::string line;
    // Only neighbouring entries are joined. If the same table and area come up again after another
    // run, they get a second line.
    for (size_t i = 0; i < pending.size(); ++i) {
        const std::string& entry = pending[i];
        // The split is at the first dot, so a later dot stays in the entry: "UnresolvedLink.a.b"
        // gives the table "UnresolvedLink" and the entry "a.b". Without a dot, find gives npos:
        // the table is then the whole text, and dot + 1 wraps to 0, so the whole text is appended
        // as the entry too.
        const size_t dot = entry.find('.');
        const std::string table = entry.substr(0, dot);
        // The bar keeps table and area apart in the key, so that "AB" with "C" does not equal "A"
        // with "BC". It also makes the compared text non-empty, so the first entry differs from
        // the empty key and opens a line.
        if (table + "|" + areas[i] != key) {
            // Writes out the finished run before its text is replaced; at the first entry there is
            // none yet.
            if (!line.empty()) Core_DebugPrintf("%s\n", line.c_str());
            key = table + "|" + areas[i];
            // The area goes in brackets after the table and before the colon, and is left out when
            // empty. "AsyncHooks.bufferFree" followed by "AsyncHooks.roomSequenceEvents", both
            // without an area, gives "  AsyncHooks: bufferFree roomSequenceEvents"; with an area
            // "net" the line would begin "  AsyncHooks (net):".
            line = "  " + table + (areas[i].empty() ? "" : " (" + areas[i] + ")") + ":";
        }
        // This form of append takes the part of entry from the given position to its end. In
        // "AsyncHooks.bufferFree" the dot is at 10, so copying starts at 11 with "bufferFree".
        line.append(" ").append(entry, dot + 1);
    }
    // The loop writes a run only when the next one begins, so the last is still held here. With
    // nothing pending the line is empty, and the count of 0 is the last output.
    if (!line.empty()) Core_DebugPrintf("%s\n", line.c_str());
}
