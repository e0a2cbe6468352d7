// The sprite table with its name map, and the reader of the SPRT chunk.
#include <cstring>
#include <memory>
#include <string>

#include "runner/core/load_budget.h"
#include "runner/core/value_convert.h"
#include "runner/gfx/data_view.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton_draw.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_loader.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/name_hash_map.h"

namespace {

// g_sprites and g_names run in parallel: one index is one sprite id in both, so each change of
// length must be made to both. An empty slot holds null in both, which keeps the ids after it in
// place. The table owns the sprites and the name buffers, and a sprite's own name field only
// points into g_names.
std::vector<CSprite*> g_sprites;
std::vector<char*> g_names;
// Counts empty slots too. Ids from this number up belong to sprites added at run time.
int32_t g_gameDataCount = 0;  // slots read from the game data
NameHashMap g_nameMap;

char* CopyName(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Names go in by rising index and empty slots are skipped. The cost grows with the whole table,
// and each delete pays it.
void RebuildNameMap() {
    g_nameMap.Free();
    for (size_t i = 0; i < g_names.size(); ++i) {
        if (g_names[i]) g_nameMap.Insert(g_names[i], int32_t(i));
    }
}

// Sprites go before the names because their name fields point into those buffers. Empty slots need
// no test, since deleting null does nothing.
void FreeTable() {
    for (CSprite* s : g_sprites) delete s;
    for (char* n : g_names) delete[] n;
    g_sprites.clear();
    g_names.clear();
    g_gameDataCount = 0;
    g_nameMap.Free();
}

// Every frame entry, mask and block of every sprite takes words from one
// budget, a quarter of the file size at the start: sprites that share one
// list or block in the file cannot make the load cost more than the file.
bool TakeWords(DataView& view, LoadBudget* words, uint64_t n) {
    if (!words->Take(n)) return view.Fail("the sprites list more data than the file has room for");
    return true;
}

// Reads the list of count texture page entry offsets at `at` into out.
bool ReadEntryList(DataView& view, uint64_t at, uint32_t count, std::vector<TexturePageEntry*>* out,
                   const char* what, LoadBudget* words) {
    // The range check and the payment come before the list is sized, so a huge count from the file
    // fails here instead of allocating. It also covers the reads in the loop, whose results are
    // therefore not tested.
    if (!view.Fits(at, count, 4, what) || !TakeWords(view, words, count)) return false;
    out->assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        view.U32(at + 4 * uint64_t(i), &offset, what);
        // A zero offset leaves a null entry in the list, so the entries after it keep their frame
        // numbers.
        if (offset == 0) continue;
        (*out)[i] = TexturePage_AtOffset(view.File(), view.Size(), offset);
        if (!(*out)[i]) return view.Fail("%s %u at 0x%X lies outside the file", what, i, offset);
    }
    return true;
}

// The bitmap part at `at`: the frame list (its count read first unless
// known), the mask count and the masks.
bool ReadBitmapPart(CSprite& s, DataView& view, uint64_t at, bool countKnown, uint32_t knownCount,
                    LoadBudget* words) {
    uint32_t count = knownCount;
    // With an unknown count, the word at `at` is the count and the list starts 4 bytes later; with
    // a known one the list starts at `at` itself.
    if (!countKnown) {
        if (!view.U32(at, &count, "frame count")) return false;
        at += 4;
    }
    if (!ReadEntryList(view, at, count, &s.frames, "frame entry", words)) return false;
    s.frameCount = int32_t(count);
    at += 4 * uint64_t(count);
    uint32_t masks = 0;
    if (!view.U32(at, &masks, "mask count")) return false;
    at += 4;
    // Needs the bounding box fields filled in beforehand, as LoadFromData does from the sprite
    // entry.
    if (masks > 0) {
        // The mask size follows the bounding box, which the file gives too.
        const MaskLayout layout = Mask_Layout(s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom);
        if (layout.rows == 0) return view.Fail("masks of sprite with an empty or oversized bounding box");
        // For example 20 rows of 3 bytes make 60 bytes a mask; three such masks are 180 bytes and
        // cost 45 words, a part word counting as a whole one.
        const uint64_t maskBytes = uint64_t(layout.rows) * uint64_t(layout.rowBytes);
        // Checked to lie in the file first, so the product stays in range.
        if (!view.Fits(at, masks, maskBytes, "collision masks") ||
            !TakeWords(view, words, (uint64_t(masks) * maskBytes + 3) / 4)) {
            return false;
        }
        // Points into the file's bytes without a copy, so these must stay in memory as long as the
        // masks are read from here.
        s.dataMasks = view.File() + at;
        // The masks keep the layout of this box whatever the box becomes.
        s.dataMaskLeft = int32_t(s.bboxLeft);
        s.dataMaskTop = int32_t(s.bboxTop);
        s.dataMaskWidth = layout.width;
        s.dataMaskRows = layout.rows;
        s.dataMaskRowBytes = layout.rowBytes;
    }
    // frameCount is a signed 32-bit field, so a count above this limit would not keep its value
    // there.
    if (count > 0x7FFFFFFF) return view.Fail("frame count %u", count);
    s.dataMaskCount = int32_t(masks);
    // Five frames with five masks give 1, five frames with one shared mask give 0. A single frame
    // with a single mask also gives 1.
    s.perFrameMasks = masks == count ? 1 : 0;
    s.ComputeCullRadius();
    return true;
}

// Reads the atlas page entries, four header words, then values that depend on the version, then
// the JSON and atlas texts back to back. From version 2 on, the page records come after the texts,
// so the length of both texts is needed to find them.
bool ReadSkeletonPart(CSprite& s, DataView& view, uint64_t at, LoadBudget* words) {
    uint32_t pages = 0;
    if (!view.U32(at, &pages, "atlas page count")) return false;
    if (!ReadEntryList(view, at + 4, pages, &s.frames, "atlas page entry", words)) return false;
    at += 4 + 4 * uint64_t(pages);
    uint32_t version = 0, skipped = 0, json = 0, atlas = 0;
    if (!view.U32(at, &version, "skeleton version") || !view.U32(at + 4, &skipped, "skeleton header") ||
        !view.U32(at + 8, &json, "skeleton JSON length") || !view.U32(at + 12, &atlas, "skeleton atlas length")) {
        return false;
    }
    at += 16;
    s.skeletonVersion = version;
    // A fixed mark, not the number of atlas pages in frames. Sprite_GetAnimationFrameCount asks
    // the skeleton for the real count.
    s.frameCount = SPRITE_SKELETON_FRAME_COUNT;
    uint32_t single[3] = {}, pageCount = 0;
    // These versions have three words and no page records: the texts start 12 bytes on, and the
    // words go to the single-page loader.
    if (version <= 1) {
        for (int i = 0; i < 3; ++i) {
            if (!view.U32(at + 4 * uint64_t(i), &single[i], "skeleton page values")) return false;
        }
        at += 12;
    } else if (version <= 3) {
        if (!view.U32(at, &pageCount, "skeleton page count")) return false;
        at += 4;
        // Each record is 12 bytes, or 3 words, and lies behind both texts. With 100 bytes of JSON,
        // 50 of atlas and 2 pages, the records fill the 24 bytes from at + 150. The sum is made in
        // 64 bits so that two large lengths cannot wrap.
        if (!view.Fits(at + uint64_t(json) + atlas, pageCount, 12, "skeleton page records") ||
            !TakeWords(view, words, 3 * uint64_t(pageCount))) {
            return false;
        }
    } else {
        // A layout this runner does not know: no skeleton data.
        return true;
    }
    if (!view.Fits(at, uint64_t(json) + atlas, 1, "skeleton texts") ||
        !TakeWords(view, words, (uint64_t(json) + atlas + 3) / 4)) {
        return false;
    }
    // Both texts stay in the file's bytes and are used with their lengths; the atlas begins right
    // where the JSON ends.
    s.skeletonJson = view.File() + at;
    s.skeletonJsonLength = json;
    s.skeletonAtlas = view.File() + at + json;
    s.skeletonAtlasLength = atlas;
    // The record stays with the sprite even when its data does not read
    // (Sprite_Load reports it once the sprite has its name).
    auto* record = new SkeletonSpriteData();
    s.skeletonData = record;
    if (version <= 1) {
        record->LoadFromChunkSinglePage(s.skeletonJson, json, atlas, single[0], single[1], single[2]);
    } else {
        record->LoadFromChunk(s.skeletonJson, json, atlas, pageCount, &s);
    }
    return true;
}

// The sequence record of the block becomes the sprite's frame sequence (when
// the sequence area reads them), and its origin the sprite's. The walk takes
// its bytes from the sprites' words.
bool ReadSequenceBlock(CSprite& s, DataView& view, uint64_t record, LoadBudget* words) {
    const SpriteSequenceHooks& hooks = Sprite_SequenceHooks();
    // Without a reader the load still succeeds: the sprite keeps the origin from its entry and
    // gets no frame sequence.
    if (hooks.read == nullptr) return true;
    // The hook counts bytes while the sprites count words, so it gets a budget of its own worth
    // all the words left.
    LoadBudget bytes(words->Left() * 4);
    std::string problem;
    ZQObjectBase* sequence = hooks.read(view.File(), view.Size(), record, &bytes, &problem);
    // Charges what the walk used, rounded up to words, even when the read failed. With 1000 words
    // left the hook gets 4000 bytes; if it leaves 3990, the cost is (4000 - 3990 + 3) / 4 = 3
    // words.
    words->TakeUpTo((words->Left() * 4 - bytes.Left() + 3) / 4);
    if (sequence == nullptr) return view.Fail("sequence block at 0x%llX: %s", (unsigned long long)record, problem.c_str());
    s.SetFrameSequence(sequence);
    // These zeros become the sprite's origin when no origin hook is set, replacing the one from
    // the entry.
    float x = 0, y = 0;
    if (hooks.origin != nullptr) hooks.origin(sequence, &x, &y);
    s.originX = Real_ClampToInt32(x);
    s.originY = Real_ClampToInt32(y);
    // The origin has just changed. For a bitmap sprite ReadBitmapPart already ran this with the
    // entry's origin in place.
    s.ComputeCullRadius();
    return true;
}

}  // namespace

