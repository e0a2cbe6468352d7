// The queue of layer buses and effect instances left by freed structs.
#include "runner/sound/audio_release_queue.h"

#include <mutex>
#include <utility>
#include <vector>

#include "runner/audio/audio_bus.h"
#include "runner/sound/audio_interface.h"

namespace {

struct ReleaseQueue {
    std::mutex lock;
    std::vector<int32_t> buses;
    std::vector<int32_t> effects;
};

ReleaseQueue& Queue() {
    static ReleaseQueue queue;
    return queue;
}

}  // namespace

void AudioRelease_QueueEffect(int32_t id) {
    if (id < 0) return;
    ReleaseQueue& q = Queue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.effects.push_back(id);
}

void AudioRelease_QueueBus(int32_t handle) {
    if (handle <= 0) return;
    ReleaseQueue& q = Queue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.buses.push_back(handle);
}

void AudioRelease_Drain() {
    std::vector<int32_t> buses, effects;
    {
        ReleaseQueue& q = Queue();
        std::lock_guard<std::mutex> guard(q.lock);
        buses.swap(q.buses);
        effects.swap(q.effects);
    }
    if (Audio_NoAudio() || Audio_LayerState() != kAudioLayerRunning) return;
    // The handles came from this run of the layer, so both calls succeed;
    // nothing here may raise inside the frame's tick.
    for (int32_t handle : buses) ZQAL_BusDestroy(handle);
    for (int32_t id : effects) ZQAL_EffectDestroy(id);
}

void AudioRelease_Clear() {
    ReleaseQueue& q = Queue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.buses.clear();
    q.effects.clear();
}

size_t AudioRelease_Pending() {
    ReleaseQueue& q = Queue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.buses.size() + q.effects.size();
}
