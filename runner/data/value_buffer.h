// Script values in buffers: the byte format in which saved games and other
// serialisers store one value (kind word, then the payload of its kind) and
// the reader that turns those bytes back into a value.
#pragma once

#include "runner/core/rvalue.h"

class IBuffer;

// Arrays nest at most this many levels in the value byte format; deeper (or
// cyclic) arrays are written as undefined and refused by the reader.
constexpr int32_t VALUE_BUFFER_MAX_DEPTH = 64;

// Appends the value at the buffer's position: the kind word, then a real,
// text, element count and elements, or 64- or 32-bit integer by kind. False
// when a field did not fit or an array was cyclic or nested too deep (that
// array is written as undefined). Main thread.
bool RValue_WriteToBuffer(const RValue* value, IBuffer* buffer);

// Reads one value written by RValue_WriteToBuffer into raw storage (its flags
// are kept). False for a truncated or malformed stream: the value is then
// undefined and nothing read for it is kept. Main thread.
bool RValue_ReadFromBuffer(RValue* value, IBuffer* buffer);
