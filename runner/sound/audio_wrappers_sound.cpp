// The wrappers for sounds, sound instances, loop points, buffer sounds and
// play queues.
#include <memory>

#include "runner/audio/play_queue.h"
#include "runner/audio/audio_sound_queries.h"
#include "runner/audio/sound_instance.h"
#include "runner/audio/voice_pool.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/sound/audio_call.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/console.h"

namespace {

constexpr uint32_t kBufferGrow = 1;
constexpr int32_t kBufferU8 = 1;
constexpr int32_t kBufferS16 = 4;

// One script buffer's audio reference count goes down; the layer is done
// with it.
void ReleaseBuffer(int32_t index) {
    // The buffer is looked up again by index, so one that has left the table in the meantime is
    // passed over without a warning.
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return;
    // The count drops before the test: 1 becomes 0 silently, while 0 becomes -1 and prints the
    // message. Nothing restores it to 0 afterwards.
    if (--buffer->inUseCount < 0) g_pDebugConsole->Output("Decrementing buffer ref count to less than zero\n");
}

// The checks shared by buffer sounds and play-queue buffers; the buffer, or
// null after the error was raised.
IBuffer* CheckedBuffer(const char* prefix, int32_t index) {
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) {
        // Audio_RaiseError only prints while the throw-on-error flag is clear, and control then
        // carries on. The null return is what stops the caller, here and in the two checks below.
        Audio_RaiseError("%s: invalid buffer id: %d\n", prefix, index);
        return nullptr;
    }
    if (buffer->kind == kBufferGrow) {
        Audio_RaiseError("%s: unsupported buffer type (buffer_grow)\n", prefix);
        return nullptr;
    }
    if (buffer->usedSize == 0) {
        Audio_RaiseError("%s: buffer with index %d is empty\n", prefix, index);
        return nullptr;
    }
    return buffer;
}

// what: "create sound" or "queue sound", whose message has "and" before the length.
bool CheckedRange(const char* prefix, const IBuffer* buffer, int32_t offset, int32_t length, const char* what) {
    // Tested before the sum, which a negative offset could slip through: offset -10 with length 20
    // ends at 10, inside a 16-byte buffer.
    if (offset < 0) {
        Audio_RaiseError("%s: offset cannot be a negative value\n", prefix);
        return false;
    }
    // The sum is taken in 64 bits, since offset 2147483647 plus length 1 would overflow an
    // int32_t. Ending exactly at usedSize is allowed: with 100 bytes used, offset 96 takes length
    // 4 but not 5. A negative length can pass here, so callers also need CheckedLength.
    if (int64_t(offset) + int64_t(length) > int64_t(buffer->usedSize)) {
        Audio_RaiseError("%s: not enough data in buffer to %s with offset %d%s length %d\n", prefix, what, offset,
                         what[0] == 'q' ? " and" : "", length);
        return false;
    }
    return true;
}

bool CheckedRate(const char* prefix, int32_t rate) {
    // Both ends are included: 8000 and 48000 pass, 7999 and 48001 raise the error.
    if (rate >= 8000 && rate <= 48000) return true;
    Audio_RaiseError("%s: unsupported sample rate (use a value between 8kHz and 48kHz)\n", prefix);
    return false;
}

bool CheckedFormat(const char* prefix, int32_t format) {
    if (format == kBufferU8 || format == kBufferS16) return true;
    Audio_RaiseError("%s: unsupported format (use buffer_u8 or buffer_s16)\n", prefix);
    return false;
}

bool CheckedChannels(const char* prefix, int32_t channels) {
    // The unsigned cast folds the lower bound into one comparison: -1 turns into 4294967295 and
    // fails, leaving 0, 1 and 2.
    if (uint32_t(channels) <= 2) return true;
    Audio_RaiseError("%s: channels should be audio_mono, audio_stereo, or audio_3d\n", prefix);
    return false;
}

bool CheckedLength(const char* prefix, int32_t length) {
    // Rejects zero as well as the negative lengths that CheckedRange lets by.
    if (length > 0) return true;
    Audio_RaiseError("%s: length must be greater than zero\n", prefix);
    return false;
}

}  // namespace

