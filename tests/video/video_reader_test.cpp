// The libav media reader on clips the test writes: the open steps and their
// failures, the frame and sound samples in decode order with their times in
// 100-ns units, audio in pieces of at most 4096 bytes, the end of stream,
// seeking, the closed pseudo-protocols and a pipe that cannot seek.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/video/libav/libav_reader.h"
#include "tests/support/temp_path.h"
#include "tests/support/video_clips.h"

namespace {

// Writes small clips into a folder of its own and reads them back through the libav backend, which
// is called directly and not installed. A test opens a reader, selects the video output and, where
// it matters, the audio output, and only then reads samples. ReadToEnd sorts those samples by
// stream until the end flag comes, so a test can compare whole clips with the colours and the tone
// they were written from.
class VideoReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = Test_TempPath("video_reader");
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Clip(const char* name, const VideoClipShape& shape) {
        const std::string path = folder_ + "/" + name;
        EXPECT_TRUE(VideoClip_Write(path, shape)) << path;
        return path;
    }

    std::unique_ptr<VideoSourceReader> Open(const std::string& path, VideoStep* failed = nullptr,
                                            int32_t* code = nullptr) {
        VideoStep step = VideoStep::None;
        int32_t result = 0;
        // The step and the code go into locals first, so a caller that needs neither can leave
        // both pointers out.
        auto reader = PlatformVideo_LibavBackend().open(path.c_str(), &step, &result);
        if (failed) *failed = step;
        if (code) *code = result;
        return reader;
    }

    std::string folder_;
};

// What one pass over a clip gave. The audio is joined into one run of 16-bit values with the
// channels interleaved; largestPiece is in bytes.
struct ReadAll {
    std::vector<VideoSample> video;
    std::vector<int64_t> audioTimes;
    std::vector<int16_t> audio;
    size_t largestPiece = 0;
    int32_t ends = 0;
};

ReadAll ReadToEnd(VideoSourceReader& reader) {
    ReadAll all;
    VideoSample sample;
    // The bound stops a reader that never reports an end; ends then stays 0.
    for (int32_t reads = 0; reads < 10000; ++reads) {
        EXPECT_EQ(reader.ReadSample(&sample), 0);
        // The flag is tested before the stream, so an end is not filed as picture or sound
        // whatever index it carries.
        if (sample.flags & VIDEO_SAMPLE_END_OF_STREAM) {
            ++all.ends;
            break;
        }
        if (sample.stream == reader.VideoStreamIndex()) {
            // Stored as a copy, since the next read writes into the same sample.
            all.video.push_back(sample);
        } else if (sample.stream == reader.AudioStreamIndex()) {
            all.audioTimes.push_back(sample.time);
            all.largestPiece = std::max(all.largestPiece, sample.data.size());
            const auto* values = reinterpret_cast<const int16_t*>(sample.data.data());
            all.audio.insert(all.audio.end(), values, values + sample.data.size() / 2);
        }
    }
    return all;
}

