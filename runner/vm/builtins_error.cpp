// debug_get_callstack: the call-frame chain as an array of texts.
#include "runner/vm/builtins_error.h"

#include "runner/core/arguments.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_frame.h"

namespace {

// Builds the result of debug_get_callstack by walking the linked script frames twice, first to
// count them up to the depth limit and then to write one text for each.
constexpr int32_t kDefaultDepth = 100;

}  // namespace

void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int argc,
                         RValue* args) {
    int32_t maximum = argc > 0 ? Arg_GetInt32(args, argc, 0) : kDefaultDepth;
    if (maximum < 0) maximum = 0;
    int32_t count = 0;
    // Stops at the end of the chain or at the limit. With three frames and a limit of 2 the result
    // has three elements: two texts and the closing 0. A limit of 0 leaves only the 0.
    for (const ScriptFrame* frame = g_pScriptFrameHead; frame && count < maximum;
         frame = frame->previous)
        ++count;

    RValue_InitUndefined(&result);
    // The last element first, so that the array is sized once.
    RValue* last = Array_GetElementForWrite(&result, count);
    if (last) RValue_InitReal(last, 0.0);
    int32_t i = 0;
    for (const ScriptFrame* frame = g_pScriptFrameHead; frame && i < count;
         frame = frame->previous, ++i) {
        RValue* element = Array_GetElementForWrite(&result, i);
        if (!element) continue;
        char text[SCRIPT_FRAME_TEXT_BYTES];
        ScriptFrame_Text(frame, text);
        Value_SetString(element, text);
    }
}

namespace {

const BuiltinRow kErrorBuiltins[] = {
    {"debug_get_callstack", 0, F_DebugGetCallstack},
};

}  // namespace

std::span<const BuiltinRow> Builtins_ErrorRows() { return kErrorBuiltins; }
