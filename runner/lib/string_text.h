// The text routines the string built-ins share with the rest of the runner:
// placeholder expansion ("{0}", "{1}", ...), value-to-string conversion with
// placeholders, the replacement core, the list forms of trimming, and the
// character walks over UTF-8 text that count positions in code points.
// Main thread only (the placeholder texts are unguarded process state).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/rvalue.h"

struct ValueArray;

// The byte just past the character that starts at text (its lead byte's
// class length, never past the terminator).
const char* String_NextChar(const char* text);
// The start of character `index` (counted from 0), or the terminator when
// the text has no such character.
const char* String_CharAt(const char* text, int32_t index);

// Where placeholder expansion writes: either it only counts the bytes
// (data null) or it writes them at data + length.
struct TextSink {
    char* data = nullptr;
    int64_t length = 0;

    void Put(const char* bytes, size_t count);
};

// The placeholder text of index i ("{i}"), built on first need and kept for
// the life of the process.
const char* PlaceholderCache_Get(int32_t index);
// Frees the cached placeholder texts (process exit and tests).
void PlaceholderCache_Free();

// Expands the placeholders of format with texts[0 .. count - 1] into sink.
// With no texts the format is copied as it is; with escapes "{{" and "}}"
// give one brace. A placeholder whose index has no text stays as it is.
void String_ExpandPlaceholders(TextSink* sink, const char* format, const char* const* texts, int32_t count,
                               bool escapes);
// result (raw storage) becomes a new string: format expanded with texts.
void String_ExpandPlaceholdersToValue(RValue* result, const char* format, const char* const* texts, int32_t count,
                                      bool escapes);

// string_ext and show_debug_message_ext: result (raw storage) becomes a new
// string, format expanded with the texts of the array's elements. False,
// with the result untouched, when format is not a string ("<name> :: argument
// 0 is not a string") or list not an array ("<name> :: argument 1 is not an
// array"); both raise the error.
bool String_ExpandArgumentArray(RValue* result, const char* name, const RValue* format, const RValue* list,
                                bool escapes);

// string() and @@string@@: the text form of a first argument that is not a
// string; a string alone is shared; a string with more arguments is the
// format for their texts. No argument gives the empty string.
void String_Convert(RValue* result, int32_t argc, RValue* args, bool escapes);

// result (raw storage) becomes text with the first (or, with all, every)
// occurrence of sub replaced by newText, left to right without overlap and
// without searching the inserted text. Matches start at character starts. An
// empty sub copies the text. The result is reserved once at its exact size.
void String_ReplaceCore(const char* text, RValue* result, const char* sub, const char* newText, bool all);

// The list forms of trimming over the strings of list: the byte offset where
// the kept text starts (start form) or ends (end form) in text of length
// bytes; -1 when an element of the list is not a string.
int32_t String_TrimStartOfList(const char* text, int32_t length, const ValueArray* list);
int32_t String_TrimEndOfList(const char* text, int32_t length, const ValueArray* list);
