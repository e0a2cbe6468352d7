// Rasterising fonts with FreeType, packing their glyphs and writing FONT.
#include "tools/databuild/databuild_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// Requested from every face, whether or not a range covers it.
constexpr uint32_t kMissingGlyph = 0x25AF;

// The FreeType library and one face, released together.
struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first, since closing the library would destroy it too. The null checks let
    // RasteriseFont return after any failed step and release just what was opened.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Rounds 26.6 fixed point to whole pixels, halves upward: 96 (1.5 pixels) gives 128 >> 6 = 2, and
// -96 gives -64 >> 6 = -1.
int32_t Round26_6(FT_Pos value) { return int32_t((value + 32) >> 6); }

}  // namespace

// Collects everything in a local raster and moves it to out as the last step, so a failure leaves
// *out as it was.
bool RasteriseFont(const std::string& file, int32_t pixelSize, const std::vector<FontRange>& ranges, bool kerning,
                   FontRaster* out, std::string* error, bool antialias, int32_t spread) {
    Face f;
    if (FT_Init_FreeType(&f.library) != 0) {
        if (error) *error = "FreeType cannot start";
        return false;
    }
    if (FT_New_Face(f.library, file.c_str(), 0, &f.face) != 0) {
        if (error) *error = "cannot read the font file " + file;
        return false;
    }
    if (FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(std::max(pixelSize, 1))) != 0) {
        if (error) *error = file + ": cannot set the size";
        return false;
    }
    // The spread is a property of FreeType's sdf module, not of a glyph, so it is set once before
    // the first field is rendered.
    if (spread > 0) {
        const FT_Int value = spread;
        if (FT_Property_Set(f.library, "sdf", "spread", &value) != 0) {
            if (error) *error = file + ": FreeType refuses the spread " + std::to_string(spread);
            return false;
        }
    }
    FontRaster raster;
    raster.family = f.face->family_name ? f.face->family_name : "";
    // Rounded up, unlike the other metrics, so the baseline does not land above the true ascender:
    // 18.25 pixels is 1168, and (1168 + 63) >> 6 is 19.
    raster.ascender = int32_t((f.face->size->metrics.ascender + 63) >> 6);
    raster.lineHeight = Round26_6(f.face->size->metrics.height);

    std::vector<uint32_t> codes;
    bool boxInRanges = false;
    for (const FontRange& r : ranges) {
        // Glyph records store the character in 16 bits, hence the cap. It also ends the loop for a
        // last of 0xFFFFFFFF, which c <= r.last alone would not.
        for (uint32_t c = r.first; c <= r.last && c <= 0xFFFF; ++c) codes.push_back(c);
        boxInRanges = boxInRanges || (r.first <= kMissingGlyph && kMissingGlyph <= r.last);
    }
    // The box may already be in a range, and ranges may overlap. Sorting and dropping duplicates
    // leaves each code once, in the ascending order FontRaster promises.
    codes.push_back(kMissingGlyph);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::vector<FT_UInt> indices;
    for (uint32_t c : codes) {
        const FT_UInt index = FT_Get_Char_Index(f.face, c);
        // Index 0 is FreeType's answer for a character the face lacks. The box added above counts
        // as missing only if a range asked for it.
        if (index == 0) {
            if (c != kMissingGlyph || boxInRanges) raster.missing.push_back(c);
            continue;
        }
        // With a spread the glyph is loaded without rendering, because the distance field is made
        // from its outline in the next step.
        const FT_Int32 load = spread > 0 ? FT_LOAD_DEFAULT
                              : antialias  ? FT_LOAD_RENDER
                                           : FT_LOAD_RENDER | FT_LOAD_TARGET_MONO;
        bool ok = FT_Load_Glyph(f.face, index, load) == 0;
        const FT_GlyphSlot slot = f.face->glyph;
        // An outline without points (a space) has no field to make.
        if (ok && spread > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points > 0) {
            ok = FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) == 0;
        }
        if (!ok) {
            if (error) *error = file + ": cannot render character " + std::to_string(c);
            return false;
        }
        const bool field = spread > 0 && slot->format == FT_GLYPH_FORMAT_BITMAP;
        const FT_Bitmap& bitmap = slot->bitmap;
        RasterGlyph g;
        g.ch = c;
        g.offset = slot->bitmap_left + (field ? spread : 0);
        // bitmap_top counts up from the baseline, so taking it from the ascender gives the
        // distance down from the line top: 19 - 14 = 5. With a spread of 8 the field's top is at
        // 22, and 19 - 22 + 8 is 5 again.
        g.yoffset = raster.ascender - slot->bitmap_top + (field ? spread : 0);
        g.shift = Round26_6(slot->advance.x);
        if (field && bitmap.width > 0 && bitmap.rows > 0) {
            g.image.width = int32_t(bitmap.width);
            g.image.height = int32_t(bitmap.rows);
            // Every pixel starts opaque white; the loop then replaces the alpha alone, which
            // carries the glyph's shape.
            g.image.rgba.assign(size_t(bitmap.width) * bitmap.rows * 4, 255);
            for (uint32_t y = 0; y < bitmap.rows; ++y) {
                // Rows may be padded, so they are stepped by the pitch in bytes and not by the
                // width.
                const uint8_t* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
                for (uint32_t x = 0; x < bitmap.width; ++x) g.image.rgba[(size_t(y) * bitmap.width + x) * 4 + 3] = row[x];
            }
        } else if (spread <= 0 && bitmap.width > 0 && bitmap.rows > 0) {
            g.image.width = int32_t(bitmap.width);
            g.image.height = int32_t(bitmap.rows);
            g.image.rgba.assign(size_t(bitmap.width) * bitmap.rows * 4, 255);
            for (uint32_t y = 0; y < bitmap.rows; ++y) {
                const uint8_t* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
                for (uint32_t x = 0; x < bitmap.width; ++x) {
                    // A one-bit row packs eight pixels into a byte, the leftmost in the highest
                    // bit: x = 10 reads row[1] >> 5. The bit is stretched to 0 or 255 to match the
                    // anti-aliased form.
                    const uint8_t coverage =
                        bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
                    g.image.rgba[(size_t(y) * bitmap.width + x) * 4 + 3] = coverage;
                }
            }
        }
        raster.glyphs.push_back(std::move(g));
        // Stays parallel to raster.glyphs, as skipped characters enter neither list; the kerning
        // loop uses one position for both.
        indices.push_back(index);
    }
    if (kerning && FT_HAS_KERNING(f.face)) {
        // Tries every ordered pair, a being the previous character, so 200 glyphs cost 40,000
        // lookups. Pairs that round to 0 pixels are not stored.
        for (size_t a = 0; a < indices.size(); ++a) {
            for (size_t b = 0; b < indices.size(); ++b) {
                FT_Vector delta{0, 0};
                if (FT_Get_Kerning(f.face, indices[a], indices[b], FT_KERNING_DEFAULT, &delta) != 0) continue;
                const int32_t amount = Round26_6(delta.x);
                if (amount != 0) raster.kerning.push_back({raster.glyphs[a].ch, raster.glyphs[b].ch, amount});
            }
        }
    }
    *out = std::move(raster);
    return true;
}

