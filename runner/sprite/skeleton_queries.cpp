// The per-sprite questions about skeleton data: its names listed into
// ds_lists, slot maps, atlas pages and their textures, and the attachment
// names a slot can show.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"

namespace {

// The local value is made undefined before it takes the text and is freed once the list has been
// given it, so nothing made here outlives the call.
void AppendString(CDS_List* list, const char* text) {
    RValue value;
    RValue_InitUndefined(&value);
    Value_SetString(&value, text);
    list->Add(&value);
    RValue_Free(&value);
}

// Calls fill with the list of the index, under "DsMutex"; nothing for an
// index naming no list.
template <class Fill>
void WithList(int32_t listIndex, Fill fill) {
    // The guard lives to the end of the function, so the lookup and the whole of fill run under
    // one lock; fill must not keep the list pointer afterwards.
    DsMutexGuard lock;
    if (CDS_List* list = DsList_FromIndex(listIndex)) fill(list);
}

// Appends the name of every element to the list.
template <class Items>
void ListNames(int32_t listIndex, const Items& items) {
    // Works for containers of pointers whose elements have a name member; skins give theirs
    // through Name(), so ListSkins has its own loop.
    WithList(listIndex, [&](CDS_List* list) {
        for (const auto* item : items) AppendString(list, item->name.c_str());
    });
}

// A new map of one slot, its index appended to the list as a real.
void AppendSlotMap(CDS_List* list, const skel::SlotData& slot, const char* attachment) {
    const char* bone = slot.boneData != nullptr ? slot.boneData->name.c_str() : "";
    // The leading 3 counts the groups of key, number and text that follow, so adding a key means
    // raising it too. The number is 0.0 in each group because the values here are texts.
    const int32_t map =
        CreateDsMap(3, "name", 0.0, slot.name.c_str(), "bone", 0.0, bone, "attachment", 0.0, attachment);
    RValue index;
    RValue_InitReal(&index, map);
    list->Add(&index);
}

}  // namespace

// Names are added after whatever the list already holds, and without skeleton data the list is
// left as it was.
void SkeletonSpriteData::ListAnimations(int32_t list) const {
    if (skeletonData != nullptr) ListNames(list, skeletonData->animations);
}

void SkeletonSpriteData::ListSkins(int32_t listIndex) const {
    if (skeletonData == nullptr) return;
    WithList(listIndex, [&](CDS_List* list) {
        for (const skel::Skin* skin : skeletonData->skins) AppendString(list, skin->Name().c_str());
    });
}

void SkeletonSpriteData::ListBones(int32_t list) const {
    if (skeletonData != nullptr) ListNames(list, skeletonData->bones);
}

void SkeletonSpriteData::ListSlots(int32_t list) const {
    if (skeletonData != nullptr) ListNames(list, skeletonData->slots);
}

void SkeletonSpriteData::ListSlotData(int32_t listIndex) const {
    if (skeletonData == nullptr) return;
    WithList(listIndex, [&](CDS_List* list) {
        for (const skel::SlotData* slot : skeletonData->slots) {
            // This is the attachment named in the slot's data, whatever an instance currently
            // shows.
            AppendSlotMap(list, *slot, slot->hasAttachmentName ? slot->attachmentName.c_str() : "(none)");
        }
    });
}

// Reads the instance's own slots, so the attachment listed is the one shown at the time of the
// call and can differ from the sprite's list.
void SkeletonInstance::ListSlotData(int32_t listIndex) const {
    if (skeleton == nullptr) return;
    WithList(listIndex, [&](CDS_List* list) {
        for (const skel::Slot* slot : skeleton->slots) {
            const skel::Attachment* shown = slot->GetAttachment();
            AppendSlotMap(list, slot->data, shown != nullptr ? shown->Name().c_str() : "(none)");
        }
    });
}

int32_t SkeletonSpriteData::GetPageCount() const { return atlas != nullptr ? int32_t(atlas->Pages().size()) : 0; }

int32_t SkeletonSpriteData::GetPageTexture(int32_t n) const {
    if (atlas == nullptr || atlas->Pages().empty()) return -1;
    // An index out of range falls back to page 0: with 3 pages, 2 gives page 2, while 3 and -1
    // both give page 0. The empty check above makes page 0 valid.
    const size_t page = n > 0 && size_t(n) < atlas->Pages().size() ? size_t(n) : 0;
    return SkeletonPage_TextureId(atlas->Pages()[page]);
}

std::vector<std::string> SkeletonSpriteData::GetSlotAttachmentNames(const char* slotName) const {
    std::vector<std::string> names;
    const skel::SlotData* slot =
        skeletonData != nullptr && slotName != nullptr ? skeletonData->FindSlot(slotName) : nullptr;
    if (slot == nullptr) return names;
    for (const skel::Skin* skin : skeletonData->skins) {
        for (const skel::SkinEntry& entry : skin->Entries()) {
            // Several skins can fill the same slot under the same name, so duplicates are
            // collected here and dropped below.
            if (entry.slotIndex == slot->index) names.emplace_back(entry.name);
        }
    }
    // Byte order; std::string compares as unsigned bytes, shorter first on a
    // common prefix.
    std::sort(names.begin(), names.end());
    // std::unique drops only neighbouring equals, so the sort must come first: b, a, b sorts to a,
    // b, b and ends as a, b.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Replaces the list's contents rather than adding to them, so empty names leave an empty list.
// Clearing and filling share one lock, so no other holder of the mutex sees a half-filled list.
void Skeleton_FillList(int32_t listIndex, const std::vector<std::string>& names) {
    WithList(listIndex, [&](CDS_List* list) {
        list->Clear();
        for (const std::string& name : names) AppendString(list, name.c_str());
    });
}
