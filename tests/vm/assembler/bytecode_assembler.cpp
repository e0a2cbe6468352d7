// The test assembler.
#include "tests/vm/assembler/bytecode_assembler.h"

#include <cstdlib>
#include <functional>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "runner/core/memory_manager.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_buffer.h"

namespace bytecode_test {

namespace {

// Turns assembler text into byte code for VM tests. Assemble reads the source line by line, emits
// 32-bit words, and records by byte offset the functions, variables and strings the code uses.
// Branches are written with a blank distance and patched after the last line, when the label
// offsets are known. The result then goes to the data builder through EntryOf and DebugEntryOf, or
// is run directly. For a direct run, WithFunctionIds edits the text before Assemble,
// ResolveVariables patches the bytes after it, and MakeCode wraps them last.
struct Suffix {
    const char* text;
    uint32_t type;
};
// The numbers must agree with the VM_TYPE_ constants, since Assemble compares a looked-up type
// with those.
const Suffix kSuffixes[] = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4}, {"v", 5}, {"s", 6},
                            {"ds", 7}, {"~", 8}, {"u", 9}, {"e", 15}};

// Compares the whole text, so "d" cannot match "ds" and an empty suffix fails. On failure *type
// keeps the value the caller gave it.
bool TypeOf(const std::string& text, uint32_t* type) {
    for (const Suffix& s : kSuffixes) {
        if (text == s.text) {
            *type = s.type;
            return true;
        }
    }
    return false;
}

// Mnemonics without an operand beyond the type, by name: opcode.
const std::map<std::string, uint32_t> kSimple = {
    {"popz", VM_OP_POPZ}, {"ret", VM_OP_RET}, {"exit", VM_OP_EXIT},
};
// Arithmetic, comparison and conversion by name: opcode. Two types are
// type 1 (the right operand, or conv's source) then type 2; an immediate may
// follow (shr's 0x8000), set takes its kind by name.
const std::map<std::string, uint32_t> kOperators = {
    {"conv", VM_OP_CONV}, {"mul", VM_OP_MUL}, {"div", VM_OP_DIV}, {"rem", VM_OP_REM}, {"mod", VM_OP_MOD},
    {"add", VM_OP_ADD},   {"sub", VM_OP_SUB}, {"and", VM_OP_AND}, {"or", VM_OP_OR},   {"xor", VM_OP_XOR},
    {"neg", VM_OP_NEG},   {"not", VM_OP_NOT}, {"shl", VM_OP_SHL}, {"shr", VM_OP_SHR}, {"set", VM_OP_SET},
};
// Assemble shifts the kind left by 8, so it lands in the second byte of the immediate.
const std::map<std::string, uint32_t> kCompareKinds = {
    {"lt", VM_CMP_LT}, {"le", VM_CMP_LE}, {"eq", VM_CMP_EQ}, {"ne", VM_CMP_NE}, {"ge", VM_CMP_GE}, {"gt", VM_CMP_GT},
};
// These names count as branches when written without a type suffix; Assemble checks for exactly
// one part.
const std::map<std::string, uint32_t> kBranches = {
    {"b", VM_OP_B}, {"bt", VM_OP_BT}, {"bf", VM_OP_BF}, {"pushenv", VM_OP_PUSHENV}, {"popenv", VM_OP_POPENV},
};

// The break extensions by name: their sub-operation.
const std::map<std::string, int32_t> kBreakOps = {
    {"chkindex", VM_BREAK_CHKINDEX},     {"pushaf", VM_BREAK_PUSHAF},       {"popaf", VM_BREAK_POPAF},
    {"pushac", VM_BREAK_PUSHAC},         {"setowner", VM_BREAK_SETOWNER},   {"isstaticok", VM_BREAK_ISSTATICOK},
    {"setstatic", VM_BREAK_SETSTATIC},   {"savearef", VM_BREAK_SAVEAREF},   {"restorearef", VM_BREAK_RESTOREAREF},
    {"isnullish", VM_BREAK_ISNULLISH},   {"pushref", VM_BREAK_PUSHREF},
};

// Lowest byte first: 0x11223344 is stored as 44 33 22 11. The later patches copy whole words with
// memcpy, which matches this order on a little-endian host.
void Emit32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Instructions whose operand is a variable reference, by mnemonic.
const std::map<std::string, uint32_t> kVariableOps = {
    {"pop", VM_OP_POP}, {"pushloc", VM_OP_PUSH_LOCAL}, {"pushglb", VM_OP_PUSH_GLOBAL}, {"pushbltn", VM_OP_PUSH_BUILTIN},
};

