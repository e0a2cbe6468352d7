// The preview of the game's data for a reviewer: a contact sheet per sprite
// group, the font pages, each rendered sound as WAV and a text listing of
// every table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "game/game_assets.h"
#include "tools/databuild/databuild_audio.h"
#include "tools/databuild/databuild_synth.h"

namespace game {

namespace {

using vnl::AssetKind;

// Enlargement of the second run of frames on a sprite sheet. It is a whole number so that Frame
// can map target pixels back to source pixels by integer division.
constexpr int32_t kScale = 4;
// Gap in pixels around and between the drawn items. Outline draws one pixel outside its rectangle,
// so the gap must stay at least 1 for the outlines at a sheet's left and top edge to land on the
// canvas.
constexpr int32_t kPad = 6;
constexpr int32_t kLabelSize = 11;

// An image with drawing helpers that all end in Blend, which does the clipping against the canvas
// edges. Callers can therefore place things partly outside, but must size the canvas beforehand,
// because it never grows. NightCanvas makes an opaque one.
struct Canvas {
    databuild::Image image;

    // Mixes one pixel over the canvas by alpha and drops it when it falls outside. The division
    // truncates: white at alpha 128 over a channel of 23 gives (255 * 128 + 23 * 127) / 255 = 139.
    // Alpha 255 replaces the colour and alpha 0 leaves it. The canvas pixel's own alpha is not
    // touched, so it stays at the 255 that NightCanvas sets.
    void Blend(int32_t x, int32_t y, const uint8_t rgb[3], uint8_t alpha) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height || alpha == 0) return;
        // The index is computed in size_t so that a large sheet does not overflow a 32-bit
        // product.
        uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((rgb[c] * alpha + p[c] * (255 - alpha)) / 255);
    }

    // Draws a whole frame enlarged by nearest pixel. Each target pixel divides back to its source:
    // at scale 4 the target columns 4 to 7 all read source column 1. The source alpha decides the
    // mix, so transparent pixels show the canvas behind them.
    void Frame(const databuild::Image& frame, int32_t x, int32_t y, int32_t scale) {
        for (int32_t fy = 0; fy < frame.height * scale; ++fy) {
            for (int32_t fx = 0; fx < frame.width * scale; ++fx) {
                const uint8_t* s =
                    &frame
                         .rgba[(size_t(fy / scale) * size_t(frame.width) + size_t(fx / scale)) * 4];
                Blend(x + fx, y + fy, s, s[3]);
            }
        }
    }

    // The w x h pixels of frame from (sx, sy), at 1x.
    void Part(const databuild::Image& frame, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y) {
        // Unlike Frame, this reads a rectangle that can reach past the frame's right or bottom
        // edge; such pixels are skipped. Only those two edges are tested, so sx and sy must not be
        // negative.
        for (int32_t fy = 0; fy < h; ++fy) {
            for (int32_t fx = 0; fx < w; ++fx) {
                if (sx + fx >= frame.width || sy + fy >= frame.height) continue;
                const uint8_t* s = &frame.rgba[(size_t(sy + fy) * size_t(frame.width) + size_t(sx + fx)) * 4];
                Blend(x + fx, y + fy, s, s[3]);
            }
        }
    }

    // A one-pixel outline just outside the rectangle: the frame's bounds.
    void Outline(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t rgb[3]) {
        // Both loops run from -1 up to and including the size, so the corners are closed. A 10 x 5
        // rectangle at (6, 6) gets its lines at x = 5 and 16 and at y = 5 and 11, and no pixel
        // inside it is covered.
        for (int32_t i = -1; i <= w; ++i) {
            Blend(x + i, y - 1, rgb, 255);
            Blend(x + i, y + h, rgb, 255);
        }
        for (int32_t j = -1; j <= h; ++j) {
            Blend(x - 1, y + j, rgb, 255);
            Blend(x + w, y + j, rgb, 255);
        }
    }

