// The font table and the FONT chunk reader. The data-file fonts belong to
// their own array for the whole load: a slot that shows one only borrows it,
// so replacing or deleting the slot never destroys a font that a later
// restore gives back.
#include "runner/gfx/text/font_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runner/core/load_budget.h"
#include "runner/gfx/data_view.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_freetype.h"
#include "runner/gfx/text/font_sprite.h"
#include "runner/gfx/texture_table.h"

namespace {

// Keeps the fonts in indexed slots and fills them from the FONT chunk, from font files or from
// sprites. Font_Load checks each entry through FontReader and stores the font twice: the owner in
// the data-file array and a plain pointer in the slot. Fonts made later are owned by their slot,
// so replacing or deleting one destroys it, while a data-file font is merely unlinked and
// Font_Restore can link it again. Slots are emptied but not removed, which keeps the indices held
// by callers stable.
struct FontSlot {
    CFontVN* font = nullptr;           // null: empty
    std::unique_ptr<CFontVN> owned;    // fonts made at run time
    std::string name;
};

std::vector<FontSlot> g_slots;
std::vector<std::unique_ptr<CFontVN>> g_dataFileFonts;
// Parallel to g_dataFileFonts; keeps the names for Font_Restore, since deleting a slot clears the
// slot's copy.
std::vector<std::string> g_dataFileNames;

// Slots grow by this many when full.
constexpr size_t kGrowth = 5;

void Reserve() {
    if (g_slots.size() == g_slots.capacity()) g_slots.reserve(g_slots.size() + kGrowth);
}

// Reads FONT entries against the data image; glyphs and kerning pairs are
// charged to what a chunk of this size can hold, so entries that share one
// long glyph list cannot make the load run out of measure to the file.
class FontReader {
public:
    // The budget is one unit per 4 bytes of chunk, shared by all entries of the load: a 4000-byte
    // chunk allows 1000 units for glyphs, kerning pairs and names together.
    FontReader(const uint8_t* file, size_t fileSize, uint32_t chunkSize, uint32_t version, std::string* error)
        : view_(file, fileSize, "FONT", error), words_(chunkSize / 4), version_(version) {}

    DataView& View() { return view_; }

    bool Take(uint64_t n, const char* what) {
        if (!words_.Take(n)) return view_.Fail("%s exceed what the chunk can hold", what);
        return true;
    }

    bool ReadEntry(uint32_t at, CFontVN* font, std::string* slotName);

private:
    bool ReadGlyph(uint32_t offset, const FontGlyph** out);

