// The CODE, FUNC and VARI readers. Every offset, count and occurrence link the
// file gives is checked against the CODE chunk before a byte of it is
// written; occurrence chains run strictly forward and all of them together
// patch at most one word per word of byte code, so a load costs time linear
// in the chunks.
#include "runner/gamedata/game_code.h"

#include "runner/core/load_budget.h"
#include "runner/gamedata/debug_info.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/byte_code_source.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_exec.h"

namespace {

struct CodeChunkState {
    bool seen = false;
    uint32_t start = 0;  // file offset of the chunk data
    uint32_t size = 0;
    uint32_t count = 0;
    // Occurrence words patched so far by FUNC and VARI together.
    uint64_t patched = 0;
};
CodeChunkState g_code;

void WriteLE32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// The data is the runner's own loaded copy: the fix-ups write into it.
uint8_t* Writable(GameDataFile& file, uint32_t offset) { return const_cast<uint8_t*>(file.Data()) + offset; }

const char* StringAt(int32_t index) { return GameFile_GetString(index); }

// Walks an occurrence chain of count uses from first (a file offset): patch
// (word address) rewrites each use and answers the distance to the next one.
// Each use must lie in the CODE chunk with room for the words patch reads
// (span bytes from the use), and every step must move forward.
template <typename Patch>
bool WalkChain(GameDataFile& file, const char* tag, const char* name, uint32_t count, uint32_t first, uint32_t span,
               Patch patch) {
    if (count == 0) return true;
    const uint64_t words = g_code.size / 4;
    // The CODE chunk noted must be this file's.
    if (!g_code.seen || !file.Contains(g_code.start, g_code.size) || count > words ||
        g_code.patched + count > words) {
        return file.Fail("%s chunk: %s: %u uses, more than the byte code holds", tag, name, count);
    }
    uint64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (at < g_code.start || at + span > uint64_t(g_code.start) + g_code.size) {
            return file.Fail("%s chunk: %s: use %u at %llu lies outside the byte code", tag, name, i,
                             (unsigned long long)at);
        }
        const int64_t distance = patch(Writable(file, uint32_t(at)));
        if (i + 1 < count && distance <= 0) {
            return file.Fail("%s chunk: %s: the use list does not run forward at use %u", tag, name, i);
        }
        at = uint64_t(int64_t(at) + distance);
    }
    g_code.patched += count;
    return true;
}

int64_t SignExtend(uint32_t value, int bits) {
    return int64_t(int32_t(value << (32 - bits)) >> (32 - bits));
}

}  // namespace

bool GameFile_PreScanCODE(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    g_pStartupConsole->Output("Code_Load()\n");
    ChunkReader r(file, ChunkTag("CODE"), chunk, size);
    uint32_t count = 0;
    if (!r.U32(0, &count) || !r.Fits(4, count, 4, "entry table")) return false;
    g_code = CodeChunkState{};
    g_code.seen = true;
    g_code.start = uint32_t(chunk - file.Data());
    g_code.size = size;
    g_code.count = count;
    ByteCode_SetSource(nullptr);
    if (VM_NativeBuild()) return true;
    ByteCodeSource source;
    source.file = file.Data();
    source.fileSize = file.Size();
    source.textEnd = file.TextEnd();
    source.chunk = chunk;
    source.chunkSize = size;
    source.count = count;
    source.version = file.version;
    source.stringAt = StringAt;
    source.lineTableAt = DebugInfo_GetLineTable;
    source.sourceTextAt = DebugInfo_GetScriptText;
    for (uint32_t i = 0; i < count; ++i) {
        ByteCodeEntry entry;
        const char* error = nullptr;
        if (!ByteCode_ReadEntry(source, i, &entry, &error)) return r.Fail("entry %u: %s", i, error);
    }
    ByteCode_SetSource(&source);
    return true;
}

