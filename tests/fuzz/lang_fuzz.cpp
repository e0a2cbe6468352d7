// Fuzz target for the LANG reader: the input is a game-data file whose start
// is the LANG chunk (text offsets count from the start of that file). Every
// text of what loads is read to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/gamedata/game_data_file.h"
#include "runner/gamedata/language_manager.h"

namespace {

size_t Length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    GameDataFile file(data, size);
    if (LanguageManager_Load(data, uint32_t(size), file)) {
        const LanguageTables& t = LanguageManager_Tables();
        volatile size_t sink = 0;
        for (const char* name : t.entryNames) sink = sink + Length(name);
        for (const LanguageRecord& language : t.languages) {
            sink = sink + Length(language.name) + Length(language.region);
            for (const char* text : language.strings) sink = sink + Length(text);
        }
    }
    LanguageManager_Free();
    return 0;
}
