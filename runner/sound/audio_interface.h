// The runner's audio interface: its state (the no-audio switch, the layer
// state, the throw-on-error flag, the found-streams set, the pending group
// files, the main bus struct slot), the reporting of the layer's result codes,
// and the layer's start, per-frame tick, sub-tick, status event and shutdown.
// Every call into the layer goes through this area. Main thread.
#pragma once

#include <cstdint>

#include "runner/audio/audio_noise.h"  // AudioPlayParams
#include "runner/audio/zqal_host.h"

struct AudioBusStruct;

// Layer states.
constexpr int32_t kAudioLayerNotStarted = 0;
constexpr int32_t kAudioLayerRunning = 1;
constexpr int32_t kAudioLayerShutDown = 2;

// Other-event subtypes of the events audio posts.
constexpr int32_t kAudioEventGroupLoaded = 72;
constexpr int32_t kAudioEventInputData = 73;
constexpr int32_t kAudioEventQueueBuffer = 74;
constexpr int32_t kAudioEventSystemStatus = 75;
constexpr int32_t kAudioEventSoundEnded = 80;

// The host tables Audio_Init installs (null members: the layer's defaults).
// The runner's start-up gives its own before the first Audio_Init.
struct AudioHostTables {
    const ZQALAllocatorFuncs* allocator = nullptr;
    const ZQALFileSystemFuncs* fileSystem = nullptr;
    const ZQALLoggerFuncs* logger = nullptr;
    const ZQALMutexFuncs* mutexes = nullptr;
    const ZQALThreadFuncs* threads = nullptr;
};
void Audio_SetHostTables(const AudioHostTables& tables);

// The "-noaudio" switch of the command line.
bool Audio_NoAudio();
// 0 before Audio_Init, 1 running, 2 after Audio_Quit.
int32_t Audio_LayerState();

// Formats the message (1024 bytes); raised as a runtime error while the
// throw-on-error flag is set, else printed as the warning "Error: %s".
void Audio_RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports a layer result code: none for 0 and 8; the warning "Error: %s"
// with the layer's last error for 1, 2, 3 and 6; Audio_RaiseError with it
// for 4, 5 and 7; an unknown-code error for the rest. Answers the code.
int32_t Audio_CheckResult(int32_t code);
// audio_throw_on_error; true at start.
void Audio_SetThrowOnError(bool flag);
bool Audio_ThrowOnError();

// Steps 1 and 2 of every guarded call: false (the caller answers its
// neutral result) with the no-audio switch set, silently, or when the layer
// is not running, after the warning naming the caller.
bool Audio_Guard(const char* name);

// Installs the host tables, starts the layer and makes the state 1 whatever
// the start answered, then makes the main bus struct. Nothing with "-noaudio".
void Audio_Init();
// Destroys what freed structs left in the release queue, shuts the layer
// down (state 2), lets the main bus struct go and frees the group-file
// images the layer hands back; silent when already shut down or with "-noaudio", a warning before
// Audio_Init.
void Audio_Quit();
// Once per frame before the update: what freed structs left in the release
// queue is destroyed, the layer's tick, then the events for
// ended sounds (80), play-queue buffers (74), loaded groups (72) and audio
// input (73).
void Audio_Tick();
// After every event phase.
void Audio_SubTick();
// Posts "audio_system_status" (75) with "available" or "unavailable".
void Audio_PostSystemStatus();

// The script struct of the main bus: null before Audio_Init, with
// "-noaudio" and after Audio_Quit.
AudioBusStruct* AudioBus_GetMain();
// Registers the read-only built-in variable audio_bus_main (the main bus
// struct, undefined when there is none).
void Audio_RegisterBuiltinVariables();

// Forgets everything of the interface (state 0, flag true, no found streams,
// pending group files freed). Between runs and in tests.
void Audio_ResetInterface();
