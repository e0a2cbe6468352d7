// Video playback on the runner's own start-up with no service faked: the
// OpenGL device on SDL's offscreen driver, the test audio device and the fake
// clock at 60 frames a second. Game code written with the authoring layer
// opens a clip the test wrote and calls video_draw every frame; the surface
// it answers is read back, the test device's output is kept, and the video's
// asynchronous events are recorded with their frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/gfx_device.h"
#include "runner/room/surface.h"
#include "runner/sprite/bitmap32.h"
#include "runner/video/video_player.h"
#include "runner/vm/authoring.h"
#include "tests/sound/sound_harness_support.h"
#include "tests/support/async_load.h"
#include "tests/support/gl_window.h"
#include "tests/support/one_room_game.h"
#include "tests/support/temp_path.h"
#include "tests/support/video_clips.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_manifest.h"

#define VIDEO_MANIFEST(X)                  \
    X(Event, vnl_Object_obj_video_Step_0)  \
    X(Event, vnl_Object_obj_video_Other_70)

// The same list is expanded three times: here into declarations, then into the names the game file
// is built with, and further down into the function table. A handler added to the list therefore
// reaches all three.
VNL_MANIFEST_DECLARE(VIDEO_MANIFEST)
VNL_MANIFEST_NAMES(kVideoManifest, VIDEO_MANIFEST);

namespace video_gl_tests {

VNL_FUNC(video_open);
VNL_FUNC(video_close);
VNL_FUNC(video_draw);
VNL_FUNC(video_pause);
VNL_FUNC(video_resume);
VNL_FUNC(video_enable_loop);
VNL_FUNC(video_seek_to);
VNL_FUNC(video_get_position);
VNL_FUNC(video_get_status);
VNL_FUNC(video_get_volume);
VNL_FUNC(video_is_looping);

// One frame's video_draw and what the game read right after it.
struct Drawn {
    // The negative values tell cases apart: -2 means no draw was made in that frame, -1 is what
    // the checks expect when there is no video, and RefIndex gives -3 for a value that is no
    // reference.
    double status = -2;
    int32_t surface = -2;
    int32_t second = -2;
    // In milliseconds, and it is the end of the picture on show, not its start: with clip frames
    // of 100 ms the first picture reads 100 and the second 200.
    double position = -1;
    double playing = -1;  // video_get_status
};

struct Event {
    // The last game frame whose step had begun when the event came, as the step counts the frame
    // before doing anything else.
    int32_t frame;
    std::string type;
};

struct GameState {
    int32_t frame = 0;
    bool draw = true;
    // The test's own calls in a frame, before the draw.
    std::function<void(vnl::Frame&, int32_t)> script;
    std::vector<Drawn> drawn;  // by frame, from frame 1
    std::vector<Event> events;
};
// Global because the event handlers are plain functions that receive only the two instances.
GameState g;

// The kind is tested before the index is read, so a check for -1 also proves that the answer was a
// reference.
int32_t RefIndex(const vnl::Value& value) {
    return value.Raw()->kind == VALUE_REF ? RValue_RefIndex(value.Raw()) : -3;
}

}  // namespace video_gl_tests

using namespace video_gl_tests;

// The order matters: the frame is counted first, so a script sees 1 in the first step, and the
// script runs before the draw, so an open in frame 1 already shows in entry 0.
void vnl_Object_obj_video_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_video_Step_0", self, other);
    ++g.frame;
    if (g.script) g.script(f, g.frame);
    Drawn d;
    if (g.draw) {
        const vnl::Value result = vnl::Call(f, vnl_fn_video_draw);
        d.status = vnl::Index(result, 0).Real();
        d.surface = RefIndex(vnl::Index(result, 1));
        d.second = RefIndex(vnl::Index(result, 2));
    }
    // Read after the draw because the draw can change both: the one that meets the end of the clip
    // leaves status 0 in this same entry.
    d.position = vnl::Call(f, vnl_fn_video_get_position).Real();
    d.playing = vnl::Call(f, vnl_fn_video_get_status).Real();
    g.drawn.push_back(d);
}