TEST_F(VideoReaderTest, AClipGivesItsFramesAndItsToneInDecodeOrder) {
    auto reader = Open(Clip("tone.nut", VideoClipShape{}));
    ASSERT_NE(reader, nullptr);
    int32_t width = 0, height = 0;
    VideoStep failed = VideoStep::None;
    ASSERT_EQ(reader->SelectVideoOutput(&width, &height, &failed), 0);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 36);
    // 64 pixels of 4 bytes.
    EXPECT_EQ(reader->Stride(), 256);
    bool hasAudio = false;
    VideoWaveFormat format;
    ASSERT_EQ(reader->SelectAudioOutput(&hasAudio, &format, &failed), 0);
    ASSERT_TRUE(hasAudio);
    // Tag 1 is plain PCM. Two channels of 16 bits make a block of 4 bytes, and 48000 blocks make
    // 192000 bytes a second.
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSecond, 48000u);
    EXPECT_EQ(format.averageBytesPerSecond, 192000u);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.bitsPerSample, 16);
    // As the container tells it: NUT ends its estimate at the last frame's
    // start.
    EXPECT_GE(reader->Duration(), 9000000);
    EXPECT_LE(reader->Duration(), 10000000);
    EXPECT_EQ(reader->Capabilities(), VIDEO_CAPABILITY_CAN_SEEK);

    ReadAll all = ReadToEnd(*reader);
    EXPECT_EQ(all.ends, 1);
    ASSERT_EQ(all.video.size(), 10u);
    // Clip frame k starts at k x 100 ms, which is 1,000,000 units: frame 3 is at 3,000,000.
    for (int32_t k = 0; k < 10; ++k) {
        const VideoSample& frame = all.video[size_t(k)];
        EXPECT_EQ(frame.time, int64_t(k) * 1000000) << k;
        EXPECT_EQ(frame.duration, 1000000) << k;
        ASSERT_EQ(frame.data.size(), 64u * 36u * 4u);
        const std::array<uint8_t, 4> colour = VideoClip_Colour(k);
        // B, G, R and the fourth byte as written (X is not kept by BGR0).
        for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(frame.data[size_t(b)], colour[size_t(b)]) << k;
        EXPECT_EQ(frame.data.back() , frame.data[3]);
    }
    EXPECT_EQ(all.video[0].data[0], 10);
    EXPECT_EQ(all.video[0].data[1], 20);
    EXPECT_EQ(all.video[0].data[2], 30);
    EXPECT_LE(all.largestPiece, size_t(VIDEO_AUDIO_PIECE_BYTES));
    // Ten frames of 100 ms are one second: 48000 samples for each of two channels, with none lost
    // or added between the pieces.
    ASSERT_EQ(all.audio.size(), 48000u * 2u);
    // Every 997th sample is enough to catch a shift or a gap, and both channels must carry the
    // same tone.
    for (size_t i = 0; i < 48000; i += 997) {
        EXPECT_EQ(all.audio[2 * i], VideoClip_Tone(int64_t(i), 48000)) << i;
        EXPECT_EQ(all.audio[2 * i + 1], VideoClip_Tone(int64_t(i), 48000)) << i;
    }
    for (size_t i = 1; i < all.audioTimes.size(); ++i) EXPECT_GT(all.audioTimes[i], all.audioTimes[i - 1]);

    // Past the end it stays at the end; a seek starts again at the frame
    // at or before the time.
    VideoSample sample;
    EXPECT_EQ(reader->ReadSample(&sample), 0);
    EXPECT_TRUE(sample.flags & VIDEO_SAMPLE_END_OF_STREAM);
    // Half a second in. The first frame read may be earlier than asked but not later, and the clip
    // still runs to its last frame at 9,000,000.
    ASSERT_EQ(reader->SetCurrentPosition(5000000), 0);
    ReadAll rest = ReadToEnd(*reader);
    ASSERT_FALSE(rest.video.empty());
    EXPECT_LE(rest.video[0].time, 5000000);
    EXPECT_EQ(rest.video.back().time, 9000000);
    // A seek to the start gives all ten frames again, even after two ends.
    ASSERT_EQ(reader->SetCurrentPosition(0), 0);
    EXPECT_EQ(ReadToEnd(*reader).video.size(), 10u);
}

TEST_F(VideoReaderTest, MonoAndOddRatesAreHeldToWhatAPlayQueueTakes) {
    struct Case {
        int32_t rate, channels;
        uint32_t rateOut;
        uint16_t channelsOut;
    };
    // Rates are held between 8000 and 48000 and channels to two at most: 96000 becomes 48000, 4000
    // becomes 8000 and six channels become two, while 22050 and mono pass unchanged.
    const Case cases[] = {{48000, 1, 48000, 1}, {96000, 2, 48000, 2}, {4000, 2, 8000, 2}, {22050, 6, 22050, 2}};
    for (const Case& c : cases) {
        VideoClipShape shape;
        shape.rate = c.rate;
        shape.channels = c.channels;
        shape.frames = 3;
        auto reader = Open(Clip("rate.nut", shape));
        ASSERT_NE(reader, nullptr) << c.rate;
        int32_t width = 0, height = 0;
        VideoStep failed = VideoStep::None;
        ASSERT_EQ(reader->SelectVideoOutput(&width, &height, &failed), 0);
        bool hasAudio = false;
        VideoWaveFormat format;
        ASSERT_EQ(reader->SelectAudioOutput(&hasAudio, &format, &failed), 0) << c.rate;
        EXPECT_EQ(format.samplesPerSecond, c.rateOut) << c.rate;
        EXPECT_EQ(format.channels, c.channelsOut) << c.rate;
        const ReadAll all = ReadToEnd(*reader);
        EXPECT_EQ(all.video.size(), 3u);
        EXPECT_LE(all.largestPiece, size_t(VIDEO_AUDIO_PIECE_BYTES));
        // Three frames are 0.3 s. At 22050 with two channels that is 13230 values, give or take
        // 128, as converting the rate may add or lose a few samples at the ends.
        EXPECT_NEAR(double(all.audio.size()), 0.3 * c.rateOut * c.channelsOut, 64.0 * c.channelsOut) << c.rate;
    }
}

