// A mixer bus: the buffer its sources mix into, up to eight shared effects
// run in slot order, its own gain stage and bypass, and the emitters routed
// to it. Handles count from 0, the main bus taking the first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/audio/audio_buffer.h"
#include "runner/audio/audio_effect.h"

class AudioEmitter;

constexpr int32_t kMixBusEffectSlots = 8;

class MixBus {
public:
    // Takes the next bus handle.
    MixBus();
    MixBus(const MixBus&) = delete;
    MixBus& operator=(const MixBus&) = delete;

    int32_t GetHandle() const { return handle_; }
    bool IsBypassed() const { return bypass_; }
    void SetBypass(bool on) { bypass_ = on; }
    GainEffect& Gain() { return gain_; }
    std::array<std::shared_ptr<AudioEffect>, kMixBusEffectSlots>& Slots() { return slots_; }
    AudioBuffer& Buffer() { return buffer_; }
    // The emitters routed here; changed under the mixer's lock.
    std::vector<AudioEmitter*>& Emitters() { return emitters_; }

    // Effects in slot order, then the gain stage, over the bus buffer.
    void RunEffects(int32_t channels, int32_t frames);

private:
    int32_t handle_;
    bool bypass_ = false;
    GainEffect gain_;
    std::array<std::shared_ptr<AudioEffect>, kMixBusEffectSlots> slots_;
    AudioBuffer buffer_;
    std::vector<AudioEmitter*> emitters_;
};
