// Play requests, voice set-up and the settings of a voice's source.
#include "runner/audio/audio_noise.h"

#include <algorithm>
#include <cmath>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/decode_task.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_host.h"

namespace {

// Turns a play request into a configured voice and later changes its loop settings. A request is
// filled by Init or FromRunner, checked by Validate, then copied into a voice by AudioNoise::Init,
// which ends in ConfigureSource pushing the voice's state onto its device source. Gain and pitch
// are products worked out from the voice, its sound, its emitter and, for gain, the sound's group.
// The decoded flag splits the later loop changes: a decoded voice sends them to the decode task as
// messages, other voices set them on the source.
constexpr const char* kNoiseFile = "ZQAL/src/Audio_Noise";
constexpr float kLowestPitch = 0.00390625f;
constexpr float kHighestPitch = 256.0f;
constexpr float kHighestDecodedPitch = 4.0f;

// Reports under the name ConfigureSource even for the steps in SetPositionedSource; the line
// number tells them apart.
void Check(const char* after, int32_t line) { ZQAL_CheckALError(after, kNoiseFile, "ConfigureSource", line); }

// A macro, so that __line__ is the line of the step being checked and not one inside Check.
#define CONFIGURE_CHECK(after) Check((after), __LINE__)

// Shared by plays at a point and plays on an emitter. Source-relative is switched off, so the
// position is in world coordinates, and the distance model is the falloff model in force at the
// time of this call.
void SetPositionedSource(int32_t source, float maxDistance, const float* position, float reference,
                         float rolloff) {
    zqalSourcef(source, AL_MAX_DISTANCE, maxDistance);
    CONFIGURE_CHECK("Setting source max distance");
    zqalSourcei(source, AL_SOURCE_RELATIVE, 0);
    CONFIGURE_CHECK("Setting source relativity");
    zqalSource3f(source, AL_POSITION, position[0], position[1], position[2]);
    CONFIGURE_CHECK("Setting source position");
    zqalSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    CONFIGURE_CHECK("Setting source velocity");
    zqalSourcef(source, AL_REFERENCE_DISTANCE, reference);
    CONFIGURE_CHECK("Setting source reference distance");
    zqalSourcef(source, AL_ROLLOFF_FACTOR, rolloff);
    CONFIGURE_CHECK("Setting source rolloff factor");
    zqalSourcei(source, AL_DISTANCE_MODEL, Audio_FalloffDistanceModel(Audio_FalloffModel()));
    CONFIGURE_CHECK("Setting source distance model");
}

}  // namespace

bool AudioNoise_GroupIsLoaded(int32_t groupId) { return AudioGroups().IsLoaded(groupId); }

float Audio_GroupGain(int32_t groupId) {
    const AudioGroup* group = AudioGroups().Find(groupId);
    return group != nullptr ? group->GetGain() : 1.0f;
}

void NoisePlayParams::Init(int32_t sound, float requestPriority, bool requestLoop) {
    SetSound(kNoiseKindPlain, sound, -1, requestPriority, requestLoop);
}

// Besides storing its arguments it puts gain, start offset, pitch and listener mask back to
// defaults, so a caller's own values must be written after it. Position and falloff fields are
// left as they were.
void NoisePlayParams::SetSound(int32_t requestKind, int32_t sound, int32_t requestEmitter, float requestPriority,
                               bool requestLoop) {
    kind = requestKind;
    soundIndex = uint32_t(sound);
    asset = Audio_GetAsset(sound);
    emitterIndex = requestEmitter;
    emitter = Audio_GetEmitter(requestEmitter);
    priority = requestPriority;
    loop = requestLoop ? 1 : 0;
    gain = 1.0f;
    startOffset = -1.0f;
    pitch = 1.0f;
    listenerMask = emitter != nullptr ? emitter->listenerMask : 1;
}

void NoisePlayParams::FromRunner(const AudioPlayParams& params) {
    // Has to come first: SetSound resets gain, offset, pitch and mask. A record gain of 0.5 copied
    // before this call would be back at 1.
    SetSound(params.kind, params.sound, params.emitter, float(params.priority), params.loop);
    gain = float(params.gain);
    startOffset = float(params.startOffset);
    pitch = float(params.pitch);
    listenerMask = params.listenerMask;
    position[0] = params.x;
    position[1] = params.y;
    position[2] = params.z;
    referenceDistance = params.falloffReference;
    maxDistance = params.falloffMaximum;
    falloffFactor = params.falloffFactor;
}

