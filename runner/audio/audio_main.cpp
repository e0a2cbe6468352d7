// The audio layer's start-up, tick, shutdown and engine-wide functions.
#include "runner/audio/audio_main.h"

#include <climits>
#include <cmath>
#include <memory>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_clock.h"
#include "runner/audio/audio_effect.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_input.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_listener.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/play_queue.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_host.h"

namespace {

// Set by ZQAL_Init and cleared by ZQAL_Quit. Its device may be null while the context lives on, so
// functions that need the output test both pointers.
ALCcontext_struct* g_context = nullptr;
std::unique_ptr<AudioListener> g_listener;

int32_t DebugModeOff() { return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Debug mode is not enabled\n"); }

// A changed default output: the old device goes, a new one opens as at
// start-up and the effects learn its format.
void ReopenChangedDevice() {
    // A pending change is marked by 0. The exchange reads the mark and puts 1 back in one step, so
    // each change is taken once and one arriving later is seen at a following tick.
    if (ALC_ChangePending().exchange(1) != 0) return;
    if (g_context == nullptr || g_context->device == nullptr) return;
    // Only the device is replaced. The context object stays, and the new device is hung onto it.
    zqalcCloseDevice(g_context->device);
    g_context->device = nullptr;
    ALCdevice_struct* device = zqalcOpenDevice(nullptr);
    g_context->device = device;
    if (AudioMixer* mixer = AudioMixer_GetCurrent()) AudioMixer_ResetEffects(mixer, AudioMixer_FormatOf(device));
}

// Frees the voice of each source that has reached AL_STOPPED. The state starts at 0, which is not
// AL_STOPPED, so a query that writes nothing frees nothing. Paused and waiting sources keep their
// voices.
void ReleaseStoppedVoices() {
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices()) {
        if (voice->active == 0) continue;
        int32_t state = 0;
        zqalGetSourcei(voice->SourceName(), AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) Audio_ReleaseNoise(voice.get());
    }
}

void MarkTickTime() {
    const int64_t now = AudioClock_Now();
    int64_t unset = 0;
    // Sets the mix clock only while it still holds 0, so that sources started before the first
    // render have a time to measure their start from. Once AudioMixer_Render has written a time,
    // the exchange fails and that time stands.
    MixClock_Get().lastMixTime.compare_exchange_strong(unset, now);
    if (g_context == nullptr) return;
    ALContextLock lock(g_context);
    g_context->lastTickTime = now;
}

// Recomputes the gain of every playing voice each tick, so a change to anything CalcGain reads
// needs no write of its own to the source.
void WriteVoiceGains() {
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices()) {
        if (!voice->IsPlaying()) continue;
        zqalSourcef(voice->SourceName(), AL_GAIN, voice->CalcGain());
        ZQAL_CHECK_AL_ERROR("Setting source gain", "ZQAL_Tick");
    }
}

void WriteEmitterPositions() {
    for (const std::unique_ptr<AudioEmitter>& emitter : Audio_Emitters()) {
        if (!emitter || emitter->active == 0) continue;
        // An emitter's voice list can have empty slots, which are skipped. All voices of one
        // emitter get the same position and velocity.
        for (const AudioNoise* voice : emitter->voices) {
            if (voice == nullptr) continue;
            const float* p = emitter->position;
            const float* v = emitter->velocity;
            zqalSource3f(voice->SourceName(), AL_POSITION, p[0], p[1], p[2]);
            ZQAL_CHECK_AL_ERROR("Setting source position", "ZQAL_Tick");
            zqalSource3f(voice->SourceName(), AL_VELOCITY, v[0], v[1], v[2]);
            ZQAL_CHECK_AL_ERROR("Setting source velocity", "ZQAL_Tick");
        }
    }
}

// A task that failed stops the first playing voice with its instance id,
// after its text is logged.
void HandleFailedDecodingTask(const DecodeTask& task) {
    ZQAL_Log(ZQAL_LOG_ERROR, "Error: %s", task.GetErrorText());
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices()) {
        if (!voice->IsPlaying() || int32_t(voice->instanceId) != task.GetId()) continue;
        // The source name is read through the voice, so the registry and the source are dealt with
        // before the voice is released.
        if (PlaybackEndRegistry* registry = PlaybackEndRegistry_Get()) registry->MarkStopped(voice->SourceName());
        zqalSourceStop(voice->SourceName());
        ZQAL_CHECK_AL_ERROR("Stopping source", "HandleFailedDecodingTask");
        Audio_ReleaseNoise(voice.get());
        return;
    }
}

void CollectDecodeTasks(AudioEngine* engine) {
    DecodeTaskManager* manager = engine->DecodeTasks();
    if (manager == nullptr) return;
    for (const std::unique_ptr<DecodeTask>& task : DecodeTaskManager_CollectFinished(manager))
        if (task->GetState() == DECODE_TASK_FAILED) HandleFailedDecodingTask(*task);
}

