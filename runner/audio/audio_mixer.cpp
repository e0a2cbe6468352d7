/*
 * Mixes the current context's playing sources into one output period and then moves them on.
 * AudioMixer_Render refills streams, mixes each source into its bus, runs the bus effects, sums
 * the buses through the main bus and converts the result for the device. AudioMixer_AdvanceSources
 * is a separate step that must follow the render of the same period, because it reads the frame
 * count the render left on each source; it handles loops, streams and ends, and reports stopped
 * ids. Rendering takes the mixer lock before the context's source lock. The shared mix clock
 * places sound starts and lets a late device catch up.
 */
#include "runner/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "runner/audio/audio_clock.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_device.h"
#include "runner/audio/device/al_mix.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/zqal_host.h"

namespace {

// Published by the main thread once made; read by a device thread that may
// already run.
std::atomic<AudioMixer*> g_mixer{nullptr};
// The two times are atomic because the main thread's tick and the rendering both touch them. The
// carried fraction is a plain number, used by MixClock_CatchUp and MixClock_Reset.
MixClock g_mixClock;

constexpr int64_t kNanosecondsPerSecond = 1000000000;

// Declared ahead because AudioMixer_AdvanceSources calls it before its definition further down.
void AdvanceEach(ALCcontext_struct* context, ALCdevice_struct* device, int32_t frames);

// A plain sum without limiting, so a bus may go beyond 1.0. Clamping is left to ConvertOutput,
// after all buses are in.
void AddInto(float* target, const float* source, size_t count) {
    for (size_t i = 0; i < count; ++i) target[i] += source[i];
}

// The output frame a source starting now begins on, and the frames it
// renders: a start time inside the period starts part-way through it.
void StartOffset(const ALsource* source, const ALCdevice_struct* device, int32_t frames, int32_t* first,
                 int32_t* count) {
    *first = 0;
    *count = frames;
    const int64_t lastMix = g_mixClock.lastMixTime.load(std::memory_order_relaxed);
    // An offset other than 0 means the source is already under way, and a last mix time of 0
    // leaves nothing to measure from. Both render the full period.
    if (source->offset != 0 || lastMix <= 0) return;
    // For a start 5 ms after the last mix at 48000 Hz, k is 240. In a period of 480 frames the
    // source then begins at frame 240 and renders 240. A k below 1 or beyond the period leaves the
    // full period from frame 0.
    const int64_t k = int64_t(double(source->startTime - lastMix) / double(kNanosecondsPerSecond) *
                              double(device->sampleRate));
    if (k >= 1 && k < frames) {
        *first = int32_t(k);
        *count = frames - int32_t(k);
    }
}

void RenderSource(AudioMixer* mixer, ALCcontext_struct* context, ALCdevice_struct* device, ALsource* source,
                  int32_t frames, int32_t outputChannels) {
    // A source without a bus is given the main bus and keeps it for later periods.
    if (source->bus == nullptr) source->bus = mixer->mainBus.get();
    float* target = source->bus->Buffer().GetData();
    const ALbuffer* buffer = source->currentBuffer;
    if (buffer == nullptr) return;
    const int32_t channels = zqalFormatChannels(buffer->format);
    const int32_t bytes = zqalFormatBytes(buffer->format);

    int32_t first = 0;
    int32_t count = frames;
    StartOffset(source, device, frames, &first, &count);
    // 0 stands for a full period. Only a start part-way through leaves a count here, which
    // AdvanceEach uses so that the source moves by what was heard and not by the whole period.
    source->framesRendered = first > 0 ? count : 0;

    const bool newStart = source->newStart != 0;
    // A new start has no earlier level to glide from. Its previous parameters are computed at the
    // target gain and the mix below gets 0 in place of count, so the sound does not fade in from
    // values of an earlier use.
    if (newStart) {
        source->currentGain = source->targetGain;
        source->CalcMixParams(context, device, source->targetGain, &source->previousMixParams);
        source->newStart = 0;
    }
    SourceMixParams next;
    source->CalcMixParams(context, device, source->targetGain, &next);

    // The lookup is made only for up to 2 channels and 4 bytes a sample. Other formats give null,
    // and the source is logged and left out of the period.
    const MixFunction mix = channels <= 2 && bytes <= 4 ? GetMixFunction(channels, bytes) : nullptr;
    if (mix == nullptr) {
        ZQAL_Log(ZQAL_LOG_ERROR, "no mixing function for %d source channels %d source bytes\n", channels, bytes);
        return;
    }
    source->effectivePitchRatio = next.pitchRatio;
    // Renders into the shared work buffer in the source's own channel count. MixIntoOutput then
    // spreads that over the output channels at frame first, limited to the frames really produced,
    // since the data may run out early.
    const int32_t produced = mix(mixer->work.GetData(), count, buffer, source, device);
    MixIntoOutput(device, channels, mixer->work.GetData(), outputChannels, target, source->previousMixParams, next,
                  newStart ? 0 : count, first, std::min(count, produced));
    // The next period glides from where this one ended, which keeps gain and position changes free
    // of steps.
    source->previousMixParams = next;
    source->currentGain = source->targetGain;
}

// Two bytes a sample means 16-bit integers: 0.5 gives 16384, and 1.0 would give 32768 and is held
// at 32767. NaN ends up as -32768, because std::max keeps its first argument when the comparison
// is false. Four bytes are copied as floats; other sizes write nothing.
void ConvertOutput(const float* mix, void* output, size_t samples, int32_t bytesPerSample) {
    if (bytesPerSample == 2) {
        auto* out = static_cast<int16_t*>(output);
        for (size_t i = 0; i < samples; ++i)
            out[i] = int16_t(std::trunc(std::min(32767.0f, std::max(-32768.0f, mix[i] * 32768.0f))));
    } else if (bytesPerSample == 4) {
        std::memcpy(output, mix, samples * sizeof(float));
    }
}

// A source that moved on by advanced whole frames: loop wrap, the next
// streamed buffer, waiting or stopping at the end of its data.
void SettlePosition(ALCcontext_struct* context, ALsource* source, uint32_t advanced) {
    // Repeats because one period can run past more than one end, for instance over several short
    // streamed buffers.
    for (;;) {
        ALbuffer* buffer = source->currentBuffer;
        if (buffer == nullptr) return;
        const uint32_t position = source->offset;
        // Position minus advanced is where the source stood before the step, so it wraps only when
        // it crosses the loop end from below; a source that began beyond the loop plays on to the
        // buffer's end. With a loop from 100 to 1100, a loop length of 1000 and a step from 950 to
        // 1150, it lands on 150. The remainder also covers steps longer than the loop.
        if (source->looping && buffer->loopEnd > buffer->loopStart && position - advanced < buffer->loopEnd &&
            buffer->loopEnd <= position) {
            source->offset = buffer->loopStart + (position - buffer->loopEnd) % buffer->GetLoopLength();
            continue;
        }
        if (position < buffer->length) return;
        if (source->type != AL_STREAMING) {
            source->Stop(context);
            return;
        }
        // The overshoot carries into the next buffer, so a stream has no gap: position 1030 in a
        // buffer of 1000 frames goes on at frame 30.
        source->offset = position - buffer->length;
        // The step was made in the old buffer. With 0 here the loop test cannot hold for the next
        // one.
        advanced = 0;
        ALbuffer* next = buffer->queueNext;
        source->currentBuffer = next;
        if (next != nullptr) {
            // The count goes up before UnqueueProcessed is called, so the buffer just left is
            // already included.
            ++source->buffersProcessed;
            source->UnqueueProcessed(context);
            continue;
        }
        // A chunk already filled but not yet taken in keeps the stream alive:
        // the next refill queues it and the source resumes.
        if (source->bufferQueue == nullptr || StreamIsOver(source->bufferQueue)) {
            // The last buffer is put back first, so the source does not stop with a null current
            // buffer.
            source->currentBuffer = buffer;
            source->Stop(context);
        } else {
            // The stream has more to come but nothing is queued. The finished buffer is given up
            // and the source waits with no current buffer, keeping its overshoot as the offset.
            ++source->buffersProcessed;
            source->UnqueueProcessed(context);
            source->WaitForData(context);
        }
        return;
    }
}

}  // namespace

