// How render state codes become device descriptions and how the built-in
// constant buffers are laid out.
#include <cfloat>
#include <cstring>

#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/state_objects_internal.h"

namespace {

// Copying with memcpy puts no alignment demand on the buffer. The offset is not checked here; the
// caller must leave four bytes after it.
void PutInt(uint8_t* bytes, size_t offset, int32_t value) { std::memcpy(bytes + offset, &value, 4); }
void PutFloat(uint8_t* bytes, size_t offset, float value) { std::memcpy(bytes + offset, &value, 4); }
// The count is in floats, not bytes.
void PutFloats(uint8_t* bytes, size_t offset, const float* values, size_t count) {
    std::memcpy(bytes + offset, values, count * 4);
}

}  // namespace

// Codes are stored untranslated and become device values only when a description or buffer is
// filled. The returned bits must therefore name every object or buffer that reads the field, or a
// change would not reach the device.
uint32_t D3DState_Store(D3DStateValues* v, int index, uint32_t value) {
    // Any nonzero value switches a boolean state on.
    const bool on = value != 0;
    switch (index) {
        case RS_ZTESTENABLE: v->depthTest = on; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_FILLMODE: v->fillMode = value; return D3D_DIRTY_RASTERIZER;
        case RS_ZWRITEENABLE: v->depthWrite = on; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_ALPHATESTENABLE: v->alphaTest = on; return D3D_DIRTY_PIXEL_MATERIAL;
        case RS_SRCBLEND: v->srcBlend = value; return D3D_DIRTY_BLEND;
        case RS_DESTBLEND: v->destBlend = value; return D3D_DIRTY_BLEND;
        case RS_CULLMODE: v->cullMode = value; return D3D_DIRTY_RASTERIZER;
        case RS_ZFUNC: v->depthFunc = value; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_ALPHATESTREF: v->alphaRef = value; return D3D_DIRTY_PIXEL_MATERIAL;
        case RS_BLENDENABLE: v->blendEnable = on; return D3D_DIRTY_BLEND;
        // Both material buffers carry the fog flag, so both have to be uploaded again.
        case RS_FOGENABLE: v->fog = on; return D3D_DIRTY_PIXEL_MATERIAL | D3D_DIRTY_VERTEX_MATERIAL;
        case RS_FOGCOLOR: v->fogColour = value; return D3D_DIRTY_PIXEL_MATERIAL;
        // Fog distances arrive as 32-bit words, like every other state, and are turned into floats
        // before storing.
        case RS_FOGSTART: v->fogStart = RenderState_BitsFloat(value); return D3D_DIRTY_VERTEX_MATERIAL;
        case RS_FOGEND: v->fogEnd = RenderState_BitsFloat(value); return D3D_DIRTY_VERTEX_MATERIAL;
        // The on/off flag sits in the vertex material buffer. D3D_DIRTY_LIGHTING stands for the
        // lights and ambient colour alone.
        case RS_LIGHTING: v->lighting = on; return D3D_DIRTY_VERTEX_MATERIAL;
        case RS_COLORWRITEENABLE: v->writeMask = value; return D3D_DIRTY_BLEND;
        case RS_STENCILENABLE: v->stencilEnable = on; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_STENCILFAIL: v->stencilFail = value; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_STENCILZFAIL: v->stencilDepthFail = value; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_STENCILPASS: v->stencilPass = value; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_STENCILFUNC: v->stencilFunc = value; return D3D_DIRTY_DEPTH_STENCIL;
        // The reference is not part of the depth-stencil description, but it is passed when that
        // object is bound, so the same bit has to be set.
        case RS_STENCILREF: v->stencilRef = value; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_STENCILREADMASK: v->stencilReadMask = value; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_STENCILWRITEMASK: v->stencilWriteMask = value; return D3D_DIRTY_DEPTH_STENCIL;
        case RS_SRCBLENDALPHA: v->srcBlendAlpha = value; return D3D_DIRTY_BLEND;
        case RS_DESTBLENDALPHA: v->destBlendAlpha = value; return D3D_DIRTY_BLEND;
        case RS_BLENDOP: v->blendOp = value; return D3D_DIRTY_BLEND;
        case RS_BLENDOPALPHA: v->blendOpAlpha = value; return D3D_DIRTY_BLEND;
        default: return 0;
    }
}