// Keeps the overlay's numbers apart from the device layer's own state values. The initial state
// and any state not listed give 0.
int32_t DebugStateCode(ALenum state) {
    switch (state) {
        case AL_WAITING_ZQ: return 1;
        case AL_PLAYING: return 2;
        case AL_PAUSED: return 3;
        case AL_STOPPING_ZQ: return 4;
        case AL_STOPPED: return 5;
        default: return 0;
    }
}

}  // namespace

int32_t ZQAL_Init() {
    // The order is fixed by what each step uses: the context is made on the device, the sources
    // need a current context and the voice count of the engine, and the listener must exist before
    // its vectors are set below.
    ALCdevice_struct* device = zqalcOpenDevice(nullptr);
    g_context = zqalcCreateContext(device);
    zqalcMakeContextCurrent(g_context);

    AudioEngine_Create();
    AudioEngine* engine = AudioEngine_Get();
    AudioEngine_Start(engine);
    // A mixer that is already published is kept. A new one is published only after
    // AudioMixer_Create has filled it, because a device thread may pick it up at once.
    if (AudioMixer_GetCurrent() == nullptr) AudioMixer_SetCurrent(AudioMixer_Create());
    if (!g_listener) g_listener = std::make_unique<AudioListener>();
    Audio_CreateSources(int32_t(engine->GetNumVoices()));

    zqalDistanceModel(AL_INVERSE_DISTANCE);
    ZQAL_CHECK_AL_ERROR("Setting distance model", "ZQAL_Init");
    // These two calls only store values; they reach the device layer at the first tick. The
    // orientation replaces the class defaults: the listener faces +z with +y up.
    g_listener->SetPosition(0.0f, 0.0f, 0.0f);
    g_listener->SetOrientation(0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    // The data file's group is ready from the start, and says so once.
    if (AudioGroup* group = AudioGroups().Find(0)) {
        for (AudioAsset* sound : group->sounds) sound->Prepare();
        group->SetState(kAudioGroupLoaded);
    }
    // Until the registry exists, the ids of sources that end stay in the context's list, and
    // AudioMixer_AdvanceSources hands them over on a later pass.
    PlaybackEndRegistry_Create();
    return ZQAL_OK;
}

// The order of the steps matters. Stopped voices are freed first, so the later passes do not write
// to them. Failed decode tasks stop their voices before gains are written, and fades advance
// before WriteVoiceGains, so a fade step reaches the sources in the same tick.
int32_t ZQAL_Tick() {
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_NotStarted();
    ReopenChangedDevice();
    if (PlaybackEndRegistry* registry = PlaybackEndRegistry_Get()) registry->Collect();
    ReleaseStoppedVoices();
    engine->UpdateSyncGroups();
    MarkTickTime();
    AudioGroups().Tick();
    // Passes on whatever the setters stored since the last tick; several position changes within a
    // frame cost one write.
    if (g_listener) g_listener->Update();
    CollectDecodeTasks(engine);
    FadingGain_UpdateAll();
    WriteVoiceGains();
    WriteEmitterPositions();
    Audio_CollectAllQueues();
    return ZQAL_OK;
}

int32_t ZQAL_SubTick() {
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_NotStarted();
    // An engine without a task manager has nothing to step, and the call still succeeds.
    if (DecodeTaskManager* manager = engine->DecodeTasks()) DecodeTaskManager_UpdateAll(manager);
    return ZQAL_OK;
}

int32_t ZQAL_Quit() {
    // A loader still running would make buffers in a context about to go.
    AudioGroups().JoinLoaders();
    ZQAL_AudioStopAll(true);
    // Inputs close before the output device does.
    Audio_CloseInputs();
    // The device goes first, while the context it belongs to still exists. The pointer is then
    // cleared because the context lives on for the steps below.
    if (g_context != nullptr && g_context->device != nullptr) {
        zqalcCloseDevice(g_context->device);
        g_context->device = nullptr;
    }
    if (AudioEngine* engine = AudioEngine_Get()) {
        // Deleting sources needs the current context, so this comes before the context is taken
        // down.
        Audio_DeleteSources("Audio_DeleteSources");
        AudioEngine_Stop(engine);
        AudioEngine_Destroy();
    }
    if (g_context != nullptr) {
        // The context stops being current before it is destroyed, so zqalcGetCurrentContext cannot
        // hand out a dead pointer afterwards.
        zqalcMakeContextCurrent(nullptr);
        zqalcDestroyContext(g_context);
        g_context = nullptr;
    }
    g_listener.reset();
    AudioGroups().Clear();
    // Emitters go before the voices that may still name them.
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices()) voice->emitter = nullptr;
    Audio_Emitters().clear();
    Audio_ClearAssetTables();
    Audio_ClearQueueEvents();
    Audio_DestroyVoices();
    // Also withdraws the published pointer, so the next ZQAL_Init makes a new mixer. A null mixer
    // is accepted.
    AudioMixer_Destroy(AudioMixer_GetCurrent());
    PlaybackEndRegistry_Destroy();
    // Puts the last mix time back to 0, so the first tick after a restart sets it afresh instead
    // of measuring from the earlier run.
    MixClock_Reset();
    return ZQAL_OK;
}

