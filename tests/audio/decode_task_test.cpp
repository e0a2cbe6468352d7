// Decode tasks stepped on the main thread: the choice of worker, messages
// that wait for an opening stream, a seek after the end, refused and unknown
// messages, a stream that cannot open, a task without an engine, the WAV
// image loader, the voice count changed under playing streams, and looped
// playback on the test device landing on the loop start every pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/audio/buffer_queue.h"
#include "runner/audio/vorbis_stream.h"
#include "runner/audio/wav_stream.h"
#include "tests/audio/decode_task_support.h"

namespace {

// A file table whose open waits until the test completes it, as a host
// with truly asynchronous files does.
struct DeferredOpen {
    std::string path;
    void* request = nullptr;
    ZQALFileOpened opened = nullptr;
    ZQALFileFailed failed = nullptr;
};

DeferredOpen& PendingOpen() {
    static DeferredOpen pending;
    return pending;
}

class DecodeTasks : public DecodeLayer {};

TEST_F(DecodeTasks, FiveTasksGoToWorkersZeroOneTwoThreeZero) {
    const int32_t sound = StreamedSound(folder.Path("none.wav"), false);
    std::vector<int32_t> chosen;
    for (int i = 0; i < 5; ++i) {
        size_t before[DECODE_WORKER_COUNT];
        for (int32_t w = 0; w < DECODE_WORKER_COUNT; ++w) before[w] = Manager()->Worker(w)->TaskCount();
        ASSERT_NE(StartStream(sound), nullptr);
        for (int32_t w = 0; w < DECODE_WORKER_COUNT; ++w)
            if (Manager()->Worker(w)->TaskCount() != before[w]) chosen.push_back(w);
    }
    EXPECT_EQ(chosen, (std::vector<int32_t>{0, 1, 2, 3, 0}));
}

TEST_F(DecodeTasks, LoopChangeWhileOpeningWaitsAndComesBeforeTheFirstDecode) {
    // 1000 frames: far less than a chunk, so a looping first decode wraps.
    const std::string path = folder.Write("short.wav", WavImage(ToneSamples(1000, 1, 22050), 1, 22050));
    ZQALFileSystemFuncs deferred = ZQAL_DefaultFileSystem();
    deferred.open = [](const char* p, void* request, ZQALFileOpened opened, ZQALFileFailed failed) {
        PendingOpen() = {p, request, opened, failed};
        return int32_t(0);
    };
    ZQAL_SetFileSystem(&deferred);
    AudioNoise* voice = StartStream(StreamedSound(path, false));
    ZQAL_SubTick();
    ASSERT_NE(PendingOpen().request, nullptr);
    voice->SetLoopState(true);  // posted to the task
    ZQAL_SubTick();             // delivered, but the stream is still opening
    ZQAL_SetFileSystem(nullptr);
    const DeferredOpen pending = PendingOpen();
    PendingOpen() = {};
    ZQAL_DefaultFileSystem().open(pending.path.c_str(), pending.request, pending.opened, pending.failed);
    ZQAL_SubTick();
    BufferChunk* chunk = QueueOf(voice)->PopFilled();
    ASSERT_NE(chunk, nullptr);
    EXPECT_GT(chunk->GetSections().size(), 2u);
    EXPECT_EQ(chunk->GetSpace(), 0u);
    EXPECT_TRUE(CapturedLogLines().empty());
}

TEST_F(DecodeTasks, SeekAfterTheEndIsAppliedAndAFinishedTaskRefusesMessages) {
    const std::vector<int16_t> samples = ToneSamples(1000, 1, 22050);
    AudioNoise* voice = StartStream(StreamedSound(folder.Write("short.wav", WavImage(samples, 1, 22050)), false));
    const int32_t id = int32_t(voice->instanceId);
    BufferQueue* queue = QueueOf(voice);
    ZQAL_SubTick();
    EXPECT_EQ(queue->GetFlags(), BUFFER_QUEUE_ENDED);
    BufferChunk* first = queue->PopFilled();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFilled(), 2000u);

