// Play queues and streams from files through the layer's interface on the
// test device with the fake clock: the queue's voice and its instance ids,
// the events of played and dropped buffers, a voice that cannot be had or is
// taken by another sound, and streams of WAV and Ogg files.
#include <gtest/gtest.h>

#include <vector>

#include "runner/audio/audio_stream.h"
#include "runner/audio/play_queue.h"
#include "tests/audio/decode_task_support.h"
#include "tests/audio/stream_fixtures.h"

namespace play_queue_tests {

namespace {

struct Event {
    int32_t queue, buffer, shutdown;
    bool operator==(const Event& o) const { return queue == o.queue && buffer == o.buffer && shutdown == o.shutdown; }
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.queue << ", " << e.buffer << ", " << e.shutdown << "}";
}

class PlayQueues : public DecodeLayer {
protected:
    // A mono 16-bit queue at 48,000 Hz that reports its buffers.
    int32_t Queue(bool events = true) {
        int32_t index = -1;
        EXPECT_EQ(ZQAL_QueueCreate(2, 48000, 0, events, &index), ZQAL_OK);
        return index;
    }
    // Queues frames samples of one value as the script buffer; the instance
    // id, or -1 with the code in *code.
    int32_t Enqueue(int32_t queue, int32_t scriptBuffer, int32_t frames, int16_t value = 8000,
                    int32_t* code = nullptr) {
        std::vector<int16_t>& samples = blocks.emplace_back(size_t(frames), value);
        int32_t id = -1;
        const int32_t result = ZQAL_QueueBuffer(queue, reinterpret_cast<const uint8_t*>(samples.data()), scriptBuffer,
                                                0, frames * 2, &id);
        if (code != nullptr) *code = result;
        return result == ZQAL_OK ? id : -1;
    }
    int32_t Buffers(int32_t queue) {
        int32_t count = -1;
        EXPECT_EQ(ZQAL_QueueGetNumBuffers(queue, &count), ZQAL_OK);
        return count;
    }
    std::vector<Event> Events() {
        int32_t count = -1;
        EXPECT_EQ(ZQAL_QueueGetNumEvents(&count), ZQAL_OK);
        std::vector<ZQALQueueEvent> records(size_t(count > 0 ? count : 0));
        EXPECT_EQ(ZQAL_QueueGetEvents(records.data(), count), ZQAL_OK);
        std::vector<Event> out;
        for (const ZQALQueueEvent& r : records) out.push_back({r.queue, r.scriptBufferId, r.queueShutdown});
        return out;
    }
    // Plays the sound at the priority; the instance id.
    int32_t PlayAbove(int32_t sound, double priority) {
        AudioPlayParams params;
        params.sound = sound;
        params.priority = priority;
        int32_t played = -1;
        EXPECT_EQ(ZQAL_AudioPlay(&params, &played), ZQAL_OK);
        return played;
    }
    size_t LiveBufferSounds() const {
        size_t live = 0;
        for (const std::unique_ptr<AudioAsset>& sound : Audio_AssetTables().bufferSounds) live += sound != nullptr;
        return live;
    }

    std::vector<std::vector<int16_t>> blocks;
};

TEST_F(PlayQueues, BuffersQueuedBeforePlayingShareTheReservedIdAndAPlayTakesANewOne) {
    const int32_t queue = Queue();
    EXPECT_EQ(queue, 200000);
    EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{"5:create queue 200000\n"});
    EXPECT_EQ(Buffers(queue), 0) << "a queue that never had a buffer";

    const int32_t first = Enqueue(queue, 7, 480);
    const int32_t second = Enqueue(queue, 8, 480);
    EXPECT_GE(first, 400001);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Buffers(queue), 2);
    EXPECT_EQ(LiveBufferSounds(), 2u);

    const int32_t played = PlaySound(queue);
    EXPECT_GT(played, first);
    CapturedLogLines().clear();
    EXPECT_EQ(PlaySound(queue), -1);
    EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{"2:Error: Can only play one instance of each audio queue\n"});
    // A second queue takes a voice of its own, slot 1.
    EXPECT_EQ(Queue(), 200001);
}