    DataView view_;
    LoadBudget words_;
    uint32_t version_;
};

// Hands out a pointer into the data image rather than a copy, so the image has to outlive the
// fonts that hold such glyphs.
bool FontReader::ReadGlyph(uint32_t offset, const FontGlyph** out) {
    if (offset % 2 != 0) return view_.Fail("glyph at 0x%X is not on a 2-byte boundary", offset);
    // The fixed part has to be known to fit before kerningCount may be read from it.
    if (!view_.Fits(offset, 1, sizeof(FontGlyph), "glyph")) return false;
    const auto* glyph = reinterpret_cast<const FontGlyph*>(view_.File() + offset);
    // A negative count would turn into a huge unsigned number in the checks below.
    if (glyph->kerningCount < 0) return view_.Fail("glyph at 0x%X has %d kerning pairs", offset, glyph->kerningCount);
    if (!view_.Fits(uint64_t(offset) + sizeof(FontGlyph), uint64_t(glyph->kerningCount), sizeof(FontKerningPair),
                    "kerning pairs") ||
        !Take(uint64_t(glyph->kerningCount), "kerning pairs")) {
        return false;
    }
    *out = glyph;
    return true;
}

bool FontReader::ReadEntry(uint32_t at, CFontVN* font, std::string* slotName) {
    font->Clear();
    const bool current = version_ >= 17;
    uint32_t nameOffset = 0, faceOffset = 0, bold = 0, italic = 0, range = 0, last = 0, pageOffset = 0;
    uint32_t glyphCount = 0;
    float size = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0, spread = 0, lineHeight = 0;
    const char *name = nullptr, *face = nullptr;
    // Each read runs only if the ones before it succeeded, so the first failure ends the chain and
    // later offsets are not followed.
    bool ok = view_.U32(at, &nameOffset, "font name") && view_.U32(at + 4ull, &faceOffset, "typeface name") &&
              view_.Text(nameOffset, &name, "font name") && view_.Text(faceOffset, &face, "typeface name");
    // Format 17 and newer store the size as a float, older ones as a whole number.
    if (ok && current) {
        ok = view_.F32(at + 8ull, &size, "font size");
    } else if (ok) {
        int32_t whole = 0;
        ok = view_.S32(at + 8ull, &whole, "font size");
        size = float(whole);
    }
    ok = ok && view_.U32(at + 12ull, &bold, "bold") && view_.U32(at + 16ull, &italic, "italic") &&
         view_.U32(at + 20ull, &range, "range") && view_.U32(at + 24ull, &last, "last character") &&
         view_.U32(at + 28ull, &pageOffset, "texture page entry") && view_.F32(at + 32ull, &scaleX, "scale") &&
         view_.F32(at + 36ull, &scaleY, "scale");
    // The older layout has the glyph count at 40 and the offsets from 44; the newer one puts four
    // more fields at 40 to 55, which moves the count to 56 and the offsets to 60.
    uint64_t listAt = at + 44ull;
    if (ok && current) {
        ok = view_.S32(at + 40ull, &ascenderOffset, "ascender offset") && view_.S32(at + 44ull, &ascender, "ascender") &&
             view_.S32(at + 48ull, &spread, "spread") && view_.S32(at + 52ull, &lineHeight, "line height") &&
             view_.U32(at + 56ull, &glyphCount, "glyph count");
        listAt = at + 60ull;
    } else if (ok) {
        ok = view_.U32(at + 40ull, &glyphCount, "glyph count");
    }
    // Checked and charged before the reserve below, so a false glyph count cannot cause a huge
    // allocation.
    if (!ok || !view_.Fits(listAt, glyphCount, 4, "glyph offsets") || !Take(glyphCount, "glyphs")) return false;
    const size_t nameLength = name ? std::strlen(name) : 0, faceLength = face ? std::strlen(face) : 0;
    // Names are charged by the word, plus one each for the rounding: lengths 10 and 7 cost 2 + 1 +
    // 2 = 5. Entries that share one long name therefore still pay for each copy.
    if (!Take(nameLength / 4 + faceLength / 4 + 2, "font names")) return false;
    TexturePageEntry* entry = nullptr;
    if (pageOffset != 0) {
        entry = TexturePage_AtOffset(view_.File(), view_.Size(), pageOffset);
        if (!entry) return view_.Fail("texture page entry at 0x%X lies outside the file", pageOffset);
    }

    // The font itself carries the typeface name; the entry's own name goes to the slot, where
    // Font_Find looks.
    font->name = face ? face : "";
    *slotName = name ? name : "";
    // The stored size may be negative; only its magnitude is kept.
    font->size = std::fabs(size);
    font->bold = bold != 0;
    font->italic = italic != 0;
    // The range word packs three values: 0x02010020 gives first 0x20, charset 1 and antialias 2 -
    // 1 = 1. A zero charset or antialias byte leaves the font's default in place.
    font->first = range & 0xFFFF;
    if (((range >> 16) & 0xFF) != 0) font->charset = int32_t((range >> 16) & 0xFF);
    if ((range >> 24) != 0) font->antialias = int32_t(range >> 24) - 1;
    font->last = last;
    font->pageEntry = entry;
    font->scaleX = scaleX;
    font->scaleY = scaleY;
    if (current) {
        font->ascenderOffset = ascenderOffset;
        font->ascender = ascender;
        // A positive spread is what marks a data-file font as a distance-field font.
        if (spread > 0) {
            font->sdfSpread = spread;
            font->sdfEnabled = 1;
        }
    }
    font->glyphs.reserve(glyphCount);
    int32_t tallest = 0;
    for (uint32_t g = 0; g < glyphCount; ++g) {
        uint32_t glyphOffset = 0;
        const FontGlyph* glyph = nullptr;
        if (!view_.U32(listAt + 4ull * g, &glyphOffset, "glyph offset") || !ReadGlyph(glyphOffset, &glyph)) return false;
        font->glyphs.push_back(glyph);
        tallest = std::max<int32_t>(tallest, glyph->h);
    }
    // Older formats, and newer ones that store 0, take the height of the tallest glyph as line
    // height.
    font->lineHeight = current && lineHeight != 0 ? lineHeight : tallest;
    return true;
}

}  // namespace

bool Font_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size, uint32_t version,
               std::string* error) {
    // Emptying the table first means that the early failures below also leave it empty.
    Font_Init();
    FontReader reader(file, fileSize, size, version, error);
    DataView& view = reader.View();
    const uint64_t base = view.OffsetOf(chunk);
    uint32_t count = 0;
    if (size < 4) return view.Fail("chunk of %u bytes has no font count", size);
    view.U32(base, &count, "font count");
    // Tested before the resizes, so the count is bounded by the chunk: 12 bytes have room for at
    // most 2 offsets.
    if (uint64_t(count) > (size - 4) / 4) return view.Fail("%u font offsets do not fit the chunk", count);
    g_slots.reserve(count);
    g_slots.resize(count);
    g_dataFileFonts.resize(count);
    g_dataFileNames.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entryOffset = 0;
        view.U32(base + 4 + 4 * uint64_t(i), &entryOffset, "font offset");
        // The slot stays empty but keeps its place, so the fonts after it keep their indices.
        if (entryOffset == 0) continue;
        auto font = std::make_unique<CFontVN>();
        std::string name;
        if (!reader.ReadEntry(entryOffset, font.get(), &name)) {
            // Drops the entries already read, so a failed load leaves no half-filled table.
            Font_Init();
            return false;
        }
        // The slot's plain pointer stays good after the move below, which passes on ownership
        // without moving the font.
        g_slots[i].font = font.get();
        g_slots[i].name = name;
        g_dataFileNames[i] = std::move(name);
        g_dataFileFonts[i] = std::move(font);
    }
    return true;
}

