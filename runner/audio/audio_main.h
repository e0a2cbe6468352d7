// The audio layer's interface: start-up, the per-frame tick, the pass
// between event phases, shutdown, and the engine-wide functions. Every
// function answers a ZQALResult code and leaves a failure's text in the
// last-error text (ZQAL_GetLastError). Main thread only, unlocked.
#pragma once

#include <cstdint>

class AudioListener;

// Opens the output device and a context, starts the engine, the mixer, the
// listener and the sources, prepares audio group 0's sounds and marks it
// loaded, and makes the playback-end registry. 0.
int32_t ZQAL_Init();
// Once per frame: a changed default device is re-opened, ended sounds are
// collected and their voices freed, audio groups finish loads and unloads,
// failed decode tasks stop their voices, fades advance, gains and emitter
// positions reach the sources. 2 before start-up.
int32_t ZQAL_Tick();
// Between event phases: steps decode tasks that run on this thread. 2
// before start-up.
int32_t ZQAL_SubTick();
// Joins every group loader, stops every voice and takes the layer down to
// nothing (group images still held go to the data-to-free queue);
// ZQAL_Init may start it again. 0.
int32_t ZQAL_Quit();

int32_t ZQAL_EngineIsAvailable(int32_t* available);
// The mixer copies every final mix into the debug tap while on.
int32_t ZQAL_EngineSetDebugMode(int32_t on);

// The last final mix copied for the debug overlay.
struct ZQALDebugSignal {
    const float* samples = nullptr;
    int32_t frames = 0;
    int32_t channels = 0;
};
// Takes the tap's readable block until ZQAL_EngineReleaseDebugSignal.
int32_t ZQAL_EngineAcquireDebugSignal(ZQALDebugSignal* signal);
int32_t ZQAL_EngineReleaseDebugSignal();

// One source as the debug overlay shows it.
struct ZQALSourceDebugInfo {
    int32_t sourceId = 0;
    int32_t bufferId = -1;
    const char* bufferName = "none";
    int32_t syncLeader = -1;
    int32_t buffersQueued = 0;
    int32_t gain = 0;      // gain x 65535, truncated
    int32_t offset = 0;    // frames into the current buffer
    float progress = 0.0f; // offset / buffer length
    int32_t state = 0;     // 0 initial, 1 waiting, 2 playing, 3 paused, 4 stopping, 5 stopped
};
// One record per source of the context, in list order; records must have
// room for ZQAL_EngineGetNumSources records. The names stay valid until the
// buffers change.
int32_t ZQAL_EngineGetDebugInfo(ZQALSourceDebugInfo* records);
int32_t ZQAL_EngineGetNumSources(int32_t* count);
int32_t ZQAL_EngineGetSampleRate(int32_t* rate);
// 10^(db / 20) and 20 log10(linear).
int32_t ZQAL_DbToLin(double decibels, double* linear);
int32_t ZQAL_LinToDb(double linear, double* decibels);

// The layer's listener, or null outside start-up..shutdown.
AudioListener* Audio_GetListener();
