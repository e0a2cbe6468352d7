// The checks of the compiled fonts and of the drawn texts' coverage.
#include "tools/databuild/databuild_check_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "tools/databuild/databuild_fonts.h"

namespace databuild {

namespace {

using vnl::AssetKind;

constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kMissingGlyph = 0x25AF;

// At least four hex digits, more when the code needs them: 0x20 gives "U+0020" and 0x1F600 gives
// "U+1F600".
std::string CodeName(uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", c);
    return text;
}

// Ascending codes as "U+0401, U+0410-U+044F".
std::string CodeList(const std::vector<uint32_t>& codes) {
    std::string list;
    // Each pass takes one run of consecutive codes. With 0401, 0410, 0411 the first pass has j
    // equal to i and prints one code; the second stops with j on 0411 and prints "U+0410-U+0411".
    // Unsorted codes would still be printed, but split into more runs.
    for (size_t i = 0; i < codes.size();) {
        size_t j = i;
        while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
        if (!list.empty()) list += ", ";
        list += CodeName(codes[i]);
        if (j > i) {
            list += '-';
            list += CodeName(codes[j]);
        }
        i = j + 1;
    }
    return list;
}

// The code points of UTF-8 text; false at the first byte that starts no
// valid sequence (overlong forms, surrogates and codes past U+10FFFF are
// refused), with its position in *bad.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>* codes, size_t* bad) {
    // For E2 96 AF the lead keeps 2, the next byte makes 2 << 6 | 0x16 = 0x96, and the last makes
    // 0x96 << 6 | 0x2F = 0x25AF. On failure codes still holds what was decoded before the bad
    // sequence.
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        size_t length = 1;
        uint32_t c = lead;
        // The smallest code that needs this many bytes. It lets the check after the loop refuse a
        // longer form of a shorter code, such as E0 80 80.
        uint32_t least = 0;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07u, least = 0x10000;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, c = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2, c = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0x80) {
            *bad = i;
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below reads
        // its continuation bytes. The subtraction cannot wrap, because i is below the size.
        if (text.size() - i < length) {
            *bad = i;
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                *bad = i;
                return false;
            }
            c = c << 6 | (next & 0x3Fu);
        }
        // The lead byte alone cannot rule these out: ED A0 80 decodes to the surrogate D800, and
        // F4 90 80 80 to 0x110000, one past the last code point.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            *bad = i;
            return false;
        }
        codes->push_back(c);
        i += length;
    }
    return true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string FontEntry(size_t index, const std::string& name) {
    return std::string(AssetKindName(AssetKind::Font)) + " " + std::to_string(index) + " " + Quoted(name);
}

// Holds references to the data and the findings list, so both must outlive it. Font looks at one
// compiled font by itself, Text at one text against the fonts it names; both report through Fault
// and go on where they can, so one run lists many faults.
struct FontChecker {
    const CheckedAssets& data;
    std::vector<Finding>* findings;

    void Fault(const std::string& where, const std::string& text) {
        findings->push_back(Finding{FindingLevel::Fault, where, text});
    }

    // A binary search, so font.glyphs must be in ascending order of ch; otherwise a glyph that is
    // there could be reported as lacking. The pointer goes into that vector, and null means the
    // font has no such glyph.
    static const CheckedGlyph* Glyph(const CheckedFont& font, uint32_t c) {
        const auto at = std::lower_bound(font.glyphs.begin(), font.glyphs.end(), c,
                                         [](const CheckedGlyph& g, uint32_t code) { return g.ch < code; });
        return at != font.glyphs.end() && at->ch == c ? &*at : nullptr;
    }

    // The caller must have made sure that asset.font is set. The index is the entry's position in
    // the whole font list, absent entries included, so that the messages number fonts as the data
    // does.
    void Font(size_t index, const CheckedAsset& asset) {
        const CheckedFont& font = *asset.font;
        const std::string entry = FontEntry(index, asset.name);
        // The space is looked up by itself because the loop over the glyphs passes over those
        // without a visible area, and would miss a space that does not advance.
        const CheckedGlyph* space = Glyph(font, kSpace);
        if (!space) {
            Fault(asset.where, entry + " has no space glyph (its face " + font.face + " gives none)");
        } else if (space->shift <= 0) {
            Fault(asset.where, entry + "'s space glyph advances by " + std::to_string(space->shift));
        }
        if (font.ascender <= 0) {
            Fault(asset.where, entry + " has the ascender " + std::to_string(font.ascender) +
                                   "; it must be above 0");
        }
        if (!font.missing.empty()) {
            Fault(asset.where, entry + ": its face " + font.face + " lacks " + CodeList(font.missing) +
                                   " of the row's ranges");
        }
        if (font.needsMissingGlyph && !Glyph(font, kMissingGlyph)) {
            Fault(asset.where, entry + " has no " + CodeName(kMissingGlyph) +
                                   " glyph, which stands in for a character it lacks (its face " +
                                   font.face + " has none)");
        }
        for (const CheckedGlyph& g : font.glyphs) {
            // A glyph with no area draws nothing, so neither its advance nor its place on the page
            // is checked.
            if (g.width <= 0 || g.height <= 0) continue;
            if (g.shift <= 0) {
                Fault(asset.where, entry + ": the visible glyph " + CodeName(g.ch) + " advances by " +
                                       std::to_string(g.shift));
            }
            // A glyph may touch the page's edge: at x 240 with width 16 it ends at 256 and fits a
            // page 256 wide, while width 17 does not. The sums are taken in 64 bits so that a
            // large position cannot overflow and pass.
            if (g.x < 0 || g.y < 0 || int64_t(g.x) + g.width > font.pageWidth ||
                int64_t(g.y) + g.height > font.pageHeight) {
                Fault(asset.where, entry + ": the glyph " + CodeName(g.ch) + " at (" + std::to_string(g.x) +
                                       ", " + std::to_string(g.y) + ") of " + std::to_string(g.width) + " x " +
                                       std::to_string(g.height) + " lies outside its page of " +
                                       std::to_string(font.pageWidth) + " x " +
                                       std::to_string(font.pageHeight));
            }
        }
    }

