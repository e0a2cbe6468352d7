// The bus and effect-instance functions of the layer's interface.
#include <cmath>

#include "runner/audio/audio_bus.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/filter_effects.h"
#include "runner/audio/zqal_errors.h"
#include "runner/audio/zqal_host.h"

namespace {

// Checks arguments, finds the current mixer and the bus or effect a handle names, and then reads
// or changes it, turning each failed step into a result code. The order of those checks decides
// which code a call with several bad arguments gets. Writes to bus parameters, bus slots and
// equaliser bands hold the mixer's lock, because the mixer's thread uses them while mixing.
// Effects are shared pointers, so a bus slot and the handle table can hold the same one.
bool SlotInRange(int32_t slot) { return slot >= 0 && slot < kMixBusEffectSlots; }

// Runs apply(mixer, bus) for the bus of the handle and answers its code;
// 2 without a mixer, 5 for a handle that names no bus.
template <typename Apply>
int32_t WithBus(int32_t handle, Apply apply) {
    // The mixer is tested before the handle is looked up, so without a mixer even a bad handle
    // gives 2, not 5. The callback can therefore take both as references.
    AudioMixer* mixer = AudioMixer_GetCurrent();
    if (mixer == nullptr) return ZQAL_NoMixerError();
    MixBus* bus = AudioMixer_FindBus(mixer, handle);
    if (bus == nullptr) return ZQAL_NoBusError();
    return apply(*mixer, *bus);
}

}  // namespace

int32_t ZQAL_BusCreate(int32_t* handle) {
    if (handle == nullptr) return ZQAL_NullArgument();
    AudioMixer* mixer = AudioMixer_GetCurrent();
    if (mixer == nullptr) return ZQAL_NoMixerError();
    *handle = AudioMixer_AddBus(mixer);
    return ZQAL_OK;
}

int32_t ZQAL_BusDestroy(int32_t handle) {
    // The main bus is refused by its handle, before the mixer is looked up, so handle 0 fails even
    // without a mixer, where any other handle answers 0.
    if (handle == 0) return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Cannot free main audio bus\n");
    AudioMixer* mixer = AudioMixer_GetCurrent();
    if (mixer == nullptr) return ZQAL_OK;
    MixBus* bus = AudioMixer_FindBus(mixer, handle);
    if (bus == nullptr) return ZQAL_NoBusError();
    AudioMixer_RemoveBus(mixer, bus);
    return ZQAL_OK;
}

int32_t ZQAL_BusClearEmitters(int32_t handle) {
    return WithBus(handle, [&](AudioMixer& mixer, MixBus& bus) -> int32_t {
        if (&bus == mixer.mainBus.get())
            return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Cannot clear emitters on the main audio bus\n");
        // Inactive emitters are moved too, unlike in ZQAL_BusGetEmitterIds. Walking the table
        // rather than the bus's own list keeps the loop independent of that list while emitters
        // leave it.
        for (const std::unique_ptr<AudioEmitter>& emitter : Audio_Emitters())
            if (emitter->bus == &bus) AudioMixer_ResetEmitterBus(&mixer, emitter.get());
        return ZQAL_OK;
    });
}

int32_t ZQAL_BusGetEmitterIds(int32_t handle, int32_t* ids, int32_t capacity) {
    if (ids == nullptr) return ZQAL_NullArgument();
    return WithBus(handle, [&](AudioMixer& mixer, MixBus& bus) -> int32_t {
        const std::vector<std::unique_ptr<AudioEmitter>>& table = Audio_Emitters();
        int32_t written = 0;
        // Ids are table positions: with active emitters of this bus at 1, 4 and 6 and a capacity
        // of 2, ids receives 1 and 4. A capacity of 0 or less writes nothing and still succeeds;
        // the number written is not reported.
        for (size_t i = 0; i < table.size() && written < capacity; ++i)
            if (table[i]->active != 0 && table[i]->bus == &bus) ids[written++] = int32_t(i);
        return ZQAL_OK;
    });
}

int32_t ZQAL_BusGetNumEmitters(int32_t handle, int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    // The count is the size of the bus's own list, while ZQAL_BusGetEmitterIds filters the emitter
    // table by active flag and bus.
    return WithBus(handle, [&](AudioMixer& mixer, MixBus& bus) -> int32_t {
        *count = int32_t(bus.Emitters().size());
        return ZQAL_OK;
    });
}

int32_t ZQAL_BusGetParameter(int32_t handle, int32_t parameter, double* value) {
    if (value == nullptr) return ZQAL_NullArgument();
    return WithBus(handle, [&](AudioMixer& mixer, MixBus& bus) -> int32_t {
        switch (parameter) {
            case 0: *value = bus.IsBypassed() ? 1.0 : 0.0; return ZQAL_OK;
            case 1: *value = bus.Gain().GetGain(); return ZQAL_OK;
            // The caller's value is left untouched on this path.
            default: return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Attempted to get unknown bus parameter\n");
        }
    });
}

