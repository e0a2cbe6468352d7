// The video player's lifecycle: the library load, opening in five steps, the
// per-frame update with the close, the volume and seeking.
#include "runner/video/video_player.h"

#include "runner/core/log.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/video/video_internal.h"

namespace {

// Runs one global player through open, per-frame update, close and shutdown. Video_Open loads the
// libraries on demand, then VideoPlayer::Open sets up the reader and the sound ring and leaves the
// state at playing. Video_Update advances the clock and carries out a pending close, which drops
// the reader and sound but keeps the player object for the next open. Sound resources live in
// outside tables, so they go through FreeAudioOutput before the player is destroyed.
int32_t g_libraryState = 0;
int32_t g_loadFailure = 0;
std::unique_ptr<VideoPlayer> g_player;

// The cast prints a negative code as its 32-bit pattern: -1 gives FFFFFFFF, while 5 is padded to
// 05.
void LogCode(const char* text, int32_t code) {
    Core_DebugPrintf("%s", text);
    Core_DebugPrintf(" Error: %.2X.\n", uint32_t(code));
}

const char* StepText(VideoStep step) {
    switch (step) {
        case VideoStep::CreateSource: return "Failed to create media file source.";
        case VideoStep::CreateReader: return "Error creating media source reader.";
        case VideoStep::VideoType: return "Error retrieving current media type from first video stream.";
        case VideoStep::FrameSize: return "Unable to retrieve frame size from video";
        case VideoStep::VideoOutput: return "Failed to set output media type on source reader.";
        case VideoStep::AudioOutput: return "Failed to set audio sub-type attribute on media type.";
        case VideoStep::None: break;
    }
    return "";
}

// Records both the table index and the object found there, the pair Video_RingBuffer compares
// later. The ring takes 16 * 4096 = 65536 bytes.
std::unique_ptr<VideoAudioOutput> NewAudioOutput() {
    auto output = std::make_unique<VideoAudioOutput>();
    for (int32_t i = 0; i < VIDEO_RING_BUFFERS; ++i) {
        output->buffers[i] = Buffer_Create(VIDEO_RING_BUFFER_BYTES, buffer_fast, 2);
        output->bufferObjects[i] = Buffer_FromIndex(output->buffers[i]);
    }
    return output;
}

// VideoAudioOutput has no destructor that releases these handles, so resetting the pointer alone
// would leave the voice, queue and buffers behind. The voice stops first, then the queue goes, and
// only then the buffers that fed it. A slot whose buffer is no longer ours is skipped, so another
// owner's buffer is not freed. A null output is accepted, which makes a repeated call harmless.
void FreeAudioOutput(std::unique_ptr<VideoAudioOutput>& output) {
    if (!output) return;
    if (output->voice >= 0) Audio_SoundStop(output->voice);
    if (output->queueSound >= 0) Audio_QueueFree(output->queueSound);
    for (int32_t i = 0; i < VIDEO_RING_BUFFERS; ++i) {
        if (Video_RingBuffer(*output, i) != nullptr) Buffer_Free(output->buffers[i]);
    }
    output.reset();
}

void PostEvent(const char* type) { Async_PostEvent(CreateDsMap(1, "type", 0.0, type), VIDEO_ASYNC_EVENT); }

// The gain is stored even when no voice is playing yet, so it is not lost before the sound starts.
void ApplyGain(VideoAudioOutput* output, double gain) {
    if (output == nullptr) return;
    output->gain = gain;
    if (output->voice >= 0 && Audio_SoundIsPlaying(output->voice)) Audio_SoundSetGain(output->voice, float(gain), 0);
}

}  // namespace

// An index alone is not enough, because the table may hold a different buffer under it by now. The
// slot must be from 0 to 15; it is not checked here.
IBuffer* Video_RingBuffer(const VideoAudioOutput& output, int32_t slot) {
    IBuffer* buffer = Buffer_FromIndex(output.buffers[slot]);
    return buffer != nullptr && buffer == output.bufferObjects[slot] ? buffer : nullptr;
}

int32_t Video_LibraryState() { return g_libraryState; }

void Video_SetLoadFailureForTest(int32_t which) { g_loadFailure = which; }

void Video_LoadLibraries() {
    // Failure is assumed first, so each early return leaves 1 behind and later opens give up
    // without trying again.
    g_libraryState = 1;
    // The decoders are linked into the runner; the failures stay reachable
    // for tests.
    switch (g_loadFailure) {
        case 1: Core_DebugPrintf("Unable to load mfplat.dll, disabling video playback\n"); return;
        case 2: Core_DebugPrintf("Unable to load mfreadwrite.dll, disabling video playback\n"); return;
        case 3: Core_DebugPrintf("Exception thrown attempting to load video playback dlls\n"); return;
        default: break;
    }
    g_libraryState = 2;
}

VideoPlayer* Video_Player() { return g_player.get(); }

