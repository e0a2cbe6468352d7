// Conversions of script values to C types, the names of the value kinds, the
// rendering of values as text (with its guard against recursive arrays and
// structs) and string repetition.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/rvalue.h"

// A real truncated toward zero; NaN and values outside the range give the
// most negative integer of the width.
int64_t Real_TruncateToInt64(double real);
int32_t Real_TruncateToInt32(double real);
// A real truncated toward zero and held to the int32 range (NaN gives 0), for
// numbers such as depths where a value past the range means "as far as it goes".
int32_t Real_ClampToInt32(double real);

// True for the number kinds: real, int32, int64 and bool.
bool RValue_IsNumber(const RValue* value);
// Value as bool: numbers above 0.5, integers above 0, non-null pointers and
// structs, parsed strings. Raises for arrays, unset and unknown kinds (false).
bool RValue_ToBool(const RValue* value);
// Value as int32: reals truncated toward zero (out of range: INT32_MIN),
// integers' low 32 bits, parsed strings, an instance's id. Raises otherwise (0).
int32_t RValue_ToInt32(const RValue* value);
// Value as int64: reals truncated (NaN 0, infinities saturate, out of range
// INT64_MIN), int32 and refs sign-extended, parsed strings, an instance's id.
int64_t RValue_ToInt64(const RValue* value);
// Value as a pointer-sized integer: the payload of pointers, arrays and
// structs, hexadecimal text for strings, numbers truncated.
int64_t RValue_ToPointer(const RValue* value);
// Value as double: numbers, parsed strings, an instance's id. Raises otherwise (0).
double RValue_ToReal(const RValue* value);

// Parses text as a real; on failure sets *failed and, when report is set,
// raises the float conversion error. Gives what the parser read.
double String_ToReal(const char* text, bool report, bool* failed);
// Parses text as an int64; on failure sets *failed and, when report is set,
// raises the int64 conversion error. Gives what the parser read.
int64_t String_ToInt64(const char* text, bool report, bool* failed);

// The script name of the value's kind ("number", "string", ..., "method" for
// a method struct, "unknown" for codes above 15).
const char* RValue_KindName(const RValue* value);

// Appends the value's text at *position in the NUL-terminated text buffer
// *start of *capacity bytes (tracked memory; all three may be null/0 at first),
// growing it as needed. Main thread.
void RValue_AppendText(char** position, char** start, int32_t* capacity, const RValue* value);
// Writes the text of a real, int32, int64, bool or undefined value (as
// RValue_AppendText renders it) into text of size bytes (512 hold any of
// them) and answers true; false, writing nothing, for other kinds.
bool RValue_ScalarText(const RValue* value, char* text, size_t size);
// Appends a NUL-terminated text to the same kind of buffer.
void TextBuffer_AppendString(char** position, char** start, int32_t* capacity, const char* text);

// Arrays and structs being rendered: a set of addresses sorted by
// VisitedSet_Compare. Insert answers the position; removing an address not
// in the set prints a warning on the debug console. Main thread.
// VisitedSet_Compare: both arguments point at a 64-bit address; the sign of
// first - second (1, -1, or 0 when equal).
int32_t VisitedSet_Compare(const void* first, const void* second);
int32_t VisitedSet_Insert(const void* address);
bool VisitedSet_Contains(const void* address);
void VisitedSet_Remove(const void* address);
// Number of arrays and structs being rendered; strings are quoted while it
// is above 0. The struct text of the script-object layer raises it too.
extern int32_t ValueText_NestingLevel;

// The longest text a repetition makes (256 MiB).
constexpr int64_t STRING_REPEAT_MAX_BYTES = int64_t(1) << 28;
// Makes out (raw storage; nothing is released) a new string of count copies
// of the piece (none for a count of 0 or less) and answers true. Past
// STRING_REPEAT_MAX_BYTES raises "<name> :: N copies of a text of L bytes are
// more than the 268435456 bytes a repeated text can hold", answers false and
// leaves out as it was.
bool String_NewRepeated(RValue* out, const char* name, const char* piece, int64_t pieceLength, int64_t count);
// Makes value a new string holding the text of stringValue repeated
// RValue_ToInt32(value) times (none for a count of 0 or less; the empty text
// when stringValue is not a string).
void RValue_RepeatString(RValue* value, const RValue* stringValue);

