// Run-time attachments of a SkeletonInstance: region attachments cut from
// textures and bitmap sprite frames, each on an atlas of its own, and what
// slots show: finding, setting, naming and replacing their attachments.
#include <string_view>

#include "runner/core/log.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/attachment_loader.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/vm_error.h"

namespace {

// Custom attachments live in two parallel lists, customAttachments and customAtlases, where one
// index names an attachment and the atlas its region lies on. Sprite frames and copies from
// another instance both end in AddCustomAttachment, which builds the pair and appends it or swaps
// it in. Before an attachment is disposed of, the slots showing it are switched over, as they hold
// plain pointers to it. Lookups by name try the skins of the skeleton data first and the custom
// list last, and a null name reads as empty text.
std::string_view View(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

}  // namespace

// The page records hang on an untyped pointer and are deleted here, before the atlas that gives
// access to the pages goes.
void SkeletonCustom_DisposeAtlas(skel::Atlas* atlas) {
    if (atlas == nullptr) return;
    for (skel::AtlasPage* page : atlas->Pages()) {
        delete static_cast<SkeletonPageRecord*>(page->rendererObject);
        page->rendererObject = nullptr;
    }
    delete atlas;
}

// Gives the first match's index, good for both parallel lists, or -1.
int32_t SkeletonInstance::FindCustom(const char* name) const {
    for (size_t i = 0; i < customAttachments.size(); ++i) {
        if (std::string_view(customAttachments[i]->Name()) == View(name)) return int32_t(i);
    }
    return -1;
}

// Builds a one-page, one-region atlas around the texture and makes a region attachment from it.
// The UV bounds are fractions of the texture, while width and height are in texels. With a name
// already in use, replace decides between swapping the old one out and raising an error.
void SkeletonInstance::AddCustomAttachment(const char* name, const char* pageName, int32_t textureId, int32_t width,
                                           int32_t height, float uMin, float vMin, float uMax, float vMax, float x,
                                           float y, float xscale, float yscale, float rotation,
                                           const skel::Color& colour, bool replace) {
    if (skeletonData == nullptr) return;
    const TextureEntry* texture = GR_Texture_Get(textureId, false, false, false, true);
    const int32_t existing = FindCustom(name);
    // Checked before anything is allocated, so a refused name leaves nothing to undo.
    if (existing >= 0 && !replace) {
        VM_RaiseError("Custom attachment with name '%s' already exists", name != nullptr ? name : "");
        return;
    }
    auto* atlas = new skel::Atlas();
    skel::AtlasPage* page = atlas->AddPage(View(pageName));
    // The record is marked as borrowing its texture, unlike those CreatePageTextures makes for
    // textures of its own.
    page->rendererObject = new SkeletonPageRecord{nullptr, textureId, true};
    page->width = texture != nullptr ? texture->width : 0;
    page->height = texture != nullptr ? texture->height : 0;
    skel::AtlasRegion* region = atlas->AddRegion(page, View(name));
    region->u = uMin;
    region->v = vMin;
    region->u2 = uMax;
    region->v2 = vMax;
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    region->index = 0;

    skel::AtlasAttachmentLoader loader(atlas);
    skel::Skin scratch("");
    // The loader call needs a skin to refer to, so an empty one stands in when the data has none.
    // The attachment is not added to either skin here; it is kept in customAttachments.
    skel::Skin& owner = skeletonData->skins.empty() ? scratch : *skeletonData->skins[0];
    skel::RegionAttachment* made = loader.NewRegionAttachment(owner, View(name), View(name));
    if (made == nullptr) {
        SkeletonCustom_DisposeAtlas(atlas);
        return;
    }
    made->width = float(region->width);
    made->height = float(region->height);
    made->x = x;
    made->y = y;
    made->scaleX = xscale;
    made->scaleY = yscale;
    made->rotation = rotation;
    made->color = colour;
    // Comes after the size, position, scale and rotation are set, because the corner offsets are
    // worked out from them.
    made->UpdateRegion();

    if (existing >= 0) {
        skel::RegionAttachment* old = customAttachments[size_t(existing)];
        // Slots move to the new attachment while the old one and its atlas still exist; the index
        // stays the same, so the order of the lists does not change.
        ReplaceAttachmentInSlots(old, made);
        SkeletonCustom_DisposeAtlas(customAtlases[size_t(existing)]);
        customAtlases[size_t(existing)] = atlas;
        skel::Attachment_Dispose(old);
        customAttachments[size_t(existing)] = made;
        return;
    }
    customAttachments.push_back(made);
    customAtlases.push_back(atlas);
    customCount = int32_t(customAttachments.size());
}

// Turns one bitmap frame into a custom attachment: picks the frame, converts its texel rectangle
// to UVs and its packed colour to floats, then hands all of it to AddCustomAttachment. A sprite
// without usable frames or texture is logged and adds nothing.
void SkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t subimg,
                                                  float xorigin, float yorigin, float xscale, float yscale,
                                                  float rotation, uint32_t colour, float alpha, bool replace) {
    const char* spriteName = sprite != nullptr && sprite->name != nullptr ? sprite->name : "";
    const int32_t frames = sprite != nullptr ? int32_t(sprite->frames.size()) : 0;
    if (frames <= 0 || sprite->frameCount <= 0) {
        Core_OutputPrintf("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return;
    }
    // The smaller of the two counts bounds the index, so the frame picked is in the list even when
    // they disagree.
    const int32_t count = sprite->frameCount < frames ? sprite->frameCount : frames;
    // A negative frame counts back from the end rather than indexing before
    // the first.
    const int32_t frame = ((subimg % count) + count) % count;
    const TexturePageEntry* entry = sprite->frames[size_t(frame)];
    const TextureEntry* texture =
        entry != nullptr ? GR_Texture_Get(entry->textureId, false, false, false, true) : nullptr;
    if (texture == nullptr || texture->width <= 0 || texture->height <= 0) {
        Core_OutputPrintf("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return;
    }
    const float texelWidth = 1.0f / float(texture->width);
    const float texelHeight = 1.0f / float(texture->height);
    // A frame at sourceX 64 and 32 wide on a texture 256 wide spans u from 0.25 to 0.375.
    const float uMin = float(entry->sourceX) * texelWidth;
    const float vMin = float(entry->sourceY) * texelHeight;
    const float uMax = float(entry->sourceX + entry->sourceWidth) * texelWidth;
    const float vMax = float(entry->sourceY + entry->sourceHeight) * texelHeight;
    // Only a warning: the cropped rectangle is still used, at its cropped size.
    if (entry->sourceWidth != entry->untrimmedWidth || entry->sourceHeight != entry->untrimmedHeight) {
        Core_OutputPrintf("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", spriteName);
    }
    // Red is in the lowest byte, so 0x0000ff is pure red; bits above the low 24 are ignored and
    // alpha comes from its own argument.
    const skel::Color tint{float(colour & 0xff) / 255.0f, float((colour >> 8) & 0xff) / 255.0f,
                           float((colour >> 16) & 0xff) / 255.0f, alpha};
    // The frame's target offset is taken off the origin: xorigin 10 with targetX 3 places the
    // attachment at x 7.
    AddCustomAttachment(name, spriteName, entry->textureId, entry->sourceWidth, entry->sourceHeight, uMin, vMin, uMax,
                        vMax, xorigin - float(entry->targetX), yorigin - float(entry->targetY), xscale, yscale,
                        rotation, tint, replace);
}

bool SkeletonInstance::DestroyCustomAttachment(const char* name) {
    const int32_t index = FindCustom(name);
    if (index < 0) return false;
    skel::RegionAttachment* gone = customAttachments[size_t(index)];
    // Slots showing it are emptied first, since the comparison is by pointer and none may keep one
    // to a disposed attachment.
    ReplaceAttachmentInSlots(gone, nullptr);
    skel::Attachment_Dispose(gone);
    SkeletonCustom_DisposeAtlas(customAtlases[size_t(index)]);
    // Both lists lose the same index, so the later pairs shift down together and stay matched.
    customAttachments.erase(customAttachments.begin() + index);
    customAtlases.erase(customAtlases.begin() + index);
    customCount = int32_t(customAttachments.size());
    return true;
}

// Returns the attachment's own name, which can differ from the name it is filed under in a skin.
// The text belongs to the attachment and lasts no longer than it does.
const char* SkeletonInstance::FindAttachment(const char* slotName, const char* attachmentName, bool customOnly) const {
    if (!customOnly && skeletonData != nullptr) {
        const int32_t slot = skeleton != nullptr ? skeleton->FindSlotIndex(View(slotName)) : -1;
        for (const skel::Skin* s : skeletonData->skins) {
            if (const skel::Attachment* a = s->GetAttachment(slot, View(attachmentName))) return a->Name().c_str();
        }
    }
    // Custom attachments belong to no slot, so slotName plays no part here and an unknown slot
    // still finds them.
    const int32_t index = FindCustom(attachmentName);
    return index >= 0 ? customAttachments[size_t(index)]->Name().c_str() : nullptr;
}

// The search order is the current skin, the other skins in data order, then the custom list;
// customOnly skips straight to the last. A name found nowhere leaves the slot as it was.
void SkeletonInstance::SetSlotAttachment(const char* slotName, const char* attachmentName, bool customOnly) {
    const char* shownName = attachmentName != nullptr ? attachmentName : "";
    const char* shownSlot = slotName != nullptr ? slotName : "";
    if (skeleton == nullptr) {
        Core_OutputPrintf("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n", shownName,
                          shownSlot);
        return;
    }
    const skel::Skin* current = skeleton->GetSkin();
    if (current == nullptr) {
        Core_OutputPrintf("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                          shownName, shownSlot);
        return;
    }
    const int32_t index = skeleton->FindSlotIndex(View(slotName));
    if (index < 0) return;
    skel::Slot* slot = skeleton->slots[size_t(index)];
    // Null clears the slot, whereas an empty string is looked up like any other name.
    if (attachmentName == nullptr) {
        slot->SetAttachment(nullptr);
        return;
    }
    const std::string_view wanted(attachmentName);
    if (!customOnly) {
        if (skel::Attachment* a = current->GetAttachment(index, wanted)) {
            slot->SetAttachment(a);
            return;
        }
        for (const skel::Skin* s : skeletonData->skins) {
            if (s == current) continue;
            if (skel::Attachment* a = s->GetAttachment(index, wanted)) {
                slot->SetAttachment(a);
                return;
            }
        }
    }
    const int32_t custom = FindCustom(attachmentName);
    if (custom >= 0) slot->SetAttachment(customAttachments[size_t(custom)]);
}

// An unknown slot and a slot showing nothing both give "", so callers cannot tell them apart.
const char* SkeletonInstance::GetSlotAttachmentName(const char* slotName) const {
    const skel::Slot* slot = skeleton != nullptr ? skeleton->FindSlot(View(slotName)) : nullptr;
    if (slot == nullptr || slot->GetAttachment() == nullptr) return "";
    return slot->GetAttachment()->Name().c_str();
}

// A null replacement empties the matching slots.
void SkeletonInstance::ReplaceAttachmentInSlots(const skel::Attachment* old, skel::Attachment* replacement) {
    if (skeleton == nullptr || old == nullptr) return;
    for (skel::Slot* slot : skeleton->slots) {
        if (slot->GetAttachment() == old) slot->SetAttachment(replacement);
    }
}

// Rebuilds each attachment from its values, so the copy has an atlas and page record of its own
// and shares just the texture id with the source. Names already present here raise the duplicate
// error instead of being replaced.
void SkeletonInstance::CopyCustomAttachments(const SkeletonInstance& source) {
    for (size_t i = 0; i < source.customAttachments.size() && i < source.customAtlases.size(); ++i) {
        const skel::RegionAttachment* a = source.customAttachments[i];
        const skel::AtlasRegion* region = a->region;
        // Without a region and page there is no texture or UV rectangle to rebuild from, so the
        // entry is skipped.
        if (region == nullptr || region->page == nullptr) continue;
        const skel::AtlasPage* page = region->page;
        const auto* record = static_cast<const SkeletonPageRecord*>(page->rendererObject);
        AddCustomAttachment(a->Name().c_str(), page->name.c_str(), record != nullptr ? record->textureId : -1,
                            region->width, region->height, region->u, region->v, region->u2, region->v2, a->x, a->y,
                            a->scaleX, a->scaleY, a->rotation, a->color, false);
    }
}
