// Skeleton data ownership and lookups.
#include "runner/sprite/skeleton/skeleton_data.h"

namespace skel {
namespace {

// Frees the records that skeleton data owns through raw pointers and looks them up by name,
// scanning in stored order for the first match. The freeing goes from the records that refer to
// others towards those referred to.
template <class T>
void DeleteAll(KitVector<T*>& items) {
    for (T* item : items) delete item;
    items.clear();
}

template <class T>
T* FindByName(const KitVector<T*>& items, std::string_view name) {
    for (T* item : items) {
        if (item->name == name) return item;
    }
    return nullptr;
}

}  // namespace

SkeletonData::~SkeletonData() {
    // Animations first: deform timelines point at attachments the skins hold.
    DeleteAll(animations);
    DeleteAll(skins);
    // It pointed at one of the skins just deleted.
    defaultSkin = nullptr;
    DeleteAll(events);
    DeleteAll(slots);
    DeleteAll(bones);
}

BoneData* SkeletonData::FindBone(std::string_view name) const { return FindByName(bones, name); }

SlotData* SkeletonData::FindSlot(std::string_view name) const { return FindByName(slots, name); }

EventData* SkeletonData::FindEvent(std::string_view name) const { return FindByName(events, name); }

Animation* SkeletonData::FindAnimation(std::string_view name) const { return FindByName(animations, name); }

// Scans by itself because a skin gives its name through Name(), while FindByName reads a name
// field.
Skin* SkeletonData::FindSkin(std::string_view name) const {
    for (Skin* skin : skins) {
        if (skin->Name() == name) return skin;
    }
    return nullptr;
}

}  // namespace skel
