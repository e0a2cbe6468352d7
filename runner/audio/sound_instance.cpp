// Playing sounds and the operations on sound instances.
#include "runner/audio/sound_instance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/decode_task.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/play_queue.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_errors.h"
#include "runner/audio/zqal_host.h"

namespace {

// Gains and positions: below 0 and NaN both give 0.
float AtLeastZero(float value) { return std::isnan(value) ? 0.0f : std::max(value, 0.0f); }

// Source name 0 counts as a source; only negative names mean there is none.
bool HasSource(const AudioNoise& voice) { return voice.SourceName() >= 0; }

void PlaySource(const AudioNoise& voice) {
    zqalSourcePlay(voice.SourceName());
    ZQAL_CHECK_AL_ERROR("Playing source", "Audio_StartSoundNoise");
}

// Writes the combined gain from CalcGain, so the caller stores its new gain first and makes sure
// that the voice has a source.
void WriteGain(const AudioNoise& voice, const char* function) {
    zqalSourcef(voice.SourceName(), AL_GAIN, voice.CalcGain());
    ZQAL_CHECK_AL_ERROR("Setting source gain", function);
}

void WritePitch(const AudioNoise& voice) {
    zqalSourcef(voice.SourceName(), AL_PITCH, voice.CalcPitch());
    ZQAL_CHECK_AL_ERROR("Setting source pitch", "ZQAL_AudioSetPitch");
}

ALenum SourceState(const AudioNoise& voice, const char* function) {
    int32_t state = 0;
    zqalGetSourcei(voice.SourceName(), AL_SOURCE_STATE, &state);
    ZQAL_CHECK_AL_ERROR("Getting source state", function);
    return state;
}

// Runs apply on every voice of the sound index.
template <typename Apply>
void ForEachVoiceOf(int32_t sound, Apply apply) {
    // Idle and stopping voices that still carry the index are visited too, so apply has to filter
    // them itself.
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices())
        if (voice->soundIndex == uint32_t(sound)) apply(voice.get());
}

// A voice found for an instance id; 6 with its text when none.
AudioNoise* FindInstance(int32_t index, int32_t* code) {
    // The code is written only on failure, so callers start it at ZQAL_OK.
    AudioNoise* voice = Audio_GetNoiseFromId(uint32_t(index));
    if (voice == nullptr) *code = ZQAL_NoInstanceError();
    return voice;
}

// A sound: every voice of it; an instance: its voice, 6 when not found.
int32_t ApplyToVoices(int32_t index, void (*apply)(AudioNoise*)) {
    // A sound index with no voices is still a success, since there is simply nothing to apply.
    if (!Audio_IsInstanceId(index)) {
        ForEachVoiceOf(index, apply);
        return ZQAL_OK;
    }
    int32_t code = ZQAL_OK;
    // An instance that isn't found passes null on to apply, so only functions that accept null may
    // be given here; the pause and resume functions do.
    apply(FindInstance(index, &code));
    return code;
}

// Every sync group, then every voice; 2 before start-up.
int32_t ApplyToAll(void (SyncGroup::*group)(), void (*voice)(AudioNoise*)) {
    // Sync groups are stepped through first, skipping empty slots. The voices are handed over
    // unfiltered, and the voice function decides which of them to act on.
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_NotStarted();
    for (const std::unique_ptr<SyncGroup>& each : engine->SyncGroups())
        if (each) (each.get()->*group)();
    for (const std::unique_ptr<AudioNoise>& each : Audio_Voices()) voice(each.get());
    return ZQAL_OK;
}

}  // namespace

