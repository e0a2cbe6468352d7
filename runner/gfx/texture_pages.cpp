// The texture page entries of the game data (TPAG) and the reader of the
// texture pages themselves (TXTR), which turns each entry's TXTR index into
// the texture id of its page.
#include <map>
#include <memory>

#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/gfx/data_view.h"
#include "runner/gfx/texture_value.h"
#include "runner/gfx/texture_table.h"

namespace {

// Entries keyed by file offset; the records never move once made.
std::map<uint32_t, std::unique_ptr<TexturePageEntry>> g_entries;
// Entries the runner made itself.
std::vector<std::unique_ptr<TexturePageEntry>> g_ownEntries;
// Texture id of each TXTR record, once the TXTR reader has run.
std::vector<int32_t> g_pageIds;
bool g_pagesLoaded = false;

int16_t ReadS16(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

// The TXTR index of an entry becomes the id of its page.
void Remap(TexturePageEntry* entry) {
    const int32_t index = entry->textureId;
    if (index >= 0 && size_t(index) < g_pageIds.size()) {
        entry->textureId = int16_t(g_pageIds[size_t(index)]);
    } else {
        Core_DebugPrintf("what!!!!\n");
    }
}

}  // namespace

TexturePageEntry* TexturePage_AtOffset(const uint8_t* file, size_t fileSize, uint32_t offset) {
    if (!file || offset == 0 || offset > fileSize || fileSize - offset < TEXTURE_PAGE_ENTRY_SIZE) return nullptr;
    auto it = g_entries.find(offset);
    if (it != g_entries.end()) return it->second.get();
    const uint8_t* p = file + offset;
    auto entry = std::make_unique<TexturePageEntry>();
    int16_t* fields = &entry->sourceX;
    for (int i = 0; i < 11; ++i) fields[i] = ReadS16(p + 2 * i);
    if (g_pagesLoaded) Remap(entry.get());
    TexturePageEntry* result = entry.get();
    g_entries.emplace(offset, std::move(entry));
    return result;
}

bool TexturePage_LoadChunk(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                           std::string* error) {
    DataView view(file, fileSize, "TPAG", error);
    const uint64_t base = view.OffsetOf(chunk);
    uint32_t count = 0;
    if (size < 4) return view.Fail("chunk of %u bytes has no entry count", size);
    if (!view.U32(base, &count, "entry count")) return false;
    if (uint64_t(count) > (size - 4) / 4) return view.Fail("%u entry offsets do not fit the chunk", count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (!view.U32(base + 4 + 4 * uint64_t(i), &offset, "entry offset")) return false;
        if (!TexturePage_AtOffset(file, fileSize, offset)) {
            return view.Fail("entry %u at 0x%X lies outside the file", i, offset);
        }
    }
    return true;
}

TexturePageEntry* TexturePage_New(const TexturePageEntry& value) {
    g_ownEntries.push_back(std::make_unique<TexturePageEntry>(value));
    return g_ownEntries.back().get();
}

void TexturePage_FreeAll() {
    // The pages of the previous pass point into its game data: their slots
    // go with it, and the next TXTR chunk makes new ones.
    // A slot freed meanwhile and reused holds another texture: only slots
    // still marked with their TXTR index are pages.
    for (size_t i = 0; i < g_pageIds.size(); ++i) {
        TextureEntry* e = GR_Texture_GetEntry(g_pageIds[i]);
        if (!e || e->dataIndex != int32_t(i)) continue;
        e->dataIndex = -1;
        GR_Texture_Unload(g_pageIds[i]);
    }
    g_entries.clear();
    TextureValue_ForgetAll();
    g_ownEntries.clear();
    g_pageIds.clear();
    g_pagesLoaded = false;
}

bool Texture_LoadTXTR(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                      std::string* error) {
    DataView view(file, fileSize, "TXTR", error);
    const uint64_t base = view.OffsetOf(chunk);
    uint32_t count = 0;
    // The entries' indices are rewritten once; a second chunk would remap ids.
    if (g_pagesLoaded) return view.Fail("the texture pages were already read");
    if (size < 4) return view.Fail("chunk of %u bytes has no record count", size);
    if (!view.U32(base, &count, "record count")) return false;
    if (uint64_t(count) > (size - 4) / 4) return view.Fail("%u record offsets do not fit the chunk", count);

    // Every record is checked before any texture is made, so a bad file
    // leaves the table as it was.
    struct Record {
        uint32_t flags, mips, length, width, height, groupNumber, dataOffset;
    };
    std::vector<Record> records(count);
    // Each record is charged its bytes: entries that all name one record
    // cannot make more pages than the file could describe.
    LoadBudget budget(2 * uint64_t(view.Size()));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!view.U32(base + 4 + 4 * uint64_t(i), &at, "record offset")) return false;
        if (!view.Fits(at, 7, 4, "texture record")) return false;
        if (!budget.Take(sizeof(Record))) return view.Fail("texture %u: its record overlaps the records before it", i);
        Record& r = records[i];
        uint32_t* words = &r.flags;
        for (int w = 0; w < 7; ++w) view.U32(uint64_t(at) + 4 * uint64_t(w), &words[w], "texture record");
        if (r.dataOffset != 0 && !view.Fits(r.dataOffset, r.length, 1, "texture data")) return false;
        if (r.dataOffset != 0 && r.length == 0) return view.Fail("texture %u has data of length 0", i);
        if (r.dataOffset == 0 && (r.width > 16384 || r.height > 16384)) {
            return view.Fail("texture %u has size %u x %u", i, r.width, r.height);
        }
    }

    g_pageIds.assign(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        const Record& r = records[i];
        const uint8_t* blob = r.dataOffset != 0 ? file + r.dataOffset : nullptr;
        const int32_t id = GR_Texture_CreatePage(blob, blob ? r.length : 0, (r.flags & 1) != 0);
        g_pageIds[i] = id;
        TextureEntry* e = GR_Texture_GetEntry(id);
        e->dataIndex = int32_t(i);
        e->groupTextureNumber = int32_t(r.groupNumber);
        e->mipLevels = int32_t(r.mips);
        if (!blob) {
            const int32_t w = r.width > 0 ? int32_t(r.width) : 1;
            const int32_t h = r.height > 0 ? int32_t(r.height) : 1;
            e->width = e->actualWidth = int16_t(w);
            e->height = e->actualHeight = int16_t(h);
            e->texelWidth = 1.0f / float(w);
            e->texelHeight = 1.0f / float(h);
        }
    }
    for (auto& [offset, entry] : g_entries) Remap(entry.get());
    g_pagesLoaded = true;
    return true;
}

int32_t Texture_IdOfPage(int32_t index) {
    return index >= 0 && size_t(index) < g_pageIds.size() ? g_pageIds[size_t(index)] : -1;
}
