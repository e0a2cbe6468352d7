// The attachment loaders.
#include "runner/sprite/skeleton/attachment_loader.h"

#include "runner/sprite/skeleton/atlas.h"

namespace skel {

// Makes the attachments the skeleton reader asks for. The four kinds without a texture come
// straight from new, ignoring the skin, while regions and meshes go through Bound, which looks
// their path up in the atlas and ties them to the region found. A missing region gives null, with
// the reason left in the error text.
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
    // At most 200 characters of the name go into the message; substr takes a shorter name whole.
    error_.append(name.substr(0, 200));
}

// A new attachment of type T bound to the atlas region of path; null with
// the error set when the atlas has none.
template <class T>
T* AtlasAttachmentLoader::Bound(std::string_view name, std::string_view path) {
    // A loader without an atlas fails the same way as an unknown path.
    AtlasRegion* region = atlas_ ? atlas_->FindRegion(path) : nullptr;
    if (region == nullptr) {
        SetError("Region not found in atlas: ", path);
        return nullptr;
    }
    T* attachment = new T(name);
    attachment->path.assign(path);
    attachment->region = region;
    return attachment;
}

RegionAttachment* AtlasAttachmentLoader::NewRegionAttachment(Skin&, std::string_view name, std::string_view path) {
    return Bound<RegionAttachment>(name, path);
}

MeshAttachment* AtlasAttachmentLoader::NewMeshAttachment(Skin&, std::string_view name, std::string_view path) {
    return Bound<MeshAttachment>(name, path);
}

}  // namespace skel