    // Draws text byte by byte with the first glyph whose code equals the byte, and moves x on by
    // the glyph's shift. A byte without a glyph draws nothing and takes no room. Line breaks and
    // kerning are not handled, which is enough for one-line labels; RenderText does both for the
    // game's texts.
    void Text(const databuild::FontRaster& font, const std::string& text, int32_t x, int32_t y,
              const uint8_t rgb[3]) {
        for (char c : text) {
            for (const databuild::RasterGlyph& g : font.glyphs) {
                if (g.ch != uint32_t(static_cast<unsigned char>(c))) continue;
                for (int32_t gy = 0; gy < g.image.height; ++gy) {
                    for (int32_t gx = 0; gx < g.image.width; ++gx) {
                        // Only the glyph's alpha is used, as coverage, so the colour comes from
                        // rgb alone.
                        Blend(x + g.offset + gx, y + g.yoffset + gy, rgb,
                              g.image
                                  .rgba[(size_t(gy) * size_t(g.image.width) + size_t(gx)) * 4 + 3]);
                    }
                }
                x += g.shift;
                break;
            }
        }
    }
};

// A canvas of at least 1 x 1 filled with the sheets' night.
Canvas NightCanvas(int32_t width, int32_t height) {
    // The size is raised to 1 so that an empty sheet or atlas still gives an image with pixels to
    // encode.
    Canvas canvas;
    canvas.image.width = std::max(width, 1);
    canvas.image.height = std::max(height, 1);
    // Filling with 255 makes the alpha opaque; the loop below then overwrites only the three
    // colour bytes of each pixel.
    canvas.image.rgba.assign(size_t(canvas.image.width) * size_t(canvas.image.height) * 4, 255);
    for (size_t p = 0; p < canvas.image.rgba.size(); p += 4) {
        canvas.image.rgba[p] = 0x17, canvas.image.rgba[p + 1] = 0x1a, canvas.image.rgba[p + 2] = 0x2d;
    }
    return canvas;
}

// The advance Text makes over the same string, summed without drawing. Sheets use it to size the
// canvas before a label is drawn, so the two must go on treating a byte without a glyph alike: no
// width.
int32_t TextWidth(const databuild::FontRaster& font, const std::string& text) {
    int32_t width = 0;
    for (char c : text) {
        for (const databuild::RasterGlyph& g : font.glyphs) {
            if (g.ch == uint32_t(static_cast<unsigned char>(c))) width += g.shift;
        }
    }
    return width;
}

// Sprites are grouped by the word after "spr_" (spr_node_boat: "node");
// words that only one sprite has share the group "other".
std::map<std::string, std::vector<size_t>> SpriteGroups(
    const std::vector<databuild::Sprite>& sprites) {
    std::map<std::string, std::vector<size_t>> groups;
    for (size_t i = 0; i < sprites.size(); ++i) {
        const std::string& name = sprites[i].name;
        // Names without the prefix are grouped by their first word from position 0.
        const size_t start = name.compare(0, 4, "spr_") == 0 ? 4 : 0;
        // For spr_node_boat start is 4 and the next underscore is at 8, so the word is the 4
        // characters "node". Without a further underscore find gives npos, the count becomes huge
        // and substr cuts it at the end of the name: spr_cliffs gives "cliffs".
        groups[name.substr(start, name.find('_', start) - start)].push_back(i);
    }
    std::map<std::string, std::vector<size_t>> merged;
    for (auto& [word, members] : groups) {
        // Several words can land in "other", including a word that is itself "other" and has more
        // than one sprite, so members are appended rather than assigned.
        std::vector<size_t>& into = merged[members.size() > 1 ? word : "other"];
        into.insert(into.end(), members.begin(), members.end());
    }
    // The single words were appended in alphabetical order of the word; sorting the indices brings
    // "other" back to the order of the sprite table.
    for (auto& [word, members] : merged) std::sort(members.begin(), members.end());
    return merged;
}

