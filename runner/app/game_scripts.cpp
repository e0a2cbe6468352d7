// The SCPT chunk reader and the script step of PrepareGame.
#include "runner/app/game_scripts.h"

#include <vector>

#include "runner/app/asset_lookup.h"
#include "runner/app/game_file.h"
#include "runner/vm/script.h"

namespace {

// The asset view of the script list: names without the compiled prefix,
// found by plain or compiled name.
const char* ScriptName(int32_t index) {
    return Script_GetByIndex(index) != nullptr ? Script_NameOf(ASSET_SCRIPT_ID_BASE + index) : nullptr;
}
int32_t ScriptIndex(const char* name) {
    const int32_t id = Script_FindByName(name);
    return id >= ASSET_SCRIPT_ID_BASE ? id - ASSET_SCRIPT_ID_BASE : -1;
}

}  // namespace

bool GameFile_LoadSCPT(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    ChunkReader r(file, ChunkTag("SCPT"), chunk, size);
    uint32_t count = 0;
    if (!r.U32(0, &count) || !r.Fits(4, count, 4, "script list")) return false;
    std::vector<ScriptEntry> entries(count);
    // Every entry is checked before any is used, so that a bad file loads no
    // script at all.
    for (uint32_t i = 0; i < count; ++i) {
        ScriptEntry& entry = entries[i];
        const uint32_t offset = ReadLE32(chunk + 4 + 4 * size_t(i));
        entry = ScriptEntry{offset != 0, nullptr, 0};
        if (offset == 0) continue;
        if (!file.Contains(offset, 8)) {
            return r.Fail("script %u lies outside the file (offset 0x%X)", i, offset);
        }
        const uint8_t* record = file.Data() + offset;
        if (!file.Text(ReadLE32(record), &entry.name, "script name")) return false;
        entry.codeIndex = int32_t(ReadLE32(record + 4));
    }
    Script_Load(entries.data(), int32_t(count));
    static const AssetTable kScripts{Script_Count, ScriptName, ScriptIndex};
    Asset_SetTable(ASSET_SCRIPT, &kScripts);
    return true;
}

bool GameFile_PrepareScripts() {
    const std::vector<uint32_t>& globalScripts = GameFile_GlobalScripts();
    return Script_Prepare(globalScripts.data(), int32_t(globalScripts.size()));
}