bool VARI_Load(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    g_pStartupConsole->Output("VARI_Load()\n");
    ChunkReader r(file, ChunkTag("VARI"), chunk, size);
    const bool newFormat = file.version >= 15;
    uint32_t at = 0;
    if (newFormat) {
        if (size < 32) return true;
        uint32_t globals = 0, instances = 0, maxLocals = 0;
        r.U32(0, &globals);
        r.U32(4, &instances);
        r.U32(8, &maxLocals);
        if (instances == 0) instances = 2;
        // Counts size tables: none may promise more names than the chunk holds.
        const uint32_t entries = (size - 12) / 20;
        if (globals > entries || instances > entries + 2 || maxLocals > 0xFFFFu) {
            return r.Fail("variable counts %u, %u, %u do not fit the chunk", globals, instances, maxLocals);
        }
        Code_Variable_SetCounts(int32_t(globals), int32_t(instances));
        Code_Variable_Init(int32_t(globals), int32_t(entries), int32_t(maxLocals));
        at = 12;
    } else if (!Code_Variable_TablesReady()) {
        Code_Variable_Init(0, int32_t(size / 12), 0);
    }
    const uint32_t entrySize = newFormat ? 20 : 12;
    // Each name is hashed and kept: entries that all name one long text
    // would cost its length once each, so the names come out of a budget.
    LoadBudget budget(2 * uint64_t(file.Size()));
    for (; size - at >= entrySize; at += entrySize) {
        const uint8_t* e = chunk + at;
        const uint32_t nameOffset = ReadLE32(e);
        if (newFormat && nameOffset == 0) break;
        const char* name = nullptr;
        if (!r.Text(at, &name)) return false;
        if (!name) return r.Fail("variable at %u has no name", at);
        if (!budget.TakeText(name)) return r.Fail("variable names longer than the file allows");
        const int32_t slot = newFormat ? Code_Variable_FindOrAdd(name) : Code_Variable_ResolveLinkName(name);
        if (slot < 0) return file.Fail("Error on load\nUnable to find variable %s\n", name);
        const uint32_t uses = ReadLE32(e + (newFormat ? 12 : 4));
        const uint32_t first = ReadLE32(e + (newFormat ? 16 : 8));
        const int distanceBits = newFormat ? 28 : 29;
        if (!WalkChain(file, "VARI", name, uses, first, 8, [slot, distanceBits](uint8_t* p) {
                const uint32_t old = ReadLE32(p + 4);
                WriteLE32(p + 4, (old & 0xF8000000u) | (uint32_t(slot) & 0x07FFFFFFu));
                return SignExtend(old & ((1u << distanceBits) - 1), distanceBits);
            })) {
            return false;
        }
    }
    Code_Variable_KeepForLink();
    return true;
}

bool GameFile_LoadFUNC(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    ChunkReader r(file, ChunkTag("FUNC"), chunk, size);
    const bool newFormat = file.version >= 15;
    uint32_t count = size / 12;
    uint32_t at = 0;
    if (newFormat) {
        if (!r.U32(0, &count) || !r.Fits(4, count, 12, "function list")) return false;
        at = 4;
    }
    LoadBudget budget(2 * uint64_t(file.Size()));
    for (uint32_t i = 0; i < count; ++i, at += 12) {
        const char* name = nullptr;
        if (!r.Text(at, &name)) return false;
        if (!budget.TakeText(name)) return r.Fail("function names longer than the file allows");
        int32_t index = -1;
        if (!name || !Function_FindByName(name, &index) || index < 0) {
            return file.Fail("Error on load\nUnable to find function %s\n", name ? name : "");
        }
        const uint32_t uses = ReadLE32(chunk + at + 4);
        const uint32_t first = ReadLE32(chunk + at + 8);
        const bool ok = newFormat ? WalkChain(file, "FUNC", name, uses, first, 4, [index, &file](uint8_t* p) {
            const uint32_t distance = ReadLE32(p);
            // A function reference (pushref) carries the reference kind with the index.
            const bool reference = p - file.Data() >= 4 && (ReadLE32(p - 4) & 0xFFFF) == 0xFFF5;
            WriteLE32(p, reference ? uint32_t(index) | 0x5000000u : uint32_t(index));
            return int64_t(int32_t(distance));
        })
                                  : WalkChain(file, "FUNC", name, uses, first, 8, [index](uint8_t* p) {
                                        const uint32_t distance = ReadLE32(p + 4);
                                        WriteLE32(p + 4, uint32_t(index));
                                        return int64_t(int32_t(distance));
                                    });
        if (!ok) return false;
    }
    return true;
}

bool GameFile_FixUpCODE(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    const ByteCodeSource* source = ByteCode_Source();
    if (!source || source->chunk != chunk || file.version >= 15) return true;
    uint64_t remapped = 0;
    for (uint32_t i = 0; i < source->count; ++i) {
        ByteCodeEntry entry;
        const char* error = nullptr;
        if (!ByteCode_ReadEntry(*source, i, &entry, &error)) return file.Fail("CODE chunk: entry %u: %s", i, error);
        remapped += entry.length;
        if (remapped > size) return file.Fail("CODE chunk: entries overlap");
        auto* bytes = const_cast<uint8_t*>(entry.bytes);
        for (uint32_t pos = 0; pos < entry.length;) {
            if (entry.length - pos < 4) return file.Fail("CODE chunk: entry %u: instruction past its end", i);
            const uint32_t word = VM_RemapOldWord(ReadLE32(bytes + pos));
            WriteLE32(bytes + pos, word);
            pos += uint32_t(VM_InstructionLength(word));
        }
    }
    return true;
}

bool GameFile_HasCode() { return g_code.seen; }
uint32_t GameFile_CodeCount() { return g_code.count; }

void GameFile_ForgetCode() {
    g_code = CodeChunkState{};
    Code_Variable_TakeKeptForLink();
    ByteCode_SetSource(nullptr);
}
