// Number and bool parsing of script text: the parsers behind the string
// conversions of values (with "0b" and "0x" prefixes and "_" digit
// separators), and the stricter number reading used by argument readers and
// the script-object layer.
#pragma once

#include <cstdint>

struct RValue;

// Strict number parsing (a game option): characters left over after the
// number make String_ParseNumber and String_ParseInt64 fail. Off at start.
extern bool String_StrictNumberParsing;

// Reads text as a number: "0b" binary or "0x" hexadecimal with "_" runs,
// else a C decimal real, else "ref " and a real. Answers success; out is
// written in every case (0 when nothing was read).
bool String_ParseNumber(const char* text, double* out);
// Reads text as a 64-bit integer: the same prefixes and "_" runs, decimal
// runs in base 10. Answers success.
bool String_ParseInt64(const char* text, int64_t* out);
// String_ParseInt64 in 32 bits; any character left over fails.
bool String_ParseInt32(const char* text, int32_t* out);
// A number (true above 0.5), or "true" / "false" in any letter case.
bool String_ToBool(const char* text, int32_t* out);
// String_ToBool as a bool; on failure sets *failed and, when report is set,
// raises the bool conversion error with the text.
bool String_ToBoolReport(const char* text, bool report, bool* failed);

// The number of a script text: white space (Unicode) around it is skipped;
// "0x" hexadecimal gives an int64 when want64 is set or the value leaves the
// int32 range, else a real; "Infinity" with an optional sign; else a C decimal
// real; an empty text is 0 and anything unreadable NaN. out is raw storage.
void String_ToNumberValue(RValue* out, const char* text, bool want64);
