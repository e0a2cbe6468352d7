// The controller's Draw GUI as the null graphics device records it, in the
// real runner on the game's data: per kind, the uniforms its shader receives
// at a given progress (with the conversions), the pictures bound and the
// sampler states; the request frame's fallbacks; "pixel_blur" turning to the
// live picture at P = 0.499995; an unknown kind; a GUI size change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "tests/game/code/transition_fixture.h"


namespace transition_draw_test {

using transition_fixture::kOtherRoom;
using transition_fixture::kStartRoom;
using transition_fixture::TransitionRun;

constexpr double kPi = 3.141592653589793;

struct Expect {
    const char* uniform;
    std::vector<double> values;  // floats, or one integer for an int uniform
    bool integer = false;
};

// Where the pictures bound to a sampler come from (None: no surface).
enum class Bound { Live, Capture, None };

struct SamplerExpect {
    const char* sampler;
    Bound picture;
    bool linear = false;
    bool repeat = false;
};

class TransitionDraw : public TransitionRun {
protected:
    const ShaderObject* Object(int32_t shader) {
        const ShaderEntry* entry = Shader_Get(shader);
        return entry ? Shader_GetObject(entry->objectIndex) : nullptr;
    }
    uint64_t PixelShaderOf(int32_t shader) {
        const ShaderObject* object = Object(shader);
        return object ? NullGfxDevice::IdOf(object->pixelShader.get()) : 0;
    }
    // The draws of the frame made through the shader.
    std::vector<NullGfxDraw> DrawsWith(int32_t shader) {
        std::vector<NullGfxDraw> out;
        for (const NullGfxDraw& draw : Device()->Draws()) {
            if (draw.pixelShader == PixelShaderOf(shader)) out.push_back(draw);
        }
        return out;
    }
    int32_t SamplerUnit(int32_t shader, const char* name) {
        for (const ShaderSampler& sampler : Object(shader)->samplers) {
            if (sampler.name == name && sampler.stage == 1) return sampler.reg;
        }
        return -1;
    }
    // The uniform's bytes in the draw's pixel-stage constants (empty when
    // the shader has none of that name).
    std::vector<uint8_t> UniformBytes(const NullGfxDraw& draw, int32_t shader, const char* name) {
        const ShaderObject* object = Object(shader);
        for (const ShaderUniform& uniform : object->uniforms) {
            if (uniform.name != name) continue;
            const ShaderConstantBuffer& buffer = object->constantBuffers[size_t(uniform.buffer)];
            const std::vector<uint8_t>& bytes =
                buffer.stage == 1 ? draw.psConstants[buffer.slot] : draw.vsConstants[buffer.slot];
            if (uniform.offset + uniform.size > bytes.size()) return {};
            return std::vector<uint8_t>(bytes.begin() + uniform.offset, bytes.begin() + uniform.offset + uniform.size);
        }
        return {};
    }
    void CheckDraw(const NullGfxDraw& draw, int32_t shader, const std::vector<Expect>& uniforms,
                   const std::vector<SamplerExpect>& samplers, uint64_t capture) {
        for (const Expect& e : uniforms) {
            const std::vector<uint8_t> bytes = UniformBytes(draw, shader, e.uniform);
            ASSERT_GE(bytes.size(), e.values.size() * 4) << e.uniform;
            for (size_t i = 0; i < e.values.size(); ++i) {
                if (e.integer) {
                    int32_t v = 0;
                    std::memcpy(&v, bytes.data() + i * 4, 4);
                    EXPECT_EQ(v, int32_t(e.values[i])) << e.uniform;
                } else {
                    float v = 0;
                    std::memcpy(&v, bytes.data() + i * 4, 4);
                    EXPECT_FLOAT_EQ(v, float(e.values[i])) << e.uniform << "[" << i << "]";
                }
            }
        }
        for (const SamplerExpect& s : samplers) {
            const int32_t unit = SamplerUnit(shader, s.sampler);
            ASSERT_GE(unit, 0) << s.sampler;
            ASSERT_LT(unit, 8) << s.sampler;
            const uint64_t bound = draw.textures[unit];
            switch (s.picture) {
            case Bound::Live:
                EXPECT_NE(bound, 0u) << s.sampler;
                EXPECT_NE(bound, capture) << s.sampler;
                break;
            case Bound::Capture:
                EXPECT_EQ(bound, capture) << s.sampler;
                break;
            case Bound::None:  // the runner's stand-in for no texture, never a picture
                EXPECT_NE(bound, capture) << s.sampler;
                break;
            }
            if (s.linear) {
                EXPECT_NE(draw.samplers[unit].filter, GFX_FILTER_MIN_MAG_MIP_POINT) << s.sampler;
            }
            if (s.repeat) {
                EXPECT_EQ(draw.samplers[unit].addressU, GfxTextureAddress::Wrap) << s.sampler;
            }
        }
    }
    // Runs into the target room with the blend held at progress p (fade
    // speed 0) and records the next frame.
    void HoldAt(const char* kind, double p, std::initializer_list<std::pair<const char*, vnl::Value>> extra = {}) {
        vnl::Value params = Params({{"progress", p}, {"fade_speed", 0}});
        for (const auto& [name, value] : extra) Call(vnl_fn_struct_set, {params, name, value});
        RequestInUpdate(RoomRef(kOtherRoom), kind, 100, params);
        ASSERT_EQ(harness_.StepFrames(2), 2);
        ASSERT_EQ(Room(), kOtherRoom);
        Device()->ClearRecord();
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
    // The capture's texture as bound for the base texture of the kind's draw.
    uint64_t BaseTexture(const NullGfxDraw& draw, int32_t shader) {
        const int32_t unit = SamplerUnit(shader, "vn_BaseTexture");
        return unit >= 0 && unit < 8 ? draw.textures[unit] : 0;
    }
    void Finish() {
        Set("fade_speed", 1);
        ASSERT_GT(FramesUntilEnded(5), 0);
        Call(vnl_fn_room_goto, {RoomRef(kStartRoom)});
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
};

TEST_F(TransitionDraw, EachKindFeedsItsShaderFromProgressTheGuiSizeAndItsParameters) {
    const double w = 720, h = 405;
    const struct {
        const char* kind;
        int32_t shader;
        std::initializer_list<std::pair<const char*, vnl::Value>> params;
        std::vector<Expect> uniforms;
        std::vector<SamplerExpect> samplers;
    } cases[] = {
        {"wave", 83, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_pixel_size", {30}}, {"u_mode", {0}},
          {"u_angle", {kPi}}, {"u_enable_aberration", {1}}, {"u_water_distort", {5}}, {"u_lens_strength", {0.05}},
          {"u_splash_type", {1}}, {"u_glow_color", {0.1, 0.45, 0.9}}},
         {{"u_texture_new", Bound::Live}}},
        {"ink", 49, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_mode", {3}}, {"u_angle", {45}}, {"u_ink_scale", {5.5}},
          {"u_ink_color", {0.5, 10, 10, 1}}},
         {}},
        {"pixel_blur", 67, {{"blur_dir", 2}},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_direction", {2}}, {"u_max_pixel_size", {10}},
          {"u_max_blur_amount", {0.05}}, {"u_flash_intensity", {0.1}}, {"u_flash_color", {1, 1, 1}},
          {"u_rgb_split", {0.1}}},
         {}},
        {"shards", 34, {{"p_crystal_mode", 2}},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_mode", {2}}, {"u_angle", {45}},
          {"u_crystal_type", {0}}, {"u_crystal_scale", {10}}, {"u_refract_power", {0.2}}, {"u_border_glow", {0.5}},
          {"u_strip_width", {0.1}}, {"u_crystal_color", {0.1, 1.7, 1.3}}},
         {{"u_tex_new_room", Bound::Live}}},
        {"dither_wave", 36, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_wave_width", {0.2}}, {"u_glow_power", {0.1}},
          {"u_dither_scale", {10}}, {"u_dither_pattern", {2}}, {"u_wave_mode", {0}}, {"u_wave_angle", {kPi}},
          {"u_glow_color", {1, 0, 0}}},
         {{"u_texture_new", Bound::Live}}},
        {"black_hole", 25, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_center", {360, 202.5}}, {"u_force", {1}},
          {"u_swirl", {10}}, {"u_color_plasma", {1, 1, 1, 1}}},
         {{"u_texture_new", Bound::Live}}},
        {"blizzard", 26, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_wind_angle", {kPi / 4}}, {"u_density", {1.4}},
          {"u_flake_scale", {1}}, {"u_whiteout_power", {0}}, {"u_snow_color", {0, 0.5, 0.5}},
          {"u_crossfade_width", {0.7}}},
         {{"u_new_room", Bound::Live, /*linear=*/true}}},
        {"portal", 69, {{"portal_move_type", 2}, {"portal_move_angle", 180}},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_movement_type", {2}, true},
          {"u_movement_angle", {kPi}}, {"u_color_edge", {0, 0, 0, 2}}, {"u_color_inner", {1, 1, 1.1, 1}}},
         {{"u_texture_new", Bound::Live}, {"u_noise_texture", Bound::Live, false, /*repeat=*/true}}},
    };
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    Call(vnl_fn_display_set_gui_size, {w, h});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        HoldAt(c.kind, 0.25, c.params);
        const std::vector<NullGfxDraw> draws = DrawsWith(c.shader);
        ASSERT_EQ(draws.size(), 1u);
        const uint64_t capture = BaseTexture(draws[0], c.shader);
        EXPECT_NE(capture, 0u);
        CheckDraw(draws[0], c.shader, c.uniforms, c.samplers, capture);
        // The time uniform, where there is one, is current_time in seconds.
        const std::vector<uint8_t> time = UniformBytes(draws[0], c.shader, "u_time");
        if (!time.empty()) {
            float t = -1;
            std::memcpy(&t, time.data(), 4);
            EXPECT_GE(t, 0.0f);
        }
        Finish();
    }
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

