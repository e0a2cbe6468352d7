// The texture group table: the TGIN reader, the remapping of the group lists
// after the texture pages are read, lookups, run-time groups and the status.
#include "runner/gfx/texture_group.h"

#include <strings.h>

#include <cstring>

#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/data_view.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"

namespace {

// Lookups and Alloc hand out pointers into this vector. Growing or replacing it can move the
// groups, so keep an index rather than a pointer across TextureGroup_Alloc, TextureGroup_LoadChunk
// or TextureGroup_FreeAll.
std::vector<TextureGroup> g_groups;   // the slots; size is the capacity
std::vector<int32_t> g_freeIds;       // ids handed out next by Alloc, top last
// Equals the number of slots with inUse set. Alloc grows the table when this reaches the slot
// count, and otherwise expects the free stack to hold an id.
int32_t g_inUseCount = 0;
// Groups read from the chunk fill the slots below this number. Alloc and Delete leave it
// unchanged.
int32_t g_dataCount = 0;
TextureGroupAssetHooks g_assetHooks{};

// Each group's record, texts and lists are its own bytes in a well-formed
// chunk (only short texts such as the extension are shared), so what the
// groups copy fits in twice the file; groups that point at one long list or
// text again and again run the budget out and the chunk is refused.
bool Charge(DataView& view, LoadBudget* budget, uint64_t bytes, const char* what) {
    if (budget->Take(bytes)) return true;
    return view.Fail("the %s of the groups together claim more than the file holds", what);
}

// Reads the list {s32 count, s32 value[count]} at offset (0: an empty list).
bool ReadList(DataView& view, uint32_t offset, const char* what, std::vector<int32_t>* out, LoadBudget* budget) {
    out->clear();
    if (offset == 0) return true;
    int32_t count = 0;
    if (!view.S32(offset, &count, what)) return false;
    // A negative count has to be refused before it is converted to unsigned for the size checks.
    if (count < 0) return view.Fail("%s at 0x%X has count %d", what, offset, count);
    // Bounds and budget are both checked before the resize, so a false count cannot cause a large
    // allocation. A count of 3 at offset 100 needs bytes 104 to 115 and is charged 16, its own
    // four bytes included. The reads below need no check of their own after this.
    if (!view.Fits(uint64_t(offset) + 4, uint64_t(count), 4, what)) return false;
    if (!Charge(view, budget, 4 + 4 * uint64_t(count), "lists")) return false;
    out->resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) view.S32(uint64_t(offset) + 4 + 4 * uint64_t(i), &(*out)[size_t(i)], what);
    return true;
}

bool ReadText(DataView& view, uint32_t offset, const char* what, std::string* out, LoadBudget* budget) {
    const char* text = nullptr;
    if (!view.Text(offset, &text, what)) return false;
    // The text is charged before it is copied. A null text that was read successfully becomes an
    // empty string.
    if (!budget->TakeText(text)) return view.Fail("the texts of the groups together claim more than the file holds");
    *out = text ? text : "";
    return true;
}

void ClearGroup(TextureGroup* g) { *g = TextureGroup{}; }

void LogTexture(const char* what, int32_t textureId, int32_t width, int32_t height) {
    // The cheap checks come first because the lookup walks the groups' texture lists. Level 1
    // reports textures that belong to a group; textures without one need a higher level.
    if (textureId == -1 || Texture_DebugLevel() == 0) return;
    if (const TextureGroup* g = TextureGroup_FindByTexture(textureId)) {
        Core_OutputPrintf("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, g->name.c_str(),
                          textureId, width, height);
    } else if (Texture_DebugLevel() > 1) {
        Core_OutputPrintf("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, textureId, width,
                          height);
    }
}

}  // namespace

void TextureGroup_SetAssetHooks(const TextureGroupAssetHooks& hooks) { g_assetHooks = hooks; }
const TextureGroupAssetHooks& TextureGroup_AssetHooks() { return g_assetHooks; }