// Encodes and writes one image. An empty encoding counts as a failure just like a stream error,
// and error may be null.
bool WritePng(const databuild::Image& image, const std::string& path, std::string* error) {
    const std::vector<uint8_t> png = databuild::EncodePng(image);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // Closing comes before the test because it flushes the buffer: a full disk may only show up
    // here.
    out.close();
    if (png.empty() || !out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

// The pages a sprite's frames lie on, in order without repeats ("page 0",
// "pages 0 3"); empty for a sprite the writer did not place.
std::string PagesOf(const databuild::TextureLayout& layout, size_t sprite) {
    // layout.spriteFrames runs parallel to the sprite list, so the sprite's index serves for both.
    // The length is tested first because the layout may hold fewer entries.
    if (sprite >= layout.spriteFrames.size() || layout.spriteFrames[sprite].empty()) return "";
    std::vector<int32_t> pages;
    for (const databuild::PackedImage& p : layout.spriteFrames[sprite]) {
        // Pages are kept in the order in which the frames first use them, not sorted by number:
        // frames on 3, 0 and 3 give "pages 3 0".
        if (std::find(pages.begin(), pages.end(), p.page) == pages.end()) pages.push_back(p.page);
    }
    std::string text = pages.size() > 1 ? "pages" : "page";
    for (int32_t page : pages) text += " " + std::to_string(page);
    return text;
}

// Builds a label such as "12 spr_node_boat  page 0". WriteSheet calls it once to measure and once
// to draw, and both must give the same text for the sheet to be wide enough.
std::string SheetLabel(const std::vector<databuild::Sprite>& sprites, const databuild::TextureLayout& layout,
                       size_t i) {
    const std::string pages = PagesOf(layout, i);
    return std::to_string(i) + " " + sprites[i].name + (pages.empty() ? "" : "  " + pages);
}

// Works in two passes over the same members: the first adds up the sheet's size, the second draws.
// The height added per sprite in the first pass must equal the steps of y in the second, or the
// last rows are cut off.
bool WriteSheet(const std::vector<databuild::Sprite>& sprites, const databuild::TextureLayout& layout,
                const std::vector<size_t>& members, const databuild::FontRaster& font, const std::string& path,
                std::string* error) {
    // One row per sprite: every frame at 1x, then at 4x, the label below.
    int32_t width = 0, height = kPad;
    for (size_t i : members) {
        const databuild::Sprite& s = sprites[i];
        // The first frame gives the size for the whole row, its steps and its outlines. A sprite
        // without frames has size 0 and gets only its label.
        const int32_t fw = s.frames.empty() ? 0 : s.frames[0].width;
        const int32_t fh = s.frames.empty() ? 0 : s.frames[0].height;
        const int32_t n = int32_t(s.frames.size());
        // Two frames 16 wide take 2 * (16 + 6) at 1x and 2 * (64 + 6) at 4x, 184 in all; the left
        // margin then makes it 190.
        const int32_t row = n * (fw + kPad) + n * (fw * kScale + kPad);
        const std::string label = SheetLabel(sprites, layout, i);
        width = std::max({width, row + kPad, TextWidth(font, label) + 2 * kPad});
        // The enlarged frames are the tallest thing in the row, so their height alone counts. The
        // two pads are the one between frames and label and the one after the label.
        height += fh * kScale + font.lineHeight + 2 * kPad;
    }
    Canvas canvas = NightCanvas(width, height);
    static const uint8_t kBounds[3] = {0xa4, 0x6c, 0xe0};
    static const uint8_t kLabel[3] = {0xd3, 0xe0, 0xef};
    int32_t y = kPad;
    for (size_t i : members) {
        const databuild::Sprite& s = sprites[i];
        const int32_t fw = s.frames.empty() ? 0 : s.frames[0].width;
        const int32_t fh = s.frames.empty() ? 0 : s.frames[0].height;
        int32_t x = kPad;
        for (const databuild::Image& frame : s.frames) {
            canvas.Frame(frame, x, y, 1);
            canvas.Outline(x, y, fw, fh, kBounds);
            x += fw + kPad;
        }
        // x carries on from the first loop, so the enlarged frames stand to the right of the 1x
        // ones, with the same top edge.
        for (const databuild::Image& frame : s.frames) {
            canvas.Frame(frame, x, y, kScale);
            canvas.Outline(x, y, fw * kScale, fh * kScale, kBounds);
            x += fw * kScale + kPad;
        }
        y += fh * kScale + kPad;
        canvas.Text(font, SheetLabel(sprites, layout, i), kPad, y, kLabel);
        y += font.lineHeight + kPad;
    }
    return WritePng(canvas.image, path, error);
}

// Each texture page as the writer filled it with sprite frames, at 1x: the
// page's boundary marked around it, each frame's place outlined.
bool WritePages(const std::vector<databuild::Sprite>& sprites, const databuild::TextureLayout& layout,
                const std::string& outFolder, std::string* error) {
    static const uint8_t kPage[3] = {0xf0, 0xc0, 0x40};
    static const uint8_t kPlace[3] = {0xa4, 0x6c, 0xe0};
    // For every page all sprites are scanned and the frames placed elsewhere are skipped. That
    // repeats work per page but needs no index from page to frame.
    for (size_t page = 0; page < layout.pages.size(); ++page) {
        const auto [w, h] = layout.pages[page];
        // The margin on each side leaves room for the page's boundary, which lies outside the
        // page. Everything on the page is therefore shifted by kPad below.
        Canvas canvas = NightCanvas(w + 2 * kPad, h + 2 * kPad);
        canvas.Outline(kPad, kPad, w, h, kPage);
        // Sprites and their placed frames are matched by index in two parallel lists, so both
        // loops stop at the shorter one.
        for (size_t si = 0; si < layout.spriteFrames.size() && si < sprites.size(); ++si) {
            const std::vector<databuild::PackedImage>& frames = layout.spriteFrames[si];
            for (size_t f = 0; f < frames.size() && f < sprites[si].frames.size(); ++f) {
                const databuild::PackedImage& p = frames[f];
                if (p.page != int32_t(page)) continue;
                // The packed piece is the part of the frame that starts at its trim offset, not
                // the whole frame. With trimX 3, packed column 0 shows the frame's column 3.
                canvas.Part(sprites[si].frames[f], p.trimX, p.trimY, p.width, p.height, kPad + p.x, kPad + p.y);
                canvas.Outline(kPad + p.x, kPad + p.y, p.width, p.height, kPlace);
            }
        }
        if (!WritePng(canvas.image, outFolder + "/page_" + std::to_string(page) + ".png", error)) return false;
    }
    return true;
}

// The code points of UTF-8 text; a byte that starts no sequence is skipped
// (the texts' check has refused such a text before the preview runs).
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        // The lead byte tells the length of the sequence. The bytes 0x80 to 0xBF only continue
        // one, so they get length 0 and are skipped.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // A sequence cut off by the end of the text is given up byte by byte: its lead is skipped
        // here and the bytes after it then fail as leads. The test also keeps the loop below
        // inside the text.
        if (length == 0 || text.size() - i < length) {
            ++i;
            continue;
        }
        // The shift leaves just the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. Each following byte adds six bits. The bytes C3 A9 give 3, then 3 * 64 + 41 =
        // 233, which is é.
        uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) c = c << 6 | (uint8_t(text[i + k]) & 0x3Fu);
        codes.push_back(c);
        i += length;
    }
    return codes;
}

