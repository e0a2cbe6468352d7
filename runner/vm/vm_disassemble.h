// Text views of byte code: the mnemonics and type suffixes of the
// instruction words, and the disassembler that writes one line an
// instruction to a console. Main thread only.
#pragma once

#include <cstdint>

struct tagIConsole;
struct VMBuffer;

// The mnemonic of an opcode byte ("unknown" for a byte no instruction has);
// for break words (0xFF) the name of the sub-operation in the word's immediate.
const char* VM_OpcodeName(uint32_t opcode, uint32_t word);
// The suffix of a type code (".d" ... ".e"; 10 to 14 the empty text).
const char* VM_TypeSuffix(uint32_t type);
// Writes the line of the instruction at offset of the size bytes of code:
// "[address] offset : " and its bytes in hexadecimal, the mnemonic with its
// suffixes from column 36 and the operand from column 46. The offset of the
// next instruction; size when the instruction runs past the end (its line
// then shows only the bytes there are).
int32_t VM_DisassembleInstruction(const char* name, const uint8_t* code, int32_t size, int32_t offset,
                                  tagIConsole* console);
// Writes the line of every instruction of the buffer from offset 0.
void VM_DisassembleCode(const char* name, const VMBuffer* buffer, tagIConsole* console);
