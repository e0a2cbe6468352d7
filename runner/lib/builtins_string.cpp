// Script-facing string built-ins over UTF-8 text: conversion and formatting,
// measuring, byte and character access, searching, copying, inserting,
// deleting, replacing, repeating, filtering and case mapping. Positions count
// characters from 1; only the byte built-ins count bytes. The table at the
// end enters the whole run, the list built-ins of builtins_string_list.cpp
// included.
#include "runner/lib/builtins_string.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/shared_string.h"
#include "runner/core/utf8.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/string_text.h"
#include "runner/vm/vm_error.h"

namespace {

// Text argument i with its byte length.
struct Text {
    // Points at bytes owned elsewhere; a Text frees nothing and holds only as long as the
    // argument's text does.
    const char* bytes;
    // Counted in bytes without the terminator, so bytes[length] is the NUL that the scanning loops
    // stop at.
    int32_t length;
};

// The length comes from strlen, so the text ends at its first NUL byte.
Text ArgText(RValue* args, int argc, int index) {
    const char* bytes = Arg_GetString(args, argc, index);
    return {bytes, static_cast<int32_t>(std::strlen(bytes))};
}

// Makes the result a string of exactly length bytes. No terminator is written here and none is
// counted in length. When no buffer comes back nothing is copied, and a length of 0 still asks for
// one so that the result becomes an empty string.
void SetBytes(RValue& result, const char* bytes, int64_t length) {
    char* text = Value_NewStringText(&result, length);
    if (text != nullptr && length > 0) std::memcpy(text, bytes, static_cast<size_t>(length));
}

// The argument itself when it is a string, else a copy of its text.
void SetUnchanged(RValue& result, RValue* args, int argc, const Text& text) {
    // A string argument is handed on as a value rather than rebuilt byte by byte; anything else,
    // such as a number, yields the text already read from it.
    if (argc > 0 && RValue_Kind(&args[0]) == VALUE_STRING) {
        RValue_CopyConstruct(&result, &args[0]);
    } else {
        SetBytes(result, text.bytes, text.length);
    }
}

// Character index (from 0) of the first match of sub at or after character
// `from`, or -1.
int32_t FindFrom(const Text& text, const Text& sub, int32_t from) {
    // The test on the bytes left keeps memcmp inside the text. Because p moves by whole characters
    // while k counts them, k can be returned directly as a character index. The NUL test ends the
    // walk when sub is empty and the length test alone would never fail.
    const char* end = text.bytes + text.length;
    const char* p = String_CharAt(text.bytes, from);
    for (int32_t k = from; *p != '\0' && end - p >= sub.length; ++k, p = String_NextChar(p)) {
        if (std::memcmp(p, sub.bytes, static_cast<size_t>(sub.length)) == 0) return k;
    }
    return -1;
}

// Character index of the last match starting before character `limit`, or -1.
int32_t FindLastBefore(const Text& text, const Text& sub, int32_t limit) {
    // The scan runs forwards and keeps overwriting found, since a character index can only be
    // counted from the start. With "abc" in "abcabc", a limit of 3 gives 0 and a limit of 4 gives
    // 3. A match has to start before limit but may run past it.
    const char* end = text.bytes + text.length;
    int32_t found = -1;
    const char* p = text.bytes;
    for (int32_t k = 0; k < limit && *p != '\0' && end - p >= sub.length; ++k, p = String_NextChar(p)) {
        if (std::memcmp(p, sub.bytes, static_cast<size_t>(sub.length)) == 0) found = k;
    }
    return found;
}

// Passes all its arguments on, so one value or a template with values are both left to
// String_Convert. F_StringInternal differs only in the final flag.
void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    String_Convert(&result, argc, args, true);
}

void F_StringInternal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    String_Convert(&result, argc, args, false);
}

// Precision and width beyond these print no differently within the 255 bytes
// kept: a double has no more than about 1100 significant decimals, and a
// wider field is all blanks there.
constexpr int64_t kFormatMaxPrecision = 2000;
constexpr int64_t kFormatMaxWidth = 4000;

