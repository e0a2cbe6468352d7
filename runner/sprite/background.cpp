// The background table and its BGND reader, and the tile-set record.
#include "runner/sprite/background.h"

#include <cstring>
#include <memory>

#include "runner/core/load_budget.h"
#include "runner/gfx/data_view.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/texture_table.h"

namespace {

// A slot does not say who owns its record; Owned works that out by comparing the pointer with
// g_loaded. A slot that is not used has a null record and an empty name.
struct Slot {
    CBackground* record = nullptr;  // the loaded record, or one owned by the slot
    bool used = false;
    std::string name;
};

std::vector<Slot> g_slots;
// The records of the game data as loaded; a slot can be given its own back.
std::vector<std::unique_ptr<CBackground>> g_loaded;
// Kept apart from the slots because Background_Delete clears the slot's name, and
// Background_Restore needs it again.
std::vector<std::string> g_loadedNames;
// The entry count of the chunk, empty entries included, so it bounds the indexes that
// Background_Restore accepts.
int32_t g_dataCount = 0;

// True when the slot must delete its record itself. A record that g_loaded holds at the same index
// belongs to that unique_ptr, and deleting it through the slot would free it twice. The index must
// be within g_slots.
bool Owned(int32_t index) {
    const CBackground* r = g_slots[size_t(index)].record;
    return r && (size_t(index) >= g_loaded.size() || g_loaded[size_t(index)].get() != r);
}

// Copies the bytes because the fields in the file need not be aligned for an int32.
int32_t ReadS32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Checks one entry: its fixed part, its name, its page entry and its tile ids.
// Each entry makes a record and keeps two copies of its name: an entry's
// bytes are its own in a well-formed chunk, so all of it fits in twice the
// file, and entries that name one record or one long name again and again
// run the budget out.
bool CheckEntry(DataView& view, uint32_t at, uint32_t index, LoadBudget* budget) {
    // The 24 bytes every version has are checked first, since the name, page entry and version
    // fields read below all lie inside them.
    if (!view.Fits(at, 1, BGND_ENTRY_SIZE_V1, "tile set entry")) return false;
    uint32_t nameAt = 0, tpeAt = 0;
    int32_t version = 0;
    const char* name = nullptr;
    view.U32(at, &nameAt, "tile set name");
    view.U32(uint64_t(at) + 16, &tpeAt, "texture page entry");
    view.S32(uint64_t(at) + 20, &version, "tile set version");
    if (!view.Text(nameAt, &name, "tile set name")) return false;
    // The name is taken twice, once for the slot and once for g_loadedNames.
    if (!budget->Take(BGND_ENTRY_SIZE_V1) || !budget->TakeText(name) || !budget->TakeText(name)) {
        return view.Fail("tile set %u: its entry overlaps the entries before it", index);
    }
    if (tpeAt != 0 && !TexturePage_AtOffset(view.File(), view.Size(), tpeAt)) {
        return view.Fail("tile set %u: texture page entry at 0x%X lies outside the file", index, tpeAt);
    }
    // Older entries end after 24 bytes, so asking for 72 here would refuse a valid entry at the
    // end of the file.
    if (version < 2) return true;
    if (!view.Fits(at, 1, BGND_ENTRY_SIZE, "tile set entry")) return false;
    int32_t frames = 0, tiles = 0;
    view.S32(uint64_t(at) + 52, &frames, "frame count");
    view.S32(uint64_t(at) + 56, &tiles, "tile count");
    // Negative counts must go before the product: cast to uint64_t they would become huge, and two
    // of them could wrap to a small size that fits. For 2 tiles of 3 frames the check below asks
    // for 6 ids, 24 bytes, after the 72-byte entry.
    if (frames < 0 || tiles < 0) return view.Fail("tile set %u has %d tiles of %d frames", index, tiles, frames);
    // The product is taken in 64 bits, where two int32 counts cannot overflow.
    return view.Fits(uint64_t(at) + BGND_ENTRY_SIZE, uint64_t(tiles) * uint64_t(frames), 4, "tile ids");
}

}  // namespace

void CBackground::Init() { *this = CBackground{}; }