TEST_F(TransitionDraw, TheRequestFrameDrawsTheCapturePlainlyOrWithoutASecondPicture) {
    const struct {
        const char* kind;
        int32_t shader;
        bool plain;  // fallback: the capture without a shader, depth left off
        std::vector<SamplerExpect> samplers;
    } cases[] = {
        {"wave", 83, false, {{"u_texture_new", Bound::None}}},
        {"portal", 69, false, {{"u_texture_new", Bound::None}}},
        {"shards", 34, false, {{"u_tex_new_room", Bound::Capture}}},
        {"ink", 49, false, {}},
        {"pixel_blur", 67, false, {}},
        {"dither_wave", 36, true, {}},
        {"black_hole", 25, true, {}},
        {"blizzard", 26, true, {}},
    };
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        RequestInUpdate(RoomRef(kOtherRoom), c.kind, 10);
        Call(vnl_fn_gpu_set_ztestenable, {true});
        Call(vnl_fn_gpu_set_zwriteenable, {true});
        Device()->ClearRecord();
        ASSERT_EQ(harness_.StepFrames(1), 1);
        ASSERT_EQ(Room(), kStartRoom);
        const std::vector<NullGfxDraw> draws = DrawsWith(c.shader);
        EXPECT_EQ(draws.size(), c.plain ? 0u : 1u);
        if (!draws.empty()) {
            const uint64_t capture = BaseTexture(draws[0], c.shader);
            CheckDraw(draws[0], c.shader, {{"u_progress", {0}}}, c.samplers, capture);
        }
        EXPECT_NE(Call(vnl_fn_gpu_get_ztestenable, {}).Bool(), c.plain);
        EXPECT_NE(Call(vnl_fn_gpu_get_zwriteenable, {}).Bool(), c.plain);
        ASSERT_GT(FramesUntilEnded(20), 0);
        Call(vnl_fn_room_goto, {RoomRef(kStartRoom)});
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
}

