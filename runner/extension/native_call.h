// Calls through a native function's address in each call shape the runner
// supports, with the platform's C calling convention: up to four arguments,
// each a real or a text, in any mix, or five to sixteen reals; the result a
// real or a text. Main thread.
#pragma once

#include <cstdint>

// The function at address called with argc arguments: argument i is
// numbers[i] when bit i of textMask is clear, else texts[i]. False (nothing
// called) for a shape not supported: argc outside 0 to 16, or texts among
// more than four arguments.
bool NativeCall_Real(void* address, int32_t argc, uint32_t textMask, const double* numbers, const char* const* texts,
                     double* result);
bool NativeCall_Text(void* address, int32_t argc, uint32_t textMask, const double* numbers, const char* const* texts,
                     const char** result);
// The function at address, found with the call kind, called with one text
// (a string value for the value signature); its result is dropped.
void NativeCall_WithText(void* address, int32_t kind, const char* text);
