// The video player over a scripted media reader, without a runner: the
// library failures, the frame copy's size checks after a change of the
// decoded frame size, and the read loop's ends (a looping stream that cannot
// start again, one with no frame at all).
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/video/video_reader.h"
#include "runner/core/log.h"
#include "runner/data/ds_value.h"
#include "runner/net/async_queue.h"
#include "runner/video/video_player.h"

namespace {

// Drives the player through its open, read, seek and update calls against a reader that hands out
// the samples queued in g_script. No time passes by itself: a test sets the player's clock to the
// end of the current frame, which makes the next read fetch another sample. Every open makes a new
// reader, but the readers share the one script, so it is set up before the call that needs it.
// Printed text gathers in g_printed and is compared with the expected lines.
std::string g_printed;
void Keep(const char* text) { g_printed += text; }

// The samples a test queues, then the end of the stream; seeking answers
// the code the test sets.
struct Script {
    std::deque<VideoSample> samples;
    // 0 lets a seek succeed; a negative value is the error the player prints as eight hex digits.
    int32_t seekCode = 0;
    int32_t seeks = 0;
    bool canSeek = true;
    int32_t width = 4;
    int32_t height = 2;
};
Script g_script;

class ScriptedReader final : public VideoSourceReader {
public:
    int32_t SelectVideoOutput(int32_t* width, int32_t* height, VideoStep*) override {
        *width = g_script.width;
        *height = g_script.height;
        // Four bytes a pixel with no padding: a width of 4 gives rows of 16 bytes.
        stride_ = g_script.width * 4;
        return 0;
    }
    int32_t SelectAudioOutput(bool* hasAudio, VideoWaveFormat*, VideoStep*) override {
        *hasAudio = false;
        return 0;
    }
    int64_t Duration() const override { return 0; }
    uint32_t Capabilities() const override { return g_script.canSeek ? VIDEO_CAPABILITY_CAN_SEEK : 0; }
    int32_t VideoStreamIndex() const override { return 0; }
    int32_t AudioStreamIndex() const override { return -1; }
    int32_t Stride() const override { return stride_; }
    int32_t ReadSample(VideoSample* sample) override {
        // An empty queue answers the end on every read, also after a seek, because seeking does
        // not fill the queue again.
        if (g_script.samples.empty()) {
            sample->stream = -1;
            sample->flags = VIDEO_SAMPLE_END_OF_STREAM;
            return 0;
        }
        *sample = g_script.samples.front();
        g_script.samples.pop_front();
        // Only a sample that carries the change flag moves the stride; one without it is read with
        // the stride already in force.
        if (sample->flags & VIDEO_SAMPLE_CURRENT_TYPE_CHANGED) stride_ = sample->stride;
        return 0;
    }
    int32_t SetCurrentPosition(int64_t) override {
        ++g_script.seeks;
        return g_script.seekCode;
    }

private:
    int32_t stride_ = 0;
};

// The path is ignored, so any file name opens.
std::unique_ptr<VideoSourceReader> OpenScripted(const char*, VideoStep*, int32_t*) {
    return std::make_unique<ScriptedReader>();
}
const VideoBackend kScripted{"scripted", OpenScripted};

VideoSample Frame(int64_t time, int32_t width, int32_t height, uint32_t flags = 0) {
    VideoSample s;
    s.stream = 0;
    s.flags = flags;
    s.time = time;
    // In units of 100 ns, so this is a frame of 100 ms.
    s.duration = 1000000;
    s.width = width;
    s.height = height;
    s.stride = width * 4;
    s.data.assign(size_t(s.stride) * size_t(height), 0);
    // Four different values, so that a swapped channel shows. The copy must give 30, 20, 10 and
    // put 255 in place of the 40.
    for (size_t i = 0; i < s.data.size(); i += 4) {
        s.data[i] = 10;
        s.data[i + 1] = 20;
        s.data[i + 2] = 30;
        s.data[i + 3] = 40;
    }
    return s;
}

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_printed.clear();
        g_script = Script();
        Core_SetPrintHooks(Keep, Keep);
        PlatformVideo_Install(&kScripted);
    }
    void TearDown() override {
        // The player goes first, while the backend its reader came from is still installed.
        Video_Shutdown();
        Video_SetLoadFailureForTest(0);
        PlatformVideo_Install(nullptr);
        Async_Shutdown();
        DS_FreeAll();
        Core_SetPrintHooks(nullptr, nullptr);
    }
};

