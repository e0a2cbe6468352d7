// The skeleton JSON reader's insides, shared by its files: checked access
// to json-c values and the name indexes. A failure sets the error text and
// throws ReadFailure, which SkeletonJson::ReadSkeletonData catches: the only
// place it is thrown to.
#pragma once

#include <json-c/json.h>

#include <cstdint>

#include "runner/core/load_budget.h"
#include "runner/sprite/skeleton/animation.h"
#include "runner/sprite/skeleton/kit_memory.h"
#include "runner/sprite/skeleton/kit_text.h"
#include "runner/sprite/skeleton/skeleton_data.h"

namespace skel {

class AttachmentLoader;
class Skin;

struct ReadFailure {};

// The length of a name in an error text ("%.*s").
inline int Len(std::string_view s) { return NameLength(s); }

class JsonReader {
public:
    JsonReader(AttachmentLoader* loader, SkeletonData* data, KitString* error, uint64_t budget)
        : loader_(loader), data_(data), error_(error), budget_(budget) {}

    // Reads the whole skeleton from the root object.
    void Read(json_object* root);

    // Sets the error text and throws ReadFailure.
    [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Checked members: absent gives the default; another kind fails naming
    // the member and the item.
    float Number(json_object* map, const char* key, float fallback, std::string_view item);
    int32_t Int(json_object* map, const char* key, int32_t fallback, std::string_view item);
    // A string member; absent (or JSON null when nullable) gives fallback
    // and *present false.
    std::string_view Text(json_object* map, const char* key, std::string_view fallback, std::string_view item,
                          bool* present = nullptr, bool nullable = false);
    json_object* Array(json_object* map, const char* key, std::string_view item);
    json_object* Object(json_object* map, const char* key, std::string_view item);
    // An array element that must be a number (or an integer).
    float NumberAt(json_object* array, size_t i, std::string_view item);
    int32_t IntAt(json_object* array, size_t i, std::string_view item);
    // A member that must be an object or an array.
    json_object* AsObject(json_object* value, std::string_view item);
    json_object* AsArray(json_object* value, std::string_view item);
    // A colour member of "RRGGBBAA" (withAlpha) or "RRGGBB" text.
    Color ColorOf(json_object* map, const char* key, Color fallback, bool withAlpha, std::string_view item);
    // Charges count units (the numbers a key stores) to the text's budget.
    void Charge(uint64_t count, std::string_view item);

    // Indexes by name (first of a name), -1 when missing.
    int32_t BoneIndex(std::string_view name) const;
    int32_t SlotIndex(std::string_view name) const;
    // Fail naming the kind and the name when missing.
    int32_t NeedBone(std::string_view name);
    int32_t NeedSlot(std::string_view name);
    Skin* NeedSkin(std::string_view name);
    EventData* NeedEvent(std::string_view name);

    // Skins and their attachments (json_skins.cpp).
    void ReadSkins(json_object* skins);
    // Animations (json_animation.cpp).
    void ReadAnimations(json_object* animations);

    // Refuses a non-empty constraint list of the map.
    void RefuseConstraints(json_object* map, std::string_view where);

    SkeletonData* Data() const { return data_; }

private:
    void ReadBones(json_object* bones);
    void ReadSlots(json_object* slots);
    void ReadEvents(json_object* events);
    Attachment* ReadAttachment(json_object* map, Skin& skin, std::string_view name);
    void ReadVertices(json_object* map, VertexAttachment* attachment, int64_t vertexCount, std::string_view item);
    void ReadAnimation(std::string_view name, json_object* map);
    void ReadCurve(json_object* key, CurveTimeline* timeline, std::string_view item);
    void ReadBoneTimelines(Animation* animation, json_object* bones);
    void ReadSlotTimelines(Animation* animation, json_object* slots);
    void ReadDeformTimelines(Animation* animation, json_object* skins, bool nested);
    void ReadDrawOrder(Animation* animation, json_object* keys);
    void ReadEventTimeline(Animation* animation, json_object* keys);
    // Adds a timeline, its largest key time raising the duration.
    void AddTimeline(Animation* animation, Timeline* timeline);

    AttachmentLoader* loader_;
    SkeletonData* data_;
    KitString* error_;
    LoadBudget budget_;
    KitMap<std::string_view, int32_t> boneIndex_, slotIndex_, skinIndex_, eventIndex_;
    // Per draw-order place, the stamp of the key that took it.
    KitVector<int32_t> placeTakenBy_;
    int32_t placeStamp_ = 0;
};

}  // namespace skel