// Answers a bool and not dirty bits because it does not know the stage; the caller derives the
// stage's bit.
bool D3DState_StoreSampler(D3DSamplerValues* v, int index, uint32_t value) {
    switch (index) {
        case SS_MAGFILTER: v->magFilter = value; return true;
        case SS_MINFILTER: v->minFilter = value; return true;
        case SS_ADDRESSU: v->addressU = value; return true;
        case SS_ADDRESSV: v->addressV = value; return true;
        case SS_MIPFILTER: v->mipFilter = value; return true;
        case SS_MINMIP: v->minLod = RenderState_BitsFloat(value); return true;
        case SS_MAXMIP: v->maxLod = RenderState_BitsFloat(value); return true;
        case SS_MIPBIAS: v->lodBias = RenderState_BitsFloat(value); return true;
        case SS_MAXANISO: v->maxAnisotropy = value; return true;
        default: return false;
    }
}

// The accepted codes have the same numbers as GfxBlend, so a cast is enough. All others, such as
// 0, 1, 12 and 13, become Zero, which keeps numbers outside the enum from reaching the device.
GfxBlend D3DState_ColourFactor(uint32_t value) {
    if ((value >= 2 && value <= 11) || value == 14 || value == 15) return static_cast<GfxBlend>(value);
    return GfxBlend::Zero;
}

// Direct3D 11 does not accept colour factors for the alpha channel, so each one is replaced by its
// alpha counterpart: 3 gives SrcAlpha, just as 5 does. The codes that are valid for both channels
// pass through unchanged.
GfxBlend D3DState_AlphaFactor(uint32_t value) {
    switch (value) {
        case 3: case 5: return GfxBlend::SrcAlpha;
        case 4: case 6: return GfxBlend::InvSrcAlpha;
        case 7: case 9: return GfxBlend::DestAlpha;
        case 8: case 10: return GfxBlend::InvDestAlpha;
        case 2: case 11: case 14: case 15: return static_cast<GfxBlend>(value);
        default: return GfxBlend::Zero;
    }
}

// These codes do not follow Direct3D 11's numbering, in which 1 is add, so they are mapped one by
// one. 0 and unknown codes mean Add.
GfxBlendOp D3DState_BlendOp(uint32_t value) {
    switch (value) {
        case 1: return GfxBlendOp::RevSubtract;
        case 2: return GfxBlendOp::Subtract;
        case 3: return GfxBlendOp::Min;
        case 4: return GfxBlendOp::Max;
        default: return GfxBlendOp::Add;
    }
}

// Codes 1 to 7 are cast directly. The initial stencil function 8 takes the fallback and gives
// Always, as do 0 and anything above 8.
GfxComparison D3DState_Comparison(uint32_t value) {
    if (value >= 1 && value <= 7) return static_cast<GfxComparison>(value);
    return GfxComparison::Always;
}

// The initial code 1 reaches Keep through the fallback, together with 0 and anything above 8.
GfxStencilOp D3DState_StencilOp(uint32_t value) {
    if (value >= 2 && value <= 8) return static_cast<GfxStencilOp>(value);
    return GfxStencilOp::Keep;
}

GfxBlendDesc D3DState_BlendDesc(const D3DStateValues& v) {
    GfxBlendDesc desc;
    desc.alphaToCoverageEnable = false;
    // With independent blending off, the first render target's entry applies to all targets, so
    // only that one is filled.
    desc.independentBlendEnable = false;
    GfxRenderTargetBlendDesc& rt = desc.renderTarget[0];
    rt.blendEnable = v.blendEnable;
    rt.srcBlend = D3DState_ColourFactor(v.srcBlend);
    rt.destBlend = D3DState_ColourFactor(v.destBlend);
    rt.blendOp = D3DState_BlendOp(v.blendOp);
    rt.srcBlendAlpha = D3DState_AlphaFactor(v.srcBlendAlpha);
    rt.destBlendAlpha = D3DState_AlphaFactor(v.destBlendAlpha);
    rt.blendOpAlpha = D3DState_BlendOp(v.blendOpAlpha);
    // Only the four channel bits count. A stored 0xFF becomes 15 and so shares a cached object
    // with a stored 15.
    rt.renderTargetWriteMask = static_cast<uint8_t>(v.writeMask & 15);
    return desc;
}

