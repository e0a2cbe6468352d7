// The video_* built-ins over the video player.
#include "runner/video/builtins_video.h"

#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/video/video_player.h"

namespace {

// Gives scripts their video controls, all acting on the one player that Video_Player returns.
// Closing, pausing, resuming and looping only change a field on that player, while opening,
// seeking, volume and drawing are passed on to Video functions. Built-ins that touch the player
// directly test it for null first, so without one they change nothing or answer a fallback.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

constexpr size_t kPathBytes = 1024;

void Real(RValue& result, double value) { RValue_InitReal(&result, value); }

// The bundle path, else the save-area path, else the text as given.
BUILTIN(F_VideoOpen) {
    const char* name = Arg_GetString(args, argc, 0);
    char path[kPathBytes] = {};
    if (name != nullptr) {
        if (LoadSave_FileExists(name)) {
            LoadSave_MapToBundlePath(path, sizeof path, name);
        } else if (LoadSave_SaveFileExists(name)) {
            LoadSave_MapToSavePath(path, sizeof path, name);
        } else {
            Core_OutputPrintf("Unable to find file in bundle or save area, passing to video open as-is (%s)\n", name);
            // Copies at most 1023 bytes into a zeroed array, so the text stays terminated; longer
            // names are cut.
            std::strncpy(path, name, sizeof path - 1);
        }
        Video_Open(path);
    }
    Real(result, 0);
}

BUILTIN(F_VideoClose) {
    (void)argc, (void)args;
    VideoPlayer* p = Video_Player();
    // Only requests the close, with the same state the frame reader sets when a stream ends
    // without looping. A player already closed is left alone.
    if (p != nullptr && p->state != VIDEO_STATE_CLOSED) p->state = VIDEO_STATE_CLOSING;
    Real(result, 0);
}

void SurfaceRef(RValue* value, int32_t id) {
    value->v64 = RValue_MakeRef(REF_SURFACE, uint32_t(id));
    value->flags = 0;
    value->kind = VALUE_REF;
}

BUILTIN(F_VideoDraw) {
    (void)argc, (void)args;
    const VideoDrawResult draw = Video_Draw();
    RValue_Free(&result);
    ValueArray* record = ValueArray_Create();
    // The result takes the array before the resize, so a failed resize still returns an array and
    // not a freed value.
    result.arr = record;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    if (!ValueArray_Resize(record, 3)) return;
    RValue_InitReal(&record->items[0], draw.status);
    SurfaceRef(&record->items[1], draw.surface);
    SurfaceRef(&record->items[2], draw.second);
}

BUILTIN(F_VideoSetVolume) {
    Video_SetVolume(Arg_GetReal(args, argc, 0));
    Real(result, 0);
}

BUILTIN(F_VideoPause) {
    (void)argc, (void)args;
    VideoPlayer* p = Video_Player();
    // Only a playing video can be paused, so a pending close is not overwritten. While paused,
    // Video_ReadFrame decodes nothing and the surface keeps its picture.
    if (p != nullptr && p->state == VIDEO_STATE_PLAYING) p->state = VIDEO_STATE_PAUSED;
    Real(result, 0);
}

BUILTIN(F_VideoResume) {
    (void)argc, (void)args;
    VideoPlayer* p = Video_Player();
    if (p != nullptr && p->state == VIDEO_STATE_PAUSED) p->state = VIDEO_STATE_PLAYING;
    Real(result, 0);
}

BUILTIN(F_VideoEnableLoop) {
    const double on = Arg_GetReal(args, argc, 0);
    // The flag is looked at when the stream ends, so it can be changed during playback. The value
    // 1 turns looping on; 0.5 does not.
    if (VideoPlayer* p = Video_Player()) p->loop = on > 0.5;
    Real(result, 0);
}

BUILTIN(F_VideoSeekTo) {
    Video_SeekTo(Arg_GetReal(args, argc, 0));
    Real(result, 0);
}

BUILTIN(F_VideoGetDuration) {
    (void)argc, (void)args;
    const VideoPlayer* p = Video_Player();
    Real(result, p != nullptr ? double(p->duration / 10000) : 0.0);
}

BUILTIN(F_VideoGetPosition) {
    (void)argc, (void)args;
    const VideoPlayer* p = Video_Player();
    // Reports the end time of the last video frame decoded, not the clock, so it moves in steps of
    // a frame and returns to 0 on a loop. A frameEnd of 25000000 gives 2500.
    Real(result, p != nullptr ? double(p->frameEnd / 10000) : 0.0);
}

BUILTIN(F_VideoGetStatus) {
    (void)argc, (void)args;
    Real(result, Video_GetStatus());
}

BUILTIN(F_VideoGetFormat) {
    (void)argc, (void)args;
    Real(result, 0);
}

BUILTIN(F_VideoIsLooping) {
    (void)argc, (void)args;
    const VideoPlayer* p = Video_Player();
    Real(result, p != nullptr && p->loop ? 1 : 0);
}

BUILTIN(F_VideoGetVolume) {
    (void)argc, (void)args;
    const VideoPlayer* p = Video_Player();
    double volume = 1.0;
    // With a sound output, a voice that is not playing reports 0 whatever its gain; with no player
    // or no sound the answer stays 1.
    if (p != nullptr && p->audio) volume = Video_VoicePlaying(*p->audio) ? p->audio->gain : 0.0;
    Real(result, volume);
}

const BuiltinRow kVideoRows[] = {
    {"video_open", 1, F_VideoOpen},
    {"video_close", 0, F_VideoClose},
    {"video_draw", 0, F_VideoDraw},
    {"video_set_volume", 1, F_VideoSetVolume},
    {"video_pause", 0, F_VideoPause},
    {"video_resume", 0, F_VideoResume},
    {"video_enable_loop", 1, F_VideoEnableLoop},
    {"video_seek_to", 1, F_VideoSeekTo},
    {"video_get_duration", 0, F_VideoGetDuration},
    {"video_get_position", 0, F_VideoGetPosition},
    {"video_get_status", 0, F_VideoGetStatus},
    {"video_get_format", 0, F_VideoGetFormat},
    {"video_is_looping", 0, F_VideoIsLooping},
    {"video_get_volume", 0, F_VideoGetVolume},
};

}  // namespace

std::span<const BuiltinRow> Builtins_VideoRows() { return kVideoRows; }