GlyphAtlas PackGlyphs(const FontRaster& raster) {
    GlyphAtlas atlas;
    std::vector<PackedImage> boxes;
    for (const RasterGlyph& g : raster.glyphs) {
        PackedImage box;
        // One extra pixel on each side gives the clear border; the image itself is placed one
        // pixel in from the box's corner.
        box.width = g.image.width + 2;
        box.height = g.image.height + 2;
        boxes.push_back(box);
    }
    std::vector<std::pair<int32_t, int32_t>> pages;
    std::vector<PackedImage> placed;
    // Tries square pages of 64, 128, 256 and so on, and takes the first that holds all boxes on
    // one page; the search ends at 8192.
    for (int32_t side = 64;; side *= 2) {
        placed = PackImages(boxes, side, &pages);
        if (pages.size() <= 1 || side >= 8192) break;
    }
    // The atlas is cut to the extent the boxes reach, not the full page side. Starting at 1 keeps
    // it from being empty when there are no glyphs.
    int32_t width = 1, height = 1;
    for (const PackedImage& p : placed) {
        width = std::max(width, p.x + p.width);
        height = std::max(height, p.y + p.height);
    }
    atlas.image.width = width;
    atlas.image.height = height;
    atlas.image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 0; i < raster.glyphs.size(); ++i) {
        const Image& src = raster.glyphs[i].image;
        atlas.x.push_back(placed[i].x + 1);
        atlas.y.push_back(placed[i].y + 1);
        for (int32_t y = 0; y < src.height; ++y) {
            std::copy_n(src.rgba.begin() + std::ptrdiff_t(size_t(y) * size_t(src.width) * 4), size_t(src.width) * 4,
                        atlas.image.rgba.begin() +
                            std::ptrdiff_t((size_t(atlas.y.back() + y) * size_t(width) + size_t(atlas.x.back())) * 4));
        }
    }
    return atlas;
}

