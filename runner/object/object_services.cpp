// The installed neighbour services of the objects area.
#include "runner/object/object_services.h"

#include "runner/core/instance.h"

namespace {

ObjectServices g_services{};

bool SpriteValid(int32_t sprite) {
    return g_services.spriteIsValid != nullptr && g_services.spriteIsValid(sprite);
}

}  // namespace

void Object_SetServices(const ObjectServices* services) {
    // The whole table is replaced, not merged: an entry left null in the new one drops the service
    // installed before. References from Object_Services see the change.
    g_services = services != nullptr ? *services : ObjectServices{};
}

const ObjectServices& Object_Services() {
    return g_services;
}

bool Object_HasSpriteOrMask(const CInstance* instance) {
    return SpriteValid(instance->spriteIndex) || SpriteValid(instance->maskIndex);
}

void Object_FreshBoundingBox(CInstance* instance) {
    if ((instance->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) != 0 &&
        g_services.computeBoundingBox != nullptr)
        g_services.computeBoundingBox(instance);
}

void Object_MarkBBoxDirty(CInstance* instance) {
    // The flag is set even with no service installed, and before the hook runs, so a later
    // Object_FreshBoundingBox still knows the box is stale.
    instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    if (g_services.markBBoxDirty != nullptr) g_services.markBBoxDirty(instance);
}