// A game font as the writer rasterises it, with its glyphs by code and its
// kerning pairs, to draw and measure texts as the runner does.
struct PreviewFont {
    databuild::FontRaster raster;
    // Code point to index in raster.glyphs. An index, unlike a pointer, stays valid when the
    // struct is copied or moved, but the glyph list must not be reordered once this map is filled.
    std::map<uint32_t, size_t> glyphs;
    std::map<std::pair<uint32_t, uint32_t>, int32_t> kerning;

    // Null when the font has no such glyph; RenderText then tries a substitute.
    const databuild::RasterGlyph* Glyph(uint32_t c) const {
        const auto at = glyphs.find(c);
        return at == glyphs.end() ? nullptr : &raster.glyphs[at->second];
    }
    // The extra advance between two neighbouring code points, with the left one first in the key.
    // A pair that is not listed counts as 0.
    int32_t Kerning(uint32_t previous, uint32_t c) const {
        const auto at = kerning.find({previous, c});
        return at == kerning.end() ? 0 : at->second;
    }
};

// A text's lines at 1x: white glyphs with their coverage as alpha, on clear;
// the image is the text's measured box (widest line by its advances and
// kerning, the lines' heights), glyph parts outside it clipped.
databuild::Image RenderText(const PreviewFont& font, const std::string& text) {
    // Starting with one line means that an empty text still has the height of a line, and that a
    // break at the end adds an empty line which counts in the height.
    std::vector<std::vector<uint32_t>> lines(1);
    for (uint32_t c : CodePoints(text)) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back().push_back(c);
        }
    }
    // Measures a line by the rules the drawing loop below follows: same substitute, same kerning,
    // same skipping. If one is changed the other must be too, or the box no longer fits what is
    // drawn.
    const auto lineWidth = [&](const std::vector<uint32_t>& line) {
        int32_t width = 0;
        uint32_t previous = 0;
        for (uint32_t c : line) {
            const databuild::RasterGlyph* g = font.Glyph(c);
            // A missing character is shown by the glyph for 0x25AF. If the font lacks that as
            // well, the character takes no width and does not become the previous one, so kerning
            // is looked up across it.
            if (!g) g = font.Glyph(0x25AF);
            if (!g) continue;
            // A previous of 0 marks the start of a line, where there is nothing to kern against.
            // The pair is looked up by the text's own code even when the substitute glyph is
            // drawn.
            width += g->shift + (previous ? font.Kerning(previous, c) : 0);
            previous = c;
        }
        return width;
    };
    databuild::Image image;
    for (const std::vector<uint32_t>& line : lines) image.width = std::max(image.width, lineWidth(line));
    image.width = std::max(image.width, 1);
    image.height = std::max(1, int32_t(lines.size()) * font.raster.lineHeight);
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    for (size_t l = 0; l < lines.size(); ++l) {
        int32_t pen = 0;
        uint32_t previous = 0;
        for (uint32_t c : lines[l]) {
            const databuild::RasterGlyph* g = font.Glyph(c);
            if (!g) g = font.Glyph(0x25AF);
            if (!g) continue;
            // Kerning moves the pen before the glyph is drawn, since it belongs to the gap before
            // it; the glyph's own advance follows after drawing.
            pen += previous ? font.Kerning(previous, c) : 0;
            for (int32_t gy = 0; gy < g->image.height; ++gy) {
                for (int32_t gx = 0; gx < g->image.width; ++gx) {
                    const int32_t x = pen + g->offset + gx;
                    const int32_t y = int32_t(l) * font.raster.lineHeight + g->yoffset + gy;
                    // Glyphs can reach outside their advance or line, through a negative offset
                    // for example, while the box is only the measured size.
                    if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                    uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
                    const uint8_t a = g->image.rgba[(size_t(gy) * size_t(g->image.width) + size_t(gx)) * 4 + 3];
                    p[0] = p[1] = p[2] = 255;
                    // Where neighbouring glyphs overlap, the stronger coverage wins. Plain
                    // assignment would let the transparent corner of one glyph erase part of the
                    // glyph before it.
                    p[3] = std::max(p[3], a);
                }
            }
            pen += g->shift;
            previous = c;
        }
    }
    return image;
}