// Fills the sprite from a fixed entry of 15 words whose last word selects the layout of what
// follows. A false return can leave the sprite partly filled, so the caller must drop it, as
// Sprite_Load does.
bool CSprite::LoadFromData(const uint8_t* file, size_t fileSize, uint32_t entryOffset, std::string* error,
                           LoadBudget* words) {
    Clear();
    DataView view(file, fileSize, "SPRT", error);
    const uint64_t e = entryOffset;
    // One check covers all 60 bytes, so the loop below reads without testing each result.
    if (!view.Fits(e, 15, 4, "sprite entry") || !TakeWords(view, words, 15)) return false;
    int32_t v[15];
    for (int i = 0; i < 15; ++i) view.S32(e + 4 * uint64_t(i), &v[i], "sprite entry");
    // v[0] is the name offset, which Sprite_Load reads itself. The box is stored as left, right,
    // bottom, top, not in the order of the nine-slice block.
    width = v[1];
    height = v[2];
    bboxLeft = float(v[3]);
    bboxRight = float(v[4]);
    bboxBottom = float(v[5]);
    bboxTop = float(v[6]);
    transparent = v[7] != 0;
    smooth = v[8] != 0;
    preload = v[9] != 0;
    bboxMode = v[10];
    collisionKind = v[11];
    originX = v[12];
    originY = v[13];
    frameCount = v[14];
    fromGameData = 1;

    // Any value but -1 is the older layout. With 4 here, four frame offsets start at e + 60; with
    // 0, the word at e + 60 is the count and the offsets start at e + 64. Other negative values
    // are refused.
    if (v[14] != -1) {
        type = SPRITE_TYPE_BITMAP;
        if (v[14] == 0) return ReadBitmapPart(*this, view, e + 60, false, 0, words);
        if (v[14] < 0) return view.Fail("sprite at 0x%X has frame count %d", entryOffset, v[14]);
        return ReadBitmapPart(*this, view, e + 60, true, uint32_t(v[14]), words);
    }

    int32_t version = 0;
    uint32_t sequenceOffset = 0, nineSliceOffset = 0;
    if (!view.S32(e + 60, &version, "sprite version") || !view.S32(e + 64, &type, "sprite type") ||
        !view.F32(e + 68, &playbackSpeed, "playback speed") ||
        !view.S32(e + 72, &playbackSpeedType, "playback speed type")) {
        return false;
    }
    // The optional offsets push the kind's own data back: it starts at e + 76 below version 2, at
    // e + 80 for version 2 and at e + 84 from version 3 on.
    uint64_t part = e + 76;
    if (version >= 2) {
        if (!view.U32(part, &sequenceOffset, "sequence offset")) return false;
        part += 4;
    }
    if (version >= 3) {
        if (!view.U32(part, &nineSliceOffset, "nine-slice offset")) return false;
        part += 4;
    }
    // Replaces the -1 copied from the entry, so a kind that sets no count is left with 0 frames.
    frameCount = 0;
    bool ok = true;
    switch (type) {
        case SPRITE_TYPE_BITMAP: ok = ReadBitmapPart(*this, view, part, false, 0, words); break;
        case SPRITE_TYPE_SWF:
        case SPRITE_TYPE_VECTOR: {
            // The bitmaps the shapes fill with are entries like any frame;
            // the shapes follow them.
            uint32_t formatVersion = 0, count = 0;
            if (!view.U32(part, &formatVersion, "vector format version")) return false;
            // The format version from which a bitmap list is present. SWF data of version 7 has
            // its shapes at part + 4; version 8 with 3 bitmaps has them at part + 8 + 12 = part +
            // 20.
            const uint32_t listed = type == SPRITE_TYPE_SWF ? 8 : 1;
            uint64_t shapes = part + 4;
            if (formatVersion >= listed) {
                if (!view.U32(part + 4, &count, "vector bitmap count")) return false;
                ok = ReadEntryList(view, part + 8, count, &frames, "vector bitmap entry", words);
                shapes = part + 8 + 4 * uint64_t(count);
            }
            if (ok && type == SPRITE_TYPE_SWF) {
                ok = ReadSWFData(file, fileSize, shapes, originX, originY, words, error);
            } else if (ok) {
                ok = ReadVectorData(file, fileSize, shapes, originX, originY, formatVersion, words, error);
            }
            break;
        }
        case SPRITE_TYPE_SKELETON: ok = ReadSkeletonPart(*this, view, part, words); break;
        default: break;  // an unknown kind has no frames
    }
    if (!ok) return false;
    // Comes after the kind's own part because the sequence may replace the origin, and the shape
    // readers above are given the entry's. The offset counts from the start of the file, and the
    // record begins 4 bytes into the block.
    if (sequenceOffset != 0) {
        if (!view.Fits(uint64_t(sequenceOffset) + 4, 1, 4, "sequence block") || !TakeWords(view, words, 1)) {
            return false;
        }
        sequence = file + sequenceOffset + 4;
        if (!ReadSequenceBlock(*this, view, uint64_t(sequenceOffset) + 4, words)) return false;
    }
    if (nineSliceOffset != 0) {
        // Ten words: left, top, right, bottom, the enabled flag and five tile modes.
        // NINESLICE_SLICE_COUNT must not exceed 5, or the copy below would read past n.
        if (!view.Fits(nineSliceOffset, 10, 4, "nine-slice block") || !TakeWords(view, words, 10)) return false;
        int32_t n[10];
        for (int i = 0; i < 10; ++i) view.S32(uint64_t(nineSliceOffset) + 4 * uint64_t(i), &n[i], "nine-slice block");
        auto* data = new CNineSliceData;
        data->left = n[0];
        data->top = n[1];
        data->right = n[2];
        data->bottom = n[3];
        data->enabled = n[4] != 0 ? 1 : 0;
        for (int i = 0; i < NINESLICE_SLICE_COUNT; ++i) data->tileMode[i] = n[5 + i];
        SetNineSlice(data);
    }
    return true;
}

