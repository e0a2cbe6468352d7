// The overlay's "Textures" window: one texture of the texture table with its
// facts, drawn over a checkerboard or as its alpha, with a zoomed tooltip.
// The image's draw callbacks run inside the overlay renderer's command walk:
// they draw with point sampling and put the sampler filters and the blend
// states back after it. Main thread.
#pragma once

#include <cstdint>

#include "runner/imgui/debug_overlay.h"

// What the draw callbacks keep while the image is drawn.
struct TextureViewSavedStates {
    uint32_t magFilter = 0;
    uint32_t minFilter = 0;
    uint32_t blendEnable = 0;
    uint32_t separateAlpha = 0;
    uint32_t sourceBlend = 0;
    uint32_t destinationBlend = 0;
    uint32_t sourceBlendAlpha = 0;
    uint32_t destinationBlendAlpha = 0;
};

// The display width of an image in a content width: the largest power of
// two not above (width - 1); 0 when there is none.
int32_t TextureView_DisplayWidth(float contentWidth);

class VNTextureView final : public VNDebugWindowBase {
public:
    VNTextureView(const char* title, uint32_t windowBit);
    void Draw() override;

    int32_t textureIndex = 0;
    bool grid = true;
    bool drawAlpha = false;
    bool tooltipZoom = true;
    float dark[3] = {0.125f, 0.125f, 0.125f};
    float light[3] = {0.5f, 0.5f, 0.5f};
    int32_t zoom = 1;
    TextureViewSavedStates saved;

private:
    void DrawContent();
    // The image at the cursor, d x e display pixels, of the texture's
    // coordinates uv0 to uv1, over a checkerboard of squares of the side.
    void DrawImage(void* texture, float width, float height, float u0, float v0, float u1, float v1,
                   float square);
};
