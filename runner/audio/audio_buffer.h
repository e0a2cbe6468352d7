// Float sample storage of the audio layer: AudioBuffer, a resizable block of
// 32-bit samples interleaved by frame, and DebugOutputTap, the pair of
// buffers that carries a copy of the final mix from the mixer's thread to the
// debug overlay.
#pragma once

#include <cstdint>

class AudioBuffer {
public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Raises each count to at least 1, reallocates when a capacity is too
    // small (the new counts become the capacities), and zeroes the samples
    // in use.
    virtual void Resize(int32_t channels, int32_t frames);
    float* GetData() const { return data_; }
    int32_t GetChannels() const { return channels_; }
    int32_t GetFrames() const { return frames_; }
    int32_t GetCapacityChannels() const { return capacityChannels_; }
    int32_t GetCapacityFrames() const { return capacityFrames_; }
    // The sample, or 0 outside the buffer.
    float GetSample(int32_t channel, int32_t frame) const;
    // Stores the sample; nothing outside the buffer.
    void SetSample(int32_t channel, int32_t frame, float value);

protected:
    float* data_ = nullptr;  // from the host allocator
    int32_t capacityChannels_ = 0;
    int32_t capacityFrames_ = 0;
    int32_t channels_ = 0;
    int32_t frames_ = 0;
};

// The two published copies of the final mix. The mixer's thread writes one
// slot while a reader holds the other; the lock guards only the indices.
class DebugOutputTap {
public:
    // Needs the host's mutex table.
    DebugOutputTap();
    ~DebugOutputTap();
    DebugOutputTap(const DebugOutputTap&) = delete;
    DebugOutputTap& operator=(const DebugOutputTap&) = delete;

    // Copies the buffer into the writing slot, then flips to the other slot
    // unless a reader holds one. The mixer's thread.
    void Publish(const AudioBuffer& buffer);
    // The last finished copy; it stays untouched until Release. Main thread.
    const AudioBuffer& Acquire();
    void Release();

private:
    AudioBuffer slots_[2];
    void* lock_ = nullptr;
    int32_t reading_ = -1;
    int32_t writing_ = 0;
};
