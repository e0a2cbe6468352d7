// Fuzz target for the text table's reader: the input is the table's text.
// Whatever it accepts has one layout per text, each text with at least one
// font and each limit within its pixels; a refusal names a problem.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<databuild::CheckedText> texts;
    std::vector<game::TextLayout> layouts;
    std::vector<std::string> errors;
    const bool ok = game::ReadTextTable(text, "fuzz.txt", &texts, &errors, &layouts);
    if (ok != errors.empty() || texts.size() != layouts.size()) std::abort();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].fonts.empty() || texts[i].text.size() > size) std::abort();
        for (const game::TextLimit& limit : layouts[i].limits) {
            if (limit.pixels < 1 || limit.pixels > 99999) std::abort();
        }
    }
    return 0;
}
