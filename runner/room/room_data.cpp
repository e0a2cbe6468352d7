// The bounds-checked reader of the room chunk's records.
#include "runner/room/room_data.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Assembled byte by byte, so neither the alignment of p nor the byte order of the host matters: 80
// 02 00 00 gives 0x280, or 640.
uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// On failure *out is left as it was, so callers rely on the value they initialised it with.
bool RoomDataReader::U32(uint64_t at, uint32_t* out) {
    if (!Contains(at, 4)) return Fail("field at 0x%llX is outside the file", static_cast<unsigned long long>(at));
    *out = LE32(image_ + at);
    return true;
}

bool RoomDataReader::S32(uint64_t at, int32_t* out) {
    uint32_t raw = 0;
    if (!U32(at, &raw)) return false;
    *out = static_cast<int32_t>(raw);
    return true;
}

bool RoomDataReader::F32(uint64_t at, float* out) {
    uint32_t raw = 0;
    if (!U32(at, &raw)) return false;
    // Copies the bit pattern; an assignment would convert the integer's value instead.
    std::memcpy(out, &raw, sizeof raw);
    return true;
}

bool RoomDataReader::U16(uint64_t at, uint16_t* out) {
    if (!Contains(at, 2)) return Fail("field at 0x%llX is outside the file", static_cast<unsigned long long>(at));
    *out = static_cast<uint16_t>(image_[at] | image_[at + 1] << 8);
    return true;
}

bool RoomDataReader::Record(uint64_t offset, uint64_t length, const char* what) {
    // Offset 0 is an error for a record, whereas Text and List take it to mean absent.
    if (offset == 0 || !Contains(offset, length)) {
        return Fail("%s at 0x%llX (%llu bytes) is outside the file", what, static_cast<unsigned long long>(offset),
                    static_cast<unsigned long long>(length));
    }
    return true;
}

bool RoomDataReader::Text(uint32_t offset, const char** out, const char* what) {
    *out = nullptr;
    if (offset == 0) return true;
    // The offset test comes first so that size_ - offset cannot wrap.
    if (offset >= size_ || std::memchr(image_ + offset, 0, size_ - offset) == nullptr) {
        return Fail("%s text at 0x%X is outside the file or not terminated", what, offset);
    }
    *out = reinterpret_cast<const char*>(image_ + offset);
    return true;
}

bool RoomDataReader::List(uint32_t offset, uint32_t* count, const char* what, bool signedCount) {
    *count = 0;
    if (offset == 0) return true;
    uint32_t n = 0;
    if (!Contains(offset, 4)) return Fail("%s list at 0x%X is outside the file", what, offset);
    n = LE32(image_ + offset);
    // With signedCount, a stored 0xFFFFFFFF is -1 and reads as an empty list.
    if (signedCount && static_cast<int32_t>(n) <= 0) return true;
    // In 32 bits a count of 0x40000000 times 4 would wrap to 0 and pass.
    if (!Contains(uint64_t(offset) + 4, uint64_t(n) * 4)) {
        return Fail("%s list at 0x%X holds %u entries, more than the file has room for", what, offset, n);
    }
    // The caller sees a count other than 0 only after this charge succeeds.
    if (!Take(n, what)) return false;
    *count = n;
    return true;
}

bool RoomDataReader::Take(uint64_t n, const char* what) {
    if (!words_.Take(n)) return Fail("%s: the records list more entries than the file has room for", what);
    return true;
}

bool RoomDataReader::TakeText(const char* text, const char* what) {
    if (text == nullptr) return true;
    // Three characters and the terminator cost one word, four cost two. The text must come from
    // Text, which has checked its terminator.
    return Take(std::strlen(text) / 4 + 1, what);
}

// Returning false lets callers fail in one statement. A message longer than 511 characters is cut.
bool RoomDataReader::Fail(const char* format, ...) {
    if (!error_.empty()) return false;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error_ = text;
    return false;
}
