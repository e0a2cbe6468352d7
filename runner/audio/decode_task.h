// Decode tasks: one per playing streamed or compressed sound, owning its
// decoder stream and feeding a streaming queue attached to the voice's
// source; the messages by which the main thread changes a running task; and
// the image loader for uncompressed in-memory WAV sounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "runner/audio/compressed_stream.h"

struct AudioAsset;
class AudioNoise;
class BufferQueue;

constexpr int32_t DECODE_TASK_NEW = 0;
constexpr int32_t DECODE_TASK_OPENING = 1;
constexpr int32_t DECODE_TASK_DECODING = 2;
constexpr int32_t DECODE_TASK_FINISHED = 3;
constexpr int32_t DECODE_TASK_FAILED = 4;

constexpr int32_t DECODE_MESSAGE_LOOP = 0;
constexpr int32_t DECODE_MESSAGE_LOOP_START = 1;
constexpr int32_t DECODE_MESSAGE_LOOP_END = 2;
constexpr int32_t DECODE_MESSAGE_SEEK = 3;
constexpr int32_t DECODE_MESSAGE_CLOSE = 4;

// A change for a running task: the loop flag (value 0 or 1), a loop point or
// position in seconds (a loop end of 0 is the end of the sound), or close.
struct DecodeMessage {
    int32_t kind = DECODE_MESSAGE_CLOSE;
    double value = 0.0;
};

class DecodeTask {
public:
    // The task for a voice that starts playing the asset: a queue from the
    // engine's pool attached to the voice's source, the stream for the
    // asset's kind, and the opening messages. Without an engine the task is
    // failed from the start and has no stream. Main thread.
    DecodeTask(const AudioAsset& asset, const AudioNoise& noise);
    // Closes the stream; a queue the task still holds is marked closed, so it
    // returns to the pool once its source lets go.
    ~DecodeTask();
    DecodeTask(const DecodeTask&) = delete;
    DecodeTask& operator=(const DecodeTask&) = delete;

    // One step of the worker's update: open, wait for the stream, decode.
    // Worker thread.
    void Step();
    void Post(const DecodeMessage& message) { messages_.push_back(message); }
    // The stream's failure text, or "Stream was not created\n".
    const char* GetErrorText() const;

    int32_t GetState() const { return state_; }
    int32_t GetId() const { return id_; }
    CompressedAudioStream* GetStream() const { return stream_.get(); }
    BufferQueue* GetQueue() const { return queue_; }
    // The sound the task was made for; only compared, never read (the task
    // may outlive the record's data, not the record).
    const AudioAsset* GetAsset() const { return asset_; }
    bool IsOver() const { return state_ == DECODE_TASK_FINISHED || state_ == DECODE_TASK_FAILED; }

private:
    void DecodeStep();
    void Apply(const DecodeMessage& message);
    // Marks the queue closed, once.
    void CloseQueue();

    std::unique_ptr<CompressedAudioStream> stream_;
    const AudioAsset* asset_ = nullptr;
    BufferQueue* queue_ = nullptr;
    int32_t state_ = DECODE_TASK_NEW;
    std::deque<DecodeMessage> messages_;
    int32_t id_ = 0;
    bool queueClosed_ = false;
};

// A device-layer buffer holding the PCM samples of a RIFF/WAVE image, or 0
// when the image is not one the layer plays (every read is bounded by size).
int32_t CreateBufferFromWavImage(const uint8_t* data, size_t size);
