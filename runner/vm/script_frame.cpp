// The call-frame chain.
#include "runner/vm/script_frame.h"

// Links caller-owned frame records into a chain from the innermost call outwards and turns that
// chain into text. Push and pop only move the head pointer, so each frame must stay in place until
// it is popped, and pops must run in the reverse order of the pushes.
ScriptFrame* g_pScriptFrameHead = nullptr;

ScriptFrame* ScriptFrame_Push(ScriptFrame* frame, const char* name, int32_t line) {
    frame->name = name;
    frame->line = line;
    frame->previous = g_pScriptFrameHead;
    g_pScriptFrameHead = frame;
    return frame;
}

// The new head comes from the frame passed in, so popping an outer frame would also drop the inner
// ones still linked above it.
void ScriptFrame_Pop(ScriptFrame* frame) {
    g_pScriptFrameHead = frame->previous;
}

void ScriptFrame_Text(const ScriptFrame* frame, char (&text)[SCRIPT_FRAME_TEXT_BYTES]) {
    // The name is cut to leave room for ':' and a line of up to 10 digits.
    constexpr size_t kNameBytes = SCRIPT_FRAME_TEXT_BYTES - 12;
    size_t length = 0;
    for (const char* c = frame->name ? frame->name : "<unknown>"; *c && length < kNameBytes; ++c)
        text[length++] = *c;
    if (frame->line >= 0) {
        char digits[10];
        size_t count = 0;
        for (uint32_t line = uint32_t(frame->line) + 1; line > 0; line /= 10)
            digits[count++] = char('0' + line % 10);
        text[length++] = ':';
        while (count > 0) text[length++] = digits[--count];
    }
    text[length] = '\0';
}

void ScriptFrame_WriteChain(void (*write)(const char* text)) {
    int32_t written = 0;
    for (const ScriptFrame* frame = g_pScriptFrameHead; frame; frame = frame->previous) {
        // The test comes before the write, so a chain of exactly 100 frames ends without "..." and
        // the 101st frame triggers it.
        if (written++ == SCRIPT_FRAME_WRITE_LIMIT) {
            write("...");
            return;
        }
        char text[SCRIPT_FRAME_TEXT_BYTES];
        ScriptFrame_Text(frame, text);
        write(text);
    }
}
