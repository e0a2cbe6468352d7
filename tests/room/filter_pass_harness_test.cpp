// Filter passes on the runner's own start-up with the null graphics device,
// no service faked: the uniforms and parameters a pass uploads, read from
// the device's draw record (time modulation as a table), the blend of a
// single-layer pass, every state put back after a pass, and the pool of
// temporary surfaces across frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/object/event.h"
#include "runner/room/layer.h"
#include "runner/room/layer_effects.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room.h"
#include "runner/room/surface.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/room/filter_game.h"
#include "tests/support/call_registered.h"

namespace filter_pass_harness_test {

namespace {

void Quiet(const char*) {}

// Draw: the instance destroys its own layer, once, while it is drawn.
bool g_destroyLayer = false;
void DestroyOwnLayer(CInstance* self, CInstance*) {
    if (!g_destroyLayer) return;
    // Cleared before the call, so the layer is destroyed once for each time a test sets the flag,
    // and later draws do nothing.
    g_destroyLayer = false;
    CallRegisteredReal("layer_destroy", {double(self->layer)});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_destroy_own_layer", reinterpret_cast<CompiledFunction>(DestroyOwnLayer), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Everything a pass must put back.
struct StateSnapshot {
    uint32_t render[RENDER_STATE_COUNT];
    uint32_t sampler[TEXTURE_STAGE_COUNT][SAMPLER_STATE_COUNT];
    // Kept and compared as addresses: a pass has to bind the same texture objects again, not equal
    // ones.
    GPUTexture* textures[TEXTURE_STAGE_COUNT];
    const ShaderEntry* shader;
    Matrix4 matrices[3];
    float depth;
    GfxIntRect scissor;
    int viewport[4];
    int32_t target;
    // This count and renderStateDepth catch a push without its pop even where the values on top
    // happen to be equal.
    int32_t stackCount;
    int renderStateDepth;

    static StateSnapshot Take() {
        StateSnapshot s{};
        for (int i = 0; i < RENDER_STATE_COUNT; ++i)
            s.render[i] = RenderStateManager::GetRenderState(i);
        for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
            for (int i = 0; i < SAMPLER_STATE_COUNT; ++i)
                s.sampler[stage][i] = RenderStateManager::GetSamplerState(stage, i);
            s.textures[stage] = RenderStateManager::GetTextureSlot(stage);
        }
        s.shader = Shader_Current();
        for (int i = 0; i < 3; ++i) GR_GetMatrix(i, &s.matrices[i]);
        s.depth = GR_GetDepth();
        s.scissor = GR_GetScissor();
        GR_GetViewport(&s.viewport[0], &s.viewport[1], &s.viewport[2], &s.viewport[3]);
        s.target = GR_Surface_GetTarget();
        s.stackCount = GR_Surface_StackCount();
        s.renderStateDepth = RenderStateManager::StackDepth();
        return s;
    }
};

// Uses EXPECT throughout, so one run reports every state that differs and not just the first.
// Matrices are compared exactly, since a pass has to restore the saved values and not work them
// out again; element 13, for example, is row 3, column 1.
void ExpectSameState(const StateSnapshot& a, const StateSnapshot& b) {
    for (int i = 0; i < RENDER_STATE_COUNT; ++i)
        EXPECT_EQ(a.render[i], b.render[i]) << "render state " << i;
    EXPECT_EQ(std::memcmp(a.sampler, b.sampler, sizeof a.sampler), 0) << "sampler states";
    EXPECT_EQ(std::memcmp(a.textures, b.textures, sizeof a.textures), 0) << "bound textures";
    EXPECT_EQ(a.shader, b.shader);
    for (int m = 0; m < 3; ++m) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(a.matrices[m].m[i / 4][i % 4], b.matrices[m].m[i / 4][i % 4])
                << "matrix " << m << " at " << i;
        }
    }
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(std::memcmp(&a.scissor, &b.scissor, sizeof a.scissor), 0) << "scissor";
    EXPECT_EQ(std::memcmp(a.viewport, b.viewport, sizeof a.viewport), 0) << "viewport";
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.stackCount, b.stackCount);
    EXPECT_EQ(a.renderStateDepth, b.renderStateDepth);
}

