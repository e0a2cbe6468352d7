// The interface's state, error reporting, start, tick and shutdown.
#include "runner/sound/audio_interface.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "runner/audio/audio_group.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/audio_input.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/sound_instance.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/net/async_queue.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_release_queue.h"
#include "runner/sound/audio_state.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"

namespace {

// Runs the audio layer from start to shutdown and turns its result codes into script errors or
// warnings. The host tables must be set before Audio_Init, which passes them to the layer; after
// that Audio_Guard lets work through only while the shared layerState says running. Each
// Audio_Tick releases what the collector freed, ticks the layer, then posts its reports as async
// events: ended sounds, loaded groups and recorded input.
AudioHostTables g_hostTables;

// A bound on the input handles the frame tick looks at, far above the
// recording devices a machine has.
constexpr int32_t kMaxInputHandles = 4096;

void PostGroupLoaded(int32_t group) {
    const int32_t map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id", double(group), nullptr);
    Async_PostEvent(map, kAudioEventGroupLoaded);
}

void GenerateEndOfPlaybackEvents() {
    if (!Audio_Guard("Audio_GenerateEndOfPlaybackEvents")) return;
    PlaybackEndEntry entry;
    // ZQAL_NOTHING_TO_REPORT is the normal end of this loop and passes Audio_CheckResult silently;
    // a real error is reported once and ends it too.
    while (Audio_CheckResult(ZQAL_PollPlaybackEnded(&entry)) == ZQAL_OK) {
        const int32_t map = CreateDsMap(3, "sound_id", double(entry.instanceId), nullptr, "asset_id",
                                        double(entry.soundIndex), nullptr, "was_stopped",
                                        entry.stoppedByRequest != 0 ? 1.0 : 0.0, nullptr);
        Async_PostEvent(map, kAudioEventSoundEnded);
    }
}

void TickGroups() {
    if (!Audio_Guard("Audio_TickGroups")) return;
    // Files still pending are handed over first, so a group the layer finishes at once can be
    // reported in the same tick.
    Audio_ProcessGroupLoads();
    int32_t group = -1;
    while (Audio_CheckResult(ZQAL_GroupPollLoaded(&group)) == ZQAL_OK) PostGroupLoaded(group);
    Audio_FreeReturnedGroupImages();
}

void TickInputs() {
    if (!Audio_Guard("Audio_TickInputs")) return;
    int32_t active = 0;
    if (Audio_CheckResult(ZQAL_InputGetNumActive(&active)) != ZQAL_OK) return;
    // Handles are reused, so the capturing ones need not be 0..active-1: the
    // walk goes on until it has met every capturing input. Every input the
    // layer keeps is capturing, and their handles are below the number the
    // layer ever held at once, so the walk ends.
    for (int32_t i = 0, met = 0; met < active && i < kMaxInputHandles; ++i) {
        // With two inputs at handles 0 and 3, the walk passes over 1 and 2 and stops after 3.
        int32_t available = 0;
        // Checked without Audio_CheckResult, since an unused handle is expected here and must not
        // raise an error.
        if (ZQAL_InputGetAvailable(i, &available) != ZQAL_OK) continue;
        // Counted before the test for data, or a silent input would keep the walk running to
        // kMaxInputHandles.
        ++met;
        if (available <= 0) continue;
        const int32_t buffer = Buffer_Create(available, 3, 0);
        IBuffer* target = Buffer_FromIndex(buffer);
        if (target == nullptr) continue;
        if (ZQAL_InputRead(i, target->data, available) != ZQAL_OK) {
            g_pDebugConsole->Output("Error: Failed to fetch data for audio input handle %d\n", i);
            // The buffer has no event to travel with, so it is freed here. Inputs at higher
            // handles wait for the next tick.
            Buffer_Free(buffer);
            return;
        }
        target->usedSize = uint32_t(available) < target->size ? uint32_t(available) : target->size;
        const int32_t map = CreateDsMap(3, "buffer_id", double(buffer), nullptr, "channel_index", double(i), nullptr,
                                        "data_len", double(available), nullptr);
        Async_PostEventWithBuffer(map, buffer, kAudioEventInputData);
    }
}

}  // namespace

AudioInterfaceState& Audio_State() {
    // Made on first call, so it can be used whatever order the program's globals are initialised
    // in.
    static AudioInterfaceState state;
    return state;
}

void Audio_SetHostTables(const AudioHostTables& tables) { g_hostTables = tables; }

bool Audio_NoAudio() { return g_CommandLineOptions.noAudio; }

int32_t Audio_LayerState() { return Audio_State().layerState; }

void Audio_RaiseError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and still terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The same fault either stops the script or only leaves a warning, as set by
    // Audio_SetThrowOnError.
    if (Audio_State().throwOnError) {
        VM_RaiseError("%s", text);
    } else {
        VM_Warning("Error: %s", text);
    }
}

int32_t Audio_CheckResult(int32_t code) {
    // Failures inside the layer only warn, while a refused call or a bad index or value goes to
    // Audio_RaiseError. The code is returned unchanged, so a caller can wrap a call and still test
    // it.
    switch (code) {
        case ZQAL_OK:
        case ZQAL_NOTHING_TO_REPORT:
            break;
        case ZQAL_FAILED:
        case ZQAL_NOT_INITIALISED:
        case ZQAL_NULL_ARGUMENT:
        case ZQAL_NO_SUCH_INSTANCE:
            VM_Warning("Error: %s", ZQAL_GetLastError());
            break;
        case ZQAL_NOT_ALLOWED:
        case ZQAL_NO_SUCH_INDEX:
        case ZQAL_OUT_OF_DOMAIN:
            // The layer's text is an argument, never the format: a '%' in it
            // cannot read arguments that are not there.
            Audio_RaiseError("%s", ZQAL_GetLastError());
            break;
        default:
            Audio_RaiseError("Unknown zqal error - please report this as a bug!\n");
            break;
    }
    return code;
}

