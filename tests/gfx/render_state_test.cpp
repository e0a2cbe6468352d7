// Tests of the render state manager: defaults, dirty tracking (only changes
// from what was last sent stay dirty, and only those reach the state block),
// the state stack with its overflow and underflow, and the helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx_test_support.h"
#include "runner/data/buffer.h"

namespace {

using RenderStateTest = NullDeviceTest;

// Draws one point so that everything dirty is sent and the state block's
// dirty bits are cleared.
void DrawPoint() {
    // Room for one vertex of 16 bytes, three position floats and a packed colour. It is zeroed
    // because the memory handed out is otherwise unset.
    void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 1);
    std::memset(at, 0, 16);
    // The flush issues the draw, and it is the draw that passes on pending states; merely
    // allocating the vertex would leave the dirty bits as they were.
    GR_FlushVerts();
}

TEST_F(RenderStateTest, DefaultsAfterReset) {
    struct DefaultCase {
        int index;
        uint32_t value;
    };
    // Float states are kept as the bits of the float, so they are compared as such. The last two
    // rows, 38 and -1, are outside the range of states and read as 0.
    const DefaultCase renderDefaults[] = {
        {RS_ZTESTENABLE, 0},     {RS_FILLMODE, 3},        {3, 2},
        {RS_ZWRITEENABLE, 1},    {RS_ALPHATESTENABLE, 0}, {RS_SRCBLEND, 5},
        {RS_DESTBLEND, 6},       {RS_CULLMODE, 0},        {RS_ZFUNC, 4},
        {RS_ALPHATESTREF, 0},    {RS_ALPHATESTFUNC, 5},   {RS_BLENDENABLE, 1},
        {RS_FOGENABLE, 0},       {RS_FOGCOLOR, 0},        {16, 1},
        {RS_FOGSTART, RenderState_FloatBits(0.0f)},       {RS_FOGEND, RenderState_FloatBits(1.0f)},
        {RS_LIGHTING, 0},        {23, 3},                 {RS_COLORWRITEENABLE, 15},
        {RS_STENCILENABLE, 0},   {RS_STENCILFAIL, 1},     {RS_STENCILZFAIL, 1},
        {RS_STENCILPASS, 1},     {RS_STENCILFUNC, 8},     {RS_STENCILREF, 0},
        {RS_STENCILREADMASK, 0xFFFFFFFFu},                {RS_STENCILWRITEMASK, 0xFFFFFFFFu},
        {RS_SEPALPHAENABLE, 0},  {RS_SRCBLENDALPHA, 5},   {RS_DESTBLENDALPHA, 6},
        {38, 0},                 {-1, 0},
    };
    for (const DefaultCase& c : renderDefaults) EXPECT_EQ(RenderStateManager::GetRenderState(c.index), c.value) << c.index;

    // In order of sampler state index, and the same for each stage.
    const uint32_t samplerDefaults[SAMPLER_STATE_COUNT] = {
        1, 1, 1, 1, 1, RenderState_FloatBits(0.0f), RenderState_FloatBits(16.0f), RenderState_FloatBits(0.0f), 16, 2,
    };
    for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
        for (int index = 0; index < SAMPLER_STATE_COUNT; ++index) {
            EXPECT_EQ(RenderStateManager::GetSamplerState(stage, index), samplerDefaults[index]);
            // The applied copy must match the wanted one after a reset; a difference would mean
            // the manager starts out dirty.
            EXPECT_EQ(RenderStateManager::GetAppliedSamplerState(stage, index), samplerDefaults[index]);
        }
    }
    // One past the last stage, then one past the last state: both read as 0.
    EXPECT_EQ(RenderStateManager::GetSamplerState(8, 0), 0u);
    EXPECT_EQ(RenderStateManager::GetSamplerState(0, 10), 0u);
}

// A restarted game keeps the blend operations last sent to the device;
// every other state is back at its default.
TEST_F(RenderStateTest, DefaultsKeepTheBlendOperationsLastSent) {
    // The three states take different paths. The blend operation 2 is flushed and survives the
    // defaults. The alpha operation 4 is never flushed, so it falls back to the 0 last sent. Blend
    // enable is flushed as 0 but returns to its default of 1.
    RenderStateManager::SetRenderState(RS_BLENDOP, 2);
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    RenderStateManager::Flush();
    RenderStateManager::SetRenderState(RS_BLENDOPALPHA, 4);  // asked, never sent
    RenderStateManager::SetDefaults();
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_BLENDOP), 2u);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_BLENDOPALPHA), 0u);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_BLENDENABLE), 1u);
    // Blend enable is now wanted as 1 while 0 was last sent, so the defaults themselves leave
    // something to send.
    EXPECT_TRUE(RenderStateManager::AnyDirty());
    // SetDefaults would carry the 2 onwards, so it has to be undone by hand and flushed to become
    // the value last sent.
    RenderStateManager::SetRenderState(RS_BLENDOP, 0);
    RenderStateManager::Flush();
}

