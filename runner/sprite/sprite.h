// Sprite assets: CSprite, the global sprite table with its name map, the
// reader of the SPRT chunk that fills it, the frame lookup, the cull radius
// and the frustum test that sprite drawing culls with. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/bitmap32.h"
#include "runner/sprite/nine_slice.h"
#include "runner/sprite/vector_data.h"

class LoadBudget;
struct TexturePageEntry;
struct TilePlacement;
struct SpriteLoadParams;
struct AsyncImageLoad;
class IBitmapLoader;
struct ZQObjectBase;
struct SkeletonSpriteData;
struct CInstance;
struct Matrix4;

// Sprite kinds (the type field).
constexpr int32_t SPRITE_TYPE_BITMAP = 0;
constexpr int32_t SPRITE_TYPE_SWF = 1;
constexpr int32_t SPRITE_TYPE_SKELETON = 2;
constexpr int32_t SPRITE_TYPE_VECTOR = 3;
// The frame count of a skeleton sprite.
constexpr int32_t SPRITE_SKELETON_FRAME_COUNT = 2147483647;

// A collision mask made at run time: byte size and bytes, with the box it
// was laid out for (rows over the box, each row starting on a byte, the
// leftmost pixel in the most significant bit).
struct SpriteMask {
    int32_t size = 0;
    std::vector<uint8_t> bytes;
    int32_t left = 0, top = 0, width = 0, rows = 0, rowBytes = 0;
};

// A frame's mask as the point test reads it: the bytes (null: no mask) and
// the box they were laid out for, which may differ from the sprite's
// current box once the box changed after the masks were made.
struct SpriteMaskRef {
    const uint8_t* bytes = nullptr;
    int32_t left = 0, top = 0, width = 0, rows = 0, rowBytes = 0;
};

// The layout of a mask over a box (inclusive edges): rows, row bytes and
// width in pixels, all 0 when the box is inverted, empty or too large for
// one mask.
struct MaskLayout {
    int32_t rows = 0;
    int32_t rowBytes = 0;
    int32_t width = 0;
};
MaskLayout Mask_Layout(float left, float top, float right, float bottom);

// Bounding box modes and the mask kinds masks are built with at run time.
constexpr int32_t BBOX_MODE_AUTOMATIC = 0;
constexpr int32_t BBOX_MODE_FULL_IMAGE = 1;
constexpr int32_t BBOX_MODE_MANUAL = 2;
constexpr int32_t MASK_KIND_PRECISE = 0;
constexpr int32_t MASK_KIND_RECTANGULAR = 1;
constexpr int32_t MASK_KIND_ELLIPSE = 2;
constexpr int32_t MASK_KIND_DIAMOND = 3;