// The widest word of a text, words apart by blanks and line breaks.
int32_t WidestWord(const PreviewFont& font, const std::string& text) {
    int32_t widest = 0;
    std::string word;
    // The loop runs one step past the end so that the last word is measured too. For "ab cde" the
    // blank at 2 closes "ab" and the end at 6 closes "cde". Runs of blanks leave an empty word,
    // which is not measured.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ' && text[i] != '\n') {
            word += text[i];
            continue;
        }
        // Measured by rendering the word, so kerning and substitute glyphs count just as they do
        // in the text's own box.
        if (!word.empty()) widest = std::max(widest, RenderText(font, word).width);
        word.clear();
    }
    return widest;
}

// The room-space texts are shown as the camera shows them: 1920 GUI pixels
// over the 720 room pixels of the view.
constexpr int32_t kRoomScaleNum = 8, kRoomScaleDen = 3;

// One sheet per group of the text table: each text in each of its fonts
// (GUI texts at 1x, room-space texts 8/3 times larger, nearest pixel), its
// measured box outlined (red where a limit is not met), the limits of width
// and words marked by a line at their pixels, and a label above it: table
// line, font, measured size and limits.
bool WriteTextSheets(const AssetFolder& folder, const GameData& data, const databuild::FontRaster& labels,
                     const std::string& outFolder, std::string* error) {
    // All fonts are rasterised before any text is read, because texts name their fonts and one
    // font serves many texts. The first font that cannot be rasterised ends the preview.
    std::map<std::string, PreviewFont> fonts;
    // The conditional yields a vector by value, a copy when the fonts are present, and the
    // range-for keeps it alive for the whole loop.
    for (const databuild::FontDescription& f : data.description.fonts ? *data.description.fonts
                                                                      : std::vector<databuild::FontDescription>{}) {
        PreviewFont& font = fonts[f.name];
        if (!databuild::RasteriseFont(f.file, int32_t(f.size), f.ranges, f.kerning, &font.raster, error,
                                      f.antialias != 0)) {
            return false;
        }
        for (size_t i = 0; i < font.raster.glyphs.size(); ++i) font.glyphs[font.raster.glyphs[i].ch] = i;
        for (const databuild::RasterKerning& k : font.raster.kerning) font.kerning[{k.previous, k.ch}] = k.amount;
    }
    // One text in one of its fonts. Image, limit lines and scale are kept apart because measuring
    // is done at 1x and the scale is applied only when the sheet is sized and drawn.
    struct Item {
        std::string label;
        databuild::Image image;  // at 1x
        int32_t scaleNum = 1, scaleDen = 1;
        std::vector<int32_t> lines;  // x of each width or word limit, at 1x
        bool fits = true;
    };
    // The map sorts groups by name; this list keeps the order in which the text table first
    // mentions them, and the sheets are written in that order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<Item>> groups;
    for (size_t t = 0; t < folder.texts.size(); ++t) {
        const databuild::CheckedText& text = folder.texts[t];
        // Layouts run parallel to the texts by index. A text past their end gets a default layout.
        const TextLayout layout = t < folder.textLayouts.size() ? folder.textLayouts[t] : TextLayout{};
        const std::string group = layout.group.empty() ? "other" : layout.group;
        if (!groups.count(group)) order.push_back(group);
        std::vector<Item>& items = groups[group];
        for (const std::string& name : text.fonts) {
            Item item;
            const auto font = fonts.find(name);
            if (font == fonts.end()) {
                // An unknown font does not stop the preview: the item gets a label that says so
                // and no pixels, and the drawing below skips its box.
                item.label = text.where + "  " + name + ": not a compiled font";
                items.push_back(std::move(item));
                continue;
            }
            item.image = RenderText(font->second, text.text);
            if (layout.room) item.scaleNum = kRoomScaleNum, item.scaleDen = kRoomScaleDen;
            item.label = text.where + "  " + name + "  " + std::to_string(item.image.width) + " x " +
                         std::to_string(item.image.height) + (layout.room ? "  room space, shown 8/3" : "");
            for (const TextLimit& limit : layout.limits) {
                // Height is the starting value, and the two tests below replace it for limits of
                // width or word. Sizes are compared at 1x, even for texts shown larger.
                double measured = item.image.height;
                if (limit.measure == TextLimit::Measure::Width) measured = item.image.width;
                if (limit.measure == TextLimit::Measure::Word) measured = WidestWord(font->second, text.text);
                // Only limits across the text can be shown as a vertical line, so a height limit
                // appears just in the label.
                if (limit.measure != TextLimit::Measure::Height) item.lines.push_back(limit.pixels);
                // One unmet limit is enough to turn the box red; the label marks each unmet one
                // with OVER.
                item.fits = FitsLimit(limit, measured) && item.fits;
                item.label += "  " + LimitText(limit) + (FitsLimit(limit, measured) ? "" : " OVER");
            }
            items.push_back(std::move(item));
        }
    }
    static const uint8_t kLabel[3] = {0xd3, 0xe0, 0xef};
    static const uint8_t kBox[3] = {0x5b, 0x6f, 0x96};
    static const uint8_t kOver[3] = {0xd9, 0x43, 0x4b};
    static const uint8_t kLimit[3] = {0xf6, 0xb7, 0x3c};
    static const uint8_t kWhite[3] = {0xff, 0xff, 0xff};
    // Multiplies before dividing to stay in whole numbers, and truncates: a room-space width of
    // 100 becomes 800 / 3 = 266. Items with the default scale of 1 / 1 come out unchanged.
    const auto scaled = [](int32_t v, const Item& item) { return v * item.scaleNum / item.scaleDen; };
    for (const std::string& group : order) {
        const std::vector<Item>& items = groups[group];
        int32_t width = 0, height = kPad;
        for (const Item& item : items) {
            int32_t right = scaled(item.image.width, item);
            // A limit can lie to the right of the text itself. The line covers the pixel at its x,
            // so the sheet must reach one further.
            for (int32_t x : item.lines) right = std::max(right, scaled(x, item) + 1);
            width = std::max({width, right + 2 * kPad, TextWidth(labels, item.label) + 2 * kPad});
            // Must match the steps of y in the drawing loop: label and 2 pixels, the scaled text,
            // then two pads.
            height += labels.lineHeight + 2 + scaled(item.image.height, item) + 2 * kPad;
        }
        Canvas canvas = NightCanvas(width, height);
        int32_t y = kPad;
        for (const Item& item : items) {
            canvas.Text(labels, item.label, kPad, y, kLabel);
            y += labels.lineHeight + 2;
            const int32_t w = scaled(item.image.width, item), h = scaled(item.image.height, item);
            if (!item.image.rgba.empty()) {
                for (int32_t dy = 0; dy < h; ++dy) {
                    for (int32_t dx = 0; dx < w; ++dx) {
                        // The way back from sheet pixel to text pixel. At 8/3 the columns 0 to 2
                        // read text column 0, 3 to 5 read column 1, and 6 and 7 read column 2. For
                        // a width of 100, the last column 265 reads 795 / 8 = 99, still inside the
                        // image.
                        const int32_t sx = dx * item.scaleDen / item.scaleNum, sy = dy * item.scaleDen / item.scaleNum;
                        canvas.Blend(kPad + dx, y + dy, kWhite,
                                     item.image.rgba[(size_t(sy) * size_t(item.image.width) + size_t(sx)) * 4 + 3]);
                    }
                }
                canvas.Outline(kPad, y, w, h, item.fits ? kBox : kOver);
                for (int32_t x : item.lines) {
                    // The line sticks out 3 pixels above and below the text, so it can be told
                    // from the box when the two coincide.
                    for (int32_t j = -kPad / 2; j < h + kPad / 2; ++j) canvas.Blend(kPad + scaled(x, item), y + j, kLimit, 255);
                }
            }
            y += h + 2 * kPad;
        }
        if (!WritePng(canvas.image, outFolder + "/texts_" + group + ".png", error)) return false;
    }
    return true;
}

