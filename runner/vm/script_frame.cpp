// The call-frame chain.
#include "runner/vm/script_frame.h"

ScriptFrame* g_pScriptFrameHead = nullptr;

ScriptFrame* ScriptFrame_Push(ScriptFrame* frame, const char* name, int32_t line) {
    frame->name = name;
    frame->line = line;
    frame->previous = g_pScriptFrameHead;
    g_pScriptFrameHead = frame;
    return frame;
}

void ScriptFrame_Pop(ScriptFrame* frame) {
    g_pScriptFrameHead = frame->previous;
}