// Formats a number as fixed-point text, padded on the left with blanks. The second argument is the
// room before the decimal point, not the full width: 3.14159 with 5 and 2 gives a width of 2 + 5 +
// 1 = 8, hence four blanks and "3.14". A string argument is returned as it is, without its other
// arguments being read.
void F_StringFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0 && RValue_Kind(&args[0]) == VALUE_STRING) {
        RValue_CopyConstruct(&result, &args[0]);
        return;
    }
    const double x = Arg_GetReal(args, argc, 0);
    // Widened to 64 bits because the sum for width can exceed an int when both arguments are near
    // its maximum.
    const int64_t total = std::max<int64_t>(Arg_GetInt32(args, argc, 1), 0);
    const int64_t decimalsGiven = Arg_GetInt32(args, argc, 2);
    const int64_t decimals = std::max<int64_t>(decimalsGiven, 0);
    // The extra 1 is for the decimal point, which is printed only when there are decimals.
    const int64_t width = decimals + total + (decimalsGiven > 0 ? 1 : 0);
    // Decimals past the most a double has are zeros: dropping them shortens
    // the number and the field alike, so the padding stays what it was.
    const int64_t precision = std::min(decimals, kFormatMaxPrecision);
    // For example, 3000 decimals and a total of 5 give a width of 3006; precision drops to 2000
    // and the field to 2006, so the blanks in front are the same. The cap also makes the cast to
    // int below lossless.
    const int64_t field = std::min(width - (decimals - precision), kFormatMaxWidth);
    // The text is cut at the buffer's end, never written past it.
    char text[255];
    const int written = std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(field), static_cast<int>(precision), x);
    // A negative count means the formatting failed, and the result is then empty. A count larger
    // than the buffer only means the text was cut, which is why the length below is taken with
    // strlen and not from written.
    if (written < 0) text[0] = '\0';
    SetBytes(result, text, static_cast<int64_t>(std::strlen(text)));
}

// An argument that was not given is passed as a null pointer, so args is never indexed beyond
// argc.
void F_StringExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    String_ExpandArgumentArray(&result, "string_ext", argc > 0 ? &args[0] : nullptr, argc > 1 ? &args[1] : nullptr,
                               true);
}

// Counts characters, while string_byte_length counts bytes: a text of one two-byte character gives
// 1 here and 2 there.
void F_StringLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, UTF8_Length(Arg_GetString(args, argc, 0)));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, static_cast<double>(std::strlen(Arg_GetString(args, argc, 0))));
}

// In a text that has bytes, a position outside it reads the nearest end: for "abc", position 0
// gives 97 and position 9 gives 99. The byte is read as unsigned, so values from 128 up do not
// come out negative.
void F_StringByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text text = ArgText(args, argc, 0);
    const int64_t index = std::clamp<int64_t>(int64_t{Arg_GetInt32(args, argc, 1)} - 1, 0, text.length - 1);
    // An empty text has no byte to land on.
    RValue_InitReal(&result, text.length == 0 ? 0.0 : static_cast<unsigned char>(text.bytes[index]));
}

// Builds a changed copy and leaves the argument's own bytes alone. Unlike string_byte_at, a
// position outside the text is an error and is not moved to the nearest end.
void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text text = ArgText(args, argc, 0);
    const int64_t index = int64_t{Arg_GetInt32(args, argc, 1)} - 1;
    // Only the low 8 bits count, so 321 stores 65.
    const auto byte = static_cast<char>(Arg_GetInt32(args, argc, 2) & 0xFF);
    if (index < 0 || index >= text.length) {
        VM_RaiseError("string_set_byte_at : index beyond end of string");
        // Reached when the raise returns; the result is then the text unchanged, so it is set on
        // this path as well.
        SetBytes(result, text.bytes, text.length);
        return;
    }
    // A NUL ends a text, so storing one cuts it: byte 3 of "hello" set to 0 leaves "he".
    if (byte == '\0') {
        SetBytes(result, text.bytes, index);
        return;
    }
    char* out = Value_NewStringText(&result, text.length);
    if (out == nullptr) return;
    std::memcpy(out, text.bytes, static_cast<size_t>(text.length));
    out[index] = byte;
}

// Position argument i as a character index from 0 (positions below 1 read the first).
int32_t CharIndexArg(RValue* args, int argc, int index) {
    // The subtraction is done in 64 bits because the lowest 32-bit value minus 1 would overflow.
    // There is no upper limit here, so callers have to cope with an index past the end.
    return static_cast<int32_t>(std::max<int64_t>(int64_t{Arg_GetInt32(args, argc, index)} - 1, 0));
}