MixClock& MixClock_Get() { return g_mixClock; }

// Both times go to 0, the value that StartOffset and the tick's first-time mark read as no mix
// yet.
void MixClock_Reset() {
    g_mixClock.lastMixTime.store(0, std::memory_order_relaxed);
    g_mixClock.periodEnd.store(0, std::memory_order_relaxed);
    g_mixClock.carriedFraction = 0.0;
}

// Returns a mixer that is not yet published; the caller passes it to AudioMixer_SetCurrent.
AudioMixer* AudioMixer_Create() {
    auto* mixer = new AudioMixer;
    mixer->lock = ZQAL_MutexFunctions().create();
    mixer->mainBus = std::make_unique<MixBus>(kMainBusHandle);
    return mixer;
}

void AudioMixer_Destroy(AudioMixer* mixer) {
    if (mixer == nullptr) return;
    // The pointer is withdrawn only if this mixer is the published one. A copy is compared because
    // a failed exchange overwrites its expected value.
    AudioMixer* expected = mixer;
    g_mixer.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    // The lock handle is copied out because the mixer that holds it is deleted before the lock is
    // destroyed.
    void* lock = mixer->lock;
    delete mixer;
    ZQAL_MutexFunctions().destroy(lock);
}

// The release store pairs with the acquire load below: a thread that sees the pointer also sees
// the mixer filled in.
void AudioMixer_SetCurrent(AudioMixer* mixer) { g_mixer.store(mixer, std::memory_order_release); }
AudioMixer* AudioMixer_GetCurrent() { return g_mixer.load(std::memory_order_acquire); }