// "name [kind] [index] [stack] [hint] [id]" after a variable instruction:
// the kind goes in the immediate unless "stack" pops it; "index" pops an
// array index, "hint" sets the array hint, "id" names an instance id.
bool EmitVariable(Assembled& out, uint32_t word, std::istream& fields) {
    std::string name;
    if (!(fields >> name)) return false;
    int32_t kind = VM_KIND_SELF;
    // A plain "hp -1" has no index and carries its kind in the immediate. The words "index" and
    // "stack" each clear one of these two bits.
    uint32_t bits = VM_VARREF_NO_INDEX | VM_VARREF_KIND_IMMEDIATE;
    std::string field;
    while (fields >> field) {
        if (field == "index") {
            bits &= ~VM_VARREF_NO_INDEX;
        } else if (field == "stack") {
            bits &= ~VM_VARREF_KIND_IMMEDIATE;
        } else if (field == "hint") {
            bits |= VM_VARREF_ARRAY_HINT;
        } else if (field == "id") {
            bits |= VM_VARREF_INSTANCE_ID;
        } else {
            // A word that is no known field is read as the kind. Base 0 accepts both -1 and 0x
            // notation.
            kind = int32_t(std::strtol(field.c_str(), nullptr, 0));
        }
    }
    // Recorded before the two words are emitted, so the offset is that of the instruction; the
    // reference word sits 4 bytes further, where ResolveVariables patches it.
    out.variables.push_back({name, uint32_t(out.bytes.size()), kind});
    // The mask keeps a negative kind out of the opcode and type bits: -1 becomes 0xFFFF.
    Emit32(out.bytes, word | (uint32_t(kind) & 0xFFFF));
    Emit32(out.bytes, bits);
    return true;
}

// Gives at least one part, so parts[0] and parts.back() exist for the caller. "push.i.e" gives
// push, i and e; "push." gives push and an empty part, which TypeOf refuses.
std::vector<std::string> Split(const std::string& mnemonic) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : mnemonic) {
        if (c == '.') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

}  // namespace

