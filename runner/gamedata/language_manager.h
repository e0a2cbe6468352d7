// The language tables of the game data's "LANG" chunk: entry names and, per
// language, its name, its region and one translated text per entry. Every
// text points into the loaded game data, so the tables live no longer than
// it. Main thread; nothing else in the runner reads them yet.
#pragma once

#include <cstdint>
#include <vector>

class GameDataFile;

// One language: its name, its region and its entry-count texts (null where
// the chunk gives offset 0).
struct LanguageRecord {
    const char* name = nullptr;
    const char* region = nullptr;
    std::vector<const char*> strings;
};

// What the chunk loaded: state 0 with the counts, the names and the records,
// or state -1 with counts 0 and nothing held.
struct LanguageTables {
    int32_t state = -1;
    int32_t languageCount = 0;
    int32_t entryCount = 0;
    std::vector<const char*> entryNames;
    std::vector<LanguageRecord> languages;
};

// Reads a "LANG" payload (little-endian words: one not read, the language
// count L, the entry count E, E entry-name offsets, then per language its
// name, region and E text offsets; offsets from the start of the file). A
// count of 0 or less leaves the tables empty at state -1. False, with the
// load's error recorded in the file, when the words do not fit the chunk or
// an offset names no terminated text inside the file; the tables are then
// left empty.
bool LanguageManager_Load(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// The tables as last loaded.
const LanguageTables& LanguageManager_Tables();
// Forgets the tables (a new game-data pass, shutdown).
void LanguageManager_Free();