TEST_F(PlayQueues, EachPlayedBufferIsReportedByTheNextTickAndItsBufferSoundGoes) {
    const int32_t queue = Queue();
    Enqueue(queue, 7, 200, 8000);
    Enqueue(queue, 8, 4800, -8000);
    ASSERT_GE(PlaySound(queue), 400001);
    std::vector<Event> seen;
    for (int i = 0; i < 3 && seen.empty(); ++i) {
        Frame();
        seen = Events();
    }
    EXPECT_EQ(seen, (std::vector<Event>{{queue, 7, 0}}));
    EXPECT_EQ(Buffers(queue), 1);
    EXPECT_EQ(LiveBufferSounds(), 1u);
    // The second buffer follows the first in the same render: both values
    // are heard and nothing silent lies between them.
    bool quiet = false;
    Frame();
    for (int32_t i = 0; i < 800; ++i) quiet = quiet || Device()->Sample(i, 0) == 0.0f;
    EXPECT_FALSE(quiet);

    // A queue made without events frees its buffers all the same.
    const int32_t silent = Queue(false);
    Enqueue(silent, 9, 100);
    ASSERT_GE(PlaySound(silent), 400001);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Buffers(silent), 0);
}

TEST_F(PlayQueues, FreeingAQueueReportsEveryUnplayedBufferWithShutdownAndStopsItsVoice) {
    const int32_t queue = Queue();
    const int32_t id = Enqueue(queue, 3, 4800);
    Enqueue(queue, 4, 4800);
    AudioNoise* voice = Audio_GetFirstNoiseOfSound(uint32_t(queue));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(ZQAL_QueueFree(queue), ZQAL_OK);
    EXPECT_EQ(Events(), (std::vector<Event>{{queue, 3, 1}, {queue, 4, 1}}));
    EXPECT_EQ(LiveBufferSounds(), 0u);
    EXPECT_EQ(Source(voice)->state, AL_STOPPED);
    EXPECT_EQ(Source(voice)->buffersQueued, 0);
    EXPECT_EQ(voice->active, 0);
    EXPECT_EQ(Audio_GetAsset(queue), nullptr);
    EXPECT_GE(id, 400001);

    // The same while it plays, and after it ran dry and was given more.
    const int32_t again = Queue();
    EXPECT_EQ(again, queue) << "the freed slot is taken first";
    Enqueue(again, 5, 100);
    ASSERT_GE(PlaySound(again), 400001);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(Events(), (std::vector<Event>{{again, 5, 0}}));
    Enqueue(again, 6, 100);
    EXPECT_EQ(ZQAL_QueueFree(again), ZQAL_OK);
    EXPECT_EQ(Events(), (std::vector<Event>{{again, 6, 1}}));
    EXPECT_EQ(LiveBufferSounds(), 0u);
}

