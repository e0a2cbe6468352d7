// Run-time fonts: the FreeType library, the spread of its distance-field
// renderer, the font-file search and the loading of a face.
#include "runner/gfx/text/font_freetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/text/builtins_font.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_kern.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"

namespace {

// Finds font files, opens them with one shared FreeType library and fills CFontVN objects with
// metrics, kerning and an empty glyph cache texture. Font_MakeFromFile sets the requested
// properties, then LoadFreeType reads the bytes, opens the face, sets its size and character map,
// and builds the records in that order, since each step needs the one before. Faces open only
// between Font_FreeTypeStart and Font_FreeTypeStop. The spread belongs to the library, not to a
// face, so all fonts share the value last given.
FT_Library g_library = nullptr;
int32_t g_defaultSpread = 8;
// The spread FreeType last accepted. It must match the library's own setting, because
// Font_GiveSpread skips the call when the two are equal.
int32_t g_givenSpread = 8;
int32_t g_texturePageSize = 1024;

// The system font folders' walk stops after this many entries.
constexpr size_t kWalkBudget = 200000;
// The kerning work one font may take (pairs visited and pairs kept), and
// the pairs one glyph may hold (an int16 count).
constexpr size_t kKerningBudget = size_t(1) << 22;
constexpr size_t kGlyphPairs = INT16_MAX;

// Rounds a 26.6 fixed-point length up to whole pixels: 64 gives 1, 65 gives 2.
int32_t Up(FT_Pos v) { return int32_t((v + 63) >> 6); }
// Saturates instead of wrapping: 40000 becomes 32767, not a negative number.
int16_t Short(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

namespace fs = std::filesystem;

// The first regular file named `file` under dir, sorted by name at every
// level; symbolic links to folders are not followed.
bool Walk(const fs::path& dir, const std::string& file, size_t* budget, fs::path* found) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // With the error code forms, a missing or unreadable folder ends the loop without an
    // exception, and entries listed before the error are still searched.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // The budget is shared by the whole recursion. At zero the listing stops, but entries
        // already gathered are still looked at.
        if (*budget == 0) break;
        --*budget;
        entries.push_back(*it);
    }
    // Directory iteration has no specified order; sorting makes the same folders give the same
    // file on each run.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
    for (const fs::directory_entry& e : entries) {
        // The link's own status is asked here, so a link to a folder is not a directory and cannot
        // lead the walk into a loop. The file test below follows links, so a link to a font file
        // does match.
        const fs::file_status link = e.symlink_status(ec);
        if (fs::is_directory(link)) {
            if (Walk(e.path(), file, budget, found)) return true;
        } else if (e.path().filename() == file && fs::is_regular_file(e.status(ec))) {
            *found = e.path();
            return true;
        }
    }
    return false;
}

std::vector<fs::path> FontFolders() {
    std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    // A set, non-empty XDG_DATA_HOME replaces the folder under HOME; the two are not searched
    // together.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        folders.emplace_back(fs::path(data) / "fonts");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folders.emplace_back(fs::path(home) / ".local/share/fonts");
    }
    return folders;
}

// The whole file of a name: the save area, the bundle folder, then the
// system font folders. False with the message when there is none.
bool ReadFontFile(const char* name, std::vector<uint8_t>* out) {
    uint32_t size = 0;
    uint8_t* block = LoadSave_ReadNamedFile(name, &size);
    if (!block) {
        const std::string path = SystemFont_Find(name);
        if (!path.empty()) block = LoadSave_ReadWholeFile(path.c_str(), &size);
    }
    if (!block) {
        Core_DebugPrintf("FreeType :: unable to find font file %s\n", name);
        return false;
    }
    out->assign(block, block + size);
    MemoryManager_Free(block);
    return true;
}

