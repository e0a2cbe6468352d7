// Tests of the gpu_* built-ins: blend modes and equations, fog, colour
// writes, samplers per stage, the state map in both directions, the state
// stack, the unclamped 2D depth, the count messages, the flushes; and of the
// light built-ins with the light table and the device's lighting block.
#include <gtest/gtest.h>

#include "runner/core/object.h"
#include "runner/data/ds_map.h"
#include "runner/debug/debug_link.h"
#include "runner/gfx/light_table.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/state_objects_internal.h"
#include "runner/gfx/viewport.h"
#include "tests/gfx/builtins_3d_support.h"

namespace {

using GpuBuiltinsTest = Builtins3DTest;

// Flattens the device state into one list for before/after comparisons: the render states first,
// then the samplers stage by stage. Sampler s of stage t therefore sits at RENDER_STATE_COUNT + t
// * SAMPLER_STATE_COUNT + s, an order the state map test depends on when it patches a single
// entry.
std::vector<uint32_t> AllStates() {
    std::vector<uint32_t> states;
    for (int i = 0; i < RENDER_STATE_COUNT; ++i) states.push_back(RenderStateManager::GetRenderState(i));
    for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
        for (int s = 0; s < SAMPLER_STATE_COUNT; ++s) states.push_back(RenderStateManager::GetSamplerState(stage, s));
    }
    return states;
}

// The getter works from the stored blend states, not from a remembered mode number. Modes 1 and 5
// both store the factors 5 and 2, so both read back as 1.
TEST_F(GpuBuiltinsTest, BlendModesReadBackByTheirFactors) {
    // The source is checked in a colour state, the destination and operation in alpha states. A
    // plain mode thus has to fill the alpha half as well, even though separate alpha stays off.
    struct Case {
        double mode, readBack;
        uint32_t source, destination, operation;
    };
    const Case cases[] = {
        {0, 0, 5, 6, 0}, {1, 1, 5, 2, 0}, {2, 2, 5, 4, 0}, {3, 3, 1, 4, 0},
        {4, -1, 2, 2, 3},  // one / one with min matches no mode
        {5, 1, 5, 2, 2},   // the subtract operation is not looked at
        {9, 0, 5, 6, 0},   // an unlisted mode is the normal mode
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call("gpu_set_blendmode", {Real(c.mode)}).real, -1.0);
        EXPECT_EQ(Call("gpu_get_blendmode").real, c.readBack) << c.mode;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SRCBLEND), c.source) << c.mode;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLENDALPHA), c.destination) << c.mode;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_BLENDOPALPHA), c.operation) << c.mode;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_SEPALPHAENABLE), 0u);
    }
    // The colour factors 5 and 6 alone would read back as mode 0. With the separate alpha pair 2
    // and 2 the state no longer equals a plain mode, so the answer must be -1.
    Call("gpu_set_blendmode_ext_sepalpha", {Real(5), Real(6), Real(2), Real(2)});
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_SEPALPHAENABLE), 1u);
    EXPECT_EQ(Call("gpu_get_blendmode").real, -1.0);
    EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{5, 6, 2, 2}));

    // An array may stand in for the separate arguments, and elements past the second are ignored,
    // here 99. Setting one pair also ends separate alpha, so the alpha destination follows the
    // colour destination, 4.
    Call("gpu_set_blendmode_ext", {Array({3, 4, 99})});
    EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext")), (std::vector<double>{3, 4}));
    EXPECT_EQ(Call("gpu_get_blendmode_destalpha").real, 4.0);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_SEPALPHAENABLE), 0u);
    EXPECT_TRUE(errors.empty());
}

// Script equations and stored operations are numbered differently: 2 is stored as 4, 3 as 1 and 5
// as 2. The getter has to invert that mapping. Numbers outside 1 to 5, such as 7 and -3, fall back
// to stored 0 and so read back as 1.
TEST_F(GpuBuiltinsTest, BlendEquationsMapToStoredOperations) {
    struct Case {
        double equation;
        uint32_t stored;
        double readBack;
    };
    const Case cases[] = {{1, 0, 1}, {2, 4, 2}, {3, 1, 3}, {4, 3, 4}, {5, 2, 5}, {7, 0, 1}, {-3, 0, 1}};
    for (const Case& c : cases) {
        Call("gpu_set_blendequation", {Real(c.equation)});
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_BLENDOP), c.stored) << c.equation;
        EXPECT_EQ(RenderStateManager::GetRenderState(RS_BLENDOPALPHA), c.stored) << c.equation;
        EXPECT_EQ(Call("gpu_get_blendequation").real, c.readBack) << c.equation;
    }
    // Colour and alpha equations go through the same mapping independently, and giving them
    // separately turns separate alpha on.
    Call("gpu_set_blendequation_sepalpha", {Real(3), Real(4)});
    EXPECT_EQ(Reals(Call("gpu_get_blendequation_sepalpha")), (std::vector<double>{3, 4}));
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_SEPALPHAENABLE), 1u);
}