TEST_F(VideoPlayerTest, EachLibraryFailureIsLoggedOnceAndDisablesVideo) {
    const char* lines[] = {"Unable to load mfplat.dll, disabling video playback\n",
                           "Unable to load mfreadwrite.dll, disabling video playback\n",
                           "Exception thrown attempting to load video playback dlls\n"};
    for (int32_t which = 1; which <= 3; ++which) {
        // The outcome of loading is remembered until a shutdown, so without this the next kind of
        // failure would not be tried.
        Video_Shutdown();
        g_printed.clear();
        Video_SetLoadFailureForTest(which);
        Video_Open("a.nut");
        // The second open must print nothing, as the comparison covers all the text of both.
        Video_Open("b.nut");
        EXPECT_EQ(g_printed, lines[which - 1]);
        EXPECT_EQ(Video_LibraryState(), 1);
        EXPECT_EQ(Video_Player(), nullptr);
    }
    Video_Shutdown();
    Video_SetLoadFailureForTest(0);
    Video_Open("c.nut");
    // State 2 means the libraries are loaded, against 1 after a failure; the failures before do
    // not last past the shutdown.
    EXPECT_EQ(Video_LibraryState(), 2);
    ASSERT_NE(Video_Player(), nullptr);
    EXPECT_EQ(Video_GetStatus(), 2);
}

TEST_F(VideoPlayerTest, AChangedFrameSizeIsNeverCopiedPastEitherBuffer) {
    g_script.samples.push_back(Frame(0, 4, 2));
    g_script.samples.push_back(Frame(1000000, 2, 2, VIDEO_SAMPLE_CURRENT_TYPE_CHANGED));
    g_script.samples.push_back(Frame(2000000, 8, 2, VIDEO_SAMPLE_CURRENT_TYPE_CHANGED));
    Video_Open("clip.nut");
    VideoPlayer* p = Video_Player();
    ASSERT_NE(p, nullptr);
    // Room for exactly one 4 x 2 frame, 32 bytes.
    std::vector<uint8_t> out(4 * 2 * 4, 0);
    ASSERT_EQ(Video_ReadFrame(out.data(), int32_t(out.size()), 4, 2), 1);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 255);

    // A smaller frame: the new size reaches video_draw and the old size's
    // copy is refused instead of reading past the frame.
    p->clock = p->frameEnd;
    // The new frame holds 2 x 2 x 4 = 16 bytes while the call asks for 4 x 2. The sample is taken
    // and the player's size updated, but 0 tells the caller that nothing was copied.
    EXPECT_EQ(Video_ReadFrame(out.data(), int32_t(out.size()), 4, 2), 0);
    EXPECT_TRUE(g_printed.find("Current type changed in VideoPlayer index:0\n") != std::string::npos);
    EXPECT_EQ(p->width, 2);
    EXPECT_EQ(p->height, 2);
    EXPECT_EQ(p->stride, 8);

    // A larger frame: its rows are read by the new stride; into a buffer
    // too small for the asked size nothing is copied.
    p->clock = p->frameEnd;
    // The rows of the 8-pixel frame are 32 bytes apart, and only the first 8 bytes of each are
    // wanted here.
    EXPECT_EQ(Video_ReadFrame(out.data(), int32_t(out.size()), 2, 2), 1) << "rows of the new stride, 2 pixels each";
    EXPECT_EQ(p->stride, 32);
    std::vector<uint8_t> tiny(4, 0);
    g_script.samples.push_back(Frame(3000000, 8, 2));
    p->clock = p->frameEnd;
    // 8 x 2 pixels need 64 bytes and the buffer has 4.
    EXPECT_EQ(Video_ReadFrame(tiny.data(), int32_t(tiny.size()), 8, 2), 0);
}