GfxDepthStencilDesc D3DState_DepthStencilDesc(const D3DStateValues& v) {
    GfxDepthStencilDesc desc;
    desc.depthEnable = v.depthTest;
    desc.depthWriteMask = v.depthWrite ? GfxDepthWriteMask::All : GfxDepthWriteMask::Zero;
    desc.depthFunc = D3DState_Comparison(v.depthFunc);
    desc.stencilEnable = v.stencilEnable;
    // The device masks are eight bits wide, so the initial 0xFFFFFFFF becomes 0xFF.
    desc.stencilReadMask = static_cast<uint8_t>(v.stencilReadMask & 0xFF);
    desc.stencilWriteMask = static_cast<uint8_t>(v.stencilWriteMask & 0xFF);
    desc.frontFace.stencilFailOp = D3DState_StencilOp(v.stencilFail);
    desc.frontFace.stencilDepthFailOp = D3DState_StencilOp(v.stencilDepthFail);
    desc.frontFace.stencilPassOp = D3DState_StencilOp(v.stencilPass);
    desc.frontFace.stencilFunc = D3DState_Comparison(v.stencilFunc);
    // Must stay a plain copy: the cache key in ApplyDepthStencil holds only the front face, so a
    // differing back face would go unnoticed there.
    desc.backFace = desc.frontFace;
    return desc;
}

GfxRasterizerDesc D3DState_RasterizerDesc(const D3DStateValues& v) {
    GfxRasterizerDesc desc;
    // Codes 1 and 2 share Wireframe, since Direct3D 11 offers only wireframe and solid. Any other
    // code, including the initial 3, is solid.
    desc.fillMode = (v.fillMode == 1 || v.fillMode == 2) ? GfxFillMode::Wireframe : GfxFillMode::Solid;
    desc.cullMode = v.cullMode == 1 ? GfxCullMode::Front : v.cullMode == 2 ? GfxCullMode::Back : GfxCullMode::None;
    // From here on the fields are constants and therefore absent from the key in ApplyRasterizer.
    // Making one depend on a value means extending that key.
    desc.frontCounterClockwise = false;
    desc.depthBias = 0;
    desc.depthBiasClamp = 0.0f;
    desc.slopeScaledDepthBias = 0.0f;
    desc.depthClipEnable = true;
    // The scissor test is on for every draw, so the context's scissor rectangle has to cover the
    // area to be drawn.
    desc.scissorEnable = true;
    desc.multisampleEnable = false;
    desc.antialiasedLineEnable = false;
    return desc;
}

GfxSamplerDesc D3DState_SamplerDesc(const D3DSamplerValues& v, bool unlimitedLod) {
    GfxSamplerDesc desc;
    // A mip code of 2 selects anisotropic filtering for the whole sampler and overrides the min
    // and mag codes.
    if (v.mipFilter == 2) {
        desc.filter = GFX_FILTER_ANISOTROPIC;
    } else {
        // Each linear filter adds its own bit, and a missing bit means point. Min 1, mag 0 and mip
        // 1 give linear minification and mips with point magnification.
        desc.filter = (v.minFilter == 1 ? GFX_FILTER_MIN_LINEAR : 0u) |
                      (v.magFilter == 1 ? GFX_FILTER_MAG_LINEAR : 0u) |
                      (v.mipFilter == 1 ? GFX_FILTER_MIP_LINEAR : 0u);
    }
    desc.addressU = v.addressU != 0 ? GfxTextureAddress::Clamp : GfxTextureAddress::Wrap;
    desc.addressV = v.addressV != 0 ? GfxTextureAddress::Clamp : GfxTextureAddress::Wrap;
    desc.addressW = GfxTextureAddress::Clamp;
    desc.mipLODBias = v.lodBias;
    // Copied for the other filters too, and it is in the cache key, so two samplers that differ
    // only here are separate objects.
    desc.maxAnisotropy = v.maxAnisotropy;
    desc.comparisonFunc = GfxComparison::Never;
    for (float& c : desc.borderColor) c = 0.0f;
    desc.minLOD = v.minLod;
    // On low feature levels the stored maximum is dropped, so samplers that differ only in it
    // share one object there.
    desc.maxLOD = unlimitedLod ? FLT_MAX : v.maxLod;
    return desc;
}

