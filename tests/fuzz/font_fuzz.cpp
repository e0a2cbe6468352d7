// Fuzz target for the FONT reader: the first input byte is the format
// version, the rest a game-data file whose FONT chunk goes to the reader as
// the chunk walk hands it over. Whatever loads is measured: every glyph and
// kerning pair a lookup can reach is read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_lines.h"
#include "runner/gfx/texture_table.h"

namespace {

uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t version = data[0];
    // A block of exactly the file's size, so that a stray read is seen.
    std::vector<uint8_t> file(data + 1, data + size);
    const uint8_t* f = file.data();
    const size_t n = file.size();
    TexturePage_FreeAll();
    for (size_t at = 8; n >= 16 && at <= n - 8;) {
        const uint32_t chunkSize = Read32(f + at + 4);
        if (chunkSize > n - at - 8) break;
        if (std::memcmp(f + at, "FONT", 4) == 0) {
            std::string error;
            if (Font_Load(f, n, f + at + 8, chunkSize, version, &error)) {
                volatile int64_t sink = 0;
                std::vector<uint32_t> line;
                GR_Text_Decode("AV To\xD0\x96\xE2\x96\xAF", &line);
                for (int32_t i = 0; i < Font_GetCount(); ++i) {
                    const CFontVN* font = Font_Get(i);
                    sink = sink + Font_GetName(i)[0];
                    if (!font) continue;
                    for (const FontGlyph* g : font->glyphs) {
                        sink = sink + font->PairAdvance(g->ch, g->ch) + g->x + g->y + g->w + g->h + g->yoffset;
                    }
                    sink = sink + font->LineWidth(line.data(), 1.0f) + font->LineHeight();
                    if (font->GetPageEntry()) sink = sink + font->GetPageEntry()->sourceX;
                }
            }
        }
        at += 8 + size_t(chunkSize);
    }
    Font_Init();
    TexturePage_FreeAll();
    return 0;
}