void vnl_Object_obj_video_Other_70(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_video_Other_70", self, other);
    g.events.push_back({g.frame, AsyncLoadText("type", self)});
}

VNL_MANIFEST_TABLE(g_videoTable, VIDEO_MANIFEST);

namespace video_gl_tests {
namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_videoTable, int32_t(std::size(g_videoTable)));
}

// Bytes R, G, B, A of the surface's pixel, or all 0 when it cannot be read.
std::array<uint8_t, 4> Pixel(int32_t surface, int32_t x = 0, int32_t y = 0) {
    // Zeros cannot pass for a picture of the clip, whose pixels are expected with a last byte of
    // 255.
    std::array<uint8_t, 4> out{};
    std::unique_ptr<CBitmap32> grab = GR_Surface_Screenshot_Part(surface, x, y, 1, 1);
    if (grab == nullptr || grab->pixels.pixels == nullptr) return out;
    std::memcpy(out.data(), grab->pixels.pixels, 4);
    return out;
}

// The clip's colours are B, G, R and a byte that is not kept, so the first three are turned round
// and the last is set to 255. Clip frame 0 is 10, 20, 30 in the file and 30, 20, 10, 255 here.
std::array<uint8_t, 4> Rgba(int32_t k) {
    const std::array<uint8_t, 4> bgrx = VideoClip_Colour(k);
    return {bgrx[2], bgrx[1], bgrx[0], 255};
}

class VideoPlayback : public SoundHarnessTest {
protected:
    void SetUp() override {
        SoundHarnessTest::SetUp();
        if (!GlTest_InstallOffscreenWindow()) GTEST_SKIP() << "SDL video cannot start";
        // The state outlives a test, so the frames, events and script of the previous one are
        // dropped here.
        g = GameState();
        GameFile_SetDescriptorInit(DescriptorInit);
        folder_ = Test_TempPath("video_playback");
        std::filesystem::create_directories(folder_);
        databuild::ObjectDescription object;
        object.name = "obj_video";
        // Step 0 is event type 3 with number 0, and Other 70 is type 7 with number 70, matching
        // the two names in the manifest.
        object.events = {{3, 0, 0}, {7, 70, 1}};
        databuild::Description game = OneRoomGame({object});
        databuild::ApplyManifest(kVideoManifest, std::size(kVideoManifest), &game);
        ASSERT_TRUE(databuild::BuildToFile(game, (folder_ + "/game.win").c_str()));
    }
    void TearDown() override {
        SoundHarnessTest::TearDown();
        PlatformWindow_Install(nullptr);
        // The setting is global to the process; left at 1 by a run that was cut short, it would
        // turn video off for the tests that follow.
        Video_SetLoadFailureForTest(0);
        std::filesystem::remove_all(folder_);
    }

    std::string Clip(const char* name, const VideoClipShape& shape = VideoClipShape{}) {
        const std::string path = folder_ + "/" + name;
        // A failed write only marks the test as failed; the path is returned all the same and the
        // test goes on.
        EXPECT_TRUE(VideoClip_Write(path, shape));
        return path;
    }

    // Starts the game on the OpenGL device; false (the run stopped) without one.
    bool Start() {
        HarnessOptions options;
        options.gameDataPath = folder_ + "/game.win";
        options.afterFrame = [this] { AfterFrame(); };
        if (!harness_.Start(options)) return false;
        Harness_SetAudioFrameHook(SoundHarness_KeepRender, nullptr);
        // A run that came up on a device of another name is stopped again, so that the caller can
        // skip with nothing left running.
        if (g_pDevice && std::strcmp(g_pDevice->Name(), "gl") == 0) return true;
        harness_.Stop();
        return false;
    }

    void AfterFrame() {
        const VideoSurfaceState& s = Video_SurfaceState();
        // Something is pushed even with no surface. Leaving such a frame out would shift the later
        // entries against g.drawn.
        pixels_.push_back(s.surface >= 0 && GR_Surface_Exists(s.surface) ? Pixel(s.surface) : std::array<uint8_t, 4>{});
    }

    // Steps until the game has run the frame.
    void StepTo(int32_t frame) {
        while (g.frame < frame && harness_.Running()) harness_.StepFrames(1);
    }