bool NoisePlayParams::Validate() const {
    // Refused without a log line; the later refusals each log their reason.
    if (asset == nullptr) return true;
    if (!AudioNoise_GroupIsLoaded(asset->groupId)) {
        ZQAL_Log(ZQAL_LOG_ERROR, "Error: Audio group for %s (%d) is not loaded\n", asset->name.c_str(),
                 asset->groupId);
        return true;
    }
    if (kind == kNoiseKindEmitter) {
        const std::vector<std::unique_ptr<AudioEmitter>>& emitters = Audio_Emitters();
        // The negative test comes before the cast, since -1 as a size_t would be a huge index.
        // Looking in the list itself lets a missing emitter and an inactive one get different
        // messages.
        const bool exists = emitterIndex >= 0 && size_t(emitterIndex) < emitters.size() &&
                            emitters[size_t(emitterIndex)] != nullptr;
        if (!exists) {
            ZQAL_Log(ZQAL_LOG_ERROR, "Error: No emitter found for index %d\n", emitterIndex);
            return true;
        }
        if (emitters[size_t(emitterIndex)]->active == 0) {
            ZQAL_Log(ZQAL_LOG_ERROR, "Error: Emitter %d is inactive\n", emitterIndex);
            return true;
        }
    }
    return false;
}

AudioNoise::AudioNoise() : listenerMask(Audio_GlobalListenerMask()) { gain.Init(1.0f); }

AudioNoise::~AudioNoise() { FadingGain_Drop(&gain); }

int32_t AudioNoise::SourceName() const { return Audio_SourceNameAt(sourceIndex); }

// Pool voices are reused, so the fields that gain, pitch and looping depend on are written anew.
// The source index is not touched: it must already be set, as ConfigureSource finds the source
// through it.
void AudioNoise::Init(const NoisePlayParams& params) {
    stopping = 0;
    // The pitch limit of the source's configuration depends on it; a reused
    // voice would otherwise carry its last sound's kind.
    decoded = params.asset != nullptr && params.asset->IsDecoded() ? 1 : 0;
    instanceId = Audio_TakeInstanceId();
    soundIndex = params.soundIndex;
    priority = params.priority;
    const bool queue = params.asset != nullptr && params.asset->isQueue != 0;
    // A queue does not loop, whatever the request asked for.
    loop = queue ? 0 : params.loop;
    // The old gain is dropped before the same object is started again with the new value.
    FadingGain_Drop(&gain);
    gain.Init(params.gain);
    startOffset = params.startOffset;
    pitch = params.pitch;
    listenerMask = params.listenerMask;
    emitter = params.emitter;
    loopStart = params.asset != nullptr ? params.asset->loopStart : 0.0;
    loopEnd = params.asset != nullptr ? params.asset->loopEnd : 0.0;
    if (params.kind == kNoiseKindEmitter && emitter != nullptr) emitter->AddVoice(this);
    // Last, because CalcGain, CalcPitch, the bus choice and the loop points are read back from the
    // fields set above.
    ConfigureSource(this, params);
}

