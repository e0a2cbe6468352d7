// CFontVN: defaults, owned glyphs, the glyph and kerning lookups and the
// measuring of one line.
#include "runner/gfx/text/font.h"

#include <algorithm>
#include <cstring>

#include "runner/core/value_convert.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/text/font_freetype.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"

CFontVN::CFontVN() { Clear(); }

CFontVN::~CFontVN() { Clear(); }

void CFontVN::Clear() {
    name.clear();
    if (ownsPageEntry && pageEntry) {
        GR_Texture_Unload(pageEntry->textureId);
        TexturePage_Delete(pageEntry);
    }
    pageEntry = nullptr;
    ownsPageEntry = false;
    // The cache goes first: its cells point at the glyph records.
    cache.Free();
    cache.owners = nullptr;
    Font_ReleaseFace(cache.face);
    cache.face = nullptr;
    cache.cellWidth = cache.cellHeight = -1;
    cache.sdfBitmap = 0;
    cacheCells.clear();
    fileData.clear();
    fileData.shrink_to_fit();
    glyphs.clear();
    ownedGlyphs_.clear();
    if (texture >= 0) GR_Texture_Unload(texture);
    texture = -1;
    scaleX = scaleY = 1.0f;
    size = 12.0f;
    ascenderOffset = 0;
    ascender = 0;
    bold = italic = 0;
    first = 32;
    last = 128;
    valid = 1;
    spriteIndex = -1;
    lineHeight = 0;
    charset = 0;
    antialias = 0;
    sdfSpread = Font_DefaultSpread();
    cacheSpread = sdfSpread;
    sdfEnabled = 0;
    effects.outlineColour = 0xFFFFFFFFu;
}

namespace {

// Where a run of consecutive codes from the first glyph (or up to the last)
// puts code, when the glyph there has it and is the first with it: the slot
// a binary search finds, in one step for the usual font of one or two
// ranges. glyphs.end() when that guess misses.
std::vector<const FontGlyph*>::const_iterator GuessSlot(const std::vector<const FontGlyph*>& glyphs, uint32_t code) {
    const size_t n = glyphs.size();
    if (n == 0) return glyphs.end();
    const uint32_t first = glyphs.front()->ch, last = glyphs.back()->ch;
    size_t slot = n;
    if (code >= first && code - first < n) {
        slot = code - first;
    } else if (code <= last && last - code < n) {
        slot = n - 1 - (last - code);
    }
    if (slot >= n || glyphs[slot]->ch != code || (slot > 0 && glyphs[slot - 1]->ch == code)) return glyphs.end();
    return glyphs.begin() + std::ptrdiff_t(slot);
}

}  // namespace

const FontGlyph* CFontVN::GetGlyph(uint32_t code, bool useCache) const {
    // The 32-bit code against the 16-bit char: codes above U+FFFF never match.
    auto at = GuessSlot(glyphs, code);
    if (at == glyphs.end()) {
        at = std::lower_bound(glyphs.begin(), glyphs.end(), code,
                              [](const FontGlyph* g, uint32_t c) { return uint32_t(g->ch) < c; });
    }
    if (at == glyphs.end() || uint32_t((*at)->ch) != code) {
        return code == FONT_MISSING_GLYPH ? nullptr : GetGlyph(FONT_MISSING_GLYPH, useCache);
    }
    const FontGlyph* glyph = *at;
    if (useCache && IsRuntimeFont() && glyph->w > 0 && glyph->h > 0) {
        const size_t slot = size_t(at - glyphs.begin());
        const uint64_t frame = GR_FramesBegun();
        if (glyph->x == -1 && glyph->y == -1) {
            // A run-time font's records are its own blocks, written here.
            cacheCells[slot] = cache.Insert(const_cast<FontGlyph*>(glyph), frame, antialias != 0);
        }
        if (cacheCells[slot] != nullptr) cacheCells[slot]->lastFrame = frame;
    }
    return glyph;
}

void CFontVN::SetSDF(bool enabled) {
    if (!IsRuntimeFont()) return;
    sdfEnabled = enabled ? 1 : 0;
    if (cache.sdfBitmap != sdfEnabled) {
        cache.sdfBitmap = sdfEnabled;
        cache.Rebuild();
    }
}

void CFontVN::SetSpread(int32_t spread) {
    if (!IsRuntimeFont()) return;
    sdfSpread = spread;
    if (sdfSpread != cacheSpread) {
        cacheSpread = sdfSpread;
        if (cache.sdfBitmap) cache.Rebuild();
    }
}

int32_t CFontVN::Kerning(const FontGlyph* glyph, uint32_t previous) {
    const FontKerningPair* pairs = glyph->Kerning();
    const int16_t key = int16_t(uint16_t(previous));
    int32_t lo = 0, hi = int32_t(glyph->kerningCount) - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        FontKerningPair pair;
        std::memcpy(&pair, pairs + mid, sizeof pair);
        if (pair.previous == key) return pair.amount;
        if (pair.previous < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return 0;
}

int32_t CFontVN::CharAdvance(uint32_t c) const {
    const FontGlyph* g = GetGlyph(c);
    return g ? g->shift : 0;
}

int32_t CFontVN::PairAdvance(uint32_t previous, uint32_t c) const {
    const FontGlyph* g = GetGlyph(c);
    if (!g) return 0;
    return g->shift + (previous != uint32_t(-1) ? Kerning(g, previous) : 0);
}

// Widths and heights are whole pixels; a scale from the data that takes them
// past int32 gives the checked truncation's answer rather than undefined
// behaviour.
int32_t CFontVN::LineWidth(const uint32_t* line, float spacing) const {
    if (!line || !*line) return 0;
    uint32_t previous = uint32_t(-1);
    float total = 0.0f;
    for (const uint32_t* p = line; *p; ++p) {
        const float contribution = float(PairAdvance(previous, *p)) * scaleX;
        if (!p[1]) return Real_TruncateToInt32(double(total + contribution));
        total = float(Real_TruncateToInt32(double(float(Real_TruncateToInt32(double(total + contribution))) + spacing)));
        previous = *p;
    }
    return Real_TruncateToInt32(double(total));
}

float CFontVN::RunWidth(const uint32_t* run, int32_t count, float spacing) const {
    float width = 0.0f;
    uint32_t previous = uint32_t(-1);
    for (int32_t k = 0; k < count && run[k]; ++k) {
        width += float(PairAdvance(previous, run[k])) * scaleX;
        if (run[k + 1]) width += spacing;
        previous = run[k];
    }
    return width;
}

int32_t CFontVN::LineHeight() const { return Real_TruncateToInt32(double(float(lineHeight) * scaleY)); }

void CFontVN::AdoptGlyphs(std::vector<FontGlyph> records, std::vector<std::vector<FontKerningPair>> kerning) {
    glyphs.clear();
    ownedGlyphs_.clear();
    for (size_t i = 0; i < records.size(); ++i) {
        const std::vector<FontKerningPair> none;
        const std::vector<FontKerningPair>& pairs = i < kerning.size() ? kerning[i] : none;
        FontGlyph record = records[i];
        record.kerningCount = int16_t(pairs.size());
        const size_t bytes = sizeof(FontGlyph) + pairs.size() * sizeof(FontKerningPair);
        auto block = std::make_unique<uint8_t[]>(bytes);
        std::memcpy(block.get(), &record, sizeof record);
        if (!pairs.empty()) std::memcpy(block.get() + sizeof record, pairs.data(), pairs.size() * sizeof pairs[0]);
        glyphs.push_back(reinterpret_cast<const FontGlyph*>(block.get()));
        ownedGlyphs_.push_back(std::move(block));
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
}