bool Audio_StartSoundNoise(AudioAsset* sound, AudioNoise* voice) {
    bool started = false;
    // The three kinds of sound are tested in this order, and a queue is taken first whatever else
    // its asset holds. A null sound matches none of them and ends in the failure path.
    if (sound != nullptr && sound->isQueue != 0) {
        int32_t queued = 0;
        int32_t processed = 0;
        zqalGetSourcei(voice->SourceName(), AL_BUFFERS_QUEUED, &queued);
        zqalGetSourcei(voice->SourceName(), AL_BUFFERS_PROCESSED, &processed);
        // The queued count still includes buffers that have finished but were not removed. With 3
        // queued and 3 processed nothing is left to play and the start is refused; with 3 and 1,
        // two remain.
        if (queued - processed > 0) {
            zqalSetDefaultListenerMask(voice->listenerMask);
            PlaySource(*voice);
            started = true;
        } else {
            ZQAL_Log(ZQAL_LOG_ERROR, "Error: Audio queue has no queued buffers\n");
        }
    } else if (sound != nullptr && sound->IsDecoded()) {
        // The decode task is handed to the engine before the source is told to play, as it is what
        // supplies the sound's data.
        if (AudioEngine* engine = AudioEngine_Get())
            engine->AddDecodeTask(std::make_unique<DecodeTask>(*sound, *voice));
        PlaySource(*voice);
        started = true;
    } else if (sound != nullptr && sound->bufferName > 0) {
        zqalBufferName(sound->bufferName, sound->name.c_str());
        ZQAL_CHECK_AL_ERROR("Setting source buffer name", "Audio_StartSoundNoise");
        PlaySource(*voice);
        started = true;
    }
    if (started) {
        // The sound can't be null here, because each branch that sets started has tested it. The
        // decoded mark later decides how a seek on this voice is done.
        voice->decoded = sound->IsDecoded() ? 1 : 0;
        voice->active = 1;
    } else if (voice->emitter != nullptr) {
        // The link is dropped on both sides, so the emitter doesn't keep a voice that never
        // started.
        voice->emitter->RemoveVoice(voice);
        voice->emitter = nullptr;
    }
    return started;
}

// Null is accepted because ApplyToVoices passes it for an unknown instance.
void Audio_PauseSoundNoise(AudioNoise* voice) {
    if (voice == nullptr || !voice->IsPlaying()) return;
    zqalSourcePause(voice->SourceName());
    ZQAL_CHECK_AL_ERROR("Pausing source", "Audio_PauseSoundNoise");
}

void Audio_ResumeSoundNoise(AudioNoise* voice) {
    if (voice == nullptr || !voice->IsPlaying()) return;
    // The mask is set just before the play call that takes it, so a mask changed while the sound
    // was paused is the one used.
    zqalSetDefaultListenerMask(voice->listenerMask);
    zqalSourcePlay(voice->SourceName());
    ZQAL_CHECK_AL_ERROR("Getting source state", "Audio_ResumeSoundNoise");
}

bool Audio_NoiseIsPaused(const AudioNoise* voice) {
    if (voice == nullptr || voice->active == 0) return false;
    const ALenum state = SourceState(*voice, "Audio_NoiseIsPaused");
    // A source waiting for data doesn't report AL_PAUSED even if it was paused, so its saved state
    // has to be asked for in a second query.
    if (state == AL_PAUSED) return true;
    if (state != AL_WAITING_ZQ) return false;
    int32_t saved = 0;
    zqalGetSourcei(voice->SourceName(), AL_SAVED_STATE_ZQ, &saved);
    ZQAL_CHECK_AL_ERROR("Getting source pending state", "Audio_NoiseIsPaused");
    return saved == AL_PAUSED;
}

void setGainForNoiseImmediate(AudioNoise* voice, float gain) {
    // A time of 0 makes the new gain current at once, so the CalcGain in the write below already
    // sees it. A voice that isn't playing just keeps the value.
    voice->gain.Set(gain, 0);
    if (voice->IsPlaying() && HasSource(*voice)) WriteGain(*voice, "setGainForNoiseImmediate");
}

