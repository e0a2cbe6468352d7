// Skeleton drawing on the null device, read from the recorded batches: the
// fixture figure's regions and mesh as triangles on their pages' textures,
// vertex colours as the products of the four colours, positions turned
// about the draw position, clipping by a clipping attachment with the
// sprite's clipper kept, the blend states per slot and page, the tint-black
// uniform sent only on change, and the world vertex buffer's growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton_draw.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "tests/gfx/prepared_shader.h"
#include "tests/sprite/skeleton_sprite_fixture.h"
#include "tests/sprite/sprite_draw_support.h"

namespace skeleton_draw_tests {
namespace {

// Vertices per slot of the figure's default skin in the setup pose.
constexpr size_t kTorso = 6, kHead = 6, kArm = 6;

struct Batch {
    uint64_t texture;
    std::vector<V24> vertices;
    GfxRenderTargetBlendDesc blend;
};

class SkeletonDrawTest : public SpriteNullDeviceTest {
protected:
    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
        RuntimeVariableHooks hooks{};
        hooks.gameSpeed = [] { return 30.0; };
        RuntimeVariables_SetHooks(&hooks);
        GR_SetDepth(0.25f);
        RenderStateManager::SetBlendKind(0);
        Draw_SetSkeletonBlendModes(false);
        Draw_SetSkeletonBlendOverride(false);
        SkeletonDraw_Reset();
        data_ = skeleton_sprite_fixture::FigureData();
        ASSERT_NE(data_, nullptr);
        for (skel::AtlasPage* page : data_->atlas->Pages()) {
            const std::vector<uint8_t> pixels(64, 255);
            const int32_t id = GR_Texture_Create(4, 4, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
            records_.push_back(std::make_unique<SkeletonPageRecord>(SkeletonPageRecord{nullptr, id, true}));
            page->rendererObject = records_.back().get();
            pageIds_.push_back(id);
        }
        record_.Init(data_.get());
        ASSERT_NE(record_.skeleton, nullptr);
        SetupPose();
        device->ClearRecord();
    }
    void TearDown() override {
        record_.Free();
        for (skel::AtlasPage* page : data_->atlas->Pages()) page->rendererObject = nullptr;
        data_.reset();
        SkeletonDraw_Reset();
        Shader_SetPending(nullptr);
        Draw_SetSkeletonBlendModes(false);
        Draw_SetSkeletonBlendOverride(true);
        RuntimeVariables_SetHooks(nullptr);
        SpriteNullDeviceTest::TearDown();
    }

    std::vector<Batch> Draw(float x = 0, float y = 0, uint32_t colour = 0xFFFFFF, float alpha = 1, float angle = 0) {
        data_->DrawSkeleton(record_.skeleton, x, y, colour, alpha, angle);
        GR_FlushVerts();
        std::vector<Batch> out;
        for (const NullGfxDraw& d : device->Draws()) {
            Batch b{d.textures[0], {}, d.blend.renderTarget[0]};
            b.vertices.resize(d.vertices.size() / sizeof(V24));
            std::memcpy(b.vertices.data(), d.vertices.data(), b.vertices.size() * sizeof(V24));
            out.push_back(std::move(b));
        }
        device->ClearRecord();
        return out;
    }
    static std::vector<V24> All(const std::vector<Batch>& batches) {
        std::vector<V24> v;
        for (const Batch& b : batches) v.insert(v.end(), b.vertices.begin(), b.vertices.end());
        return v;
    }
    // The setup pose (the animations' keys would recolour the slots).
    void SetupPose() {
        skel::Bone_SetYDown(true);
        record_.skeleton->SetToSetupPose();
        record_.skeleton->UpdateWorldTransform();
    }
    skel::Slot* Slot(const char* name) { return record_.skeleton->FindSlot(name); }
    // Applies a shader entry for the draws that follow.
    void Apply(ShaderEntry* entry) {
        Shader_SetPending(entry);
        Shader_Apply();
        device->ClearRecord();
    }
    // The number of batches one draw of the skeleton makes.
    size_t Batches() {
        size_t draws = 0;
        data_->DrawSkeleton(record_.skeleton, 0, 0, 0xFFFFFF, 1, 0);
        TakeDrawnVertices<V24>(&draws);
        return draws;
    }
    // The device texture of a page (made resident by the first draw).
    uint64_t PageTexture(size_t page) const { return ResourceId(GR_Texture_GetD3D(pageIds_[page])); }
    // The draw order with a slot moved to the front.
    void DrawFirst(const char* name) {
        auto& order = record_.skeleton->drawOrder;
        skel::Slot* slot = Slot(name);
        order.erase(std::find(order.begin(), order.end(), slot));
        order.insert(order.begin(), slot);
    }

