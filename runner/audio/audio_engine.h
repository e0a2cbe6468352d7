// The audio layer's engine, one per process: the voice count, the pool of
// streaming buffer queues, the decoder task manager, the file access of streams, the table of sync groups, the debug output tap and the
// debug mode. The layer's start-up creates and starts it; its shutdown stops
// and destroys it. Main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/audio/audio_buffer.h"
#include "runner/audio/decode_task.h"
#include "runner/audio/sync_group.h"

class AudioFileSystem;
class BufferQueue;
class BufferQueuePool;
class DecodeTaskManager;

constexpr int32_t AUDIO_ENGINE_STOPPED = 0;
constexpr int32_t AUDIO_ENGINE_RUNNING = 2;

class AudioEngine {
public:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    uint64_t GetNumVoices() const { return numVoices_; }
    // Stores the count and, while started, joins the decode workers (their
    // tasks closed), resizes the queue pool to PoolSizeFor(count) and builds
    // four workers again. Only after every voice has been stopped.
    void SetNumVoices(uint64_t count);
    // Hands a new decode task to the manager; a task made while the engine
    // is stopped is dropped.
    void AddDecodeTask(std::unique_ptr<DecodeTask> task);
    // Addresses a message to the decode task of the instance id.
    void PostDecodeMessage(int32_t instanceId, const DecodeMessage& message);
    // The decoder task manager, or null while stopped.
    DecodeTaskManager* DecodeTasks() const { return decodeTasks_.get(); }
    // A queue for a new decode task; null while the engine is stopped.
    BufferQueue* AcquireBufferQueue();
    // The pool of streaming queues, or null while stopped.
    BufferQueuePool* BufferQueues() const { return bufferQueues_.get(); }
    // Puts a new group in the first empty slot, else appends it; its index.
    int32_t AddSyncGroup(bool loop);
    // False for an index outside the table or an empty slot; else destroys
    // the group and empties the slot.
    bool RemoveSyncGroup(int32_t index);
    // The group at the index, or null (empty slot, or outside the table).
    SyncGroup* GetSyncGroup(int32_t index) const;
    // Each group's per-tick step, in index order.
    void UpdateSyncGroups();
    // The table, empty slots included.
    const std::vector<std::unique_ptr<SyncGroup>>& SyncGroups() const { return syncGroups_; }
    void SetDebugMode(bool on) { debugMode_.store(on ? 1 : 0, std::memory_order_relaxed); }
    bool IsDebugMode() const { return debugMode_.load(std::memory_order_relaxed) != 0; }
    DebugOutputTap& Tap() { return tap_; }
    AudioFileSystem* FileSystem() const { return fileSystem_.get(); }
    int32_t State() const { return state_.load(); }

private:
    friend void AudioEngine_Start(AudioEngine* engine);
    friend void AudioEngine_Stop(AudioEngine* engine);

    uint64_t numVoices_ = 128;
    std::unique_ptr<BufferQueuePool> bufferQueues_;
    std::unique_ptr<AudioFileSystem> fileSystem_;
    // After the pool: it goes first, as its tasks hand their queues back.
    std::unique_ptr<DecodeTaskManager> decodeTasks_;
    std::vector<std::unique_ptr<SyncGroup>> syncGroups_;
    std::atomic<int32_t> state_{AUDIO_ENGINE_STOPPED};
    DebugOutputTap tap_;
    std::atomic<uint8_t> debugMode_{0};  // written by the main thread, read by the mixer's
};

// Makes the engine (voice count 128, stopped) when none exists; false when
// one does. Needs the host's mutex table.
bool AudioEngine_Create();
// Creates the pool of 64 streaming queues, the stream file access and the
// decoder task manager (with DecodeTaskManager_ThreadedSetting), each
// replacing an earlier one; state := 2. Needs a current context.
void AudioEngine_Start(AudioEngine* engine);
// Destroys the decoder task manager, the stream file access, then the queue
// pool; state := 0.
void AudioEngine_Stop(AudioEngine* engine);
// Empties the slot, then destroys the engine and what it still holds.
void AudioEngine_Destroy();
// The engine, or null.
AudioEngine* AudioEngine_Get();
// Streaming queues for a voice count: n up to 32, 32 below 64, else n / 2.
uint64_t PoolSizeFor(uint64_t voices);