void CBackground::Clear() {
    // The texture has to go before Init, which resets textureId to -1 and would lose the handle.
    if (textureId >= 0) GR_Texture_Unload(textureId);
    Init();
}

// Does no bounds checks of its own; CheckEntry must have accepted the entry at this offset. The
// record keeps pointers instead of copies, so the file bytes must stay in memory as long as its
// tile ids are read.
bool CBackground::LoadFromChunk(const uint8_t* file, size_t fileSize, uint32_t at) {
    Clear();
    const uint8_t* p = file + at;
    const uint32_t tpeAt = uint32_t(ReadS32(p + 16));
    if (tpeAt != 0) {
        tpe = TexturePage_AtOffset(file, fileSize, tpeAt);
        if (tpe) {
            // The size comes from the page entry, as the BGND entry itself is not asked for one;
            // without a page entry both stay 0.
            width = tpe->untrimmedWidth;
            height = tpe->untrimmedHeight;
        }
    }
    transparent = ReadS32(p + 4) != 0;
    smooth = ReadS32(p + 8) != 0;
    preload = ReadS32(p + 12) != 0;
    if (ReadS32(p + 20) >= 2) {
        // The order is the file's field order, one int32 each from byte 24. frameCount is the
        // eighth, at 24 + 4 * 7 = 52, and tileCount follows at 56, the same places CheckEntry
        // reads. Ten fields end at byte 64, where the 8-byte frame length starts.
        int32_t* fields[] = {&tileWidth,   &tileHeight, &tileHorizontalSeparator, &tileVerticalSeparator,
                             &tileBorderX, &tileBorderY, &tileColumns, &frameCount, &tileCount, &spriteIndex};
        for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = ReadS32(p + 24 + 4 * i);
        std::memcpy(&frameLength, p + 64, 8);
        tileIds = p + BGND_ENTRY_SIZE;
    }
    return true;
}

void CBackground::UnloadTexture() {
    if (textureId >= 0) GR_Texture_Unload(textureId);
    textureId = -1;
}

// The result is either an address or a small id, and the value does not say which.
intptr_t CBackground::GetTPE() const { return tpe ? reinterpret_cast<intptr_t>(tpe) : intptr_t(textureId); }

int32_t CBackground::TileId(int32_t tile, int32_t frame) const {
    // A record without tile ids answers 0 here too, which covers entries below version 2.
    if (!tileIds || tile < 0 || tile >= tileCount || frame < 0 || frame >= frameCount) return 0;
    // The ids are stored tile by tile, with all frames of one tile together. With 3 frames per
    // tile, frame 1 of tile 2 is id 2 * 3 + 1 = 7, at byte 28.
    return ReadS32(tileIds + (size_t(tile) * size_t(frameCount) + size_t(frame)) * 4);
}

bool CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) const {
    // The texture calls get radians: 90 degrees becomes about 1.5708.
    const float radians = angle * 3.1415927f / 180.0f;
    if (tpe) {
        return GR_Texture_DrawGeneralTPE(tpe, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
    }
    return GR_Texture_DrawGeneral(textureId, left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4, alpha);
}

bool Background_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                     std::string* error) {
    DataView view(file, fileSize, "BGND", error);
    const uint64_t base = view.OffsetOf(chunk);
    // The old table goes before the first check, so each failing return below leaves the table
    // empty.
    Background_FreeAll();
    uint32_t count = 0;
    if (size < 4) return view.Fail("chunk of %u bytes has no entry count", size);
    if (!view.U32(base, &count, "entry count")) return false;
    // Bounds the count by the chunk before the vector is sized from it. A chunk of 12 bytes has
    // room for (12 - 4) / 4 = 2 offsets.
    if (uint64_t(count) > (size - 4) / 4) return view.Fail("%u entry offsets do not fit the chunk", count);
    std::vector<uint32_t> offsets(count);
    LoadBudget budget(2 * uint64_t(view.Size()));
    // All entries are checked before the first record is made, so a bad last entry cannot leave a
    // half-filled table.
    for (uint32_t i = 0; i < count; ++i) {
        view.U32(base + 4 + 4 * uint64_t(i), &offsets[i], "entry offset");
        if (offsets[i] != 0 && !CheckEntry(view, offsets[i], i, &budget)) return false;
    }
    // Empty entries still get a slot, which keeps slot indexes equal to the positions in the
    // chunk.
    g_slots.assign(count, Slot{});
    g_loaded.clear();
    g_loaded.resize(count);
    g_loadedNames.assign(count, std::string());
    g_dataCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (offsets[i] == 0) continue;
        auto record = std::make_unique<CBackground>();
        record->LoadFromChunk(file, fileSize, offsets[i]);
        uint32_t nameAt = 0;
        const char* name = nullptr;
        view.U32(offsets[i], &nameAt, "tile set name");
        view.Text(nameAt, &name, "tile set name");
        Slot& slot = g_slots[i];
        // The slot borrows the pointer, and the record moves into g_loaded below. Moving a
        // unique_ptr does not move the object, so the pointer stays valid.
        slot.record = record.get();
        slot.used = true;
        slot.name = name ? name : "";
        g_loadedNames[i] = slot.name;
        g_loaded[i] = std::move(record);
    }
    return true;
}

