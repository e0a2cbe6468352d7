// Script strings: immutable, reference-counted text records shared by every
// value that holds them; plus the two scratch facilities for short-lived text,
// the per-frame nursery and the growable TextBuffer.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;

// Length bit of a record whose text is constant and never freed.
constexpr uint32_t SHARED_STRING_NOT_OWNED = 0x80000000u;

// One shared string. Records and owned texts are tracked allocations.
struct SharedString {
    const char* text;   // NUL-terminated UTF-8, or null
    int32_t refcount;   // values holding the record; 1 at creation
    uint32_t length;    // bytes without the NUL in bits 0..30; bit 31 = not owned
};

// True when a text taking `bytes` bytes with its NUL fits a string record
// (31 length bits) or a TextBuffer (int32 capacity): at most 2^31 - 1.
inline bool SharedString_SizeFits(int64_t bytes) {
    return bytes >= 0 && bytes <= INT32_MAX;
}

// The text's length in bytes (bits 0..30 of the length field).
inline int32_t SharedString_Length(const SharedString* record) {
    return static_cast<int32_t>(record->length & ~SHARED_STRING_NOT_OWNED);
}

// Makes the value a string over constant text without copying it (the string
// constants of compiled code, made once at start-up). Nothing is released.
// Raises "string too long" past the longest string and makes a null-text
// record.
void SharedString_InitLiteral(RValue* value, const char* text);
// Releases the value and makes it a string owning a copy of text (null text:
// a record with null text and length 0). Raises "string too long" past the
// longest string and makes a null-text record.
void Value_SetString(RValue* value, const char* text);
// Makes value (raw storage; nothing is released) a new string of refcount 1
// whose text has room for length bytes and a NUL (written); answers the text
// for the caller to fill. Raises "string too long" past the longest string
// and answers null, leaving value as it was.
char* Value_NewStringText(RValue* value, int64_t length);
// A new record of refcount 1 owning a copy of text (null text: null text and
// length 0); null when memory runs out or the text is too long ("string too
// long" raised). The byte-code string push makes its strings with it.
SharedString* SharedString_CreateCopy(const char* text);
// Drops one reference; the last one frees the owned text and the record.
void SharedString_Release(SharedString* record);

// Bump allocation valid until the next Nursery_Reset; any thread. Results are
// 8-byte aligned. Null when size is 0 or memory runs out.
void* Nursery_Alloc(size_t size);
// Gives back the most recent nursery allocation; any other pointer is ignored.
void Nursery_Release(void* pointer);
// Takes all nursery memory back; called by the main loop once per frame.
void Nursery_Reset();
// Frees every nursery block (shutdown and tests); the nursery starts afresh.
void Nursery_Shutdown();

// A growable byte buffer for assembling text. Zero-initialise before use.
struct TextBuffer {
    char* data;        // null until the first reserve
    int32_t capacity;  // bytes allocated
    int32_t length;    // bytes in use
};

// Makes room for n more bytes plus a NUL (tracked memory) and returns the
// write position data + length; the caller writes and then raises length.
// Null, with the buffer unchanged, when memory runs out or the buffer would
// pass 2^31 - 1 bytes.
char* TextBuffer_Reserve(TextBuffer* buffer, int32_t n);
// TextBuffer_Reserve for a buffer whose data lives on the C runtime heap.
char* TextBuffer_ReserveUntracked(TextBuffer* buffer, int32_t n);
// Appends the value's text (defined with the value-to-text rendering).
void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* value);
// Frees tracked data and resets the buffer; a buffer without data is unchanged.
void TextBuffer_Free(TextBuffer* buffer);
// Formats into a 4096-byte text (longer results are cut) and appends it to a
// buffer whose data lives on the C runtime heap; the characters appended (0
// when memory runs out).
int32_t TextBuffer_AppendFormat(TextBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// TextBuffer_Free for a buffer whose data lives on the C runtime heap.
void TextBuffer_FreeUntracked(TextBuffer* buffer);
