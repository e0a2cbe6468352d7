// Script-facing debug input recording and playback: debug_input_record,
// debug_input_save and debug_input_playback read their argument and hand
// the work to the recorder (input_playback.h). None gives a result.
#include "runner/core/arguments.h"
#include "runner/input/input_playback.h"

namespace {

void F_DebugInputRecord(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    InputPlayback_StartRecording(Arg_GetInt32(args, argc, 0));
}

void F_DebugInputSave(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    InputPlayback_Save(Arg_GetString(args, argc, 0));
}

// Started also after a failed load: the frames then say what is missing.
void F_DebugInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    InputPlayback_Load(Arg_GetString(args, argc, 0));
    InputPlayback_Start();
}

const BuiltinRow kPlaybackBuiltins[] = {
    {"debug_input_record", 1, F_DebugInputRecord},
    {"debug_input_save", 1, F_DebugInputSave},
    {"debug_input_playback", 1, F_DebugInputPlayback},
};

}  // namespace

std::span<const BuiltinRow> Builtins_InputPlaybackRows() { return kPlaybackBuiltins; }
