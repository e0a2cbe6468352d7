// Queries on sounds and instances, and the sound-level loop points.
#include "runner/audio/audio_sound_queries.h"

#include <memory>
#include <vector>

#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_errors.h"
#include "runner/audio/zqal_host.h"

namespace {

using AssetList = std::vector<std::unique_ptr<AudioAsset>>;

// Queries take an index that names either a sound or a playing instance; most go through Resolve,
// which looks it up and gives back the sound, the voice or an error code. Results travel through
// out-pointers, which are checked for null first and left unwritten on failure. The loop setters
// work on two levels: for a sound, the clipped value is stored on the asset and then handed to its
// voices; for an instance, it reaches that one voice.
int32_t NoSound() { return ZQAL_NoSoundError(); }
int32_t NoInstance() { return ZQAL_NoInstanceError(); }
int32_t SoundGone() { return ZQAL_SoundGoneError(); }
int32_t QueueRefused() {
    return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Audio queues do not support looping operations\n");
}

// What an index names: a sound, or an instance's voice and its sound.
struct Target {
    // Can be null although code is ZQAL_OK: an instance outlived its sound and the caller did not
    // ask for the sound.
    AudioAsset* asset = nullptr;
    // Null for a sound index. Callers test this to choose between the instance's value and the
    // sound's.
    AudioNoise* voice = nullptr;
    int32_t code = ZQAL_OK;
};

// needSound: an instance whose sound is gone fails with 1.
Target Resolve(int32_t index, bool needSound) {
    Target target;
    // The kind of index decides the lookup and the error: a bad sound index and a dead instance id
    // fail with different errors.
    if (!Audio_IsInstanceId(index)) {
        target.asset = Audio_GetAsset(index);
        if (target.asset == nullptr) target.code = NoSound();
        return target;
    }
    target.voice = Audio_GetNoiseFromId(uint32_t(index));
    if (target.voice == nullptr) {
        target.code = NoInstance();
        return target;
    }
    target.asset = Audio_GetAsset(target.voice->soundIndex);
    if (target.asset == nullptr && needSound) target.code = SoundGone();
    return target;
}

// Calls visit(position) for every listed sound index in order.
template <typename Visit>
void ForEachListed(Visit visit) {
    const AudioAssetTables& tables = Audio_AssetTables();
    // Empty slots keep their position, so the indices of later sounds do not shift. The unlisted
    // flag is looked at in this table and not in the three below.
    for (size_t i = 0; i < tables.assets.size(); ++i)
        if (tables.assets[i] != nullptr && tables.assets[i]->unlisted == 0) visit(int32_t(i));
    // These tables are numbered from a base of their own: slot 2 of the queues has index
    // kAudioQueueBase + 2. The sum is made in 64 bits and then narrowed.
    const struct {
        const AssetList* list;
        int64_t base;
    } others[] = {{&tables.bufferSounds, kAudioBufferSoundBase},
                  {&tables.queues, kAudioQueueBase},
                  {&tables.streams, kAudioStreamBase}};
    for (const auto& other : others)
        for (size_t i = 0; i < other.list->size(); ++i)
            if ((*other.list)[i] != nullptr) visit(int32_t(other.base + int64_t(i)));
}

// 0 when the duration is unknown, the duration for a loop end of 0 or less.
double EffectiveLoopEnd(const AudioAsset& asset) {
    if (asset.duration < 0.0) return 0.0;
    // With a duration of 8, a stored loop end of 0 gives 8 and a stored 5 gives 5.
    return asset.loopEnd <= 0.0 ? asset.duration : asset.loopEnd;
}

// The checks both sound-level setters make; the sound, or null with *code.
AudioAsset* LoopTarget(int32_t index, int32_t* code) {
    AudioAsset* asset = Audio_GetAsset(index);
    if (asset == nullptr) {
        *code = NoSound();
        return nullptr;
    }
    if (Audio_IsQueueIndex(index)) {
        *code = QueueRefused();
        return nullptr;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // durations. The setters can then use the duration as an upper bound.
    if (!(asset->duration > 0.0)) {
        *code = ZQAL_SetLastError(ZQAL_FAILED, "Audio asset did not have a valid duration\n");
        return nullptr;
    }
    return asset;
}

// The instance setters' checks; the voice, or null with *code.
AudioNoise* LoopVoice(int32_t instance, int32_t* code) {
    AudioNoise* voice = Audio_GetNoiseFromId(uint32_t(instance));
    if (voice == nullptr) {
        *code = NoInstance();
        return nullptr;
    }
    // Tested before the sound is looked up, so a voice on a queue gets the queue message even when
    // the queue itself is gone.
    if (Audio_IsQueueIndex(voice->soundIndex)) {
        *code = QueueRefused();
        return nullptr;
    }
    if (Audio_GetAsset(voice->soundIndex) == nullptr) {
        *code = SoundGone();
        return nullptr;
    }
    return voice;
}

// Goes through the whole pool, including voices that have finished but still carry this sound
// index; the voice setters ignore those that are not playing. The callback is a plain function
// pointer, so the lambdas passed in cannot capture, and the value travels as an argument.
void ForEachVoiceOf(int32_t sound, void (*apply)(AudioNoise*, double), double value) {
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices())
        if (voice->soundIndex == uint32_t(sound)) apply(voice.get(), value);
}

}  // namespace