    AudioEngine_Get()->PostDecodeMessage(id, {DECODE_MESSAGE_SEEK, 0.0});
    ZQAL_SubTick();
    BufferChunk* again = queue->PopFilled();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetSections().size(), 1u);
    EXPECT_EQ(again->GetSections()[0].streamFrame, 0u);
    EXPECT_EQ(again->GetFilled(), 2000u);

    AudioEngine_Get()->PostDecodeMessage(id, {DECODE_MESSAGE_CLOSE, 0.0});
    ZQAL_SubTick();
    AudioEngine_Get()->PostDecodeMessage(id, {DECODE_MESSAGE_SEEK, 0.5});
    AudioEngine_Get()->PostDecodeMessage(99, {DECODE_MESSAGE_SEEK, 0.5});
    const std::vector<std::string> expected = {
        "3:Warning: Message for sound with id " + std::to_string(id) +
            " was rejected as it has finished and is waiting to deinitialise\n",
        "2:Error: Could not find decoding task for sound with id 99\n"};
    EXPECT_EQ(CapturedLogLines(), expected);
    // A finished task is collected quietly.
    ZQAL_Tick();
    EXPECT_EQ(CapturedLogLines().size(), 2u);
    EXPECT_EQ(Manager()->Worker(0)->TaskCount(), 0u);
}

TEST_F(DecodeTasks, StreamThatCannotOpenStopsItsInstanceOnTheNextTick) {
    for (bool compressed : {false, true}) {
        CapturedLogLines().clear();
        AudioNoise* voice = StartStream(StreamedSound(folder.Path("missing.ogg"), compressed));
        ZQAL_SubTick();
        EXPECT_EQ(voice->active, 1);
        ZQAL_Tick();
        EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{"2:Error: Failed to open file stream\n"});
        EXPECT_EQ(voice->active, 0);
        int32_t state = 0;
        zqalGetSourcei(voice->SourceName(), AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_STOPPED);
    }
    // Both queues went back once their sources let go.
    EXPECT_EQ(AudioEngine_Get()->BufferQueues()->FreeCount(), AudioEngine_Get()->BufferQueues()->Count());
}

TEST(DecodeTaskWithoutEngine, IsFailedFromTheStart) {
    InstallDefaultHostTables();
    AudioAsset asset;
    asset.compressed = 1;
    AudioNoise voice;
    voice.instanceId = 400123;
    DecodeTask task(asset, voice);
    EXPECT_EQ(task.GetState(), DECODE_TASK_FAILED);
    EXPECT_EQ(task.GetStream(), nullptr);
    EXPECT_STREQ(task.GetErrorText(), "Stream was not created\n");
    EXPECT_EQ(task.GetId(), 400123);
}

