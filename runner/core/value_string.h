// A value's text as an owned string, for callers that keep it past the
// runtime's temporary buffers (dialog texts, the debug views' rows).
#pragma once

#include <string>

#include "runner/core/rvalue.h"

// The value rendered as RValue_AppendText renders it. Main thread.
std::string RValue_TextString(const RValue* value);