int32_t ZQAL_AudioExists(int32_t index, bool* exists) {
    if (exists == nullptr) return ZQAL_NullArgument();
    // An instance id with no voice is not an error here; the question is answered through *exists.
    if (Audio_IsInstanceId(index))
        *exists = Audio_NoiseIsPlaying(Audio_GetNoiseFromId(uint32_t(index)));
    else
        *exists = Audio_GetAsset(index) != nullptr;
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetCount(int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    int32_t n = 0;
    // Uses the same walk as ZQAL_AudioGetIds, so the count is the capacity that call needs, as
    // long as no sound is added in between.
    ForEachListed([&n](int32_t) { ++n; });
    *count = n;
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetIds(int32_t* ids, int32_t capacity) {
    if (ids == nullptr) return ZQAL_NullArgument();
    int32_t written = 0;
    ForEachListed([&](int32_t index) {
        // Indices beyond the capacity are dropped and the call still succeeds. A capacity of 0
        // writes nothing.
        if (written < capacity) ids[written++] = index;
    });
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetDuration(int32_t index, float* duration) {
    if (duration == nullptr) return ZQAL_NullArgument();
    // The duration is held by the sound, so an instance whose sound is gone fails here. A negative
    // duration, meaning unknown, is passed on as it is.
    const Target target = Resolve(index, true);
    if (target.code != ZQAL_OK) return target.code;
    *duration = float(target.asset->duration);
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetPath(int32_t sound, const char** path) {
    if (path == nullptr) return ZQAL_NullArgument();
    // On success the pointer refers to the asset's own string, so it is good only while the asset
    // and its path stay unchanged. A sound without a path gives null and ZQAL_OK.
    const AudioAsset* asset = Audio_GetAsset(sound);
    if (asset == nullptr) return NoSound();
    *path = asset->filePath.empty() ? nullptr : asset->filePath.c_str();
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetGain(int32_t index, float* gain) {
    if (gain == nullptr) return ZQAL_NullArgument();
    // The gain of an instance sits on its voice, so a missing sound does not matter. It is the
    // instance's own gain, not the product from CalcGain.
    const Target target = Resolve(index, false);
    if (target.code != ZQAL_OK) return target.code;
    *gain = target.voice != nullptr ? target.voice->gain.Get() : target.asset->gain.Get();
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetGroupId(int32_t index, int32_t* group) {
    if (group == nullptr) return ZQAL_NullArgument();
    const Target target = Resolve(index, true);
    if (target.code != ZQAL_OK) return target.code;
    *group = target.asset->groupId;
    return ZQAL_OK;
}

int32_t ZQAL_AudioFind(const char* name, int32_t* index) {
    if (name == nullptr || index == nullptr) return ZQAL_NullArgument();
    const int32_t found = Audio_FindAsset(name);
    if (found < 0) return ZQAL_SetLastError(ZQAL_OUT_OF_DOMAIN, "Name did not map to an existing audio asset\n");
    *index = found;
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetIdFromVoice(int32_t instance, int32_t* sound) {
    if (sound == nullptr) return ZQAL_NullArgument();
    // Reports the index stored on the voice without checking that the sound still exists.
    const AudioNoise* voice = Audio_GetNoiseFromId(uint32_t(instance));
    if (voice == nullptr) return NoInstance();
    *sound = int32_t(voice->soundIndex);
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetListenerMask(int32_t index, int32_t* mask) {
    if (mask == nullptr) return ZQAL_NullArgument();
    if (!Audio_IsInstanceId(index)) return ZQAL_OK;
    const AudioNoise* voice = Audio_GetNoiseFromId(uint32_t(index));
    if (voice == nullptr) return NoInstance();
    *mask = int32_t(voice->listenerMask);
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetName(int32_t index, const char** name) {
    if (name == nullptr) return ZQAL_NullArgument();
    int32_t sound = index;
    // An instance is turned into its sound's index first; a sound index goes to the name lookup as
    // it is.
    if (Audio_IsInstanceId(index)) {
        const Target target = Resolve(index, true);
        if (target.code != ZQAL_OK) return target.code;
        sound = int32_t(target.voice->soundIndex);
    }
    *name = Audio_AssetNameAt(sound);
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetPitch(int32_t index, float* pitch) {
    if (pitch == nullptr) return ZQAL_NullArgument();
    // For an instance this is the pitch it was given, before the sound's and emitter's factors and
    // the clipping in CalcPitch.
    const Target target = Resolve(index, false);
    if (target.code != ZQAL_OK) return target.code;
    *pitch = target.voice != nullptr ? target.voice->pitch : target.asset->pitch;
    return ZQAL_OK;
}

int32_t ZQAL_AudioGetType(int32_t sound, bool* streamed) {
    if (streamed == nullptr) return ZQAL_NullArgument();
    const AudioAsset* asset = Audio_GetAsset(sound);
    if (asset == nullptr) return NoSound();
    *streamed = asset->streamed != 0;
    return ZQAL_OK;
}

int32_t ZQAL_LoopGetStart(int32_t index, double* seconds) {
    if (seconds == nullptr) return ZQAL_NullArgument();
    // A voice that is stopping or has no source answers 0 through its getter, while a sound
    // answers its stored value.
    const Target target = Resolve(index, false);
    if (target.code != ZQAL_OK) return target.code;
    *seconds = target.voice != nullptr ? target.voice->GetLoopStart() : target.asset->loopStart;
    return ZQAL_OK;
}

int32_t ZQAL_LoopGetEnd(int32_t index, double* seconds) {
    if (seconds == nullptr) return ZQAL_NullArgument();
    const Target target = Resolve(index, false);
    if (target.code != ZQAL_OK) return target.code;
    *seconds = target.voice != nullptr ? target.voice->GetLoopEnd() : target.asset->loopEnd;
    return ZQAL_OK;
}

int32_t ZQAL_LoopGetState(int32_t instance, bool* loop) {
    if (loop == nullptr) return ZQAL_NullArgument();
    const AudioNoise* voice = Audio_GetNoiseFromId(uint32_t(instance));
    // Loop state belongs to instances, so a sound index is refused even when it exists.
    if (!Audio_IsInstanceId(instance) || voice == nullptr) return NoInstance();
    *loop = voice->GetLoopState();
    return ZQAL_OK;
}

int32_t ZQAL_LoopSetStart(int32_t index, double seconds) {
    int32_t code = ZQAL_OK;
    if (Audio_IsInstanceId(index)) {
        AudioNoise* voice = LoopVoice(index, &code);
        // Changes this voice alone; the sound and its other voices keep their loop start.
        if (voice != nullptr) voice->SetLoopStart(seconds);
        return code;
    }
    AudioAsset* asset = LoopTarget(index, &code);
    if (asset == nullptr) return code;
    double result = seconds;
    // The negated test sends NaN to 0 together with negative values.
    if (!(seconds >= 0.0)) {
        result = 0.0;
        ZQAL_Log(ZQAL_LOG_WARNING, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0,
                 seconds);
    } else if (const double end = EffectiveLoopEnd(*asset); seconds > end) {
        result = end;
        ZQAL_Log(ZQAL_LOG_WARNING,
                 "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n",
                 seconds, result, end);
    }
    asset->loopStart = result;
    // Each voice clips again against its own loop end: a sound-level start of 6 becomes 5 on a
    // voice whose loop end is 5.
    ForEachVoiceOf(index, [](AudioNoise* voice, double value) { voice->SetLoopStart(value); }, result);
    return ZQAL_OK;
}

int32_t ZQAL_LoopSetEnd(int32_t index, double seconds) {
    int32_t code = ZQAL_OK;
    if (Audio_IsInstanceId(index)) {
        AudioNoise* voice = LoopVoice(index, &code);
        if (voice != nullptr) voice->SetLoopEnd(seconds);
        return code;
    }
    AudioAsset* asset = LoopTarget(index, &code);
    if (asset == nullptr) return code;
    double result = seconds;
    // Zero or less may pass below the loop start because it stands for the end of the sound. With
    // a start of 3 and a duration of 8, an end of 2 becomes 3, 10 becomes 8, and 0 stays 0.
    const double lower = seconds <= 0.0 ? 0.0 : asset->loopStart;
    if (seconds < lower) {
        result = lower;
        ZQAL_Log(ZQAL_LOG_WARNING,
                 "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", seconds,
                 result, lower);
    } else if (seconds > asset->duration) {
        result = asset->duration;
        ZQAL_Log(ZQAL_LOG_WARNING, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n",
                 seconds, result);
    }
    // Stored before the voices are told, so the sound keeps the new end even when none of them is
    // playing.
    asset->loopEnd = result;
    // A voice whose own loop start lies later than this value raises the end to that start.
    ForEachVoiceOf(index, [](AudioNoise* voice, double value) { voice->SetLoopEnd(value); }, result);
    return ZQAL_OK;
}

int32_t ZQAL_LoopSetState(int32_t instance, bool loop) {
    // A queue's own index gets the queue message here; an instance playing a queue is caught in
    // LoopVoice.
    if (Audio_IsQueueIndex(instance)) return QueueRefused();
    if (!Audio_IsInstanceId(instance)) return NoInstance();
    int32_t code = ZQAL_OK;
    AudioNoise* voice = LoopVoice(instance, &code);
    if (voice != nullptr) voice->SetLoopState(loop);
    return code;
}