// Only the sound's own gain changes. Each voice keeps its separate gain, and its source receives
// the result of CalcGain.
void setGainForSoundImmediate(int32_t soundIndex, float gain) {
    AudioAsset* asset = Audio_GetAsset(soundIndex);
    if (asset == nullptr) return;
    asset->gain.Set(gain, 0);
    ForEachVoiceOf(soundIndex, [](AudioNoise* voice) {
        if (voice->IsPlaying() && HasSource(*voice)) WriteGain(*voice, "setGainForSoundImmediate");
    });
}

int32_t ZQAL_AudioPlay(const AudioPlayParams* params, int32_t* id) {
    if (params == nullptr || id == nullptr) return ZQAL_NullArgument();
    *id = -1;
    NoisePlayParams request;
    request.FromRunner(*params);
    // Validate returns true when the request is to be refused.
    if (request.Validate()) return ZQAL_OK;
    AudioNoise* voice = Audio_GetSoundSourceToPlay(params->sound, request.priority);
    if (voice == nullptr) return ZQAL_OK;
    // This has to come before Init, while the voice still belongs to its old queue; otherwise
    // buffers that queue has yet to collect would be lost to it.
    Audio_ForgetQueueVoice(voice, request.soundIndex);
    voice->Init(request);
    if (!Audio_StartSoundNoise(request.asset, voice)) return ZQAL_OK;
    // Queues are left out because their progress is reported buffer by buffer through the
    // queue-event list. Registering comes after a successful start, so a play that failed leaves
    // no entry waiting for a stop.
    if (request.asset->isQueue == 0)
        if (PlaybackEndRegistry* registry = PlaybackEndRegistry_Get())
            registry->Register(voice->SourceName(), int32_t(voice->instanceId), params->sound);
    *id = int32_t(voice->instanceId);
    return ZQAL_OK;
}

// An unknown instance reaches the stop function as null, and the answer is ZQAL_OK in either case.
int32_t ZQAL_AudioStop(int32_t index) {
    if (Audio_IsInstanceId(index))
        Audio_StopSoundNoise(Audio_GetNoiseFromId(uint32_t(index)), false);
    else
        Audio_StopVoicesOfSound(uint32_t(index), false);
    return ZQAL_OK;
}

int32_t ZQAL_AudioPause(int32_t index) { return ApplyToVoices(index, Audio_PauseSoundNoise); }
int32_t ZQAL_AudioResume(int32_t index) { return ApplyToVoices(index, Audio_ResumeSoundNoise); }

// Groups and voices get separate functions: the group's own method checks its state, and the voice
// function checks each voice.
int32_t ZQAL_AudioPauseAll() { return ApplyToAll(&SyncGroup::PauseIfPlaying, Audio_PauseSoundNoise); }
int32_t ZQAL_AudioResumeAll() { return ApplyToAll(&SyncGroup::ResumeIfPaused, Audio_ResumeSoundNoise); }

int32_t ZQAL_AudioIsPlaying(int32_t index, bool* playing) {
    if (playing == nullptr) return ZQAL_NullArgument();
    if (Audio_IsInstanceId(index)) {
        *playing = Audio_NoiseIsPlaying(Audio_GetNoiseFromId(uint32_t(index)));
        return ZQAL_OK;
    }
    bool any = false;
    ForEachVoiceOf(index, [&any](AudioNoise* voice) {
        // Once one voice is found playing, the rest are visited without querying them. A voice
        // fading out doesn't count for its sound.
        if (!any && voice->stopping == 0) any = Audio_NoiseIsPlaying(voice);
    });
    *playing = any;
    return ZQAL_OK;
}

int32_t ZQAL_AudioIsPaused(int32_t index, bool* paused) {
    if (paused == nullptr) return ZQAL_NullArgument();
    if (Audio_IsInstanceId(index)) {
        int32_t code = ZQAL_OK;
        const AudioNoise* voice = FindInstance(index, &code);
        // For an unknown instance the out value is left as it was, so the caller must look at the
        // code before reading it.
        if (voice != nullptr) *paused = Audio_NoiseIsPaused(voice);
        return code;
    }
    bool any = false;
    ForEachVoiceOf(index, [&any](AudioNoise* voice) {
        // Voices already stopping are passed over, and one paused voice is enough for the whole
        // sound to count as paused.
        if (!any && voice->stopping == 0) any = Audio_NoiseIsPaused(voice);
    });
    *paused = any;
    return ZQAL_OK;
}