    bool Printed(const std::string& text) const { return SoundHarness_Printed().find(text) != std::string::npos; }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        // The search goes on one character after each hit, so that a line printed twice counts as
        // 2.
        for (size_t at = SoundHarness_Printed().find(text); at != std::string::npos;
             at = SoundHarness_Printed().find(text, at + 1))
            ++n;
        return n;
    }

    std::string folder_;
    std::vector<std::array<uint8_t, 4>> pixels_;  // pixel (0, 0) after each frame
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test body itself.
#define START_OR_SKIP() \
    if (!Start()) GTEST_SKIP() << "no OpenGL 3.3 core context here"

TEST_F(VideoPlayback, AClipPlaysIntoASurfaceWithItsToneAndEnds) {
    const std::string path = Clip("tone.nut");
    // The path is captured by reference, so frames may be stepped only while this test body is
    // alive.
    g.script = [&](vnl::Frame& f, int32_t frame) {
        if (frame == 1) vnl::Call(f, vnl_fn_video_open, path);
    };
    START_OR_SKIP();
    StepTo(2);
    ASSERT_FALSE(g.events.empty()) << SoundHarness_Printed();
    EXPECT_EQ(g.events[0].type, "video_start");
    // The start event may come with the first or the second frame; the picture does not wait for
    // it, as entry 0 already has status 0 and a surface.
    EXPECT_LE(g.events[0].frame, 2);
    EXPECT_EQ(g.drawn[0].playing, 2);
    EXPECT_EQ(g.drawn[0].status, 0);
    EXPECT_EQ(g.drawn[0].second, -1);
    // Kept for the end of the test, where the same index must no longer exist.
    const int32_t surface = g.drawn[0].surface;
    ASSERT_GE(surface, 0);
    EXPECT_EQ(GR_Surface_GetWidth(surface), 64);
    EXPECT_EQ(GR_Surface_GetHeight(surface), 36);
    // Written out instead of calling Rgba(0), so that the byte order is checked without that
    // helper. The pixel at 63, 35 is the far corner and shows that the whole picture was copied.
    EXPECT_EQ(Pixel(surface), (std::array<uint8_t, 4>{30, 20, 10, 255}));
    EXPECT_EQ(Pixel(surface, 63, 35), (std::array<uint8_t, 4>{30, 20, 10, 255}));

    // Enough for the whole clip: its end is met in game frame 63 and the event follows by frame
    // 65.
    StepTo(70);
    // The clock starts with the first sample and moves by each frame's delta
    // time from the next update on; the room's first frame has none, and six
    // whole-microsecond deltas at 60 a second fall 1 us short of 100 ms, so
    // the first picture stays for eight game frames. From then on each frame
    // of the clip shows for six, the position with it.
    int32_t second = 0;  // the game frame that shows clip frame 1
    // Position 200 first appears with the second picture. Entry 8 is the first to have it, which
    // is game frame 9.
    for (size_t i = 0; i < g.drawn.size() && second == 0; ++i)
        if (g.drawn[i].position == 200) second = int32_t(i) + 1;
    ASSERT_EQ(second, 9);
    for (int32_t at = 0; at < second - 1; ++at) EXPECT_EQ(pixels_[size_t(at)], Rgba(0)) << at + 1;
    for (int32_t k = 1; k < 10; ++k) {
        for (int32_t i = 0; i < 6; ++i) {
            // With second at 9, clip frame 1 starts at entry 8 (game frame 9), and the last look
            // at clip frame 9 is entry 8 + 48 + 5 = 61, game frame 62.
            const size_t at = size_t(second - 1 + (k - 1) * 6 + i);
            ASSERT_LT(at, pixels_.size());
            EXPECT_EQ(pixels_[at], Rgba(k)) << "clip frame " << k << ", game frame " << at + 1;
            EXPECT_EQ(g.drawn[at].position, (k + 1) * 100.0) << at + 1;
        }
    }
    // The draw that meets the end closes: state 8 (status 0) in that frame,
    // "video_end" from the next update, then no surface.
    int32_t endFrame = 0;
    for (size_t i = 0; i < g.drawn.size() && endFrame == 0; ++i)
        if (g.drawn[i].playing == 0) endFrame = int32_t(i) + 1;
    // Nine pictures of six frames follow the first one: 9 + 54 = 63.
    ASSERT_EQ(endFrame, second + 9 * 6) << SoundHarness_Printed();
    ASSERT_EQ(g.events.size(), 2u);
    EXPECT_EQ(g.events[1].type, "video_end");
    // The event is queued by the close and delivered later, so it carries frame 64 or 65 and not
    // 63.
    EXPECT_GT(g.events[1].frame, endFrame);
    EXPECT_LE(g.events[1].frame, endFrame + 2);
    const Drawn& after = g.drawn.back();
    EXPECT_EQ(after.status, -1);
    EXPECT_EQ(after.surface, -1);
    EXPECT_EQ(after.second, -1);
    // Closing frees both things the playback made, the surface and the frame buffer.
    EXPECT_FALSE(GR_Surface_Exists(surface));
    EXPECT_EQ(Video_SurfaceState().frameBuffer, -1);

    // The tone reached the test device: each clip frame's sound is read with
    // the next clip frame, so it starts at game frame 9 and never stops
    // until the close.
    const std::vector<float> heard = SoundHarness_Heard(1, 70);
    float loudest = 0;
    for (float sample : heard) loudest = std::max(loudest, std::fabs(sample));
    EXPECT_GT(loudest, 0.1f) << SoundHarness_Printed();
    size_t sounding = 0;
    // Frames 10 to 62 are 53 frames, and each must reach the lower peak of 0.05, so one silent
    // frame fails the count. Frame 9 is left out because the sound only begins in it, and 63
    // because the video closes there.
    for (int32_t frame = 10; frame <= 62; ++frame) {
        const std::vector<float> one = SoundHarness_Heard(frame, frame);
        float peak = 0;
        for (float sample : one) peak = std::max(peak, std::fabs(sample));
        if (peak > 0.05f) ++sounding;
    }
    EXPECT_EQ(sounding, 53u);
}

