// The voice pool and the voice operations it needs.
#include "runner/audio/voice_pool.h"

#include <algorithm>
#include <cfloat>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/play_queue.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/zqal_host.h"

namespace {

// Records are appended and never removed singly, so a record's index stays equal to its
// sourceIndex. Holding them by pointer keeps their addresses valid while the table grows.
std::vector<std::unique_ptr<AudioNoise>> g_voices;
std::vector<int32_t> g_sourceNames;
// Tells an array made for zero voices, which is empty too, from no array at all.
bool g_haveSourceNames = false;
// Rebuilding the pool does not set this back, so an id kept from before a rebuild does not match a
// voice set up after it.
uint32_t g_nextInstanceId = 400001;
int32_t g_falloffModel = 0;

// Indexed directly by the falloff model number, so the order of the entries is part of the
// interface: 0 gives AL_NONE and 3 gives AL_LINEAR_DISTANCE.
constexpr ALenum kDistanceModels[9] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
    AL_INVERSE_DISTANCE_FADED_ZQ,
    AL_EXPONENT_DISTANCE_FADED_ZQ,
};

// A queue voice whose source still holds queued buffers is kept for its
// queue.
bool HoldsQueuedBuffers(const AudioNoise& voice) {
    if (!Audio_IsQueueIndex(voice.soundIndex)) return false;
    // Starts at -1 so that a query that writes nothing counts as no buffers. Voices of ordinary
    // sounds have returned above without asking the device.
    int32_t queued = -1;
    zqalGetSourcei(voice.SourceName(), AL_BUFFERS_QUEUED, &queued);
    ZQAL_CHECK_AL_ERROR("Getting buffers queued", "Audio_GetSoundSourceToPlay");
    return queued > 0;
}

}  // namespace

std::vector<std::unique_ptr<AudioNoise>>& Audio_Voices() { return g_voices; }

int32_t Audio_SourceNameAt(int32_t sourceIndex) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (sourceIndex < 0 || size_t(sourceIndex) >= g_sourceNames.size()) return -1;
    return g_sourceNames[size_t(sourceIndex)];
}

void Audio_CreateSources(int32_t count) {
    // A negative count makes an empty array. The entries are 0 until the device layer fills in the
    // names.
    g_sourceNames.assign(size_t(count > 0 ? count : 0), 0);
    g_haveSourceNames = true;
    zqalGenSources(int32_t(g_sourceNames.size()), g_sourceNames.data());
    ZQAL_CHECK_AL_ERROR("Generating sources", "Audio_CreateSources");
}

void Audio_DeleteSources(const char* function) {
    if (!g_haveSourceNames) return;
    zqalDeleteSources(int32_t(g_sourceNames.size()), g_sourceNames.data());
    ZQAL_CHECK_AL_ERROR("Deleting sources", function);
    g_sourceNames.clear();
    g_haveSourceNames = false;
}

// Queues and emitters hold plain pointers to the records, so both are made to drop them before the
// table is cleared. Sync groups are not told; they find out by searching the table.
void Audio_DestroyVoices() {
    for (const std::unique_ptr<AudioAsset>& queue : Audio_AssetTables().queues)
        if (queue) queue->queueVoice = nullptr;
    for (const std::unique_ptr<AudioNoise>& voice : g_voices)
        if (voice->emitter != nullptr) voice->emitter->RemoveVoice(voice.get());
    g_voices.clear();
}

uint32_t Audio_TakeInstanceId() { return g_nextInstanceId++; }
uint32_t Audio_NextInstanceId() { return g_nextInstanceId; }

