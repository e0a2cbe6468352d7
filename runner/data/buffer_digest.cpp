// Buffer encodings and digests: base64 both ways, MD5, SHA-1 and CRC-32 of a
// range, and the two range rules (used range, whole range) they pick their
// bytes by.
#include <algorithm>

#include "runner/core/base64.h"
#include "runner/core/crc32.h"
#include "runner/core/md5.h"
#include "runner/core/memory_manager.h"
#include "runner/core/sha1.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_internal.h"

namespace {

// Calls visit(bytes, count) for the pieces of count bytes from start,
// continuing at 0 each time the buffer's end is reached.
template <typename Visit>
void ForEachPiece(const uint8_t* data, uint32_t size, uint32_t start, uint32_t count, Visit visit) {
    while (count > 0) {
        const uint32_t piece = std::min(count, size - start);
        visit(data + start, piece);
        count -= piece;
        start = 0;
    }
}

// out becomes the text of length characters that write fills; the empty
// text when no string can be made.
template <typename Write>
void SetText(RValue* out, int64_t length, Write write) {
    RValue_Free(out);
    RValue_InitUndefined(out);
    char* text = Value_NewStringText(out, length);
    if (text) {
        write(text);
    } else {
        Value_SetString(out, "");
    }
}


}  // namespace

bool IBuffer::UsedRange(int32_t offset, int32_t length, uint32_t* start, uint32_t* count) const {
    // With nothing used the rule would name the byte before the buffer.
    if (usedSize == 0 || !data) return false;
    uint32_t from = static_cast<uint32_t>(std::max(offset, 0));
    if (from >= usedSize) from = usedSize - 1;
    const uint32_t room = usedSize - from;
    const uint32_t n = length < 0 ? usedSize : static_cast<uint32_t>(length);
    *start = from;
    *count = std::min(n, room);
    return *count > 0;
}

bool IBuffer::WholeRange(int32_t offset, int32_t length, uint32_t* start, uint32_t* count) const {
    if (size == 0 || !data) return false;
    uint32_t n = length < 0 ? size : static_cast<uint32_t>(length);
    if (kind == buffer_wrap) {
        *start = buffer_detail::WrapOffset(offset, size);
    } else {
        *start = static_cast<uint32_t>(std::clamp<int64_t>(offset, 0, int64_t{size} - 1));
        n = std::min(n, size - *start);
    }
    *count = n;
    return true;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t length) {
    uint32_t start = 0;
    uint32_t count = 0;
    if (!UsedRange(offset, length, &start, &count)) {
        SetText(out, 0, [](char*) {});
        return;
    }
    const int64_t encoded = Base64_EncodedSize(count);
    SetText(out, encoded - 1, [&](char* text) { Base64_Encode(data + start, count, text, encoded); });
}

bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t length) {
    const int32_t decoded = Base64_DecodedLength(text);
    if (!text || decoded <= 0) return false;
    auto* bytes = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(decoded), __FILE__, __LINE__, true));
    if (!bytes) return false;
    Base64_Decode(text, bytes, decoded, false);
    Buffer_CopyFromMemory(this, bytes, decoded, 0, length, destinationOffset, true, kind == buffer_wrap, false);
    MemoryManager_Free(bytes);
    return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t length) {
    uint32_t start = 0;
    uint32_t count = 0;
    if (!WholeRange(offset, length, &start, &count)) return;
    MD5Context context;
    MD5Init(&context);
    ForEachPiece(data, size, start, count, [&](const uint8_t* p, uint32_t n) { MD5Update(&context, p, n); });
    MD5Final(&context);
    SetText(out, MD5_TEXT_BYTES - 1, [&](char* text) { MD5_DigestText(&context, text); });
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t length) {
    uint32_t start = 0;
    uint32_t count = 0;
    if (!WholeRange(offset, length, &start, &count)) return;
    SHA1Context context;
    SHA1Reset(&context);
    ForEachPiece(data, size, start, count, [&](const uint8_t* p, uint32_t n) { SHA1Input(&context, p, n); });
    SHA1Result(&context);
    SetText(out, SHA1_TEXT_BYTES - 1, [&](char* text) { SHA1_DigestText(&context, text); });
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t length) {
    uint32_t start = 0;
    uint32_t count = 0;
    if (!WholeRange(offset, length, &start, &count)) return;
    // Read in pieces across a wrap buffer's end, as the digests read it.
    uint32_t crc = Crc32_Buffer(nullptr, 0);
    ForEachPiece(data, size, start, count, [&](const uint8_t* p, uint32_t n) { crc = Crc32_Continue(crc, p, n); });
    RValue_Free(out);
    RValue_InitReal(out, crc);
}
