// Skins of a SkeletonInstance beyond the data's own: skin objects made at run
// time from several skins, setting one, and the slot reset every skin
// change ends with.
#include <string_view>

#include "runner/core/log.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_skin_object.h"

void Skeleton_ResetSlots(skel::Skeleton* skeleton) {
    if (skeleton == nullptr) return;
    skeleton->drawOrder.assign(skeleton->slots.begin(), skeleton->slots.end());
    for (skel::Slot* slot : skeleton->slots) {
        slot->SetToSetupColor();
        const skel::SlotData& data = slot->data;
        // GetAttachment asks the current skin, then the default skin.
        slot->SetAttachment(data.hasAttachmentName ? skeleton->GetAttachment(data.index, data.attachmentName)
                                                   : nullptr);
    }
}

void SkeletonInstance::SetSkinObject(CSkeletonSkin* object) {
    if (object == nullptr || skeleton == nullptr) return;
    if (object->skin == skeleton->GetSkin() && skin == object) return;
    DropSkin();
    CSkeletonSkin::Hold(object);
    skin = object;
    skeleton->SetSkin(object->skin);
    Skeleton_ResetSlots(skeleton);
}

CSkeletonSkin* SkeletonInstance::CreateSkin(const char* name, const std::vector<std::string>& skinNames) const {
    auto* made = new skel::Skin(name != nullptr ? std::string_view(name) : std::string_view());
    for (const std::string& skinName : skinNames) {
        const skel::Skin* part = skeletonData != nullptr ? skeletonData->FindSkin(skinName) : nullptr;
        if (part == nullptr) {
            Core_OutputPrintf("Skin %s not found in skeleton\n", skinName.c_str());
            continue;
        }
        // Entries of a later skin replace those of the same slot and name.
        made->AddSkin(*part);
    }
    return new CSkeletonSkin(made, true);
}
