// The typed fields of the saved-game stream (header, rooms, layers and
// instance records): writers that put each number through a real and the
// buffer's typed write, as the buffer built-ins do, and a reader that checks
// every field, text and count against the bytes the buffer holds before it
// takes anything, with a load budget for the walks whose cost is not in
// proportion to the bytes read. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "runner/core/load_budget.h"

class IBuffer;

// The text a missing caption or creation-code text is written as: the one
// character with code 4.
constexpr const char SAVE_STREAM_NO_TEXT[] = "\x04";

// Writes at the buffer's position with its kind and alignment rules: a
// fixed buffer that is full drops the field.
void SaveStream_WriteS32(IBuffer* buffer, int32_t value);
void SaveStream_WriteU32(IBuffer* buffer, uint32_t value);
void SaveStream_WriteF32(IBuffer* buffer, float value);
void SaveStream_WriteF64(IBuffer* buffer, double value);
void SaveStream_WriteBool(IBuffer* buffer, bool value);
// A NUL-terminated text; null writes SAVE_STREAM_NO_TEXT.
void SaveStream_WriteText(IBuffer* buffer, const char* text);

// Reads fields from the buffer's position up to its used size, never past
// it and never round the end of a wrap buffer. Each read answers false,
// taking nothing, when the field does not lie whole inside.
class SaveStreamReader {
public:
    // The budget allows units in proportion to the bytes held.
    explicit SaveStreamReader(IBuffer* buffer);

    bool S32(int32_t* out);
    bool U32(uint32_t* out);
    bool F32(float* out);
    bool F64(double* out);
    // An s32, true when not 0.
    bool Bool(bool* out);
    // A text whose NUL lies inside the used bytes.
    bool Text(std::string* out);
    // A count of records each at least leastBytes long: false when more are
    // announced than the bytes left can hold. A count below 0 reads as 0.
    bool Count(int32_t* out, uint32_t leastBytes);
    // Bytes from the (aligned) position to the end of the used bytes.
    uint64_t Left() const;
    // Takes units of the budget for work that is not reading bytes.
    bool Charge(uint64_t units) { return budget_.Take(units); }

    IBuffer* buffer;

private:
    // The position the next field of n bytes starts at, aligned as the
    // buffer aligns it; false when those bytes are not all inside.
    bool Fits(uint32_t n, uint64_t* at) const;
    bool ReadNumber(int32_t type, uint32_t bytes, double* out);

    LoadBudget budget_;
};
