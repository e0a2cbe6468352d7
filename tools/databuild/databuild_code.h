// The byte code of a game-data file: the CODE chunk (entries over assembled
// byte code), FUNC (the functions it calls, each with the chain of its call
// sites) and VARI (the variables it names, each with the chain of its uses).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace databuild {

class ChunkBuilder;
class ContainerWriter;

// A place in an entry's byte code that names something by name: a function
// (the offset of the call's operand word), a variable (the offset of the
// instruction whose operand is the variable reference) or a string (the
// offset of the push.s operand, which gets the string-table index).
struct CodeUse {
    std::string name;
    uint32_t offset = 0;
    int32_t instanceKind = -1;  // variables: the kind written with the VARI entry
};

// One CODE entry. An entry whose sharedWith names an earlier entry has no
// bytes of its own: it runs that entry's bytes from entryOffset.
struct CodeEntryDescription {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t localsCount = 0;
    int32_t argumentCount = 0;
    uint32_t flags = 0;  // bit 0 the Arguments object, 1 keeps Locals, 2 no Locals
    int32_t sharedWith = -1;
    uint32_t entryOffset = 0;
    std::vector<CodeUse> functions;
    std::vector<CodeUse> variables;
    std::vector<CodeUse> strings;
};

// The three chunks; FUNC and VARI list each name once, in first-use order.
struct ByteCodeDescription {
    std::vector<CodeEntryDescription> entries;
    uint32_t globalCount = 0;    // VARI's counts
    uint32_t instanceCount = 0;  // 0 reads as 2
    uint32_t maxLocals = 0;
};

// Where the CODE writer placed each entry's bytes (local offsets of the chunk).
struct CodeLayout {
    std::vector<uint32_t> bytesAt;
};

// Format 15 and up: {count, entry offsets}, then the 20-byte entry heads,
// then the bytes of each entry (4-aligned), with every use chain laid into
// the words it links and every string use given its string-table index.
CodeLayout WriteCode(ContainerWriter& writer, ChunkBuilder& chunk, const ByteCodeDescription& code);
// {count, count × {name, uses, first use}}; first use is a file offset into CODE.
void WriteFunctions(ChunkBuilder& chunk, const ByteCodeDescription& code, const ChunkBuilder& codeChunk,
                    const CodeLayout& layout);
// {globals, instances, max locals, 20-byte entries {name, kind, id, uses, first use}}.
void WriteVariables(ChunkBuilder& chunk, const ByteCodeDescription& code, const ChunkBuilder& codeChunk,
                    const CodeLayout& layout);

}  // namespace databuild