    std::unique_ptr<SkeletonSpriteData> data_;
    std::vector<std::unique_ptr<SkeletonPageRecord>> records_;
    std::vector<int32_t> pageIds_;
    SkeletonInstance record_;
};

TEST_F(SkeletonDrawTest, RegionsAndMeshTrianglesDrawOnTheirPagesTextureAtTheCurrentDepth) {
    const std::vector<Batch> batches = Draw();
    const std::vector<V24> v = All(batches);
    EXPECT_EQ(v.size(), kTorso + kHead + kArm) << "6 a region, 3 a mesh triangle (the arm has two)";
    for (const Batch& b : batches) EXPECT_EQ(b.texture, PageTexture(0)) << "the default skin is on the first page";
    for (const V24& vertex : v) EXPECT_FLOAT_EQ(vertex.z, 0.25f);
    // A region's corners 0, 1, 2, 2, 3, 0: the third and fourth vertex are
    // the same corner, and the sixth is the first.
    EXPECT_EQ(v[2].x, v[3].x);
    EXPECT_EQ(v[2].y, v[3].y);
    EXPECT_EQ(v[0].x, v[5].x);
    EXPECT_EQ(v[0].y, v[5].y);

    // The armour skin's helmet is on the second page.
    record_.SetSkinByName("armour");
    SetupPose();
    const std::vector<Batch> armour = Draw();
    bool second = false;
    for (const Batch& b : armour) second = second || (b.texture == PageTexture(1) && b.vertices.size() == kHead);
    EXPECT_TRUE(second);
}

TEST_F(SkeletonDrawTest, VertexColoursAreTheProductsOfSkeletonSlotAttachmentAndDrawColour) {
    // The head slot is ffccaa; the skeleton is tinted to half alpha and
    // half green; the draw colour is blue-green-red 0x80FF40 at alpha 0.5.
    record_.skeleton->color = skel::Color{1, 0.5f, 1, 0.5f};
    const std::vector<V24> v = All(Draw(0, 0, 0x80FF40, 0.5f));
    ASSERT_EQ(v.size(), kTorso + kHead + kArm);
    auto channel = [](uint32_t c, int n) { return int((c >> (8 * n)) & 0xFF); };
    const struct {
        size_t vertex;
        int r, g, b, a;
    } cases[] = {
        {0, 64, 127, 128, 63},                 // torso: white slot
        {kTorso, 64, 102, 85, 63},             // head: 0x40 x 1, 0xff x 0.5 x 0.8, 0x80 x 0.667
    };
    for (const auto& c : cases) {
        const uint32_t colour = v[c.vertex].colour;
        EXPECT_NEAR(channel(colour, 0), c.r, 1) << c.vertex;
        EXPECT_NEAR(channel(colour, 1), c.g, 1) << c.vertex;
        EXPECT_NEAR(channel(colour, 2), c.b, 1) << c.vertex;
        EXPECT_NEAR(channel(colour, 3), c.a, 1) << c.vertex;
    }
}

TEST_F(SkeletonDrawTest, PositionsTurnAboutTheDrawPosition) {
    const std::vector<V24> still = All(Draw());
    const std::vector<V24> turned = All(Draw(100, 50, 0xFFFFFF, 1, 90));
    ASSERT_EQ(still.size(), turned.size());
    for (size_t i = 0; i < still.size(); ++i) {
        // 90 degrees anticlockwise on a y-down screen: (x, y) to (y, -x).
        EXPECT_NEAR(turned[i].x, 100 + still[i].y, 1e-3) << i;
        EXPECT_NEAR(turned[i].y, 50 - still[i].x, 1e-3) << i;
        EXPECT_EQ(turned[i].u, still[i].u);
    }
}

TEST_F(SkeletonDrawTest, AClippingAttachmentCutsTheSlotsUpToItsEndSlotAndTheClipperIsKept) {
    // The setup draw order ends with the clip slot: nothing follows it to
    // clip, but the clipper is made.
    const std::vector<V24> plain = All(Draw());
    EXPECT_EQ(plain.size(), kTorso + kHead + kArm);
    const skel::SkeletonClipping* clipper = data_->clipper;
    ASSERT_NE(clipper, nullptr);
    // Clip first, then torso, arm (the end slot), head.
    auto& order = record_.skeleton->drawOrder;
    DrawFirst("head_slot");
    std::rotate(order.begin(), order.begin() + 1, order.begin() + 3);  // torso, arm, head
    DrawFirst("clip_slot");
    const std::vector<V24> clipped = All(Draw());
    ASSERT_GE(clipped.size(), kHead);
    // The head, after the end slot, is drawn whole and last.
    const size_t headAt = clipped.size() - kHead;
    for (size_t i = 0; i < kHead; ++i) {
        EXPECT_NEAR(clipped[headAt + i].x, plain[kTorso + i].x, 1e-4);
        EXPECT_NEAR(clipped[headAt + i].y, plain[kTorso + i].y, 1e-4);
    }
    EXPECT_NE(headAt, kTorso + kArm) << "the torso and the arm were cut";
    EXPECT_EQ(headAt % 3, 0u);
    // The clip polygon is (-30, 0), (30, 0), (0, -100) with y down: every
    // clipped vertex lies inside it.
    for (size_t i = 0; i < headAt; ++i) {
        const float x = clipped[i].x, y = clipped[i].y;
        EXPECT_LE(y, 1e-3f) << i;
        EXPECT_GE(y, -100 - 1e-3f) << i;
        EXPECT_LE(std::fabs(x), 30 * (1 + y / 100) + 1e-3f) << i;
    }
    Draw();
    EXPECT_EQ(data_->clipper, clipper) << "later draws reuse the sprite's clipper";
}

// The blend states each case draws its slots with, and what is left after.
TEST_F(SkeletonDrawTest, BlendHandlingFollowsTheSwitchesTheSlotsAndThePages) {
    using B = GfxBlend;
    skel::SlotData* head = data_->skeletonData->slots[size_t(Slot("head_slot")->data.index)];
    skel::AtlasPage* page = data_->atlas->Pages()[0];
    const struct {
        const char* what;
        bool modes, override, pma;
        int kind;  // the blend before the draw
        skel::BlendMode headMode;
        B src, dest;     // the head slot's states
        bool multiplied; // colours multiplied by alpha
    } cases[] = {
        {"modes off, override on, additive", false, true, true, 1, skel::BlendMode::Normal, B::SrcAlpha, B::One, false},
        {"override on, premultiplied", false, true, true, 0, skel::BlendMode::Normal, B::One, B::InvSrcAlpha, true},
        {"override on, straight", false, true, false, 0, skel::BlendMode::Normal, B::SrcAlpha, B::InvSrcAlpha, false},
        {"override off, premultiplied", false, false, true, 0, skel::BlendMode::Normal, B::SrcAlpha, B::InvSrcAlpha,
         false},
        {"normal", true, false, false, 0, skel::BlendMode::Normal, B::SrcAlpha, B::InvSrcAlpha, false},
        {"normal premultiplied", true, false, true, 0, skel::BlendMode::Normal, B::One, B::InvSrcAlpha, true},
        {"additive", true, false, false, 0, skel::BlendMode::Additive, B::SrcAlpha, B::One, false},
        {"additive premultiplied", true, false, true, 0, skel::BlendMode::Additive, B::One, B::One, true},
        {"multiply", true, false, false, 0, skel::BlendMode::Multiply, B::DestColor, B::InvSrcAlpha, false},
        {"multiply premultiplied", true, false, true, 0, skel::BlendMode::Multiply, B::DestColor, B::InvSrcAlpha,
         true},
        {"screen", true, false, false, 0, skel::BlendMode::Screen, B::One, B::InvSrcColor, false},
        {"screen premultiplied", true, true, true, 1, skel::BlendMode::Screen, B::One, B::InvSrcColor, true},
    };
    for (const auto& c : cases) {
        Draw_SetSkeletonBlendModes(c.modes);
        Draw_SetSkeletonBlendOverride(c.override);
        page->pma = c.pma;
        head->blendMode = c.headMode;
        RenderStateManager::SetBlendKind(c.kind);
        const uint32_t before[4] = {RenderStateManager::GetRenderState(RS_SRCBLEND),
                                    RenderStateManager::GetRenderState(RS_DESTBLEND),
                                    RenderStateManager::GetRenderState(RS_SRCBLENDALPHA),
                                    RenderStateManager::GetRenderState(RS_DESTBLENDALPHA)};
        const std::vector<Batch> batches = Draw(0, 0, 0xFFFFFF, 0.5f);
        const Batch* drawn = nullptr;
        size_t at = 0;
        for (const Batch& b : batches) {
            if (at <= kTorso && kTorso < at + b.vertices.size()) drawn = &b;
            at += b.vertices.size();
        }
        ASSERT_NE(drawn, nullptr) << c.what;
        EXPECT_EQ(drawn->blend.srcBlend, c.src) << c.what;
        EXPECT_EQ(drawn->blend.destBlend, c.dest) << c.what;
        const uint32_t red = All(batches)[kTorso].colour & 0xFF;
        EXPECT_NEAR(int(red), c.multiplied ? 127 : 255, 1) << c.what;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), before[0]) << c.what << ": put back";
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), before[1]) << c.what;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLENDALPHA), before[2]) << c.what;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), before[3]) << c.what;
    }
}