// Tries a queue's own voice, then an idle one, then a new record, and last a steal. The voice
// returned is not yet marked active: the caller must do that before asking again, or it may get
// the same one.
AudioNoise* Audio_GetSoundSourceToPlay(int32_t soundIndex, float priority) {
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return nullptr;
    const size_t n = g_voices.size();
    const AudioAsset* asset = Audio_GetAsset(soundIndex);
    if (asset == nullptr) return nullptr;
    const bool decoded = asset->IsDecoded();

    if (Audio_IsQueueIndex(soundIndex)) {
        // The queue's own voice holds its buffers: an older voice of the
        // queue, idle after a fade, must not be taken for it.
        AudioNoise* own = asset->queueVoice;
        // A queue voice that is fading out is passed over in favour of another voice of the same
        // queue that is not stopping. If there is none, the search goes on as for any sound.
        if (own == nullptr || own->stopping != 0) own = Audio_GetFirstNoiseOfSound(uint32_t(soundIndex));
        if (own != nullptr) {
            if (!Audio_NoiseIsPlaying(own)) return own;
            ZQAL_Log(ZQAL_LOG_ERROR, "Error: Can only play one instance of each audio queue\n");
            return nullptr;
        }
    }
    for (const std::unique_ptr<AudioNoise>& voice : g_voices) {
        // Such a voice may look idle, but taking it would put a new sound on a source that still
        // has the queue's buffers.
        if (HoldsQueuedBuffers(*voice)) continue;
        if (voice->active == 0 && voice->stopping == 0) return voice.get();
    }
    if (n < engine->GetNumVoices()) {
        auto voice = std::make_unique<AudioNoise>();
        // The count before the append is the new record's index, which ties it to the source name
        // at the same place.
        voice->sourceIndex = int32_t(n);
        g_voices.push_back(std::move(voice));
        return g_voices.back().get();
    }
    if (n == 0) return nullptr;
    AudioNoise* chosen = nullptr;
    float bound = priority;
    for (const std::unique_ptr<AudioNoise>& voice : g_voices) {
        // The bound drops with each find, so the lowest priority wins and the first of equals is
        // kept. For priority 4 and voices at 5, 2, 2 and 8, the first 2 is chosen. A voice with
        // its decoded flag set is taken only for a sound that is itself decoded.
        if (voice->priority < bound && (voice->decoded == 0 || decoded)) {
            chosen = voice.get();
            bound = voice->priority;
        }
    }
    // Stopped without a fade, because the caller sets the voice up for the new sound straight
    // away.
    if (chosen != nullptr) Audio_StopSoundNoise(chosen, true);
    return chosen;
}

AudioNoise* Audio_GetNoiseFromId(uint32_t instanceId) {
    for (const std::unique_ptr<AudioNoise>& voice : g_voices)
        if (voice->IsPlaying() && voice->instanceId == instanceId) return voice.get();
    return nullptr;
}

AudioNoise* Audio_GetFirstNoiseOfSound(uint32_t soundIndex) {
    for (const std::unique_ptr<AudioNoise>& voice : g_voices)
        if (voice->stopping == 0 && voice->soundIndex == soundIndex) return voice.get();
    return nullptr;
}

// The instance id is left alone, so a sync group still recognises the voice as its own until the
// record is set up for another sound.
void Audio_ReleaseNoise(AudioNoise* noise) {
    noise->active = 0;
    noise->stopping = 0;
    if (noise->emitter != nullptr) noise->emitter->RemoveVoice(noise);
    noise->emitter = nullptr;
}

void Audio_StopSoundNoise(AudioNoise* noise, bool immediate) {
    if (noise == nullptr) return;
    const bool queue = Audio_IsQueueIndex(noise->soundIndex);
    // An idle queue voice goes on to be stopped, unlike other idle voices, since its source can
    // still hold buffers.
    if (noise->active == 0 && !queue) return;
    // A second fade request is ignored, while an immediate stop cuts a running fade short.
    if (!immediate && noise->stopping != 0) return;
    // Noted when the stop begins and not again when a fade is cut short. Queue voices are not
    // noted.
    if (noise->stopping == 0 && !queue)
        if (PlaybackEndRegistry* registry = PlaybackEndRegistry_Get()) registry->MarkStopped(noise->SourceName());
    const int32_t source = noise->SourceName();
    if (immediate) {
        zqalSourceStop(source);
        ZQAL_CHECK_AL_ERROR("Stopping source", "Audio_StopSoundNoise");
        Audio_ReleaseNoise(noise);
        return;
    }
    int32_t stoppedAtOnce = 0;
    zqalSourceFadeStop(source, &stoppedAtOnce);
    ZQAL_CHECK_AL_ERROR("Fading source", "Audio_StopSoundNoise");
    if (stoppedAtOnce != 0) {
        Audio_ReleaseNoise(noise);
        return;
    }
    noise->stopping = 1;
    // With the lowest priority a fading voice is the first to be stolen when the pool is full.
    noise->priority = -FLT_MAX;
}

