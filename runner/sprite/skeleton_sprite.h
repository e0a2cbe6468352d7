// The skeleton record of a skeleton sprite (SkeletonSpriteData): the reader
// that parsed its skeleton text, the skeleton data every use of the sprite
// shares, its atlas and the clipper drawing makes on first need. Owned by
// its CSprite; filled by the skeleton loaders. Main thread.
#pragma once

#include <cstdint>

namespace skel {
class Atlas;
class SkeletonClipping;
class SkeletonData;
class SkeletonJson;
}  // namespace skel

class CSprite;

struct SkeletonSpriteData {
    // A new record, empty, with a serial no other record of the run had.
    SkeletonSpriteData();
    // Frees the clipper, the skeleton data, the reader and the atlas.
    ~SkeletonSpriteData();
    SkeletonSpriteData(const SkeletonSpriteData&) = delete;
    SkeletonSpriteData& operator=(const SkeletonSpriteData&) = delete;

    // True when the reader, the skeleton data and the atlas are all there.
    bool IsValid() const { return json != nullptr && skeletonData != nullptr && atlas != nullptr; }

    // The sprite drawing's path for a skeleton sprite: the current drawing
    // instance's draw skeleton (when it has one on this sprite) is posed at
    // the frame, scales and angle. The triangles themselves are the skeleton
    // drawing's.
    void DrawInstance(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha, CSprite* sprite);

    skel::SkeletonJson* json = nullptr;            // owned; kept for its error text
    skel::SkeletonData* skeletonData = nullptr;    // owned; shared read-only by every SkeletonInstance
    skel::Atlas* atlas = nullptr;                  // owned
    skel::SkeletonClipping* clipper = nullptr;     // owned; made by drawing
    bool premultiplied = false;
    // Tells this record from any record freed before it (a skeleton made on
    // a record checks the serial before it is used again).
    const uint64_t serial;
};

// The length in seconds of a skeleton sprite's first animation; 0 for other
// sprites, without skeleton data or animations.
float Skeleton_FirstAnimationDuration(const CSprite* sprite);