// Copies the character's bytes as they stand, without decoding, so a multi-byte character comes
// back whole.
void F_StringCharAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    const char* at = String_CharAt(text, CharIndexArg(args, argc, 1));
    SetBytes(result, at, String_NextChar(at) - at);
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    const int32_t index = CharIndexArg(args, argc, 1);
    // The index is compared with the character count before anything is read. In "abc", position 3
    // gives the code of c, position 4, just past the end, gives 0, and position 5 or more gives
    // -1.
    const int32_t count = UTF8_Length(text);
    if (index < count) {
        RValue_InitReal(&result, UTF8_PeekChar(String_CharAt(text, index)));
    } else {
        RValue_InitReal(&result, index == count ? 0.0 : -1.0);
    }
}

void F_Ord(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, UTF8_PeekChar(Arg_GetString(args, argc, 0)));
}

// Code 0 gives an empty text, as a NUL byte could not be held as a character. Other codes are
// encoded as UTF-8 and may take several bytes.
void F_Chr(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const auto code = static_cast<uint32_t>(Arg_GetInt32(args, argc, 0));
    char bytes[4];
    const int length = code == 0 ? 0 : UTF8_EncodeChar(bytes, code);
    SetBytes(result, bytes, length);
}

// Stores one raw byte without encoding it, so 200 gives a single byte that is not valid UTF-8 by
// itself, where chr gives the two-byte character.
void F_AnsiChar(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char byte = static_cast<char>(Arg_GetInt32(args, argc, 0) & 0xFF);
    SetBytes(result, &byte, byte == '\0' ? 0 : 1);
}

// Both ends are found by walking characters, the second one starting from the first. With "hello",
// 2 and 3, from is at the e and to is three characters on, giving "ell". A negative count is read
// as 0 and copies nothing.
void F_StringCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    const char* from = String_CharAt(text, CharIndexArg(args, argc, 1));
    const int32_t count = std::max(Arg_GetInt32(args, argc, 2), 0);
    const char* to = String_CharAt(from, count);
    SetBytes(result, from, to - from);
}

// The text to insert is the first argument and the text receiving it the second. The new part goes
// before the character at the position, so position 1 puts it in front of everything.
void F_StringInsert(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text sub = ArgText(args, argc, 0);
    const Text text = ArgText(args, argc, 1);
    const char* at = String_CharAt(text.bytes, CharIndexArg(args, argc, 2));
    const int64_t before = at - text.bytes;
    // Lengths and offsets are in bytes from here on. The three copies, head, inserted part and
    // tail, must add up to exactly this size.
    char* out = Value_NewStringText(&result, int64_t{text.length} + sub.length);
    if (out == nullptr) return;
    std::memcpy(out, text.bytes, static_cast<size_t>(before));
    std::memcpy(out + before, sub.bytes, static_cast<size_t>(sub.length));
    std::memcpy(out + before + sub.length, at, static_cast<size_t>(text.length - before));
}

// Turns position and count into a character range from first up to but not including last, then
// joins the bytes on either side of it. Negative positions count from the end, and a negative
// count deletes backwards from the position, including the character there.
void F_StringDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text text = ArgText(args, argc, 0);
    const int64_t pos = Arg_GetInt32(args, argc, 1);
    const int64_t count = Arg_GetInt32(args, argc, 2);
    const int64_t chars = UTF8_Length(text.bytes);
    // Positions 1 and 0 both mean the first character; negative ones are kept, so -1 is the last.
    const int64_t p = pos > 0 ? pos - 1 : pos;
    // An empty text has no valid position and ends here every time.
    if (p < -chars || p >= chars) {
        VM_Warning("string_delete :: index is not within the string bounds.\n");
        SetUnchanged(result, args, argc, text);
        return;
    }
    // In "abcde", position -2 becomes 5 - 2 = 3, the d.
    const int64_t s = p >= 0 ? std::min(p, chars - 1) : std::max(p + chars, int64_t{0});
    int64_t first;
    int64_t last;  // one past
    if (count >= 0) {
        first = s;
        // A count reaching past the end is shortened: position 4 of "abcde" with count 10 gives 3
        // to 5 and deletes "de".
        last = s + std::min(count, chars - s);
    } else {
        // At most s + 1 characters lie at or before s. For "abcdef", position 4 and count -2, s is
        // 3 and m is 2, so the range is 2 to 4 and "cd" goes.
        const int64_t m = std::min(-count, s + 1);
        first = s - m + 1;
        last = s + 1;
    }
    const char* cut = String_CharAt(text.bytes, static_cast<int32_t>(first));
    // Walking on from cut avoids going over the head of the text a second time.
    const char* resume = String_CharAt(cut, static_cast<int32_t>(last - first));
    const int64_t head = cut - text.bytes;
    const int64_t tail = text.bytes + text.length - resume;
    char* out = Value_NewStringText(&result, head + tail);
    if (out == nullptr) return;
    std::memcpy(out, text.bytes, static_cast<size_t>(head));
    std::memcpy(out + head, resume, static_cast<size_t>(tail));
}

