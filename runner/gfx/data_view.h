// Bounds-checked little-endian reads of the loaded game data for the asset
// readers of the drawing and sprite areas: every field, record and string
// offset the file gives is checked against the end of the file, and the first
// failure is kept as the reader's error text. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class DataView {
public:
    // A view of the whole file (offsets count from its start); error receives
    // the first failure, prefixed with "<tag> chunk: ". error may be null.
    DataView(const uint8_t* file, size_t fileSize, const char* tag, std::string* error)
        : file_(file), size_(file ? fileSize : 0), tag_(tag), error_(error) {}

    const uint8_t* File() const { return file_; }
    size_t Size() const { return size_; }
    // The file offset of a pointer into the file.
    uint64_t OffsetOf(const uint8_t* p) const { return uint64_t(p - file_); }
    // True when length bytes from offset lie inside the file.
    bool Contains(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    // The u32, s32 or f32 at a file offset; false with the error recorded
    // (naming what) when it lies past the end.
    bool U32(uint64_t offset, uint32_t* out, const char* what);
    bool S32(uint64_t offset, int32_t* out, const char* what);
    bool F32(uint64_t offset, float* out, const char* what);
    // True when count items of itemSize bytes from offset lie in the file.
    bool Fits(uint64_t offset, uint64_t count, uint64_t itemSize, const char* what);
    // The zero-terminated text at a string offset (null for 0); false when
    // the offset or its terminator lies outside the file. Constant time after
    // the first call, which finds the file's last zero byte.
    bool Text(uint32_t offset, const char** out, const char* what);
    // Records the first error and answers false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Failed() const { return failed_; }

private:
    const uint8_t* file_;
    size_t size_;
    const char* tag_;
    std::string* error_;
    bool failed_ = false;
    // Offset of the last zero byte + 1 (0: none); known once lastNulFound_.
    size_t lastNul_ = 0;
    bool lastNulFound_ = false;
};