CFontVN* Font_Get(int32_t index) {
    return index >= 0 && size_t(index) < g_slots.size() ? g_slots[size_t(index)].font : nullptr;
}

bool Font_IsValid(int32_t index) { return Font_Get(index) != nullptr; }

int32_t Font_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_slots.size(); ++i) {
        // Emptied slots have a blank name, so without the font test a search for a blank name
        // would find them.
        if (g_slots[i].font && g_slots[i].name == name) return int32_t(i);
    }
    return -1;
}

const char* Font_GetName(int32_t index) {
    const char* name = Font_NameOf(index);
    return name ? name : "<undefined>";
}

// The pointer belongs to the slot's string: do not keep it across calls that add, delete or
// restore fonts.
const char* Font_NameOf(int32_t index) {
    return Font_IsValid(index) ? g_slots[size_t(index)].name.c_str() : nullptr;
}

int32_t Font_GetCount() { return int32_t(g_slots.size()); }
int32_t Font_GetDataFileCount() { return int32_t(g_dataFileFonts.size()); }

int32_t Font_CountUsed() {
    int32_t used = 0;
    for (const FontSlot& slot : g_slots) used += slot.font != nullptr;
    return used;
}

void Font_ListUsed(std::vector<int32_t>* list) {
    for (size_t i = 0; i < g_slots.size(); ++i) {
        if (g_slots[i].font) list->push_back(int32_t(i));
    }
}

namespace {

// The common end of the functions that add a font; a null or invalid font gives -1 and leaves the
// table unchanged.
int32_t AddFont(std::unique_ptr<CFontVN> font) {
    if (!font || !font->valid) return -1;
    Reserve();
    const int32_t index = int32_t(g_slots.size());
    char name[32];
    // Named after its own index: the font added to a table of 3 slots becomes "__newfont3".
    std::snprintf(name, sizeof name, "__newfont%d", index);
    FontSlot slot;
    slot.font = font.get();
    slot.owned = std::move(font);
    slot.name = name;
    g_slots.push_back(std::move(slot));
    return index;
}

// The index must already be checked against the table. A failed font leaves the slot as it was;
// success destroys a font the slot owned, so pointers to it from Font_Get go stale.
bool ReplaceFont(int32_t index, std::unique_ptr<CFontVN> font) {
    if (!font || !font->valid) return false;
    FontSlot& slot = g_slots[size_t(index)];
    slot.owned = std::move(font);
    slot.font = slot.owned.get();
    return true;
}

}  // namespace

int32_t Font_Add(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last) {
    return AddFont(Font_MakeFromFile(file, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    return AddFont(Font_MakeSpriteFont(sprite, Font_SpriteMap(sprite, first).c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    return AddFont(Font_MakeSpriteFont(sprite, map, proportional, separation));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    // Only the range is tested, not Font_IsValid, so a deleted slot can be filled again this way.
    if (index < 0 || size_t(index) >= g_slots.size()) return false;
    return ReplaceFont(index, Font_MakeSpriteFont(sprite, Font_SpriteMap(sprite, first).c_str(), proportional,
                                                  separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation) {
    if (index < 0 || size_t(index) >= g_slots.size()) return false;
    return ReplaceFont(index, Font_MakeSpriteFont(sprite, map, proportional, separation));
}

bool Font_Delete(int32_t index) {
    if (!Font_IsValid(index)) return false;
    FontSlot& slot = g_slots[size_t(index)];
    // Frees a font made at run time; for a data-file font owned is null and the font lives on in
    // g_dataFileFonts.
    slot.owned.reset();
    slot.font = nullptr;
    slot.name.clear();
    return true;
}

void Font_Restore(int32_t index) {
    // Slots added after the load have no data-file font and are left alone.
    if (index < 0 || size_t(index) >= g_dataFileFonts.size() || size_t(index) >= g_slots.size()) return;
    FontSlot& slot = g_slots[size_t(index)];
    slot.owned.reset();
    slot.font = g_dataFileFonts[size_t(index)].get();
    // An entry that was empty in the file is restored to an empty slot without a name.
    slot.name = slot.font ? g_dataFileNames[size_t(index)] : std::string();
}

namespace {

void ClearTable() {
    g_slots.clear();
    // clear alone would keep the capacity of the old table.
    g_slots.shrink_to_fit();
    g_dataFileFonts.clear();
    g_dataFileNames.clear();
}

}  // namespace

void Font_Init() {
    ClearTable();
    Font_FreeTypeStart();
}

void Font_Shutdown() {
    for (FontSlot& slot : g_slots) {
        // The textures go first, while the slots can still be walked to find them; setting the id
        // to -1 marks the texture as gone.
        if (slot.font && slot.font->texture >= 0) {
            GR_Texture_Unload(slot.font->texture);
            slot.font->texture = -1;
        }
    }
    ClearTable();
    // Stopped after the table is cleared, so the runtime fonts are destroyed while the library
    // still exists.
    Font_FreeTypeStop();
    Font_SetTexturePageSize(1024);
}