CBackground* Background_Get(int32_t index) { return Background_IsValid(index) ? g_slots[size_t(index)].record : nullptr; }

bool Background_IsValid(int32_t index) {
    // The range is tested before the slot is read; Background_Get, Background_NameOf and
    // Background_Delete rely on this for any index.
    return index >= 0 && size_t(index) < g_slots.size() && g_slots[size_t(index)].used;
}

int32_t Background_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_slots.size(); ++i) {
        if (g_slots[i].used && g_slots[i].name == name) return int32_t(i);
    }
    return -1;
}

const char* Background_GetName(int32_t index) {
    const char* name = Background_NameOf(index);
    return name ? name : "<undefined>";
}

const char* Background_NameOf(int32_t index) {
    // The pointer is into the slot's string, so it is good only until the slot is deleted,
    // restored or the table is reloaded.
    return Background_IsValid(index) ? g_slots[size_t(index)].name.c_str() : nullptr;
}

int32_t Background_Count() { return int32_t(g_slots.size()); }

bool Background_Delete(int32_t index) {
    if (!Background_IsValid(index)) return false;
    Slot& slot = g_slots[size_t(index)];
    if (Owned(index)) {
        // Clear unloads the texture first, as CBackground has no destructor that would do it.
        slot.record->Clear();
        delete slot.record;
    }
    // The slot is emptied but not removed, so the indexes of the others do not shift. A record
    // from the game data lives on in g_loaded.
    slot = Slot{};
    return true;
}

void Background_Restore(int32_t index) {
    // A slot whose entry was empty in the chunk has no loaded record, so it is left as it is.
    if (index < 0 || index >= g_dataCount || size_t(index) >= g_loaded.size() || !g_loaded[size_t(index)]) return;
    Slot& slot = g_slots[size_t(index)];
    // A replacement record is released first. If the slot already holds its loaded record, Owned
    // is false and only the name is set again.
    if (slot.used && Owned(index)) {
        slot.record->Clear();
        delete slot.record;
    }
    slot.record = g_loaded[size_t(index)].get();
    slot.used = true;
    slot.name = g_loadedNames[size_t(index)];
}

int32_t Background_DataCount() { return g_dataCount; }

void Background_ListUsed(std::vector<int32_t>* list) {
    for (size_t i = 0; i < g_slots.size(); ++i) {
        if (g_slots[i].used) list->push_back(int32_t(i));
    }
}

void Background_FreeAll() {
    // Must run before g_loaded is cleared: Owned compares against it, and with an empty list each
    // loaded record would look like the slot's own and be deleted twice.
    for (int32_t i = 0; i < int32_t(g_slots.size()); ++i) {
        if (Owned(i)) delete g_slots[size_t(i)].record;
    }
    g_slots.clear();
    g_loaded.clear();
    g_loadedNames.clear();
    g_dataCount = 0;
}

void Background_Shutdown() {
    for (Slot& slot : g_slots) {
        if (slot.record) slot.record->UnloadTexture();
    }
    // Reaches loaded records whose slot was deleted or given another record. One already unloaded
    // through its slot has textureId -1 by now, so the second call does nothing.
    for (auto& record : g_loaded) {
        if (record) record->UnloadTexture();
    }
    Background_FreeAll();
}

