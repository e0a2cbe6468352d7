// AudioBuffer and DebugOutputTap.
#include "runner/audio/audio_buffer.h"

#include <algorithm>
#include <cstring>

#include "runner/audio/zqal_host.h"

// Stores interleaved float samples in host-allocated memory and hands finished mixes from one
// thread to another. Publish fills one slot unlocked, then flips the indices under the lock.
// Acquire pins the other slot, and until Release each Publish rewrites the same writing slot, so
// newer audio reaches the reader only after Release.
AudioBuffer::~AudioBuffer() {
    if (data_) ZQAL_Allocator().free(data_);
}

void AudioBuffer::Resize(int32_t channels, int32_t frames) {
    channels = std::max(channels, 1);
    frames = std::max(frames, 1);
    // The dimensions are compared separately, not as a product: going from 2 x 512 to 1 x 1024
    // reallocates although both hold 1024 samples. Old samples are not carried over.
    if (capacityChannels_ < channels || capacityFrames_ < frames) {
        const ZQALAllocatorFuncs& allocator = ZQAL_Allocator();
        if (data_) allocator.free(data_);
        data_ = static_cast<float*>(allocator.allocate(size_t(channels) * size_t(frames) * sizeof(float)));
        capacityChannels_ = channels;
        capacityFrames_ = frames;
    }
    channels_ = channels;
    frames_ = frames;
    std::memset(data_, 0, size_t(channels) * size_t(frames) * sizeof(float));
}

float AudioBuffer::GetSample(int32_t channel, int32_t frame) const {
    if (channel < 0 || channel >= channels_ || frame < 0 || frame >= frames_) return 0.0f;
    // In stereo, channel 1 of frame 3 is element 1 + 3 * 2 = 7.
    return data_[channel + size_t(frame) * size_t(channels_)];
}

void AudioBuffer::SetSample(int32_t channel, int32_t frame, float value) {
    if (channel < 0 || channel >= channels_ || frame < 0 || frame >= frames_) return;
    data_[channel + size_t(frame) * size_t(channels_)] = value;
}

DebugOutputTap::DebugOutputTap() : lock_(ZQAL_MutexFunctions().create()) {}

DebugOutputTap::~DebugOutputTap() { ZQAL_MutexFunctions().destroy(lock_); }

void DebugOutputTap::Publish(const AudioBuffer& buffer) {
    // Only this thread changes writing_, so it reads it without the lock.
    AudioBuffer& slot = slots_[writing_];
    slot.Resize(buffer.GetChannels(), buffer.GetFrames());
    if (buffer.GetData())
        std::memcpy(slot.GetData(), buffer.GetData(),
                    size_t(buffer.GetChannels()) * size_t(buffer.GetFrames()) * sizeof(float));
    const ZQALMutexFuncs& mutex = ZQAL_MutexFunctions();
    mutex.lock(lock_);
    if (reading_ == -1) writing_ = 1 - writing_;
    mutex.unlock(lock_);
}

const AudioBuffer& DebugOutputTap::Acquire() {
    const ZQALMutexFuncs& mutex = ZQAL_MutexFunctions();
    mutex.lock(lock_);
    // Publish may be filling slot writing_ right now, so the reader takes the other one. Before
    // the first Publish that slot has null data and zero counts.
    reading_ = 1 - writing_;
    const AudioBuffer& slot = slots_[reading_];
    mutex.unlock(lock_);
    return slot;
}

void DebugOutputTap::Release() {
    const ZQALMutexFuncs& mutex = ZQAL_MutexFunctions();
    mutex.lock(lock_);
    reading_ = -1;
    mutex.unlock(lock_);
}