TEST_F(TransitionDraw, PixelBlurDrawsTheLivePictureFromHalfWayUnderTheRuntimesComparison) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    const struct {
        double p;
        bool live;
    } cases[] = {{0.49, false}, {0.499995, true}, {0.5, true}, {0.9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        HoldAt("pixel_blur", c.p);
        const std::vector<NullGfxDraw> blur = DrawsWith(67);
        ASSERT_EQ(blur.size(), 1u);
        // The live picture is what "wave" binds as its second picture.
        Set("type", "wave");
        Device()->ClearRecord();
        ASSERT_EQ(harness_.StepFrames(1), 1);
        const std::vector<NullGfxDraw> wave = DrawsWith(83);
        ASSERT_EQ(wave.size(), 1u);
        const uint64_t live = wave[0].textures[SamplerUnit(83, "u_texture_new")];
        const uint64_t capture = BaseTexture(wave[0], 83);
        EXPECT_EQ(BaseTexture(blur[0], 67), c.live ? live : capture);
        Finish();
    }
}

TEST_F(TransitionDraw, AnUnknownKindDrawsNothingAndAGuiResizeRemakesOnlyTheLivePicture) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    Call(vnl_fn_display_set_gui_size, {720, 405});
    RequestInUpdate(RoomRef(kOtherRoom), "Wave", 10);
    ASSERT_EQ(harness_.StepFrames(3), 3);
    for (int32_t shader : {83, 49, 67, 34, 36, 25, 26, 69}) EXPECT_TRUE(DrawsWith(shader).empty()) << shader;
    EXPECT_TRUE(Call(vnl_fn_surface_exists, {Get("surf_live")}).Bool());

    Set("type", "wave");
    Call(vnl_fn_display_set_gui_size, {1920, 1080});
    Device()->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Get("live_w").Real(), 1920);
    EXPECT_EQ(Get("live_h").Real(), 1080);
    EXPECT_EQ(Call(vnl_fn_surface_get_width, {Get("surf_live")}).Real(), 1920);
    EXPECT_EQ(Call(vnl_fn_surface_get_width, {Get("surf_screenshot")}).Real(), 720);
    EXPECT_EQ(Call(vnl_fn_surface_get_height, {Get("surf_screenshot")}).Real(), 405);
    const std::vector<NullGfxDraw> draws = DrawsWith(83);
    ASSERT_EQ(draws.size(), 1u);
    CheckDraw(draws[0], 83, {{"u_resolution", {1920, 1080}}}, {{"u_texture_new", Bound::Live}},
              BaseTexture(draws[0], 83));
    EXPECT_EQ(Occurrences("Free surface"), 1) << "the old live picture";
}

// A uniform handle the shader does not know (-1) is passed on and ignored;
// the drawing goes on.
TEST_F(TransitionDraw, AHandleOfMinusOneIsIgnoredAndTheKindStillDraws) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    HoldAt("ink", 0.5, {{"u_ink_scale", -1}, {"u_ink_color", -1}});
    EXPECT_EQ(DrawsWith(49).size(), 1u);
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

}  // namespace transition_draw_test