// The gain is clamped before the index is looked at, so -0.5 and NaN both become 0 for sounds and
// instances alike. With a time other than 0 only the fade is set up and nothing is written to a
// source here; with 0 the immediate setters also update the sources that are playing.
int32_t ZQAL_AudioSetGain(int32_t index, float gain, int32_t milliseconds) {
    const float target = AtLeastZero(gain);
    if (!Audio_IsInstanceId(index)) {
        AudioAsset* asset = Audio_GetAsset(index);
        if (asset == nullptr) return ZQAL_NoSoundError();
        if (milliseconds != 0)
            asset->gain.Set(target, milliseconds);
        else
            setGainForSoundImmediate(index, target);
        return ZQAL_OK;
    }
    int32_t code = ZQAL_OK;
    AudioNoise* voice = FindInstance(index, &code);
    if (voice == nullptr) return code;
    if (milliseconds != 0)
        voice->gain.Set(target, milliseconds);
    else
        setGainForNoiseImmediate(voice, target);
    return ZQAL_OK;
}

// NaN needs its own test because std::max returns its first argument when the comparison is false,
// which would let NaN through. The floor keeps the pitch above zero: 0 and -2 both become FLT_MIN,
// while 1.5 is unchanged.
int32_t ZQAL_AudioSetPitch(int32_t index, float pitch) {
    // The smallest normal float; NaN is floored too.
    const float value = std::isnan(pitch) ? FLT_MIN : std::max(pitch, FLT_MIN);
    if (!Audio_IsInstanceId(index)) {
        AudioAsset* asset = Audio_GetAsset(index);
        if (asset == nullptr) return ZQAL_NoSoundError();
        // The sound's pitch is stored before the loop, since WritePitch sends what CalcPitch works
        // out for each voice. A sound with no playing voice still keeps the new value.
        asset->pitch = value;
        ForEachVoiceOf(index, [](AudioNoise* voice) {
            if (voice->IsPlaying()) WritePitch(*voice);
        });
        return ZQAL_OK;
    }
    int32_t code = ZQAL_OK;
    AudioNoise* voice = FindInstance(index, &code);
    if (voice == nullptr) return code;
    voice->pitch = value;
    // No playing test is needed here, because an instance is found only while its voice is active
    // and not stopping.
    WritePitch(*voice);
    return ZQAL_OK;
}