TEST_F(RenderStateTest, OnlyChangesFromTheAppliedValueStayDirty) {
    EXPECT_FALSE(RenderStateManager::AnyDirty());
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    EXPECT_TRUE(RenderStateManager::AnyDirty());
    // Going back to the applied value takes the dirty mark away again, though no flush has
    // happened; sampler states below behave the same.
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    EXPECT_FALSE(RenderStateManager::AnyDirty());
    RenderStateManager::SetSamplerState(3, SS_ADDRESSV, 0);
    EXPECT_TRUE(RenderStateManager::AnyDirty());
    RenderStateManager::SetSamplerState(3, SS_ADDRESSV, 1);
    EXPECT_FALSE(RenderStateManager::AnyDirty());
    // Out of range: ignored.
    RenderStateManager::SetSamplerState(8, 0, 7);
    RenderStateManager::SetSamplerState(0, 10, 7);
    RenderStateManager::SetRenderState(38, 7);
    EXPECT_FALSE(RenderStateManager::AnyDirty());
}

TEST_F(RenderStateTest, FlushSendsOnlyWhatChanged) {
    struct SendCase {
        int index;
        uint32_t value;
        uint32_t dirtyBits;  // of the state block after the flush
    };
    // The expected bits are compared for equality, so a state that marks too much fails just like
    // one that marks too little. Fog enable feeds both material groups, fog start only the vertex
    // one and fog colour only the pixel one.
    const SendCase cases[] = {
        {RS_ZFUNC, 2, D3D_DIRTY_DEPTH_STENCIL},
        {RS_STENCILREF, 5, D3D_DIRTY_DEPTH_STENCIL},
        {RS_STENCILWRITEMASK, 0x0F, D3D_DIRTY_DEPTH_STENCIL},
        {RS_BLENDENABLE, 0, D3D_DIRTY_BLEND},
        {RS_BLENDOPALPHA, 2, D3D_DIRTY_BLEND},
        {RS_COLORWRITEENABLE, 3, D3D_DIRTY_BLEND},
        {RS_CULLMODE, 2, D3D_DIRTY_RASTERIZER},
        {RS_FILLMODE, 2, D3D_DIRTY_RASTERIZER},
        {RS_FOGENABLE, 1, D3D_DIRTY_PIXEL_MATERIAL | D3D_DIRTY_VERTEX_MATERIAL},
        {RS_FOGSTART, RenderState_FloatBits(2.0f), D3D_DIRTY_VERTEX_MATERIAL},
        {RS_FOGCOLOR, 0xFF, D3D_DIRTY_PIXEL_MATERIAL},
        {RS_ALPHATESTREF, 10, D3D_DIRTY_PIXEL_MATERIAL},
        {RS_LIGHTING, 1, D3D_DIRTY_VERTEX_MATERIAL},
        {RS_ALPHATESTFUNC, 3, 0},   // kept, feeds nothing
        {RS_SEPALPHAENABLE, 1, 0},  // kept, feeds nothing
    };
    for (const SendCase& c : cases) {
        // Besides clearing the state block, this sends the old value the previous row put back, so
        // that only this row's change is left to be measured.
        DrawPoint();
        ASSERT_EQ(GR_D3D_DirtyBits(), 0u);
        const uint32_t old = RenderStateManager::GetRenderState(c.index);
        RenderStateManager::SetRenderState(c.index, c.value);
        RenderStateManager::Flush();
        EXPECT_EQ(GR_D3D_DirtyBits(), c.dirtyBits) << "state " << c.index;
        // Holds for the rows with no dirty bits too: the flush takes such a state as applied
        // although nothing in the state block depends on it.
        EXPECT_FALSE(RenderStateManager::AnyDirty());
        // Left pending on purpose; the draw at the top of the next row sends it.
        RenderStateManager::SetRenderState(c.index, old);
    }
}

