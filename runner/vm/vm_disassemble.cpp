// The byte-code disassembler.
#include "runner/vm/vm_disassemble.h"

#include <cinttypes>
#include <cstring>

#include "runner/core/shared_string.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/vm_watch.h"

namespace {

// One row of the table VM_OpcodeName searches from the front. Each opcode appears once, so the
// order of rows is free, while two opcodes may share a name, as 0x99 and 0xD9 do.
struct OpcodeName {
    uint32_t opcode;
    const char* name;
};
const OpcodeName kOpcodeNames[] = {
    {0x05, "popv"}, {0x07, "conv"},   {0x08, "mul"},    {0x09, "div"},    {0x0A, "rem"},     {0x0B, "mod"},
    {0x0C, "add"},  {0x0D, "sub"},    {0x0E, "and"},    {0x0F, "or"},     {0x10, "xor"},     {0x11, "neg"},
    {0x12, "not"},  {0x13, "shl"},    {0x14, "shr"},    {0x15, "set"},    {0x45, "pop"},     {0x80, "pushv"},
    {0x84, "push.i"}, {0x86, "dup"},  {0x99, "call"},   {0x9C, "ret"},    {0x9D, "exit"},    {0x9E, "popz"},
    {0xB6, "b"},    {0xB7, "bt"},     {0xB8, "bf"},     {0xBA, "pushenv"}, {0xBB, "popenv"}, {0xC0, "push"},
    {0xC1, "push.l"}, {0xC2, "push.g"}, {0xC3, "push.b"}, {0xD9, "call"},
};

// The order is the encoding: operation -1 is entry 0, "chkindex", and -11 is entry 10, "pushref".
// A new name goes at the end, and the lower bound in VM_OpcodeName must move with it.
const char* const kBreakNames[] = {"chkindex",   "pushaf",      "popaf",     "pushac",
                                   "setowner",   "isstaticok",  "setstatic", "savearef",
                                   "restorearef", "isnullish",  "pushref"};

// Advances the caller's column along with the text, as the buffer itself is not asked for its
// width. Text already at or past the target gets no space.
void Pad(TextBuffer* text, int32_t* column, int32_t to) {
    while (*column < to) {
        TextBuffer_AppendFormat(text, " ");
        ++*column;
    }
}

// Copies the bytes because code + offset need not be aligned for a uint32_t; the value is read in
// the machine's own byte order.
uint32_t Read32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// The operand pointer lies just behind the instruction word and is read without a length check, so
// the caller must first make sure the whole instruction is there.
void AppendOperand(TextBuffer* text, uint32_t word, const uint8_t* operand, int32_t offset) {
    const uint32_t opcode = VM_Opcode(word);
    if (opcode == VM_OP_PUSHI) {
        TextBuffer_AppendFormat(text, "%d", VM_Immediate(word));
        return;
    }
    if (!VM_HasOperand(word)) {
        // Among the named opcodes bit 0x20 is set just for the branches, 0xB6 to 0xBB; others
        // without an operand print nothing here.
        if ((opcode & 0x20) != 0) {
            // Branch offsets count 4-byte words from the instruction's own start. Unsigned
            // wrapping makes backward jumps work: at 0x40 an offset of -4 gives 0x40 - 16 = 0x30.
            const uint32_t target = (uint32_t(offset) + 4u * uint32_t(VM_BranchOffset(word))) & ~3u;
            TextBuffer_AppendFormat(text, "0x%08x", target);
        }
        return;
    }
    switch (VM_Type1(word)) {
        case VM_TYPE_DOUBLE: {
            double real;
            std::memcpy(&real, operand, 8);
            TextBuffer_AppendFormat(text, "%f", real);
            break;
        }
        case VM_TYPE_FLOAT: {
            float single;
            std::memcpy(&single, operand, 4);
            TextBuffer_AppendFormat(text, "%f", double(single));
            break;
        }
        case VM_TYPE_INT32: {
            const int32_t number = int32_t(Read32(operand));
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int32_t argc = 0;
            // Only a call's number is looked up as a function. If the lookup fails or yields no
            // name, the number itself is printed.
            if (opcode == VM_OP_CALL && number < 100000 && Function_GetInfo(number, &name, &function, &argc) &&
                name) {
                TextBuffer_AppendFormat(text, "%s", name);
            } else {
                TextBuffer_AppendFormat(text, "%d", number);
            }
            break;
        }
        case VM_TYPE_INT64: {
            int64_t number;
            std::memcpy(&number, operand, 8);
            TextBuffer_AppendFormat(text, "%" PRId64, number);
            break;
        }
        case VM_TYPE_BOOL: TextBuffer_AppendFormat(text, "%s", Read32(operand) == 1 ? "true" : "false"); break;
        case VM_TYPE_VARIABLE: {
            const uint32_t reference = Read32(operand);
            // Only a reference with this bit set carries a slot that can be turned into a name
            // here; others print as $unknown$.
            if ((reference & VM_VARREF_KIND_IMMEDIATE) != 0) {
                TextBuffer_AppendFormat(text, "$%s$",
                                        Variable_NameOf(nullptr, int32_t(reference & VM_VARREF_SLOT_MASK)));
            } else {
                TextBuffer_AppendFormat(text, "$unknown$");
            }
            break;
        }
        case VM_TYPE_STRING: {
            const ByteCodeSource* source = ByteCode_Source();
            // The source, its stringAt callback and the string may each be null; the operand then
            // prints as empty quotes.
            const char* string =
                source && source->stringAt ? source->stringAt(int32_t(Read32(operand))) : nullptr;
            TextBuffer_AppendFormat(text, "\"%s\"", string ? string : "");
            break;
        }
        case VM_TYPE_DEBUG_STRING: {
            const char* string = VM_DebugExpressionString(int32_t(Read32(operand)));
            TextBuffer_AppendFormat(text, "\"%s\"", string ? string : "");
            break;
        }
        default: TextBuffer_AppendFormat(text, "%d", VM_Immediate(word)); break;
    }
}

}  // namespace

