// Video playback: the one video player over the platform's media reader, its
// sound through a play queue of the audio layer, and the picture copied into
// a surface each time the script calls video_draw. The video advances only
// while video_draw is called; the clock starts with the first sample read.
// Every time is in 100-nanosecond units. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/video/video_reader.h"

constexpr int32_t VIDEO_RING_BUFFERS = 16;
constexpr int32_t VIDEO_RING_BUFFER_BYTES = 4096;
// The asynchronous event "video_start" and "video_end" arrive in (Other 70).
constexpr int32_t VIDEO_ASYNC_EVENT = 70;

// The player's states.
enum VideoState : int32_t {
    VIDEO_STATE_IDLE = 0,       // created, nothing playing; a failed set-up
    VIDEO_STATE_PREPARING = 1,  // set up, not yet started
    VIDEO_STATE_PLAYING = 2,
    VIDEO_STATE_PAUSED = 5,
    VIDEO_STATE_CLOSING = 8,  // close requested; the next Video_Update closes
    VIDEO_STATE_CLOSED = 9,
};

// The sound of a video: a play queue fed from a ring of fast buffers. The
// buffers are held by index and checked against the table on every use.
struct VideoAudioOutput {
    int32_t queueSound = -1;
    int32_t voice = -1;
    double gain = 1.0;
    int32_t buffers[VIDEO_RING_BUFFERS];
    const void* bufferObjects[VIDEO_RING_BUFFERS];  // identity only, never read through
    int32_t ringIndex = 0;
    int32_t freeCount = VIDEO_RING_BUFFERS;
    bool queueFailed = false;  // the queue could not be made: no retry for this video
};

class VideoPlayer {
public:
    // The five steps of opening: the reader, the video output, the audio
    // output, the stream listing, then "video_start" and playing. Negative
    // only when the player must be freed (never with this reader).
    int32_t Open(const char* path);

    int32_t state = VIDEO_STATE_IDLE;
    int64_t duration = 0;
    bool loop = false;
    double appliedVolume = -1.0;
    double requestedVolume = 1.0;
    int32_t height = 720;
    int32_t width = 1280;
    int32_t stride = 0;
    uint32_t capabilities = 0;
    int32_t audioStreamIndex = -1;
    int32_t videoStreamIndex = -1;
    int32_t firstSample = 0;
    int64_t frameEnd = 0;
    int64_t clock = 0;
    std::unique_ptr<VideoSourceReader> reader;
    VideoWaveFormat audioFormat;

    std::unique_ptr<VideoAudioOutput> audio;
    // The read target and the newest video sample of a read.
    VideoSample sample;
    VideoSample candidate;
};

// The library state: 0 not tried, 1 failed (video disabled for the run), 2
// loaded.
int32_t Video_LibraryState();
// Tests: makes the next library load fail (1 the first library, 2 the
// second, 3 an exception; 0 loads).
void Video_SetLoadFailureForTest(int32_t which);
void Video_LoadLibraries();

// The player, or null before the first open.
VideoPlayer* Video_Player();
// Opens the file (a path as the system sees it), creating the player on the
// first open; refused while a video is open.
void Video_Open(const char* path);
// Once a frame while a player exists: the volume, the clock by the frame's
// delta time, and a requested close.
void Video_Update(int64_t deltaMicros);
void Video_SetVolume(double volume);
void Video_SeekTo(double milliseconds);
// video_get_status: 1 preparing, 2 playing, 3 paused, else 0.
int32_t Video_GetStatus();
// Reads samples up to the clock and copies the newest frame, as R, G, B, 255
// rows of width * 4 bytes: 0 failure, 1 new frame copied, 2 no new frame.
int32_t Video_ReadFrame(uint8_t* destination, int32_t size, int32_t width, int32_t height);

// video_draw: the status, the surface and -1 (surface ids, -1 for none).
struct VideoDrawResult {
    double status = -1;
    int32_t surface = -1;
    int32_t second = -1;
};
VideoDrawResult Video_Draw();
// video_draw's surface values (surface id, frame buffer, width, height).
struct VideoSurfaceState {
    int32_t surface = -1;
    int32_t frameBuffer = -1;
    int32_t width = -1;
    int32_t height = -1;
};
const VideoSurfaceState& Video_SurfaceState();

// End of a run: the player, its sound, its surface and buffers freed, the
// library state back to "not tried".
void Video_Shutdown();
// True while the output's voice plays.
bool Video_VoicePlaying(const VideoAudioOutput& output);