bool TextureGroup_LoadChunk(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                            std::string* error) {
    // The view spans the whole file because the offsets inside the chunk count from the start of
    // the file; only the chunk's own header is read relative to base.
    DataView view(file, fileSize, "TGIN", error);
    const uint64_t base = view.OffsetOf(chunk);
    // Must stay ahead of the count check, where size - 8 would wrap around for a smaller chunk. A
    // chunk of 20 bytes has room for (20 - 8) / 4 = 3 offsets.
    if (size < 8) return view.Fail("chunk of %u bytes has no version and count", size);
    int32_t version = 0, count = 0;
    if (!view.S32(base, &version, "version") || !view.S32(base + 4, &count, "group count")) return false;
    if (version > 1) return view.Fail("version %d is newer than this runner reads", version);
    if (count < 0 || uint64_t(count) > (size - 8) / 4) return view.Fail("%d group offsets do not fit the chunk", count);

    // Every group is read before the table changes, so a bad chunk leaves it
    // as it was.
    std::vector<TextureGroup> groups(static_cast<size_t>(count));
    LoadBudget budget(2 * uint64_t(view.Size()));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!view.U32(base + 8 + 4 * uint64_t(i), &at, "group offset")) return false;
        // The 32 bytes are charged for each offset, even when several name the same record, so
        // repeated offsets also use up the budget.
        if (!view.Fits(at, 8, 4, "group record") || !Charge(view, &budget, 32, "records")) return false;
        uint32_t w[8];
        for (int k = 0; k < 8; ++k) view.U32(uint64_t(at) + 4 * uint64_t(k), &w[k], "group record");
        TextureGroup& g = groups[size_t(i)];
        if (!ReadText(view, w[0], "group name", &g.name, &budget) ||
            !ReadText(view, w[1], "group directory", &g.directory, &budget) ||
            !ReadText(view, w[2], "group extension", &g.extension, &budget)) {
            return false;
        }
        g.loadType = int32_t(w[3]);
        if (!ReadList(view, w[4], "texture list", &g.textures, &budget) ||
            !ReadList(view, w[5], "sprite list", &g.sprites, &budget) ||
            !ReadList(view, w[6], "font list", &g.fonts, &budget) ||
            !ReadList(view, w[7], "tile set list", &g.tilesets, &budget)) {
            return false;
        }
        g.inUse = 1;
        // A starting value only; TextureGroup_UpdateStatus later works it out again from the
        // textures.
        g.loaded = g.loadType == TEXGROUP_LOAD_DEFAULT ? 1 : 0;
    }
    // All slots of the new table are in use, so the free stack must be emptied with it; old ids
    // would point into the wrong table. The next Alloc then has to grow: with 7 groups it returns
    // id 7.
    g_groups = std::move(groups);
    g_freeIds.clear();
    g_inUseCount = count;
    g_dataCount = count;
    return true;
}

void TextureGroup_RemapTextures() {
    for (TextureGroup& g : g_groups) {
        if (!g.inUse) continue;
        for (int32_t& t : g.textures) {
            // The lists hold page numbers until this replaces them with texture ids in place, so
            // it must run once per load and before TextureGroup_MarkTextures. A second run would
            // take ids for page numbers. Values without an id stay as they are.
            const int32_t id = Texture_IdOfPage(t);
            if (id >= 0) t = id;
        }
    }
}

void TextureGroup_MarkTextures() {
    for (size_t i = 0; i < g_groups.size(); ++i) {
        const TextureGroup& g = g_groups[i];
        if (!g.inUse) continue;
        const bool internal = std::strncmp(g.name.c_str(), TEXGROUP_INTERNAL_PREFIX, 6) == 0;
        for (int32_t t : g.textures) {
            if (t < 0 || t >= GR_Texture_SlotCount()) continue;
            TextureEntry* e = GR_Texture_GetEntry(t);
            if (!e) continue;
            // A texture listed by several groups ends up with the last one here, whereas
            // TextureGroup_FindByTexture returns the first.
            e->group = int32_t(i);
            e->internal = internal ? 1 : 0;
        }
    }
}

