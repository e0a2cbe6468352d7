// Reading of the debug side file and the look-ups of its texts. Every table is
// checked against its chunk when read and every text offset against the file
// when looked up.
#include "runner/gamedata/debug_info.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/gamedata/game_data_file.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_buffer.h"
#include "runner/vm/console.h"
#include "runner/vm/source_lines.h"

namespace {

// An offset table {u32 count, u32 offset[count]} inside the side file.
struct OffsetTable {
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
};

struct DebugInfoState {
    std::vector<uint8_t> memory;
    size_t textEnd = 0;  // offsets below this have a terminator after them
    OffsetTable map;     // DBGI: code index to text slot
    OffsetTable texts;   // DBGI: text slot to offset
    OffsetTable scripts;
    OffsetTable instances;
};

DebugInfoState g_debug;

bool ReadTable(ChunkReader& r, uint32_t at, OffsetTable* out) {
    uint32_t count = 0;
    if (!r.U32(at, &count) || !r.Fits(at + 4, count, 4, "offset table")) return false;
    *out = OffsetTable{count, r.Data() + at + 4};
    return true;
}

bool ReadDBGI(ChunkReader& r, DebugInfoState& s) {
    if (!ReadTable(r, 0, &s.map)) return false;
    return ReadTable(r, 4 + 4 * s.map.count, &s.texts);
}

const char* TextAt(uint32_t offset) {
    if (offset == 0 || offset >= g_debug.textEnd) return nullptr;
    return reinterpret_cast<const char*>(g_debug.memory.data() + offset);
}

const char* TableText(const OffsetTable& table, int32_t index) {
    if (index < 0 || uint32_t(index) >= table.count) return nullptr;
    return TextAt(ReadLE32(table.offsets + 4 * size_t(index)));
}

// Walks the side file's chunks and keeps its tables; false (tables dropped)
// when the container or a chunk is bad.
bool ReadTables() {
    GameDataFile file(g_debug.memory.data(), g_debug.memory.size());
    if (!GameData_CheckContainer(file)) {
        g_pDebugConsole->Output("Debug side file ignored: %s\n", file.Error());
        return false;
    }
    ChunkWalk walk(file);
    GameDataChunk chunk;
    while (walk.Next(&chunk)) {
        char tag[5];
        ChunkTag_Text(chunk.tag, tag);
        g_pStartupConsole->Output("Process Chunk: %s   %d\n", tag, int32_t(chunk.size));
        ChunkReader r(file, chunk.tag, chunk.data, chunk.size);
        bool ok = true;
        if (chunk.tag == ChunkTag("DBGI")) {
            ok = ReadDBGI(r, g_debug);
        } else if (chunk.tag == ChunkTag("SCPT")) {
            ok = ReadTable(r, 0, &g_debug.scripts);
        } else if (chunk.tag == ChunkTag("INST")) {
            ok = ReadTable(r, 0, &g_debug.instances);
        }
        if (!ok) break;
    }
    if (file.Failed()) {
        g_pDebugConsole->Output("Debug side file ignored: %s\n", file.Error());
        return false;
    }
    for (size_t i = g_debug.memory.size(); i > 0; --i) {
        if (g_debug.memory[i - 1] == 0) {
            g_debug.textEnd = i;
            break;
        }
    }
    return true;
}

}  // namespace

std::string DebugInfo_PathFor(const char* gameDataPath) {
    if (!gameDataPath) return std::string();
    std::string path(gameDataPath);
    const size_t dot = path.rfind('.');
    const size_t separator = path.find_last_of("/\\");
    // A dot in a folder name is not an extension.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return std::string();
    return path.substr(0, dot) + ".zqdebug";
}

bool DebugInfo_LoadFromMemory(const uint8_t* data, size_t size) {
    DebugInfo_Free();
    if (!data) return false;
    g_debug.memory.assign(data, data + size);
    if (ReadTables()) return true;
    DebugInfo_Free();
    return false;
}

bool DebugInfo_Load(const char* gameDataPath) {
    DebugInfo_Free();
    const std::string path = DebugInfo_PathFor(gameDataPath);
    if (path.empty()) return false;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes.insert(bytes.end(), block, block + got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return false;
    return DebugInfo_LoadFromMemory(bytes.data(), bytes.size());
}

const char* DebugInfo_GetText(int32_t codeIndex) {
    if (codeIndex < 0 || uint32_t(codeIndex) >= g_debug.map.count) return nullptr;
    const uint32_t slot = ReadLE32(g_debug.map.offsets + 4 * size_t(codeIndex));
    if (slot >= g_debug.texts.count) return nullptr;
    return TextAt(ReadLE32(g_debug.texts.offsets + 4 * size_t(slot)));
}

const uint8_t* DebugInfo_GetLineTable(int32_t codeIndex, int32_t* size) {
    *size = 0;
    if (codeIndex < 0 || uint32_t(codeIndex) >= g_debug.map.count) return nullptr;
    const uint32_t slot = ReadLE32(g_debug.map.offsets + 4 * size_t(codeIndex));
    if (slot >= g_debug.texts.count) return nullptr;
    const uint32_t offset = ReadLE32(g_debug.texts.offsets + 4 * size_t(slot));
    const size_t fileSize = g_debug.memory.size();
    if (offset == 0 || offset >= fileSize || fileSize - offset < 4) return nullptr;
    // The count is the file's word: the table must fit in what follows it.
    const int32_t n = int32_t(ReadLE32(g_debug.memory.data() + offset));
    if (n < 0 || uint64_t(n) > (fileSize - offset - 4) / 4) return nullptr;
    *size = int32_t(4 + 4 * int64_t(n));
    return g_debug.memory.data() + offset;
}

const char* DebugInfo_GetScriptText(int32_t index) { return TableText(g_debug.scripts, index); }
const char* DebugInfo_GetInstanceText(int32_t index) { return TableText(g_debug.instances, index); }

const uint8_t* DebugInfo_Bytes(size_t* size) {
    *size = g_debug.memory.size();
    return g_debug.memory.empty() ? nullptr : g_debug.memory.data();
}

uint64_t DebugInfo_CodeAddress(const CCode* code) {
    if (code == nullptr || code->byteCode == nullptr) return 0;
    return uint64_t(reinterpret_cast<uintptr_t>(code->byteCode->bytes));
}

void DebugInfo_Free() {
    // The line tables were built over texts that go with the file.
    SourceLines_Forget();
    g_debug = DebugInfoState{};
}