void Sprite_Init() {
    FreeTable();
    // The shader table is made anew with the sprites: forget its entry.
    SkeletonDraw_Reset();
    Sprite_InstallSkeletonHooks();
    Spine_ResetErrors();
}

// The chunk holds a count and then that many entry offsets, counted from the start of the file.
// Each failing path leaves the table empty, so no partly loaded set of sprites remains.
bool Sprite_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size, std::string* error) {
    FreeTable();
    DataView view(file, fileSize, "SPRT", error);
    const uint64_t base = view.OffsetOf(chunk);
    uint32_t count = 0;
    if (size < 4) return view.Fail("chunk of %u bytes has no sprite count", size);
    view.U32(base, &count, "sprite count");
    // The size test above keeps size - 4 from wrapping. A chunk of 20 bytes has room for 4
    // offsets, so a count of 5 is refused.
    if (uint64_t(count) > (size - 4) / 4) return view.Fail("%u sprite offsets do not fit the chunk", count);
    g_sprites.assign(count, nullptr);
    g_names.assign(count, nullptr);
    LoadBudget words(fileSize / 4);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entryOffset = 0, nameOffset = 0;
        view.U32(base + 4 + 4 * uint64_t(i), &entryOffset, "sprite offset");
        // The slot stays null but still uses up its id, so later sprites keep the numbers the game
        // data gave them.
        if (entryOffset == 0) continue;
        // Held here until the read has succeeded, so a failed sprite is freed on return without
        // ever entering the table.
        auto sprite = std::make_unique<CSprite>();
        // The name pays for its length too: 10 characters cost 10 / 4 + 1 = 3 words, and an empty
        // name still costs 1.
        const char* name = nullptr;
        if (!view.U32(entryOffset, &nameOffset, "sprite name") || !view.Text(nameOffset, &name, "sprite name") ||
            !TakeWords(view, &words, (name ? std::strlen(name) : 0) / 4 + 1) ||
            !sprite->LoadFromData(file, fileSize, entryOffset, error, &words)) {
            FreeTable();
            return false;
        }
        g_names[i] = CopyName(name ? name : "");
        sprite->index = int32_t(i);
        sprite->name = g_names[i];
        // A skeleton that does not read is reported but does not fail the load; the sprite keeps
        // its slot.
        if (sprite->skeletonData && !sprite->skeletonData->IsValid()) Skeleton_ReportChunkError(*sprite);
        g_sprites[i] = sprite.release();
        g_nameMap.Insert(g_names[i], int32_t(i));
    }
    g_gameDataCount = int32_t(count);
    return true;
}

