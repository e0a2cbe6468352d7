// The skeleton record of a skeleton sprite (SkeletonSpriteData): the reader
// that parsed its skeleton text, the skeleton data every use of the sprite
// shares, its atlas and the clipper drawing makes on first need. Owned by
// its CSprite; filled by the skeleton loaders. Main thread.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

namespace skel {
class Atlas;
class SkeletonClipping;
class SkeletonData;
class SkeletonJson;
class Skeleton;
class SkeletonBounds;
class Slot;
}  // namespace skel

class CSprite;
struct CInstance;
struct SkeletonInstance;

struct SkeletonSpriteData {
    // A new record, empty, with a serial no other record of the run had.
    SkeletonSpriteData();
    // Frees what the record holds (Free).
    ~SkeletonSpriteData();
    SkeletonSpriteData(const SkeletonSpriteData&) = delete;
    SkeletonSpriteData& operator=(const SkeletonSpriteData&) = delete;

    // True when the reader, the skeleton data and the atlas are all there.
    bool IsValid() const { return json != nullptr && skeletonData != nullptr && atlas != nullptr; }

    // The loaders (skeleton_loader.cpp, skeleton_async.cpp); each leaves the
    // reason of a failure in Skeleton_LastLoadError.
    // The sprite chunk's skeleton part of versions 0 and 1: the two
    // scrambled texts at texts (the page data follows them) and the three
    // values of the single page (third value, width, height).
    void LoadFromChunkSinglePage(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength, uint32_t value1,
                                 uint32_t value2, uint32_t value3);
    // Versions 2 and 3: the texts, then pageCount records {width, height,
    // third value}; page i's image is the sprite's frame i.
    void LoadFromChunk(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength, uint32_t pageCount,
                       const CSprite* sprite);
    // A ".json" file and the ".atlas" beside it: read now (asyncId below 0)
    // or through the asynchronous image load of that id. False when nothing
    // could be read or started.
    bool LoadFromFile(const char* path, int32_t asyncId);
    // Reads "<directory><name>.atlas" and "<directory><name>.json" from the
    // save area, else the program folder, with their console lines.
    bool LoadFiles(const char* name, const char* directory);
    // Starts the asynchronous reads of both files and queues the parse.
    bool LoadFilesAsync(const char* name, const char* directory, int32_t asyncId);
    // Gives the pages an asynchronous load recorded their textures, made
    // from the page files read (resident at once from decoded pixels when
    // asked); false when the load is not one of this record's atlas.
    bool CreatePageTextures(int32_t asyncId);
    // Frees the skeleton data, the reader, the clipper, then the atlas
    // (page textures released unless borrowed). The record stays usable.
    void Free();
    // The box of the setup pose's region corners and mesh vertices (the
    // default skin, else the first skin that shows any), each bound truncated
    // after every vertex, y down; false when nothing is shown.
    bool SetupBounds(float* left, float* top, float* right, float* bottom) const;

    // Drawing (skeleton_draw.cpp, skeleton_draw_entry.cpp). Draws a posed
    // skeleton into the vertex batch at (x, y): colour is blue-green-red
    // (bits above 24 ignored), alpha 0 .. 1, angle in degrees.
    void DrawSkeleton(skel::Skeleton* skeleton, float x, float y, uint32_t colour, float alpha, float angle);
    // The sprite drawing's path for a skeleton sprite: the current drawing
    // instance's draw skeleton, posed and drawn (its bounds too when asked),
    // else DrawAnimation of the first animation and default skin.
    void DrawInstance(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha, CSprite* sprite);
    // draw_skeleton: the instance's draw skeleton (when given and it has
    // one), else a record for this call, set to the animation and skin
    // named (null: the first animation, the default skin) and drawn.
    void DrawAnimation(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                       float yscale, float angle, uint32_t colour, float alpha, CInstance* instance,
                       CSprite* sprite);
    // draw_skeleton_time: a record for this call posed at a time in seconds.
    void DrawAtTime(const char* animation, const char* skin, float seconds, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha);
    // draw_skeleton_instance: a copy of another record, with its run-time
    // attachments shown, set to the animation and skin and drawn.
    void DrawInstanceCopy(const SkeletonInstance& source, const char* animation, const char* skin, float frame,
                          float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    // draw_skeleton_collision: the bounds of the animation at a frame.
    void DrawCollisionAt(const char* animation, float frame, float x, float y, float xscale, float yscale,
                         float angle, CSprite* sprite);
    // A bounds' box and polygons (closing edges too) offset by (x, y).
    static void DrawCollision(const skel::SkeletonBounds& bounds, float x, float y);

    // Hit tests (skeleton_hit_slots.cpp). Clears the ds_list and appends
    // the names of the slots whose attachment covers the point (relative to
    // the instance), topmost first; the record is the instance's draw
    // skeleton (animation and skin applied when named) or one for the call.
    void FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame, float xscale,
                          float yscale, float angle, float px, float py, int32_t list);
    // Whether a triangle of the slot's mesh covers the point (world space).
    static bool PointInMesh(const skel::Slot& slot, const skel::Skeleton& skeleton, float px, float py);

    // Queries (skeleton_queries.cpp). Each appends to a ds_list the names
    // of the data's animations, skins, bones or slots in data order.
    void ListAnimations(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSlots(int32_t list) const;
    // One new map per slot ("name", "bone", "attachment": the setup one or
    // "(none)"), its index appended as a real.
    void ListSlotData(int32_t list) const;
    // The atlas pages (0 without atlas), and the texture of page n (the
    // first page for n of 0, below or past the last): its entry's page, else
    // its own texture; -1 without atlas, pages or record.
    int32_t GetPageCount() const;
    int32_t GetPageTexture(int32_t n) const;
    // Every attachment name any skin holds for the slot, once each, in byte
    // order; empty for a missing slot.
    std::vector<std::string> GetSlotAttachmentNames(const char* slotName) const;

    skel::SkeletonJson* json = nullptr;            // owned; kept for its error text
    skel::SkeletonData* skeletonData = nullptr;    // owned; shared read-only by every SkeletonInstance
    skel::Atlas* atlas = nullptr;                  // owned
    skel::SkeletonClipping* clipper = nullptr;     // owned; made by drawing
    bool premultiplied = false;
    // Tells this record from any record freed before it (a skeleton made on
    // a record checks the serial before it is used again).
    const uint64_t serial;
};

// The runner's skeleton error buffer: the reason the last load failed (the
// layer's own text), replaced by the error block of a failed chunk load.
const char* Skeleton_LastLoadError();
void Skeleton_SetLoadError(const char* text);

// The slot-data names of the slots of a posed skeleton whose region, mesh
// or bounding box covers the point (skeleton space), topmost first.
std::vector<std::string> Skeleton_SlotsAtPoint(const skel::Skeleton& skeleton, float px, float py);

// Empties the ds_list and appends the names in order (nothing for an index
// naming no list).
void Skeleton_FillList(int32_t list, const std::vector<std::string>& names);

// The length in seconds of a skeleton sprite's first animation; 0 for other
// sprites, without skeleton data or animations.
float Skeleton_FirstAnimationDuration(const CSprite* sprite);