// Only the table is emptied: no texture is unloaded, no asset hook is called, and the hooks stay
// set.
void TextureGroup_FreeAll() {
    g_groups.clear();
    g_freeIds.clear();
    g_inUseCount = 0;
    g_dataCount = 0;
}

TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index) {
    if (!name) return nullptr;
    for (size_t i = 0; i < g_groups.size(); ++i) {
        // The comparison ignores case and the lowest matching slot wins. index is written only on
        // a match.
        if (g_groups[i].inUse && strcasecmp(g_groups[i].name.c_str(), name) == 0) {
            if (index) *index = int32_t(i);
            return &g_groups[i];
        }
    }
    return nullptr;
}

TextureGroup* TextureGroup_FindByTexture(int32_t textureId) {
    for (TextureGroup& g : g_groups) {
        if (!g.inUse) continue;
        for (int32_t t : g.textures) {
            if (t == textureId) return &g;
        }
    }
    return nullptr;
}

TextureGroup* TextureGroup_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_groups.size() || !g_groups[size_t(index)].inUse) return nullptr;
    return &g_groups[size_t(index)];
}

// Counts free slots as well, so a loop up to this number must expect null from TextureGroup_Get.
int32_t TextureGroup_Capacity() { return int32_t(g_groups.size()); }
int32_t TextureGroup_DataCount() { return g_dataCount; }

TextureGroup* TextureGroup_Alloc(int32_t* index) {
    // Grows by five slots at a time: from 7 slots to 12, with ids 11 down to 7 pushed so that 7
    // comes off first.
    if (g_inUseCount >= int32_t(g_groups.size())) {
        const int32_t first = int32_t(g_groups.size());
        g_groups.resize(g_groups.size() + 5);
        // The lowest new id ends on top of the stack, so ids are taken in order.
        for (int32_t id = first + 4; id >= first; --id) g_freeIds.push_back(id);
    }
    const int32_t id = g_freeIds.back();
    g_freeIds.pop_back();
    TextureGroup& g = g_groups[size_t(id)];
    if (g.inUse) {
        Core_OutputPrintf("Trying to reuse texture group ID %d which is still in use!\n", id);
    } else {
        ++g_inUseCount;
    }
    // Clearing also resets inUse, so the flag has to be set after it.
    ClearGroup(&g);
    g.inUse = 1;
    if (index) *index = id;
    return &g;
}

bool TextureGroup_Delete(int32_t index) {
    TextureGroup* g = TextureGroup_Get(index);
    // Groups of any other load type are refused before anything is touched.
    if (!g || g->loadType != TEXGROUP_LOAD_ADDED) return false;
    TextureLoadManager* manager = TextureLoadManager::Get();
    // Requests for the group are cancelled before its textures go, and the batched vertices are
    // flushed because they may still refer to those textures.
    if (manager) manager->CancelGroup(index, true);
    GR_FlushVerts();
    for (int32_t t : g->textures) {
        TextureEntry* e = GR_Texture_GetEntry(t);
        if (!e) continue;
        // The group's own pages: their slots are free again once unloaded.
        if (e->dataIndex == -2 && e->group == index) e->dataIndex = -1;
        GR_Texture_Unload(t);
    }
    g->images.clear();
    g->files.clear();
    TextureGroup_UpdateStatus(index);

    // Declared here so that it is held until the function returns, across the release of the id,
    // the asset hooks and the clearing of the slot.
    TextureLoadLock lock;
    g_freeIds.push_back(index);
    g->name.clear();
    g->extension.clear();
    const TextureGroupAssetHooks& h = g_assetHooks;
    // Each kind: game-data assets get their loaded definition back, the rest go.
    auto each = [](const std::vector<int32_t>& list, int32_t (*dataCount)(), void (*restore)(int32_t),
                   bool (*remove)(int32_t)) {
        // With no count hook the limit is 0, so every asset goes to the remove hook. With a count
        // of 10, asset 4 is restored and asset 12 removed. A missing restore or remove hook skips
        // its assets.
        const int32_t data = dataCount ? dataCount() : 0;
        for (int32_t a : list) {
            if (a < data) {
                if (restore) restore(a);
            } else if (remove) {
                remove(a);
            }
        }
    };
    each(g->sprites, h.spriteDataCount, h.restoreSprite, h.deleteSprite);
    each(g->fonts, h.fontDataCount, h.restoreFont, h.deleteFont);
    each(g->tilesets, h.tilesetDataCount, h.restoreTileset, h.deleteTileset);
    // Has to follow the three calls above, which walk the group's own lists by reference.
    ClearGroup(g);
    --g_inUseCount;
    return true;
}

