// The printing behind show_debug_message: one value's text as one line of
// the debug console.
#pragma once

#include "runner/core/rvalue.h"

// Writes the value's text (a string as it is, any other value rendered as
// its text form) and a line break to the debug console. A text longer than
// 1024 characters goes out in pieces of 1023 characters, the line break
// after the last. Then, unless the game data disables debugging, the whole
// text is queued for the debugger (category 1). Main thread.
void DebugMessage_Print(const RValue* value);
