// Stack items of the byte-code interpreter as the handlers read and write
// them: 4-, 8- and 16-byte items at any 4-byte boundary (read and written
// through memcpy), their widths by operand type, the value an item stands
// for, and the check that the current frame's stack area holds the items an
// instruction takes. Main thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "runner/core/rvalue.h"

struct VMContext;

inline uint8_t* VMItem_Push4(uint8_t* sp, const void* item) {
    sp -= 4;
    std::memcpy(sp, item, 4);
    return sp;
}
inline uint8_t* VMItem_Push8(uint8_t* sp, const void* item) {
    sp -= 8;
    std::memcpy(sp, item, 8);
    return sp;
}
inline uint8_t* VMItem_PushValue(uint8_t* sp, const RValue& value) {
    sp -= 16;
    std::memcpy(sp, &value, 16);
    return sp;
}
inline int32_t VMItem_Read4(const uint8_t* p) {
    int32_t value;
    std::memcpy(&value, p, 4);
    return value;
}
inline RValue VMItem_ReadValue(const uint8_t* p) {
    RValue value;
    std::memcpy(&value, p, 16);
    return value;
}

// The width of a stack item of a type: 16 for .v, 8 for .d, .l, .s and .ds,
// 4 for .f, .i and .b, 0 for the types that occupy no slot.
int32_t VMItem_Width(uint32_t type);
// The stack item of a type at p as a value (a string record moves into it).
RValue VMItem_AsValue(const uint8_t* p, uint32_t type);
// True when the current frame's stack area holds bytes of items from sp up;
// otherwise the byte code is malformed (VM_Error naming the instruction).
bool VMItem_Holds(const uint8_t* sp, VMContext* context, int64_t bytes);
// The byte code of the running entry is malformed at the current instruction.
void VM_ErrorMalformed(VMContext* context);
