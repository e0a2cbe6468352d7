// Checked reads of a debugger request's data.
#include "runner/app/debug_request.h"

#include <cstring>

#include "runner/data/buffer.h"

// Reads little-endian values from a request without passing its end. Fixed-size reads go through
// Take, while blocks and entry counts read their length first and then compare it with Left, which
// gives 0 even when the position lies beyond the size. The position is kept in the buffer itself,
// so successive readers of one buffer continue where the last stopped.
int64_t DebugRequest::Left() const {
    const int64_t size = request_->size;
    const int64_t position = request_->position;
    return position < size ? size - position : 0;
}

bool DebugRequest::Take(int32_t bytes, uint64_t* out) {
    *out = 0;
    if (Left() < bytes || request_->data == nullptr) return false;
    const uint8_t* at = request_->data + request_->position;
    uint64_t value = 0;
    // Builds the value byte by byte, independent of the host's byte order and alignment: 01 02 00
    // 00 gives 1 + 2 * 256 = 513.
    for (int32_t i = 0; i < bytes; ++i) value |= uint64_t(at[i]) << (8 * i);
    request_->position += uint32_t(bytes);
    *out = value;
    return true;
}

bool DebugRequest::U32(uint32_t* out) {
    uint64_t word = 0;
    const bool ok = Take(4, &word);
    *out = uint32_t(word);
    return ok;
}

bool DebugRequest::S32(int32_t* out) {
    uint32_t word = 0;
    const bool ok = U32(&word);
    *out = int32_t(word);
    return ok;
}

bool DebugRequest::U64(uint64_t* out) { return Take(8, out); }

bool DebugRequest::F64(double* out) {
    uint64_t bits = 0;
    const bool ok = Take(8, &bits);
    std::memcpy(out, &bits, sizeof bits);
    return ok;
}

bool DebugRequest::Block(std::string* out) {
    out->clear();
    uint32_t length = 0;
    if (!U32(&length)) return false;
    if (int64_t(length) > Left()) {
        Abandon();
        return false;
    }
    out->assign(reinterpret_cast<const char*>(request_->data + request_->position), length);
    request_->position += length;
    return true;
}

uint32_t DebugRequest::Fitting(uint32_t count, int32_t entryBytes) {
    // The product is taken in 64 bits: 0x10000000 entries of 16 bytes would wrap to 0 in 32 bits
    // and seem to fit.
    if (int64_t(count) * entryBytes <= Left()) return count;
    Abandon();
    return 0;
}

uint32_t DebugRequest::CountU32(int32_t entryBytes) {
    uint32_t count = 0;
    if (!U32(&count)) return 0;
    return Fitting(count, entryBytes);
}

uint32_t DebugRequest::CountS32(int32_t entryBytes) {
    int32_t count = 0;
    if (!S32(&count)) return 0;
    // Zero or a negative count leaves the position just after the count, so reading can go on from
    // there.
    return count > 0 ? Fitting(uint32_t(count), entryBytes) : 0;
}

const uint8_t* DebugRequest::Here() const {
    return Left() > 0 && request_->data ? request_->data + request_->position : nullptr;
}

void DebugRequest::Advance(int64_t count) {
    if (count <= 0) return;
    // Handling large counts here also keeps the narrowing below within the bytes left.
    if (count >= Left()) return Abandon();
    request_->position += uint32_t(count);
}

void DebugRequest::Abandon() {
    if (request_->position < request_->size) request_->position = request_->size;
}
