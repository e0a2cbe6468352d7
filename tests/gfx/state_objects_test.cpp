// Tests of the state block: value translations as tables, the descriptions
// and buffer bytes made from the values, and, on the null device, which
// objects are made, cached, reused and bound before a draw.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "gfx_test_support.h"
#include "runner/gfx/state_objects_internal.h"

namespace state_objects_test {

// Each translation is checked over its whole range plus values outside it, so the fallbacks are
// pinned too: an unknown factor becomes Zero, an unknown operation Add, an unknown comparison
// Always and an unknown stencil operation Keep.
TEST(StateTranslationTest, FactorsOperationsAndComparisons) {
    struct FactorCase {
        uint32_t value;
        GfxBlend colour, alpha;
    };
    // The two columns differ for 3, 4, 9 and 10 only. Direct3D does not accept colour factors in
    // the alpha half of a blend description, so there SrcColor must turn into SrcAlpha,
    // InvDestColor into InvDestAlpha and so on. 12, 13 and 16 have no factor of their own and give
    // Zero.
    const FactorCase factors[] = {
        {0, GfxBlend::Zero, GfxBlend::Zero},
        {1, GfxBlend::Zero, GfxBlend::Zero},
        {2, GfxBlend::One, GfxBlend::One},
        {3, GfxBlend::SrcColor, GfxBlend::SrcAlpha},
        {4, GfxBlend::InvSrcColor, GfxBlend::InvSrcAlpha},
        {5, GfxBlend::SrcAlpha, GfxBlend::SrcAlpha},
        {6, GfxBlend::InvSrcAlpha, GfxBlend::InvSrcAlpha},
        {7, GfxBlend::DestAlpha, GfxBlend::DestAlpha},
        {8, GfxBlend::InvDestAlpha, GfxBlend::InvDestAlpha},
        {9, GfxBlend::DestColor, GfxBlend::DestAlpha},
        {10, GfxBlend::InvDestColor, GfxBlend::InvDestAlpha},
        {11, GfxBlend::SrcAlphaSat, GfxBlend::SrcAlphaSat},
        {12, GfxBlend::Zero, GfxBlend::Zero},
        {13, GfxBlend::Zero, GfxBlend::Zero},
        {14, GfxBlend::BlendFactor, GfxBlend::BlendFactor},
        {15, GfxBlend::InvBlendFactor, GfxBlend::InvBlendFactor},
        {16, GfxBlend::Zero, GfxBlend::Zero},
    };
    for (const FactorCase& c : factors) {
        EXPECT_EQ(D3DState_ColourFactor(c.value), c.colour) << c.value;
        EXPECT_EQ(D3DState_AlphaFactor(c.value), c.alpha) << c.value;
    }

    // Indexed by the value itself: 1 is RevSubtract and 2 is Subtract, an order that is easy to
    // swap. The sixth entry is for 5, past the last known operation, which falls back to Add.
    const GfxBlendOp ops[] = {GfxBlendOp::Add, GfxBlendOp::RevSubtract, GfxBlendOp::Subtract,
                              GfxBlendOp::Min, GfxBlendOp::Max,         GfxBlendOp::Add};
    for (uint32_t v = 0; v < 6; ++v) EXPECT_EQ(D3DState_BlendOp(v), ops[v]) << v;

    // The casts expect comparisons 1 to 7 and stencil operations 2 to 8 to keep their number in
    // the enum, so renumbering either side fails here. 0, 8 and 9 test the Always fallback; 0, 1
    // and 9 test Keep.
    for (uint32_t v = 0; v <= 9; ++v) {
        const GfxComparison expected = (v >= 1 && v <= 7) ? static_cast<GfxComparison>(v) : GfxComparison::Always;
        EXPECT_EQ(D3DState_Comparison(v), expected) << v;
        const GfxStencilOp op = (v >= 2 && v <= 8) ? static_cast<GfxStencilOp>(v) : GfxStencilOp::Keep;
        EXPECT_EQ(D3DState_StencilOp(v), op) << v;
    }
}

TEST(StateTranslationTest, RasterizerAndSamplerDescriptions) {
    struct RasterCase {
        uint32_t fill, cull;
        GfxFillMode fillMode;
        GfxCullMode cullMode;
    };
    // Fill 1 and 2 both give wireframe, while 0 and 3 give solid. Cull 3 is out of range and culls
    // nothing, like 0.
    const RasterCase rasters[] = {
        {0, 0, GfxFillMode::Solid, GfxCullMode::None},    {1, 1, GfxFillMode::Wireframe, GfxCullMode::Front},
        {2, 2, GfxFillMode::Wireframe, GfxCullMode::Back}, {3, 3, GfxFillMode::Solid, GfxCullMode::None},
    };
    for (const RasterCase& c : rasters) {
        D3DStateValues values;
        values.fillMode = c.fill;
        values.cullMode = c.cull;
        const GfxRasterizerDesc desc = D3DState_RasterizerDesc(values);
        EXPECT_EQ(desc.fillMode, c.fillMode);
        EXPECT_EQ(desc.cullMode, c.cullMode);
        // These three hold whatever the fill and cull values are, so they are checked for each
        // row.
        EXPECT_TRUE(desc.scissorEnable);
        EXPECT_TRUE(desc.depthClipEnable);
        EXPECT_FALSE(desc.frontCounterClockwise);
    }

    struct SamplerCase {
        uint32_t mag, min, mip;
        uint32_t filter;
    };
    // The first five rows show that each of the three values switches its own part of the filter.
    // A mip value of 2 selects anisotropic even with point min and mag. A mip value of 3 adds no
    // linear mip filtering: with linear min and mag, just those two flags remain.
    const SamplerCase samplers[] = {
        {1, 1, 1, GFX_FILTER_MIN_MAG_MIP_LINEAR}, {0, 0, 0, GFX_FILTER_MIN_MAG_MIP_POINT},
        {1, 0, 0, GFX_FILTER_MAG_LINEAR},         {0, 1, 0, GFX_FILTER_MIN_LINEAR},
        {0, 0, 1, GFX_FILTER_MIP_LINEAR},         {0, 0, 2, GFX_FILTER_ANISOTROPIC},
        {1, 1, 3, GFX_FILTER_MIN_LINEAR | GFX_FILTER_MAG_LINEAR},
    };
    for (const SamplerCase& c : samplers) {
        D3DSamplerValues values;
        values.magFilter = c.mag;
        values.minFilter = c.min;
        values.mipFilter = c.mip;
        EXPECT_EQ(D3DState_SamplerDesc(values, false).filter, c.filter);
    }
    D3DSamplerValues values;
    // 0 wraps and 7 clamps. W is not set here and is still expected to clamp.
    values.addressU = 0;
    values.addressV = 7;
    values.maxLod = 3.0f;
    values.lodBias = -1.0f;
    values.maxAnisotropy = 4;
    const GfxSamplerDesc desc = D3DState_SamplerDesc(values, false);
    EXPECT_EQ(desc.addressU, GfxTextureAddress::Wrap);
    EXPECT_EQ(desc.addressV, GfxTextureAddress::Clamp);
    EXPECT_EQ(desc.addressW, GfxTextureAddress::Clamp);
    EXPECT_EQ(desc.maxLOD, 3.0f);
    EXPECT_EQ(desc.mipLODBias, -1.0f);
    EXPECT_EQ(desc.maxAnisotropy, 4u);
    EXPECT_EQ(desc.borderColor[3], 0.0f);
    // With the second argument true the limit of 3.0 set above is ignored and the whole mip chain
    // stays reachable.
    EXPECT_EQ(D3DState_SamplerDesc(values, true).maxLOD, FLT_MAX);
}

TEST(StateTranslationTest, MaterialBuffers) {
    struct FogCase {
        float start, end, rcp;
    };
    // The last column is 1 / (end - start): 0..10 gives 0.1 and 2..6 gives 0.25. An empty range
    // (5..5) or a reversed one (10..0) gives 1.0, which avoids a division by zero and a negative
    // scale.
    const FogCase fogs[] = {{0, 10, 0.1f}, {5, 5, 1.0f}, {10, 0, 1.0f}, {2, 6, 0.25f}};
    for (const FogCase& c : fogs) {
        D3DStateValues values;
        values.fogStart = c.start;
        values.fogEnd = c.end;
        values.fog = true;
        values.lighting = false;
        uint8_t bytes[16];
        D3DState_FillVertexMaterial(values, bytes);
        int32_t lighting, fog;
        float start, rcp;
        // The buffer holds four 4-byte fields: lighting, fog, fog start and the reciprocal. The
        // two flags are read as 32-bit integers because a bool in a shader constant buffer takes
        // four bytes.
        std::memcpy(&lighting, bytes, 4);
        std::memcpy(&fog, bytes + 4, 4);
        std::memcpy(&start, bytes + 8, 4);
        std::memcpy(&rcp, bytes + 12, 4);
        EXPECT_EQ(lighting, 0);
        EXPECT_EQ(fog, 1);
        EXPECT_EQ(start, c.start);
        EXPECT_FLOAT_EQ(rcp, c.rcp) << c.start << ".." << c.end;
    }

    D3DStateValues values;
    values.fog = true;
    // Red is the low byte, so green comes out below as 128 / 255.
    values.fogColour = 0x0080FF;  // red 255, green 128, blue 0
    values.alphaTest = true;
    values.alphaRef = 51;
    uint8_t bytes[32];
    // The fill pattern makes any byte the function leaves unwritten show up in the padding check
    // at the end.
    std::memset(bytes, 0xCD, sizeof bytes);
    D3DState_FillPixelMaterial(values, bytes);
    int32_t fog, alphaTest;
    float colour[3], ref;
    std::memcpy(&fog, bytes, 4);
    // The three colour floats take bytes 4 to 15 and complete the first 16-byte register, so the
    // alpha test flag starts the second one at 16.
    std::memcpy(colour, bytes + 4, 12);
    std::memcpy(&alphaTest, bytes + 16, 4);
    std::memcpy(&ref, bytes + 20, 4);
    EXPECT_EQ(fog, 1);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_EQ(alphaTest, 1);
    // The 0 to 255 reference is scaled to 0 to 1: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(ref, 0.2f);
    for (int i = 24; i < 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// The 528 bytes are the ambient colour (16), then eight directional slots of 32 bytes from 16,
// then eight point slots of 32 bytes from 272. A light keeps its index in the array of its type,
// and the slot of the same index in the other array is neutral.
TEST(StateTranslationTest, LightingBufferPutsEachLightInTheArrayOfItsType) {
    D3DLightingBlock lighting;
    lighting.ambient[0] = 0.5f;
    // The initialiser gives the colour before the direction or position, but a slot in the buffer
    // stores them the other way round: direction or position first, colour 16 bytes later. A point
    // light's range goes into the fourth float of its position.
    lighting.lights[0] = D3DLight{0, true, {1, 0, 0, 1}, {0, 0, 1}, 0};     // directional
    lighting.lights[1] = D3DLight{1, true, {0, 1, 0, 1}, {10, 20, 30}, 100};  // point
    lighting.lights[2] = D3DLight{1, false, {0, 0, 1, 1}, {1, 2, 3}, 4};      // disabled
    uint8_t bytes[528];
    D3DState_FillLighting(lighting, bytes);
    auto at = [&bytes](size_t offset) {
        float v[4];
        std::memcpy(v, bytes + offset, 16);
        return std::vector<float>(v, v + 4);
    };
    // What a slot without a light must contain. The black colour makes it add nothing to the
    // result.
    const std::vector<float> neutralWhere = {0, 1, 0, 1}, neutralColour = {0, 0, 0, 0};
    EXPECT_EQ(at(0), (std::vector<float>{0.5f, 0, 0, 1}));
    EXPECT_EQ(at(16 + 0 * 32), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(at(16 + 0 * 32 + 16), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(at(272 + 0 * 32), neutralWhere);
    EXPECT_EQ(at(272 + 1 * 32), (std::vector<float>{10, 20, 30, 100}));
    EXPECT_EQ(at(272 + 1 * 32 + 16), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(at(16 + 1 * 32), neutralWhere);
    EXPECT_EQ(at(16 + 1 * 32 + 16), neutralColour);
    // Light 2 is disabled, so neither array may show its position or colour, although its values
    // are filled in.
    EXPECT_EQ(at(16 + 2 * 32), neutralWhere);
    EXPECT_EQ(at(272 + 2 * 32), neutralWhere);
    EXPECT_EQ(at(272 + 2 * 32 + 16), neutralColour);
}

using StateObjectsTest = NullDeviceTest;

// Draws one zeroed vertex. The flush turns the batch into a device draw at once; without it the
// tests would find no draw to inspect. The format matters to the lighting tests, which need one
// with a normal.
void DrawPoint(int32_t format = VERTEX_FORMAT_POS_COLOUR) {
    void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, format, 1);
    std::memset(at, 0, static_cast<size_t>(VertexFormat_Stride(format)));
    GR_FlushVerts();
}

// The first draw has to create and bind everything, so its record also shows the default state:
// alpha blending on, depth test off and no culling.
TEST_F(StateObjectsTest, FirstDrawBindsEveryObjectAndBuiltinBuffer) {
    DrawPoint();
    ASSERT_EQ(device->Draws().size(), 1u);
    const NullGfxDraw& draw = device->Draws()[0];
    EXPECT_TRUE(draw.blend.renderTarget[0].blendEnable);
    EXPECT_EQ(draw.blend.renderTarget[0].srcBlend, GfxBlend::SrcAlpha);
    EXPECT_EQ(draw.blend.renderTarget[0].destBlend, GfxBlend::InvSrcAlpha);
    EXPECT_FALSE(draw.depthStencil.depthEnable);
    EXPECT_EQ(draw.depthStencil.depthFunc, GfxComparison::LessEqual);
    EXPECT_EQ(draw.rasterizer.cullMode, GfxCullMode::None);
    EXPECT_TRUE(draw.rasterizer.scissorEnable);
    EXPECT_EQ(draw.vsConstants[0].size(), D3D_TRANSFORM_BUFFER_SIZE);
    EXPECT_EQ(draw.vsConstants[1].size(), D3D_VERTEX_MATERIAL_BUFFER_SIZE);
    EXPECT_EQ(draw.vsConstants[2].size(), D3D_LIGHTING_BUFFER_SIZE);
    EXPECT_EQ(draw.psConstants[0].size(), D3D_PIXEL_MATERIAL_BUFFER_SIZE);
    for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) EXPECT_TRUE(draw.samplerBound[stage]) << stage;
    // The built-in shaders drew, so their buffers were sent as well and no bit is left over.
    EXPECT_EQ(GR_D3D_DirtyBits(), 0u);
}

TEST_F(StateObjectsTest, IdenticalDescriptionsReuseOneObject) {
    DrawPoint();
    const D3DStateCacheCounts start = GR_D3D_CacheCounts();
    const size_t madeBefore = device->CountOf(NullGfxCall::CreateBlendState);
    // Starts with 0 because the first draw left blending on, so each of the five steps is a real
    // change and needs a bind.
    const uint32_t sequence[] = {0, 1, 0, 1, 0};
    for (uint32_t blend : sequence) {
        RenderStateManager::SetRenderState(RS_BLENDENABLE, blend);
        DrawPoint();
        EXPECT_EQ(device->Draws().back().blend.renderTarget[0].blendEnable, blend != 0);
    }
    // One new object (blending off); blending on was made by the first draw.
    EXPECT_EQ(device->CountOf(NullGfxCall::CreateBlendState), madeBefore + 1);
    EXPECT_EQ(GR_D3D_CacheCounts().blend, start.blend + 1);
    // Five binds from the loop and one from the first draw, since the record was not cleared in
    // between. Reusing an object saves its creation, not its binding.
    EXPECT_EQ(device->CountOf(NullGfxCall::SetBlendState), 5u + 1u);
}

// The reference value is passed with the bind call and is not part of the description, so changing
// it needs a new bind but no new object.
TEST_F(StateObjectsTest, StencilReferenceAloneRebindsOnlyTheDepthStencilState) {
    DrawPoint();
    // Drops the calls and draws of the first draw, so the counts below belong to the second one
    // alone.
    device->ClearRecord();
    RenderStateManager::SetRenderState(RS_STENCILREF, 9);
    DrawPoint();
    EXPECT_EQ(device->CountOf(NullGfxCall::SetDepthStencilState), 1u);
    EXPECT_EQ(device->CountOf(NullGfxCall::SetBlendState), 0u);
    EXPECT_EQ(device->CountOf(NullGfxCall::SetRasterizerState), 0u);
    EXPECT_EQ(device->CountOf(NullGfxCall::SetSampler), 0u);
    EXPECT_EQ(device->CountOf(NullGfxCall::UpdateSubresource), 0u);
    EXPECT_EQ(device->CountOf(NullGfxCall::CreateDepthStencilState), 0u);  // same description
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(device->Draws()[0].stencilRef, 9u);
}

TEST_F(StateObjectsTest, NothingChangedMeansNothingSent) {
    DrawPoint();
    device->ClearRecord();
    DrawPoint();
    const NullGfxCall stateCalls[] = {NullGfxCall::SetBlendState, NullGfxCall::SetDepthStencilState,
                                      NullGfxCall::SetRasterizerState, NullGfxCall::SetSampler,
                                      NullGfxCall::UpdateSubresource, NullGfxCall::SetVSConstantBuffer,
                                      NullGfxCall::SetPSConstantBuffer};
    for (NullGfxCall call : stateCalls) EXPECT_EQ(device->CountOf(call), 0u) << static_cast<int>(call);
}

TEST_F(StateObjectsTest, RefusedObjectIsReportedAndTheDefaultStateUsed) {
    DrawPoint();
    // Set after the first draw, which would otherwise use up the failure on its own rasterizer
    // object. Cull mode 2 then gives a description not made before, so the cache cannot answer and
    // a creation is attempted.
    device->FailNext(NullGfxCall::CreateRasterizerState, GFX_E_OUTOFMEMORY);
    RenderStateManager::SetRenderState(RS_CULLMODE, 2);
    DrawPoint();
    EXPECT_TRUE(Logged("Call: GR_D3D_Device->CreateRasterizerState"));
    // The draw still goes out when the object could not be made.
    ASSERT_EQ(device->Draws().size(), 2u);
    EXPECT_EQ(device->Draws()[1].rasterizer.cullMode, GfxRasterizerDesc{}.cullMode);  // no object bound
}

TEST_F(StateObjectsTest, SaveAndRestoreMarkEverythingButTransformAndLighting) {
    DrawPoint();
    GR_D3D_SaveStateBlock();
    // Set directly on the device layer, past the render state manager, so that only the saved
    // block can bring the old values back.
    GR_D3D_SetRenderState(RS_BLENDENABLE, 0);
    GR_D3D_SetRenderState(RS_ZTESTENABLE, 1);
    DrawPoint();
    EXPECT_FALSE(device->Draws().back().blend.renderTarget[0].blendEnable);
    EXPECT_TRUE(device->Draws().back().depthStencil.depthEnable);
    GR_D3D_RestoreStateBlock();
    // 0x3FFE is bits 1 to 13. The draw before left no bits set, so these come from the restore
    // alone, and the values reach the device with the next draw.
    EXPECT_EQ(GR_D3D_DirtyBits(), 0x3FFEu);
    DrawPoint();
    EXPECT_TRUE(device->Draws().back().blend.renderTarget[0].blendEnable);
    EXPECT_FALSE(device->Draws().back().depthStencil.depthEnable);
    // The render state manager never saw the direct changes.
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_BLENDENABLE), 1u);
}

TEST_F(StateObjectsTest, BuiltinBuffersStayDirtyWhileAUserShaderDraws) {
    DrawPoint();
    GR_D3D_MarkBuiltinBuffersDirty();
    // False stands for a draw with a user shader, which does not read the built-in buffers. Their
    // bits must survive it, or the next built-in draw would run with stale contents; the call with
    // true then sends them and clears the bits.
    GR_D3D_ApplyStates(false);
    EXPECT_EQ(GR_D3D_DirtyBits(), D3D_DIRTY_BUILTIN_BUFFERS);
    GR_D3D_ApplyStates(true);
    EXPECT_EQ(GR_D3D_DirtyBits(), 0u);
}

TEST_F(StateObjectsTest, LightsReachTheLitPair) {
    Lighting_SetDirectional(0, 0.0f, 0.0f, 1.0f, 0x0000FF);
    Lighting_SetEnabled(0, true);
    Lighting_SetAmbient(0x404040);
    // Index 9 lies past the eight slots of a light type.
    Lighting_SetPoint(9, 1, 2, 3, 4, 0);  // ignored
    RenderStateManager::SetLightingEnable(true);
    EXPECT_NE(GR_D3D_DirtyBits() & D3D_DIRTY_LIGHTING, 0u);
    DrawPoint(VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX);
    ASSERT_EQ(device->Draws().size(), 1u);
    const std::vector<uint8_t>& lighting = device->Draws()[0].vsConstants[2];
    ASSERT_EQ(lighting.size(), D3D_LIGHTING_BUFFER_SIZE);
    float values[8];
    // Offset 16 is directional slot 0: floats 0 to 3 hold the direction and 4 to 7 the colour.
    // 0x0000FF has its red in the low byte, hence 1.0 in float 4.
    std::memcpy(values, lighting.data() + 16, 32);
    EXPECT_EQ(values[2], 1.0f);  // direction z
    EXPECT_EQ(values[4], 1.0f);  // red
    EXPECT_EQ(values[7], 1.0f);  // alpha
    int32_t lightingOn;
    std::memcpy(&lightingOn, device->Draws()[0].vsConstants[1].data(), 4);
    EXPECT_EQ(lightingOn, 1);
    // The lights are set through free functions, not through the fixture's device, so the test
    // puts them back itself.
    Lighting_SetEnabled(0, false);
    Lighting_SetAmbient(0);
}

// Lighting changes the vertex shader but not the vertex format, so the input layout stays the
// same. Turning it off again must return to the first shader.
TEST_F(StateObjectsTest, LightingPicksTheLitPairForTheNormalFormat) {
    DrawPoint(VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX);
    RenderStateManager::SetLightingEnable(true);
    DrawPoint(VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX);
    RenderStateManager::SetLightingEnable(false);
    DrawPoint(VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX);
    const std::vector<NullGfxDraw>& draws = device->Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_NE(draws[0].vertexShader, draws[1].vertexShader);
    EXPECT_EQ(draws[0].vertexShader, draws[2].vertexShader);
    EXPECT_EQ(draws[0].inputLayout, draws[1].inputLayout);
}

}  // namespace state_objects_test
