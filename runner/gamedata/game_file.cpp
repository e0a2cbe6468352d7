// The game-data state, the pre-scan, and the readers of the small chunks that
// only keep lists (STRG, GLOB, VNEN, FEAT, TPAG) and of the header.
#include "runner/gamedata/game_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ini.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/debug_info.h"
#include "runner/gamedata/game_code.h"
#include "runner/vm/console.h"

namespace {

// Holds one loaded game in a single global state: its bytes, the parsed header, and the lists and
// pointers the chunk readers leave behind. Strings, feature names and texture pages are pointers
// into the loaded bytes, not copies, so they are good only as long as that block. The pre-scan
// takes strings, extensions and header in file order and holds the byte-code chunks back until the
// walk is over, because reading them depends on the format. Freeing resets the whole state, while
// the hooks and the first path sit outside it and survive.
struct GameFileState {
    uint8_t* memory = nullptr;
    size_t size = 0;
    GameHeader header;
    // String offsets count from here. It comes from the view given to the STRG reader, which need
    // not be the block in memory.
    const uint8_t* stringBase = nullptr;  // start of the data the pre-scan read
    uint32_t stringCount = 0;
    // Points at the first offset, just past the count word.
    const uint8_t* stringTable = nullptr;
    std::vector<uint32_t> globalScripts;
    std::vector<uint32_t> gameEndCode;
    std::vector<const char*> features;
    const uint8_t* texturePages = nullptr;
    uint32_t texturePagesSize = 0;
    std::unique_ptr<IniFile> ini;
    // Owned here and released with MemoryManager_Free, so it must come from that allocator.
    GameDescriptor* descriptor = nullptr;
    std::string path;
    std::string error;
};

GameFileState g_game;
GameFileHooks g_hooks;
std::string g_firstPath;  // lives for the process, across passes

// Stand-ins for services of later subsystems; each later task replaces its call.
void PathsAndTimelinesFreePending() {}

// A {u32 count, u32 values[count]} chunk into list.
bool ReadWordList(const uint8_t* chunk, uint32_t size, GameDataFile& file, uint32_t tag,
                  std::vector<uint32_t>* list) {
    ChunkReader r(file, tag, chunk, size);
    uint32_t count = 0;
    // The count is checked against the chunk before the resize, so a corrupt one cannot ask for a
    // huge list. On failure the old list stays as it was.
    if (!r.U32(0, &count) || !r.Fits(4, count, 4, "list")) return false;
    list->resize(count);
    for (uint32_t i = 0; i < count; ++i) (*list)[i] = ReadLE32(chunk + 4 + 4 * i);
    return true;
}

bool IsHeaderTag(uint32_t tag) {
    return tag == ChunkTag("GEN8") || tag == ChunkTag("GEN7") || tag == ChunkTag("GENL");
}

}  // namespace

bool GameFile_SetMemory(const void* data, size_t size) {
    // The old block goes before the copy is made, so data must not point into it. If the
    // allocation then fails, no game data is held.
    MemoryManager_Free(g_game.memory);
    g_game.memory = nullptr;
    g_game.size = 0;
    // One spare byte so that an empty file still has a block.
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(size + 1, __FILE__, __LINE__, true));
    if (!copy) return false;
    // With size 0 the source may be null, which memcpy must not be given.
    if (size > 0) std::memcpy(copy, data, size);
    g_game.memory = copy;
    g_game.size = size;
    return true;
}

void GameFile_TakeMemory(uint8_t* block, size_t size) {
    // The held block is freed first, so the new one must be a different block.
    MemoryManager_Free(g_game.memory);
    g_game.memory = block;
    g_game.size = size;
}

const uint8_t* GameFile_Data() { return g_game.memory; }
size_t GameFile_Size() { return g_game.size; }

void GameFile_SetHooks(const GameFileHooks& hooks) { g_hooks = hooks; }
const GameFileHooks& GameFile_Hooks() { return g_hooks; }