void Audio_SoundStop(int32_t index) {
    // The layer call sits in a lambda, so it has not run when Audio_Do is entered and can still be
    // skipped. The name is passed as text for the warning and has to be kept in step with the
    // function's own by hand.
    Audio_Do("Audio_SoundStop", [&] { return ZQAL_AudioStop(index); });
}
void Audio_SoundStopAll(bool immediately) {
    Audio_Do("Audio_SoundStopAll", [&] { return ZQAL_AudioStopAll(immediately); });
}
void Audio_SoundPause(int32_t index) {
    Audio_Do("Audio_SoundPause", [&] { return ZQAL_AudioPause(index); });
}
void Audio_SoundPauseAll() {
    Audio_Do("Audio_SoundPauseAll", [] { return ZQAL_AudioPauseAll(); });
}
void Audio_SoundResume(int32_t index) {
    Audio_Do("Audio_SoundResume", [&] { return ZQAL_AudioResume(index); });
}
void Audio_SoundResumeAll() {
    Audio_Do("Audio_SoundResumeAll", [] { return ZQAL_AudioResumeAll(); });
}
bool Audio_SoundExists(int32_t index) {
    // The second argument is the neutral answer, and its type matches the out pointer the lambda
    // receives: false goes with bool*, 1.0f with float*, int32_t(0) with int32_t*. Change the two
    // together.
    return Audio_Ask("Audio_SoundExists", false, [&](bool* out) { return ZQAL_AudioExists(index, out); });
}
bool Audio_SoundIsPlaying(int32_t index) {
    return Audio_Ask("Audio_SoundIsPlaying", false, [&](bool* out) { return ZQAL_AudioIsPlaying(index, out); });
}
bool Audio_SoundIsPaused(int32_t index) {
    return Audio_Ask("Audio_SoundIsPaused", false, [&](bool* out) { return ZQAL_AudioIsPaused(index, out); });
}
double Audio_SoundGetDuration(int32_t index) {
    // The layer answers in float and the value is widened on return, so 0.1f reaches the caller as
    // about 0.10000000149. Compare such results with a tolerance.
    return Audio_Ask("Audio_SoundGetDuration", -1.0f, [&](float* out) { return ZQAL_AudioGetDuration(index, out); });
}
double Audio_SoundGetGain(int32_t index) {
    return Audio_Ask("Audio_SoundGetGain", 0.0f, [&](float* out) { return ZQAL_AudioGetGain(index, out); });
}
void Audio_SoundSetGain(int32_t index, float gain, int32_t milliseconds) {
    Audio_Do("Audio_SoundSetGain", [&] { return ZQAL_AudioSetGain(index, gain, milliseconds); });
}
double Audio_SoundGetPitch(int32_t index) {
    return Audio_Ask("Audio_SoundGetPitch", 1.0f, [&](float* out) { return ZQAL_AudioGetPitch(index, out); });
}
void Audio_SoundSetPitch(int32_t index, float pitch) {
    Audio_Do("Audio_SoundSetPitch", [&] { return ZQAL_AudioSetPitch(index, pitch); });
}
double Audio_SoundGetPlaybackPosition(int32_t index) {
    return Audio_Ask("Audio_SoundGetPlaybackPosition", 0.0f,
                     [&](float* out) { return ZQAL_AudioGetPlaybackPosition(index, out); });
}
void Audio_SoundSetPlaybackPosition(int32_t index, float seconds) {
    Audio_Do("Audio_SoundSetPlaybackPosition", [&] { return ZQAL_AudioSetPlaybackPosition(index, seconds); });
}
int32_t Audio_SoundGetListenerMask(int32_t index) {
    return Audio_Ask("Audio_SoundGetListenerMask", int32_t(0),
                     [&](int32_t* out) { return ZQAL_AudioGetListenerMask(index, out); });
}
void Audio_SoundSetListenerMask(int32_t index, int32_t mask) {
    Audio_Do("Audio_SoundSetListenerMask", [&] { return ZQAL_AudioSetListenerMask(index, mask); });
}
const char* Audio_SoundGetName(int32_t index) {
    // The cast gives the null a const char* type, to go with the const char** out; a bare nullptr
    // has a type of its own.
    const char* name = Audio_Ask("Audio_SoundGetName", static_cast<const char*>(nullptr),
                                 [&](const char** out) { return ZQAL_AudioGetName(index, out); });
    // One test covers both a skipped or failed call and a successful one that yields a null name,
    // so callers can print the result unchecked.
    return name != nullptr ? name : "<undefined>";
}
int32_t Audio_SoundGetType(int32_t index) {
    // Spelled out instead of using Audio_Ask because the layer's out is a bool, which has no room
    // for the third answer, -1.
    if (!Audio_Guard("Audio_SoundGetType")) return -1;
    bool streamed = false;
    if (Audio_CheckResult(ZQAL_AudioGetType(index, &streamed)) != ZQAL_OK) return -1;
    return streamed ? 1 : 0;
}
int32_t Audio_SoundGetGroupId(int32_t index) {
    return Audio_Ask("Audio_SoundGetGroupId", int32_t(-1),
                     [&](int32_t* out) { return ZQAL_AudioGetGroupId(index, out); });
}
int32_t Audio_SoundGetIdFromVoice(int32_t instance) {
    return Audio_Ask("Audio_SoundGetIdFromVoice", int32_t(-1),
                     [&](int32_t* out) { return ZQAL_AudioGetIdFromVoice(instance, out); });
}
void Audio_SoundList(std::vector<int32_t>& list) {
    if (!Audio_Guard("Audio_SoundList")) return;
    int32_t count = 0;
    if (Audio_CheckResult(ZQAL_AudioGetCount(&count)) != ZQAL_OK || count <= 0) return;
    // The list only ever grows. With 10 entries and a count of 4 it keeps its size, and entries 4
    // to 9 hold what they held before, so its size is not the number of sounds.
    if (list.size() < size_t(count)) list.resize(size_t(count), 0);
    Audio_CheckResult(ZQAL_AudioGetIds(list.data(), count));
}
int32_t Audio_Find(const char* name) {
    if (!Audio_Guard("Audio_Find")) return -1;
    int32_t index = -1;
    // The result code is deliberately not passed to Audio_CheckResult, which would report an
    // unknown name. The answer stays -1 unless the layer writes an index.
    ZQAL_AudioFind(name, &index);
    return index;
}