// A level as dBFS with one decimal ("-inf" for silence).
std::string Dbfs(double level) {
    // The logarithm of 0 has no finite value, so silence is answered before it. A level of 1.0
    // gives 0.0 dBFS and 0.5 gives -6.0.
    if (level <= 0.0) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(level));
    return text;
}

// A rendered sound's length, peak and loudness (its RMS level).
std::string SoundFigures(const RenderedSound& sound) {
    double peak = 0.0, power = 0.0;
    for (int16_t s : sound.samples) {
        const double v = s / 32767.0;
        peak = std::max(peak, std::fabs(v));
        power += v * v;
    }
    // At least 1, so that a sound without samples divides 0 by 1 and reads as silence instead of
    // dividing by zero.
    const size_t n = std::max<size_t>(1, sound.samples.size());
    char length[32];
    // The sample list holds one value per channel for each moment, so the count is divided by the
    // channels before it is divided by the rate.
    std::snprintf(length, sizeof length, "%.3f s",
                  double(sound.samples.size() / size_t(sound.channels)) / databuild::kSynthRate);
    return std::string("\t") + length + (sound.channels == 2 ? " stereo" : " mono") + "\tpeak " + Dbfs(peak) +
           "\tloudness " + Dbfs(std::sqrt(power / double(n))) + (sound.loops ? "\tloops" : "");
}