int32_t ZQAL_EngineIsAvailable(int32_t* available) {
    if (available == nullptr) return ZQAL_NullArgument();
    *available = 1;
    return ZQAL_OK;
}

int32_t ZQAL_EngineSetDebugMode(int32_t on) {
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_NotStarted();
    engine->SetDebugMode(on != 0);
    return ZQAL_OK;
}

int32_t ZQAL_EngineAcquireDebugSignal(ZQALDebugSignal* signal) {
    if (signal == nullptr) return ZQAL_NullArgument();
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_NotStarted();
    if (!engine->IsDebugMode()) return DebugModeOff();
    // The signal gets pointers into the tap's block, not a copy, so its samples may be read only
    // until the matching release.
    const AudioBuffer& block = engine->Tap().Acquire();
    signal->samples = block.GetData();
    signal->frames = block.GetFrames();
    signal->channels = block.GetChannels();
    return ZQAL_OK;
}

int32_t ZQAL_EngineReleaseDebugSignal() {
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_NotStarted();
    if (!engine->IsDebugMode()) return DebugModeOff();
    engine->Tap().Release();
    return ZQAL_OK;
}

int32_t ZQAL_EngineGetDebugInfo(ZQALSourceDebugInfo* records) {
    if (records == nullptr) return ZQAL_NullArgument();
    if (g_context == nullptr)
        return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "The audio context has not been initialised\n");
    // The lock is held for the whole walk so that the source list, each source's buffer and its
    // offset belong to one moment.
    ALContextLock lock(g_context);
    for (const ALsource* source : g_context->sources) {
        ZQALSourceDebugInfo& record = *records++;
        const ALbuffer* buffer = source->currentBuffer;
        record.sourceId = source->id;
        // A source without a buffer reports id -1 and the name "none"; a buffer without a name
        // reports "none" too. The gain field below scales by 65535 and truncates, so 0.5 gives
        // 32767.
        record.bufferId = buffer != nullptr ? buffer->id : -1;
        record.bufferName = buffer != nullptr && buffer->name != nullptr ? buffer->name : "none";
        record.syncLeader = source->leader != nullptr ? source->leader->id : -1;
        record.buffersQueued = source->buffersQueued;
        // Held within int32: a gain far above 1 must not overflow the field.
        record.gain = int32_t(ClampParameter(double(source->currentGain) * 65535.0, 0.0, double(INT32_MAX)));
        record.offset = int32_t(source->offset);
        // An offset of 22050 in a buffer of 44100 frames gives 0.5. The length test avoids
        // dividing by zero for an empty buffer.
        record.progress = buffer != nullptr && buffer->length > 0 ? float(source->offset) / float(buffer->length) : 0.0f;
        record.state = DebugStateCode(source->state);
    }
    return ZQAL_OK;
}

int32_t ZQAL_EngineGetNumSources(int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    if (g_context == nullptr)
        return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio context has not been initialised\n");
    // The size is read under the lock because the list may be in use by another thread. A caller
    // sizing an array for ZQAL_EngineGetDebugInfo must not let sources be added in between.
    ALContextLock lock(g_context);
    *count = int32_t(g_context->sources.size());
    return ZQAL_OK;
}

int32_t ZQAL_EngineGetSampleRate(int32_t* rate) {
    if (rate == nullptr) return ZQAL_NullArgument();
    if (g_context == nullptr || g_context->device == nullptr)
        return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio output device has not been initialised\n");
    *rate = g_context->device->sampleRate;
    return ZQAL_OK;
}

// 20 dB gives 10, 0 dB gives 1 and -20 dB gives 0.1.
int32_t ZQAL_DbToLin(double decibels, double* linear) {
    if (linear == nullptr) return ZQAL_NullArgument();
    *linear = std::pow(10.0, decibels / 20.0);
    return ZQAL_OK;
}

// The inverse of ZQAL_DbToLin. A linear value of 0 gives minus infinity and a negative one NaN;
// both are returned with the success code.
int32_t ZQAL_LinToDb(double linear, double* decibels) {
    if (decibels == nullptr) return ZQAL_NullArgument();
    *decibels = 20.0 * std::log10(linear);
    return ZQAL_OK;
}

// The pointer is lent: g_listener keeps ownership, and ZQAL_Quit ends its life.
AudioListener* Audio_GetListener() { return g_listener.get(); }