void Audio_StopVoicesOfSound(uint32_t soundIndex, bool immediate) {
    // Stopping changes the records but does not erase table entries, so the loop stays valid.
    for (const std::unique_ptr<AudioNoise>& voice : g_voices)
        if (voice->active != 0 && voice->soundIndex == soundIndex) Audio_StopSoundNoise(voice.get(), immediate);
}

bool Audio_NoiseIsPlaying(const AudioNoise* noise) {
    if (noise == nullptr || noise->active == 0) return false;
    // The active flag alone does not settle it: the source may have run out by itself, so the
    // device is asked as well.
    int32_t state = 0;
    zqalGetSourcei(noise->SourceName(), AL_SOURCE_STATE, &state);
    ZQAL_CHECK_AL_ERROR("Getting source state", "Audio_NoiseIsPlaying");
    return state == AL_PLAYING || state == AL_PAUSED || state == AL_WAITING_ZQ;
}

int32_t ZQAL_AudioStopAll(bool immediate) {
    for (const std::unique_ptr<AudioNoise>& voice : g_voices) Audio_StopSoundNoise(voice.get(), immediate);
    return ZQAL_OK;
}

int32_t ZQAL_EngineSetNumVoices(int32_t requested) {
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio engine is in an uninitialised state\n");
    // Each voice is a source and every second one a streaming queue of its
    // own: a count far past any mix a game plays is clamped.
    const int32_t n = std::clamp(requested, 0, ZQAL_MAX_VOICES);
    // 5000 becomes 1024 with a warning; -3 becomes 0 without one.
    if (n != requested && requested > 0)
        ZQAL_Log(ZQAL_LOG_WARNING, "Audio channel count %d is more than the %d the engine mixes; using %d\n", requested,
                 ZQAL_MAX_VOICES, n);
    // An unchanged count returns here, so the sounds now playing are not cut off.
    if (uint64_t(n) == engine->GetNumVoices()) return ZQAL_OK;
    ZQAL_Log(ZQAL_LOG_NOTE, "Setting audio channel count to %d\n", n);
    // The voices go: what their queues hold is handed back first.
    Audio_HandBackAllQueues();
    // The voices are stopped while their source names still exist, then the sources are deleted
    // and the records destroyed. The registry is flushed before new sources are made, so no entry
    // for an old source is taken for a new one. Records are not rebuilt here; they are appended as
    // sounds ask for them.
    ZQAL_AudioStopAll(true);
    engine->SetNumVoices(uint64_t(n));
    Audio_DeleteSources("ZQAL_EngineSetNumVoices");
    Audio_DestroyVoices();
    if (PlaybackEndRegistry* registry = PlaybackEndRegistry_Get()) registry->Flush();
    Audio_CreateSources(n);
    return ZQAL_OK;
}

int32_t ZQAL_EngineSetFalloffModel(int32_t model) {
    // Also guards the table lookup below, which has nine entries.
    if (model < 0 || model > 8)
        return ZQAL_SetLastError(ZQAL_OUT_OF_DOMAIN, "Value does not map to an audio falloff model\n");
    zqalDistanceModel(kDistanceModels[model]);
    ZQAL_CHECK_AL_ERROR("Setting distance model", "ZQAL_EngineSetFalloffModel");
    g_falloffModel = model;
    return ZQAL_OK;
}

int32_t Audio_FalloffModel() { return g_falloffModel; }

ALenum Audio_FalloffDistanceModel(int32_t model) {
    return model >= 0 && model <= 8 ? kDistanceModels[model] : AL_NONE;
}