// A prepared shader entry of its own, declaring the tint-black uniform or not.
class TintShader : public PreparedShader {
public:
    explicit TintShader(bool withTint) : PreparedShader(withTint ? kSkeletonTintBlackUniform : "u_Other") {}
    // The value the uniform holds now.
    std::vector<float> Value() const {
        ShaderObject* o = Shader_GetObject(entry.objectIndex);
        const int h = Shader_FindUniform(&entry, kSkeletonTintBlackUniform);
        std::vector<float> out(4, -1.0f);
        if (o != nullptr && h >= 0) std::memcpy(out.data(), o->UniformBytes(o->uniforms[size_t(h)]), 16);
        return out;
    }
};

TEST_F(SkeletonDrawTest, TheTintBlackValueIsSentAndTheBatchFlushedOnlyWhenItChanges) {
    TintShader shader(true);
    ASSERT_TRUE(shader.ok);
    Apply(&shader.entry);
    // The head slot's dark colour is 102030; the others have none:
    // torso (0, 0, 0, 1) | head (dark) | arm (0, 0, 0, 1), three batches.
    EXPECT_EQ(Batches(), 3u);
    EXPECT_EQ(SkeletonDraw_Values().tintShader, &shader.entry);
    EXPECT_GE(SkeletonDraw_Values().tintHandle, 0);
    const std::vector<float> last = shader.Value();
    EXPECT_FLOAT_EQ(last[0], 0) << "the arm's value is the last sent";
    EXPECT_FLOAT_EQ(last[3], 1);
    // Without the head the value never changes after the first send.
    Slot("head_slot")->SetAttachment(nullptr);
    EXPECT_EQ(Batches(), 1u);
}

