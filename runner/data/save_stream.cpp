// Typed saved-game fields over a buffer's typed write and read.
#include "runner/data/save_stream.h"

#include <cstring>

#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"

namespace {

// Budget units a saved byte allows for the walks a reader makes beyond its
// bytes (layer insertion, instance placement).
constexpr uint64_t kBudgetPerByte = 64;
// The base lets even a nearly empty buffer pay for some work: with 1000 used bytes the budget is
// 65536 + 1000 * 64 = 129536 units.
constexpr uint64_t kBudgetBase = 1u << 16;

// A double holds every 32-bit integer and float exactly, so the detour through a real loses
// nothing. The result of the write is dropped, so callers are not told when a field was refused.
void WriteNumber(IBuffer* buffer, int32_t type, double value) {
    RValue field = RValue_MakeReal(value);
    buffer->Write(type, &field);
}

}  // namespace

void SaveStream_WriteS32(IBuffer* buffer, int32_t value) { WriteNumber(buffer, buffer_s32, value); }
void SaveStream_WriteU32(IBuffer* buffer, uint32_t value) { WriteNumber(buffer, buffer_u32, value); }
void SaveStream_WriteF32(IBuffer* buffer, float value) { WriteNumber(buffer, buffer_f32, value); }
void SaveStream_WriteF64(IBuffer* buffer, double value) { WriteNumber(buffer, buffer_f64, value); }
void SaveStream_WriteBool(IBuffer* buffer, bool value) { WriteNumber(buffer, buffer_s32, value ? 1 : 0); }

void SaveStream_WriteText(IBuffer* buffer, const char* text) {
    buffer->WriteString(text != nullptr ? text : SAVE_STREAM_NO_TEXT);
}

// The budget is fixed from the used size at construction; bytes added to the buffer later do not
// raise it.
SaveStreamReader::SaveStreamReader(IBuffer* source)
    : buffer(source), budget_(kBudgetBase + uint64_t(source->usedSize) * kBudgetPerByte) {}

// Rounds position plus phase up to the alignment, then takes the phase off again: position 5,
// alignment 4 and phase 2 give 8 - 2 = 6. The mask works only for powers of two, and 0 counts as
// 1. The 64-bit sums cannot wrap near the top of the 32-bit range.
bool SaveStreamReader::Fits(uint32_t n, uint64_t* at) const {
    const uint64_t a = buffer->alignment != 0 ? buffer->alignment : 1;
    const uint64_t phase = buffer->alignmentPhase;
    const uint64_t aligned = ((uint64_t(buffer->position) + phase + a - 1) & ~(a - 1)) - phase;
    const uint64_t end = buffer->usedSize < buffer->size ? buffer->usedSize : buffer->size;
    // The start is compared with the end first, since the unsigned subtraction would wrap for a
    // start beyond it.
    if (buffer->data == nullptr || aligned > end || end - aligned < n) return false;
    *at = aligned;
    return true;
}

uint64_t SaveStreamReader::Left() const {
    uint64_t at = 0;
    if (!Fits(0, &at)) return 0;
    const uint64_t end = buffer->usedSize < buffer->size ? buffer->usedSize : buffer->size;
    return end - at;
}

bool SaveStreamReader::ReadNumber(int32_t type, uint32_t bytes, double* out) {
    uint64_t at = 0;
    // Checked before the buffer's own read, which on a wrap buffer could carry on from the start.
    if (!Fits(bytes, &at)) return false;
    RValue field;
    field.flags = 0;
    RValue_InitUndefined(&field);
    const bool read = buffer->Read(type, &field) == BUFFER_OK;
    *out = RValue_AsReal(&field);
    RValue_Free(&field);
    return read;
}

bool SaveStreamReader::S32(int32_t* out) {
    double value = 0;
    if (!ReadNumber(buffer_s32, 4, &value)) return false;
    *out = int32_t(value);  // exact: the buffer read an int32
    return true;
}

bool SaveStreamReader::U32(uint32_t* out) {
    double value = 0;
    if (!ReadNumber(buffer_u32, 4, &value)) return false;
    *out = uint32_t(value);  // exact: the buffer read a uint32
    return true;
}

bool SaveStreamReader::F32(float* out) {
    double value = 0;
    if (!ReadNumber(buffer_f32, 4, &value)) return false;
    *out = float(value);
    return true;
}

bool SaveStreamReader::F64(double* out) { return ReadNumber(buffer_f64, 8, out); }

bool SaveStreamReader::Bool(bool* out) {
    int32_t value = 0;
    if (!S32(&value)) return false;
    *out = value != 0;
    return true;
}

bool SaveStreamReader::Text(std::string* out) {
    uint64_t at = 0;
    if (!Fits(1, &at)) return false;
    const uint64_t end = buffer->usedSize < buffer->size ? buffer->usedSize : buffer->size;
    // The search stops at the used end, so a text without its NUL is refused before the position
    // moves.
    const void* nul = std::memchr(buffer->data + at, 0, size_t(end - at));
    if (nul == nullptr) return false;
    out->assign(reinterpret_cast<const char*>(buffer->data + at),
                size_t(static_cast<const uint8_t*>(nul) - (buffer->data + at)));
    // The buffer's own read moves the position past the NUL.
    RValue field;
    field.flags = 0;
    RValue_InitUndefined(&field);
    const bool read = buffer->Read(buffer_string, &field) == BUFFER_OK;
    RValue_Free(&field);
    return read;
}

bool SaveStreamReader::Count(int32_t* out, uint32_t leastBytes) {
    int32_t count = 0;
    if (!S32(&count)) return false;
    // Clamped before the cast below, which would turn a negative count into a huge one.
    if (count < 0) count = 0;
    // The count is already read, so only bytes after it are compared: 1000 records of at least 12
    // bytes need 12000 left. The 64-bit product cannot overflow.
    if (uint64_t(count) * leastBytes > Left()) return false;
    *out = count;
    return true;
}
