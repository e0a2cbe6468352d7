// The byte-code instruction encoding: the instruction word and its fields,
// the operand types and their sizes, the opcodes and their handler slots, the
// break sub-operations, the older opcode numbering and the variable-reference
// bits and instance kinds that the instruction families read.
#pragma once

#include <cstdint>

// Operand types (the two type nibbles of a word).
enum VMOperandType : uint32_t {
    VM_TYPE_DOUBLE = 0,     // .d
    VM_TYPE_FLOAT = 1,      // .f
    VM_TYPE_INT32 = 2,      // .i
    VM_TYPE_INT64 = 3,      // .l
    VM_TYPE_BOOL = 4,       // .b
    VM_TYPE_VARIABLE = 5,   // .v
    VM_TYPE_STRING = 6,     // .s
    VM_TYPE_DEBUG_STRING = 7,  // .ds
    VM_TYPE_DELETE = 8,     // .~
    VM_TYPE_UNSET = 9,      // .u
    VM_TYPE_IMMEDIATE = 15, // .e
};

// Operand sizes in bytes by type: 8, 4, 4, 8, 4, 4, 4, 4, then 0 for 8 to 15.
extern const int32_t VM_OperandSizeTable[16];
// The operand size of a type (its low 4 bits); the CODE-chunk walk uses it too.
inline int32_t VM_OperandSize(uint32_t type) { return VM_OperandSizeTable[type & 0xF]; }

// Opcode bytes (bits 24 to 31 of the word).
enum VMOpcode : uint32_t {
    VM_OP_POPV = 0x05,
    VM_OP_CONV = 0x07,
    VM_OP_MUL = 0x08,
    VM_OP_DIV = 0x09,
    VM_OP_REM = 0x0A,
    VM_OP_MOD = 0x0B,
    VM_OP_ADD = 0x0C,
    VM_OP_SUB = 0x0D,
    VM_OP_AND = 0x0E,
    VM_OP_OR = 0x0F,
    VM_OP_XOR = 0x10,
    VM_OP_NEG = 0x11,
    VM_OP_NOT = 0x12,
    VM_OP_SHL = 0x13,
    VM_OP_SHR = 0x14,
    VM_OP_SET = 0x15,
    VM_OP_POP = 0x45,
    VM_OP_PUSHV = 0x80,
    VM_OP_PUSHI = 0x84,
    VM_OP_DUP = 0x86,
    VM_OP_CALLV = 0x99,
    VM_OP_RET = 0x9C,
    VM_OP_EXIT = 0x9D,
    VM_OP_POPZ = 0x9E,
    VM_OP_B = 0xB6,
    VM_OP_BT = 0xB7,
    VM_OP_BF = 0xB8,
    VM_OP_PUSHENV = 0xBA,
    VM_OP_POPENV = 0xBB,
    VM_OP_PUSH = 0xC0,
    VM_OP_PUSH_LOCAL = 0xC1,
    VM_OP_PUSH_GLOBAL = 0xC2,
    VM_OP_PUSH_BUILTIN = 0xC3,
    VM_OP_CALL = 0xD9,
    VM_OP_BREAK = 0xFF,
};

// Handler slots (opcode & 0x1F) that preparation and the families name.
constexpr uint32_t VM_SLOT_POP = 5;
constexpr uint32_t VM_SLOT_CONV = 7;
constexpr uint32_t VM_SLOT_B = 22;
constexpr uint32_t VM_SLOT_BT = 23;
constexpr uint32_t VM_SLOT_BF = 24;
constexpr uint32_t VM_SLOT_CALL = 25;
constexpr uint32_t VM_SLOT_PUSHENV = 26;
constexpr uint32_t VM_SLOT_POPENV = 27;
constexpr int32_t VM_HANDLER_SLOTS = 32;

// Bit 30 of the word: an operand follows it.
constexpr uint32_t VM_OPERAND_BIT = 0x40000000u;
// Words from this one up are break instructions.
constexpr uint32_t VM_BREAK_WORD_FIRST = 0xFF000000u;
// The breakpoint word the debugger patches into code.
constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;