TEST_F(RenderStateTest, SamplerChangeWaitsForATextureOnTheStage) {
    GPUTexture* texture = NewTexture();
    DrawPoint();
    RenderStateManager::SetSamplerState(2, SS_MAGFILTER, 0);
    // With no texture on stage 2 the flush records the value as applied but does not mark the
    // stage's sampler in the state block.
    RenderStateManager::Flush();
    EXPECT_EQ(GR_D3D_DirtyBits() & (D3D_DIRTY_SAMPLER0 << 2), 0u);
    EXPECT_EQ(RenderStateManager::GetAppliedSamplerState(2, SS_MAGFILTER), 0u);

    // Binding a texture sends it.
    GR_SetTexture(2, texture);
    DrawPoint();
    ASSERT_FALSE(device->Draws().empty());
    // Magnification was set to 0, so its linear bit is missing while the other two remain. This
    // shows that the earlier change was not lost, only held until a texture came.
    EXPECT_EQ(device->Draws().back().samplers[2].filter, GFX_FILTER_MIN_LINEAR | GFX_FILTER_MIP_LINEAR);

    // With the texture there, a change is sent at once.
    RenderStateManager::SetSamplerState(2, SS_ADDRESSU, 0);
    RenderStateManager::Flush();
    // Shifting the first sampler bit by the stage number gives the bit of that stage, here stage
    // 2.
    EXPECT_NE(GR_D3D_DirtyBits() & (D3D_DIRTY_SAMPLER0 << 2), 0u);
}

TEST_F(RenderStateTest, ApplyAllSendsEverything) {
    DrawPoint();
    RenderStateManager::SetTextureSlot(0, nullptr);
    RenderStateManager::ApplyAll();
    // Everything is marked except the samplers: none of the eight stages has a texture, so their
    // eight neighbouring bits are taken out of the full mask.
    EXPECT_EQ(GR_D3D_DirtyBits(), 0x3FFEu & ~(0xFFu * D3D_DIRTY_SAMPLER0));
    EXPECT_FALSE(RenderStateManager::AnyDirty());
}

TEST_F(RenderStateTest, StackNestsThirtyOnePushesAndLogsBeyond) {
    // Each push saves its own number, so that the pops below can show which entry they read.
    for (int i = 1; i <= 31; ++i) {
        RenderStateManager::SetRenderState(RS_STENCILREF, static_cast<uint32_t>(i));
        RenderStateManager::PushState();
    }
    EXPECT_EQ(RenderStateManager::StackDepth(), 31);
    EXPECT_FALSE(Logged("GPU state stack has run out of space"));
    // The 32nd push is refused. The value 32 is current but not saved, the depth stays at 31 and
    // the top entry still holds 31.
    RenderStateManager::SetRenderState(RS_STENCILREF, 32);
    RenderStateManager::PushState();
    EXPECT_TRUE(Logged("GPU state stack has run out of space\n"));
    EXPECT_EQ(RenderStateManager::StackDepth(), 31);
    EXPECT_EQ(RenderStateManager::PeekPrevState(RS_STENCILREF), 31u);

    // The first pop therefore brings back 31, not 32; the lost push has no entry of its own.
    RenderStateManager::PopState(false);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), 31u);
    // The remaining entries come back in reverse order, 30 down to 1, and leave the stack empty.
    for (int i = 30; i >= 1; --i) {
        RenderStateManager::PopState(false);
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILREF), static_cast<uint32_t>(i));
    }
    EXPECT_EQ(RenderStateManager::StackDepth(), 0);
}

TEST_F(RenderStateTest, EmptyStackLogsAndRestoresTheFirstEntry) {
    // After this push and pop the depth is 0, but the first entry still holds 7. That leftover is
    // what the pop on the empty stack reads.
    RenderStateManager::SetRenderState(RS_ZFUNC, 7);
    RenderStateManager::PushState();
    RenderStateManager::PopState(false);
    RenderStateManager::SetRenderState(RS_ZFUNC, 3);
    // Forgets earlier messages, so that the one checked next must come from the second pop.
    lines.clear();
    RenderStateManager::PopState(false);
    EXPECT_TRUE(Logged("Attempting to drop below bottom of GPU state stack\n"));
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ZFUNC), 7u);
    // Peeking is stricter than popping: on an empty stack it answers 0 and does not fall back on
    // the 7 in the first entry.
    EXPECT_EQ(RenderStateManager::PeekPrevState(RS_ZFUNC), 0u);
    EXPECT_TRUE(Logged("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n"));
}

