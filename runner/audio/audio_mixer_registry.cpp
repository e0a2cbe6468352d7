// The mixer's bus and effect registries and the routing of emitters to
// buses.
#include <algorithm>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/zqal_host.h"

// Buses are owned by mixer->buses, while emitters and device sources hold plain pointers to them,
// so a removal first moves both to the main bus and then frees the bus. Routing keeps three places
// in step: the bus's emitter list, the emitter's own pointer, and the source of each voice.
// Changes to the bus list or to a route run under the mixer's lock; lookups and the effect map
// take no lock and rely on the main thread.
int32_t AudioMixer_AddBus(AudioMixer* mixer) {
    auto bus = std::make_unique<MixBus>();
    const int32_t handle = bus->GetHandle();
    ZQALMutexLock lock(mixer->lock);
    mixer->buses.push_back(std::move(bus));
    return handle;
}

void AudioMixer_RemoveBus(AudioMixer* mixer, MixBus* bus) {
    auto listed = std::find_if(mixer->buses.begin(), mixer->buses.end(),
                               [bus](const std::unique_ptr<MixBus>& entry) { return entry.get() == bus; });
    // The main bus is not in this list, so a request to remove it ends here as well.
    if (listed == mixer->buses.end()) return;
    // AudioMixer_SetEmitterBus takes this same lock again further down, so the host mutex has to
    // allow re-entry by the thread that holds it.
    ZQALMutexLock lock(mixer->lock);
    // A copy: each routing takes the emitter out of this list.
    const std::vector<AudioEmitter*> emitters = bus->Emitters();
    for (AudioEmitter* emitter : emitters) AudioMixer_ResetEmitterBus(mixer, emitter);
    // A source keeps its bus after its voice left the emitter; none may be
    // left pointing at the bus about to go.
    if (ALCcontext_struct* context = zqalcGetCurrentContext()) {
        ALContextLock sourceLock(context);
        for (ALsource* source : context->sources)
            if (source->bus == bus) source->bus = mixer->mainBus.get();
    }
    // Destroys the bus, so it comes after the rerouting. The iterator is still good, as routing
    // changes emitter lists and not mixer->buses.
    mixer->buses.erase(listed);
}

MixBus* AudioMixer_FindBus(AudioMixer* mixer, int32_t handle) {
    if (mixer->mainBus && mixer->mainBus->GetHandle() == handle) return mixer->mainBus.get();
    for (const std::unique_ptr<MixBus>& bus : mixer->buses)
        if (bus->GetHandle() == handle) return bus.get();
    return nullptr;
}

void AudioMixer_SetEmitterBus(AudioMixer* mixer, AudioEmitter* emitter, MixBus* bus) {
    if (emitter == nullptr || emitter->bus == bus) return;
    ZQALMutexLock lock(mixer->lock);
    if (MixBus* old = emitter->bus) {
        std::vector<AudioEmitter*>& list = old->Emitters();
        auto at = std::find(list.begin(), list.end(), emitter);
        if (at != list.end()) list.erase(at);
    }
    std::vector<AudioEmitter*>& list = bus->Emitters();
    // Keeps an emitter in a bus's list at most once.
    if (std::find(list.begin(), list.end(), emitter) == list.end()) list.push_back(emitter);
    emitter->bus = bus;
    for (const AudioNoise* voice : emitter->voices) {
        if (voice == nullptr) continue;
        zqalSourcep(voice->SourceName(), AL_BUS_ZQ, bus);
        ZQAL_CHECK_AL_ERROR("Setting source bus", "AudioMixer_SetEmitterBus");
    }
}

void AudioMixer_ResetEmitterBus(AudioMixer* mixer, AudioEmitter* emitter) {
    AudioMixer_SetEmitterBus(mixer, emitter, mixer->mainBus.get());
}

int32_t AudioMixer_CreateEffect(AudioMixer* mixer, int32_t type, const double* values) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    const OutputFormat format = AudioMixer_FormatOf(context != nullptr ? context->device : nullptr);
    std::shared_ptr<AudioEffect> effect = AudioEffect_Create(type, values, &format);
    if (!effect) return -1;
    // Read before the move on the next line, which leaves effect empty.
    const int32_t id = effect->GetId();
    mixer->effects[id] = std::move(effect);
    return id;
}

void AudioMixer_DestroyEffect(AudioMixer* mixer, int32_t id) { mixer->effects.erase(id); }

std::shared_ptr<AudioEffect> AudioMixer_FindEffect(AudioMixer* mixer, int32_t id) {
    auto found = mixer->effects.find(id);
    return found != mixer->effects.end() ? found->second : nullptr;
}