Assembled Assemble(const std::string& source) {
    Assembled out;
    // A branch may name a label further down, so its place is kept here until the whole source has
    // been read.
    struct Fixup {
        size_t at;      // the word's offset
        std::string label;
        int line;
        uint32_t flags;  // bits kept beside the offset (pushenv's struct form)
    };
    std::vector<Fixup> fixups;
    std::map<std::string, uint32_t>& labels = out.labels;
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    // Keeps the first error. It reads number by reference, so the label pass can set the line to
    // report. In "return fail(...), out" the comma runs fail first, and the result returned then
    // holds the error.
    auto fail = [&](const std::string& why) {
        if (out.error.empty()) out.error = "line " + std::to_string(number) + ": " + why;
    };
    while (std::getline(lines, line) && out.error.empty()) {
        ++number;
        // The cut comes before any parsing, so a string operand cannot contain a semicolon.
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line.resize(comment);
        std::istringstream words(line);
        std::string mnemonic;
        if (!(words >> mnemonic)) continue;
        // A label stands for the offset of the next word emitted. The rest of its line is not
        // read.
        if (mnemonic.back() == ':') {
            labels[mnemonic.substr(0, mnemonic.size() - 1)] = uint32_t(out.bytes.size());
            continue;
        }
        if (mnemonic == "source") {
            // Read as 64 bits so that an index above INT32_MAX can be seen and refused before it
            // is narrowed.
            int64_t index = -1;
            if (!(words >> index) || index < 0 || index > INT32_MAX) return fail("source needs a character index"), out;
            // Each source line adds two entries, offset then index, and readers of the table rely
            // on that pairing.
            out.lines.push_back(int32_t(out.bytes.size()));
            out.lines.push_back(int32_t(index));
            continue;
        }
        // Takes as many words as the line holds. Base 0 lets the raw instruction be hexadecimal
        // and its operand decimal.
        if (mnemonic == "word") {
            std::string value;
            while (words >> value) Emit32(out.bytes, uint32_t(std::strtoull(value.c_str(), nullptr, 0)));
            continue;
        }
        const std::vector<std::string> parts = Split(mnemonic);
        if (kBranches.count(parts[0]) && parts.size() == 1) {
            std::string label;
            if (!(words >> label)) return fail("a branch needs a label"), out;
            // "exit" is reserved after popenv, so a label of that name can be reached by the other
            // branches but not by this one.
            if (parts[0] == "popenv" && label == "exit") {
                // The early exit: type byte 0xF0, no offset.
                Emit32(out.bytes, VM_OP_POPENV << 24 | 0xF00000u);
                continue;
            }
            std::string form;
            // The second word is read for pushenv alone, because the test on the mnemonic comes
            // first.
            const uint32_t flags = parts[0] == "pushenv" && (words >> form) && form == "struct" ? VM_PUSHENV_STRUCT_BIT : 0;
            // Taken before the word is emitted, so the fixup holds the offset of the branch word
            // itself, from which the distance is counted.
            fixups.push_back({out.bytes.size(), label, number, flags});
            Emit32(out.bytes, kBranches.at(parts[0]) << 24);
            continue;
        }
        // The sub-operation goes in the low 16 bits of a VM_OP_BREAK word, and the suffix decides
        // whether an operand follows.
        if (const auto found = kBreakOps.find(parts[0]); found != kBreakOps.end() && parts.size() == 2) {
            uint32_t type = 0;
            if (!TypeOf(parts[1], &type)) return fail("no type in " + mnemonic), out;
            Emit32(out.bytes, VM_MakeWord(VM_OP_BREAK, type, 0, uint32_t(found->second) & 0xFFFF));
            // A missing value leaves the string empty, which strtoul reads as 0, so the operand
            // word is emitted either way and the code keeps its length.
            if (VM_OperandSize(type) == 4) {
                std::string value;
                words >> value;
                Emit32(out.bytes, uint32_t(std::strtoul(value.c_str(), nullptr, 0)));
            } else if (VM_OperandSize(type) == 8) {
                // An 8-byte operand is written as zeros to fill its space; a value on the line is
                // not read.
                Emit32(out.bytes, 0);
                Emit32(out.bytes, 0);
            }
            continue;
        }
        uint32_t type1 = 0, type2 = 0;
        // Looks up the last suffix first, which covers one-type and two-type mnemonics alike. For
        // conv.i.v type1 is briefly v; the three-part case below replaces it with i and puts v in
        // type2.
        if (parts.size() < 2 || !TypeOf(parts.back(), &type1)) return fail("no type in " + mnemonic), out;
        // Must come before the three-part case, while type1 still holds the last suffix. After it
        // type1 would be i and this form would no longer be recognised.
        if (parts[0] == "push" && parts.size() == 3 && parts[1] == "i" && type1 == VM_TYPE_IMMEDIATE) {
            int32_t value = 0;
            words >> value;
            Emit32(out.bytes, VM_MakeWord(VM_OP_PUSHI, type1, 0, uint32_t(value)));
            continue;
        }
        if (parts.size() == 3 && !TypeOf(parts[1], &type1)) return fail("bad type in " + mnemonic), out;
        // The result needs no check, because parts[2] is parts.back(), which was already looked up
        // successfully.
        if (parts.size() == 3) TypeOf(parts[2], &type2);
        if (kSimple.count(parts[0])) {
            Emit32(out.bytes, VM_MakeWord(kSimple.at(parts[0]), type1, type2, 0));
            continue;
        }
        if (kOperators.count(parts[0])) {
            std::string immediate;
            // Stays 0 when nothing follows the types, as in add.i.v.
            uint32_t low = 0;
            if (words >> immediate) {
                if (parts[0] == "set") {
                    if (!kCompareKinds.count(immediate)) return fail("no comparison kind " + immediate), out;
                    low = kCompareKinds.at(immediate) << 8;
                } else {
                    low = uint32_t(std::strtoul(immediate.c_str(), nullptr, 0));
                }
            }
            Emit32(out.bytes, VM_MakeWord(kOperators.at(parts[0]), type1, type2, low));
            continue;
        }
        if (parts[0] == "push") {
            std::string value;
            // Takes the rest of the line so that a string may contain spaces. Trailing blanks are
            // kept as well, so a closing quote must be the last character before the line's end or
            // its comment.
            std::getline(words >> std::ws, value);
            // The value lives inside the instruction word, so no operand word follows.
            if (type1 == VM_TYPE_IMMEDIATE) {
                Emit32(out.bytes, VM_MakeWord(VM_OP_PUSH, type1, 0, uint32_t(std::atoi(value.c_str()))));
                continue;
            }
            if (type1 == VM_TYPE_VARIABLE) {
                std::istringstream fields(value);
                if (!EmitVariable(out, VM_MakeWord(VM_OP_PUSH, type1, 0, 0), fields)) {
                    return fail("push.v needs a variable name"), out;
                }
                continue;
            }
            // From here the operand follows the instruction in one or two words, depending on the
            // type.
            Emit32(out.bytes, VM_MakeWord(VM_OP_PUSH, type1, 0, 0));
            switch (type1) {
                case VM_TYPE_DOUBLE: {
                    const double d = std::strtod(value.c_str(), nullptr);
                    uint64_t bits;
                    // Copies the bit pattern rather than converting the number. 1.5 is
                    // 0x3FF8000000000000, so the low word 0 goes out first and then 0x3FF80000.
                    std::memcpy(&bits, &d, 8);
                    Emit32(out.bytes, uint32_t(bits));
                    Emit32(out.bytes, uint32_t(bits >> 32));
                    break;
                }
                case VM_TYPE_FLOAT: {
                    const float f = std::strtof(value.c_str(), nullptr);
                    uint32_t bits;
                    std::memcpy(&bits, &f, 4);
                    Emit32(out.bytes, bits);
                    break;
                }
                case VM_TYPE_INT64: {
                    const uint64_t bits = uint64_t(std::strtoll(value.c_str(), nullptr, 0));
                    Emit32(out.bytes, uint32_t(bits));
                    Emit32(out.bytes, uint32_t(bits >> 32));
                    break;
                }
                case VM_TYPE_INT32: Emit32(out.bytes, uint32_t(std::strtol(value.c_str(), nullptr, 0))); break;
                case VM_TYPE_BOOL: Emit32(out.bytes, value == "true" || value == "1" ? 1 : 0); break;
                case VM_TYPE_STRING: {
                    // The length test comes first: it protects front() and back() on an empty
                    // value and rejects a lone quote, which would pass as both ends.
                    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
                        return fail("a string is written in double quotes"), out;
                    }
                    // The instruction is already out, so this offset is that of the zero operand
                    // below, unlike a variable use, which records its instruction. The text
                    // between the outer quotes is taken as it stands, without escapes.
                    out.strings.push_back({value.substr(1, value.size() - 2), uint32_t(out.bytes.size()), -1});
                    Emit32(out.bytes, 0);
                    break;
                }
                default: return fail("push cannot take " + mnemonic), out;
            }
            continue;
        }
        // Must precede the variable instructions: "pop" is listed there too, and pop.e.v 0x0004
        // would have its number taken for a variable name.
        if (parts[0] == "dup" || (parts[0] == "pop" && type1 == VM_TYPE_IMMEDIATE)) {
            // dup.t imm, pop.e.t imm: the immediate as it stands.
            std::string immediate;
            words >> immediate;
            const uint32_t opcode = parts[0] == "dup" ? VM_OP_DUP : VM_OP_POP;
            Emit32(out.bytes, VM_MakeWord(opcode, type1, type2, uint32_t(std::strtol(immediate.c_str(), nullptr, 0))));
            continue;
        }
        if (kVariableOps.count(parts[0])) {
            // pop.v.v name kind ... (type 1 the first suffix, type 2 the
            // second); pushloc.v, pushglb.v and pushbltn.v name.
            if (!EmitVariable(out, VM_MakeWord(kVariableOps.at(parts[0]), type1, type2, 0), words)) {
                return fail(mnemonic + " needs a variable name"), out;
            }
            continue;
        }
        if (parts[0] == "call" && type1 == VM_TYPE_VARIABLE) {
            int32_t argc = 0;
            if (!(words >> argc)) return fail("call.v needs an argument count"), out;
            Emit32(out.bytes, VM_MakeWord(VM_OP_CALLV, type1, 0, uint32_t(argc)));
            continue;
        }
        // The argument count goes in the instruction and the function in the word after it.
        if (parts[0] == "call" && type1 == VM_TYPE_INT32) {
            std::string callee;
            int32_t argc = 0;
            if (!(words >> callee >> argc)) return fail("call.i needs a function and an argument count"), out;
            Emit32(out.bytes, VM_MakeWord(VM_OP_CALL, type1, 0, uint32_t(argc)));
            // An id is written directly and leaves no function use for the data builder to
            // resolve. This is the form WithFunctionIds produces.
            if (callee[0] == '#') {
                Emit32(out.bytes, uint32_t(std::atoi(callee.c_str() + 1)));
            } else {
                // As with strings, the offset is that of the operand word that will receive the
                // function.
                out.functions.push_back({callee, uint32_t(out.bytes.size()), -1});
                Emit32(out.bytes, 0);
            }
            continue;
        }
        // Reached by a mnemonic with a valid type that none of the cases above accepted.
        return fail("unknown mnemonic " + mnemonic), out;
    }
    for (const Fixup& f : fixups) {
        const auto found = labels.find(f.label);
        if (found == labels.end()) {
            // The reading loop left number at the last line; the message should name the line of
            // the branch.
            number = f.line;
            fail("no label " + f.label);
            break;
        }
        // The distance is in words from the branch itself: a branch at 12 to a label at 4 gives (4
        // - 12) / 4 = -2. The casts come before the subtraction, as an unsigned difference would
        // wrap on backward jumps.
        const int32_t words = (int32_t(found->second) - int32_t(f.at)) / 4;
        uint32_t word;
        std::memcpy(&word, &out.bytes[f.at], 4);
        // The word is rebuilt from its opcode and distance, so the flags have to be added again
        // afterwards.
        word = VM_MakeBranch(word >> 24, words) | f.flags;
        std::memcpy(&out.bytes[f.at], &word, 4);
    }
    return out;
}