bool GameFile_PreScan(const uint8_t* data, size_t size) {
    GameFile_ClearError();
    GameDataFile file(data, size);
    if (!GameData_CheckContainer(file)) {
        GameFile_ReportError(file);
        // Repeats the container's size test to single out this one fault, which is raised as an
        // error besides being reported. The check for 8 bytes comes first because the size field
        // is read from bytes 4 to 7.
        if (size >= 8 && uint64_t(ReadLE32(data + 4)) + 8 != size) {
            Core_RaiseError("Error attempting to load wad file with unexpected size %zu szFORM %u\n", size,
                            ReadLE32(data + 4));
        }
        return false;
    }
    ChunkWalk walk(file);
    GameDataChunk chunk;
    bool builtinsRegistered = false;
    // Done before the walk so that a file without a CODE chunk does not keep the entries of an
    // earlier one.
    GameFile_ForgetCode();
    // The byte-code chunks are read once the header has given the format.
    GameDataChunk code{}, variables{};
    while (walk.Next(&chunk)) {
        // Empty chunks are passed over whatever their tag, so an empty header neither fails nor
        // registers the built-ins.
        if (chunk.size == 0) continue;
        if (chunk.tag == ChunkTag("STRG")) {
            g_pStartupConsole->Output("ID_STRG\n");
            GameFile_LoadSTRG(chunk.data, chunk.size, file);
        } else if (chunk.tag == ChunkTag("EXTN")) {
            if (g_hooks.loadExtensions) g_hooks.loadExtensions(chunk.data, chunk.size, file);
        } else if (IsHeaderTag(chunk.tag)) {
            g_pStartupConsole->Output("Get Header Information\n");
            GameHeader header;
            // The parse leaves its error in file, so leaving the loop is enough: the check after
            // the walk reports it.
            if (!GameHeader_Parse(chunk.data, chunk.size, chunk.tag, file, g_CommandLineOptions.inAWindow,
                                  &header)) {
                break;
            }
            // Where a file has several headers, the last one read is the one kept.
            g_game.header = std::move(header);
            // A second header must not register every built-in again.
            if (!builtinsRegistered) {
                g_pStartupConsole->Output("InitVNLFunctions\n");
                if (g_hooks.registerBuiltins) g_hooks.registerBuiltins();
                builtinsRegistered = true;
            }
        } else if (chunk.tag == ChunkTag("CODE")) {
            // Only noted here, since the header may come later in the file. A second CODE chunk
            // would replace the first.
            code = chunk;
        } else if (chunk.tag == ChunkTag("VARI")) {
            variables = chunk;
        }
        // Every other tag waits for the chunk walk.
        if (file.Failed()) break;
    }
    // CODE must go before VARI, which patches variable uses inside the byte code noted here. A
    // null data pointer means that no such chunk, or only an empty one, was met.
    if (!file.Failed() && code.data) GameFile_PreScanCODE(code.data, code.size, file);
    if (!file.Failed() && variables.data) VARI_Load(variables.data, variables.size, file);
    if (file.Failed()) {
        GameFile_ReportError(file);
        return false;
    }
    return true;
}

bool GameFile_ReadGEN8(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    GameHeader header;
    if (!GameHeader_Parse(chunk, size, ChunkTag("GEN8"), file, g_CommandLineOptions.inAWindow, &header)) {
        return false;
    }
    g_game.header = std::move(header);
    // The speed is handed on here and not in the pre-scan, which only stores the header. Formats
    // below 14 carry no speed, so the hook is not called for them.
    if (g_game.header.hasGameSpeed && g_hooks.setGameSpeed) g_hooks.setGameSpeed(g_game.header.gameSpeed);
    return true;
}

bool GameFile_LoadSTRG(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    ChunkReader r(file, ChunkTag("STRG"), chunk, size);
    uint32_t count = 0;
    if (!r.U32(0, &count) || !r.Fits(4, count, 4, "string table")) return false;
    // Every entry is checked now, so that a string looked up later is safe.
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = nullptr;
        // The text itself is dropped; the call is made for its check, and an offset of 0 passes.
        if (!r.Text(4 + 4 * i, &text)) return false;
    }
    // Set only after every entry has passed, so a bad chunk leaves the former table in place.
    g_game.stringBase = file.Data();
    g_game.stringCount = count;
    g_game.stringTable = chunk + 4;
    return true;
}

