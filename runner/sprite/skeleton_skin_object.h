// CSkeletonSkin: the script object (kind 23) that holds one skeleton skin
// made at run time, and whether it owns that skin. Skeleton records that use
// it hold it by count; while any does, the object container keeps it alive.
// Main thread.
#pragma once

#include <cstdint>

#include "runner/core/object.h"

namespace skel {
class Skin;
}

struct CSkeletonSkin : ZQObjectBase {
    // Registered with the collector; owns disposes the skin with the object.
    CSkeletonSkin(skel::Skin* skin, bool owns);
    ~CSkeletonSkin() override;
    // The collector's releases: the base release, then the object deletes
    // itself.
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;
    // The base step, then an owned skin is disposed.
    void ClearWeakRefs() override;

    // A skeleton record takes or lets go of the object: the first holder
    // puts it in the object container, the last takes it out.
    static void Hold(CSkeletonSkin* object);
    static void Drop(CSkeletonSkin* object);

    skel::Skin* skin = nullptr;
    bool ownsSkin = false;
    int32_t holders = 0;

private:
    void DisposeSkin();
};