void TextureGroup_UpdateStatus(int32_t index) {
    TextureGroup* g = TextureGroup_Get(index);
    if (!g) return;
    // Starts from the best result and lets the textures take it away, so a group without textures
    // counts as loaded and fetched.
    g->loaded = g->fetched = 1;
    g->failed = 0;
    for (int32_t t : g->textures) {
        const TextureEntry* e = GR_Texture_GetEntry(t);
        if (!e) {
            // A texture id the table does not hold can never load: the group
            // has failed rather than loading for ever.
            g->loaded = g->fetched = 0;
            g->failed = 1;
            return;
        }
        if (e->loadError != 0) g->failed = 1;
        // A placeholder does not count as loaded, and one such texture settles both flags.
        if (!e->texture || e->placeholder) {
            g->loaded = g->fetched = 0;
            return;
        }
        // Loaded but not resident only costs the fetched flag, so the loop goes on: a later
        // texture may still clear loaded.
        if (!(e->texture->flags & GPUTEX_RESIDENT)) g->fetched = 0;
    }
}

int32_t TextureGroup_GetStatus(int32_t index) {
    const TextureGroup* g = TextureGroup_Get(index);
    TextureLoadManager* manager = TextureLoadManager::Get();
    if (!g || !manager) return TEXGROUP_STATUS_UNKNOWN;
    // Fetched wins even while a request is queued. A request only makes a difference for a group
    // that is not loaded, which then reports loading instead of unloaded.
    if (g->fetched) return TEXGROUP_STATUS_FETCHED;
    if (manager->FindGroupRequest(index, false) >= 0) {
        return g->loaded ? TEXGROUP_STATUS_LOADED : TEXGROUP_STATUS_LOADING;
    }
    return g->loaded ? TEXGROUP_STATUS_LOADED : TEXGROUP_STATUS_UNLOADED;
}

void Texture_LogUnpacked(int32_t textureId, int32_t width, int32_t height) {
    LogTexture("unpacked", textureId, width, height);
}

void Texture_LogFlushed(int32_t textureId, int32_t width, int32_t height) {
    LogTexture("flushed", textureId, width, height);
}

void TextureGroup_ResidencyChanged(const GPUTexture* texture, bool resident) {
    const TextureEntry* e = GR_Texture_GetEntry(texture->textureId);
    // Only a table texture's own GPU texture speaks for its entry.
    if (!e || e->texture != texture || e->placeholder) return;
    if (resident) {
        Texture_LogUnpacked(texture->textureId, texture->width, texture->height);
    } else {
        Texture_LogFlushed(texture->textureId, texture->width, texture->height);
    }
    // The status is read from the textures' flags, not from the resident argument, so the caller
    // must have updated the resident flag before this call. A group index that names no group in
    // use is ignored.
    TextureGroup_UpdateStatus(e->group);
}