// fonts, rasters, atlases and pageEntry share one index, so an absent font still needs its
// position in the other lists if present ones follow it.
void WriteFonts(ChunkBuilder& c, const std::vector<FontDescription>& fonts, const std::vector<FontRaster>& rasters,
                const std::vector<GlyphAtlas>& atlases, const ChunkBuilder* tpag,
                const std::vector<uint32_t>& pageEntry, uint8_t version) {
    const bool current = version >= 17;
    c.U32(uint32_t(fonts.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < fonts.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < fonts.size(); ++i) {
        const FontDescription& d = fonts[i];
        if (!d.present) continue;
        const FontRaster& r = rasters[i];
        c.PointAt(slots[i], c.Size());
        // The entry stores one span over all ranges: 32 to 127 and 160 to 255 give 32 and 255,
        // though 128 to 159 is in neither.
        uint32_t first = 0xFFFF, last = 0;
        for (const FontRange& range : d.ranges) {
            first = std::min(first, range.first);
            last = std::max(last, range.last);
        }
        c.String(d.name);
        c.String(d.typeface ? *d.typeface : r.family);
        if (current) {
            c.F32(d.size);
        } else {
            c.S32(int32_t(d.size));
        }
        c.U32(d.bold);
        c.U32(d.italic);
        // Three values share a word: the first character in the low 16 bits, the charset in the
        // next 8 and antialias plus one in the top 8. First 32 with charset 1 and antialias 1
        // gives 0x02010020.
        c.U32((first & 0xFFFF) | uint32_t(d.charset & 0xFF) << 16 | uint32_t((d.antialias + 1) & 0xFF) << 24);
        c.U32(last);
        const uint32_t pageSlot = c.Placeholder();
        if (tpag) c.PointAtChunk(pageSlot, *tpag, pageEntry[i]);
        c.F32(d.scaleX);
        c.F32(d.scaleY);
        if (current) {
            c.S32(d.ascenderOffset);
            c.S32(r.ascender);
            c.S32(d.spread);
            c.S32(d.lineHeight >= 0 ? d.lineHeight : r.lineHeight);
        }
        c.U32(uint32_t(r.glyphs.size()));
        std::vector<uint32_t> glyphSlots;
        for (size_t g = 0; g < r.glyphs.size(); ++g) glyphSlots.push_back(c.Placeholder());
        for (size_t g = 0; g < r.glyphs.size(); ++g) {
            const RasterGlyph& glyph = r.glyphs[g];
            std::vector<RasterKerning> pairs;
            for (const RasterKerning& k : r.kerning) {
                if (k.ch == glyph.ch) pairs.push_back(k);
            }
            // Ordered by the previous character as a signed 16-bit number, so 0xFF01 (-255) comes
            // before "A" (65).
            std::sort(pairs.begin(), pairs.end(), [](const RasterKerning& a, const RasterKerning& b) {
                return int16_t(uint16_t(a.previous)) < int16_t(uint16_t(b.previous));
            });
            c.PointAt(glyphSlots[g], c.Size());
            const int32_t fields[9] = {int32_t(glyph.ch), atlases[i].x[g], atlases[i].y[g], glyph.image.width,
                                       glyph.image.height, glyph.shift, glyph.offset, glyph.yoffset,
                                       int32_t(pairs.size())};
            // Fields go out as 16 bits, low byte first, and negative values keep their two's
            // complement form: -2 becomes FE FF. A record is 18 bytes plus 4 for each kerning
            // pair.
            for (int32_t f : fields) {
                c.U8(uint8_t(f & 0xFF));
                c.U8(uint8_t((f >> 8) & 0xFF));
            }
            for (const RasterKerning& k : pairs) {
                for (int32_t f : {int32_t(k.previous), k.amount}) {
                    c.U8(uint8_t(f & 0xFF));
                    c.U8(uint8_t((f >> 8) & 0xFF));
                }
            }
        }
    }
}

}  // namespace databuild
