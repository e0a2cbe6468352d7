// The AudioEngine and its process-wide slot.
#include "runner/audio/audio_engine.h"

#include "runner/audio/audio_file_system.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/audio/zqal_host.h"

namespace {

// Read by the mixer's thread, which may already run when the engine is made.
std::atomic<AudioEngine*> g_engine{nullptr};

}  // namespace

AudioEngine::AudioEngine() = default;
AudioEngine::~AudioEngine() = default;

void AudioEngine::SetNumVoices(uint64_t count) {
    // The workers go first because their tasks hold queues from the pool that is about to be
    // resized. A count of 100 gives 50 queues. While the engine is stopped all three steps are
    // skipped and only the count is stored.
    if (decodeTasks_) decodeTasks_->DestroyWorkers();
    if (bufferQueues_) bufferQueues_->Resize(PoolSizeFor(count));
    if (decodeTasks_) decodeTasks_->BuildWorkers();
    numVoices_ = count;
}

void AudioEngine::AddDecodeTask(std::unique_ptr<DecodeTask> task) {
    if (decodeTasks_) DecodeTaskManager_AddTask(decodeTasks_.get(), std::move(task));
}

void AudioEngine::PostDecodeMessage(int32_t instanceId, const DecodeMessage& message) {
    if (decodeTasks_) DecodeTaskManager_PostMessage(decodeTasks_.get(), instanceId, message);
}

BufferQueue* AudioEngine::AcquireBufferQueue() {
    return bufferQueues_ ? bufferQueues_->Acquire() : nullptr;
}

int32_t AudioEngine::AddSyncGroup(bool loop) {
    for (size_t i = 0; i < syncGroups_.size(); ++i) {
        // Reusing an emptied slot leaves the other indices alone: with groups 0, 1 and 2, removing
        // 1 makes the next call return 1.
        if (syncGroups_[i] == nullptr) {
            syncGroups_[i] = std::make_unique<SyncGroup>(loop);
            return int32_t(i);
        }
    }
    syncGroups_.push_back(std::make_unique<SyncGroup>(loop));
    return int32_t(syncGroups_.size() - 1);
}

bool AudioEngine::RemoveSyncGroup(int32_t index) {
    if (index < 0 || size_t(index) >= syncGroups_.size() || syncGroups_[index] == nullptr) return false;
    syncGroups_[index].reset();
    return true;
}

SyncGroup* AudioEngine::GetSyncGroup(int32_t index) const {
    if (index < 0 || size_t(index) >= syncGroups_.size()) return nullptr;
    return syncGroups_[index].get();
}

void AudioEngine::UpdateSyncGroups() {
    for (const std::unique_ptr<SyncGroup>& group : syncGroups_)
        if (group) group->Update();
}

bool AudioEngine_Create() {
    if (g_engine.load() != nullptr) return false;
    g_engine.store(new AudioEngine, std::memory_order_release);
    return true;
}

void AudioEngine_Start(AudioEngine* engine) {
    engine->bufferQueues_.reset();
    engine->bufferQueues_ = std::make_unique<BufferQueuePool>();
    engine->fileSystem_ = std::make_unique<AudioFileSystem>();
    // The old manager is destroyed before the new one is built; a plain assignment would have both
    // alive for a moment.
    engine->decodeTasks_.reset();
    engine->decodeTasks_ = std::make_unique<DecodeTaskManager>(DecodeTaskManager_ThreadedSetting());
    // Stored last, so a thread that reads the running state finds the pool, file access and decode
    // manager in place.
    engine->state_.store(AUDIO_ENGINE_RUNNING);
}

void AudioEngine_Stop(AudioEngine* engine) {
    engine->decodeTasks_.reset();
    engine->fileSystem_.reset();
    engine->bufferQueues_.reset();
    engine->state_.store(AUDIO_ENGINE_STOPPED);
}

void AudioEngine_Destroy() {
    // The exchange empties the slot before the destructor runs, so AudioEngine_Get already answers
    // null by then. With no engine this deletes null, which does nothing.
    delete g_engine.exchange(nullptr);
}

AudioEngine* AudioEngine_Get() { return g_engine.load(std::memory_order_acquire); }

uint64_t PoolSizeFor(uint64_t voices) {
    if (voices <= 32) return voices;
    // Keeps the result from dropping as the count grows: 40 voices get 32 queues where halving
    // would give 20. At 64 halving gives 32 as well, so the two ranges meet.
    if (voices < 64) return 32;
    return voices / 2;
}
