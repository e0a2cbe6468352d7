// The overlay's "TextureGroup" window: the texture manager's switches and
// default sprite, and a table of the texture groups with their status, a
// prefetch choice and Load or Unload. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/imgui/debug_overlay.h"

// The status text of a texture group status number.
const char* TextureGroupView_StatusName(int32_t status);
// True for the runner's own groups (their names begin with "__ZQ__", case
// ignored), which the table leaves out.
bool TextureGroupView_IsInternal(const char* name);

class VNTextureGroupView final : public VNDebugWindowBase {
public:
    VNTextureGroupView(const char* title, uint32_t windowBit);
    void Draw() override;

    // The groups the last drawn table listed, by index.
    const std::vector<int32_t>& Listed() const { return listed_; }
    // The prefetch choice of a group (true for one never shown).
    bool Prefetch(int32_t group) const;

private:
    void DrawRow(int32_t group);

    std::vector<uint8_t> prefetch_;
    std::vector<int32_t> listed_;
};