// The substring comes first in the argument list. An empty one is found at 1, even in an empty
// text.
void F_StringPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text sub = ArgText(args, argc, 0);
    const Text text = ArgText(args, argc, 1);
    if (sub.length == 0) {
        RValue_InitReal(&result, 1);
        return;
    }
    // Adding 1 turns an index into a position and the -1 for no match into 0.
    RValue_InitReal(&result, sub.length > text.length ? 0 : FindFrom(text, sub, 0) + 1);
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text sub = ArgText(args, argc, 0);
    const Text text = ArgText(args, argc, 1);
    const int32_t start = Arg_GetInt32(args, argc, 2);
    // Set first so that the early returns below already carry the answer for not found.
    RValue_InitReal(&result, 0);
    if (start < 0) return;
    if (sub.length == 0) {
        RValue_InitReal(&result, 1);
        return;
    }
    if (sub.length > text.length) return;
    // A start of 0 or 1 searches from the first character, and a match starting exactly at start
    // counts. The result is a position in the whole text, not one relative to start.
    RValue_InitReal(&result, FindFrom(text, sub, std::max(start - 1, 0)) + 1);
}

// An empty substring gives the position of the last character, except in an empty text, where the
// answer is 0 although string_pos gives 1.
void F_StringLastPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text sub = ArgText(args, argc, 0);
    const Text text = ArgText(args, argc, 1);
    RValue_InitReal(&result, 0);
    if (text.length == 0 || sub.length > text.length) return;
    const int32_t chars = UTF8_Length(text.bytes);
    RValue_InitReal(&result, sub.length == 0 ? chars : FindLastBefore(text, sub, chars) + 1);
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text sub = ArgText(args, argc, 0);
    const Text text = ArgText(args, argc, 1);
    const int32_t start = Arg_GetInt32(args, argc, 2);
    RValue_InitReal(&result, 0);
    if (start <= 0 || text.length == 0 || sub.length > text.length) return;
    // Position start is index start - 1, so using start as an exclusive limit still lets a match
    // begin at that position. Values beyond the text search all of it.
    const int32_t limit = std::min(start, UTF8_Length(text.bytes));
    RValue_InitReal(&result, sub.length == 0 ? limit : FindLastBefore(text, sub, limit) + 1);
}

// Moves on by one character even after a match, so overlapping matches all count: "aa" is found 3
// times in "aaaa". An empty substring gives the number of characters.
void F_StringCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text sub = ArgText(args, argc, 0);
    const Text text = ArgText(args, argc, 1);
    if (sub.length == 0) {
        RValue_InitReal(&result, UTF8_Length(text.bytes));
        return;
    }
    int32_t found = 0;
    const char* end = text.bytes + text.length;
    for (const char* p = text.bytes; *p != '\0' && end - p >= sub.length; p = String_NextChar(p)) {
        if (std::memcmp(p, sub.bytes, static_cast<size_t>(sub.length)) == 0) ++found;
    }
    RValue_InitReal(&result, found);
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text text = ArgText(args, argc, 0);
    const Text prefix = ArgText(args, argc, 1);
    // The length is checked first so that memcmp stays within the text. An empty prefix matches
    // any text.
    RValue_InitBool(&result, prefix.length <= text.length &&
                                 std::memcmp(text.bytes, prefix.bytes, static_cast<size_t>(prefix.length)) == 0);
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text text = ArgText(args, argc, 0);
    const Text suffix = ArgText(args, argc, 1);
    // The length test must come first here too, since otherwise the start of the comparison would
    // lie before the text. The comparison is by bytes, not by whole characters.
    RValue_InitBool(&result, suffix.length <= text.length &&
                                 std::memcmp(text.bytes + text.length - suffix.length, suffix.bytes,
                                             static_cast<size_t>(suffix.length)) == 0);
}