TEST_F(SkeletonDrawTest, AShaderWithoutTheTintUniformIsSentNothingAndNotFlushed) {
    TintShader shader(false);
    ASSERT_TRUE(shader.ok);
    Apply(&shader.entry);
    EXPECT_EQ(Batches(), 1u) << "one batch: nothing flushed it";
    EXPECT_EQ(SkeletonDraw_Values().tintHandle, -1);
}

TEST_F(SkeletonDrawTest, ATimeInAnAnimationTheSkeletonLacksDrawsTheSetupPose) {
    const std::vector<V24> setup = All(Draw(10, 20));
    data_->DrawAtTime("no_such_animation", nullptr, 0.7f, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<V24> missing = TakeDrawnVertices<V24>();
    ASSERT_EQ(missing.size(), setup.size());
    for (size_t i = 0; i < setup.size(); ++i) {
        EXPECT_NEAR(missing[i].x, setup[i].x, 1e-3) << i;
        EXPECT_NEAR(missing[i].y, setup[i].y, 1e-3) << i;
    }
    // "run" at 0.2 s bends the hip: the torso moves.
    data_->DrawAtTime("run", nullptr, 0.2f, 10, 20, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<V24> run = TakeDrawnVertices<V24>();
    ASSERT_FALSE(run.empty());
    EXPECT_GT(std::fabs(run[0].x - setup[0].x) + std::fabs(run[0].y - setup[0].y), 1.0f);
}

TEST_F(SkeletonDrawTest, TheBoundsAreDrawnAsTheBoxsFourSidesThenEachPolygonEdge) {
    record_.UpdateBounds();
    ASSERT_EQ(record_.rotatedBounds->PolygonCount(), 1);
    auto lineVertices = [this] {
        GR_FlushVerts();
        uint32_t n = 0;
        for (const NullGfxDraw& d : device->Draws()) {
            if (d.topology == GfxPrimitiveTopology::LineList) n += d.vertexCount;
        }
        device->ClearRecord();
        return n;
    };
    SkeletonSpriteData::DrawCollision(*record_.rotatedBounds, 5, 5);
    EXPECT_EQ(lineVertices(), 2u * (4 + 4)) << "the ordinary lines without a shader";
    // Under a shader the lines go on the white texture.
    TintShader shader(false);
    ASSERT_TRUE(shader.ok);
    Shader_SetPending(&shader.entry);
    GR_Texture_CreateWhite();
    ASSERT_NE(GR_WhiteTexture(), nullptr);
    SkeletonSpriteData::DrawCollision(*record_.rotatedBounds, 5, 5);
    EXPECT_EQ(lineVertices(), 2u * (4 + 4));
}

TEST(SkeletonDrawValues, TheWorldVertexBufferGrowsToFourAndToPowersOfTwo) {
    SkeletonDraw_Reset();
    SkeletonDraw_WorldVertices(4, false);
    EXPECT_EQ(SkeletonDraw_Values().worldCapacity, 4u);
    const float* first = SkeletonDraw_WorldVertices(3, true);
    EXPECT_EQ(SkeletonDraw_Values().worldCapacity, 4u) << "fits: kept";
    EXPECT_EQ(SkeletonDraw_WorldVertices(4, false), first);
    SkeletonDraw_WorldVertices(10, true);
    EXPECT_EQ(SkeletonDraw_Values().worldCapacity, 16u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(SkeletonDraw_Values().worldVertices) % 128, 0u);
    SkeletonDraw_Reset();
    EXPECT_EQ(SkeletonDraw_Values().worldCapacity, 0u);
}

}  // namespace
}  // namespace skeleton_draw_tests
