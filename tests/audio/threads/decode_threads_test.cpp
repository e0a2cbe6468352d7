// The decoder's worker threads: looped streams decoded on the workers and
// rendered on the test device match the main-thread run frame for frame;
// the pause protocol parks all four workers and lets them go; the voice
// count changed under playing streams joins the workers and returns every
// queue. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runner/audio/vorbis_stream.h"
#include "tests/audio/decode_task_support.h"

namespace {

class DecodeThreads : public DecodeLayer {
protected:
    DecodeThreads() : DecodeLayer(1) {}

    // Waits (a bounded time) until both chunks of the queue hold data: none
    // free and none being filled.
    bool WaitForFilledChunks(const AudioNoise* voice) {
        BufferQueue* queue = QueueOf(voice);
        for (int i = 0; i < 20000; ++i) {
            int32_t queued = 0;
            zqalGetSourcei(voice->SourceName(), AL_BUFFERS_QUEUED, &queued);
            if (queue->FreeCount() == 0 && queue->FilledCount() + size_t(queued) >= 2) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        return false;
    }
};

TEST_F(DecodeThreads, LoopedStreamsOnTheWorkersMatchTheSteppedRun) {
    const LoopedFiles looped(folder);
    for (const LoopedFiles::File& file : looped.files) {
        SCOPED_TRACE(file.name);
        TearDown();
        SetUp();
        AudioNoise* voice = StartLoopedStream(file);
        bool fed = true;
        const std::vector<float> left = RenderPeriods(90, [&] { fed = WaitForFilledChunks(voice) && fed; });
        ASSERT_TRUE(fed);
        ExpectLoopedPlayback(left, file.samples, kLoopStartFrame, kLoopEndFrame);
        // The same layer stepped on the main thread.
        TearDown();
        DecodeTaskManager_SetThreaded(0);
        AudioLayer::SetUp();
        StartLoopedStream(file);
        EXPECT_EQ(RenderPeriods(90), left);
        AudioLayer::TearDown();
        SetUp();
    }
}

TEST_F(DecodeThreads, PauseParksEveryWorkerUntilResumed) {
    DecodeTaskManager* manager = Manager();
    manager->Pause();
    EXPECT_EQ(manager->ParkedCount(), 4);
    const std::string path = folder.Write("tone.wav", WavImage(ToneSamples(44100, 1, 44100), 1, 44100));
    AudioNoise* voice = StartStream(StreamedSound(path, false));
    BufferQueue* queue = QueueOf(voice);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(queue->FreeCount(), 2u);
    manager->Resume();
    for (int i = 0; i < 4000 && queue->FilledCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(queue->FilledCount(), 2u);
    // Stopping the layer while paused does not hang.
    manager->Pause();
    EXPECT_EQ(manager->ParkedCount(), 4);
}

TEST_F(DecodeThreads, VoiceCountChangeJoinsTheWorkersAndReturnsEveryQueue) {
    const std::string path = folder.Write("tone.ogg", OggImage(ToneSamples(44100, 2, 44100), 2, 44100));
    const int32_t sound = StreamedSound(path, true);
    std::vector<AudioNoise*> voices;
    for (int i = 0; i < 8; ++i) voices.push_back(StartStream(sound, true));
    for (AudioNoise* voice : voices) {
        for (int i = 0; i < 4000 && QueueOf(voice)->FilledCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_EQ(ZQAL_EngineSetNumVoices(40), ZQAL_OK);
    EXPECT_EQ(AudioEngine_Get()->BufferQueues()->Count(), 32u);
    EXPECT_EQ(AudioEngine_Get()->BufferQueues()->FreeCount(), 32u);
    AudioNoise* again = StartStream(sound);
    ASSERT_NE(again, nullptr);
    for (int i = 0; i < 4000 && QueueOf(again)->FilledCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(QueueOf(again)->FilledCount(), 0u);
}

}  // namespace