// Differs from string_replace_all only in the last flag passed to String_ReplaceCore, so a change
// to the matching there affects both.
void F_StringReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    const char* sub = Arg_GetString(args, argc, 1);
    String_ReplaceCore(text, &result, sub, Arg_GetString(args, argc, 2), false);
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    const char* sub = Arg_GetString(args, argc, 1);
    String_ReplaceCore(text, &result, sub, Arg_GetString(args, argc, 2), true);
}

// The count is passed on as given, so zero and negative counts are for String_NewRepeated to
// handle.
void F_StringRepeat(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text text = ArgText(args, argc, 0);
    String_NewRepeated(&result, "string_repeat", text.bytes, text.length, Arg_GetInt32(args, argc, 1));
}

// The ASCII characters of the text that pass the test, in order.
template <typename Test>
void Filter(RValue& result, RValue* args, int argc, Test keep) {
    // Counts first and writes second, so the buffer has the exact size. Both passes must apply the
    // same condition, and keep must answer the same for the same byte, or the writes would not fit
    // the size. Bytes from 0x80 up are dropped before the test, so no locale can let part of a
    // multi-byte character through.
    const Text text = ArgText(args, argc, 0);
    int64_t kept = 0;
    for (int32_t i = 0; i < text.length; ++i) {
        const auto c = static_cast<unsigned char>(text.bytes[i]);
        if (c < 0x80 && keep(c)) ++kept;
    }
    char* out = Value_NewStringText(&result, kept);
    if (out == nullptr) return;
    for (int32_t i = 0; i < text.length; ++i) {
        const auto c = static_cast<unsigned char>(text.bytes[i]);
        if (c < 0x80 && keep(c)) *out++ = static_cast<char>(c);
    }
}

// The parameter is an unsigned char because the cctype tests are undefined for negative values
// other than EOF.
void F_StringDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Filter(result, args, argc, [](unsigned char c) { return std::isdigit(c) != 0; });
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Filter(result, args, argc, [](unsigned char c) { return std::isalpha(c) != 0; });
}

