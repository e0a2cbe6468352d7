// Debug input recording and playback, driven by scripts: the input of each
// frame appended to a buffer with the random generator's state at the start,
// saved compressed in the save area, and read back into the frame state
// frame by frame so that a run can be reproduced. Refusals and progress go
// to the output console. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

class IBuffer;

// The first word of a recording.
constexpr int32_t INPUT_PLAYBACK_VERSION = 20833;
// Flags of a recording: what each frame block captures.
constexpr int32_t INPUT_PLAYBACK_DEVICE0 = 1;      // pointer device 0
constexpr int32_t INPUT_PLAYBACK_ALL_DEVICES = 2;  // pointer devices 0..9 (wins over device 0)
constexpr int32_t INPUT_PLAYBACK_KEYBOARD = 4;     // keys, characters and the any-key flags
// The asynchronous system event that the end of a playback posts.
constexpr int32_t INPUT_PLAYBACK_EVENT = 75;

// The recorder and player; the one instance exists before start-up.
struct InputPlayback {
    char* name = nullptr;     // the name string of the last loaded recording (tracked copy)
    int32_t reserved = 0;     // written into each recording, ignored when read
    int32_t recordBuffer = -1;  // buffer index, -1 when none
    int32_t playBuffer = -1;
    int32_t frameCount = 0;     // frames recorded, or the count of the loaded recording
    int32_t countPosition = 0;  // where the frame count goes on save
    int32_t dataSize = 0;       // bytes of the decompressed play data
    int32_t flags = 0;
    int32_t frameIndex = 0;     // frames played or recorded since the start
    int32_t stringLength = 0;   // keyboard string length at the last recorded frame
    bool playing = false;
    bool recording = false;
    // The buffers the indices held when made, so that a slot a script freed
    // and reused is not taken for ours.
    IBuffer* recordBufferObject = nullptr;
    IBuffer* playBufferObject = nullptr;
};

// The recorder's state, for the frame update and tests.
const InputPlayback& InputPlayback_State();

// debug_input_record: starts a recording capturing what the flags name.
void InputPlayback_StartRecording(int32_t flags);
// One frame block of the frame state; IO_Update calls it while recording.
void InputPlayback_RecordFrame();
// debug_input_save: ends the recording and writes it compressed to the save
// area under the name; the record buffer is freed once it is written.
void InputPlayback_Save(const char* name);
// Reads a recording (bundle first, then save area) as the play data and
// restores the random generator's state it carries.
void InputPlayback_Load(const char* name);
// Starts playing the loaded data.
void InputPlayback_Start();
// One frame block into the frame state, over what the poll gathered;
// IO_Update calls it while playing. At the end of the data the playback
// stops and posts {"event_type": "debug_input_playback_stopped"} as event 75.
void InputPlayback_PlayFrame();
// Back to idle: frees the buffers still held and forgets the name (IO_End,
// so that a following run starts idle).
void InputPlayback_Reset();

// debug_input_record, debug_input_save, debug_input_playback, in the
// platform family's order.
std::span<const BuiltinRow> Builtins_InputPlaybackRows();
