// The call-frame chain: every compiled function links a frame record on its
// own stack while it runs, so that error reports, warnings and
// debug_get_callstack can name the functions being run, innermost first.
// Main thread only.
#pragma once

#include <cstdint>

// One linked frame. The line counts from 0; -1 marks a frame pushed around a
// built-in call.
struct ScriptFrame {
    ScriptFrame* previous;
    const char* name;
    int32_t line;
};

// The innermost frame, null while no compiled code runs. The descriptor's
// frameHead points here.
extern ScriptFrame* g_pScriptFrameHead;

// Sets the frame's name and line and links it as the innermost frame.
ScriptFrame* ScriptFrame_Push(ScriptFrame* frame, const char* name, int32_t line);
// Unlinks the innermost frame: its previous frame becomes the innermost.
void ScriptFrame_Pop(ScriptFrame* frame);