TEST_F(VideoPlayback, ALoopingClipStartsAgainAtZeroWithoutAnEnd) {
    const std::string path = Clip("loop.nut");
    g.script = [&](vnl::Frame& f, int32_t frame) {
        if (frame == 1) {
            vnl::Call(f, vnl_fn_video_open, path);
            // Looping is switched on after the open, in the same step, and can be read back at
            // once.
            vnl::Call(f, vnl_fn_video_enable_loop, 1);
            EXPECT_EQ(vnl::Call(f, vnl_fn_video_is_looping).Real(), 1);
        }
    };
    START_OR_SKIP();
    // Over two seconds of game time for a clip of one second, so the end is certainly passed.
    StepTo(130);
    // A new round sends neither another "video_start" nor a "video_end".
    ASSERT_EQ(g.events.size(), 1u) << SoundHarness_Printed();
    EXPECT_EQ(g.events[0].type, "video_start");
    // Clip frame 9 shows from game frame 57 to 62; the draw of frame 63 meets
    // the end and starts again.
    EXPECT_EQ(g.drawn[61].position, 1000);
    EXPECT_EQ(g.drawn[62].position, 100);
    EXPECT_EQ(pixels_[62], Rgba(0));
    // By game frame 70 the second picture is back, so the clock runs on after the new start.
    EXPECT_EQ(pixels_[69], Rgba(1));
    EXPECT_EQ(g.drawn[69].position, 200);
    for (const Drawn& d : g.drawn) EXPECT_EQ(d.playing, 2);
}

