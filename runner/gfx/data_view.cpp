// Bounds-checked reads of the game data for the asset readers.
#include "runner/gfx/data_view.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool DataView::U32(uint64_t offset, uint32_t* out, const char* what) {
    if (!Contains(offset, 4)) return Fail("%s at 0x%llX lies past the end of the file", what, (unsigned long long)offset);
    const uint8_t* p = file_ + offset;
    *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

bool DataView::S32(uint64_t offset, int32_t* out, const char* what) {
    uint32_t raw = 0;
    if (!U32(offset, &raw, what)) return false;
    *out = int32_t(raw);
    return true;
}

bool DataView::F32(uint64_t offset, float* out, const char* what) {
    uint32_t raw = 0;
    if (!U32(offset, &raw, what)) return false;
    std::memcpy(out, &raw, 4);
    return true;
}

bool DataView::Fits(uint64_t offset, uint64_t count, uint64_t itemSize, const char* what) {
    // Division keeps a hostile count from overflowing the product.
    if (offset > size_ || (itemSize != 0 && count > (size_ - offset) / itemSize)) {
        return Fail("%s (%llu x %llu bytes at 0x%llX) runs past the end of the file", what,
                    (unsigned long long)count, (unsigned long long)itemSize, (unsigned long long)offset);
    }
    return true;
}

bool DataView::Text(uint32_t offset, const char** out, const char* what) {
    *out = nullptr;
    if (offset == 0) return true;
    // A text whose offset lies below the file's last zero byte ends at or
    // before it: entries that share one long name cost no scan each.
    if (!lastNulFound_) {
        lastNulFound_ = true;
        for (size_t i = size_; i > 0 && lastNul_ == 0; --i) {
            if (file_[i - 1] == 0) lastNul_ = i;
        }
    }
    if (offset >= lastNul_) {
        return Fail("%s text at 0x%X lies outside the file", what, offset);
    }
    *out = reinterpret_cast<const char*>(file_ + offset);
    return true;
}

bool DataView::Fail(const char* format, ...) {
    if (failed_) return false;
    failed_ = true;
    if (!error_) return false;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *error_ = std::string(tag_) + " chunk: " + text;
    return false;
}
