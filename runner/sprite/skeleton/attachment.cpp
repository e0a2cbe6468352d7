// Attachment holders and the geometry of regions and meshes.
#include "runner/sprite/skeleton/attachment.h"

#include <cmath>

#include "runner/sprite/skeleton/atlas.h"

namespace skel {

void Attachment::Release() {
    if (--refCount_ == 0) delete this;
}

void Attachment_Dispose(Attachment* attachment) {
    if (attachment != nullptr) attachment->Release();
}

void RegionAttachment::UpdateRegion() {
    // The quad covers only the packed part of the original image: the
    // whitespace the packer cut stays empty.
    float packedW = width, packedH = height, offX = 0, offY = 0, origW = width, origH = height;
    if (region != nullptr && region->originalWidth > 0 && region->originalHeight > 0) {
        packedW = float(region->width);
        packedH = float(region->height);
        offX = float(region->offsetX);
        offY = float(region->offsetY);
        origW = float(region->originalWidth);
        origH = float(region->originalHeight);
    }
    const float regionScaleX = origW != 0 ? width / origW * scaleX : 0;
    const float regionScaleY = origH != 0 ? height / origH * scaleY : 0;
    const float left = -width / 2 * scaleX + offX * regionScaleX;
    const float bottom = -height / 2 * scaleY + offY * regionScaleY;
    const float right = left + packedW * regionScaleX;
    const float top = bottom + packedH * regionScaleY;
    const double radians = double(rotation) * M_PI / 180.0;
    const float c = float(std::cos(radians)), s = float(std::sin(radians));
    const float corners[2 * kRegionCorners] = {left, bottom, left, top, right, top, right, bottom};
    for (int i = 0; i < kRegionCorners; ++i) {
        const float lx = corners[2 * i], ly = corners[2 * i + 1];
        offsets[2 * i] = x + lx * c - ly * s;
        offsets[2 * i + 1] = y + lx * s + ly * c;
    }
    const float u = region ? region->u : 0, v = region ? region->v : 0;
    const float u2 = region ? region->u2 : 1, v2 = region ? region->v2 : 1;
    if (region != nullptr && region->degrees == 90) {
        // Stored a quarter turn anticlockwise: the image's top edge runs up
        // the packed rectangle's left side.
        const float turned[2 * kRegionCorners] = {u2, v2, u, v2, u, v, u2, v};
        for (int i = 0; i < 2 * kRegionCorners; ++i) uvs[i] = turned[i];
    } else {
        const float upright[2 * kRegionCorners] = {u, v2, u, v, u2, v, u2, v2};
        for (int i = 0; i < 2 * kRegionCorners; ++i) uvs[i] = upright[i];
    }
}

void MeshAttachment::UpdateUVs() {
    uvs = regionUVs;
    if (region == nullptr || region->page == nullptr || region->page->width <= 0 || region->page->height <= 0) return;
    const AtlasRegion& r = *region;
    const float pw = float(r.page->width), ph = float(r.page->height);
    const float origW = float(r.originalWidth), origH = float(r.originalHeight);
    // The packed image's top-left corner in the original (v runs down, the
    // offset's y is measured from the bottom).
    const float padLeft = float(r.offsetX), padTop = origH - float(r.offsetY) - float(r.height);
    for (size_t i = 0; i + 1 < uvs.size(); i += 2) {
        const float qx = regionUVs[i] * origW - padLeft, qy = regionUVs[i + 1] * origH - padTop;
        if (r.degrees == 90) {
            uvs[i] = r.u + qy / pw;
            uvs[i + 1] = r.v + (float(r.width) - qx) / ph;
        } else {
            uvs[i] = r.u + qx / pw;
            uvs[i + 1] = r.v + qy / ph;
        }
    }
}

}  // namespace skel