TEST_F(VideoPlayback, EdgeCases) {
    const std::string tone = Clip("tone.nut");
    VideoClipShape large;
    large.width = 640;
    large.height = 360;
    large.frames = 2;
    large.audio = false;
    const std::string big = Clip("big.nut", large);
    VideoClipShape small;
    small.audio = false;
    small.frames = 4;
    // Kept in memory so that the pipe can be filled again for each case.
    const std::vector<uint8_t> smallBytes = VideoClip_Bytes(Clip("small.nut", small));

    // The script runs inside the game's steps; the check runs once after the given number of
    // frames, while the game is still up.
    struct Case {
        const char* name;
        std::function<void(vnl::Frame&, int32_t)> script;
        int32_t frames;
        std::function<void()> check;
    };
    // Values a script reads in the middle of a step, before the draw, which a Drawn could not
    // show. They start at -1, which no check expects.
    double volume = -1, pausedStatus = -1, resumedStatus = -1, position = -1;
    const Case cases[] = {
        {"an open while a video plays is refused and the current one kept",
         [&](vnl::Frame& f, int32_t frame) {
             if (frame == 1) vnl::Call(f, vnl_fn_video_open, tone);
             if (frame == 3) vnl::Call(f, vnl_fn_video_open, big);
         },
         10,
         [&] {
             EXPECT_TRUE(Printed("Please close video player before attempting to play a new one\n"));
             EXPECT_EQ(g.drawn.back().playing, 2);
             // The refused clip is 640 wide, so a width of 64 shows that the first one still
             // plays. Position 200 in frame 10 fits a clock that was not started anew, since the
             // second picture begins in frame 9.
             EXPECT_EQ(GR_Surface_GetWidth(g.drawn.back().surface), 64);
             EXPECT_EQ(g.drawn.back().position, 200);
         }},
        {"a close and an open in one frame: the open is refused",
         [&](vnl::Frame& f, int32_t frame) {
             if (frame == 1) vnl::Call(f, vnl_fn_video_open, tone);
             if (frame == 3) {
                 // A close is only a request that the frame's update carries out. The open right
                 // after it still finds a video and is refused; the one in frame 5 finds none and
                 // succeeds.
                 vnl::Call(f, vnl_fn_video_close);
                 vnl::Call(f, vnl_fn_video_open, big);
             }
             if (frame == 5) vnl::Call(f, vnl_fn_video_open, big);
         },
         7,
         [&] {
             EXPECT_EQ(Count("Please close video player before attempting to play a new one\n"), 1u);
             EXPECT_EQ(g.drawn[3].status, -1) << "closed in frame 3's update";
             EXPECT_EQ(g.drawn[4].playing, 2);
             EXPECT_EQ(GR_Surface_GetWidth(g.drawn[4].surface), 640);
             // The events are the start of the first clip, its end, and the start of the second;
             // the refused open adds nothing.
             ASSERT_EQ(g.events.size(), 3u);
             EXPECT_EQ(g.events[1].type, "video_end");
             EXPECT_EQ(g.events[2].type, "video_start");
         }},
        {"a seek on a clip that cannot seek changes nothing",
         [&](vnl::Frame& f, int32_t frame) {
             if (frame == 1) vnl::Call(f, vnl_fn_video_open, folder_ + "/pipe.nut");
             if (frame == 10) {
                 position = vnl::Call(f, vnl_fn_video_get_position).Real();
                 vnl::Call(f, vnl_fn_video_seek_to, 0);
             }
             // The video is closed before the run ends, so the reader is done with the pipe before
             // the pipe itself goes.
             if (frame == 12) vnl::Call(f, vnl_fn_video_close);
         },
         13,
         [&] {
             EXPECT_TRUE(Printed("Error seeking video (No capability)\n"));
             EXPECT_EQ(position, 200);
             // Entry 10 is the frame after the seek. A seek that worked would show position 100
             // and the first colour again.
             EXPECT_EQ(g.drawn[10].position, 200);
             EXPECT_EQ(pixels_[10], Rgba(1));
         }},
        {"the volume is 1 with no video; pause and resume",
         [&](vnl::Frame& f, int32_t frame) {
             if (frame == 1) {
                 // Asked before the open, while there is no video yet.
                 volume = vnl::Call(f, vnl_fn_video_get_volume).Real();
                 vnl::Call(f, vnl_fn_video_open, tone);
             }
             if (frame == 3) {
                 vnl::Call(f, vnl_fn_video_pause);
                 pausedStatus = vnl::Call(f, vnl_fn_video_get_status).Real();
             }
             if (frame == 20) {
                 vnl::Call(f, vnl_fn_video_resume);
                 resumedStatus = vnl::Call(f, vnl_fn_video_get_status).Real();
             }
         },
         22,
         [&] {
             EXPECT_EQ(volume, 1);
             EXPECT_EQ(pausedStatus, 3);
             EXPECT_EQ(resumedStatus, 2);
             EXPECT_EQ(g.drawn[2].status, 0) << "paused: the surface is still answered";
             EXPECT_GE(g.drawn[2].surface, 0);
             // Without the pause the second picture would have come in frame 9. Frame 22, two
             // frames after the resume, still has the first one, so the paused time is not made
             // up.
             EXPECT_EQ(g.drawn[18].position, 100) << "no frame read while paused";
             EXPECT_EQ(g.drawn[21].position, 100);
         }},
        {"a missing file: the as-is line, the open failure, state 0 until closed",
         [&](vnl::Frame& f, int32_t frame) {
             if (frame == 1) vnl::Call(f, vnl_fn_video_open, "no_such_clip.nut");
             // The failed open leaves a video in state 0 that still takes the place, so this open
             // is refused. Only after the close in frame 4 does the one in frame 6 play.
             if (frame == 3) vnl::Call(f, vnl_fn_video_open, tone);
             if (frame == 4) vnl::Call(f, vnl_fn_video_close);
             if (frame == 6) vnl::Call(f, vnl_fn_video_open, tone);
         },
         7,
         [&] {
             EXPECT_TRUE(Printed("Unable to find file in bundle or save area, passing to video open as-is "
                                 "(no_such_clip.nut)\n"));
             EXPECT_TRUE(Printed("Failed to create media file source. Error: "));
             EXPECT_TRUE(Printed("Failed to get file video source.\n"));
             EXPECT_EQ(g.drawn[0].playing, 0);
             EXPECT_EQ(g.drawn[0].status, -1);
             EXPECT_EQ(g.drawn[2].playing, 0) << "the second open was refused";
             EXPECT_TRUE(Printed("Please close video player before attempting to play a new one\n"));
             EXPECT_EQ(g.drawn[5].playing, 2);
         }},
        {"a 640 x 360 clip makes a surface of its size and a 921,600-byte buffer",
         [&](vnl::Frame& f, int32_t frame) {
             if (frame == 1) vnl::Call(f, vnl_fn_video_open, big);
         },
         2,
         [&] {
             EXPECT_EQ(GR_Surface_GetWidth(g.drawn[1].surface), 640);
             EXPECT_EQ(GR_Surface_GetHeight(g.drawn[1].surface), 360);
             const IBuffer* buffer = Buffer_FromIndex(Video_SurfaceState().frameBuffer);
             ASSERT_NE(buffer, nullptr);
             // Four bytes for each pixel: 640 x 360 x 4 = 921,600.
             EXPECT_EQ(buffer->size, 921600u);
             EXPECT_EQ(Pixel(g.drawn[1].surface, 639, 359), Rgba(0));
         }},
        {"with the libraries failing, one line and no video",
         [&](vnl::Frame& f, int32_t frame) {
             // Set before the first open of the same step, since that open is what tries to load
             // the libraries. The three opens together print one line.
             if (frame == 1) Video_SetLoadFailureForTest(1);
             if (frame <= 3) vnl::Call(f, vnl_fn_video_open, tone);
         },
         4,
         [&] {
             EXPECT_EQ(Count("Unable to load mfplat.dll, disabling video playback\n"), 1u);
             EXPECT_EQ(Video_Player(), nullptr);
             EXPECT_EQ(Video_LibraryState(), 1);
             EXPECT_EQ(g.drawn.back().status, -1);
             EXPECT_TRUE(g.events.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g = GameState();
        g.script = c.script;
        pixels_.clear();
        SoundHarness_Printed().clear();
        // Declared before the start and inside the loop, so each case has a full pipe that lasts
        // until its game has stopped.
        VideoClipPipe pipe(folder_ + "/pipe.nut", smallBytes);
        if (!Start()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
        StepTo(c.frames);
        // The check comes before the stop because it reads live surfaces and buffers.
        c.check();
        harness_.Stop();
        Video_SetLoadFailureForTest(0);
    }
}

}  // namespace
}  // namespace video_gl_tests