void Tileset_InitTextures() {
    for (Slot& slot : g_slots) {
        if (slot.record) slot.record->UnloadTexture();
    }
}

namespace {

// Per turn (mirror 1, flip 2, rotate 4), the side each room corner shows.
constexpr uint8_t kQuadCorners[8][4] = {
    {0, 1, 3, 2},  // none
    {1, 0, 2, 3},  // mirror
    {2, 3, 1, 0},  // flip
    {3, 2, 0, 1},  // mirror, flip
    {2, 0, 1, 3},  // rotate
    {3, 1, 0, 2},  // rotate, mirror
    {0, 2, 3, 1},  // rotate, flip
    {1, 3, 2, 0},  // all three
};

}  // namespace

uint32_t Tile_QuadCorner(uint32_t cell, int32_t corner) {
    // The three bits form the table row: mirror and rotate together give 1 + 4 = 5.
    const uint32_t turn = ((cell & TILE_MIRROR) ? 1u : 0u) | ((cell & TILE_FLIP) ? 2u : 0u) |
                          ((cell & TILE_ROTATE) ? 4u : 0u);
    // Only the low two bits of corner count, so the column stays within 0 to 3. With rotate alone,
    // corner 0 gives 2, the near column and far row: the room's top-left shows the image's
    // bottom-left, a clockwise quarter turn.
    return kQuadCorners[turn][corner & 3];
}

bool Tileset_GetTileQuad(const CBackground& set, int32_t imageWidth, int32_t tile, uint32_t cell, TileQuad* quad) {
    const int64_t w = set.tileWidth, h = set.tileHeight;
    const int64_t stepX = w + int64_t(set.tileHorizontalSeparator);
    const int64_t stepY = h + int64_t(set.tileVerticalSeparator);
    // A negative separator can cancel the tile size, so the steps are tested as well; this also
    // keeps zero out of the division below.
    if (w <= 0 || h <= 0 || stepX <= 0 || stepY <= 0 || tile < 0) return false;
    const int64_t perRow = int64_t(imageWidth) / stepX;
    if (perRow <= 0) return false;
    // With an image 100 wide, tiles of 16 by 16 and separators of 2, the step is 18 and 100 / 18 =
    // 5 tiles fit a row. Tile 7 is then column 2, row 1, at (36, 18) to (52, 34).
    const double x0 = double((tile % perRow) * stepX), y0 = double((tile / perRow) * stepY);
    const double x1 = x0 + double(w), y1 = y0 + double(h);
    for (int32_t corner = 0; corner < 4; ++corner) {
        const uint32_t side = Tile_QuadCorner(cell, corner);
        quad->x[corner] = float((side & 1u) ? x1 : x0);
        quad->y[corner] = float((side & 2u) ? y1 : y0);
    }
    // The turn only reorders the corners, so the rectangle is the same for each set of cell bits.
    quad->minX = float(x0);
    quad->minY = float(y0);
    quad->maxX = float(x1);
    quad->maxY = float(y1);
    return true;
}

void Tile_TexelAt(const TilePlacement& tile, double px, double py, double* u, double* v) {
    const TileQuad& q = tile.quad;
    // The tile's rectangle must have a width and a height, as both are divisors. A point a quarter
    // of the way across gives fx = 0.25; with unturned texel corners at 36 and 52 that is u = 36 +
    // 16 * 0.25 = 40. Three corners are enough, since the quad is a rectangle and the fourth
    // follows from them.
    const double fx = (px - double(tile.left)) / (double(tile.right) - double(tile.left));
    const double fy = (py - double(tile.top)) / (double(tile.bottom) - double(tile.top));
    *u = double(q.x[0]) + (double(q.x[1]) - double(q.x[0])) * fx + (double(q.x[3]) - double(q.x[0])) * fy;
    *v = double(q.y[0]) + (double(q.y[1]) - double(q.y[0])) * fx + (double(q.y[3]) - double(q.y[0])) * fy;
}