// Picks one of three set-ups by the kind of sound (decoded, queue, or static buffer), then applies
// the settings they share, then the placement for the kind of play. The decoded test comes first,
// so it wins for a sound that is also a queue.
void ConfigureSource(AudioNoise* noise, const NoisePlayParams& params) {
    const int32_t source = noise->SourceName();
    const AudioAsset* asset = params.asset;
    int32_t notify = 0;
    if (asset != nullptr && asset->IsDecoded()) {
        zqalSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
        CONFIGURE_CHECK("Setting source type");
        // Looping stays off on the source because a decoded voice's loop state belongs to the
        // decode task; SetLoopState sends it there.
        zqalSourcei(source, AL_LOOPING, 0);
        CONFIGURE_CHECK("Setting source loop state");
        // Buffer 0 detaches whatever the source held from an earlier sound.
        zqalSourcei(source, AL_BUFFER, 0);
        CONFIGURE_CHECK("Setting source buffer");
    } else if (asset != nullptr && asset->isQueue != 0) {
        zqalSourcei(source, AL_SOURCE_TYPE, AL_STREAMING);
        CONFIGURE_CHECK("Setting source type");
        // Queues are the one case that asks for buffer notifications.
        notify = 1;
    } else {
        zqalSourcei(source, AL_SOURCE_TYPE, AL_STATIC);
        CONFIGURE_CHECK("Setting source type");
        zqalSourcei(source, AL_BUFFER, asset != nullptr ? asset->bufferName : 0);
        CONFIGURE_CHECK("Setting source buffer");
        float offset = noise->startOffset;
        // Exactly -1 means no offset was asked for, and the sound's default start applies. With a
        // default of 2.5, a request of -1 starts at 2.5 seconds, while a request of 0 starts at
        // the beginning.
        if (offset == -1.0f) offset = asset != nullptr ? asset->defaultStartPosition : 0.0f;
        zqalSourcef(source, AL_SEC_OFFSET, offset);
        CONFIGURE_CHECK("Setting source offset");
        zqalSourcei(source, AL_LOOPING, params.loop);
        CONFIGURE_CHECK("Setting source loop state");
        zqalSourced(source, AL_LOOP_START_ZQ, noise->loopStart);
        CONFIGURE_CHECK("Setting source loop start");
        zqalSourced(source, AL_LOOP_END_ZQ, noise->loopEnd);
        CONFIGURE_CHECK("Setting source loop end");
    }
    // Written in all three cases, so a source last used for a queue does not keep its
    // notifications on.
    zqalSourcei(source, AL_BUFFER_NOTIFY_ZQ, notify);
    CONFIGURE_CHECK("Setting buffer notifications");
    zqalSourcef(source, AL_GAIN, noise->CalcGain());
    CONFIGURE_CHECK("Setting source gain");
    zqalSourcef(source, AL_PITCH, noise->CalcPitch());
    CONFIGURE_CHECK("Setting source pitch");
    // An emitter's bus wins; without an emitter or a bus on it, the voice goes to the main bus.
    // The pointer stays null when there is no mixer.
    MixBus* bus = noise->emitter != nullptr ? noise->emitter->bus : nullptr;
    if (bus == nullptr) {
        AudioMixer* mixer = AudioMixer_GetCurrent();
        bus = mixer != nullptr ? mixer->mainBus.get() : nullptr;
    }
    zqalSourcep(source, AL_BUS_ZQ, bus);
    CONFIGURE_CHECK("Setting source bus");
    zqalSetDefaultListenerMask(noise->listenerMask);

    switch (params.kind) {
        // Position zero relative to the listener puts the sound at the listener, so distance and
        // direction play no part.
        case kNoiseKindPlain: {
            zqalSourcef(source, AL_MAX_DISTANCE, 100000.0f);
            CONFIGURE_CHECK("Setting source max distance");
            zqalSourcei(source, AL_SOURCE_RELATIVE, 1);
            CONFIGURE_CHECK("Setting source relativity");
            zqalSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
            CONFIGURE_CHECK("Setting source position");
            zqalSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
            CONFIGURE_CHECK("Setting source velocity");
            break;
        }
        case kNoiseKindAtPoint:
            SetPositionedSource(source, params.maxDistance, params.position, params.referenceDistance,
                                params.falloffFactor);
            break;
        // With no emitter on the voice, the placement settings of the source are left unchanged.
        case kNoiseKindEmitter:
            if (const AudioEmitter* emitter = noise->emitter)
                SetPositionedSource(source, emitter->maxDistance, emitter->position, emitter->referenceDistance,
                                    emitter->falloffFactor);
            break;
        default: break;
    }
}

// A missing sound or emitter counts as 1 and so leaves the product alone. Instance gain 0.5 on a
// sound of gain 0.8, with no emitter and a group gain of 1, gives 0.4.
float AudioNoise::CalcGain() const {
    const AudioAsset* asset = Audio_GetAsset(soundIndex);
    const float assetGain = asset != nullptr ? asset->gain.Get() : 1.0f;
    const float emitterGain = emitter != nullptr ? emitter->gain.Get() : 1.0f;
    const float groupGain = asset != nullptr ? Audio_GroupGain(asset->groupId) : 1.0f;
    return gain.Get() * assetGain * emitterGain * groupGain;
}

float AudioNoise::CalcPitch() const {
    const AudioAsset* asset = Audio_GetAsset(soundIndex);
    const float p = (asset != nullptr ? asset->pitch : 1.0f) * pitch * (emitter != nullptr ? emitter->pitch : 1.0f);
    const float upper = decoded != 0 ? kHighestDecodedPitch : kHighestPitch;
    // NaN is caught first and becomes the lowest pitch, since it would slip through the
    // comparisons. Sound pitch 2 times instance pitch 3 gives 6: a decoded voice gets 4, any other
    // keeps 6.
    const float result = std::min(std::isnan(p) ? kLowestPitch : std::max(p, kLowestPitch), upper);
    // Also true when p is NaN, as NaN differs from every value, so that case is warned about too.
    if (result != p) {
        ZQAL_Log(ZQAL_LOG_WARNING, "Warning: Source pitch was clipped to %f\n", double(result));
        // The extra note belongs to the upper limit; a decoded voice raised to the lowest pitch
        // gets the warning alone.
        if (decoded != 0 && result == kHighestDecodedPitch)
            ZQAL_Log(ZQAL_LOG_NOTE, "Note: Compressed sounds have a lower pitch limit than uncompressed sounds\n");
    }
    return result;
}