class FilterPassHarness : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Console_SetStdoutSink(Quiet);
        Run_ResetServices();
        // Has to come before Start, because the game finds its scripts through this descriptor
        // while it loads.
        GameFile_SetDescriptorInit(Descriptor);
    }
    void TearDown() override {
        // A test that fails an ASSERT leaves the game running. It is stopped here while the
        // descriptor and services it started with are still in place.
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    void Start(std::vector<databuild::ObjectDescription> objects = {}) {
        HarnessOptions options;
        std::string error;
        // With true, the room data itself puts "tint" at strength 1 on Shapes and "invert" on an
        // effect layer, so no game code has to set up a filter.
        options.gameData = databuild::Build(filter_game::Game(true, std::move(objects)), &error);
        ASSERT_FALSE(options.gameData.empty()) << error;
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options));
        // The cast gives access to the draw record, which the general device interface is not used
        // for here. The pointer is borrowed from g_pDevice and the fixture never frees it.
        device_ = dynamic_cast<NullGfxDevice*>(g_pDevice);
        ASSERT_NE(device_, nullptr);
    }

    // Gives null when there is no room, no such layer, no effect on it, or an effect host of
    // another kind. The kind is checked before the cast, as other hosts are not a FilterHost.
    static FilterHost* HostOn(int32_t layerId) {
        RoomLayer* layer = Room_Current != nullptr ? Room_Current->FindLayerById(layerId) : nullptr;
        ZQObjectBase* host = layer != nullptr ? EffectInstance_GetHost(&layer->effect) : nullptr;
        return host != nullptr && host->objectKind == OBJECT_KIND_FILTER_HOST
                   ? static_cast<FilterHost*>(host)
                   : nullptr;
    }

    // The last draw of the record made with the shader's pixel stage.
    const NullGfxDraw* LastDrawWith(const ShaderObject* object) const {
        // Draws are matched by the id of the pixel stage. The loop doesn't stop at the first
        // match, so the latest draw wins, and null means that the shader drew nothing since the
        // record was cleared. The result points into the record: look it up again after
        // ClearRecord or more drawing.
        const uint64_t id = NullGfxDevice::IdOf(object->pixelShader.get());
        const NullGfxDraw* found = nullptr;
        for (const NullGfxDraw& draw : device_->Draws()) {
            if (draw.pixelShader == id) found = &draw;
        }
        return found;
    }

    RunnerHarness harness_;
    // Null until Start has run.
    NullGfxDevice* device_ = nullptr;
    ConsoleTextHook previous_ = nullptr;
};

// The values of a uniform of the pixel stage as a draw saw them.
template <typename T>
std::vector<T> Uniform(const NullGfxDraw& draw, const ShaderObject& object, const char* name,
                       int count) {
    // Finds the uniform by name, picks the constant bytes of its stage and slot as the draw
    // recorded them, and copies count values from its offset. An unknown name gives an empty
    // vector.
    for (const ShaderUniform& u : object.uniforms) {
        if (u.name != name) continue;
        const ShaderConstantBuffer& buffer = object.constantBuffers[size_t(u.buffer)];
        const std::vector<uint8_t>& bytes =
            buffer.stage == 1 ? draw.psConstants[buffer.slot] : draw.vsConstants[buffer.slot];
        std::vector<T> values(static_cast<size_t>(count));
        // Two floats at offset 16, for example, need 24 bytes. A shorter buffer gives an empty
        // vector, so a caller's comparison fails, or its at(0) throws, and nothing is read past
        // the end.
        if (bytes.size() < u.offset + sizeof(T) * size_t(count)) return {};
        std::memcpy(values.data(), bytes.data() + u.offset, sizeof(T) * size_t(count));
        return values;
    }
    return {};
}

void SetMember(FilterHost* host, const char* name, double value) {
    RValue v;
    RValue_InitReal(&v, value);
    EffectHost_SetMember(host, name, &v);
}