// Copies the bytes and the three use lists. The error is not carried over, so a caller checks it
// before building an entry.
databuild::CodeEntryDescription EntryOf(const std::string& name, const Assembled& code, int32_t argumentCount,
                                        int32_t localsCount) {
    databuild::CodeEntryDescription entry;
    entry.name = name;
    entry.bytes = code.bytes;
    entry.functions = code.functions;
    entry.variables = code.variables;
    entry.strings = code.strings;
    entry.argumentCount = argumentCount;
    entry.localsCount = localsCount;
    return entry;
}

databuild::DebugCodeDescription DebugEntryOf(const Assembled& code, const std::string& source) {
    databuild::DebugCodeDescription entry;
    entry.lines = code.lines;
    entry.source = source;
    return entry;
}

std::string WithFunctionIds(std::string source, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        int32_t id = -1;
        Function_FindByName(name, &id);
        const std::string from = std::string(" ") + name + " ";
        // The blanks around the name keep it from matching inside a longer one. The replacement
        // keeps both blanks, so "call.i name 2" still splits into three words and a neighbouring
        // name can still match.
        for (size_t at = source.find(from); at != std::string::npos; at = source.find(from)) {
            source.replace(at, from.size(), " #" + std::to_string(id) + " ");
        }
    }
    return source;
}