void AudioMixer_ResetEffects(AudioMixer* mixer, const OutputFormat& format) {
    ZQALMutexLock lock(mixer->lock);
    // One effect can sit in the table and in several bus slots. The set of ids sees to it that
    // each is reset once.
    std::set<int32_t> done;
    auto reset = [&](const std::shared_ptr<AudioEffect>& effect) {
        if (effect && done.insert(effect->GetId()).second) effect->Reset(&format);
    };
    for (const auto& [id, effect] : mixer->effects) reset(effect);
    for (const std::shared_ptr<AudioEffect>& effect : mixer->mainBus->Slots()) reset(effect);
    for (const std::unique_ptr<MixBus>& bus : mixer->buses)
        for (const std::shared_ptr<AudioEffect>& effect : bus->Slots()) reset(effect);
}

OutputFormat AudioMixer_FormatOf(const ALCdevice_struct* device) {
    if (device == nullptr) return {};
    return {device->sampleRate, zqalFormatChannels(device->format)};
}

void AudioMixer_Render(ALCdevice_struct* device, void* output, int32_t frames, bool /*spatialise*/) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    AudioMixer* mixer = AudioMixer_GetCurrent();
    // Returning here leaves the output buffer unwritten and the mix clock as it was.
    if (context == nullptr || mixer == nullptr || !mixer->mainBus || device == nullptr || frames <= 0) return;
    const int32_t outputChannels = zqalFormatChannels(device->format);
    const int32_t outputBytes = zqalFormatBytes(device->format);

    ZQALMutexLock mixerLock(mixer->lock);
    {
        ALContextLock sourceLock(context);
        // Waiting sources are refilled too, not just playing ones, as new data is what lets them
        // resume.
        for (ALsource* source : context->sources)
            if (source->state != AL_INITIAL && source->state != AL_STOPPED) BufferNewData(context, source);

        // The work buffer is shared by all sources, so it is sized for the one with the most
        // channels among those this device hears.
        int32_t widest = 0;
        for (const ALsource* source : context->playing)
            if ((source->listenerMask & uint32_t(device->listenerMask)) != 0 && source->currentBuffer != nullptr)
                widest = std::max(widest, zqalFormatChannels(source->currentBuffer->format));
        mixer->work.Resize(widest, frames);
        mixer->listenerOutput.Resize(outputChannels, frames);
        mixer->mainBus->Buffer().Resize(outputChannels, frames);
        for (const std::unique_ptr<MixBus>& bus : mixer->buses) bus->Buffer().Resize(outputChannels, frames);

        for (ALsource* source : context->playing)
            if ((source->listenerMask & uint32_t(device->listenerMask)) != 0)
                RenderSource(mixer, context, device, source, frames, outputChannels);
    }

    // The work buffer changes its role: it was scratch space for one source at a time, and now
    // takes the final mix in the output's channel count. The source lock is already released, so
    // effects do not hold up calls on sources.
    mixer->work.Resize(outputChannels, frames);
    AudioMixer_ProcessBuses(mixer, mixer->work.GetData(), outputChannels, frames);
    if (AudioEngine* engine = AudioEngine_Get(); engine != nullptr && engine->IsDebugMode())
        engine->Tap().Publish(mixer->work);
    ConvertOutput(mixer->work.GetData(), output, size_t(outputChannels) * size_t(frames), outputBytes);

    // The period is taken to begin now: 480 frames at 48000 Hz put its end 10 ms ahead.
    const int64_t now = AudioClock_Now();
    g_mixClock.lastMixTime.store(now, std::memory_order_relaxed);
    g_mixClock.periodEnd.store(now + int64_t(double(frames) / double(device->sampleRate) * kNanosecondsPerSecond),
                               std::memory_order_relaxed);
}

