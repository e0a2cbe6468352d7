// The member-name slots of the sprite definition keys.
#include "runner/sequence/sprite_definition_keys.h"

#include "runner/sequence/sprite_definition.h"
#include "runner/vm/code_variable.h"

namespace {

constexpr int32_t kKeyCount = int32_t(SpriteKey::Count);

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

int32_t g_slots[kKeyCount];
bool g_found = false;

}  // namespace

void SpriteDefinition_InitKeys() {
    for (int32_t i = 0; i < kKeyCount; ++i) g_slots[i] = Variable_FindOrAddName(kKeyNames[i]);
    g_found = true;
}

SpriteKey SpriteKey_Of(int32_t slot) {
    if (!g_found) SpriteDefinition_InitKeys();
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (g_slots[i] == slot) return SpriteKey(i);
    }
    return SpriteKey::None;
}

int32_t SpriteKey_Slot(SpriteKey key) {
    if (!g_found) SpriteDefinition_InitKeys();
    return g_slots[int32_t(key)];
}
