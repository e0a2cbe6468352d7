// Play queues: their records in the queue table, the buffers queued on their
// voice, the collection of what the voice has played and the queue-event
// list.
#include "runner/audio/play_queue.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/audio_sound_queries.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_host.h"

namespace {

std::vector<ZQALQueueEvent> g_queueEvents;

constexpr float kQueuePriority = 10.0f;

int32_t NoSuchQueue() { return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio queue\n"); }

// The queue a sound index names, or null.
AudioAsset* FindQueue(int32_t index) {
    if (!Audio_IsQueueIndex(index)) return nullptr;
    AudioAsset* queue = Audio_GetAsset(index);
    return queue != nullptr && queue->isQueue != 0 ? queue : nullptr;
}

// The buffer sound playing from the device-layer buffer, or -1.
int32_t BufferSoundOfBuffer(int32_t bufferName) {
    const std::vector<std::unique_ptr<AudioAsset>>& table = Audio_AssetTables().bufferSounds;
    for (size_t slot = 0; slot < table.size(); ++slot)
        if (table[slot] && table[slot]->bufferName == bufferName) return int32_t(kAudioBufferSoundBase + int64_t(slot));
    return -1;
}

// The queue's own voice, reserved and set up when it has none or its voice
// is stopping; null when no voice may be had.
AudioNoise* QueueVoice(AudioAsset& queue, int32_t index) {
    if (queue.queueVoice != nullptr && queue.queueVoice->stopping == 0) return queue.queueVoice;
    NoisePlayParams request;
    request.Init(index, kQueuePriority, false);
    AudioNoise* voice = Audio_GetSoundSourceToPlay(index, kQueuePriority);
    if (voice == nullptr) return nullptr;
    Audio_ForgetQueueVoice(voice, uint32_t(index));
    voice->Init(request);
    queue.queueVoice = voice;
    return voice;
}

// Plays the voice's source and stops it at once, so that every buffer it
// still holds (also one never played) counts as played; collects them and
// stops the voice.
void HandBackAll(AudioNoise* voice, int32_t queue, bool shutdown, const char* function) {
    const int32_t source = voice->SourceName();
    zqalSourcePlay(source);
    ZQAL_CHECK_AL_ERROR("Playing source", function);
    zqalSourceStop(source);
    ZQAL_CHECK_AL_ERROR("Stopping source", function);
    Audio_CollectQueueBuffers(voice, queue, shutdown);
    Audio_StopSoundNoise(voice, true);
}

}  // namespace

int32_t ZQAL_QueueCreate(int32_t sampleWidth, int32_t sampleRate, int32_t channels, bool eventsWanted,
                         int32_t* index) {
    if (index == nullptr) return ZQAL_NullArgument();
    std::vector<std::unique_ptr<AudioAsset>>& table = Audio_AssetTables().queues;
    const size_t slot = Audio_NewAssetSlot(table);
    AudioAsset& queue = *table[slot];
    queue.bufferName = -1;
    queue.sampleRate = sampleRate;
    queue.channels = channels == 1 ? 2 : 1;
    queue.queueDataType = sampleWidth;
    queue.queueChannels = channels;
    queue.isQueue = 1;
    queue.queueEventsWanted = eventsWanted ? 1 : 0;
    *index = int32_t(kAudioQueueBase + int64_t(slot));
    ZQAL_Log(ZQAL_LOG_TRACE, "create queue %d\n", *index);
    return ZQAL_OK;
}

int32_t ZQAL_QueueBuffer(int32_t queue, const uint8_t* data, int32_t scriptBufferId, int32_t offset,
                         int32_t length, int32_t* instanceId) {
    if (instanceId == nullptr) return ZQAL_NullArgument();
    AudioAsset* record = FindQueue(queue);
    if (record == nullptr) return NoSuchQueue();
    int32_t bufferSound = -1;
    if (ZQAL_BufferSoundCreate(data, scriptBufferId, record->queueDataType, record->sampleRate, offset, length,
                               record->queueChannels, &bufferSound) != ZQAL_OK) {
        return ZQAL_SetLastError(ZQAL_FAILED, "Failed to create a buffer sound from a given buffer\n");
    }
    AudioNoise* voice = QueueVoice(*record, queue);
    if (voice == nullptr) {
        // Nothing holds the new buffer sound: it goes at once, so the
        // script's buffer is not kept referenced for the rest of the run.
        int32_t unused = -1;
        ZQAL_BufferSoundFree(bufferSound, &unused);
        return ZQAL_SetLastError(ZQAL_FAILED, "Failed to reserve a voice for an audio queue\n");
    }
    const int32_t buffer = Audio_GetAsset(bufferSound)->bufferName;
    zqalSourceQueueBuffers(voice->SourceName(), 1, &buffer);
    ZQAL_CHECK_AL_ERROR("Queueing source buffer", "ZQAL_QueueBuffer");
    zqalSourcei(voice->SourceName(), AL_LOOPING, 0);
    ZQAL_CHECK_AL_ERROR("Setting source loop state", "ZQAL_QueueBuffer");
    *instanceId = int32_t(voice->instanceId);
    return ZQAL_OK;
}

int32_t ZQAL_QueueFree(int32_t queue) {
    if (FindQueue(queue) == nullptr) return NoSuchQueue();
    // The queue's voice, and any earlier one still fading out: each source
    // is played and stopped at once, so every buffer it still holds counts
    // as played and reaches the finished list.
    for (size_t i = 0; i < Audio_Voices().size(); ++i) {
        AudioNoise* voice = Audio_Voices()[i].get();
        if (voice->soundIndex == uint32_t(queue)) HandBackAll(voice, queue, true, "ZQAL_QueueFree");
    }
    std::vector<std::unique_ptr<AudioAsset>>& table = Audio_AssetTables().queues;
    table[size_t(int64_t(queue) - kAudioQueueBase)].reset();
    return ZQAL_OK;
}

int32_t ZQAL_QueueGetNumBuffers(int32_t queue, int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    if (Audio_GetAsset(queue) == nullptr) return NoSuchQueue();
    *count = 0;
    if (const AudioNoise* voice = Audio_GetFirstNoiseOfSound(uint32_t(queue))) {
        zqalGetSourcei(voice->SourceName(), AL_BUFFERS_QUEUED, count);
        ZQAL_CHECK_AL_ERROR("Getting source buffers queued", "ZQAL_QueueGetNumBuffers");
    }
    return ZQAL_OK;
}

int32_t ZQAL_QueueGetNumEvents(int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    *count = int32_t(g_queueEvents.size());
    return ZQAL_OK;
}

int32_t ZQAL_QueueGetEvents(ZQALQueueEvent* records, int32_t capacity) {
    const size_t n = std::min(g_queueEvents.size(), size_t(std::max(capacity, 0)));
    if (n == 0) return ZQAL_OK;
    if (records == nullptr) return ZQAL_NullArgument();
    std::copy_n(g_queueEvents.begin(), n, records);
    g_queueEvents.erase(g_queueEvents.begin(), g_queueEvents.begin() + std::ptrdiff_t(n));
    return ZQAL_OK;
}

void Audio_CollectQueueBuffers(AudioNoise* voice, int32_t queue, bool shutdown) {
    if (voice == nullptr) return;
    const AudioAsset* sound = Audio_GetAsset(voice->soundIndex);
    const bool report = sound != nullptr && sound->isQueue != 0 && sound->queueEventsWanted != 0;
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    std::deque<int32_t> finished;
    {
        // Only the list is taken under the lock: freeing a buffer sound stops
        // voices and deletes a buffer, which take locks of their own.
        ALContextLock lock(context);
        auto found = context->notifications.find(voice->SourceName());
        if (found == context->notifications.end()) return;
        finished.swap(found->second);
        context->notifications.erase(found);
    }
    for (const int32_t buffer : finished) {
        int32_t scriptBuffer = -1;
        const int32_t bufferSound = BufferSoundOfBuffer(buffer);
        if (bufferSound >= 0 && ZQAL_BufferSoundFree(bufferSound, &scriptBuffer) != ZQAL_OK) scriptBuffer = -1;
        if (report) g_queueEvents.push_back({queue, scriptBuffer, uint8_t(shutdown ? 1 : 0)});
    }
}

void Audio_CollectAllQueues() {
    // Every voice of a live queue, not only the first that is not stopping:
    // a voice left fading out when the queue took a new one still hands
    // back what it played.
    for (size_t i = 0; i < Audio_Voices().size(); ++i) {
        AudioNoise* voice = Audio_Voices()[i].get();
        if (FindQueue(int32_t(voice->soundIndex)) != nullptr)
            Audio_CollectQueueBuffers(voice, int32_t(voice->soundIndex), false);
    }
}

void Audio_ForgetQueueVoice(AudioNoise* voice, uint32_t newSound) {
    if (voice->soundIndex == newSound) return;
    AudioAsset* queue = FindQueue(int32_t(voice->soundIndex));
    if (queue == nullptr) return;
    Audio_CollectQueueBuffers(voice, int32_t(voice->soundIndex), false);
    if (queue->queueVoice == voice) queue->queueVoice = nullptr;
}

void Audio_HandBackAllQueues() {
    for (size_t i = 0; i < Audio_Voices().size(); ++i) {
        AudioNoise* voice = Audio_Voices()[i].get();
        if (FindQueue(int32_t(voice->soundIndex)) != nullptr)
            HandBackAll(voice, int32_t(voice->soundIndex), false, "Audio_HandBackAllQueues");
    }
}

void Audio_ClearQueueEvents() { g_queueEvents.clear(); }