void Audio_SetThrowOnError(bool flag) { Audio_State().throwOnError = flag; }
bool Audio_ThrowOnError() { return Audio_State().throwOnError; }

bool Audio_Guard(const char* name) {
    // Silent with audio switched off, since every call would otherwise warn; a layer not started
    // or already shut down does warn.
    if (Audio_NoAudio()) return false;
    if (Audio_State().layerState == kAudioLayerRunning) return true;
    VM_Warning("Warning: Prevented call into an uninitialised zqal from %s\n", name);
    return false;
}

void Audio_Init() {
    if (Audio_NoAudio()) return;
    // The layer gets its allocator, files, logger, mutexes and threads before ZQAL_Init, which may
    // need them.
    Audio_CheckResult(ZQAL_SetAllocator(g_hostTables.allocator));
    Audio_CheckResult(ZQAL_SetFileSystem(g_hostTables.fileSystem));
    Audio_CheckResult(ZQAL_SetLogger(g_hostTables.logger));
    Audio_CheckResult(ZQAL_SetMutexFunctions(g_hostTables.mutexes));
    Audio_CheckResult(ZQAL_SetThreadFunctions(g_hostTables.threads));
    Audio_CheckResult(ZQAL_Init());
    Audio_State().layerState = kAudioLayerRunning;
    // Ids still queued from an earlier run mean nothing to the new layer, so they are dropped
    // before the main bus is made.
    AudioRelease_Clear();
    AudioBus_CreateMain();
}

void Audio_Quit() {
    if (Audio_NoAudio()) return;
    AudioInterfaceState& state = Audio_State();
    // A second shutdown is harmless and silent, unlike one before any start, which warns below.
    if (state.layerState == kAudioLayerShutDown) return;
    if (state.layerState != kAudioLayerRunning) {
        VM_Warning("Warning: Prevented call into an uninitialised zqal from %s\n", "Audio_Quit");
        return;
    }
    // What the collector freed goes from the layer before the layer goes.
    AudioRelease_Drain();
    Audio_CheckResult(ZQAL_Quit());
    // From here on Audio_Guard refuses calls, including any made during the clean-up below.
    state.layerState = kAudioLayerShutDown;
    // Structs still alive keep no bus of this run; what they leave behind
    // is dropped silently.
    AudioBus_DetachAll();
    AudioBus_ReleaseMain();
    AudioRelease_Clear();
    // The shutdown stopped every voice and hands back the group images it
    // still held; only now may they go.
    Audio_FreeReturnedGroupImages();
    // These files were never handed to the layer, so it cannot return them and they are freed
    // separately.
    Audio_FreePendingGroupLoads();
}

void Audio_Tick() {
    if (!Audio_Guard("Audio_Tick")) return;
    // Comes before the layer's tick, so instances of structs already collected are gone when it
    // runs.
    AudioRelease_Drain();
    Audio_CheckResult(ZQAL_Tick());
    // Polled after ZQAL_Tick so that what this tick brought about is posted now, not a frame
    // later.
    GenerateEndOfPlaybackEvents();
    Audio_GenerateQueueEvents();
    TickGroups();
    TickInputs();
}

void Audio_SubTick() {
    if (!Audio_Guard("Audio_SubTick")) return;
    // Posts no events; anything the layer has to report waits for the next Audio_Tick.
    Audio_CheckResult(ZQAL_SubTick());
}

void Audio_PostSystemStatus() {
    // With audio off the engine is not asked at all. There is no guard, so the status is posted
    // even when the layer is not running.
    const bool available = !Audio_NoAudio() && Audio_EngineIsAvailable();
    const int32_t map = CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0,
                                    available ? "available" : "unavailable");
    Async_PostEvent(map, kAudioEventSystemStatus);
}

AudioBusStruct* AudioBus_GetMain() { return Audio_State().mainBus; }

void Audio_RegisterBuiltinVariables() {
    Variable_BuiltIn_Add(
        "audio_bus_main",
        [](ZQObjectBase*, int32_t, RValue* result) {
            // Scripts read undefined while there is no main bus, as after Audio_ResetInterface.
            if (AudioBusStruct* bus = AudioBus_GetMain()) {
                RValue_InitObject(result, bus);
            } else {
                RValue_InitUndefined(result);
            }
            return true;
        },
        nullptr);
}

void Audio_ResetInterface() {
    // Resets only the interface's own state and does not stop the layer, which is Audio_Quit's
    // work. The host tables are kept, so Audio_Init can run again without them being set anew.
    Audio_FreePendingGroupLoads();
    AudioInterfaceState& state = Audio_State();
    state.layerState = kAudioLayerNotStarted;
    // Back to raising errors, so a script's choice does not carry over into the next run.
    state.throwOnError = true;
    state.foundStreams.clear();
    AudioBus_DetachAll();
    AudioRelease_Clear();
    state.mainBus = nullptr;
}
