// The member-name slots of the sprite definition keys.
#include "runner/sequence/sprite_definition_keys.h"

#include "runner/sequence/sprite_definition.h"
#include "runner/vm/name_slots.h"

namespace {

// Count comes right after the last real key in SpriteKey, so a new key has to go before it to be
// counted here.
constexpr int32_t kKeyCount = int32_t(SpriteKey::Count);

// Indexed by SpriteKey, so names and enumerators must keep the same order: swapping two names
// would make one member be read as the other.
const char* const kKeyNames[kKeyCount] = {
    "sprites",
    "width", "height", "xoffset", "yoffset", "bbox_left", "bbox_top", "bbox_right", "bbox_bottom", "frame_speed",
    "frame_type", "rotated_bounds", "bbox_kind", "frames", "nineslice", "messages", "frame_info", "collision_mask",
    "collision_masks",
    "x", "y", "w", "h", "x_offset", "y_offset", "crop_width", "crop_height", "original_width", "original_height",
    "texture", "tp",
    "left", "right", "top", "bottom", "tilemode_left", "tilemode_right", "tilemode_top", "tilemode_bottom",
    "tilemode_centre",
    "frame", "message", "duration", "image_index",
};

NameSlots g_slots(kKeyNames);

}  // namespace

void SpriteDefinition_InitKeys() { g_slots.Forget(); }

SpriteKey SpriteKey_Of(int32_t slot) {
    // Tries the slots in enum order and stops below Count, so an unknown member name comes back as
    // None.
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (g_slots[size_t(i)] == slot) return SpriteKey(i);
    }
    return SpriteKey::None;
}

int32_t SpriteKey_Slot(SpriteKey key) { return g_slots[size_t(key)]; }