namespace {

// Messages are addressed by instance id. Without an engine the message is dropped, though the
// voice's own fields have already been changed by then.
void PostToDecoder(const AudioNoise& noise, int32_t kind, double value) {
    if (AudioEngine* engine = AudioEngine_Get()) engine->PostDecodeMessage(int32_t(noise.instanceId), {kind, value});
}

// The sound's length for clipping loop points; below 0 when unknown.
double DurationOf(uint32_t soundIndex) {
    const AudioAsset* asset = Audio_GetAsset(soundIndex);
    return asset != nullptr ? asset->duration : -1.0;
}

}  // namespace

void AudioNoise::SetLoopStart(double x) {
    if (!IsPlaying() || SourceName() < 0) return;
    double a = std::max(x, 0.0);
    if (a != x) {
        ZQAL_Log(ZQAL_LOG_WARNING, "Warning: Loop start was clipped to %f as it cannot be negative (%f)\n", 0.0, x);
    } else {
        // A loop end of 0 or less stands for the end of the sound. With loopEnd 0 and a duration
        // of 8, a start of 10 becomes 8; with loopEnd 5 it becomes 5.
        const double b = loopEnd > 0.0 ? loopEnd : DurationOf(soundIndex);
        // An unknown duration sets no upper bound: a loop start is never
        // clipped below zero.
        if (b >= 0.0) a = std::min(a, b);
        if (a != x)
            ZQAL_Log(ZQAL_LOG_WARNING,
                     "Warning: Loop start (%f) was clipped to %f as it cannot be greater than the loop end (%f)\n", x,
                     a, b);
    }
    // Stored for both kinds of voice, so GetLoopStart and later clipping of the loop end see the
    // value that was applied.
    loopStart = a;
    if (decoded != 0) {
        // The decode task takes loop changes as messages.
        PostToDecoder(*this, DECODE_MESSAGE_LOOP_START, a);
        return;
    }
    zqalSourced(SourceName(), AL_LOOP_START_ZQ, a);
    ZQAL_CHECK_AL_ERROR("Setting source loop start", "SetLoopStart");
}

void AudioNoise::SetLoopEnd(double x) {
    if (!IsPlaying() || SourceName() < 0) return;
    // Zero or less is let past the loop start because it selects the end of the sound. With a loop
    // start of 3, an end of 2 is raised to 3, but 0 stays 0 and -1 becomes 0.
    const double lower = x <= 0.0 ? 0.0 : loopStart;
    double c = std::max(x, lower);
    if (c != x) {
        ZQAL_Log(ZQAL_LOG_WARNING,
                 "Warning: Loop end (%f) was clipped to %f as it cannot be less than the loop start (%f)\n", x, c,
                 lower);
    } else {
        const double duration = DurationOf(soundIndex);
        // An unknown duration, below 0, sets no upper limit. With a duration of 8, an end of 10
        // becomes 8.
        if (duration >= 0.0) c = std::min(x, duration);
        if (c != x)
            ZQAL_Log(ZQAL_LOG_WARNING, "Warning: Loop end (%f) was clipped to %f as it cannot be greater than the duration\n",
                     x, c);
    }
    loopEnd = c;
    if (decoded != 0) {
        PostToDecoder(*this, DECODE_MESSAGE_LOOP_END, c);
        return;
    }
    zqalSourced(SourceName(), AL_LOOP_END_ZQ, c);
    ZQAL_CHECK_AL_ERROR("Setting source loop end", "SetLoopEnd");
}

// For a decoded voice the source's own looping flag stays off and the decode task gets the new
// state instead.
void AudioNoise::SetLoopState(bool on) {
    if (!IsPlaying() || SourceName() < 0) return;
    loop = on ? 1 : 0;
    if (decoded != 0) {
        PostToDecoder(*this, DECODE_MESSAGE_LOOP, loop);
        return;
    }
    zqalSourcei(SourceName(), AL_LOOPING, loop);
    ZQAL_CHECK_AL_ERROR("Setting source loop state", "SetLoopState");
}

double AudioNoise::GetLoopStart() const { return IsPlaying() && SourceName() >= 0 ? loopStart : 0.0; }
double AudioNoise::GetLoopEnd() const { return IsPlaying() && SourceName() >= 0 ? loopEnd : 0.0; }
bool AudioNoise::GetLoopState() const { return IsPlaying() && SourceName() >= 0 && loop != 0; }
