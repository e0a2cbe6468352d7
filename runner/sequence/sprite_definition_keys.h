// The member names a sprite definition knows, each looked up once per
// texturegroup_add as a member-name slot.
#pragma once

#include <cstdint>

enum class SpriteKey : int32_t {
    Sprites,
    Width, Height, XOffset, YOffset, BBoxLeft, BBoxTop, BBoxRight, BBoxBottom, FrameSpeed, FrameType,
    RotatedBounds, BBoxKind, Frames, NineSlice, Messages, FrameInfo, CollisionMask, CollisionMasks,
    X, Y, W, H, XOffsetFrame, YOffsetFrame, CropWidth, CropHeight, OriginalWidth, OriginalHeight, Texture, Tp,
    Left, Right, Top, Bottom, TileLeft, TileRight, TileTop, TileBottom, TileCentre,
    Frame, Message, Duration, ImageIndex,
    Count,
    None = -1
};

// The key of a member slot; None for a name no definition uses.
SpriteKey SpriteKey_Of(int32_t slot);
// The slot of a key (SpriteDefinition_InitKeys first).
int32_t SpriteKey_Slot(SpriteKey key);
