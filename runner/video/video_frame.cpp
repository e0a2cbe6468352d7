// The video's frames: the read loop that decodes up to the clock and feeds
// the sound, the copy of the newest frame, and video_draw's surface.
#include <algorithm>
#include <cstring>

#include "runner/audio/audio_noise.h"
#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/texture.h"
#include "runner/room/surface.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/video/video_internal.h"

namespace {

VideoSurfaceState g_surface;
const void* g_frameBufferObject = nullptr;  // identity only

constexpr int32_t kSoundPriority = 100;

// The audio sample into the next free ring buffer and onto the play queue;
// dropped while no ring buffer is free.
void FeedAudio(VideoPlayer& p, const VideoSample& sample) {
    VideoAudioOutput& o = *p.audio;
    if (o.queueSound < 0 && !o.queueFailed) {
        o.queueSound = Audio_QueueCreate(buffer_s16, int32_t(p.audioFormat.samplesPerSecond),
                                         p.audioFormat.channels == 1 ? 0 : 1);
        o.queueFailed = o.queueSound < 0;
    }
    if (o.queueSound < 0) return;
    o.freeCount = VIDEO_RING_BUFFERS - Audio_QueueGetNumBuffers(o.queueSound);
    if (o.freeCount > 0) {
        IBuffer* buffer = Video_RingBuffer(o, o.ringIndex);
        if (buffer != nullptr) {
            const int32_t bytes = int32_t(std::min<size_t>(sample.data.size(), size_t(buffer->size)));
            // Through the buffer's own write, so its used size covers the piece.
            buffer->Seek(0, 0);
            buffer->WriteArray(buffer_u8, sample.data.data(), bytes);
            Audio_QueueBuffer(o.queueSound, o.buffers[o.ringIndex], 0, bytes);
        }
        o.ringIndex = (o.ringIndex + 1) % VIDEO_RING_BUFFERS;
    }
    if (!Audio_SoundIsPlaying(o.voice)) {
        AudioPlayParams params;
        params.sound = o.queueSound;
        params.priority = kSoundPriority;
        params.gain = o.gain;
        o.voice = Audio_SoundPlay(params);
    }
}

void ReportTypeFlags(VideoPlayer& p, const VideoSample& sample) {
    if (sample.flags & VIDEO_SAMPLE_NEW_STREAM) Core_DebugPrintf("New stream detected in VideoPlayer index:%d\n", sample.stream);
    if (sample.flags & VIDEO_SAMPLE_NATIVE_TYPE_CHANGED)
        Core_DebugPrintf("Native type changed in VideoPlayer index:%d\n", sample.stream);
    if (sample.flags & VIDEO_SAMPLE_CURRENT_TYPE_CHANGED) {
        Core_DebugPrintf("Current type changed in VideoPlayer index:%d\n", sample.stream);
        p.stride = p.reader->Stride();
        // The frame's new size reaches video_draw, which makes a surface of it.
        if (sample.stream == p.videoStreamIndex && sample.width > 0 && sample.height > 0) {
            p.width = sample.width;
            p.height = sample.height;
        }
    }
}

// The end of the stream: back to the start when looping (true: read on),
// else the close requested.
bool AtEnd(VideoPlayer& p) {
    if (p.loop) {
        const int32_t code = p.reader->SetCurrentPosition(0);
        if (code >= 0) {
            p.clock = 0;
            p.frameEnd = 0;
            return true;
        }
        Core_DebugPrintf("Failed to reset source reader position.");
        Core_DebugPrintf(" Error: %.2X.\n", uint32_t(code));
    }
    // A stream that cannot start again ends as a non-looping one does.
    p.state = VIDEO_STATE_CLOSING;
    return false;
}

// The candidate's B, G, R, X rows as R, G, B, 255 rows of width * 4 bytes.
int32_t CopyFrame(const VideoPlayer& p, uint8_t* destination, int32_t size, int32_t width, int32_t height) {
    const VideoSample& frame = p.candidate;
    const int64_t rowBytes = int64_t(width) * 4;
    const int64_t needed = int64_t(height) * p.stride;
    if (width <= 0 || height <= 0 || p.stride < rowBytes || int64_t(frame.data.size()) < needed ||
        int64_t(size) < rowBytes * height)
        return 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = frame.data.data() + int64_t(y) * p.stride;
        uint8_t* to = destination + int64_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 255;
        }
    }
    return 1;
}

