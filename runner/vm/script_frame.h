// The call-frame chain: every compiled function links a frame record on its
// own stack while it runs, so that error reports, warnings and
// debug_get_callstack can name the functions being run, innermost first.
// Main thread only.
#pragma once

#include <cstddef>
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
// Bytes of a frame's text, its NUL included.
constexpr size_t SCRIPT_FRAME_TEXT_BYTES = 1024;
// A frame's text as debug_get_callstack names it: "name", or "name:n" with
// the line counted from 1 (the name cut to fit). Allocates and locks nothing.
void ScriptFrame_Text(const ScriptFrame* frame, char (&text)[SCRIPT_FRAME_TEXT_BYTES]);
// Frames ScriptFrame_WriteChain writes at most.
constexpr int32_t SCRIPT_FRAME_WRITE_LIMIT = 100;
// Writes the chain's texts, innermost first, one call per frame; a crash
// handler may call it. A chain longer than the limit (a runaway recursion)
// ends with one "..." after the innermost SCRIPT_FRAME_WRITE_LIMIT frames.
void ScriptFrame_WriteChain(void (*write)(const char* text));
