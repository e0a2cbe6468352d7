// Copies between buffers (whole ranges and strided elements) and fills with
// a repeated value. Growth of a destination always goes through the
// destination's own Resize.
#include <algorithm>
#include <vector>

#include "runner/data/buffer.h"
#include "runner/data/buffer_internal.h"

using buffer_detail::WrapOffset;

void IBuffer::CopyTo(int32_t sourceOffset, int32_t length, IBuffer* destination, int32_t destinationOffset,
                     bool usedRange) {
    if (!destination || !data || size == 0) return;
    if (usedRange) {
        // Compared as unsigned, so a negative offset or size copies nothing.
        const uint32_t from = std::min(static_cast<uint32_t>(sourceOffset), usedSize);
        if (std::min(static_cast<uint32_t>(length), usedSize - from) == 0) return;
    }
    // The destination's growth may move its own block; when it is this
    // buffer, the bytes are taken from a copy.
    std::vector<uint8_t> copy;
    const uint8_t* source = data;
    if (destination == this) {
        copy.assign(data, data + size);
        source = copy.data();
    }
    Buffer_CopyFromMemory(destination, source, static_cast<int32_t>(size), sourceOffset, length, destinationOffset,
                          true, destination->kind == buffer_wrap, kind == buffer_wrap);
}

void IBuffer::Fill(int32_t offset, int32_t length, int32_t type, const RValue* value, int32_t stride,
                   bool zeroPadding) {
    if (size == 0 || !data || type < buffer_u8 || type > buffer_text) return;
    buffer_detail::EncodedValue encoded;
    if (!encoded.Encode(type, value, true)) return;
    uint64_t n = encoded.count();
    if (n == 0) return;
    uint64_t count = length < 0 ? size : static_cast<uint32_t>(length);
    uint64_t at;
    if (Wraps()) {
        at = WrapOffset(offset, size);
    } else {
        if (offset < 0 || static_cast<uint32_t>(offset) >= size) return;
        at = static_cast<uint32_t>(offset);
        count = std::min<uint64_t>(count, size - at);
    }
    if (stride > 0) n = std::min<uint64_t>(n, static_cast<uint32_t>(stride));
    // at runs over the unwrapped offsets; byte i of the fill lies at at % size.
    const uint64_t end = at + count;
    uint64_t elementStart = at;
    bool elementNext = stride > 0 || at % alignment == 0;
    while (end - at >= n) {
        uint64_t pieceEnd;
        if (elementNext) {
            elementStart = at;
            pieceEnd = at + n;
            for (uint64_t i = 0; i < n; ++i) data[(at + i) % size] = encoded.bytes()[i];
        } else {
            const uint64_t boundary = stride > 0 ? elementStart + static_cast<uint32_t>(stride)
                                                 : (at + alignment - 1) / alignment * alignment;
            pieceEnd = std::min(boundary, end);
            if (zeroPadding) {
                for (uint64_t i = at; i < pieceEnd; ++i) data[i % size] = 0;
            }
        }
        RaiseUsedSize(pieceEnd > size ? size : pieceEnd);
        at = pieceEnd;
        elementNext = !elementNext;
        // An element that already ends on its boundary has no padding.
        if (!elementNext) {
            const bool onBoundary = stride > 0 ? at - elementStart >= static_cast<uint32_t>(stride)
                                               : at % alignment == 0;
            if (onBoundary) elementNext = true;
        }
    }
}

void Buffer_CopyStride(IBuffer* source, int32_t sourceOffset, int32_t length, int32_t sourceStride, int32_t count,
                       IBuffer* destination, int32_t destinationOffset, int32_t destinationStride) {
    // An empty side has nothing to copy, and no size to reduce offsets by.
    if (!source || !destination || length <= 0 || count <= 0) return;
    if (source->size == 0 || destination->size == 0 || !source->data || !destination->data) return;
    int64_t from = sourceOffset < 0 ? WrapOffset(sourceOffset, source->size) : sourceOffset;
    int64_t to = destinationOffset < 0 ? WrapOffset(destinationOffset, destination->size) : destinationOffset;
    if (destination->kind == buffer_grow) {
        const int64_t last = to + int64_t{count - 1} * destinationStride;
        const int64_t needed = std::max(to, last) + length;
        if (needed > destination->size && needed <= BUFFER_MAX_SIZE) destination->Resize(static_cast<int32_t>(needed));
    }
    const bool sourceWraps = source->kind == buffer_wrap;
    const bool destinationWraps = destination->kind == buffer_wrap;
    for (int32_t element = 0; element < count; ++element) {
        // Each run of bytes that stays inside both buffers is one copy.
        int64_t done = 0;
        while (done < length) {
            int64_t s = from + done;
            int64_t d = to + done;
            if (s < 0 || s >= source->size) {
                if (!sourceWraps) return;
                s = WrapOffset(s, source->size);
            }
            if (d < 0 || d >= destination->size) {
                if (!destinationWraps) return;
                d = WrapOffset(d, destination->size);
            }
            const int64_t run = std::min({int64_t{length} - done, int64_t{source->size} - s,
                                          int64_t{destination->size} - d});
            std::copy(source->data + s, source->data + s + run, destination->data + d);
            destination->usedSize = std::max(destination->usedSize, static_cast<uint32_t>(d + run));
            done += run;
        }
        from += sourceStride;
        to += destinationStride;
    }
}
