// Decode tasks: making one for a voice, its step on the worker thread (open,
// messages, decoding into the queue's chunks) and its end.
#include "runner/audio/decode_task.h"

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/vorbis_stream.h"
#include "runner/audio/wav_stream.h"

namespace {

// The streamed flag is tested first, so an asset that is not streamed is decoded from its memory
// image whatever its compressed flag says.
std::unique_ptr<CompressedAudioStream> MakeStream(const AudioAsset& asset) {
    if (asset.streamed == 0) return std::make_unique<VorbisMemoryStream>(asset.image, asset.imageLength);
    if (asset.compressed != 0) return std::make_unique<VorbisFileStream>(asset.filePath.c_str());
    return std::make_unique<WavFileStream>(asset.filePath.c_str());
}

// An ended stream still counts as live, because a seek can move it back into its data and open it
// again.
bool IsLive(int32_t streamState) { return streamState == STREAM_OPEN || streamState == STREAM_ENDED; }

}  // namespace

// On both early returns stream_ stays null and the state is failed, so Step does nothing and
// GetErrorText falls back to its fixed text. The opening settings are queued as messages because
// they can be applied only once the stream is open.
DecodeTask::DecodeTask(const AudioAsset& asset, const AudioNoise& noise)
    : asset_(&asset), id_(int32_t(noise.instanceId)) {
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) {
        state_ = DECODE_TASK_FAILED;
        return;
    }
    queue_ = engine->AcquireBufferQueue();
    if (queue_ == nullptr) {
        state_ = DECODE_TASK_FAILED;
        return;
    }
    queue_->NameBuffers(asset.name.c_str());
    stream_ = MakeStream(asset);
    zqalSourcep(noise.SourceName(), AL_BUFFER_QUEUE_ZQ, queue_);
    ZQAL_CHECK_AL_ERROR("Setting source buffer queue", "DecodeTask");
    messages_.push_back({DECODE_MESSAGE_LOOP, noise.loop != 0 ? 1.0 : 0.0});
    // The start goes before the end, so SetLoopEnd clamps against the new start.
    messages_.push_back({DECODE_MESSAGE_LOOP_START, noise.loopStart});
    messages_.push_back({DECODE_MESSAGE_LOOP_END, noise.loopEnd});
    // Exactly -1 selects the asset's default position. Zero and other negative offsets post no
    // seek.
    if (noise.startOffset == -1.0f) {
        if (asset.defaultStartPosition > 0.0f)
            messages_.push_back({DECODE_MESSAGE_SEEK, double(asset.defaultStartPosition)});
    } else if (noise.startOffset > 0.0f) {
        messages_.push_back({DECODE_MESSAGE_SEEK, double(noise.startOffset)});
    }
}

// The stream is null when the constructor gave up early. The queue is only flagged here, not
// deleted, since it belongs to the engine's pool.
DecodeTask::~DecodeTask() {
    if (stream_) stream_->Close();
    CloseQueue();
}

void DecodeTask::CloseQueue() {
    // queue_ keeps its pointer after closing, so queueClosed_ is what stops a second flagging,
    // which could reach the queue after the pool has taken it back.
    if (queue_ == nullptr || queueClosed_) return;
    queueClosed_ = true;
    queue_->SetFlags(BUFFER_QUEUE_FINISHED);
}

// The pointer leads into the stream's own string, so it must be used before the task is destroyed
// or the message changes.
const char* DecodeTask::GetErrorText() const {
    return stream_ ? stream_->GetErrorMessage().c_str() : "Stream was not created\n";
}

// The tests are separate ifs rather than a chain, so a source that opens at once goes from new to
// decoding in a single step. One that is still opening leaves the task in the opening state, to be
// looked at again on the next step.
void DecodeTask::Step() {
    if (state_ == DECODE_TASK_NEW) {
        state_ = DECODE_TASK_OPENING;
        stream_->Open();
    }
    if (state_ == DECODE_TASK_OPENING) {
        const int32_t streamState = stream_->GetState();
        if (streamState == STREAM_OPEN) {
            state_ = DECODE_TASK_DECODING;
        } else if (streamState == STREAM_ERROR) {
            CloseQueue();
            state_ = DECODE_TASK_FAILED;
        }
    }
    if (state_ == DECODE_TASK_DECODING) DecodeStep();
}

void DecodeTask::Apply(const DecodeMessage& message) {
    switch (message.kind) {
        case DECODE_MESSAGE_LOOP: stream_->SetLoop(message.value != 0.0); break;
        case DECODE_MESSAGE_LOOP_START: stream_->SetLoopStart(message.value); break;
        case DECODE_MESSAGE_LOOP_END: stream_->SetLoopEnd(message.value); break;
        case DECODE_MESSAGE_SEEK: stream_->Seek(message.value); break;
        // Close, and with it any unknown kind, ends the stream. IsLive is then false, so messages
        // queued behind it are not applied.
        default: stream_->Close(); break;
    }
}

void DecodeTask::DecodeStep() {
    // Messages wait while the stream is still opening.
    while (!messages_.empty() && IsLive(stream_->GetState())) {
        // Applied before the pop, because the argument is a reference to the front element.
        Apply(messages_.front());
        messages_.pop_front();
    }
    if (IsLive(stream_->GetState()) && (queue_->GetFlags() & BUFFER_QUEUE_DETACHED) != 0) stream_->Close();

    // The state is read afresh, since a message or the detached queue may just have changed it: a
    // seek can turn ended into open, a close leads to the finished case.
    switch (stream_->GetState()) {
        case STREAM_CLOSED:
            CloseQueue();
            state_ = DECODE_TASK_FINISHED;
            break;
        case STREAM_OPEN:
            queue_->ClearEnded();
            // Runs until no free chunk is left. Each chunk taken here goes back to the queue on
            // one of the paths below, filled or free.
            while (BufferChunk* chunk = queue_->PopFree()) {
                stream_->Decode(chunk);
                const int32_t after = stream_->GetState();
                if (after == STREAM_OPEN) {
                    queue_->ClearEnded();
                    queue_->PushFilled(chunk);
                    continue;
                }
                if (after == STREAM_ENDED) {
                    // The last chunk goes in before the flag, so the source
                    // does not stop short of it.
                    if (chunk->GetFilled() > 0)
                        queue_->PushFilled(chunk);
                    else
                        queue_->PushFree(chunk);
                    queue_->SetFlags(BUFFER_QUEUE_ENDED);
                } else {
                    // The stream failed or closed while decoding, so this chunk is handed back
                    // unplayed.
                    queue_->PushFree(chunk);
                    CloseQueue();
                    state_ = DECODE_TASK_FAILED;
                }
                break;
            }
            break;
        // The task stays in the decoding state, so a later seek message can still revive the
        // sound.
        case STREAM_ENDED: queue_->SetFlags(BUFFER_QUEUE_ENDED); break;
        case STREAM_ERROR:
            CloseQueue();
            state_ = DECODE_TASK_FAILED;
            break;
        default: break;
    }
}