// Red is the lowest byte. 0x0080FF gives 1.0, 128 / 255 = about 0.502, and 0.0. The bits above 23
// are ignored.
void D3DState_ColourToFloats(uint32_t colour, float out[4]) {
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// Writes world at 0, world-view at 64 and the full product at 128, 192 bytes in all. It reads the
// matrix table as it is at the draw, so a matrix change has to be followed by
// GR_D3D_MarkTransformDirty.
void D3DState_FillTransform(uint8_t* bytes) {
    Matrix4 worldViewProjection;
    Matrix_Product(&worldViewProjection, *GR_GetMatrixPtr(MATRIX_WORLD_VIEW), *GR_GetMatrixPtr(MATRIX_PROJECTION));
    std::memcpy(bytes, GR_GetMatrixPtr(MATRIX_WORLD), 64);
    std::memcpy(bytes + 64, GR_GetMatrixPtr(MATRIX_WORLD_VIEW), 64);
    std::memcpy(bytes + 128, &worldViewProjection, 64);
}

void D3DState_FillVertexMaterial(const D3DStateValues& v, uint8_t* bytes) {
    const float range = v.fogEnd - v.fogStart;
    PutInt(bytes, 0, v.lighting ? 1 : 0);
    PutInt(bytes, 4, v.fog ? 1 : 0);
    PutFloat(bytes, 8, v.fogStart);
    // Stores the reciprocal of the fog range: start 100 and end 300 give 1 / 200 = 0.005. An empty
    // or reversed range gives 1.0, which avoids a division by zero or a negative scale.
    PutFloat(bytes, 12, range > 0.0f ? 1.0f / range : 1.0f);
}

void D3DState_FillPixelMaterial(const D3DStateValues& v, uint8_t* bytes) {
    float fog[4];
    D3DState_ColourToFloats(v.fogColour, fog);
    PutInt(bytes, 0, v.fog ? 1 : 0);
    // Three floats after the four-byte flag end exactly at byte 16, one constant register. The
    // colour's alpha is not sent.
    PutFloats(bytes, 4, fog, 3);
    PutInt(bytes, 16, v.alphaTest ? 1 : 0);
    // Scales the reference from 0..255 to 0..1, so 128 becomes about 0.502.
    PutFloat(bytes, 20, static_cast<float>(v.alphaRef) / 255.0f);
    // Constant buffers come in multiples of 16 bytes, so the tail up to 32 is padding.
    std::memset(bytes + 24, 0, 8);
}

void D3DState_FillLighting(const D3DLightingBlock& lighting, uint8_t* bytes) {
    // The ambient colour fills bytes 0 to 15. Eight directional entries of 32 bytes run from 16 to
    // 272, and eight point entries from 272 to 528, the size of the buffer.
    constexpr size_t kDirectional = 16, kPoint = 272, kEntry = 32;
    static const float kNeutral[8] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    PutFloats(bytes, 0, lighting.ambient, 4);
    for (int i = 0; i < 8; ++i) {
        const D3DLight& light = lighting.lights[i];
        // Light i owns entry i in both arrays but uses one at most. Both are first set to the
        // neutral entry, whose colour is black, so a disabled light and the unused half hold no
        // leftover data.
        PutFloats(bytes, kDirectional + i * kEntry, kNeutral, 8);
        PutFloats(bytes, kPoint + i * kEntry, kNeutral, 8);
        if (!light.enabled) continue;
        const float where[4] = {light.position[0], light.position[1], light.position[2], light.range};
        // Point light 2 lands at 272 + 2 * 32 = 336, with its colour at 352. Any type other than 1
        // goes into the directional array.
        const size_t at = (light.type == 1 ? kPoint : kDirectional) + i * kEntry;
        PutFloats(bytes, at, where, 4);
        PutFloats(bytes, at + 16, light.colour, 4);
    }
}
