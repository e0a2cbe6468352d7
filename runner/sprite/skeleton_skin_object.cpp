// CSkeletonSkin: lifetime and holders.
#include "runner/sprite/skeleton_skin_object.h"

#include "runner/core/gc.h"
#include "runner/core/rvalue.h"
#include "runner/sprite/skeleton/skin.h"

// Ties a skeleton skin's life to a collected script object. Construction registers it, Hold and
// Drop count its holders and move it in and out of the object container, and both releases run the
// base step before the object deletes itself. DisposeSkin clears the pointer and the ownership
// flag, so the destructor can run it again after ClearWeakRefs without deleting the skin twice.
CSkeletonSkin::CSkeletonSkin(skel::Skin* held, bool owns) : ZQObjectBase(0, int32_t(VALUE_UNSET)), skin(held), ownsSkin(owns) {
    objectKind = OBJECT_KIND_SKELETON_SKIN;
    GC_RegisterObject(this);
}

CSkeletonSkin::~CSkeletonSkin() { DisposeSkin(); }

void CSkeletonSkin::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void CSkeletonSkin::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

void CSkeletonSkin::ClearWeakRefs() {
    ZQObjectBase::ClearWeakRefs();
    DisposeSkin();
}

void CSkeletonSkin::DisposeSkin() {
    if (ownsSkin) delete skin;
    skin = nullptr;
    ownsSkin = false;
}

void CSkeletonSkin::Hold(CSkeletonSkin* object) {
    if (object == nullptr) return;
    if (object->holders++ == 0) ObjectContainer_Add(object);
}

void CSkeletonSkin::Drop(CSkeletonSkin* object) {
    if (object == nullptr || object->holders <= 0) return;
    // Once the container is gone (shutdown) every object went with it.
    if (--object->holders == 0 && GC_ObjectContainer() != nullptr) ObjectContainer_Remove(object);
}