TEST_F(GpuBuiltinsTest, FogColourWritesAndFlags) {
    Call("gpu_set_fog", {Real(1), Real(0x123456), Real(10), Real(250.5)});
    // The colour comes back with its top byte set to 0xFF, so 0x123456 reads as 0xFF123456. A
    // script comparing it with what it passed in would see a different number.
    EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{1, double(0xFF123456u), 10, 250.5}));
    // Switching fog off leaves the colour and range.
    Call("gpu_set_fog", {Array({0, 0x00FF00, 0, 100})});
    EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{0, double(0xFF123456u), 10, 250.5}));

    // The four flags are packed into one mask: the first and fourth give 1 + 8 = 9. The getter
    // unpacks them into an array of zeros and ones.
    Call("gpu_set_colourwriteenable", {Array({1, 0, 0, 1})});
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_COLORWRITEENABLE), 9u);
    EXPECT_EQ(Reals(Call("gpu_get_colourwriteenable")), (std::vector<double>{1, 0, 0, 1}));
    // Both spellings work on the same state, so a value set through one replaces what the other
    // had set.
    Call("gpu_set_colorwriteenable", {Real(0), Real(1), Real(1), Real(0)});
    EXPECT_EQ(Reals(Call("gpu_get_colorwriteenable")), (std::vector<double>{0, 1, 1, 0}));

    // Flags store 1; the enables that take a number store it as given.
    Call("gpu_set_zwriteenable", {Real(5)});
    Call("gpu_set_ztestenable", {Real(5)});
    // Both setters were given 5. Depth writing is reduced to 1, while the depth test keeps 5 in
    // the state and is only reduced to 1 by its getter. Code that reads the raw state must
    // therefore test for non-zero, not for 1.
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ZWRITEENABLE), 1u);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_ZTESTENABLE), 5u);
    EXPECT_EQ(Call("gpu_get_ztestenable").real, 1.0);
    // A valid value is set first so that the refusal of 9 can be seen to leave it alone: the
    // getter still answers 3 afterwards.
    Call("gpu_set_stencil_func", {Real(3)});
    Call("gpu_set_stencil_func", {Real(9)});
    EXPECT_EQ(LastError(), "Invalid argument cmp_func - should be one of the cmpfunc_* constants");
    EXPECT_EQ(Call("gpu_get_stencil_func").real, 3.0);
    Call("gpu_set_stencil_pass", {Real(0)});
    EXPECT_EQ(LastError(), "Invalid argument stencil_op - should be one of the stencilop_* constants");
}

// Names without the _ext suffix write every stage, those with it write one. Most settings have two
// spellings, with and without an underscore after tex, and both reach the same sampler state.
TEST_F(GpuBuiltinsTest, SamplersOnEveryStageOrOne) {
    EXPECT_EQ(Call("gpu_set_texrepeat", {Real(1)}).real, -1.0);
    EXPECT_EQ(Call("gpu_get_texrepeat").real, 1.0);
    for (int stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
        // Repeat is stored as address mode 0, so the stored number is the reverse of the flag the
        // script passes.
        EXPECT_EQ(RenderStateManager::GetSamplerState(stage, SS_ADDRESSV), 0u);
    }
    Call("gpu_set_texrepeat_ext", {Real(2), Real(0)});
    EXPECT_EQ(Call("gpu_get_texrepeat_ext", {Real(2)}).real, 0.0);
    EXPECT_EQ(Call("gpu_get_texrepeat_ext", {Real(1)}).real, 1.0);

    Call("gpu_set_texfilter", {Real(0)});
    // Filtering is set to 0 everywhere first, so a stray write of 1 would show in the snapshot. A
    // stage number that is not accepted is ignored without an error, as the empty error list at
    // the end confirms.
    const std::vector<uint32_t> before = AllStates();
    Call("gpu_set_texfilter_ext", {Real(9), Real(1)});
    EXPECT_EQ(AllStates(), before);
    Call("gpu_set_tex_filter_ext", {Real(4), Real(1)});
    EXPECT_EQ(Call("gpu_get_tex_filter_ext", {Real(4)}).real, 1.0);
    EXPECT_EQ(RenderStateManager::GetSamplerState(4, SS_MINFILTER), 1u);
    // The getter without a stage does not notice that stage 4 now differs, so its answer cannot be
    // taken as true of all stages.
    EXPECT_EQ(Call("gpu_get_texfilter").real, 0.0);

    Call("gpu_set_tex_mip_bias_ext", {Real(3), Real(-0.5)});
    // Sampler states are held as uint32_t, yet the bias must come back with its sign and fraction
    // intact.
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {Real(3)}).real, -0.5);
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {Real(8)}).real, -1.0);  // preset
    Call("gpu_set_tex_max_aniso", {Real(8)});
    Call("gpu_set_tex_max_aniso", {Real(17)});
    // An anisotropy outside 1 to 16 is written to the log rather than raised, and the earlier 8
    // stays in force.
    EXPECT_TRUE(Logged("gpu_set_tex_max_aniso() - value must be between 1 and 16"));
    EXPECT_EQ(Call("gpu_get_tex_max_aniso").real, 8.0);
    EXPECT_TRUE(errors.empty());
}

