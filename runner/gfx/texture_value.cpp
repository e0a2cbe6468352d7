/*
 * Turns texture page entries into numbers that scripts can keep, and resolves such numbers back
 * into texture ids, texture records and placement values. One handle table, made on first use,
 * backs both directions. Texture_IdFromValue tells plain ids from handles, and TextureValue_Entry
 * builds on its answer. An entry has to be forgotten before its memory is freed, or its old handle
 * would still lead to it.
 */
#include "runner/gfx/texture_value.h"

#include <algorithm>

#include "runner/core/handle_table.h"
#include "runner/gfx/texture_table.h"

namespace {

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

}  // namespace

int64_t TextureValue_FromPageEntry(TexturePageEntry* entry) {
    const int64_t handle = Handles().HandleOf(entry);
    // The offset lifts handles above the bound: handle 5 becomes 0x4005, and
    // TextureValue_PageEntry subtracts it again.
    return handle != 0 ? TEXTURE_VALUE_BOUND + handle : 0;
}

TexturePageEntry* TextureValue_PageEntry(int64_t value) {
    if (value <= TEXTURE_VALUE_BOUND) return nullptr;
    return static_cast<TexturePageEntry*>(Handles().Target(value - TEXTURE_VALUE_BOUND));
}

void TextureValue_ForgetEntry(const TexturePageEntry* entry) { Handles().Forget(entry); }

void TexturePage_Delete(TexturePageEntry* entry) {
    if (entry == nullptr) return;
    TextureValue_ForgetEntry(entry);
    delete entry;
}

void TextureValue_ForgetAll() { Handles().ForgetAll(); }

int32_t Texture_IdFromValue(int64_t value, const TexturePageEntry** pageEntry) {
    // Cleared first, so that a plain id and every failing path leave the caller with null.
    if (pageEntry != nullptr) *pageEntry = nullptr;
    if (value >= 0 && value < GR_Texture_SlotCount()) {
        return GR_Texture_GetEntry(int32_t(value)) != nullptr ? int32_t(value) : -1;
    }
    const TexturePageEntry* entry = TextureValue_PageEntry(value);
    // An entry whose texture is no longer in the table counts as no texture.
    if (entry == nullptr || GR_Texture_GetEntry(entry->textureId) == nullptr) return -1;
    if (pageEntry != nullptr) *pageEntry = entry;
    return entry->textureId;
}

TextureEntry* TextureValue_Entry(int64_t value, const TexturePageEntry** pageEntry) {
    const int32_t id = Texture_IdFromValue(value, pageEntry);
    return id >= 0 ? GR_Texture_Get(id, false, false, false, true) : nullptr;
}

void TextureValue_EntryUVs(const TexturePageEntry* entry, const TextureEntry* texture, double out[8]) {
    if (entry == nullptr || texture == nullptr) {
        const double none[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        std::copy(none, none + 8, out);
        return;
    }
    const float tw = texture->texelWidth;
    const float th = texture->texelHeight;
    // With sourceX 64 and a texel width of 1/256 the left edge is 0.25.
    out[0] = double(float(entry->sourceX) * tw);
    out[1] = double(float(entry->sourceY) * th);
    out[2] = double(float(entry->sourceX + entry->sourceWidth) * tw);
    out[3] = double(float(entry->sourceY + entry->sourceHeight) * th);
    out[4] = entry->targetX;
    out[5] = entry->targetY;
    out[6] = double(entry->targetWidth) / double(entry->untrimmedWidth);
    out[7] = double(entry->targetHeight) / double(entry->untrimmedHeight);
}
