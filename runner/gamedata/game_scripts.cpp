// The SCPT chunk reader and the script step of PrepareGame.
#include "runner/gamedata/game_scripts.h"

#include <vector>

#include "runner/core/load_budget.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/script.h"

bool GameFile_LoadSCPT(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    ChunkReader r(file, ChunkTag("SCPT"), chunk, size);
    uint32_t count = 0;
    if (!r.U32(0, &count) || !r.Fits(4, count, 4, "script list")) return false;
    std::vector<ScriptEntry> entries(count);
    // Each script keeps a copy of its name and hashes it: entries that all
    // point at one record with a long name would copy it once each, so the
    // names' bytes come out of a budget of twice the file's size.
    LoadBudget budget(2 * uint64_t(file.Size()));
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
        if (!budget.TakeText(entry.name)) {
            return r.Fail("script %u: the script names take more than twice the file's %zu bytes", i, file.Size());
        }
        entry.codeIndex = int32_t(ReadLE32(record + 4));
    }
    Script_Load(entries.data(), int32_t(count));
    return true;
}

bool GameFile_PrepareScripts() {
    const std::vector<uint32_t>& globalScripts = GameFile_GlobalScripts();
    return Script_Prepare(globalScripts.data(), int32_t(globalScripts.size()));
}