void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Filter(result, args, argc, [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Case mapping of the code points up to U+FFFF under the process's character
// locale; others are copied unchanged. Sized first, then written.
void MapCase(RValue& result, RValue* args, int argc, bool upper) {
    const Text text = ArgText(args, argc, 0);
    auto mapped = [upper](uint32_t code) -> uint32_t {
        // wint_t has only 16 bits on some platforms, such as Windows, where a larger code would be
        // cut to a different character.
        if (code > 0xFFFF) return code;
        const auto wide = static_cast<wint_t>(code);
        if (upper) return std::iswlower(wide) ? static_cast<uint32_t>(std::towupper(wide)) : code;
        return std::iswupper(wide) ? static_cast<uint32_t>(std::towlower(wide)) : code;
    };
    // Run twice, with null to measure and then with the buffer to write. Measuring is needed
    // because a mapped character may take a different number of bytes, as when a locale maps the
    // two-byte dotless i to a plain I.
    auto walk = [&](char* out) {
        int64_t written = 0;
        char scratch[4];
        for (const char* p = text.bytes; *p != '\0';) {
            const char* start = p;
            // Moves p past the character, which is why the loop has no step of its own; start
            // keeps the place for copying the original bytes.
            const uint32_t code = UTF8_DecodeChar(&p);
            const uint32_t to = mapped(code);
            if (to == code) {
                // Kept as they were: a malformed sequence (one cut short by
                // the terminator decodes to 0) never turns into a NUL byte.
                if (out != nullptr) std::memcpy(out + written, start, static_cast<size_t>(p - start));
                written += p - start;
                continue;
            }
            // While measuring, the encoder still needs somewhere to write, so it gets scratch and
            // only its length is used.
            written += UTF8_EncodeChar(out != nullptr ? out + written : scratch, to);
        }
        return written;
    };
    char* out = Value_NewStringText(&result, walk(nullptr));
    if (out != nullptr) walk(out);
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { MapCase(result, args, argc, false); }

void F_StringUpper(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { MapCase(result, args, argc, true); }

// Turns each # into a carriage return and line feed, and \# into a plain #. Going byte by byte is
// enough, since neither sign can occur inside a multi-byte UTF-8 character. As in MapCase, a first
// walk measures and a second writes: "a#b" grows from 3 bytes to 4.
void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Text text = ArgText(args, argc, 0);
    auto walk = [&](char* out) {
        int64_t written = 0;
        auto put = [&](const char* bytes, int n) {
            if (out != nullptr) std::memcpy(out + written, bytes, static_cast<size_t>(n));
            written += n;
        };
        for (int32_t i = 0; i < text.length; ++i) {
            const char c = text.bytes[i];
            // At the last byte, i + 1 reads the terminator, which is still within the text. A
            // backslash before anything else is copied as it is.
            if (c == '\\' && text.bytes[i + 1] == '#') {
                put("#", 1);
                // Skips the # just written, which would otherwise become a line break on the next
                // round.
                ++i;
            } else if (c == '#') {
                put("\r\n", 2);
            } else {
                put(&c, 1);
            }
        }
        return written;
    };
    char* out = Value_NewStringText(&result, walk(nullptr));
    if (out != nullptr) walk(out);
}

// Each entry holds the script name, the argument count and the handler, with -1 for any number of
// arguments.
const LibBuiltinEntry kStringConvertBuiltins[] = {
    {"string", -1, F_String},
    {"@@string@@", -1, F_StringInternal},
};

// Handlers read fixed argument indexes, so a count here must cover the highest one used:
// F_StringFormat reads 0 to 2 and has 3. Change both together.
const LibBuiltinEntry kStringBuiltins[] = {
    {"string_format", 3, F_StringFormat},
    {"chr", 1, F_Chr},
    {"ansi_char", 1, F_AnsiChar},
    {"ord", 1, F_Ord},
    {"string_length", 1, F_StringLength},
    {"string_pos", 2, F_StringPos},
    {"string_pos_ext", 3, F_StringPosExt},
    {"string_last_pos", 2, F_StringLastPos},
    {"string_last_pos_ext", 3, F_StringLastPosExt},
    {"string_copy", 3, F_StringCopy},
    {"string_char_at", 2, F_StringCharAt},
    {"string_ord_at", 2, F_StringOrdAt},
    {"string_byte_length", 1, F_StringByteLength},
    {"string_byte_at", 2, F_StringByteAt},
    {"string_set_byte_at", 3, F_StringSetByteAt},
    {"string_delete", 3, F_StringDelete},
    {"string_insert", 3, F_StringInsert},
    {"string_lower", 1, F_StringLower},
    {"string_upper", 1, F_StringUpper},
    {"string_repeat", 2, F_StringRepeat},
    {"string_letters", 1, F_StringLetters},
    {"string_digits", 1, F_StringDigits},
    {"string_lettersdigits", 1, F_StringLettersDigits},
    {"string_replace", 3, F_StringReplace},
    {"string_replace_all", 3, F_StringReplaceAll},
    {"string_count", 2, F_StringCount},
    {"string_hash_to_newline", 1, F_StringHashToNewline},
    {"string_ext", 2, F_StringExt},
    {"string_trim_start", 1, F_StringTrimStart},
    {"string_trim_end", 1, F_StringTrimEnd},
    {"string_trim", 1, F_StringTrim},
    {"string_starts_with", 2, F_StringStartsWith},
    {"string_ends_with", 2, F_StringEndsWith},
    {"string_split", -1, F_StringSplit},
    {"string_split_ext", -1, F_StringSplitExt},
    {"string_join", -1, F_StringJoin},
    {"string_join_ext", -1, F_StringJoinExt},
    {"string_concat", -1, F_StringConcat},
    {"string_concat_ext", -1, F_StringConcatExt},
    {"string_foreach", -1, F_StringForeach},
};

}  // namespace

// Adds only the two conversion entries. The other string built-ins come from
// Builtins_String_Register, so the full set needs both calls.
void Builtins_StringConvert_Register() { LibBuiltins_AddAll(kStringConvertBuiltins); }

void Builtins_String_Register() { LibBuiltins_AddAll(kStringBuiltins); }