void AudioMixer_ProcessBuses(AudioMixer* mixer, float* finalBuffer, int32_t channels, int32_t frames) {
    MixBus* main = mixer->mainBus.get();
    const size_t samples = size_t(channels) * size_t(frames);
    for (const std::unique_ptr<MixBus>& bus : mixer->buses) {
        // A bus that is bypassed or has no emitters skips its effects, but its samples are still
        // added to the main bus.
        if (!bus->IsBypassed() && !bus->Emitters().empty()) bus->RunEffects(channels, frames);
        AddInto(main->Buffer().GetData(), bus->Buffer().GetData(), samples);
    }
    AudioMixer_ProcessMainBus(mixer, main, finalBuffer, channels, frames);
}

// Adds to the target instead of overwriting it, so what the target already holds stays in the mix.
void AudioMixer_ProcessMainBus(AudioMixer* /*mixer*/, MixBus* bus, float* target, int32_t channels, int32_t frames) {
    if (!bus->IsBypassed()) bus->RunEffects(channels, frames);
    AddInto(target, bus->Buffer().GetData(), size_t(channels) * size_t(frames));
}

void AudioMixer_AdvanceSources(ALCdevice_struct* device, int32_t frames) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr || device == nullptr) return;
    PlaybackEndRegistry* registry = PlaybackEndRegistry_Get();
    std::vector<int32_t> stopped;
    {
        ALContextLock lock(context);
        AdvanceEach(context, device, frames);
        // Without a registry the ids wait in the context's list.
        if (registry != nullptr) stopped.swap(context->stoppedIds);
    }
    // The registry's lock is never held with the source lock.
    if (!stopped.empty()) registry->AddStoppedSources(stopped);
}

namespace {

void AdvanceEach(ALCcontext_struct* context, ALCdevice_struct* device, int32_t frames) {
    // Stop() may take a source out of the list's iteration only through the
    // playing set, so walking the list of all sources is safe.
    for (ALsource* source : context->sources) {
        if (source->state == AL_PLAYING && source->currentBuffer != nullptr) {
            const ALbuffer* buffer = source->currentBuffer;
            const uint64_t played = uint64_t(source->framesRendered > 0 ? source->framesRendered : frames);
            // Steps are fixed-point with 14 fraction bits, so 16384 is one buffer frame per output
            // frame. Three frames at step 24576 make 73728: 4 whole frames, and 8192 kept as the
            // fraction for the next period. Dropping that rest would make the pitch drift.
            const uint32_t step = MixStep(source, buffer, device);
            // 64 bits: at high pitch over a long period the product passes 2^32.
            const uint64_t total = played * step + source->offsetFraction;
            const uint32_t whole = uint32_t(total >> 14);
            source->offset += whole;
            source->offsetFraction = uint32_t(total & 0x3FFF);
            SettlePosition(context, source, whole);
        } else if (source->state == AL_STOPPING_ZQ && source->currentGain == 0.0f) {
            // A stopping source ends only once its gain has reached 0. RenderSource sets the
            // current gain after mixing the fade, so the fade is heard before the stop.
            source->Stop(context);
        }
    }
}

}  // namespace

// Runs only when the device asks for it. It waits until a full period has passed since the end of
// the last one, then skips the sources over the time beyond that. With 480 frames at 48000 Hz and
// 25 ms gone, x is 1200 and the sources move on by 720 frames. The fraction of x is carried to the
// next call so that small remainders add up instead of being lost.
void MixClock_CatchUp(ALCdevice_struct* device, int32_t frames) {
    if (device == nullptr || device->catchUp == 0) return;
    double x = 0.0;
    // The wait lasts about one period on a clock that moves; a clock that
    // stands still (a stepped test clock) ends it after as many 1 ms sleeps
    // as the period has milliseconds instead of hanging the device.
    const int64_t sleepsLeft = int64_t(double(frames) / double(device->sampleRate) * 1000.0) + 1;
    for (int64_t sleeps = 0;; ++sleeps) {
        const int64_t periodEnd = g_mixClock.periodEnd.load(std::memory_order_relaxed);
        x = double(AudioClock_Now() - periodEnd) / double(kNanosecondsPerSecond) * double(device->sampleRate) +
            g_mixClock.carriedFraction;
        if (std::trunc(x) >= double(frames) || sleeps >= sleepsLeft) break;
        ZQAL_ThreadFunctions().sleep(1);
    }
    g_mixClock.carriedFraction = x - std::trunc(x);
    const int64_t extra = int64_t(std::trunc(x)) - frames;
    // When the sleep limit ended the wait early, extra is negative and nothing is skipped.
    if (extra > 0) AudioMixer_AdvanceSources(device, int32_t(std::min<int64_t>(extra, INT32_MAX)));
    device->catchUp = 0;
}
