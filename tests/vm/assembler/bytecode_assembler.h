// A small byte-code assembler for tests: one instruction a line in the
// mnemonics the disassembler prints, labels for branches, names for the
// functions called and texts for the strings pushed (the data builder turns
// those into FUNC uses and string-table indices).
//
//   start:                 a label (its own line)
//   push.d 1.5             push with .d, .f, .i, .l, .b operands
//   push.e -3              push of the immediate
//   push.s "text"          a string; the writer interns the text
//   push.v hp -1           a variable (whole value) of an instance kind; after
//                          the kind: "index" pops an array index, "stack"
//                          pops the kind, "hint" sets the array hint, "id"
//                          adds 100000 to the kind
//   pop.v.i hp -1 index    pop (type 1, then type 2) with the same fields
//   pushloc.v n / pushglb.v g / pushbltn.v room   push.l, push.g, push.b
//   dup.v 2 / dup.i 0x8801 dup with its immediate; pop.e.v 0x0004 likewise
//   push.i.e 7             push.i (the immediate as an int32)
//   popz.i                 popz by type
//   b start / bt end / bf end
//   call.i name 2          call.i of a named function with 2 arguments
//   call.i #100001 0       call.i of an id given as it stands
//   call.v 2               callv: callee on top, the self selector, 2 values
//   pushenv end            a with block whose popenv is at end; "pushenv end
//                          struct" takes a struct value (bit 23)
//   popenv start / popenv exit   back to the block start / the early exit
//   chkindex.e / pushref.i 0x0E000005   break extensions by name, type, operand
//   ret.v / ret.e / exit.i
//   add.i.v / conv.i.v     two-operand instructions and conv: type 1 (the
//                          right operand, conv's source), then type 2
//   neg.d / not.b          unary instructions by type
//   shr.i.i 0x8000         an immediate after the types
//   set.d.d lt             set with its kind (lt, le, eq, ne, ge, gt)
//   word 0xC0020000 7      raw words (an instruction and its operand)
//   source 12              the instructions from here come from source
//                          character 12 (a pair of the debug line table)
//   ; a comment
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/databuild/databuild_code.h"
#include "tools/databuild/databuild_debug.h"

struct CCode;

namespace bytecode_test {

// The bytes of one entry with its uses; error holds the first fault (line
// number and reason), empty on success.
struct Assembled {
    std::vector<uint8_t> bytes;
    std::vector<databuild::CodeUse> functions;
    std::vector<databuild::CodeUse> variables;
    std::vector<databuild::CodeUse> strings;
    std::map<std::string, uint32_t> labels;  // byte offset of each label
    std::vector<int32_t> lines;  // debug line table pairs {code offset, character index}
    std::string error;
};

Assembled Assemble(const std::string& source);

// The source with each " name " of the named built-ins replaced by its
// registry index (" #id "), for code run without game data.
std::string WithFunctionIds(std::string source, std::initializer_list<const char*> names);

// Writes each variable use's slot id (slotOf its name) into its reference,
// as the VARI chunk's loader does; for code run without game data.
void ResolveVariables(Assembled& code, const std::function<int32_t(const std::string&)>& slotOf);

// A CODE entry description for the data builder (name, bytes and uses).
databuild::CodeEntryDescription EntryOf(const std::string& name, const Assembled& code, int32_t argumentCount = 0,
                                        int32_t localsCount = 0);

// The side file's record of an entry: its line table and source text.
databuild::DebugCodeDescription DebugEntryOf(const Assembled& code, const std::string& source);

// A code entry over a copy of the bytes, for tests that run byte code without
// game data: named name, with the declared argument and local counts.
std::unique_ptr<CCode> MakeCode(const std::string& name, const std::vector<uint8_t>& bytes,
                                int32_t argumentCount = 0, int32_t localsCount = 0);

}  // namespace bytecode_test