// Null stands for an index out of range as well as for an empty slot, so callers need only one
// test.
CSprite* Sprite_Get(int32_t index) {
    return index >= 0 && size_t(index) < g_sprites.size() ? g_sprites[size_t(index)] : nullptr;
}

bool Sprite_IsValid(int32_t index) { return Sprite_Get(index) != nullptr; }

// Gives -1 for a null name, an unknown one, or one whose id has no sprite.
int32_t Sprite_Find(const char* name) {
    if (!name) return -1;
    const NameHashMapEntry* entry = g_nameMap.Find(name);
    return entry && Sprite_IsValid(entry->id) ? entry->id : -1;
}

const char* Sprite_GetName(int32_t index) {
    const char* name = Sprite_NameOf(index);
    return name ? name : "<undefined>";
}

const char* Sprite_NameOf(int32_t index) {
    return Sprite_IsValid(index) ? g_names[size_t(index)] : nullptr;
}

// Includes empty slots, so it is the bound for a walk over ids. With 5 slots and one sprite
// deleted this gives 5 and Sprite_CountUsed gives 4.
int32_t Sprite_Count() { return int32_t(g_sprites.size()); }
int32_t Sprite_GameDataCount() { return g_gameDataCount; }

int32_t Sprite_CountUsed() {
    int32_t n = 0;
    for (CSprite* s : g_sprites) n += s ? 1 : 0;
    return n;
}