// Argument-count refusals: the message, and the preset answer.
TEST_F(GpuBuiltinsTest, CountMessages) {
    // The expected text is compared literally. Some messages name the built-in differently from
    // the registered name that was called, such as gpu_set_texmipbias_ext for
    // gpu_set_tex_mip_bias_ext. Refused getters do not share one answer either: some give 0,
    // others -1.
    struct Case {
        const char* name;
        int argc;
        const char* message;
        double answer;
    };
    const Case cases[] = {
        {"gpu_set_blendenable", 0,
         "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)", -1},
        {"gpu_set_blendmode", 2, "gpu_set_blendmode() - should be passed a single parameter", -1},
        {"gpu_set_blendmode_ext", 3, "gpu_set_blendmode_ext() - should be passed two parameters", -1},
        {"gpu_set_blendmode_ext_sepalpha", 2, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
         -1},
        {"gpu_set_fog", 1, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
         -1},
        {"gpu_set_depth", 0, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)", -1},
        {"gpu_set_stencil_ref", 2, "gpu_set_stencil_ref() - should be given a single parameter", -1},
        {"gpu_set_tex_mip_bias_ext", 1,
         "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)", -1},
        {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map", -1},
        {"gpu_get_blendmode", 1, "gpu_get_blendmode() - shouldn't take any arguments", -1},
        {"gpu_get_blendenable", 1, "gpu_get_blendenable() - shouldn't take any arguments", 0},
        {"gpu_get_zfunc", 1, "gpu_get_zfunc() - shouldn't take any arguments", 0},
        {"gpu_get_tex_mip_filter", 1, "gpu_get_texmipfilter() - shouldn't take any arguments", -1},
        {"gpu_get_tex_max_aniso_ext", 0, "gpu_get_texmaxaniso_ext() - should take stage index", -1},
        {"gpu_get_texfilter_ext", 2, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
         0},
        {"gpu_get_depth", 1, "gpu_get_depth() - shouldn't take any arguments", 0},
    };
    for (const Case& c : cases) {
        // Without the clearing, a row that raised nothing could pass on the message left by the
        // row before it.
        errors.clear();
        // The snapshot is taken per row, so a setter that stores something before it checks its
        // argument count is caught under its own name.
        const std::vector<uint32_t> before = AllStates();
        const RValue answer = Call(c.name, std::vector<RValue>(size_t(c.argc), Real(1)));
        EXPECT_EQ(LastError(), c.message) << c.name;
        EXPECT_EQ(answer.real, c.answer) << c.name;
        EXPECT_EQ(AllStates(), before) << c.name;
    }
    // A lone array passes the argument count check and is then judged by its length, with a
    // message of its own: one value is too few for the blend factors, three too few for the fog.
    Call("gpu_set_blendmode_ext", {Array({1})});
    EXPECT_EQ(LastError(), "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    Call("gpu_set_fog", {Array({1, 2, 3})});
    EXPECT_EQ(LastError(), "gpu_set_fog() - invalid array (must be 4 values)");
}

TEST_F(GpuBuiltinsTest, StateMapRoundTripsAndSetsSingleKeys) {
    // The values are chosen to differ from each other in kind: a blend mode, the fractional fog
    // start 3.25 and a fractional mip setting on one stage. All must survive the trip through the
    // map's values without rounding.
    Call("gpu_set_blendmode", {Real(1)});
    Call("gpu_set_fog", {Real(1), Real(0xFF), Real(3.25), Real(99)});
    Call("gpu_set_tex_min_mip_ext", {Real(6), Real(2.5)});
    const std::vector<uint32_t> before = AllStates();
    const RValue index = Call("gpu_get_state");
    CDS_Map* map = DsMap_FromIndex(int32_t(index.real));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 106);
    // The state is disturbed before the map is applied; otherwise the comparison would hold even
    // if gpu_set_state did nothing.
    Call("gpu_set_blendmode", {Real(3)});
    Call("gpu_set_texfilter", {Real(1)});
    Call("gpu_set_state", {index});
    EXPECT_EQ(AllStates(), before);

    // A map of one sampler key, and keys that name nothing or are no strings.
    const int32_t single = CreateDsMap(2, "maxaniso3", 8.0, static_cast<const char*>(nullptr), "unknownkey", 5.0,
                                       static_cast<const char*>(nullptr));
    // This entry has a number where the others have a name. It must be skipped like the unknown
    // string key, without an error and without changing any state.
    RValue numberKey = Real(24), value = Real(0);
    DsMap_FromIndex(single)->Add(&numberKey, &value);
    Call("gpu_set_state", {Real(single)});
    EXPECT_EQ(RenderStateManager::GetSamplerState(3, SS_MAXANISO), 8u);
    // The expected list is the old snapshot with one entry replaced, at the offset AllStates gives
    // to stage 3. The full map is applied first to return everything to that snapshot, then the
    // small map, which shows that absent keys leave their states alone.
    std::vector<uint32_t> expected = before;
    expected[size_t(RENDER_STATE_COUNT + 3 * SAMPLER_STATE_COUNT + SS_MAXANISO)] = 8;
    Call("gpu_set_state", {index});
    Call("gpu_set_state", {Real(single)});
    EXPECT_EQ(AllStates(), expected);
    EXPECT_TRUE(errors.empty());

    Call("gpu_set_state", {Real(9999)});
    EXPECT_EQ(LastError(), "gpu_set_state() - ds_map index is invalid");
    // The map made by gpu_get_state is an ordinary ds_map that lives until it is destroyed, so the
    // test has to release it along with its own.
    DestroyDsMap(int32_t(index.real), true);
    DestroyDsMap(single, true);
}

// The changes cover a blend mode, a stencil flag and a sampler of a single stage, so the pop has
// to restore render and sampler states alike. The inequality check in between proves there was
// something to restore.
TEST_F(GpuBuiltinsTest, PopStateRestoresAPushedState) {
    Call("gpu_set_blendmode", {Real(0)});
    const std::vector<uint32_t> before = AllStates();
    Call("gpu_push_state");
    Call("gpu_set_blendmode", {Real(1)});
    Call("gpu_set_stencil_enable", {Real(1)});
    Call("gpu_set_tex_mip_enable_ext", {Real(2), Real(1)});
    EXPECT_NE(AllStates(), before);
    Call("gpu_pop_state");
    EXPECT_EQ(AllStates(), before);
}

TEST_F(GpuBuiltinsTest, DepthScissorAndFlushes) {
    Call("gpu_set_depth", {Real(20000)});
    EXPECT_EQ(GR_GetDepth(), 20000.0f);
    EXPECT_EQ(Call("gpu_get_depth").real, 20000.0);

    Call("gpu_set_scissor", {Real(3), Real(4), Real(50), Real(60)});
    const RValue scissor = Call("gpu_get_scissor");
    // The test stops here if the answer is no object, since the next lines follow its object
    // pointer.
    ASSERT_EQ(scissor.kind, VALUE_OBJECT);
    EXPECT_EQ(scissor.obj->FindMemberByName("w")->real, 50.0);
    EXPECT_EQ(scissor.obj->FindMemberByName("h")->real, 60.0);
    EXPECT_EQ(GR_GetScissor().x, 3);
    // The struct read back sets the same rectangle; one lacking a member nothing.
    Call("gpu_set_scissor", {Real(0), Real(0), Real(1), Real(1)});
    Call("gpu_set_scissor", {scissor});
    EXPECT_EQ(GR_GetScissor().height, 60);
    // This struct holds only x. Its 9 would show up in the scissor if members were applied one by
    // one; the rectangle must instead be taken whole or not at all, so x stays 3.
    ZQObjectBase* partial = ZQObjectBase_Alloc(4, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    partial->AddRealByName("x", 9, 0);
    RValue partialValue{};
    RValue_InitObject(&partialValue, partial);
    Call("gpu_set_scissor", {partialValue});
    EXPECT_EQ(GR_GetScissor().x, 3);

    EXPECT_EQ(Call("draw_flush").real, 0.0);
    // The flush is told to the debugger unless the runner is quiet.
    Debug_TakeEventMessages(nullptr);
    Builtins_3D_SetQuiet(true);
    EXPECT_EQ(Call("draw_texture_flush").real, 0.0);
    EXPECT_TRUE(Debug_TakeEventMessages(nullptr).empty());
    Builtins_3D_SetQuiet(false);
    Call("draw_texture_flush");
    const std::vector<DebugEventMessage> events = Debug_TakeEventMessages(nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].category, DEBUG_EVENT_GRAPHICS);
    EXPECT_EQ(events[0].text, "Flushed all textures");
}

using LightBuiltinsTest = Builtins3DTest;

// Light 0 is never enabled, so its first element reads 0: defining a light does not switch it on.
// Light 1 is enabled by a separate call.
TEST_F(LightBuiltinsTest, DirectionalAndPointLightsReadBack) {
    Call("draw_light_define_direction", {Real(0), Real(0), Real(0), Real(2), Real(0x000080)});
    const LightTable& table = Light_Table();
    // The given direction (0, 0, 2) is brought to unit length and stored reversed in the table, as
    // (0, 0, -1). The device block holds it unreversed, as (0, 0, 1).
    EXPECT_EQ(std::vector<float>(table.direction[0], table.direction[0] + 4), (std::vector<float>{0, 0, -1, 1}));
    const D3DLight& block = GR_D3D_LightingBlock().lights[0];
    EXPECT_EQ(std::vector<float>(block.position, block.position + 3), (std::vector<float>{0, 0, 1}));
    EXPECT_NE(GR_D3D_DirtyBits() & 0x4000u, 0u);
    // The array is enabled, kind, three coordinates, range and colour, with kind 0 for a direction
    // and 1 for a point. The direction returns in the caller's sense but at unit length, so the
    // original 2 is lost.
    EXPECT_EQ(Reals(Call("draw_light_get", {Real(0)})), (std::vector<double>{0, 0, 0, 0, 1, 1, double(0xFF000080u)}));

    Call("draw_light_define_point", {Real(1), Real(10), Real(20), Real(30), Real(100), Real(0xFFFFFF)});
    Call("draw_light_enable", {Real(1), Real(1)});
    EXPECT_EQ(Reals(Call("draw_light_get", {Real(1)})),
              (std::vector<double>{1, 1, 10, 20, 30, 100, double(0xFFFFFFFFu)}));
    EXPECT_TRUE(GR_D3D_LightingBlock().lights[1].enabled);
    EXPECT_EQ(GR_D3D_LightingBlock().lights[1].range, 100.0f);

    // A zero direction leaves the light as it was.
    Call("draw_light_define_direction", {Real(1), Real(0), Real(0), Real(0), Real(0)});
    // Element 1 is the kind: it would have turned from 1 to 0 if the zero vector had redefined the
    // point light as a directional one.
    EXPECT_EQ(Reals(Call("draw_light_get", {Real(1)}))[1], 1.0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(LightBuiltinsTest, AmbientLightingAndIndexErrors) {
    // The preset is 0xFF000000, black with a full top byte. A colour that has been set comes back
    // exactly as given, without that byte.
    EXPECT_EQ(Call("draw_light_get_ambient").real, 4278190080.0);
    Call("draw_light_define_ambient", {Real(0x203040)});
    EXPECT_EQ(Call("draw_light_get_ambient").real, double(0x203040));
    // The first ambient component comes from the lowest byte of the colour: 0x40 is 64, and 64 /
    // 255 is about 0.251.
    EXPECT_FLOAT_EQ(GR_D3D_LightingBlock().ambient[0], 0x40 / 255.0f);

    Call("draw_set_lighting", {Real(1)});
    EXPECT_EQ(Call("draw_get_lighting").real, 1.0);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_LIGHTING), 1u);
    Call("draw_set_lighting", {Real(0)});
    EXPECT_EQ(Call("draw_get_lighting").real, 0.0);

    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // The indices 8 and -1 lie just outside both ends of the range. The direction row passes a
    // non-zero vector, so the zero-direction case cannot be what stops the call.
    const Case cases[] = {
        {"draw_light_enable", {Real(8), Real(1)}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_define_point", {Real(-1), Real(0), Real(0), Real(0), Real(1), Real(0)},
         "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_define_direction", {Real(8), Real(1), Real(0), Real(0), Real(0)},
         "Light index out of range - must be between 0 and 7 (inclusive)"},
        {"draw_light_get", {Real(8)}, "draw_light_get() - light index out of range"},
        {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
    };
    for (const Case& c : cases) {
        errors.clear();
        Call(c.name, c.args);
        EXPECT_EQ(LastError(), c.message) << c.name;
    }
}

}  // namespace