TEST_F(DecodeTasks, WavImagesBecomeBuffersOrAreRefused) {
    auto image = [](int32_t channels, int32_t bits, int32_t tag, uint32_t extra, int32_t rate = 44100) {
        databuild::WavDescription wav;
        wav.sampleRate = rate;
        wav.channels = channels;
        wav.bitsPerSample = bits;
        wav.formatTag = tag;
        wav.fmtExtraBytes = extra;
        wav.samples.assign(size_t(channels * bits / 8 * 10), 0x40);
        return databuild::WriteWav(wav);
    };
    const std::vector<uint8_t> good = image(1, 16, 1, 0);
    auto head = [&good](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    std::vector<uint8_t> runsPast = good;
    runsPast[40] = 0xFF;  // data size past the image
    std::vector<uint8_t> fmtAfterData = image(1, 16, 1, 0);
    std::copy(fmtAfterData.begin() + 36, fmtAfterData.begin() + 40, fmtAfterData.begin() + 12);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        ALenum format;  // 0: refused
    } cases[] = {
        {"mono 16", image(1, 16, 1, 0), AL_FORMAT_MONO16},
        {"20-byte fmt", image(2, 16, 1, 4), AL_FORMAT_STEREO16},
        {"8-bit stereo", image(2, 8, 1, 0), AL_FORMAT_STEREO8},
        {"8-bit mono", image(1, 8, 1, 0), AL_FORMAT_MONO8},
        {"float", image(1, 16, 3, 0), 0},
        {"3 channels", image(3, 16, 1, 0), 0},
        {"24-bit", image(1, 24, 1, 0), 0},
        // Only the rates a WAV stream takes: a rate of 1 Hz or of 4 GHz is refused.
        {"1 Hz", image(1, 16, 1, 0, 1), 0},
        {"8 kHz", image(1, 16, 1, 0, 8000), 0},
        {"2^31 Hz", image(1, 16, 1, 0, INT32_MAX), 0},
        {"11 bytes", head(11), 0},
        {"header only", head(12), 0},
        {"cut in a chunk header", head(17), 0},
        {"data runs past the end", runsPast, 0},
        {"data before fmt", fmtAfterData, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const int32_t name = CreateBufferFromWavImage(test.bytes.data(), test.bytes.size());
        if (test.format == 0) {
            EXPECT_EQ(name, 0);
            continue;
        }
        ASSERT_NE(name, 0);
        const ALbuffer* buffer = ALbuffer_Find(name);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->format, test.format);
        EXPECT_EQ(buffer->frequency, 44100);
        zqalDeleteBuffers(1, &name);
    }
    EXPECT_EQ(CreateBufferFromWavImage(nullptr, 0), 0);
}

TEST_F(DecodeTasks, VoiceCountChangeEndsTheTasksAndReturnsEveryQueue) {
    const std::string path = folder.Write("long.wav", WavImage(ToneSamples(44100, 2, 44100), 2, 44100));
    const int32_t sound = StreamedSound(path, false);
    for (int i = 0; i < 8; ++i) ASSERT_NE(StartStream(sound, true), nullptr);
    for (int i = 0; i < 3; ++i) {
        ZQAL_SubTick();
        Frame();
    }
    EXPECT_EQ(AudioEngine_Get()->BufferQueues()->FreeCount(), 64u - 8u);
    ASSERT_EQ(ZQAL_EngineSetNumVoices(40), ZQAL_OK);
    EXPECT_EQ(AudioEngine_Get()->BufferQueues()->Count(), 32u);
    EXPECT_EQ(AudioEngine_Get()->BufferQueues()->FreeCount(), 32u);
    for (int32_t w = 0; w < DECODE_WORKER_COUNT; ++w) EXPECT_EQ(Manager()->Worker(w)->TaskCount(), 0u);
    // The rebuilt workers take new streams.
    ASSERT_NE(StartStream(sound), nullptr);
    ZQAL_SubTick();
    EXPECT_EQ(AudioEngine_Get()->BufferQueues()->FreeCount(), 31u);
}

// A looping streamed sound of 1 s at the device's rate, loop 0.25 s to
// 0.5 s: what the device plays is the file taken around the loop, the same
// frame for frame, with nothing lost or doubled at any seam.
TEST_F(DecodeTasks, LoopedStreamsPlaySeamlesslyOnTheDevice) {
    const LoopedFiles looped(folder);
    for (const LoopedFiles::File& file : looped.files) {
        SCOPED_TRACE(file.name);
        // Each case on a fresh layer.
        TearDown();
        SetUp();
        StartLoopedStream(file);
        const std::vector<float> left = RenderPeriods(150);
        ExpectLoopedPlayback(left, file.samples, kLoopStartFrame, kLoopEndFrame);
        EXPECT_TRUE(CapturedLogLines().empty());
        // Stepped on this thread, a fresh layer renders exactly the same.
        TearDown();
        SetUp();
        StartLoopedStream(file);
        EXPECT_EQ(RenderPeriods(150), left);
    }
}

}  // namespace
