// Attachment loaders: the skeleton reader asks one for every attachment it
// meets, so that the loader decides what textures it. The atlas loader binds
// regions and meshes to the atlas region of their path; a path no region has
// is a read error.
#pragma once

#include <string_view>

#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class Atlas;
class Skin;

class AttachmentLoader : public KitObject {
public:
    virtual ~AttachmentLoader() = default;

    // Each returns a new attachment (one holder: the caller), or null with
    // the reason in Error().
    virtual RegionAttachment* NewRegionAttachment(Skin& skin, std::string_view name, std::string_view path) = 0;
    virtual MeshAttachment* NewMeshAttachment(Skin& skin, std::string_view name, std::string_view path) = 0;
    virtual BoundingBoxAttachment* NewBoundingBoxAttachment(Skin& skin, std::string_view name);
    virtual ClippingAttachment* NewClippingAttachment(Skin& skin, std::string_view name);
    virtual PointAttachment* NewPointAttachment(Skin& skin, std::string_view name);
    virtual PathAttachment* NewPathAttachment(Skin& skin, std::string_view name);

    // The last failure's text ("" when none).
    const char* Error() const { return error_.c_str(); }

protected:
    void SetError(const char* prefix, std::string_view name);

private:
    KitString error_;
};

class AtlasAttachmentLoader : public AttachmentLoader {
public:
    // A loader on an atlas, which must outlive the loader and what it makes.
    explicit AtlasAttachmentLoader(Atlas* atlas) : atlas_(atlas) {}

    RegionAttachment* NewRegionAttachment(Skin& skin, std::string_view name, std::string_view path) override;
    MeshAttachment* NewMeshAttachment(Skin& skin, std::string_view name, std::string_view path) override;

    Atlas* GetAtlas() const { return atlas_; }

private:
    template <class T>
    T* Bound(std::string_view name, std::string_view path);

    Atlas* atlas_;
};

}  // namespace skel
