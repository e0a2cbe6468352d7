// Shared by the text tests: the null-device fixture they start from, the
// packaged DejaVu faces, the FONT chunk and the image chunks of a written
// file read as the chunk walk reads them, and fonts made in memory from
// glyph tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "tests/gfx/gfx_test_support.h"

#ifndef VANDREL_TEST_FONT_DIR
#define VANDREL_TEST_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

// The null device with the drawing state text tests start from: depth 0,
// white, opaque, the font table made and the text state reset. Afterwards
// the built-in font, the font table and every texture go.
class TextDeviceTest : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        GR_SetDepth(0);
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1);
        Font_Init();
        GR_Text_ResetState();
    }
    void TearDown() override {
        GR_FlushVerts();
        device->ClearRecord();
        GR_Text_Shutdown();
        Font_Init();
        GR_Texture_FreeAll();
        NullDeviceTest::TearDown();
    }
};

inline std::string TestFontFile(const char* name) { return std::string(VANDREL_TEST_FONT_DIR) + "/" + name; }

inline uint32_t TextRead32(const std::vector<uint8_t>& f, size_t at) {
    uint32_t v;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

// The file offset of a chunk's data, 0 when absent.
inline size_t TextChunkAt(const std::vector<uint8_t>& f, const char* tag) {
    for (size_t at = 8; at + 8 <= f.size(); at += 8 + TextRead32(f, at + 4)) {
        if (std::memcmp(f.data() + at, tag, 4) == 0) return at + 8;
    }
    return 0;
}

// Empties the tables, then reads FONT, TPAG and TXTR in file order with the
// header's format version. False with the reason in error when a reader
// refused its chunk.
inline bool LoadFontData(const std::vector<uint8_t>& f, std::string* error) {
    Font_Init();
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    const size_t header = TextChunkAt(f, "GEN8");
    const uint32_t version = header ? f[header + 1] : 0;
    bool ok = true;
    for (size_t at = 8; ok && at + 8 <= f.size(); at += 8 + size_t(TextRead32(f, at + 4))) {
        const uint8_t* data = f.data() + at + 8;
        const uint32_t size = uint32_t(std::min<uint64_t>(TextRead32(f, at + 4), f.size() - at - 8));
        const std::string tag(reinterpret_cast<const char*>(f.data() + at), 4);
        if (tag == "FONT") ok = Font_Load(f.data(), f.size(), data, size, version, error);
        if (tag == "TPAG") ok = TexturePage_LoadChunk(f.data(), f.size(), data, size, error);
        if (tag == "TXTR") ok = Texture_LoadTXTR(f.data(), f.size(), data, size, error);
        if (uint64_t(TextRead32(f, at + 4)) > f.size() - at - 8) break;
    }
    return ok;
}

// A glyph record of a font made in memory.
inline FontGlyph TestGlyph(uint32_t ch, int16_t x, int16_t w, int16_t h, int16_t shift, int16_t offset = 0) {
    return FontGlyph{uint16_t(ch), x, 0, w, h, shift, offset, 0, 0};
}