TEST_F(VideoPlayerTest, ALoopThatCannotStartAgainEndsTheVideo) {
    g_script.samples.push_back(Frame(0, 4, 2));
    // As 32 bits in two's complement, -5 prints as FFFFFFFB.
    g_script.seekCode = -5;
    Video_Open("clip.nut");
    VideoPlayer* p = Video_Player();
    ASSERT_NE(p, nullptr);
    p->loop = true;
    std::vector<uint8_t> out(4 * 2 * 4, 0);
    ASSERT_EQ(Video_ReadFrame(out.data(), int32_t(out.size()), 4, 2), 1);
    p->clock = p->frameEnd;
    // 2 is the answer for an end. The failed seek leaves the player closing, and the reader is let
    // go only in the next update.
    EXPECT_EQ(Video_ReadFrame(out.data(), int32_t(out.size()), 4, 2), 2);
    EXPECT_EQ(g_script.seeks, 1);
    EXPECT_NE(g_printed.find("Failed to reset source reader position. Error: FFFFFFFB.\n"), std::string::npos)
        << g_printed;
    EXPECT_EQ(p->state, VIDEO_STATE_CLOSING);
    Video_Update(16667);
    EXPECT_EQ(p->state, VIDEO_STATE_CLOSED);
    EXPECT_EQ(p->reader, nullptr);
}

TEST_F(VideoPlayerTest, ALoopingStreamWithNoFrameStopsReadingForTheDraw) {
    Video_Open("empty.nut");
    VideoPlayer* p = Video_Player();
    ASSERT_NE(p, nullptr);
    p->loop = true;
    std::vector<uint8_t> out(4 * 2 * 4, 0);
    // The first read meets the end and seeks, and the second meets it again with no frame between.
    // Stopping there keeps the draw from going round for ever; the seek itself succeeded, so the
    // state stays playing.
    EXPECT_EQ(Video_ReadFrame(out.data(), int32_t(out.size()), 4, 2), 2);
    EXPECT_EQ(g_script.seeks, 1) << "one start again, then the read stops";
    EXPECT_EQ(p->state, VIDEO_STATE_PLAYING);
}

TEST_F(VideoPlayerTest, SeekingAndTheVolumeWithoutSound) {
    g_script.canSeek = false;
    Video_Open("clip.nut");
    Video_SeekTo(500);
    EXPECT_EQ(g_printed, "Error seeking video (No capability)\n");
    // An open is refused while a video exists, so the first one is shut down before the second
    // part.
    Video_Shutdown();
    g_script = Script();
    g_script.seekCode = -22;
    g_printed.clear();
    Video_Open("clip.nut");
    VideoPlayer* p = Video_Player();
    ASSERT_NE(p, nullptr);
    // Marks that a failed seek must leave as they are.
    p->clock = 7;
    p->frameEnd = 9;
    // Far beyond what a 64-bit time can hold. The call still reaches the reader, whose -22 prints
    // as FFFFFFEA.
    Video_SeekTo(1e300);
    EXPECT_EQ(g_printed, "Error seeking video Error: FFFFFFEA.\n");
    EXPECT_EQ(p->clock, 7);
    EXPECT_EQ(p->frameEnd, 9);
    Video_SetVolume(0.5);
    // The volume is only noted by the call; the next update applies it, with or without an audio
    // stream.
    EXPECT_EQ(p->requestedVolume, 0.5);
    Video_Update(16667);
    EXPECT_EQ(p->appliedVolume, 0.5);
}

}  // namespace