// Kerning pairs by right glyph, from the raw table; for every character of
// the list whose glyph is a pair's left glyph, one pair. The pairs of a glyph
// are gathered once, however many characters map to it, and one budget holds
// the whole walk: the pairs visited and the pairs handed to characters.
class Kerning {
public:
    Kerning(FT_Face face, const std::vector<std::pair<uint32_t, FT_UInt>>& characters) : face_(face) {
        FT_ULong length = 0;
        // A null buffer with length 0 makes FreeType report the table's size, which the second
        // call then fills. On any failure pairs_ stays empty and every lookup yields no pairs.
        if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length == 0) return;
        std::vector<uint8_t> table(length);
        if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) return;
        FontKern_ReadPairs(table.data(), table.size(), &pairs_);
        // Gather's binary search needs this order by right glyph.
        std::stable_sort(pairs_.begin(), pairs_.end(),
                         [](const FontKernTablePair& a, const FontKernTablePair& b) { return a.right < b.right; });
        for (const auto& [c, glyph] : characters) byGlyph_[glyph].push_back(c);
    }

    // The pairs of a character's glyph (sorted by previous character); none
    // once the budget is spent.
    std::vector<FontKerningPair> PairsOf(FT_UInt glyph) {
        // Glyph indices in the pairs are 16-bit. Without this test the cast in Gather would turn
        // glyph 0x10005 into 5 and return another glyph's pairs.
        if (glyph > 0xFFFF) return {};
        auto known = byRight_.find(glyph);
        if (known == byRight_.end()) known = byRight_.emplace(glyph, Gather(glyph)).first;
        const std::vector<FontKerningPair>& pairs = known->second;
        // Handing out a copy costs budget even when the list is already cached; a short grant
        // returns only the front of the sorted list.
        const size_t given = size_t(budget_.TakeUpTo(pairs.size()));
        return std::vector<FontKerningPair>(pairs.begin(), pairs.begin() + ptrdiff_t(given));
    }

private:
    std::vector<FontKerningPair> Gather(FT_UInt glyph) {
        std::vector<FontKerningPair> out;
        // Only the right glyph is compared, so the zeros in the probe have no effect.
        auto range = std::equal_range(pairs_.begin(), pairs_.end(), FontKernTablePair{0, uint16_t(glyph), 0},
                                      [](const FontKernTablePair& a, const FontKernTablePair& b) { return a.right < b.right; });
        for (auto p = range.first; p != range.second && out.size() < kGlyphPairs; ++p) {
            // A visited pair costs one unit even if no listed character uses its left glyph, which
            // bounds the time spent on large tables.
            if (!budget_.Take(1)) break;
            auto left = byGlyph_.find(p->left);
            if (left == byGlyph_.end()) continue;
            // Scales font units to 26.6 pixels at the current size, then rounds to the nearest
            // pixel: 95 gives 1, 96 gives 2. The face's size must therefore be set before pairs
            // are gathered.
            const int32_t amount = int32_t((FT_MulFix(p->value, face_->size->metrics.x_scale) + 32) >> 6);
            for (uint32_t c : left->second) {
                if (out.size() >= kGlyphPairs || !budget_.Take(1)) break;
                // The character is kept as a signed 16-bit value, so U+FB01 is stored as -1279.
                // The sort below uses that signed order, placing characters from U+8000 up before
                // the others.
                out.push_back({int16_t(uint16_t(c)), Short(amount)});
            }
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const FontKerningPair& a, const FontKerningPair& b) { return a.previous < b.previous; });
        return out;
    }

    FT_Face face_;
    std::vector<FontKernTablePair> pairs_;
    // The listed characters of each glyph; several characters can share one glyph, and each then
    // gets its own pair.
    std::unordered_map<uint32_t, std::vector<uint32_t>> byGlyph_;
    std::unordered_map<FT_UInt, std::vector<FontKerningPair>> byRight_;
    LoadBudget budget_{kKerningBudget};
};