// Builds the whole listing in memory, one section per asset kind and one tab-separated line per
// entry. An entry's position in data.checked is the key to all else: table rows are found by it,
// and layout.spriteFrames and data.sounds are indexed by it.
std::string Listing(const AssetFolder& folder, const GameData& data, const databuild::TextureLayout& layout) {
    std::string text;
    for (int32_t k = 0; k < vnl::kAssetKindCount; ++k) {
        const AssetKind kind = AssetKind(k);
        const std::vector<databuild::CheckedAsset>& entries = data.checked[kind];
        // Rows carry their own index, so they are looked up by it and not by their position. An
        // entry may have no row.
        std::map<int32_t, const TableRow*> rows;
        for (const TableRow& row : folder.tables[size_t(k)]) rows[row.index] = &row;
        text += std::string("== ") + TableFile(kind) + " (" + std::to_string(entries.size()) +
                " entries)\n";
        for (size_t i = 0; i < entries.size(); ++i) {
            const databuild::CheckedAsset& e = entries[i];
            text += std::to_string(i) + "\t" + e.name;
            if (kind == AssetKind::Sprite) {
                // What a sprite without one of the three page flags shows. If a row has several of
                // them, the last one listed is printed.
                std::string page = "shared";
                const auto row = rows.find(int32_t(i));
                if (row != rows.end()) {
                    for (const std::string& flag : row->second->flags) {
                        if (flag == "own" || flag == "own-pot" || flag == "mask-only") page = flag;
                    }
                }
                text += "\t" + std::to_string(e.width) + "x" + std::to_string(e.height) +
                        "\torigin " + std::to_string(e.originX) + "," + std::to_string(e.originY) +
                        "\tframes " + std::to_string(e.frames) + "\tpage " + page;
                // Where each frame lies: texture page and place on it.
                if (i < layout.spriteFrames.size() && !layout.spriteFrames[i].empty()) {
                    text += "\tat";
                    for (const databuild::PackedImage& p : layout.spriteFrames[i]) {
                        // Gives page:x,y per frame in frame order, so " 0:12,40" is page 0 at
                        // column 12, row 40.
                        text += " " + std::to_string(p.page) + ":" + std::to_string(p.x) + "," + std::to_string(p.y);
                    }
                }
            }
            if (kind == AssetKind::Sound && i < data.sounds.size()) text += SoundFigures(data.sounds[i]);
            // Gap is tested first, so an entry marked as both is listed as a gap.
            text += e.gap ? "\tgap" : e.placeholder ? "\tplaceholder" : "";
            text += "\n";
        }
        text += "\n";
    }
    return text;
}

}  // namespace