// Appends in rising order and keeps what the list already holds.
void Sprite_CollectIds(std::vector<int32_t>* list) {
    for (size_t i = 0; i < g_sprites.size(); ++i) {
        if (g_sprites[i]) list->push_back(int32_t(i));
    }
}

// The table takes ownership of the sprite. The id is always a new one at the end, since emptied
// slots are not reused here; with 12 slots and no name given, the sprite becomes 12,
// "__newsprite12".
int32_t Sprite_Add(CSprite* sprite, const char* name) {
    const int32_t index = int32_t(g_sprites.size());
    std::string made;
    if (!name) {
        made = "__newsprite" + std::to_string(index);
        name = made.c_str();
    }
    g_sprites.push_back(sprite);
    g_names.push_back(CopyName(name));
    sprite->index = index;
    sprite->name = g_names.back();
    g_nameMap.Insert(g_names.back(), index);
    return index;
}

// Unlike Sprite_Add this leaves the name out of the map, so Sprite_Find does not know it until
// Sprite_InsertName runs or a delete elsewhere rebuilds the map. Sprite_GiveBackSlot undoes it.
int32_t Sprite_NewSlot() {
    const int32_t index = int32_t(g_sprites.size());
    const std::string made = "__newsprite" + std::to_string(index);
    auto* sprite = new CSprite();
    g_sprites.push_back(sprite);
    g_names.push_back(CopyName(made.c_str()));
    sprite->index = index;
    sprite->name = g_names.back();
    return index;
}

