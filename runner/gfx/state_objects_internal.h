// The state block's values and their pure translations into device
// descriptions and constant-buffer bytes. Used by state_objects.cpp and by
// the tests; nothing here touches the device.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_types.h"

// One stage's sampler values, as the render state manager codes them.
struct D3DSamplerValues {
    uint32_t magFilter = 1;
    uint32_t minFilter = 1;
    uint32_t addressU = 1;
    uint32_t addressV = 1;
    uint32_t mipFilter = 1;
    float minLod = 0.0f;
    float maxLod = 16.0f;
    float lodBias = 0.0f;
    uint32_t maxAnisotropy = 16;
};

// Every value the state objects and material buffers are made from, stored
// in the render state manager's codes, before translation. The initial
// values are those of GR_D3D_ResetStateBlock.
struct D3DStateValues {
    bool blendEnable = false;
    uint32_t srcBlend = 2;
    uint32_t destBlend = 1;
    uint32_t srcBlendAlpha = 2;
    uint32_t destBlendAlpha = 1;
    uint32_t blendOp = 0;
    uint32_t blendOpAlpha = 0;
    uint32_t writeMask = 15;
    bool depthTest = true;
    bool depthWrite = true;
    uint32_t depthFunc = 4;
    bool stencilEnable = false;
    uint32_t stencilReadMask = 0xFFFFFFFFu;
    uint32_t stencilWriteMask = 0xFFFFFFFFu;
    uint32_t stencilFail = 1;
    uint32_t stencilDepthFail = 1;
    uint32_t stencilPass = 1;
    uint32_t stencilFunc = 8;
    uint32_t stencilRef = 0;
    uint32_t fillMode = 3;
    uint32_t cullMode = 0;
    bool alphaTest = false;
    uint32_t alphaRef = 0;
    bool fog = false;
    uint32_t fogColour = 0;
    float fogStart = 0.0f;
    float fogEnd = 1.0f;
    bool lighting = true;
    D3DSamplerValues samplers[8];
};

// One light of the lighting block.
struct D3DLight {
    int32_t type = 0;  // 0 directional, 1 point
    bool enabled = false;
    float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float position[3] = {};  // unit direction for a directional light
    float range = 0.0f;
};

// The lights and ambient colour the lit built-in pair reads.
struct D3DLightingBlock {
    D3DLight lights[8];
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The lighting block as the writers left it.
const D3DLightingBlock& GR_D3D_LightingBlock();

// Stores render state index into the values; answers the dirty bits it
// feeds (0 for an index that feeds nothing).
uint32_t D3DState_Store(D3DStateValues* values, int index, uint32_t value);
// Stores sampler state index 0 to 8; false for any other index.
bool D3DState_StoreSampler(D3DSamplerValues* values, int index, uint32_t value);

// Value translations into device codes.
GfxBlend D3DState_ColourFactor(uint32_t value);
GfxBlend D3DState_AlphaFactor(uint32_t value);
GfxBlendOp D3DState_BlendOp(uint32_t value);
GfxComparison D3DState_Comparison(uint32_t value);
GfxStencilOp D3DState_StencilOp(uint32_t value);

// The descriptions of the state objects.
GfxBlendDesc D3DState_BlendDesc(const D3DStateValues& values);
GfxDepthStencilDesc D3DState_DepthStencilDesc(const D3DStateValues& values);
GfxRasterizerDesc D3DState_RasterizerDesc(const D3DStateValues& values);
// unlimitedLod: the device cannot clamp the level of detail (9_3 and lower).
GfxSamplerDesc D3DState_SamplerDesc(const D3DSamplerValues& values, bool unlimitedLod);

// Colour 0xBBGGRR as (r, g, b) / 255 and alpha 1.
void D3DState_ColourToFloats(uint32_t colour, float out[4]);

// The bytes of the built-in constant buffers (sizes in state_objects.h).
void D3DState_FillTransform(uint8_t* bytes);
void D3DState_FillVertexMaterial(const D3DStateValues& values, uint8_t* bytes);
void D3DState_FillPixelMaterial(const D3DStateValues& values, uint8_t* bytes);
void D3DState_FillLighting(const D3DLightingBlock& lighting, uint8_t* bytes);