bool Audio_LoopGetState(int32_t instance) {
    return Audio_Ask("Audio_LoopGetState", false, [&](bool* out) { return ZQAL_LoopGetState(instance, out); });
}
void Audio_LoopSetState(int32_t instance, bool loop) {
    Audio_Do("Audio_LoopSetState", [&] { return ZQAL_LoopSetState(instance, loop); });
}
double Audio_LoopGetStart(int32_t index) {
    return Audio_Ask("Audio_LoopGetStart", 0.0, [&](double* out) { return ZQAL_LoopGetStart(index, out); });
}
void Audio_LoopSetStart(int32_t index, double seconds) {
    Audio_Do("Audio_LoopSetStart", [&] { return ZQAL_LoopSetStart(index, seconds); });
}
double Audio_LoopGetEnd(int32_t index) {
    return Audio_Ask("Audio_LoopGetEnd", 0.0, [&](double* out) { return ZQAL_LoopGetEnd(index, out); });
}
void Audio_LoopSetEnd(int32_t index, double seconds) {
    Audio_Do("Audio_LoopSetEnd", [&] { return ZQAL_LoopSetEnd(index, seconds); });
}

int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (!Audio_Guard("Audio_BufferSoundCreate")) return -1;
    constexpr const char* kPrefix = "audio_create_buffer_sound";
    IBuffer* source = CheckedBuffer(kPrefix, buffer);
    if (source == nullptr || !CheckedFormat(kPrefix, format) || !CheckedRate(kPrefix, rate)) return -1;
    // The range check comes before the length check, so length 0 at a valid offset passes the
    // first and gets the message of the last.
    if (!CheckedRange(kPrefix, source, offset, length, "create sound") || !CheckedChannels(kPrefix, channels) ||
        !CheckedLength(kPrefix, length)) {
        return -1;
    }
    int32_t index = -1;
    // CheckedFormat has left only two formats, so the else branch means buffer_s16.
    // Audio_QueueCreate passes a different pair of values, 1 and 2, so the two mappings can't be
    // shared.
    const int32_t dataType = format == kBufferU8 ? 1 : 0;
    if (Audio_CheckResult(ZQAL_BufferSoundCreate(source->data, buffer, dataType, rate, offset, length, channels,
                                                 &index)) != ZQAL_OK) {
        return -1;
    }
    // Counted only once the layer has accepted the data, so no failing path has to undo it.
    // Audio_BufferSoundFree takes it off again.
    ++source->inUseCount;
    return index;
}