void SurfaceRefs(VideoDrawResult& r, double status, int32_t surface) {
    r.status = status;
    r.surface = surface;
    r.second = -1;
}

// A fixed buffer of the size as the frame buffer.
void ReplaceFrameBuffer(int32_t bytes) {
    if (g_surface.frameBuffer >= 0 && Buffer_FromIndex(g_surface.frameBuffer) == g_frameBufferObject)
        Buffer_Free(g_surface.frameBuffer);
    g_surface.frameBuffer = Buffer_Create(bytes, buffer_fixed, 1);
    g_frameBufferObject = Buffer_FromIndex(g_surface.frameBuffer);
}

}  // namespace

int32_t Video_ReadFrame(uint8_t* destination, int32_t size, int32_t width, int32_t height) {
    VideoPlayer* p = Video_Player();
    if (p == nullptr || !p->reader) return 0;
    if (p->state == VIDEO_STATE_PAUSED || p->clock < p->frameEnd) return 2;
    bool haveFrame = false;
    bool endSeen = false;
    for (;;) {
        if (p->reader->ReadSample(&p->sample) < 0) break;
        p->firstSample = 1;
        const VideoSample& s = p->sample;
        ReportTypeFlags(*p, s);
        if (s.flags & VIDEO_SAMPLE_END_OF_STREAM) {
            // A looping stream that ends twice with no frame between has
            // nothing to show: this read stops there.
            if (endSeen || !AtEnd(*p)) break;
            endSeen = true;
            continue;
        }
        if (s.stream < 0) continue;
        if (s.stream == p->videoStreamIndex) {
            if (p->stride == 0) p->stride = p->reader->Stride();
            p->frameEnd = s.time + s.duration;
            std::swap(p->candidate, p->sample);
            haveFrame = true;
            endSeen = false;
            if (p->frameEnd > p->clock) break;
        } else if (s.stream == p->audioStreamIndex && p->audio) {
            FeedAudio(*p, s);
        }
    }
    if (!haveFrame) return 2;
    return CopyFrame(*p, destination, size, width, height);
}

const VideoSurfaceState& Video_SurfaceState() { return g_surface; }

void Video_FreeSurface() {
    if (g_surface.surface >= 0 && GR_Surface_Exists(g_surface.surface)) GR_Surface_Free(g_surface.surface, false);
    if (g_surface.frameBuffer >= 0 && Buffer_FromIndex(g_surface.frameBuffer) == g_frameBufferObject)
        Buffer_Free(g_surface.frameBuffer);
    g_surface = VideoSurfaceState();
    g_frameBufferObject = nullptr;
}

VideoDrawResult Video_Draw() {
    VideoDrawResult r;
    const int32_t status = Video_GetStatus();
    VideoPlayer* p = Video_Player();
    const bool open = p != nullptr && p->state != VIDEO_STATE_CLOSED;
    const bool exists = g_surface.surface >= 0 && GR_Surface_Exists(g_surface.surface);
    if (status == 3) {
        SurfaceRefs(r, open ? 0 : -1, exists ? g_surface.surface : -1);
        return r;
    }
    if (!open) {
        Video_FreeSurface();
        return r;
    }
    if (!exists) {
        g_surface.width = 1;
        g_surface.height = 1;
        g_surface.surface = GR_Surface_Create(1, 1, -1, TEXFMT_RGBA8);
        ReplaceFrameBuffer(4);
    }
    if (p->width != 0 && p->height != 0 && (p->width != g_surface.width || p->height != g_surface.height)) {
        g_surface.width = p->width;
        g_surface.height = p->height;
        if (g_surface.surface >= 0 && GR_Surface_Exists(g_surface.surface)) GR_Surface_Free(g_surface.surface, false);
        g_surface.surface = GR_Surface_Create(g_surface.width, g_surface.height, -1, TEXFMT_RGBA8);
        ReplaceFrameBuffer(g_surface.width * g_surface.height * 4);
    }
    IBuffer* frame = Buffer_FromIndex(g_surface.frameBuffer);
    if (frame == nullptr || frame != g_frameBufferObject) return r;
    const int32_t read =
        Video_ReadFrame(frame->data, int32_t(frame->size), g_surface.width, g_surface.height);
    if (read == 0) return r;
    if (read == 1) frame->SetSurface(g_surface.surface, 0);
    SurfaceRefs(r, 0, g_surface.surface);
    return r;
}