TEST_F(RenderStateTest, PopRestoresSamplersAndDirtyBitsAgainstTheAppliedValues) {
    // Saves the defaults. The two changes after it are never flushed, so the applied values stay
    // at the defaults as well, and the pop has to compare against those to find nothing dirty.
    RenderStateManager::PushState();
    RenderStateManager::SetSamplerState(1, SS_MAXANISO, 4);
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
    EXPECT_TRUE(RenderStateManager::AnyDirty());
    RenderStateManager::PopState(false);
    // Back to what was applied: nothing left to send.
    EXPECT_FALSE(RenderStateManager::AnyDirty());
    EXPECT_EQ(RenderStateManager::GetSamplerState(1, SS_MAXANISO), 16u);
}

TEST_F(RenderStateTest, PopRebindsTexturesExceptFreedOnes) {
    GPUTexture* kept = NewTexture();
    GPUTexture* freed = NewTexture();
    GR_SetTexture(0, kept);
    GR_SetTexture(1, freed);
    RenderStateManager::PushState();
    // Both slots are emptied so that whatever is bound after the pop must come from the saved
    // entry.
    GR_SetTexture(0, nullptr);
    GR_SetTexture(1, nullptr);
    // Takes the texture out of the entry already saved, so the pop finds null for slot 1 while
    // slot 0 is unaffected.
    RenderStateManager::ClearTexture(freed);
    RenderStateManager::PopState(true);
    EXPECT_EQ(RenderStateManager::GetTextureSlot(0), kept);
    EXPECT_EQ(RenderStateManager::GetTextureSlot(1), nullptr);
}

// A freed texture is forgotten by every stack entry, also the ones above the
// current depth that an unbalanced pop reads back.
TEST_F(RenderStateTest, UnbalancedPopAfterAFreeBindsNothing) {
    GPUTexture* freed = GPUTexture_Create(4, 4, 0, 0, TEXFMT_RGBA8);
    GR_SetTexture(0, freed);
    RenderStateManager::PushState();
    // The depth is 0 again, yet the first entry still holds the texture's pointer.
    RenderStateManager::PopState(false);
    GR_SetTexture(0, nullptr);
    GR_Texture_Release(freed);
    // One pop too many reads that first entry again. Had the release cleared only entries below
    // the current depth, this would bind a pointer to freed memory.
    RenderStateManager::PopState(true);
    EXPECT_EQ(RenderStateManager::GetTextureSlot(0), nullptr);
}

TEST_F(RenderStateTest, BlendKindsSetBothFactorPairs) {
    struct KindCase {
        int kind;
        uint32_t source, destination;
    };
    // Each row is a kind with its source and destination factor. Kind 4 lies past the listed ones
    // and gives the same pair as kind 0, which is also the default.
    const KindCase cases[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {4, 5, 6}};
    for (const KindCase& c : cases) {
        RenderStateManager::SetBlendKind(c.kind);
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), c.source) << c.kind;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), c.destination) << c.kind;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLENDALPHA), c.source) << c.kind;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), c.destination) << c.kind;
    }
}

TEST_F(RenderStateTest, InterpolationAndLightingHelpers) {
    RenderStateManager::SetTextureInterpolation(false);
    EXPECT_FALSE(RenderStateManager::GetTextureInterpolation());
    // One switch covers each stage, and both the magnification and the minification filter.
    for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_MAGFILTER), 0u);
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_MINFILTER), 0u);
    }
    RenderStateManager::SetTextureInterpolation(true);
    EXPECT_TRUE(RenderStateManager::GetTextureInterpolation());
    RenderStateManager::SetLightingEnable(true);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_LIGHTING), 1u);
}

TEST_F(RenderStateTest, WritesRenderStatesOneToThirtySeven) {
    IBuffer buffer(256, buffer_grow, 1);
    RenderStateManager::SetRenderState(RS_ZTESTENABLE, 1);
    // Neither state is flushed before writing: the values written are those asked for, not those
    // last sent.
    RenderStateManager::SetRenderState(RS_BLENDOPALPHA, 4);
    EXPECT_EQ(RenderStateManager::WriteRenderStates(&buffer), 37);
    // State 0 is not written, so the value at index i is state i + 1. The 37 values of four bytes
    // take 148 bytes, which fit the buffer's first 256.
    uint32_t values[37];
    std::memcpy(values, buffer.data, sizeof values);
    EXPECT_EQ(values[0], 1u);   // state 1
    EXPECT_EQ(values[5], 5u);   // state 6, source blend
    EXPECT_EQ(values[36], 4u);  // state 37
}

}  // namespace
