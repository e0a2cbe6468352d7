// Bounds-checked reads of the game-data image for the room readers: every
// offset and length is tested against the image before a byte is touched,
// and the first failure is kept as the load's error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/load_budget.h"

class RoomDataReader {
public:
    RoomDataReader(const uint8_t* image, size_t size) : image_(image), size_(size), words_(size / 4) {}

    const uint8_t* Image() const { return image_; }
    size_t Size() const { return size_; }
    // True when length bytes from offset lie inside the image.
    bool Contains(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

    // Fields at a file offset; false (error recorded) outside the image.
    bool U32(uint64_t at, uint32_t* out);
    bool S32(uint64_t at, int32_t* out);
    bool F32(uint64_t at, float* out);
    bool U16(uint64_t at, uint16_t* out);
    // A record of length bytes at offset; false (error recorded) outside.
    bool Record(uint64_t offset, uint64_t length, const char* what);
    // The text at a text offset: null for 0; false (error recorded) when the
    // offset is outside the image or the text has no terminator in it.
    bool Text(uint32_t offset, const char** out, const char* what);
    // A list at offset: a u32 count and count u32 words after it. With
    // signedCount a count of 0 or less is an empty list. Offset 0 is empty.
    bool List(uint32_t offset, uint32_t* count, const char* what, bool signedCount = false);

    // Charges n words to what a sound image can hold: in one, every list
    // entry has its own word and every tile map its own coded bytes, so all
    // the charges together stay within a quarter of the image size. Records
    // that repeat offsets run out of words and fail here instead of making
    // the load take time or memory out of all measure to the image.
    bool Take(uint64_t n, const char* what);
    // Take for a text the load copies: its bytes with the terminator, in
    // words (nothing for no text). Entries that share one long text pay for
    // each copy.
    bool TakeText(const char* text, const char* what);

    // Records the first error (later ones are dropped); answers false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    const uint8_t* image_;
    size_t size_;
    LoadBudget words_;
    std::string error_;
};
