// The tables of the instruction encoding.
#include "runner/vm/bytecode.h"

const int32_t VM_OperandSizeTable[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// Old 0 stays, old 1 is popv's slot, old 2 to 0x10 move up by 4, old 0x11 to
// 0x16 are the comparisons that became set, old 0x17 to 0x1E move down by 1,
// old 0x1F stays.
const uint8_t VM_OldOpcodeMap[32] = {
    0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F,
};

uint32_t VM_RemapOldWord(uint32_t word) {
    const uint32_t oldOpcode = word >> 24;
    const uint32_t slot = VM_OldOpcodeMap[oldOpcode & 0x1F];
    word = (word & 0xE0FFFFFFu) | slot << 24;
    if (slot == 0x15) word = (word & 0xFFFF00FFu) | ((oldOpcode - 0x10) & 0xFF) << 8;
    return word;
}