bool GameFile_LoadGLOB(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    return ReadWordList(chunk, size, file, ChunkTag("GLOB"), &g_game.globalScripts);
}

bool GameFile_LoadVNEN(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    return ReadWordList(chunk, size, file, ChunkTag("VNEN"), &g_game.gameEndCode);
}

bool GameFile_LoadFEAT(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    ChunkReader r(file, ChunkTag("FEAT"), chunk, size);
    uint32_t count = 0;
    if (!r.U32(0, &count) || !r.Fits(4, count, 4, "feature list")) return false;
    // Filled in a local list, so a bad entry halfway leaves the former names untouched. An entry
    // of offset 0 becomes a null name, which readers must expect.
    std::vector<const char*> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.Text(4 + 4 * i, &names[i])) return false;
    }
    g_game.features = std::move(names);
    return true;
}

bool GameFile_KeepTPAG(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    // Nothing is checked here; the size is kept beside the pointer so that the reader can bound
    // its own accesses.
    g_game.texturePages = chunk;
    g_game.texturePagesSize = size;
    return true;
}

const GameHeader& GameFile_Header() { return g_game.header; }

int32_t GameFile_StringCount() { return int32_t(g_game.stringCount); }

const char* GameFile_GetString(int32_t index) {
    // Negative indices are refused before the unsigned comparison. With no table loaded the count
    // is 0, so every index gives null.
    if (index < 0 || uint32_t(index) >= g_game.stringCount) return nullptr;
    // Index 5 reads bytes 20 to 23 of the table. The offset found needs no further check, as the
    // STRG reader tested it.
    const uint32_t offset = ReadLE32(g_game.stringTable + 4 * size_t(index));
    return offset == 0 ? nullptr : reinterpret_cast<const char*>(g_game.stringBase + offset);
}

const std::vector<uint32_t>& GameFile_GlobalScripts() { return g_game.globalScripts; }
const std::vector<uint32_t>& GameFile_GameEndCode() { return g_game.gameEndCode; }
const std::vector<const char*>& GameFile_Features() { return g_game.features; }

const uint8_t* GameFile_TexturePages(uint32_t* size) {
    if (size) *size = g_game.texturePagesSize;
    return g_game.texturePages;
}

GameDescriptor* GameFile_Descriptor() { return g_game.descriptor; }

void GameFile_SetDescriptor(GameDescriptor* descriptor) {
    // Setting the same descriptor again must not free it; setting null releases the one held.
    if (g_game.descriptor != descriptor) MemoryManager_Free(g_game.descriptor);
    g_game.descriptor = descriptor;
}

const char* GameFile_Path() { return g_game.path.c_str(); }

void GameFile_SetPath(const char* path) { g_game.path = path ? path : ""; }

void GameFile_KeepFirstPath() {
    // Only the first non-empty path sticks; while the current path is empty, a later call can
    // still set it.
    if (g_firstPath.empty()) g_firstPath = g_game.path;
}

const char* GameFile_FirstPath() { return g_firstPath.c_str(); }

const IniFile* GameFile_Ini() { return g_game.ini.get(); }
// Takes ownership and deletes the record held before.
void GameFile_KeepIni(IniFile* ini) { g_game.ini.reset(ini); }

const char* GameFile_LastError() { return g_game.error.c_str(); }

void GameFile_ReportError(const GameDataFile& file) {
    // A step can fail without recording anything, and the log should still give a reason.
    g_game.error = file.Failed() ? file.Error() : "bad game data";
    g_pOutputConsole->Output("Failed to load the game data: %s\n", g_game.error.c_str());
}

void GameFile_ClearError() { g_game.error.clear(); }

void GameFile_Free() {
    PathsAndTimelinesFreePending();
    DebugInfo_Free();
    GameFile_ForgetCode();
    // The raw blocks are freed by hand because the assignment below destroys only the members that
    // own their contents.
    MemoryManager_Free(g_game.memory);
    MemoryManager_Free(g_game.descriptor);
    // Also clears the pointers into the freed block. The string count falls to 0, so later lookups
    // give null instead of reading freed memory.
    g_game = GameFileState{};
}