// Reads the face's metrics and kerning into the font and makes its cache;
// false (with the message) when FreeType refuses the file.
bool LoadFreeType(CFontVN* font) {
    if (!ReadFontFile(font->name.c_str(), &font->fileData)) return false;
    FT_Face face = nullptr;
    // FreeType reads from this memory without copying it, so fileData must stay unchanged and
    // alive until the face is released.
    FT_Error error = g_library ? FT_New_Memory_Face(g_library, font->fileData.data(), FT_Long(font->fileData.size()),
                                                    0, &face)
                               : FT_Err_Invalid_Library_Handle;
    if (error != 0) {
        Core_DebugPrintf("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error,
                         font->name.c_str());
        return false;
    }
    // Stored before the remaining steps, so when one of them fails the font still holds the face
    // for its later release.
    font->cache.face = face;
    // The size comes from game code: NaN and sizes past the 26.6 range are
    // refused as FreeType refuses a size it cannot use.
    const int64_t charSize = Real_TruncateToInt64(double(font->size) * 64.0);
    // The size is in points at 96 dpi: size 12 becomes 768 in 26.6 units, which is 16 pixels. A
    // zero width means the same as the height.
    error = charSize >= 0 ? FT_Set_Char_Size(face, 0, FT_F26Dot6(charSize), 96, 96) : FT_Err_Invalid_Pixel_Size;
    if (error != 0) {
        Core_DebugPrintf("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", error, error);
        return false;
    }
    error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    if (error != 0) {
        Core_DebugPrintf("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", error, error);
        return false;
    }
    std::vector<std::pair<uint32_t, FT_UInt>> map;  // below U+10000, in map order
    int64_t characters = 0;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        // Characters from U+10000 up get no record but still count towards the texture size.
        ++characters;
        if (c < 0x10000) map.emplace_back(uint32_t(c), index);
    }
    // The highest mapped character replaces the requested last, and the kerning range tests below
    // use this new value.
    if (!map.empty()) font->last = std::max_element(map.begin(), map.end())->first;

    std::vector<FontGlyph> records;
    std::vector<std::vector<FontKerningPair>> kerning;
    records.reserve(map.size() + 1);
    FontGlyph space{32, 0, 0, 0, 0, 0, 0, 0, 0};
    if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0) space.shift = Short(Up(face->glyph->metrics.horiAdvance));
    records.push_back(space);
    // Records and kerning lists are matched by index, so each record pushed needs a list, even an
    // empty one.
    kerning.emplace_back();
    std::unique_ptr<Kerning> pairs;
    if (FT_HAS_KERNING(face)) {
        std::vector<std::pair<uint32_t, FT_UInt>> inRange;
        for (const auto& entry : map) {
            if (entry.first >= font->first && entry.first <= font->last) inRange.push_back(entry);
        }
        pairs = std::make_unique<Kerning>(face, inRange);
    }
    const FT_Pos ascender = face->size->metrics.ascender;
    for (const auto& [c, glyphIndex] : map) {
        FontGlyph g{uint16_t(c), -1, -1, 0, 0, 0, 0, 0, 0};
        if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            g.w = Short(Up(m.width));
            // Measured from the ascender line down to the glyph's lowest edge: ascender 1024,
            // height 640 and bearing 512 give 1152, or 18 pixels.
            g.h = Short(Up(ascender + m.height - m.horiBearingY));
            g.shift = Short(Up(m.horiAdvance));
            g.offset = Short(Up(m.horiBearingX));
        }
        records.push_back(g);
        kerning.push_back(pairs && c >= font->first && c <= font->last ? pairs->PairsOf(glyphIndex)
                                                                       : std::vector<FontKerningPair>());
    }
    font->AdoptGlyphs(std::move(records), std::move(kerning));
    font->lineHeight = Up(face->size->metrics.height);

    // Cells are sized for the widest advance and the line height, each with 4 pixels to spare; the
    // extra 1 is the leading space record.
    const int32_t side = FontCache_TextureSize(Font_TexturePageSize(), Up(face->size->metrics.max_advance) + 4,
                                               Up(face->size->metrics.height) + 4, 1 + characters);
    font->cacheSpread = font->sdfSpread;
    FontGlyphCache& cache = font->cache;
    cache.cellWidth = cache.cellHeight = -1;
    const int32_t id = GR_Texture_CreateTarget(side, side, false, false, TEXFMT_RGBA8);
    const TextureEntry* entry = GR_Texture_GetEntry(id);
    if (entry && entry->texture && !entry->texture->pixels.empty()) {
        cache.gpuTexture = entry->texture;
        cache.textureId = id;
        cache.textureWidth = entry->texture->width;
        cache.textureHeight = entry->texture->height;
        std::vector<uint8_t>& pixels = entry->texture->pixels;
        // Starts as transparent white, so only alpha tells empty texels apart from white ones.
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            pixels[i] = pixels[i + 1] = pixels[i + 2] = 0xFF;
            pixels[i + 3] = 0;
        }
    } else {
        Core_RaiseError("Couldn't initialise glyph cache due to missing texture");
    }
    // One slot per adopted glyph, hence after AdoptGlyphs. The cache keeps a pointer to this
    // vector, so the font must not move in memory afterwards.
    font->cacheCells.assign(font->glyphs.size(), nullptr);
    cache.owners = &font->cacheCells;
    font->texture = id;
    return true;
}

}  // namespace

