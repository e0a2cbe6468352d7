/*
 * Runs a bus's buffer in place through its filled effect slots and then its gain, and numbers
 * created buses from an atomic counter.
 */
#include "runner/audio/mix_bus.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_nextBusHandle{1};
}  // namespace

MixBus::MixBus() : handle_(g_nextBusHandle.fetch_add(1)) {}

void MixBus::RunEffects(int32_t channels, int32_t frames) {
    for (const std::shared_ptr<AudioEffect>& effect : slots_)
        if (effect) effect->Process(buffer_.GetData(), channels, frames);
    gain_.Process(buffer_.GetData(), channels, frames);
}