// The fields of an instruction word.
inline uint32_t VM_Opcode(uint32_t word) { return word >> 24; }
inline uint32_t VM_Slot(uint32_t word) { return (word >> 24) & 0x1F; }
inline bool VM_HasOperand(uint32_t word) { return (word & VM_OPERAND_BIT) != 0; }
inline uint32_t VM_Type1(uint32_t word) { return (word >> 16) & 0xF; }
inline uint32_t VM_Type2(uint32_t word) { return (word >> 20) & 0xF; }
inline int32_t VM_Immediate(uint32_t word) { return int16_t(uint16_t(word & 0xFFFF)); }
// A branch's signed word offset (bits 0 to 22).
inline int32_t VM_BranchOffset(uint32_t word) { return int32_t(word << 9) >> 9; }
// pushenv with bit 23 set takes a struct value instead of a target.
constexpr uint32_t VM_PUSHENV_STRUCT_BIT = 1u << 23;
// popenv whose type byte (bits 16 to 23) is 0xF0 leaves its with block at once.
inline bool VM_IsWithEarlyExit(uint32_t word) {
    return ((word >> 24) & 0x1F) == (VM_OP_POPENV & 0x1F) && ((word >> 16) & 0xFF) == 0xF0;
}
// The instruction's length in bytes: 4, plus its type 1 operand when bit 30 is set.
inline int32_t VM_InstructionLength(uint32_t word) {
    return 4 + (VM_HasOperand(word) ? VM_OperandSize(VM_Type1(word)) : 0);
}
// The word of an instruction from its parts (the assembler and tests build words with it).
inline uint32_t VM_MakeWord(uint32_t opcode, uint32_t type1, uint32_t type2, uint32_t low16) {
    return opcode << 24 | (type2 & 0xF) << 20 | (type1 & 0xF) << 16 | (low16 & 0xFFFF);
}
inline uint32_t VM_MakeBranch(uint32_t opcode, int32_t wordOffset) {
    return opcode << 24 | (uint32_t(wordOffset) & 0x7FFFFF);
}

// Comparison kinds of set (bits 8 to 15).
enum VMCompareKind : int32_t {
    VM_CMP_LT = 1, VM_CMP_LE = 2, VM_CMP_EQ = 3, VM_CMP_NE = 4, VM_CMP_GE = 5, VM_CMP_GT = 6,
};

// Break sub-operations (the immediate of a break word).
enum VMBreakOp : int32_t {
    VM_BREAK_BREAKPOINT = 0,
    VM_BREAK_CHKINDEX = -1,
    VM_BREAK_PUSHAF = -2,
    VM_BREAK_POPAF = -3,
    VM_BREAK_PUSHAC = -4,
    VM_BREAK_SETOWNER = -5,
    VM_BREAK_ISSTATICOK = -6,
    VM_BREAK_SETSTATIC = -7,
    VM_BREAK_SAVEAREF = -8,
    VM_BREAK_RESTOREAREF = -9,
    VM_BREAK_ISNULLISH = -10,
    VM_BREAK_PUSHREF = -11,
};

// The older numbering (format versions below 15): the new opcode low bits by
// the old opcode & 0x1F.
extern const uint8_t VM_OldOpcodeMap[32];
// An instruction word of the older numbering rewritten into the current one:
// bits 24 to 28 through VM_OldOpcodeMap, bits 29 to 31 kept, and for the old
// comparisons (which become set) the kind written into bits 8 to 15.
uint32_t VM_RemapOldWord(uint32_t word);

// Variable-reference bits (the operand of push/pop .v and push.l/.g/.b).
constexpr uint32_t VM_VARREF_SLOT_MASK = 0x07FFFFFFu;  // bits 0 to 26
constexpr uint32_t VM_VARREF_ARRAY_HINT = 1u << 28;
constexpr uint32_t VM_VARREF_KIND_IMMEDIATE = 1u << 29;
constexpr uint32_t VM_VARREF_INSTANCE_ID = 1u << 30;
constexpr uint32_t VM_VARREF_NO_INDEX = 1u << 31;

// Instance kinds of a variable access.
enum VMInstanceKind : int32_t {
    VM_KIND_SELF = -1,
    VM_KIND_OTHER = -2,
    VM_KIND_ALL = -3,
    VM_KIND_NOONE = -4,
    VM_KIND_GLOBAL = -5,
    VM_KIND_BUILTIN = -6,
    VM_KIND_LOCAL = -7,
    VM_KIND_LOCAL_OR_SELF = -8,
    VM_KIND_STACK_TOP = -9,
    VM_KIND_CONTAINER_KEY = -10,
    VM_KIND_ARGUMENT = -13,
    VM_KIND_NONE = -14,
    VM_KIND_ARGUMENT_BUILTIN = -15,
    VM_KIND_STATIC = -16,
};

// Code-entry flags of byte code.
constexpr uint32_t VM_CODE_FLAG_ARGUMENTS_OBJECT = 1u << 0;
constexpr uint32_t VM_CODE_FLAG_KEEPS_LOCALS = 1u << 1;
constexpr uint32_t VM_CODE_FLAG_NO_LOCALS = 1u << 2;
constexpr uint32_t VM_CODE_FLAG_CONSTRUCTOR = 1u << 31;