void Sprite_InsertName(int32_t index) {
    if (!Sprite_IsValid(index)) return;
    Sprite_SetIdentity(index);
    g_nameMap.Insert(g_names[size_t(index)], index);
}

// Sets the sprite's index and name pointer again from the table, which holds the true values for
// both.
void Sprite_SetIdentity(int32_t index) {
    CSprite* s = Sprite_Get(index);
    if (!s) return;
    s->index = index;
    s->name = g_names[size_t(index)];
}

void Sprite_GiveBackSlot(int32_t index) {
    // Only the last slot can go, since removing another would shift the ids behind it. With 8
    // slots only index 7 is accepted; other indices are ignored.
    if (index < 0 || size_t(index) + 1 != g_sprites.size()) return;
    delete g_sprites.back();
    delete[] g_names.back();
    g_sprites.pop_back();
    g_names.pop_back();
    // The slot's name may have entered the map meanwhile.
    RebuildNameMap();
}

// Returns the sprite already in the slot or puts a new one there, and null only for an index
// outside the table. A name made here is not entered in the map; Sprite_InsertName does that.
CSprite* Sprite_FillEmptySlot(int32_t index) {
    if (index < 0 || size_t(index) >= g_sprites.size()) return nullptr;
    if (!g_sprites[size_t(index)]) {
        g_sprites[size_t(index)] = new CSprite();
        if (!g_names[size_t(index)]) g_names[size_t(index)] = CopyName(("__newsprite" + std::to_string(index)).c_str());
    }
    Sprite_SetIdentity(index);
    return g_sprites[size_t(index)];
}

// Empties the slot but keeps it in the table, so the ids of other sprites stay valid.
bool Sprite_Delete(int32_t index) {
    CSprite* s = Sprite_Get(index);
    if (!s) return false;
    // Its pending image loads end with their event (status -2).
    if (TextureLoadManager* m = TextureLoadManager::Get()) m->CancelImageLoad(index);
    delete s;
    g_sprites[size_t(index)] = nullptr;
    delete[] g_names[size_t(index)];
    g_names[size_t(index)] = nullptr;
    // The name map has no removal; it is rebuilt from the names left.
    RebuildNameMap();
    return true;
}

void Sprite_FreeAll() {
    FreeTable();
    SkeletonDraw_Reset();
}

// Creates each sprite's frame textures first and then builds its frame entries, passing over empty
// slots.
void Sprite_InitTextures() {
    for (CSprite* s : g_sprites) {
        if (!s) continue;
        s->CreateFrameTextures(false, false);
        s->BuildFrameEntries();
    }
}

int32_t Sprite_GetAnimationFrameCount(int32_t index) {
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return 0;
    if (sprite->type == SPRITE_TYPE_SKELETON) return Skeleton_SpriteFrameCount(sprite);
    return sprite->frameCount;
}