TEST_F(PlayQueues, RefusalsNameTheirCauseAndKeepNothing) {
    const int32_t queue = Queue();
    int32_t out = 0;
    EXPECT_EQ(ZQAL_QueueCreate(2, 48000, 0, true, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_QueueBuffer(queue, nullptr, 1, 0, 2, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_STREQ(ZQAL_GetLastError(), "A given parameter was nullptr\n");
    EXPECT_EQ(ZQAL_QueueGetNumBuffers(queue, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_QueueGetNumEvents(nullptr), ZQAL_NULL_ARGUMENT);
    for (const int32_t wrong : {queue + 1, 199999, 300000, -1}) {
        SCOPED_TRACE(wrong);
        int32_t code = 0;
        EXPECT_EQ(Enqueue(wrong, 1, 10, 0, &code), -1);
        EXPECT_EQ(code, ZQAL_NO_SUCH_INDEX);
        EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio queue\n");
        EXPECT_EQ(ZQAL_QueueFree(wrong), ZQAL_NO_SUCH_INDEX);
    }
    EXPECT_EQ(ZQAL_QueueGetNumBuffers(queue + 5, &out), ZQAL_NO_SUCH_INDEX);
    EXPECT_EQ(LiveBufferSounds(), 0u);

    // With the only voice held by a sound of higher priority, the buffer
    // cannot be queued and its buffer sound goes at once.
    ASSERT_EQ(ZQAL_EngineSetNumVoices(1), ZQAL_OK);
    ASSERT_GE(PlayAbove(BufferSound(2.0), 100), 400001);
    int32_t code = 0;
    EXPECT_EQ(Enqueue(queue, 2, 10, 0, &code), -1);
    EXPECT_EQ(code, ZQAL_FAILED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Failed to reserve a voice for an audio queue\n");
    EXPECT_EQ(LiveBufferSounds(), 1u) << "only the played sound's own";
    EXPECT_TRUE(Events().empty());
}

// A sound of higher priority that takes the queue's only voice stops it at
// once: what it had played and what it still held are handed back.
TEST_F(PlayQueues, AVoiceTakenByAnotherSoundHandsItsBuffersBack) {
    ASSERT_EQ(ZQAL_EngineSetNumVoices(1), ZQAL_OK);
    const int32_t queue = Queue();
    Enqueue(queue, 1, 4800);
    Enqueue(queue, 2, 4800);
    ASSERT_GE(PlaySound(queue), 400001);
    Frame();
    EXPECT_GE(PlayAbove(BufferSound(1.0), 100), 400001);
    EXPECT_EQ(Events(), (std::vector<Event>{{queue, 1, 0}, {queue, 2, 0}}));
    EXPECT_EQ(LiveBufferSounds(), 1u);
    EXPECT_EQ(Audio_GetAsset(queue)->queueVoice, nullptr);
    Frame();
    EXPECT_TRUE(Events().empty()) << "nothing is reported twice";
}

// A queue stopped with a fade takes a new voice for its next buffer; the
// old one hands back what it held once faded, and a play starts the new one.
TEST_F(PlayQueues, AQueueWhoseVoiceFadesOutTakesANewOneAndLosesNoBuffer) {
    const int32_t queue = Queue();
    const int32_t first = Enqueue(queue, 1, 4800);
    ASSERT_GE(PlaySound(queue), 400001);
    Frame();
    ASSERT_EQ(ZQAL_AudioStop(queue), ZQAL_OK);
    const int32_t second = Enqueue(queue, 2, 1600);
    EXPECT_GT(second, first) << "a new voice";
    Frame();
    Frame();
    EXPECT_EQ(Events(), (std::vector<Event>{{queue, 1, 0}}));
    CapturedLogLines().clear();
    ASSERT_GE(PlaySound(queue), 400001);
    EXPECT_TRUE(CapturedLogLines().empty()) << CapturedLogLines()[0];
    std::vector<Event> seen;
    for (int i = 0; i < 6 && seen.empty(); ++i) {
        Frame();
        seen = Events();
    }
    EXPECT_EQ(seen, (std::vector<Event>{{queue, 2, 0}}));
    EXPECT_EQ(LiveBufferSounds(), 0u);
}

// A new voice count rebuilds the pool: the queue's buffers come back first.
TEST_F(PlayQueues, ANewVoiceCountHandsBackEveryQueuedBuffer) {
    const int32_t queue = Queue();
    Enqueue(queue, 1, 100);
    Enqueue(queue, 2, 100);
    ASSERT_EQ(ZQAL_EngineSetNumVoices(4), ZQAL_OK);
    EXPECT_EQ(Events(), (std::vector<Event>{{queue, 1, 0}, {queue, 2, 0}}));
    EXPECT_EQ(LiveBufferSounds(), 0u);
    EXPECT_EQ(Audio_GetAsset(queue)->queueVoice, nullptr);
    EXPECT_GE(Enqueue(queue, 3, 100), 400001) << "the queue takes a voice again";
}

TEST_F(PlayQueues, EventsAreTakenUpToTheRoomGiven) {
    const int32_t queue = Queue();
    for (int32_t b = 1; b <= 3; ++b) Enqueue(queue, b, 100);
    ASSERT_EQ(ZQAL_QueueFree(queue), ZQAL_OK);
    ZQALQueueEvent two[2];
    EXPECT_EQ(ZQAL_QueueGetEvents(two, 2), ZQAL_OK);
    EXPECT_EQ(two[1].scriptBufferId, 2);
    EXPECT_EQ(ZQAL_QueueGetEvents(nullptr, 0), ZQAL_OK);
    EXPECT_EQ(Events(), (std::vector<Event>{{queue, 3, 1}}));
}

class FileStreams : public DecodeLayer {
protected:
    FixtureFolder files;
};

TEST_F(FileStreams, EachCreateMakesAStreamThatPlaysTheFile) {
    const std::vector<int16_t> samples = ToneSamples(24000, 1, 48000);
    const std::string wav = files.Write("tone.wav", WavImage(samples, 1, 48000));
    const std::string ogg = files.Write("tone.ogg", OggImage(samples, 1, 48000));
    int32_t a = -1, b = -1, c = -1;
    ASSERT_EQ(ZQAL_StreamCreate(wav.c_str(), false, &a), ZQAL_OK);
    ASSERT_EQ(ZQAL_StreamCreate(wav.c_str(), false, &b), ZQAL_OK);
    ASSERT_EQ(ZQAL_StreamCreate(ogg.c_str(), true, &c), ZQAL_OK);
    EXPECT_EQ(a, 300000);
    EXPECT_EQ(b, 300001) << "a path already in use makes a new stream";
    EXPECT_EQ(c, 300002);
    EXPECT_TRUE(CapturedLogLines().empty()) << CapturedLogLines()[0];
    for (const int32_t stream : {a, c}) {
        const AudioAsset* asset = Audio_GetAsset(stream);
        ASSERT_NE(asset, nullptr);
        EXPECT_NEAR(asset->duration, 0.5, 1e-3);
        EXPECT_EQ(asset->sampleRate, 48000);
        EXPECT_EQ(asset->channels, 1);
        EXPECT_EQ(asset->streamed, 1);
    }

    // Played, the WAV stream's samples come out as they are in the file.
    const int32_t id = PlaySound(a);
    ASSERT_GE(id, 400001);
    std::vector<float> heard;
    for (int i = 0; i < 10; ++i) {
        Frame();
        ZQAL_SubTick();
        for (int32_t f = 0; f < 800; ++f) heard.push_back(Device()->Sample(f, 0));
    }
    size_t start = 0;
    while (start < heard.size() && heard[start] == 0.0f) ++start;
    ASSERT_LT(start + 2000, heard.size());
    // The first nonzero sample is frame 1 of the tone (frame 0 is 0); the
    // mono source reaches each output channel at one fixed gain.
    const float gain = heard[start + 53] / (samples[54] / 32768.0f);
    EXPECT_GT(gain, 0.5f);
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_NEAR(heard[start + i], gain * samples[i + 1] / 32768.0f, 2e-3f) << "frame " << i;

    EXPECT_EQ(ZQAL_StreamFree(a), ZQAL_OK);
    const AudioNoise* voice = Audio_Voices()[0].get();
    EXPECT_EQ(voice->active, 0) << "stopped at once";
    EXPECT_EQ(Source(voice)->state, AL_STOPPED);
    EXPECT_EQ(Audio_GetAsset(a), nullptr);
    EXPECT_EQ(ZQAL_StreamFree(a), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio stream\n");
    int32_t reused = -1;
    ASSERT_EQ(ZQAL_StreamCreate(ogg.c_str(), true, &reused), ZQAL_OK);
    EXPECT_EQ(reused, a) << "the freed slot first";
}

TEST_F(FileStreams, AFileThatDoesNotOpenStillMakesAStream) {
    struct Case {
        const char* name;
        bool compressed;
        std::vector<uint8_t> bytes;  // empty: no file
        const char* logged;
    };
    const Case cases[] = {
        {"gone.ogg", true, {}, "2:Error: Failed to open file stream\n"},
        {"gone.wav", false, {}, "2:Error: Failed to open file stream\n"},
        {"text.ogg", true, {'h', 'e', 'l', 'l', 'o'},
         "2:Error: Failed to open file stream: Bitstream/page/packet is not Vorbis data.\n"},
        {"text.wav", false, {'R', 'I', 'F', 'F'}, "2:Error: Failed to open file stream: Failed to read RIFF header\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes.empty() ? files.Path(c.name) : files.Write(c.name, c.bytes);
        CapturedLogLines().clear();
        int32_t index = -1;
        EXPECT_EQ(ZQAL_StreamCreate(path.c_str(), c.compressed, &index), ZQAL_OK);
        EXPECT_GE(index, 300000);
        EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{c.logged});
        ASSERT_NE(Audio_GetAsset(index), nullptr);
        EXPECT_EQ(Audio_GetAsset(index)->duration, -1.0);
    }
    int32_t index = -1;
    EXPECT_EQ(ZQAL_StreamCreate(nullptr, true, &index), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_StreamCreate("x.ogg", true, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_StreamFree(299999), ZQAL_NO_SUCH_INDEX);
    ZQAL_Quit();
    EXPECT_EQ(ZQAL_StreamCreate("x.ogg", true, &index), ZQAL_NOT_INITIALISED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio engine is in an uninitialised state\n");
    EXPECT_EQ(ZQAL_StreamFree(300000), ZQAL_NOT_INITIALISED);
    ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
}

}  // namespace

}  // namespace play_queue_tests