TEST_F(VideoReaderTest, OpenFailuresNameTheirStep) {
    VideoClipShape silent;
    silent.audio = false;
    const std::string clip = Clip("silent.nut", silent);
    // The stream is a temporary, so the file is closed and its text written before the cases open
    // it.
    std::ofstream(folder_ + "/noise.nut") << "this is no media file at all, only text";
    struct Case {
        std::string path;
        VideoStep step;
    };
    const Case cases[] = {
        {folder_ + "/missing.nut", VideoStep::CreateSource},
        {folder_ + "/noise.nut", VideoStep::CreateSource},
        // libav's pseudo-protocols stay closed, even over a file that exists.
        {"concat:" + clip + "|" + clip, VideoStep::CreateSource},
        {"subfile,,start,0,end,0,,:" + clip, VideoStep::CreateSource},
        {"data:video/nut;base64,AAAA", VideoStep::CreateSource},
        {"pipe:0", VideoStep::CreateSource},
        {"ftp://localhost/" + clip, VideoStep::CreateSource},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a step or code left by the one before cannot pass the checks.
        VideoStep failed = VideoStep::None;
        int32_t code = 0;
        EXPECT_EQ(Open(c.path, &failed, &code), nullptr) << c.path;
        EXPECT_EQ(failed, c.step) << c.path;
        EXPECT_LT(code, 0) << c.path;
    }
    // A clip without sound opens with no audio stream.
    auto reader = Open(clip);
    ASSERT_NE(reader, nullptr);
    int32_t width = 0, height = 0;
    VideoStep failed = VideoStep::None;
    ASSERT_EQ(reader->SelectVideoOutput(&width, &height, &failed), 0);
    // Starts as true, so the call has to write the false itself.
    bool hasAudio = true;
    VideoWaveFormat format;
    EXPECT_EQ(reader->SelectAudioOutput(&hasAudio, &format, &failed), 0);
    EXPECT_FALSE(hasAudio);
    EXPECT_EQ(reader->AudioStreamIndex(), -1);
    EXPECT_EQ(ReadToEnd(*reader).video.size(), 10u);
}

TEST_F(VideoReaderTest, APipeCannotSeek) {
    VideoClipShape small;
    small.audio = false;
    small.frames = 4;
    const std::vector<uint8_t> bytes = VideoClip_Bytes(Clip("small.nut", small));
    // Serves the bytes under a file name in the folder, so the reader opens it like any clip but
    // can only read forwards.
    VideoClipPipe pipe(folder_ + "/pipe.nut", bytes);
    ASSERT_TRUE(pipe.Ok());
    auto reader = Open(folder_ + "/pipe.nut");
    ASSERT_NE(reader, nullptr);
    // No seek flag, which is what makes the player refuse a seek.
    EXPECT_EQ(reader->Capabilities(), 0u);
    int32_t width = 0, height = 0;
    VideoStep failed = VideoStep::None;
    ASSERT_EQ(reader->SelectVideoOutput(&width, &height, &failed), 0);
    // All four frames arrive although nothing in a pipe can be read a second time, so opening the
    // clip may not lose the data it looked at.
    EXPECT_EQ(ReadToEnd(*reader).video.size(), 4u);
}

}  // namespace