    // The fonts of the data by name: the first present entry of each.
    const CheckedAsset* Named(const std::string& name, size_t* index) const {
        const std::vector<CheckedAsset>& fonts = data[AssetKind::Font];
        for (size_t i = 0; i < fonts.size(); ++i) {
            // *index is set only on a match, so a caller must look at the returned pointer before
            // using it.
            if (fonts[i].present && !fonts[i].gap && fonts[i].name == name) {
                *index = i;
                return &fonts[i];
            }
        }
        return nullptr;
    }

    // Checks that each font named for the text has a glyph for each distinct character. A
    // character lacking in two fonts gives two findings, since either font may be the one in use.
    void Text(const std::string& where, const std::string& text, const std::vector<std::string>& fonts) {
        const std::string what = "the text " + Quoted(text);
        std::vector<uint32_t> codes;
        size_t bad = 0;
        if (!DecodeUtf8(text, &codes, &bad)) {
            Fault(where, what + " is not UTF-8 (at byte " + std::to_string(bad) + ")");
            // The codes decoded so far are not checked against the fonts: a broken text gives this
            // one finding.
            return;
        }
        if (fonts.empty()) Fault(where, what + " names no font that draws it");
        // Line breaks are not drawn.
        std::set<uint32_t> drawn;
        // The set reports a repeated character once per font, in ascending order of code. Other
        // control characters, a tab for instance, stay in and need a glyph like any letter.
        for (uint32_t c : codes) {
            if (c != '\n' && c != '\r') drawn.insert(c);
        }
        for (const std::string& name : fonts) {
            size_t index = 0;
            const CheckedAsset* asset = Named(name, &index);
            if (!asset) {
                Fault(where, what + " is drawn in the font " + Quoted(name) + ", which the data does not have");
                continue;
            }
            // A placeholder has no glyphs yet: its use is listed by the code check.
            if (!asset->font) continue;
            for (uint32_t c : drawn) {
                if (Glyph(*asset->font, c)) continue;
                // Control characters below U+0020 and U+007F are named by code alone, as printing
                // them would garble the message.
                const std::string shown = c >= 0x20 && c != 0x7F ? " (" + EncodeOne(c) + ")" : std::string();
                Fault(where, what + " has " + CodeName(c) + shown + ", which " + FontEntry(index, name) +
                                 " has no glyph for");
            }
        }
    }

    // One code point as UTF-8, to show the character beside its code.
    static std::string EncodeOne(uint32_t c) {
        // The reverse of DecodeUtf8, whose output it gets, so the code is at most U+10FFFF. 0x25AF
        // takes three bytes: 0xE0 | 2, 0x80 | 0x16 and 0x80 | 0x2F, which is E2 96 AF.
        std::string out;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        return out;
    }
};

// Splits at white space, so a name in such a list cannot contain a space. Null and blank text both
// give an empty list, which Text reports as naming no font.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text ? text : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

// Builds what FontChecker needs to know of a font from its description. On failure it returns
// false before out is touched, with error handed to the rasteriser for the message.
bool CheckedFontOf(const FontDescription& font, CheckedFont* out, std::string* error) {
    FontRaster raster;
    // Rasterised as the writer rasterises it; kerning changes no glyph.
    if (!RasteriseFont(font.file, int32_t(std::lround(std::fabs(font.size))), font.ranges, false, &raster, error,
                       font.antialias != 0, font.spread)) {
        return false;
    }
    const GlyphAtlas atlas = PackGlyphs(raster);
    CheckedFont checked;
    // The face is the file name after the last slash, and the whole path when there is none.
    const size_t slash = font.file.find_last_of('/');
    checked.face = slash == std::string::npos ? font.file : font.file.substr(slash + 1);
    checked.ascender = raster.ascender;
    checked.pageWidth = atlas.image.width;
    checked.pageHeight = atlas.image.height;
    checked.missing = raster.missing;
    // The atlas positions are matched to the glyphs by index. The glyphs keep the order of the
    // raster, and the binary search in FontChecker::Glyph relies on that order being ascending by
    // code.
    for (size_t i = 0; i < raster.glyphs.size(); ++i) {
        const RasterGlyph& g = raster.glyphs[i];
        checked.glyphs.push_back(
            CheckedGlyph{g.ch, atlas.x[i], atlas.y[i], g.image.width, g.image.height, g.shift});
    }
    *out = std::move(checked);
    return true;
}

void CheckFontsAndTexts(const CodeUses& uses, const CheckedAssets& data, std::vector<Finding>* findings) {
    FontChecker checker{data, findings};
    const std::vector<CheckedAsset>& fonts = data[AssetKind::Font];
    for (size_t i = 0; i < fonts.size(); ++i) {
        // An entry without a compiled font is passed over here, yet it keeps its index, and texts
        // can still name it.
        if (fonts[i].present && fonts[i].font) checker.Font(i, fonts[i]);
    }
    for (size_t i = 0; i < uses.texts.size(); ++i) {
        const vnl::TextUse& use = uses.texts[i];
        // A null text is checked as an empty one: it has no characters to cover, but its fonts
        // must still exist in the data.
        checker.Text("code text " + std::to_string(i), use.text ? use.text : "", Words(use.fonts));
    }
    for (const CheckedText& text : data.texts) checker.Text(text.where, text.text, text.fonts);
}

}  // namespace databuild