bool Audio_BufferSoundFree(int32_t sound) {
    if (!Audio_Guard("Audio_BufferSoundFree")) return false;
    int32_t scriptBuffer = -1;
    if (Audio_CheckResult(ZQAL_BufferSoundFree(sound, &scriptBuffer)) != ZQAL_OK) return false;
    // Index 0 counts as a buffer, hence >= 0. The starting -1 means nothing is released if the
    // layer names no buffer.
    if (scriptBuffer >= 0) ReleaseBuffer(scriptBuffer);
    return true;
}

int32_t Audio_QueueCreate(int32_t format, int32_t rate, int32_t channels) {
    if (!Audio_Guard("Audio_QueueCreate")) return -1;
    constexpr const char* kPrefix = "audio_create_play_queue";
    if (!CheckedChannels(kPrefix, channels) || !CheckedRate(kPrefix, rate) || !CheckedFormat(kPrefix, format)) {
        return -1;
    }
    int32_t index = -1;
    // The code is reported but not tested: after a failure the answer is whatever index holds, -1
    // unless the layer wrote to it.
    Audio_CheckResult(ZQAL_QueueCreate(format == kBufferU8 ? 1 : 2, rate, channels, true, &index));
    return index;
}

int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length) {
    if (!Audio_Guard("Audio_QueueBuffer")) return -1;
    constexpr const char* kPrefix = "audio_queue_sound";
    IBuffer* source = CheckedBuffer(kPrefix, buffer);
    if (source == nullptr || !CheckedRange(kPrefix, source, offset, length, "queue sound") ||
        !CheckedLength(kPrefix, length)) {
        return -1;
    }
    int32_t instance = -1;
    if (Audio_CheckResult(ZQAL_QueueBuffer(queue, source->data, buffer, offset, length, &instance)) != ZQAL_OK)
        return -1;
    // One count per queued piece: queuing the same buffer twice adds 2, and
    // Audio_GenerateQueueEvents takes 1 off for each event record naming it.
    ++source->inUseCount;
    // The answer is the queue's own id; the instance the layer gives back is not used.
    return queue;
}

bool Audio_QueueFree(int32_t queue) {
    if (!Audio_Guard("Audio_QueueFree")) return false;
    if (Audio_CheckResult(ZQAL_QueueFree(queue)) != ZQAL_OK) return false;
    // Collects the pending events right away instead of at the next tick, so buffers they name are
    // released before this returns. Events of other queues waiting at that moment are handled too.
    Audio_GenerateQueueEvents();
    return true;
}

int32_t Audio_QueueGetNumBuffers(int32_t queue) {
    return Audio_Ask("Audio_QueueGetNumBuffers", int32_t(0),
                     [&](int32_t* out) { return ZQAL_QueueGetNumBuffers(queue, out); });
}

void Audio_GenerateQueueEvents() {
    if (!Audio_Guard("Audio_GenerateQueueEvents")) return;
    int32_t count = 0;
    if (Audio_CheckResult(ZQAL_QueueGetNumEvents(&count)) != ZQAL_OK || count <= 0) return;
    std::unique_ptr<ZQALQueueEvent[]> records(new ZQALQueueEvent[size_t(count)]);
    // On failure nothing is released or posted, since the records can't be relied on.
    if (Audio_CheckResult(ZQAL_QueueGetEvents(records.get(), count)) != ZQAL_OK) return;
    for (int32_t i = 0; i < count; ++i) {
        const ZQALQueueEvent& record = records[size_t(i)];
        // Released before the event is posted, so the count is already down when a handler sees
        // the buffer's id.
        ReleaseBuffer(record.scriptBufferId);
        // The leading 3 is the number of entries, each a key, a number and a string pointer that
        // is null here. Adding an entry means raising it.
        const int32_t map = CreateDsMap(3, "queue_id", double(record.queue), nullptr, "buffer_id",
                                        double(record.scriptBufferId), nullptr, "queue_shutdown",
                                        double(record.queueShutdown), nullptr);
        // The map is handed over with the event and is not destroyed here.
        Async_PostEvent(map, kAudioEventQueueBuffer);
    }
}
