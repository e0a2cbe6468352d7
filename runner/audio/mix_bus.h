// A mixer bus: the buffer its sources mix into, up to eight shared effects
// run in slot order, its own gain stage and bypass, and the emitters routed
// to it. The main bus has handle 0; created buses count on from 1 and their
// handles are never reused in a run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/audio/audio_buffer.h"
#include "runner/audio/audio_effect.h"

class AudioEmitter;

constexpr int32_t kMixBusEffectSlots = 8;
constexpr int32_t kMainBusHandle = 0;

class MixBus {
public:
    // A created bus: takes the next handle of the process-wide counter, from
    // 1 on.
    MixBus();
    // A bus with a fixed handle: the main bus is 0, whichever mixer it
    // belongs to.
    explicit MixBus(int32_t handle) : handle_(handle) {}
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
