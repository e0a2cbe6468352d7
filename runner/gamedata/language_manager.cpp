// The "LANG" reader. The counts are checked against the payload before
// anything is made, so what it allocates is bounded by the chunk's size, and
// each text offset is checked in constant time against the file.
#include "runner/gamedata/language_manager.h"

#include "runner/gamedata/game_data_file.h"

namespace {

LanguageTables g_tables;

// The text of the offset word at word index `word` of the chunk.
bool TextOfWord(ChunkReader& reader, uint64_t word, const char** out, const char* what) {
    uint32_t offset = 0;
    reader.U32(uint32_t(word * 4), &offset);
    if (reader.File().TextAt(offset, out)) return true;
    return reader.Fail("%s: offset 0x%X names no terminated text inside the file (file size %zu)", what, offset,
                       reader.File().Size());
}

bool Read(ChunkReader& reader, int32_t languages, int32_t entries, LanguageTables* out) {
    out->entryNames.resize(size_t(entries));
    for (int32_t e = 0; e < entries; ++e) {
        if (!TextOfWord(reader, 3 + uint64_t(e), &out->entryNames[size_t(e)], "entry name")) return false;
    }
    out->languages.resize(size_t(languages));
    uint64_t word = 3 + uint64_t(entries);
    for (LanguageRecord& language : out->languages) {
        if (!TextOfWord(reader, word++, &language.name, "language name") ||
            !TextOfWord(reader, word++, &language.region, "language region")) {
            return false;
        }
        language.strings.resize(size_t(entries));
        for (const char*& text : language.strings) {
            if (!TextOfWord(reader, word++, &text, "language text")) return false;
        }
    }
    return true;
}

}  // namespace

bool LanguageManager_Load(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    LanguageManager_Free();
    ChunkReader reader(file, ChunkTag("LANG"), chunk, size);
    int32_t languages = 0, entries = 0;
    if (!reader.S32(4, &languages) || !reader.S32(8, &entries)) return false;
    if (languages <= 0 || entries <= 0) return true;
    // 3 + E + L x (E + 2) words; both counts are below 2^31, so the count
    // of words fits 64 bits.
    const uint64_t words = 3 + uint64_t(entries) + uint64_t(languages) * (uint64_t(entries) + 2);
    if (words > size / 4) {
        return reader.Fail("%d languages of %d entries need %llu words, the chunk holds %u", languages, entries,
                           static_cast<unsigned long long>(words), size / 4);
    }
    LanguageTables loaded;
    if (!Read(reader, languages, entries, &loaded)) return false;
    loaded.state = 0;
    loaded.languageCount = languages;
    loaded.entryCount = entries;
    g_tables = std::move(loaded);
    return true;
}

const LanguageTables& LanguageManager_Tables() { return g_tables; }

void LanguageManager_Free() { g_tables = LanguageTables{}; }
