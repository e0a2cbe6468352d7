// The attachment loaders.
#include "runner/sprite/skeleton/attachment_loader.h"

#include "runner/sprite/skeleton/atlas.h"

namespace skel {

BoundingBoxAttachment* AttachmentLoader::NewBoundingBoxAttachment(Skin&, std::string_view name) {
    return new BoundingBoxAttachment(name);
}

ClippingAttachment* AttachmentLoader::NewClippingAttachment(Skin&, std::string_view name) {
    return new ClippingAttachment(name);
}

PointAttachment* AttachmentLoader::NewPointAttachment(Skin&, std::string_view name) { return new PointAttachment(name); }

PathAttachment* AttachmentLoader::NewPathAttachment(Skin&, std::string_view name) { return new PathAttachment(name); }

void AttachmentLoader::SetError(const char* prefix, std::string_view name) {
    error_.assign(prefix);
    error_.append(name.substr(0, 200));
}

RegionAttachment* AtlasAttachmentLoader::NewRegionAttachment(Skin&, std::string_view name, std::string_view path) {
    AtlasRegion* region = atlas_ ? atlas_->FindRegion(path) : nullptr;
    if (region == nullptr) {
        SetError("Region not found in atlas: ", path);
        return nullptr;
    }
    RegionAttachment* attachment = new RegionAttachment(name);
    attachment->path.assign(path);
    attachment->region = region;
    return attachment;
}

MeshAttachment* AtlasAttachmentLoader::NewMeshAttachment(Skin&, std::string_view name, std::string_view path) {
    AtlasRegion* region = atlas_ ? atlas_->FindRegion(path) : nullptr;
    if (region == nullptr) {
        SetError("Region not found in atlas: ", path);
        return nullptr;
    }
    MeshAttachment* attachment = new MeshAttachment(name);
    attachment->path.assign(path);
    attachment->region = region;
    return attachment;
}

}  // namespace skel