int32_t Font_TexturePageSize() { return g_texturePageSize; }
void Font_SetTexturePageSize(int32_t size) { g_texturePageSize = size; }

void Font_FreeTypeStart() {
    if (g_library) return;
    const FT_Error error = FT_Init_FreeType(&g_library);
    if (error != 0) {
        Core_DebugPrintf("Error while initialising FreeType %d\n", error);
        g_library = nullptr;
        return;
    }
    FT_Int spread = 0;
    const FT_Error got = FT_Property_Get(g_library, "bsdf", "spread", &spread);
    if (got != 0) {
        Core_DebugPrintf("Couldn't get SDF spread value from FreeType %d\n", got);
    } else {
        // Both values start equal, so a font using the default spread causes no property call.
        g_defaultSpread = g_givenSpread = int32_t(spread);
    }
}

void Font_FreeTypeStop() {
    if (g_library) FT_Done_FreeType(g_library);
    g_library = nullptr;
}

int32_t Font_DefaultSpread() { return g_defaultSpread; }

void Font_GiveSpread(int32_t spread, const char* fontName) {
    if (spread == g_givenSpread || !g_library) return;
    FT_Int value = spread;
    if (FT_Property_Set(g_library, "bsdf", "spread", &value) != 0) {
        Core_DebugPrintf("Could not set spread value of %d for SDF rendering of font %s\n", spread,
                         fontName && *fontName ? fontName : "unknown");
        return;
    }
    // Updated only on success, so a refused spread is tried and logged again next time.
    g_givenSpread = spread;
}

void Font_ReleaseFace(FT_FaceRec_* face) {
    // FT_Done_FreeType destroys any faces still open, so once the library is gone the handle must
    // not be released again.
    if (face && g_library) FT_Done_Face(face);
}

std::string SystemFont_Find(const char* name) {
    if (!name || !*name) return {};
    size_t budget = kWalkBudget;
    // The exact name is tried in all folders before ".ttf" is appended, and one budget covers both
    // passes.
    for (const std::string& file : {std::string(name), std::string(name) + ".ttf"}) {
        for (const fs::path& root : FontFolders()) {
            std::error_code ec;
            const fs::path direct = root / file;
            if (fs::is_regular_file(direct, ec)) return direct.string();
            // A name with a folder in it is only taken as it stands.
            fs::path found;
            if (file.find('/') == std::string::npos && Walk(root, file, &budget, &found)) return found.string();
        }
    }
    return {};
}

// Returns an object even on failure, with valid set to 0, so callers must test that field, not the
// pointer.
std::unique_ptr<CFontVN> Font_MakeFromFile(const char* name, float size, bool bold, bool italic, int32_t first,
                                           int32_t last) {
    auto font = std::make_unique<CFontVN>();
    font->name = name ? name : "";
    font->size = size;
    font->bold = bold;
    font->italic = italic;
    font->first = uint32_t(std::max(first, 0));
    font->last = uint32_t(std::clamp(last, 0, 255));
    font->antialias = Font_AddAntialiasEnabled() ? 3 : 0;
    if (!LoadFreeType(font.get())) font->valid = 0;
    return font;
}