// A rectangle {left, top, right, bottom}.
struct SpriteRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// What the mask tests take of an instance: its frame (image_index truncated
// toward zero), its bounding box, position, scales and angle in degrees.
struct MaskInstance {
    int32_t frame = 0;
    SpriteRect bbox;
    float x = 0, y = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
};

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Reads one SPRT entry at a file offset (see Sprite_Load); false with the
    // reason in error when a field, list or block leaves the file.
    // words is the load budget shared by every sprite of the chunk (a quarter
    // of the file size at the start): each frame entry, mask and block takes
    // from it, and a file that runs out fails the load.
    bool LoadFromData(const uint8_t* file, size_t fileSize, uint32_t entryOffset, std::string* error,
                      LoadBudget* words);
    // Frees what the sprite holds and resets its fields (the speed, texture
    // format and origin-of-data flag are kept).
    void Clear();
    // The frame's texture page entry (frame wrapped into the frame count, a
    // negative frame counting back); null for vector sprites, without frame
    // entries, or when the entry list is shorter than the frame asks for.
    TexturePageEntry* GetTPE(int32_t frame) const;
    // The frame's own texture id for sprites that keep textures, or -1.
    int32_t GetTexture(int32_t frame) const;
    // The frame's visible rectangle (left, top, right, bottom); all 0 outside
    // 0 .. frameCount - 1.
    BitmapBounds GetFrameBounds(int32_t frame) const;
    // Sets cullRadius from the origin and size.
    void ComputeCullRadius();
    // Attaches a nine-slice object (null: none). Without a running collector
    // the previous object is deleted here; with one, the sprite's proxy keeps
    // the new object alive and the previous one is left to the collector.
    void SetNineSlice(CNineSliceData* data);
    // Attaches a copy of the source sprite's nine-slice settings (none when
    // it has none); the drawing cache is not copied.
    void CopyNineSlice(const CSprite& source);
    // Holds a frame sequence made at run time (null: none), keeping it in the
    // object container while held (sprite_sequence.cpp).
    void SetFrameSequence(ZQObjectBase* sequence);
    // The sequence block of the game data or a frame sequence made at run time.
    bool HasSequence() const { return sequence != nullptr || frameSequence != nullptr; }

    // Collision masks and bounding boxes (sprite_mask.cpp).
    // The frame's mask: run-time masks first, then the game data's; per
    // frame (wrapped) or one for all; bytes null when there is none.
    SpriteMaskRef GetMaskData(int32_t frame) const;
    // Whether the frame-pixel point (x, y) is solid in the mask (a null mask
    // is solid), mapped through an enabled nine-slice at the given scale;
    // floorCoords floors the point first. False outside the bounding box.
    bool PointInMask(float x, float y, const SpriteMaskRef& mask, float xscale, float yscale,
                     bool floorCoords) const;
    // Recomputes the cull radius and, unless the mode is manual, the box.
    void ComputeBoundingBox();
    // A skeleton sprite's size at run time from its setup pose's box:
    // (int)(right - left + 0.5) by (int)(bottom - top + 0.5); 0 by 0 without
    // skeleton data or anything shown.
    void GetSkeletonSize(int32_t* w, int32_t* h) const;
    // Makes the sprite a skeleton sprite of the record (owned from now on):
    // type 2, the skeleton frame count, its size from the skeleton, the full
    // image box mode and bounding-box collisions.
    void TakeSkeleton(SkeletonSpriteData* data);
    // Stores a mode of 0 .. 2 that differs from the current one and
    // recomputes the box; anything else changes nothing.
    void SetBBoxMode(int32_t mode);
    // In manual mode stores the box and, when a side changed, rebuilds the
    // automatic masks.
    void SetBBox(const SpriteRect& box);
    // Builds the run-time masks of a bitmap sprite: a mode, box (manual) and
    // kind (MASK_KIND_*) with an alpha tolerance; without separate every
    // frame's mask also holds frame 0's.
    void SetCollisionMask(bool separate, int32_t mode, const SpriteRect& box, int32_t kind, int32_t tolerance);
    // The automatic masks (non-zero alpha) of a precise, transparent bitmap
    // sprite that holds its frames as bitmaps.
    void GenerateMasks();
    // Masks from per-frame run-length streams (vector sprites); companion is
    // only checked for null.
    void MasksFromRunLengths(const uint8_t* const* streams, const size_t* streamSizes, const void* companion,
                             int32_t count);
    // Frees every run-time mask.
    void FreeRuntimeMasks();
    // The box an instance takes from the sprite at a scale, relative to the
    // instance position (see Sprite_SetInclusiveBBox).
    SpriteRect GetScaledBBox(float xscale, float yscale) const;
    // skeleton_find_slot (skeleton_hit_slots.cpp): fills the ds_list with
    // the instance's slots under the room point, topmost first, at its
    // frame wrapped into track 0, its scales and angle; false for other
    // sprites, no instance or no list.
    bool FindSkeletonSlots(CInstance* instance, float x, float y, int32_t list) const;

    // Per-pixel ("precise") tests of an instance's mask against a shape
    // (sprite_mask_hit.cpp): true when a solid mask pixel overlaps it. The
    // current family samples pixel centres over floor/ceil ranges; the
    // legacy family whole pixels over truncated inclusive ranges, with the
    // positions and shapes rounded by the caller. A missing mask counts as
    // solid; a sprite with no masks never hits.
    // Number of masks (0: the sprite has no collision mask).
    int32_t MaskCount() const;
    bool MaskHitPoint(const MaskInstance& self, float px, float py) const;
    bool MaskHitPointLegacy(const MaskInstance& self, int32_t px, int32_t py) const;
    // The segment is clipped by the caller to the instance's box along x,
    // x1 <= x2.
    bool MaskHitLine(const MaskInstance& self, float x1, float y1, float x2, float y2) const;
    bool MaskHitLineLegacy(const MaskInstance& self, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool MaskHitRectangle(const MaskInstance& self, float left, float top, float right, float bottom) const;
    bool MaskHitRectangleLegacy(const MaskInstance& self, int32_t left, int32_t top, int32_t right,
                                int32_t bottom) const;
    // Both modes; the ellipse is given by its bounding rectangle.
    bool MaskHitEllipse(const MaskInstance& self, float left, float top, float right, float bottom) const;
    // This instance's mask (this sprite) against another's (other may be null).
    bool MaskHitInstance(const MaskInstance& self, const CSprite* other, const MaskInstance& them) const;
    bool MaskHitInstanceLegacy(const MaskInstance& self, const CSprite* other, const MaskInstance& them) const;

    // Per-pixel tests of one tile of a tile map (sprite_mask_tile.cpp), this
    // sprite being the tile map's collision sprite, its first mask tested at
    // the texel under each room sample; the shape's rectangle is ordered.
    // Rectangle: pixel centres of the overlap with the tile, far edges
    // exclusive. Ellipse (given by its rectangle): the same through the far
    // edges, a sample counting when it lies in the ellipse. Segment (x1 <=
    // x2, already clipped to the tile's columns): one sample per whole step
    // along the major axis. Instance: pixel centres of the overlap of the
    // instance's box and the tile that are solid in the instance's own mask
    // (sprite) and in the tile's.
    bool MaskHitTileRectangle(const TilePlacement& tile, float left, float top, float right, float bottom) const;
    bool MaskHitTileEllipse(const TilePlacement& tile, float left, float top, float right, float bottom) const;
    bool MaskHitTileLine(const TilePlacement& tile, float x1, float y1, float x2, float y2) const;
    bool MaskHitTileInstance(const TilePlacement& tile, const CSprite& sprite, const MaskInstance& instance) const;

    // Frame bitmaps and textures (sprite_frames.cpp).
    // Reads every frame back into bitmaps; false at the first that cannot be.
    bool GenerateBitmaps();
    // One texture per bitmap frame (unless the frames live in the game
    // data); encoded takes the bitmap's bytes as encoded texture data.
    void CreateFrameTextures(bool encoded, bool dds);
    // One owned texture page entry per bitmap (unless the frames live in the
    // game data).
    void BuildFrameEntries();
    // Frees the entries the sprite made itself (a list from the game data is
    // only let go) and empties the frame list.
    void FreeOwnFrameEntries();
    // Unloads every texture in textures.
    void FreeFrameTextures();
    // A copy of the frame's bitmap for saving, or null.
    CBitmap32* GetFrameImage(int32_t frame) const;

    // Loading at run time (sprite_load.cpp). Each load clears the sprite
    // once its image is known good, so a failed load leaves it as it was;
    // the caller gives the slot's index and name back afterwards
    // (Sprite_SetIdentity).
    // From a file name (save area first, then the program folder) or a
    // "data:" text holding Base64 after its first ",".
    bool LoadFromFile(const char* name, const SpriteLoadParams& params);
    // From the bytes of a PNG, GIF, JPEG, raw texture page or DDS image.
    bool LoadFromImageData(const uint8_t* bytes, size_t length, const SpriteLoadParams& params);
    // From width x height RGBA pixels cut into the image count's frames.
    bool LoadFromPixels(const void* pixels, int32_t width, int32_t height, const SpriteLoadParams& params);
    // Cuts the loader's image into imageCount frames side by side; keepColours
    // converts without background removal, keeping the image's alpha.
    void LoadStrip(const IBitmapLoader& loader, bool removeBackground, bool smooth, int32_t imageCount,
                   bool keepColours);
    // A ".zqs" vector file (save area first, then the program folder): its
    // bytes read as SWF data; on success the sprite is a SWF vector sprite.
    // A file that does not read leaves the sprite cleared.
    bool LoadVectorFile(const char* name, int32_t originX, int32_t originY);
    // The same from the bytes of such a file.
    bool LoadVectorBytes(const uint8_t* bytes, size_t size, int32_t originX, int32_t originY);

    // Vector sprite data (vector_read.cpp), read from offset start of the
    // size bytes of data: every count is checked against the bytes left,
    // every triangle and edge index against its vertex array, and each word
    // read (and each texture and mask made) charged to words. False with
    // the reason in error (the vector records then freed); for a sprite not
    // marked fromGameData the box, origin and collision kind are set too.
    // SWF vector data (type 1) into swfShapes and swfData.
    bool ReadSWFData(const uint8_t* data, size_t size, uint64_t start, int32_t originX, int32_t originY,
                     LoadBudget* words, std::string* error);
    // Vector data (type 3) of a format version into vectorFrames and
    // vectorFrameMap.
    bool ReadVectorData(const uint8_t* data, size_t size, uint64_t start, int32_t originX, int32_t originY,
                        uint32_t version, LoadBudget* words, std::string* error);
    // Makes a SWF bitmap item's texture from its stored blobs (colour data,
    // second and third data) by bitmap kind; the shared JPEG tables go
    // before kind 0's colour data. A decoder that fails, or a kind above 9,
    // leaves the item without a texture. False (with the reason in problem)
    // as SWFBitmap_Decode (vector_data.h) refuses, budget paying for the
    // decoded pixels.
    bool DecodeSWFBitmap(SWFItem* item, uint32_t kind, int32_t width, int32_t height, const uint8_t* const blobs[3],
                         const uint32_t lengths[3], const uint8_t* tables, uint32_t tablesLength, LoadBudget* budget,
                         std::string* problem);
    // Frees every vector record and unloads their bitmap and ramp textures.
    void FreeVectorData();
    // The frames of a decoded asynchronous load; false when it cannot be used.
    bool ApplyAsyncLoad(AsyncImageLoad* load);

    // Copying and editing (sprite_copy.cpp). keepColours converts a bitmap
    // without background removal, keeping its alpha.
    // Becomes a copy of a bitmap sprite; false when the source's frames
    // could not be copied.
    bool Assign(const CSprite& source);
    // Appends the source's frames; raises for a destination of the game data.
    void Merge(const CSprite& source);
    // One frame made from the bitmap.
    void CreateFromBitmap(const CBitmap32& bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                          int32_t originX, int32_t originY, bool keepColours);
    // Appends a frame made from the bitmap, brought to the sprite's size.
    void AddFrameFromBitmap(const CBitmap32& bitmap, bool removeBackground, bool smooth, bool keepColours);
    // Each frame's alpha from the brightness of the source's frames.
    void SetAlphaFromSprite(const CSprite& source);

    // Drawing (defined in sprite_draw.cpp). Angles in degrees except
    // DrawGeneral's (radians). Each draws into the vertex batch.
    void Draw(float subimg, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawSimple(float subimg, float x, float y);
    // The instance forms, given the instance's image index and its values:
    // DrawInstance takes the floor of the index, DrawSimpleInstance truncates
    // it and draws untransformed and white with the current draw alpha.
    void DrawInstance(float imageIndex, float x, float y, float xscale, float yscale, float angle,
                      uint32_t colour, float alpha);
    void DrawSimpleInstance(float imageIndex, float x, float y);
    void DrawStretched(float subimg, float x, float y, float width, float height, uint32_t colour, float alpha);
    void DrawTiled(float subimg, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    void DrawPart(float subimg, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawGeneral(float subimg, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha);
    void DrawPos(float subimg, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);

    // Vector drawing (vector_draw.cpp). A SWF frame (type 1) through its
    // display items and their clip masks; the frame is taken modulo the
    // timeline's own count. Nothing without a dictionary or a timeline.
    void DrawSWFFrame(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                      float angle, uint32_t colour, float alpha);
    // One display item through the sprite matrix.
    void DrawSWFItem(const SWFDisplayItem& item, const Matrix4& spriteMatrix, const Matrix4& gradientMapping,
                     uint32_t tint, bool antiAlias);
    // A vector frame (type 3), frame in 0 .. frameCount - 1; nothing without
    // shapes or a frame map.
    void DrawVectorFrame(int32_t frame, float originX, float originY, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha);
    // One vector shape through a matrix.
    void DrawVectorShape(VectorShape* shape, const Matrix4& matrix, const Matrix4& gradientMapping, uint32_t tint,
                         bool antiAlias);
    // The tiling of DrawTiled for the two vector types: one frame draw a
    // tile, angle 0; an axis not tiled draws one tile at the position.
    void DrawSWFTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                      float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                         float alpha);

    std::vector<SpriteMask> runtimeMasks;
    std::vector<CBitmap32*> bitmaps;          // owned; frames held in memory
    std::vector<int32_t> textures;            // texture ids made from bitmaps, -1 where none
    std::vector<TexturePageEntry*> frames;    // one entry per frame (the atlas pages of skeletons)
    const uint8_t* dataMasks = nullptr;       // masks inside the game data
    // The box the game-data masks were laid out for (the box at load time).
    int32_t dataMaskLeft = 0, dataMaskTop = 0, dataMaskWidth = 0, dataMaskRows = 0, dataMaskRowBytes = 0;
    const char* name = nullptr;               // owned by the sprite table
    const uint8_t* sequence = nullptr;        // the sequence block in the game data, or null
    ZQObjectBase* frameSequence = nullptr;    // set through SetFrameSequence only
    CNineSliceData* nineSlice = nullptr;      // set through SetNineSlice only
    Sprite_GCProxy* gcProxy = nullptr;        // while the collector keeps nineSlice alive
    int32_t bboxMode = 0;
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t frameCount = 0;
    int32_t width = 1, height = 1;
    int32_t originX = 0, originY = 0;
    int32_t cullRadius = 0;
    int32_t textureFormat = 6;
    int32_t index = 0;
    int32_t dataMaskCount = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    int32_t type = SPRITE_TYPE_BITMAP;
    uint8_t fromGameData = 0;
    int32_t collisionKind = 1;
    uint8_t transparent = 1;
    uint8_t smooth = 0;
    uint8_t preload = 1;
    uint8_t perFrameMasks = 1;
    uint8_t ownsFrameEntries = 0;              // frames were allocated by the sprite
    int32_t frameEntryCount = 0;               // number of owned entries
    // Skeleton sprites: where the skeleton's JSON and atlas texts lie in the
    // game data, for the skeleton loader.
    uint32_t skeletonVersion = 0;
    const uint8_t* skeletonJson = nullptr;
    uint32_t skeletonJsonLength = 0;
    const uint8_t* skeletonAtlas = nullptr;
    uint32_t skeletonAtlasLength = 0;
    // The skeleton record (owned; null until a skeleton loader fills it).
    SkeletonSpriteData* skeletonData = nullptr;
    // SWF vector sprites: the dictionary of shapes and bitmaps and the
    // timeline (owned).
    std::vector<SWFItem> swfShapes;
    int32_t swfShapeCount = 0;
    std::unique_ptr<SWFTimeline> swfData;
    // Vector sprites: the shapes and each frame's shape index.
    std::vector<std::unique_ptr<VectorShape>> vectorFrames;
    int32_t vectorFrameCount = 0;
    std::vector<int32_t> vectorFrameMap;
};

// value when count <= 0 or value already lies in 0 .. count - 1, otherwise
// value wrapped into that range (float remainder).
float Wrap_ImageIndex(float value, float count);

// The frustum test of a sphere: false when it lies wholly outside one plane
// of the current view frustum. With transformed the centre (null: the
// origin) is moved by the world matrix and the radius scaled by its largest
// axis length.
bool Sprite_IsSphereVisible(const float* centre, float radius, bool transformed);
// Sprite culling (on at start; gpu_set_sprite_cull switches it).
bool Sprite_GetCulling();
void Sprite_SetCulling(bool enabled);

// Frees every sprite and name, empties the name map and installs the
// skeleton kit's allocation hooks (the first step of loading the game data).
void Sprite_Init();
// Installs the skeleton kit's allocation hooks (tracked memory).
void Sprite_InstallSkeletonHooks();
// Reads SPRT ({u32 count, u32 entry offset[count]}, 0 an empty slot) into
// the table. False with the reason in error when an offset, list or block
// leaves the file; the table then stays empty.
bool Sprite_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size, std::string* error);
// The sprite of a slot, null when out of range or empty.
CSprite* Sprite_Get(int32_t index);
bool Sprite_IsValid(int32_t index);
// The frames layer animation wraps by: 0 for no sprite, for a skeleton
// sprite its first animation's whole frames (1 without skeleton data), else
// the frame count.
int32_t Sprite_GetAnimationFrameCount(int32_t index);
// The index of the sprite of that name, -1 when unknown.
int32_t Sprite_Find(const char* name);
// The name, or "<undefined>" for an invalid index.
const char* Sprite_GetName(int32_t index);
// The name of a slot or null (for the asset lookup).
const char* Sprite_NameOf(int32_t index);
// Number of slots, of sprites read from the game data, of non-empty slots.
int32_t Sprite_Count();
int32_t Sprite_GameDataCount();
int32_t Sprite_CountUsed();
// Appends the index of every non-empty slot.
void Sprite_CollectIds(std::vector<int32_t>* list);
// Places a sprite (owned from now on) in a new slot at the end of the table
// with the name, or "__newsprite<index>" when name is null; its index.
int32_t Sprite_Add(CSprite* sprite, const char* name);
// Appends a slot holding a new, cleared sprite named "__newsprite<index>"
// whose name is not yet in the name map; its index.
int32_t Sprite_NewSlot();
// Enters a slot's name into the name map (again).
void Sprite_InsertName(int32_t index);
// Gives the sprite of a slot its index and the table's name again (after
// CSprite::Clear, which forgets both).
void Sprite_SetIdentity(int32_t index);
// Takes back the last slot (a load into a new slot failed); nothing for any
// other index.
void Sprite_GiveBackSlot(int32_t index);
// The sprite of an index in range, a cleared one put in the slot first when
// it is empty; null out of range.
CSprite* Sprite_FillEmptySlot(int32_t index);
// Clears and frees a sprite and empties its slot; false for an invalid index.
bool Sprite_Delete(int32_t index);
// Frees every sprite, name and texture (shutdown).
void Sprite_FreeAll();
// Makes every sprite's frame textures and owned entries from its bitmaps;
// sprites whose entries live in the game data are left alone (graphics
// start-up).
void Sprite_InitTextures();

// Whether instance boxes keep inclusive right and bottom edges (the game's
// options; set by whoever reads them). Off at start.
void Sprite_SetInclusiveBBox(bool inclusive);
// The integer-box option: boxes rounded to whole pixels with inclusive right
// and bottom edges, and the legacy family of mask tests.
bool Sprite_InclusiveBBox();
// Called after SetCollisionMask with the sprite's index, so that the
// instances using it refresh their boxes; null for none.
void Sprite_SetMaskChangedHook(void (*hook)(int32_t sprite));
void (*Sprite_MaskChangedHook())(int32_t);

// A frame read back from its texture page into a new bitmap (null when the
// sprite is not a bitmap sprite, the frame is out of range, or the texture
// cannot be read); a page of a format other than RGBA8 raises an error.
CBitmap32* GenerateBitmapDataForFrame(const CSprite& sprite, int32_t frame);

// Shape tests of the tile-map collision code against a rectangle.
bool Mask_EllipseOverlapsRect(const SpriteRect& rect, float x1, float y1, float x2, float y2);
bool Mask_LineOverlapsRect(const SpriteRect& rect, float x1, float y1, float x2, float y2);