// Run it after Assemble and before MakeCode, which copies the bytes. slotOf is asked once per use,
// so it must give the same slot each time for the same name.
void ResolveVariables(Assembled& code, const std::function<int32_t(const std::string&)>& slotOf) {
    for (const databuild::CodeUse& use : code.variables) {
        uint32_t bits;
        std::memcpy(&bits, &code.bytes[use.offset + 4], 4);
        // Replaces the slot bits and leaves the flags EmitVariable set, such as the array hint.
        bits = (bits & ~VM_VARREF_SLOT_MASK) | (uint32_t(slotOf(use.name)) & VM_VARREF_SLOT_MASK);
        std::memcpy(&code.bytes[use.offset + 4], &bits, 4);
    }
}

std::unique_ptr<CCode> MakeCode(const std::string& name, const std::vector<uint8_t>& bytes, int32_t argumentCount,
                                int32_t localsCount) {
    auto code = std::make_unique<CCode>(-1, 0);
    // The extra byte keeps the request above zero for empty code. The buffer below is still given
    // the true size.
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size() + 1, __FILE__, __LINE__, false));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    code->byteCode = new VMBuffer(copy, int32_t(bytes.size()), true);
    // Entries keep a pointer to their name: the names live for the process.
    static std::set<std::string> names;
    // A std::set does not move its elements when it grows, so earlier name pointers stay valid. A
    // repeated name yields the pointer already stored.
    code->name = names.insert(name).first->c_str();
    code->argumentCount = argumentCount;
    code->localsCount = localsCount;
    return code;
}

}  // namespace bytecode_test