// Runs the steps in the order they depend on each other: folder, label font, page layout, then
// sprite sheets, pages, fonts, texts, sounds and last the listing. The first failure returns false
// with its message, and the files written up to then stay in the folder.
bool WritePreview(const AssetFolder& folder, const GameData& data, const std::string& outFolder,
                  const std::string& labelFont, std::string* error) {
    std::error_code ec;
    // With an error_code the call reports trouble instead of throwing; a folder that is already
    // there is no error.
    std::filesystem::create_directories(outFolder, ec);
    if (ec) {
        if (error) *error = "cannot make " + outFolder + ": " + ec.message();
        return false;
    }
    databuild::FontRaster font;
    // Labels are drawn with the printable ASCII range only, so other bytes in a label leave no
    // mark and take no room. Kerning is off because Text does not apply it.
    if (!databuild::RasteriseFont(labelFont, kLabelSize, {databuild::FontRange{32, 126}}, false,
                                  &font, error)) {
        return false;
    }
    // An empty list with a name, so that sprites can be a reference in both cases and the sprite
    // images are not copied.
    const std::vector<databuild::Sprite> none;
    const std::vector<databuild::Sprite>& sprites =
        data.description.sprites ? *data.description.sprites : none;
    // The pages as the data file gets them: built once for the places.
    databuild::TextureLayout layout;
    std::string buildError;
    // The built data itself is dropped; only the layout it fills in is wanted. An empty result
    // means that the build failed.
    if (databuild::BuildWithFiles(data.description, nullptr, &buildError, &layout).empty()) {
        if (error) *error = "cannot build the data for its pages: " + buildError;
        return false;
    }
    // The group's word becomes part of the file name. Without sprites there are no groups and no
    // sheets.
    for (const auto& [group, members] : SpriteGroups(sprites)) {
        if (!WriteSheet(sprites, layout, members, font, outFolder + "/sprites_" + group + ".png", error))
            return false;
    }
    if (!WritePages(sprites, layout, outFolder, error)) return false;
    // Font pages as the data builder packs them.
    for (const databuild::FontDescription& f : data.description.fonts
                                                   ? *data.description.fonts
                                                   : std::vector<databuild::FontDescription>{}) {
        databuild::FontRaster raster;
        // Rasterised without kerning, since the atlas shows glyph images and not running text.
        if (!databuild::RasteriseFont(f.file, int32_t(f.size), f.ranges, false, &raster, error,
                                      f.antialias != 0)) {
            return false;
        }
        const databuild::GlyphAtlas atlas = databuild::PackGlyphs(raster);
        // Glyphs are white on clear: shown over the sheets' night.
        Canvas page = NightCanvas(atlas.image.width, atlas.image.height);
        page.Frame(atlas.image, 0, 0, 1);
        if (!WritePng(page.image, outFolder + "/font_" + f.name + ".png", error)) return false;
    }
    if (!WriteTextSheets(folder, data, font, outFolder, error)) return false;
    // Each rendered sound as a WAV file to listen to.
    for (const RenderedSound& sound : data.sounds) {
        // A sound without a source gets no file. It still holds its place in data.sounds, which
        // Listing pairs with the sound table by index.
        if (sound.source.empty()) continue;
        databuild::WavDescription wav;
        wav.sampleRate = databuild::kSynthRate;
        wav.channels = sound.channels;
        wav.samples = databuild::PcmBytes(sound.samples);
        const std::vector<uint8_t> bytes = databuild::WriteWav(wav);
        const std::string path = outFolder + "/sound_" + sound.name + ".wav";
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    const std::string listing = Listing(folder, data, layout);
    std::ofstream out(outFolder + "/listing.txt", std::ios::binary | std::ios::trunc);
    out << listing;
    // Closed before the test, as in WritePng, so that a failed flush is noticed.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + outFolder + "/listing.txt";
        return false;
    }
    return true;
}

}  // namespace game