const char* VM_OpcodeName(uint32_t opcode, uint32_t word) {
    if (opcode == VM_OP_BREAK) {
        const int32_t operation = VM_Immediate(word);
        // The range test keeps the index within 0 to 10; a break with another operation gets the
        // general name.
        return operation <= -1 && operation >= -11 ? kBreakNames[-operation - 1] : "break";
    }
    for (const OpcodeName& entry : kOpcodeNames) {
        if (entry.opcode == opcode) return entry.name;
    }
    return "unknown";
}

const char* VM_TypeSuffix(uint32_t type) {
    static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                              ".~", ".u", "",   "",   "",   "",   "",   ".e"};
    // The mask limits the index to the 16 entries, so any type value is accepted; types without a
    // suffix give an empty string.
    return kSuffixes[type & 0xF];
}

// Prints one line and returns the offset of the next instruction. Returning size means there is
// nothing more to decode and ends the loop in VM_DisassembleCode.
int32_t VM_DisassembleInstruction(const char* name, const uint8_t* code, int32_t size, int32_t offset,
                                  tagIConsole* console) {
    (void)name;
    if (!code || offset < 0 || size - offset < 4) return size;
    const uint32_t word = Read32(code + offset);
    const int32_t length = VM_InstructionLength(word);
    // An instruction cut off by the end of the code still shows its remaining bytes and its
    // mnemonic, but not its operand.
    const bool whole = size - offset >= length;
    const int32_t shown = whole ? length : size - offset;
    TextBuffer text{};
    TextBuffer_AppendFormat(&text, "[%08x] %08x : ", uint32_t(reinterpret_cast<uintptr_t>(code + offset)),
                            uint32_t(offset));
    for (int32_t i = 0; i < shown; ++i) TextBuffer_AppendFormat(&text, "%02x", code[offset + i]);
    // Columns are counted after the 11 characters of the bracketed address; the code offset and "
    // : " make up the 11 here. A 4-byte instruction ends at 19 and gets 17 spaces, a 12-byte one
    // ends at 35 and gets one.
    int32_t column = 11 + 2 * shown;
    Pad(&text, &column, 36);
    const uint32_t opcode = VM_Opcode(word);
    const char* mnemonic = VM_OpcodeName(opcode, word);
    TextBuffer_AppendFormat(&text, "%s", mnemonic);
    column += int32_t(std::strlen(mnemonic));
    // Bits 0x80 and 0x20 tell how many types to show: 0xC0 (push) has only the first and shows
    // one, 0x07 (conv) has neither and shows source then target, and branches have both and show
    // none.
    if ((opcode & 0xA0) == 0x80) {
        TextBuffer_AppendFormat(&text, "%s", VM_TypeSuffix(VM_Type1(word)));
        column += 2;
    } else if ((opcode & 0xA0) == 0) {
        TextBuffer_AppendFormat(&text, "%s%s", VM_TypeSuffix(VM_Type1(word)), VM_TypeSuffix(VM_Type2(word)));
        column += 4;
    }
    Pad(&text, &column, 46);
    if (whole) AppendOperand(&text, word, code + offset + 4, offset);
    TextBuffer_AppendFormat(&text, "\n");
    // The line is built in full and sent in one call. The buffer is freed whether or not there was
    // a console to print to.
    if (console && text.data) console->Output("%s", text.data);
    TextBuffer_FreeUntracked(&text);
    return whole ? offset + length : size;
}

// A null buffer prints nothing, and one with null bytes ends after the first step, since the
// instruction call then returns size.
void VM_DisassembleCode(const char* name, const VMBuffer* buffer, tagIConsole* console) {
    if (!buffer) return;
    for (int32_t at = 0; at < buffer->size;) {
        at = VM_DisassembleInstruction(name, buffer->bytes, buffer->size, at, console);
    }
}