int32_t ZQAL_BusSetParameter(int32_t handle, int32_t parameter, double value) {
    return WithBus(handle, [&](AudioMixer& mixer, MixBus& bus) -> int32_t {
        // The mixer's thread reads both while it mixes.
        ZQALMutexLock lock(mixer.lock);
        switch (parameter) {
            case 0: bus.SetBypass(value != 0.0); return ZQAL_OK;
            // The gain is rounded to float precision first, so 0.1 is passed on as about
            // 0.1000000015.
            case 1: bus.Gain().UpdateParameters(1, double(float(value))); return ZQAL_OK;
            default: return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Attempted to set unknown bus parameter\n");
        }
    });
}

int32_t ZQAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* effect) {
    if (effect == nullptr) return ZQAL_NullArgument();
    return WithBus(handle, [&](AudioMixer& mixer, MixBus& bus) -> int32_t {
        // The range test comes before the indexing, so slot -1 or 8 reads nothing and ends as
        // effect -1 with a success code.
        const AudioEffect* held = SlotInRange(slot) ? bus.Slots()[size_t(slot)].get() : nullptr;
        *effect = held != nullptr ? held->GetId() : -1;
        return ZQAL_OK;
    });
}

int32_t ZQAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effect) {
    return WithBus(handle, [&](AudioMixer& mixer, MixBus& bus) -> int32_t {
        // The effect is looked up before the slot is checked: an unknown effect gives 5 even for
        // slot 9, while a known one with slot 9 gives 0.
        std::shared_ptr<AudioEffect> instance = AudioMixer_FindEffect(&mixer, effect);
        if (!instance) return ZQAL_NoEffectError();
        if (!SlotInRange(slot)) return ZQAL_OK;
        ZQALMutexLock lock(mixer.lock);
        // The slot now shares ownership, which keeps the effect alive after ZQAL_EffectDestroy.
        // Its previous effect is released here, still under the lock, so the mixer's thread cannot
        // be using the slot at that moment.
        bus.Slots()[size_t(slot)] = std::move(instance);
        return ZQAL_OK;
    });
}

int32_t ZQAL_BusClearEffect(int32_t handle, int32_t slot) {
    AudioMixer* mixer = AudioMixer_GetCurrent();
    if (mixer == nullptr) return ZQAL_NoMixerError();
    // A slot that is too high is reported before the bus is looked up, a negative one after: with
    // a bad handle, slot 8 gives 7 but slot -1 gives 5.
    if (slot >= kMixBusEffectSlots)
        return ZQAL_SetLastError(ZQAL_OUT_OF_DOMAIN, "Attempted to clear a non-existent effect slot\n");
    MixBus* bus = AudioMixer_FindBus(mixer, handle);
    if (bus == nullptr) return ZQAL_NoBusError();
    // The negative test must come first, since it stops the index from being converted to a huge
    // size_t.
    if (slot < 0 || !bus->Slots()[size_t(slot)])
        return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Attempted to clear an empty bus slot\n");
    ZQALMutexLock lock(mixer->lock);
    bus->Slots()[size_t(slot)].reset();
    return ZQAL_OK;
}

int32_t ZQAL_EffectCreate(int32_t type, const double* values, int32_t* handle) {
    if (values == nullptr || handle == nullptr) return ZQAL_NullArgument();
    AudioMixer* mixer = AudioMixer_GetCurrent();
    if (mixer == nullptr) return ZQAL_NoMixerError();
    const int32_t id = AudioMixer_CreateEffect(mixer, type, values);
    // A negative id means no effect was made; the caller's handle is then left as it was.
    if (id < 0) return ZQAL_SetLastError(ZQAL_FAILED, "Audio effect type %d is not available\n", type);
    *handle = id;
    return ZQAL_OK;
}

int32_t ZQAL_EffectDestroy(int32_t handle) {
    // A missing mixer counts as nothing to destroy, so teardown code can call this after the mixer
    // has gone.
    if (AudioMixer* mixer = AudioMixer_GetCurrent()) AudioMixer_DestroyEffect(mixer, handle);
    return ZQAL_OK;
}

int32_t ZQAL_EffectSetParameter(int32_t handle, int32_t parameter, double value) {
    AudioMixer* mixer = AudioMixer_GetCurrent();
    if (mixer == nullptr) return ZQAL_NoMixerError();
    // The local shared pointer keeps the effect alive for the whole update.
    std::shared_ptr<AudioEffect> effect = AudioMixer_FindEffect(mixer, handle);
    if (!effect) return ZQAL_NoEffectError();
    // The parameter number goes to the effect as given, and this function answers 0 whatever the
    // effect does with it.
    effect->UpdateParameters(parameter, value);
    return ZQAL_OK;
}

int32_t ZQAL_EffectSetBand(int32_t equaliser, int32_t band, int32_t filter) {
    AudioMixer* mixer = AudioMixer_GetCurrent();
    if (mixer == nullptr) return ZQAL_NoMixerError();
    // The cast gives null both for an unknown handle and for an effect that is not an equaliser,
    // so both answer 5.
    auto eq = std::dynamic_pointer_cast<EQEffect>(AudioMixer_FindEffect(mixer, equaliser));
    if (!eq) return ZQAL_NoEffectError();
    // The equaliser may sit in a bus slot the mixer's thread runs.
    ZQALMutexLock lock(mixer->lock);
    // An unknown filter handle is not an error here: the lookup's empty pointer is what clears the
    // band. The band number is passed on without a range check.
    eq->SetBand(band, AudioMixer_FindEffect(mixer, filter));
    return ZQAL_OK;
}