int32_t ZQAL_AudioSetListenerMask(int32_t index, int32_t mask) {
    if (!Audio_IsInstanceId(index)) return ZQAL_NoInstanceError();
    int32_t code = ZQAL_OK;
    AudioNoise* voice = FindInstance(index, &code);
    if (voice == nullptr) return code;
    // The mask is kept on the voice as well as written to the source, because starting a queue and
    // resuming a voice set the listener mask again from this field.
    voice->listenerMask = uint32_t(mask);
    zqalSourceListenerMask(voice->SourceName(), voice->listenerMask);
    ZQAL_CHECK_AL_ERROR("Setting source listener mask", "ZQAL_AudioSetListenerMask");
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetPlaybackPosition(int32_t index, float* seconds) {
    if (seconds == nullptr) return ZQAL_NullArgument();
    // Stays null for an unknown instance, a queue without a voice and a negative index, which all
    // end in the same no-instance error below.
    const AudioNoise* voice = nullptr;
    if (Audio_IsInstanceId(index)) {
        voice = Audio_GetNoiseFromId(uint32_t(index));
    } else if (Audio_IsQueueIndex(index)) {
        // A queue index is tested before the plain sound case, so a queue answers with the
        // position of its first voice and not with a default start position.
        voice = Audio_GetFirstNoiseOfSound(uint32_t(index));
    } else if (index >= 0) {
        const AudioAsset* asset = Audio_GetAsset(index);
        if (asset == nullptr) return ZQAL_NoSoundError();
        *seconds = asset->defaultStartPosition;
        return ZQAL_OK;
    }
    if (voice == nullptr) return ZQAL_NoInstanceError();
    const AudioAsset* asset = Audio_GetAsset(voice->soundIndex);
    // The voice can outlast its sound's asset, and the asset is needed below for the default
    // start.
    if (asset == nullptr) return ZQAL_SoundGoneError();
    // A waiting source hasn't begun at its requested position, so its own offset isn't used. The
    // voice's startOffset answers instead, where -1 means none was requested and the sound's
    // default applies.
    if (SourceState(*voice, "ZQAL_AudioGetPlaybackPosition") != AL_WAITING_ZQ) {
        zqalGetSourcef(voice->SourceName(), AL_SEC_OFFSET, seconds);
        ZQAL_CHECK_AL_ERROR("Getting source offset", "ZQAL_AudioGetPlaybackPosition");
    } else {
        *seconds = voice->startOffset != -1.0f ? voice->startOffset : asset->defaultStartPosition;
    }
    return ZQAL_OK;
}

int32_t ZQAL_AudioSetPlaybackPosition(int32_t index, float seconds) {
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_NotStarted();
    const float position = AtLeastZero(seconds);
    if (!Audio_IsInstanceId(index)) {
        if (Audio_IsQueueIndex(index))
            return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Audio queues do not support seek operations\n");
        AudioAsset* asset = Audio_GetAsset(index);
        if (asset == nullptr) return ZQAL_NoSoundError();
        // The duration must be strictly greater: for a sound of 3 seconds, 2.5 is accepted and 3.0
        // is refused. Writing it as a negated comparison also refuses a duration that is NaN.
        if (!(asset->duration > double(position)))
            return ZQAL_SetLastError(ZQAL_OUT_OF_DOMAIN,
                                     "Audio playback position cannot be greater than its duration\n");
        // Voices already playing the sound are not moved; only the stored default changes.
        asset->defaultStartPosition = position;
        return ZQAL_OK;
    }
    int32_t code = ZQAL_OK;
    AudioNoise* voice = FindInstance(index, &code);
    if (voice == nullptr) return code;
    if (Audio_GetAsset(voice->soundIndex) == nullptr) return ZQAL_SoundGoneError();
    // Stored for both kinds of voice, so a position query made while the source is waiting returns
    // the new target.
    voice->startOffset = position;
    if (voice->decoded != 0) {
        // A decoded sound can't be moved through the source offset, since its data arrives piece
        // by piece. What the source already holds is flushed first, then the decoder is told, by
        // instance id, to go on from the new position.
        zqalSourceFlush(voice->SourceName());
        ZQAL_CHECK_AL_ERROR("Invalidating source buffers", "ZQAL_AudioSetPlaybackPosition");
        engine->PostDecodeMessage(int32_t(voice->instanceId), {DECODE_MESSAGE_SEEK, double(position)});
    } else {
        // The whole sound is in the source's buffer here, so setting the offset is enough.
        zqalSourcef(voice->SourceName(), AL_SEC_OFFSET, position);
        ZQAL_CHECK_AL_ERROR("Setting source offset", "ZQAL_AudioSetPlaybackPosition");
    }
    return ZQAL_OK;
}

int32_t ZQAL_PollPlaybackEnded(PlaybackEndEntry* entry) {
    if (entry == nullptr) return ZQAL_NullArgument();
    PlaybackEndRegistry* registry = PlaybackEndRegistry_Get();
    // Having no registry is answered like an empty one, and the entry is left unwritten in both
    // cases. Each call takes one entry, so a caller drains the queue by repeating it until this
    // code comes back.
    if (registry == nullptr || !registry->PopFinished(entry)) return ZQAL_NOTHING_TO_REPORT;
    return ZQAL_OK;
}