TEST_F(FilterPassHarness, ASinglePassUploadsItsUniformsAndParametersAndPutsEveryStateBack) {
    Start();
    // A real frame comes first, so that the layer walk itself has drawn through the filter before
    // the test runs passes by hand.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    FilterHost* tint = HostOn(filter_game::kShapesLayer);
    ASSERT_NE(tint, nullptr) << "the room data's filter on Shapes";
    EXPECT_EQ(RValue_AsInt32(tint->FindMemberByName("vnAffectsSingleLayerOnly")), 1);
    const ShaderEntry* entry = Shader_Get(Shader_FindByName("tint_shader"));
    ASSERT_NE(entry, nullptr);
    const ShaderObject* object = Shader_GetObject(entry->objectIndex);
    ASSERT_NE(object, nullptr) << entry->errorText;
    EXPECT_NE(LastDrawWith(object), nullptr) << "the frame drew the layer through the filter";
    EffectInfo* info = EffectsManager_LookupInfo("tint");
    ASSERT_NE(info, nullptr);
    // The rows below change the period in the loaded info itself, since that is where the pass
    // reads it; the value, in contrast, is a member of the host.
    EffectParameterInfo* wave = const_cast<EffectParameterInfo*>(info->FindParameter("g_Wave"));
    ASSERT_NE(wave, nullptr);
    const CSprite* pattern = Sprite_Get(Sprite_Find("spr_pattern"));
    ASSERT_NE(pattern, nullptr);
    ASSERT_NE(pattern->GetTPE(0), nullptr);
    const GPUTexture* patternTexture = GR_Texture_GetD3D(pattern->GetTPE(0)->textureId);
    const int stage = Shader_FindSampler(entry, "g_Pattern");
    // Rules out stage 0 as well as a negative result before the number is used as an index into
    // the draw's textures and samplers.
    ASSERT_GT(stage, 0);

    // Passes run by hand, as the layer walk runs them, in the Draw event
    // with the application surface as target.
    ASSERT_TRUE(GR_Surface_SetTarget(Surface_AppId(), -1));
    // The divisor is period / value, and the upload is fmod(seconds, divisor) / divisor. For 0.25
    // and period 1 the divisor is 4, and 3 / 4 gives 0.75. For -0.5 it is -2: fmod keeps the sign
    // of the time and gives 1, so the result is -0.5. A period or value of zero skips the
    // modulation, which would otherwise divide by zero or have a divisor of zero.
    const struct {
        float value, period;
        double seconds;
        float uploaded;
    } rows[] = {
        {0.5f, 1.0f, 3.0, 0.5f},    // fmod(3, 2) / 2
        {-0.5f, 1.0f, 3.0, -0.5f},  // the same, negative
        {0.5f, 0.0f, 3.0, 0.5f},    // no period: as it is
        {0.25f, 1.0f, 3.0, 0.75f},  // fmod(3, 4) / 4
        {2.0f, 1.0f, 3.1, 0.2f},    // fmod(3.1, 0.5) / 0.5
        {0.0f, 1.0f, 3.0, 0.0f},    // no value: as it is
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.value << " with period " << row.period << " at " << row.seconds);
        wave->timeModulationPeriod = row.period;
        SetMember(tint, "g_Wave", row.value);
        // The host counts in microseconds. Adding 0.5 rounds to the nearest one; the plain cast
        // would cut off a product that falls just below a whole number.
        tint->elapsedTime = int64_t(row.seconds * 1000000.0 + 0.5);
        // Without this, LastDrawWith could find the draw of an earlier row and hide a pass that
        // drew nothing.
        device_->ClearRecord();
        const StateSnapshot before = StateSnapshot::Take();
        {
            // The scope has to enclose both LayerBegin and LayerEnd: the filter acts only while
            // the current event is Draw with number 0, as the end of this test shows for another
            // number.
            LayerEventScope event(filter_game::kShapesLayer, EVENT_DRAW, 0);
            tint->LayerBegin(filter_game::kShapesLayer);
            EXPECT_NE(GR_Surface_GetTarget(), before.target)
                << "the layer draws into a pooled surface";
            tint->LayerEnd(filter_game::kShapesLayer);
        }
        // Taken after the scope has closed, so the snapshot also covers whatever the scope itself
        // changed.
        ExpectSameState(before, StateSnapshot::Take());
        // The host no longer holds the pooled surface it drew the layer into.
        EXPECT_EQ(tint->tempSurface, -1);
        const NullGfxDraw* draw = LastDrawWith(object);
        ASSERT_NE(draw, nullptr);
        EXPECT_NEAR(Uniform<float>(*draw, *object, "g_Wave", 1).at(0), row.uploaded, 1e-5f);
        EXPECT_NEAR(Uniform<float>(*draw, *object, "vn_pTime", 1).at(0), float(row.seconds), 1e-5f);
    }

    const NullGfxDraw* draw = LastDrawWith(object);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(Uniform<float>(*draw, *object, "vn_pSurfaceDimensions", 2),
              (std::vector<float>{float(filter_game::kWidth), float(filter_game::kHeight)}));
    // One over the size in pixels: 1/64 across and 1/48 down.
    EXPECT_EQ(Uniform<float>(*draw, *object, "vn_pSurfaceTexelSize", 2),
              (std::vector<float>{1.0f / filter_game::kWidth, 1.0f / filter_game::kHeight}));
    EXPECT_EQ(Uniform<float>(*draw, *object, "vn_pCamOffset", 2), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(Uniform<float>(*draw, *object, "vn_pPreMultiplyAlpha", 1),
              (std::vector<float>{1.0f}));
    // Nobody sets the tint, so these are the defaults of the filter's info. The strength below has
    // a default of 0, and the room data's 1 has to win over it.
    EXPECT_EQ(Uniform<float>(*draw, *object, "g_Tint", 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(Uniform<float>(*draw, *object, "g_Strength", 1), (std::vector<float>{1.0f}))
        << "the room data's";
    // Read as integer bits, so this also checks the type of the upload: a float 3 would show here
    // as 1077936128.
    EXPECT_EQ(Uniform<int32_t>(*draw, *object, "g_Count", 1), (std::vector<int32_t>{3}));
    // The size of the pattern sprite, 4 x 4. It is packed as its own texture, so a texel is 1/4 of
    // it.
    EXPECT_EQ(Uniform<float>(*draw, *object, "g_PatternDimensions", 2), (std::vector<float>{4, 4}));
    EXPECT_EQ(Uniform<float>(*draw, *object, "g_PatternTexelSize", 2),
              (std::vector<float>{0.25f, 0.25f}));
    ASSERT_TRUE(patternTexture != nullptr && patternTexture->d3d != nullptr);
    EXPECT_EQ(draw->textures[stage], NullGfxDevice::IdOf(patternTexture->d3d->texture.get()));
    EXPECT_EQ(draw->samplers[stage].addressU, GfxTextureAddress::Clamp) << "no repeat option";
    const uint32_t linear = GFX_FILTER_MIN_LINEAR | GFX_FILTER_MAG_LINEAR;
    // Masked, so other bits of the filter value don't matter; both the min and mag bits have to be
    // set.
    EXPECT_EQ(draw->samplers[stage].filter & linear, linear) << "the filter option";
    // The layer's surface holds premultiplied colour.
    const GfxRenderTargetBlendDesc& blend = draw->blend.renderTarget[0];
    EXPECT_TRUE(blend.blendEnable);
    // The colour is already multiplied by alpha, so the source factor is One. White at alpha 0.5
    // is stored as 0.5; multiplying by alpha again would give 0.25 and darken the edges.
    EXPECT_EQ(blend.srcBlend, GfxBlend::One);
    EXPECT_EQ(blend.destBlend, GfxBlend::InvSrcAlpha);
    EXPECT_FALSE(draw->depthStencil.depthEnable);
    EXPECT_EQ(draw->rasterizer.cullMode, GfxCullMode::None);

    // The same filter over the whole picture: drawn into a pooled surface
    // without blending, copied back, no premultiplied alpha.
    SetMember(tint, "vnAffectsSingleLayerOnly", 0);
    device_->ClearRecord();
    // Also the reference for the last check of this test, so nothing in between may change the
    // state for good.
    const StateSnapshot before = StateSnapshot::Take();
    {
        LayerEventScope event(filter_game::kShapesLayer, EVENT_DRAW, 0);
        tint->LayerBegin(filter_game::kShapesLayer);
        EXPECT_EQ(GR_Surface_GetTarget(), before.target)
            << "only single-layer filters redirect the layer";
        tint->LayerEnd(filter_game::kShapesLayer);
    }
    ExpectSameState(before, StateSnapshot::Take());
    // Looked up again, because the record that the old pointer led into was cleared.
    draw = LastDrawWith(object);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(Uniform<float>(*draw, *object, "vn_pPreMultiplyAlpha", 1),
              (std::vector<float>{0.0f}));
    EXPECT_FALSE(draw->blend.renderTarget[0].blendEnable);
    ASSERT_FALSE(device_->Draws().empty());
    // The record's last draw is the copy from the pooled surface back to the target, so it has to
    // use another pixel shader than the filter's.
    EXPECT_NE(device_->Draws().back().pixelShader, draw->pixelShader)
        << "copied back with the default shader";

    // Outside the Draw event a filter does nothing.
    device_->ClearRecord();
    {
        LayerEventScope event(filter_game::kShapesLayer, EVENT_DRAW, 72);
        tint->LayerEnd(filter_game::kShapesLayer);
    }
    EXPECT_EQ(LastDrawWith(object), nullptr);
    ExpectSameState(before, StateSnapshot::Take());
    // Takes back the application surface set before the table, so the surface stack is balanced
    // again before the game is stopped.
    GR_Surface_ResetTarget();
}

// The number of pooled surfaces in use.
int PooledInUse() {
    int inUse = 0;
    for (const TempSurface& entry : EffectsManager_TempSurfaces()) inUse += entry.inUse ? 1 : 0;
    return inUse;
}

TEST_F(FilterPassHarness, APassItsLayerDoesNotEndIsTakenBack) {
    // Game puts the first object on "Before" and the second on "After". The idle one has no events
    // and only fills the first place, so that the destroyer lands on the last layer.
    databuild::ObjectDescription idle, destroyer;
    idle.name = "obj_idle";
    destroyer.name = "obj_destroyer";
    destroyer.events = {{8, 0, 0}};
    Start({idle, destroyer});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    FilterHost* tint = HostOn(filter_game::kShapesLayer);
    ASSERT_NE(tint, nullptr);
    const ShaderObject* object =
        Shader_GetObject(Shader_Get(Shader_FindByName("tint_shader"))->objectIndex);
    ASSERT_NE(object, nullptr);

    // The layer's drawing leaves a surface of its own set: compositing would
    // draw the layer's surface into itself, so the pass ends without it,
    // taking back what it and the layer pushed.
    const int32_t own = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(GR_Surface_SetTarget(Surface_AppId(), -1));
    const StateSnapshot before = StateSnapshot::Take();
    device_->ClearRecord();
    int32_t layerSurface = -1;
    {
        LayerEventScope event(filter_game::kShapesLayer, EVENT_DRAW, 0);
        tint->LayerBegin(filter_game::kShapesLayer);
        // Remembered to show below that the abandoned pass gave its surface back to the pool.
        layerSurface = tint->tempSurface;
        ASSERT_TRUE(GR_Surface_SetTarget(own, -1));  // never reset by the layer
        // Finds a target other than its own surface. It has to take two surfaces off the stack,
        // the layer's and its own, for the state to match the snapshot.
        tint->LayerEnd(filter_game::kShapesLayer);
    }
    EXPECT_EQ(LastDrawWith(object), nullptr) << "nothing composited";
    ExpectSameState(before, StateSnapshot::Take());
    EXPECT_EQ(PooledInUse(), 0);
    // The next pass takes the same pooled surface and composites.
    {
        LayerEventScope event(filter_game::kShapesLayer, EVENT_DRAW, 0);
        tint->LayerBegin(filter_game::kShapesLayer);
        // The same surface comes out again only if it is no longer marked as in use; a leaked one
        // would make the pool hand out another.
        EXPECT_EQ(tint->tempSurface, layerSurface);
        tint->LayerEnd(filter_game::kShapesLayer);
    }
    EXPECT_NE(LastDrawWith(object), nullptr);
    ExpectSameState(before, StateSnapshot::Take());
    // The frames below set their own targets and check for an empty stack at the end, so the one
    // set by hand has to go first.
    GR_Surface_ResetTarget();

    // In the walk: the filter also on "After", the last layer, whose
    // instance destroys that layer while it is drawn, so its layer_end never
    // comes. The walk ends the pass: the frame ends with every stack as it
    // began.
    RoomLayer* shapes = Room_Current->FindLayerById(filter_game::kShapesLayer);
    RValue fx;
    // Gives Assign a valid value to replace; fx has no defined content before this.
    RValue_InitUndefined(&fx);
    RValue_Assign(&fx, &shapes->effect);
    Layer_SetEffect(Room_Current->FindLayerById(filter_game::kAfterLayer), &fx);
    Room_Current->AddFxLayerId(filter_game::kAfterLayer);
    RValue_Free(&fx);
    ASSERT_EQ(harness_.StepFrames(1), 1);  // the step enables the effect
    // Measured after a frame with the filter on both layers, so it is the depth that a frame with
    // ordinary passes ends at.
    const int depth = RenderStateManager::StackDepth();
    // Armed for the next frame only, once the effect on "After" is enabled; earlier, the layer
    // would go before any pass had begun on it.
    g_destroyLayer = true;
    ASSERT_EQ(harness_.StepFrames(1), 1);
    // Shows that the Draw event really ran; otherwise the checks below would pass without a
    // destroyed layer.
    EXPECT_FALSE(g_destroyLayer);
    EXPECT_EQ(Room_Current->FindLayerById(filter_game::kAfterLayer), nullptr);
    EXPECT_EQ(RenderStateManager::StackDepth(), depth);
    EXPECT_EQ(GR_Surface_StackCount(), 0);
    EXPECT_EQ(PooledInUse(), 0);
    device_->ClearRecord();
    // One more frame on the same game: the abandoned pass must not stop the filter on the layer
    // that is left.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_NE(LastDrawWith(object), nullptr) << "the Shapes layer's filter goes on";
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(FilterPassHarness, APooledSurfaceLivesTwoStepsAfterItsReleaseUnlessTakenAgain) {
    Start();
    // A size no filter of the game asks for.
    const int32_t a = EffectsManager_AcquireTempSurface(7, 5);
    ASSERT_GE(a, 0);
    EXPECT_EQ(GR_Surface_GetWidth(a), 7);
    const int32_t b = EffectsManager_AcquireTempSurface(7, 5);
    // The sizes are equal, so only the in-use mark keeps the pool from giving out the first
    // surface again.
    EXPECT_NE(b, a) << "a surface in use is not handed out twice";
    EffectsManager_ReleaseTempSurface(a);
    EffectsManager_ReleaseTempSurface(b);
    // Both were released before these frames, so their count of steps starts here.
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_TRUE(GR_Surface_Exists(a)) << "kept through the steps of the next two frames";
    // Taken again and given back: two more frames from now.
    EXPECT_EQ(EffectsManager_AcquireTempSurface(7, 5), a);
    // Starts the count again for this surface only. From here on the two have different ages: b is
    // two steps old and a is new.
    EffectsManager_ReleaseTempSurface(a);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    // Three steps after its release, while a has seen only one since it was taken again.
    EXPECT_FALSE(GR_Surface_Exists(b)) << "freed by the third";
    EXPECT_TRUE(GR_Surface_Exists(a));
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_TRUE(GR_Surface_Exists(a));
    // The third step since the second release of a, the fifth in all.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_FALSE(GR_Surface_Exists(a));
    // The entries have to go along with the surfaces, or the pool could later hand out an id that
    // no longer exists.
    for (const TempSurface& entry : EffectsManager_TempSurfaces()) {
        EXPECT_NE(entry.surface, a);
        EXPECT_NE(entry.surface, b);
    }

    // In use, a surface stays; freed elsewhere, its entry goes.
    const int32_t c = EffectsManager_AcquireTempSurface(7, 5);
    // More than the three steps that free a released surface, so only the in-use mark can have
    // kept it.
    ASSERT_EQ(harness_.StepFrames(4), 4);
    EXPECT_TRUE(GR_Surface_Exists(c));
    // Frees the surface without telling the pool. The next step has to notice that it is gone and
    // drop the entry, even though it is still marked as in use.
    GR_Surface_Free(c, false);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    for (const TempSurface& entry : EffectsManager_TempSurfaces()) EXPECT_NE(entry.surface, c);

    // Releasing one not in use only warns.
    const int32_t d = EffectsManager_AcquireTempSurface(7, 5);
    EffectsManager_ReleaseTempSurface(d);
    // Static, so the sink's lambda can reach it without a capture. It outlives the test body,
    // hence the clear below for a repeated run.
    static std::vector<std::string> warnings;
    warnings.clear();
    const LogSink previous = Log_SetSink(
        [](LogLevel level, const char*, const char* text, void*) {
            if (level == LogLevel::Warning) warnings.emplace_back(text);
        },
        nullptr);
    // The second release of the same surface, and the only call made while the sink is in place.
    EffectsManager_ReleaseTempSurface(d);
    // Put back before the checks, so that a failing ASSERT can't leave the test's sink installed.
    Log_SetSink(previous, nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "Trying to release temp surface " + std::to_string(d) + " which isn't in use");
    // The refused release must not free the surface; it still has its steps to live from the first
    // one.
    EXPECT_TRUE(GR_Surface_Exists(d));

    // The game's end frees the pool.
    EXPECT_EQ(harness_.Stop(), 0);
    // The surface d was released without a step since, so it is still in the pool when the game
    // stops, and Stop has to clear the pool without waiting for it to age.
    EXPECT_TRUE(EffectsManager_TempSurfaces().empty());
}

}  // namespace

}  // namespace filter_pass_harness_test
