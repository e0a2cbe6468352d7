// Attachments: what a slot shows. Regions (a textured quad), meshes (a
// textured triangle list, optionally weighted over several bones), bounding
// boxes and clipping polygons; points and paths are kept by name and type
// only. An attachment is shared between the skins that list it and freed
// with the last holder (Retain, Release).
#pragma once

#include <cstdint>

#include "runner/sprite/skeleton/color.h"
#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class AtlasRegion;
class Bone;
class Skeleton;
class Slot;

enum class AttachmentType : int32_t { Region, Mesh, BoundingBox, Clipping, Point, Path };

class Attachment : public KitObject {
public:
    virtual ~Attachment() = default;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    AttachmentType Type() const { return type_; }
    const KitString& Name() const { return name_; }

    // Another holder; the attachment lives until the last one releases it.
    void Retain() { ++refCount_; }
    // Drops one holder, freeing the attachment with the last.
    void Release();
    int32_t RefCount() const { return refCount_; }

protected:
    // Made with one holder: its creator.
    Attachment(AttachmentType type, std::string_view name) : type_(type), name_(name) {}

private:
    AttachmentType type_;
    KitString name_;
    int32_t refCount_ = 1;
};

// Drops the creator's hold on an attachment (null is ignored).
void Attachment_Dispose(Attachment* attachment);

// The four corners, in this order, of offsets and uvs (x, y pairs):
// bottom left, top left, top right, bottom right (y up in bone space).
constexpr int kRegionCorners = 4;

class RegionAttachment : public Attachment {
public:
    explicit RegionAttachment(std::string_view name) : Attachment(AttachmentType::Region, name) {}

    KitString path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Color color;
    // The atlas region the attachment is textured from (owned by the atlas).
    AtlasRegion* region = nullptr;
    // The corners in the bone's space and their texture coordinates.
    float offsets[2 * kRegionCorners] = {};
    float uvs[2 * kRegionCorners] = {};

    // Recomputes offsets and uvs after the size, position, scale, rotation
    // or region changed.
    void UpdateRegion();
    // The four corners in world space through the bone: x, y at
    // out[offset + i * stride].
    void ComputeWorldVertices(const Bone& bone, float* out, int32_t offset = 0, int32_t stride = 2) const;
};

// The vertices of meshes, bounding boxes and clipping polygons: x, y per
// vertex, or, weighted, per vertex a bone count n followed by n bone
// indices (in bones) and n influences of x, y, weight (in vertices).
class VertexAttachment : public Attachment {
public:
    KitVector<int32_t> bones;  // empty: not weighted
    KitVector<float> vertices;
    int32_t worldVerticesLength = 0;  // 2 per vertex

    bool Weighted() const { return !bones.empty(); }
    // The world positions (x, y per vertex, worldVerticesLength floats) of
    // the vertices on the slot: unweighted through the slot's bone, with its
    // deform values in place of the stored positions; weighted as the sum
    // over each vertex's bones of weight x the bone's transform of its
    // position (deform values added to each).
    void ComputeWorldVertices(const Slot& slot, const Skeleton& skeleton, float* out) const;
    int32_t VertexCount() const { return worldVerticesLength / 2; }
    // The length of a deform key's array: 2 per vertex, or 2 per influence
    // when weighted.
    int32_t DeformLength() const {
        return Weighted() ? int32_t(vertices.size() / 3 * 2) : int32_t(vertices.size());
    }

protected:
    VertexAttachment(AttachmentType type, std::string_view name) : Attachment(type, name) {}
};

class MeshAttachment : public VertexAttachment {
public:
    explicit MeshAttachment(std::string_view name) : VertexAttachment(AttachmentType::Mesh, name) {}

    KitString path;
    Color color;
    AtlasRegion* region = nullptr;
    // Texture coordinates over the original image (as read) and on the page.
    KitVector<float> regionUVs, uvs;
    KitVector<int32_t> triangles;
    // Read and kept, not used.
    int32_t hullLength = 0;
    KitVector<int32_t> edges;
    float width = 0, height = 0;

    // Recomputes uvs from regionUVs and the region.
    void UpdateUVs();
};

class BoundingBoxAttachment : public VertexAttachment {
public:
    explicit BoundingBoxAttachment(std::string_view name) : VertexAttachment(AttachmentType::BoundingBox, name) {}
};

class ClippingAttachment : public VertexAttachment {
public:
    explicit ClippingAttachment(std::string_view name) : VertexAttachment(AttachmentType::Clipping, name) {}
    // The slot index where clipping ends (-1: the end of the draw order).
    int32_t endSlot = -1;
};

class PointAttachment : public Attachment {
public:
    explicit PointAttachment(std::string_view name) : Attachment(AttachmentType::Point, name) {}
};

class PathAttachment : public Attachment {
public:
    explicit PathAttachment(std::string_view name) : Attachment(AttachmentType::Path, name) {}
};

}  // namespace skel