void Video_Open(const char* path) {
    if (g_libraryState == 0) Video_LoadLibraries();
    if (g_libraryState == 1) return;
    if (!g_player) {
        g_player = std::make_unique<VideoPlayer>();
    } else if (g_player->state != VIDEO_STATE_CLOSED) {
        Core_DebugPrintf("Please close video player before attempting to play a new one\n");
        return;
    }
    // No real volume equals -1, so the first Video_Update sees a difference and applies 1.0. A
    // volume set for the previous video does not carry over.
    g_player->appliedVolume = -1.0;
    g_player->requestedVolume = 1.0;
    if (g_player->Open(path) < 0) {
        Core_DebugPrintf("Video player being freed\n");
        FreeAudioOutput(g_player->audio);
        g_player.reset();
    }
}

// Failures are logged and still return 0, leaving the player in place, idle and without a reader.
// Width and height are taken over only after both outputs are set.
int32_t VideoPlayer::Open(const char* path) {
    state = VIDEO_STATE_IDLE;
    reader.reset();
    stride = 0;
    VideoStep failed = VideoStep::None;
    int32_t code = 0;
    reader = PlatformVideo_Backend().open(path, &failed, &code);
    if (!reader) {
        LogCode(StepText(failed), code);
        Core_DebugPrintf("Failed to get file video source.\n");
        return 0;
    }
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    code = reader->SelectVideoOutput(&newWidth, &newHeight, &failed);
    bool hasAudio = false;
    // Skipped when the video output failed, so the step and code logged below belong to the first
    // failure. A file without sound is no error: hasAudio stays false and the audio stream index
    // becomes -1.
    if (code >= 0) code = reader->SelectAudioOutput(&hasAudio, &audioFormat, &failed);
    if (code < 0) {
        // A reader whose outputs are not set is not read from.
        LogCode(StepText(failed), code);
        reader.reset();
        return 0;
    }
    width = newWidth;
    height = newHeight;
    state = VIDEO_STATE_PREPARING;
    duration = reader->Duration();
    capabilities = reader->Capabilities();
    videoStreamIndex = reader->VideoStreamIndex();
    audioStreamIndex = hasAudio ? reader->AudioStreamIndex() : -1;
    if (hasAudio && !audio) audio = NewAudioOutput();
    PostEvent("video_start");
    // A zero firstSample holds the clock still in Video_Update until a sample has been read, so
    // time spent opening does not skip frames.
    clock = 0;
    frameEnd = 0;
    firstSample = 0;
    state = VIDEO_STATE_PLAYING;
    return 0;
}

void Video_Update(int64_t deltaMicros) {
    VideoPlayer* p = g_player.get();
    if (p == nullptr) return;
    if (p->requestedVolume != p->appliedVolume) {
        p->appliedVolume = p->requestedVolume;
        ApplyGain(p->audio.get(), p->requestedVolume);
    }
    // Microseconds become 100-nanosecond units: a frame of 16667 adds 166670. A paused video adds
    // nothing.
    if (p->state == VIDEO_STATE_PLAYING && p->firstSample != 0) p->clock += deltaMicros * 10;
    if (p->state == VIDEO_STATE_CLOSING) {
        // The state changes before the event is posted, and CLOSED is the one state from which
        // Video_Open reuses an existing player.
        p->state = VIDEO_STATE_CLOSED;
        FreeAudioOutput(p->audio);
        p->reader.reset();
        PostEvent("video_end");
    }
}

// The gain changes at once. appliedVolume is left for the next Video_Update, which sees the
// difference and applies the same gain again.
void Video_SetVolume(double volume) {
    VideoPlayer* p = g_player.get();
    if (p == nullptr || volume == p->appliedVolume) return;
    p->requestedVolume = volume;
    ApplyGain(p->audio.get(), volume);
}

void Video_SeekTo(double milliseconds) {
    VideoPlayer* p = g_player.get();
    if (p == nullptr) return;
    if ((p->capabilities & VIDEO_CAPABILITY_CAN_SEEK) == 0) {
        Core_DebugPrintf("Error seeking video (No capability)\n");
        return;
    }
    // A closed player keeps its old capabilities but has no reader, so the check above does not
    // cover this case.
    if (!p->reader) return;
    // Milliseconds become 100-nanosecond units: 1500 gives 15000000.
    const int32_t code = p->reader->SetCurrentPosition(Real_TruncateToInt64(milliseconds * 10000.0));
    if (code < 0) LogCode("Error seeking video", code);
}

int32_t Video_GetStatus() {
    const VideoPlayer* p = g_player.get();
    if (p == nullptr) return 0;
    switch (p->state) {
        case VIDEO_STATE_PREPARING: return 1;
        case VIDEO_STATE_PLAYING: return 2;
        case VIDEO_STATE_PAUSED: return 3;
        default: return 0;
    }
}

// Unlike a close through Video_Update, this posts no "video_end". With the library state at 0, the
// next Video_Open loads again.
void Video_Shutdown() {
    Video_FreeSurface();
    if (g_player) {
        FreeAudioOutput(g_player->audio);
        g_player.reset();
    }
    g_libraryState = 0;
}

bool Video_VoicePlaying(const VideoAudioOutput& output) {
    return output.voice >= 0 && Audio_SoundIsPlaying(output.voice);
}
