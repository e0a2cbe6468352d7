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

#include "game/transition/transition_kinds.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "tests/game/code/transition_fixture.h"


namespace transition_draw_test {

// Used by the spiral and portal test, which reads the repeat flag back for a sampler handle held
// by the controller.
VNL_FUNC(gpu_get_texrepeat_ext);

using transition_fixture::kOtherRoom;
using transition_fixture::kStartRoom;
using transition_fixture::TransitionRun;

constexpr double kPi = 3.141592653589793;

// Rows fill this by position, so the field order matters: {"u_movement_type", {2}, true} is an
// integer check, while {"u_mode", {5}, false, true} is an unsent check. Components are read as
// consecutive four-byte values, and a uniform longer than the list is compared only over its
// leading part.
struct Expect {
    const char* uniform;
    std::vector<double> values;  // floats, or one integer for an int uniform
    // Chooses how the four bytes are read back. It must match the type the shader declares,
    // because the bit pattern of integer 2 read as a float is a tiny number near zero, not 2.
    bool integer = false;
    // Takes precedence over integer: the bytes are compared as floats, and one differing component
    // is enough to pass.
    bool unsent = false;  // the uniform does not hold these values: not sent
};

// Where the pictures bound to a sampler come from (None: no surface;
// Sprite: frame 0 of the sprite given; NotSprite: anything but that).
enum class Bound { Live, Capture, None, Sprite, NotSprite };

// The flags linear and repeat work one way: true demands the state, false checks nothing. A row
// that must prove repeat is off needs a separate query, as the spiral test makes.
struct SamplerExpect {
    const char* sampler;
    Bound picture;
    bool linear = false;
    bool repeat = false;
    // Asset index read for Sprite and NotSprite only; the other kinds of picture ignore it.
    int32_t sprite = -1;
};

// Tests run a case in a fixed order: HoldAt freezes the blend and records one frame, DrawsWith
// copies out the draws to look at, CheckDraw compares them, and Finish brings the game back to the
// start room for the next case. CaptureAndLive replaces the device's record, so it belongs after
// the copies are taken.
class TransitionDraw : public TransitionRun {
protected:
    // A shader index leads to a table entry, which in turn names the object holding the reflection
    // data (uniforms, samplers, constant buffers) that the other helpers search.
    const ShaderObject* Object(int32_t shader) {
        const ShaderEntry* entry = Shader_Get(shader);
        return entry ? Shader_GetObject(entry->objectIndex) : nullptr;
    }
    // Draws are matched to shaders by this id, since a recorded draw carries the id of its pixel
    // shader and not the shader's index. An index with no object gives 0.
    uint64_t PixelShaderOf(int32_t shader) {
        const ShaderObject* object = Object(shader);
        return object ? NullGfxDevice::IdOf(object->pixelShader.get()) : 0;
    }
    // The draws of the frame made through the shader.
    std::vector<NullGfxDraw> DrawsWith(int32_t shader) {
        std::vector<NullGfxDraw> out;
        for (const NullGfxDraw& draw : Device()->Draws()) {
            // Kinds that share a shader cannot be told apart here: "page_flip" and "page_peel"
            // both answer to 64. The result holds copies in drawing order, so it stays valid after
            // the record is cleared.
            if (draw.pixelShader == PixelShaderOf(shader)) out.push_back(draw);
        }
        return out;
    }
    int32_t SamplerUnit(int32_t shader, const char* name) {
        // The register found is the index into a draw's textures and samplers arrays. Only stage
        // 1, the pixel stage, counts, so a vertex-stage sampler of the same name is passed over;
        // -1 means there is none.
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
            // A uniform names its buffer by position in constantBuffers, and that buffer tells the
            // stage and slot under which the draw recorded its bytes. A slot number means
            // something only together with its stage, hence the choice between the two arrays.
            const ShaderConstantBuffer& buffer = object->constantBuffers[size_t(uniform.buffer)];
            const std::vector<uint8_t>& bytes =
                buffer.stage == 1 ? draw.psConstants[buffer.slot] : draw.vsConstants[buffer.slot];
            // A buffer recorded shorter than the uniform's end also yields an empty result.
            // CheckDraw then fails on its size check instead of reading past the end. With offset
            // 16 and size 8, the buffer must hold at least 24 bytes.
            if (uniform.offset + uniform.size > bytes.size()) return {};
            return std::vector<uint8_t>(bytes.begin() + uniform.offset, bytes.begin() + uniform.offset + uniform.size);
        }
        return {};
    }
    // The device texture of frame 0 of a sprite.
    uint64_t SpriteTexture(int32_t sprite) {
        // Asks through the script function, so the handle is the one game code would get for the
        // same sprite, and then resolves its raw 64 bits to the runner's texture.
        const vnl::Value value = Call(vnl_fn_sprite_get_texture, {game::AssetRef(game::AssetType::Sprite, sprite), 0});
        // A texture value: the handle of the sprite frame's page entry.
        const GPUTexture* texture = GR_Texture_GetD3D(Texture_IdFromValue(value.Raw()->v64));
        // Gives 0 while the sprite has no device texture, which is why CheckDraw tests for 0
        // before it compares: two missing textures would otherwise count as a match.
        return texture && texture->d3d ? NullGfxDevice::IdOf(texture->d3d->texture.get()) : 0;
    }
    // The captured and the live picture as "wave" binds them, in a frame run
    // for that (the kind is set back after).
    std::pair<uint64_t, uint64_t> CaptureAndLive() {
        // Works only while HoldAt keeps the event frozen, since it runs one more frame and expects
        // both pictures to be there still. "wave" serves because its shader takes the capture as
        // base texture and the live picture as u_texture_new, so a single draw reveals both ids.
        const std::string kind = Get("type").Text();
        Set("type", "wave");
        // Drops the draws of the kind under test, so callers must already hold their own copies.
        Device()->ClearRecord();
        // EXPECT and not ASSERT: GoogleTest's fatal checks return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(harness_.StepFrames(1), 1);
        // Restored before the draws are examined, so that the early return below also leaves the
        // controller on its own kind.
        Set("type", kind.c_str());
        const std::vector<NullGfxDraw> wave = DrawsWith(83);
        if (wave.size() != 1) return {0, 0};
        return {BaseTexture(wave[0], 83), wave[0].textures[SamplerUnit(83, "u_texture_new")]};
    }
    // A failed ASSERT in here leaves only this function; the calling test goes on to its next
    // step. The capture id is what the sampler rows are judged against. Mostly it is the draw's
    // own base texture, but "page_peel", whose base is the live picture, has to pass the real one.
    void CheckDraw(const NullGfxDraw& draw, int32_t shader, const std::vector<Expect>& uniforms,
                   const std::vector<SamplerExpect>& samplers, uint64_t capture) {
        for (const Expect& e : uniforms) {
            const std::vector<uint8_t> bytes = UniformBytes(draw, shader, e.uniform);
            // Four bytes per expected component, so {w, h} needs at least 8. An unknown uniform
            // name arrives as an empty vector and is reported here.
            ASSERT_GE(bytes.size(), e.values.size() * 4) << e.uniform;
            if (e.unsent) {
                std::vector<float> now(e.values.size());
                std::memcpy(now.data(), bytes.data(), now.size() * 4);
                bool same = true;
                // Exact equality is right here: had the value been sent, it would have gone
                // through the same narrowing to float. Expecting 5 as unsent passes with 3 in the
                // buffer and fails with 5.
                for (size_t i = 0; i < now.size(); ++i) same = same && now[i] == float(e.values[i]);
                EXPECT_FALSE(same) << e.uniform << " was sent";
                continue;
            }
            for (size_t i = 0; i < e.values.size(); ++i) {
                if (e.integer) {
                    int32_t v = 0;
                    // Copied out byte by byte, because the vector gives no promise of alignment or
                    // type for an int32_t or float read in place.
                    std::memcpy(&v, bytes.data() + i * 4, 4);
                    EXPECT_EQ(v, int32_t(e.values[i])) << e.uniform;
                } else {
                    float v = 0;
                    std::memcpy(&v, bytes.data() + i * 4, 4);
                    // Allows a few units in the last place. Expected angles such as 33 * kPi / 180
                    // are worked out here in double and rounded once, which may differ in the
                    // final bits from the value that was sent.
                    EXPECT_FLOAT_EQ(v, float(e.values[i])) << e.uniform << "[" << i << "]";
                }
            }
        }
        for (const SamplerExpect& s : samplers) {
            const int32_t unit = SamplerUnit(shader, s.sampler);
            // Both bounds guard the array accesses below: -1 stands for a sampler the shader
            // lacks, and only units 0 to 7 are looked up.
            ASSERT_GE(unit, 0) << s.sampler;
            ASSERT_LT(unit, 8) << s.sampler;
            const uint64_t bound = draw.textures[unit];
            switch (s.picture) {
            case Bound::Live:
                // Live is proved by exclusion: something is bound and it is not the capture. That
                // also suits the noise picture of "portal", which is neither of the two room
                // pictures. Tests that need the exact live picture compare ids from
                // CaptureAndLive.
                EXPECT_NE(bound, 0u) << s.sampler;
                EXPECT_NE(bound, capture) << s.sampler;
                break;
            case Bound::Capture:
                EXPECT_EQ(bound, capture) << s.sampler;
                break;
            case Bound::None:  // the runner's stand-in for no texture, never a picture
                EXPECT_NE(bound, capture) << s.sampler;
                break;
            case Bound::Sprite:
                EXPECT_NE(SpriteTexture(s.sprite), 0u) << s.sampler;
                EXPECT_EQ(bound, SpriteTexture(s.sprite)) << s.sampler;
                break;
            case Bound::NotSprite:
                EXPECT_NE(bound, SpriteTexture(s.sprite)) << s.sampler;
                break;
            }
            if (s.linear) {
                // Any filter other than point sampling in all three of minification, magnification
                // and mip passes.
                EXPECT_NE(draw.samplers[unit].filter, GFX_FILTER_MIN_MAG_MIP_POINT) << s.sampler;
            }
            if (s.repeat) {
                // Only the horizontal direction is looked at.
                EXPECT_EQ(draw.samplers[unit].addressU, GfxTextureAddress::Wrap) << s.sampler;
            }
        }
    }
    // Runs into the target room with the blend held at progress p (fade
    // speed 0) and records the next frame.
    void HoldAt(const char* kind, double p, std::initializer_list<std::pair<const char*, vnl::Value>> extra = {}) {
        // With a fade speed of 0 the progress given here stays put, so the recorded frame and any
        // later one see the same p. Values in extra are written afterwards and would win over
        // these two on a name clash.
        vnl::Value params = Params({{"progress", p}, {"fade_speed", 0}});
        for (const auto& [name, value] : extra) Call(vnl_fn_struct_set, {params, name, value});
        RequestInUpdate(RoomRef(kOtherRoom), kind, 100, params);
        // Two frames are needed: the request frame still ends in the start room, and the room has
        // changed by the end of the next.
        ASSERT_EQ(harness_.StepFrames(2), 2);
        ASSERT_EQ(Room(), kOtherRoom);
        // Leaves the record with the draws of the one frame that follows, without those of the
        // request frame or the room change.
        Device()->ClearRecord();
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
    // The capture's texture as bound for the base texture of the kind's draw.
    uint64_t BaseTexture(const NullGfxDraw& draw, int32_t shader) {
        // Returns 0 instead of failing when the shader has no such sampler, so a caller that
        // relies on the id has to check it, as the first test does.
        const int32_t unit = SamplerUnit(shader, "vn_BaseTexture");
        return unit >= 0 && unit < 8 ? draw.textures[unit] : 0;
    }
    void Finish() {
        // Lets the frozen blend run on to its end. Without this the event would hold its progress
        // forever and the next case would begin with the old one still active.
        Set("fade_speed", 1);
        ASSERT_GT(FramesUntilEnded(5), 0);
        // The next HoldAt checks that it arrived in the other room, which proves something only if
        // it set out from the start room. The extra frame lets the room change take place.
        Call(vnl_fn_room_goto, {RoomRef(kStartRoom)});
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
};

// Each kind is frozen at a quarter of its progress and its one draw compared with a table row.
// Parameters left out of a row take the kind's own defaults, so most rows pin those defaults as
// well as the conversions applied on the way to the shader.
TEST_F(TransitionDraw, EachKindFeedsItsShaderFromProgressTheGuiSizeAndItsParameters) {
    // Chosen so that values derived from the size are visible: the centre of "black_hole" is
    // expected at 360, 202.5, half of each side, whereas "shatter" and "zoom_blur" keep centres of
    // 0.5 whatever the size.
    const double w = 720, h = 405;
    const struct {
        const char* kind;
        int32_t shader;
        // The list does not own its pairs. Their storage lives as long as cases because every row
        // is initialised with braces in place; building a row in a helper function would leave it
        // dangling.
        std::initializer_list<std::pair<const char*, vnl::Value>> params;
        // Conversions differ by kind, so an angle must not be assumed to be in radians: "portal"
        // turns 180 into pi and "shredder_snap" 90 into pi / 2, but "laser" passes 30 unchanged
        // and "organic_roots" sends it as -30. For "neon_zatvor" a count of 2 arrives as 3, while
        // 5 stays 5.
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
        {"shatter", 74, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_grid", {1, 5}}, {"u_epicenter", {0.5, 0.5}},
          {"u_physics", {1.4, 5.5, 1}}, {"u_angles", {kPi / 2, kPi * 1.5}}, {"u_crack_width", {0.003}},
          {"u_highlight", {0.8, 0.9, 1}}},
         {}},
        {"spiral", 79, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_base_color", {0, 0.6, 0.8, 1}},
          {"u_edge_color", {1, 1, 1, 1}}, {"u_wave_width", {0.5}}, {"u_turns", {3}}, {"u_side_distort", {0.03}},
          {"u_angle_factor", {2}}, {"u_use_texture_noise", {0}}},
         {{"u_noise_tex", Bound::NotSprite, false, false, 179}}},
        {"fire_vortex", 39, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_vortex_mode", {0}}, {"u_angle", {kPi / 4}},
          {"u_trail_length", {0.3}}, {"u_fire_scale", {5}}, {"u_fire_speed", {0.1}}, {"u_haze_strength", {0.8}},
          {"u_char_width", {0.01}}, {"u_color_core", {3, 2.5, 1.5}}, {"u_color_mid", {1.6, 0.5, 0}},
          {"u_color_edge", {0.2, 0.1, 0.8}}},
         {}},
        {"matrix", 55, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_grid_scale", {30}}, {"u_trail_length", {1}},
          {"u_matrix_color", {0.1, 0.5, 0}}, {"u_glow_color", {1, 1, 1}}, {"u_bg_fade_color", {0, 0, 0}},
          {"u_direction", {2}}},
         {{"u_font_atlas", Bound::Sprite, false, false, 137}}},
        {"glitch", 42, {{"p_glitch_dir", 0}},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_direction", {0}}},
         {}},
        {"classic_fade", 32, {}, {{"u_progress", {0.25}}, {"u_mod_type", {2}}}, {}},
        {"laser", 52, {{"p_laser_angle", 30}},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_angle", {30}}, {"u_laser_color", {1.5, 0.5, 1.1}},
          {"u_shape_mode", {0}}, {"u_glow_intensity", {2}}, {"u_glow_pos", {0}}, {"u_direction", {0}}},
         {}},
        {"zoom_blur", 57, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_max_blur", {0.1}}, {"u_zoom_power", {0.2}},
          {"u_blur_center", {0.5, 0.5}}},
         {}},
        // Overriding a parameter of "page_flip" leaves "page_peel" unchanged
        // (its run is a test of its own).
        {"page_flip", 64, {{"p_page_start_corner", 3}},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_corner", {3}}, {"u_pattern", {7}},
          {"u_pattern_scale", {5}}, {"u_back_color_1", {0, 0, 0}}, {"u_back_color_2", {0, 0, 0}},
          {"u_shadow_back_w", {0.7}}, {"u_shadow_back_a", {1}}, {"u_shadow_front_w", {0.2}},
          {"u_shadow_front_a", {0.35}}},
         {{"u_texture_new", Bound::Live}}},
        {"cinema_bokeh", 31, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_max_radius", {55}}, {"u_threshold", {0.5}},
          {"u_boost", {0.5}}, {"u_distortion", {7.7}}, {"u_bias", {0.2}}, {"u_flash_brightness", {0.1}},
          {"u_flash_color", {1, 1, 1}}, {"u_lens_phase_1", {0}}},
         {{"u_texture_new", Bound::Live}}},
        // Counts as true above 0.5 only.
        {"cinema_bokeh", 31, {{"p_bokeh_lens_phase_1", 0.5}}, {{"u_lens_phase_1", {0}}}, {}},
        {"cinema_bokeh", 31, {{"p_bokeh_lens_phase_1", 0.7}}, {{"u_lens_phase_1", {1}}}, {}},
        {"hollow_purple", 46, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_shake_strength", {0.25}}, {"u_orbit_speed", {5}},
          {"u_distort", {0.15}}, {"u_wave_width", {0.2}}, {"u_ball_size", {0.3}}, {"u_color_a", {0.9, 0.1, 0.3}},
          {"u_color_b", {0.2, 0.4, 0.9}}, {"u_color_merge", {0.7, 0.4, 0.9}}, {"u_orbit_count", {5}},
          {"u_orbit_size", {0.05}}, {"u_orbit_radius", {0.25}}, {"u_spiral_mode", {0}}, {"u_spiral_turns", {1.5}},
          {"u_trail_width", {1}}, {"u_fog_density", {1}}, {"u_noise_ball_params", {2.1, 0.5, 1.5}},
          {"u_noise_fog_params", {1.4, 1, 1.1}}},
         {{"u_noise_tex", Bound::Sprite, /*linear=*/true, /*repeat=*/true, 179}, {"u_new_room", Bound::Live}}},
        {"fire_tornado", 38, {}, {{"u_progress", {0.25}}, {"iResolution", {w, h}}},
         {{"u_texture_new", Bound::Live, /*linear=*/true}}},
        {"plasma_lightning", 68, {},
         {{"u_progress", {0.25}}, {"iResolution", {w, h}}, {"u_mode", {2}}, {"u_angle", {kPi / 4}},
          {"u_color", {1.15, 0.55, 1}}},
         {{"u_new_room", Bound::Live}}},
        {"neon_zatvor", 59, {{"p_zatvor_count", 2}},
         {{"u_progress", {0.25}}, {"iResolution", {w, h}}, {"u_count", {3}}, {"u_spin", {33 * kPi / 180}},
          {"u_color", {0.1, 0.45, 0.3}}, {"u_metal_color", {0.3, 0, 0.1}}},
         {{"u_new_room", Bound::Live}}},
        {"neon_zatvor", 59, {{"p_zatvor_count", 5}}, {{"u_count", {5}}}, {}},
        {"neon_gate", 58, {},
         {{"u_progress", {0.25}}, {"iResolution", {w, h}}, {"u_blades_num", {7}}, {"u_metal_color", {0.1, 0.3, 0.1}},
          {"u_plate_grooves", {5}}, {"u_max_delay", {0.35}}, {"u_phase_timings", {0.42, 0.58}},
          {"u_mech_steps", {4, 3}}, {"u_neon_power", {1}}, {"u_smoke_power", {1}}, {"u_neon_mode", {0}},
          {"u_neon_color", {1, 1, 1}}},
         {{"u_new_room", Bound::Live}}},
        {"hole", 45, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_color_wall1", {0, 0, 0.1}},
          {"u_color_edges", {0.1, 0, 0}}, {"u_color_glow", {0.3, 0, 0}}, {"u_color_bg", {1, 1, 1}},
          {"u_params", {1.5, 4.5}}, {"u_phases", {0.2, 0.8}}, {"u_styles", {5, 0}}},
         {{"u_tex_live", Bound::Live}}},
        {"organic_roots", 63, {{"p_roots_angle", 30}},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_mode", {0}}, {"u_angle", {-30}}, {"u_scale", {10}},
          {"u_distort", {1.5}}, {"u_color", {0.03, 0.2, 0.03}}, {"u_glow", {0.3, 0, 0}}},
         {{"u_new_room", Bound::Live}}},
        {"crt_collapse", 33, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_scanline_intensity", {0.25}},
          {"u_aberration", {0.1}}, {"u_bend", {0.22}}},
         {{"u_texture_new", Bound::Live}}},
        {"shredder_snap", 75, {{"p_shredder_angle", 90}},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_wind_strength", {0.35}}, {"u_mode", {0}},
          {"u_angle", {kPi / 2}}, {"u_num_strips", {35}}},
         {{"u_texture_new", Bound::Live}}},
        {"gears_mesh", 41, {},
         {{"u_progress", {0.25}}, {"u_resolution", {w, h}}, {"u_mode", {0}}, {"u_teeth_count", {20}},
          {"u_metal_color", {0.4, 0.1, 0.1}}, {"u_metal_dark", {0, 0, 0}}, {"u_echo_width", {0.5}},
          {"u_body_style", {2}}, {"u_use_custom_texture", {1}}, {"u_heat_intensity", {0.5}},
          {"u_heat_radius", {1}}, {"u_texture_scale", {2}}},
         {{"u_texture_metal", Bound::Sprite, false, false, 151}, {"u_texture_new", Bound::Live}}},
    };
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    // Set before the first request, because the u_resolution rows expect exactly this size.
    Call(vnl_fn_display_set_gui_size, {w, h});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        HoldAt(c.kind, 0.25, c.params);
        const std::vector<NullGfxDraw> draws = DrawsWith(c.shader);
        // Exactly one draw, so a kind that drew its picture twice or fell back to a plain draw
        // fails here, before draws[0] is touched.
        ASSERT_EQ(draws.size(), 1u);
        // Taken from the draw itself, so in this test a Live row means "not the same picture as
        // the base texture". Zero is ruled out next, since with nothing bound that comparison
        // would say little.
        const uint64_t capture = BaseTexture(draws[0], c.shader);
        EXPECT_NE(capture, 0u);
        CheckDraw(draws[0], c.shader, c.uniforms, c.samplers, capture);
        // The time uniform, where there is one, is current_time in seconds.
        std::vector<uint8_t> time = UniformBytes(draws[0], c.shader, "u_time");
        // Some shaders call their clock iTime. If neither name exists the vector stays empty and
        // the check is skipped. The clock's value depends on the run, so only its sign is tested.
        if (time.empty()) time = UniformBytes(draws[0], c.shader, "iTime");
        if (!time.empty()) {
            float t = -1;
            std::memcpy(&t, time.data(), 4);
            EXPECT_GE(t, 0.0f);
        }
        Finish();
    }
    // Searched once after all cases, as the text covers the whole run; the printed log shows which
    // message turned up.
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

TEST_F(TransitionDraw, TheRequestFrameDrawsTheCapturePlainlyOrWithoutASecondPicture) {
    // Plain: the capture drawn without a shader. Kinds that need both
    // pictures end the event there, depth left off; "page_flip" and
    // "page_peel" go on and restore it.
    enum Frame { Shaded, PlainDepthOff, PlainDepthKept };
    const struct {
        const char* kind;
        int32_t shader;
        // Decides both the number of draws expected through the shader, one or none, and whether
        // depth testing and writing must still be on after the frame.
        Frame frame;
        // Kinds fill a missing live picture differently: "wave" and "portal" leave the second
        // sampler without one, while "shards" binds the capture to it as well.
        std::vector<SamplerExpect> samplers;
    } cases[] = {
        {"wave", 83, Shaded, {{"u_texture_new", Bound::None}}},
        {"portal", 69, Shaded, {{"u_texture_new", Bound::None}}},
        {"shards", 34, Shaded, {{"u_tex_new_room", Bound::Capture}}},
        {"ink", 49, Shaded, {}},
        {"pixel_blur", 67, Shaded, {}},
        {"shatter", 74, Shaded, {}},
        {"spiral", 79, Shaded, {}},
        {"fire_vortex", 39, Shaded, {}},
        {"glitch", 42, Shaded, {}},
        {"classic_fade", 32, Shaded, {}},
        {"laser", 52, Shaded, {}},
        {"zoom_blur", 57, Shaded, {}},
        {"dither_wave", 36, PlainDepthOff, {}},
        {"black_hole", 25, PlainDepthOff, {}},
        {"blizzard", 26, PlainDepthOff, {}},
        {"matrix", 55, PlainDepthOff, {}},
        {"pattern_wave", 66, PlainDepthOff, {}},
        {"cinema_bokeh", 31, PlainDepthOff, {}},
        {"hollow_purple", 46, PlainDepthOff, {}},
        {"fire_tornado", 38, PlainDepthOff, {}},
        {"plasma_lightning", 68, PlainDepthOff, {}},
        {"neon_zatvor", 59, PlainDepthOff, {}},
        {"neon_gate", 58, PlainDepthOff, {}},
        {"hole", 45, PlainDepthOff, {}},
        {"organic_roots", 63, PlainDepthOff, {}},
        {"crt_collapse", 33, PlainDepthOff, {}},
        {"shredder_snap", 75, PlainDepthOff, {}},
        {"gears_mesh", 41, PlainDepthOff, {}},
        {"page_flip", 64, PlainDepthKept, {}},
        {"page_peel", 64, PlainDepthKept, {}},
    };
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        RequestInUpdate(RoomRef(kOtherRoom), c.kind, 10);
        // Switched on anew for each case, since a PlainDepthOff case leaves both off. Starting
        // from on is what makes an off state afterwards attributable to the frame that was drawn.
        Call(vnl_fn_gpu_set_ztestenable, {true});
        Call(vnl_fn_gpu_set_zwriteenable, {true});
        Device()->ClearRecord();
        // A single frame, so the controller draws while the old room is still current and no live
        // picture of the new room can exist.
        ASSERT_EQ(harness_.StepFrames(1), 1);
        ASSERT_EQ(Room(), kStartRoom);
        const std::vector<NullGfxDraw> draws = DrawsWith(c.shader);
        // A plain draw does not go through the kind's shader and so is absent from this list; none
        // here is the sign of the fallback.
        EXPECT_EQ(draws.size(), c.frame == Shaded ? 1u : 0u);
        if (!draws.empty()) {
            const uint64_t capture = BaseTexture(draws[0], c.shader);
            CheckDraw(draws[0], c.shader, {{"u_progress", {0}}}, c.samplers, capture);
        }
        // Comparing two booleans with NE acts as an exclusive or. For PlainDepthOff the right side
        // is true, so the state must be false; for Shaded and PlainDepthKept it is false, so the
        // state must be true.
        EXPECT_NE(Call(vnl_fn_gpu_get_ztestenable, {}).Bool(), c.frame == PlainDepthOff);
        EXPECT_NE(Call(vnl_fn_gpu_get_zwriteenable, {}).Bool(), c.frame == PlainDepthOff);
        ASSERT_GT(FramesUntilEnded(20), 0);
        Call(vnl_fn_room_goto, {RoomRef(kStartRoom)});
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
}

// The value 0.499995 is below one half by 0.000005 and must already count as reached, while 0.49,
// short by 0.01, must not. A bare >= on doubles would fail the middle cases, so the comparison has
// to keep the runtime's tolerance.
TEST_F(TransitionDraw, PixelBlurAndClassicFadeDrawTheLivePictureFromHalfWayUnderTheRuntimesComparison) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    const struct {
        const char* kind;
        int32_t shader;
        double p;
        bool live;
    } cases[] = {{"pixel_blur", 67, 0.49, false},   {"pixel_blur", 67, 0.499995, true},
                 {"pixel_blur", 67, 0.5, true},     {"pixel_blur", 67, 0.9, true},
                 {"classic_fade", 32, 0.49, false}, {"classic_fade", 32, 0.499995, true},
                 {"classic_fade", 32, 0.9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.p));
        HoldAt(c.kind, c.p);
        // Copied before CaptureAndLive, which clears the device's record and draws another frame.
        const std::vector<NullGfxDraw> drawn = DrawsWith(c.shader);
        ASSERT_EQ(drawn.size(), 1u);
        const auto [capture, live] = CaptureAndLive();
        // These kinds have one picture only and swap what is bound as base texture, so the switch
        // shows in that sampler and not in a second one.
        EXPECT_EQ(BaseTexture(drawn[0], c.shader), c.live ? live : capture);
        Finish();
    }
}

// "zoom_blur": the capture through its shader, and from P = 0.5 the live
// picture over it through the same shader at the fade-in alpha, with the
// normal blend mode.
TEST_F(TransitionDraw, ZoomBlurFadesTheLivePictureInOverTheCaptureFromHalfWay) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    const struct {
        double p;
        // Out of 255. At 0.75 half of the fade-in is done, giving 127.5 or about 128. At 0.9 a
        // straight ramp from 0.5 to 1 would give 204, so the expected 230 shows that the fade is
        // not linear.
        int32_t alpha;  // of the live picture's draw, -1 for none
    } cases[] = {{0.4, -1}, {0.75, 128}, {0.9, 230}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p);
        HoldAt("zoom_blur", c.p);
        const std::vector<NullGfxDraw> drawn = DrawsWith(57);
        const auto [capture, live] = CaptureAndLive();
        ASSERT_EQ(drawn.size(), c.alpha < 0 ? 1u : 2u);
        // Order matters: the capture has to come first for the live picture to blend over it.
        EXPECT_EQ(BaseTexture(drawn[0], 57), capture);
        if (c.alpha >= 0) {
            EXPECT_EQ(BaseTexture(drawn[1], 57), live);
            EXPECT_TRUE(drawn[1].blend.renderTarget[0].blendEnable);
            // The colour is read at byte 8 of the first vertex, an offset that holds only for this
            // 24-byte vertex layout. A change of format should stop here and not yield a
            // meaningless alpha.
            ASSERT_EQ(drawn[1].stride, 24u);
            ASSERT_GE(drawn[1].vertices.size(), 24u);
            uint32_t colour = 0;
            std::memcpy(&colour, drawn[1].vertices.data() + 8, 4);
            // Alpha is the top byte of the packed colour. The margin of 1 absorbs rounding, as
            // 127.5 may end up as 127 or 128.
            EXPECT_NEAR(int32_t(colour >> 24), c.alpha, 1);
        }
        Finish();
    }
}

// "page_peel" runs the page program backwards on the pictures swapped, with
// parameters of its own.
TEST_F(TransitionDraw, PagePeelSendsOneMinusProgressDrawsTheLivePictureAndBindsTheCapture) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    // Both parameters belong to "page_flip" and are set to values that would show: the corner is
    // still expected as 2 and not 3, the scale as 2 and not 9. Progress 0.25 must come out as 1 -
    // 0.25 = 0.75.
    HoldAt("page_peel", 0.25, {{"p_page_start_corner", 3}, {"p_page_pattern_scale", 9}});
    const std::vector<NullGfxDraw> drawn = DrawsWith(64);
    ASSERT_EQ(drawn.size(), 1u);
    const auto [capture, live] = CaptureAndLive();
    // The roles are reversed here, so the base texture cannot stand in for the capture; the id
    // from CaptureAndLive is handed to CheckDraw instead.
    EXPECT_EQ(BaseTexture(drawn[0], 64), live);
    CheckDraw(drawn[0], 64,
              {{"u_progress", {0.75}}, {"u_corner", {2}}, {"u_pattern_scale", {2}}, {"u_pattern", {7}},
               {"u_shadow_back_w", {0.7}}, {"u_shadow_front_a", {0.35}}},
              {{"u_texture_new", Bound::Capture}}, capture);
    Finish();
}

// "pattern_wave" sends its mode or binds its pattern by p_pattern_use_custom;
// "gears_mesh" binds its metal and sends its scale only for exactly 1, while
// the shader is told the value as it is. Each pair runs the "off" case first,
// so that what the "on" case sends stands apart from it.
TEST_F(TransitionDraw, PatternWaveAndGearsMeshSendTheirTexturesOnlyWhenAskedFor) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    const struct {
        const char* kind;
        int32_t shader;
        std::initializer_list<std::pair<const char*, vnl::Value>> params;
        // The order of rows carries the unsent checks. The first "pattern_wave" row sends mode 3,
        // so the second, asking for 5, must not find 5. Both "gears_mesh" rows ask for scale 7;
        // run the other way round, the 7 sent by one could still be in place for the other. A
        // custom flag of 2 reaches the pattern shader as 1 but the gears shader as 2.
        std::vector<Expect> uniforms;
        std::vector<SamplerExpect> samplers;
    } cases[] = {
        {"pattern_wave", 66, {{"p_pattern_use_custom", 0}, {"p_pattern_mode", 3}},
         {{"u_use_sprite", {0}}, {"u_mode", {3}}, {"u_angle", {kPi / 4}}, {"u_pattern_scale", {1, 1}},
          {"u_direction", {1}}, {"u_unfold_mode", {2}}},
         {{"u_pattern_texture", Bound::NotSprite, false, false, 179}, {"u_texture_new", Bound::Live}}},
        {"pattern_wave", 66, {{"p_pattern_use_custom", 2}, {"p_pattern_mode", 5}},
         {{"u_use_sprite", {1}}, {"u_mode", {5}, false, /*unsent=*/true}},
         {{"u_pattern_texture", Bound::Sprite, false, false, 179}, {"u_texture_new", Bound::Live}}},
        {"gears_mesh", 41, {{"p_gears_use_custom", 2}, {"p_gears_sprite_scale", 7}},
         {{"u_use_custom_texture", {2}}, {"u_texture_scale", {7}, false, /*unsent=*/true}},
         {{"u_texture_metal", Bound::NotSprite, false, false, 151}, {"u_texture_new", Bound::Live}}},
        {"gears_mesh", 41, {{"p_gears_use_custom", 1}, {"p_gears_sprite_scale", 7}},
         {{"u_use_custom_texture", {1}}, {"u_texture_scale", {7}}},
         {{"u_texture_metal", Bound::Sprite, false, false, 151}, {"u_texture_new", Bound::Live}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        HoldAt(c.kind, 0.25, c.params);
        const std::vector<NullGfxDraw> drawn = DrawsWith(c.shader);
        ASSERT_EQ(drawn.size(), 1u);
        CheckDraw(drawn[0], c.shader, c.uniforms, c.samplers, BaseTexture(drawn[0], c.shader));
        Finish();
    }
}

// "spiral" switches repeat on for its noise sampler only when it uses the
// noise texture, and leaves it on; "portal" switches its own off again.
TEST_F(TransitionDraw, SpiralLeavesRepeatOnAfterItsDraw) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    const struct {
        // The case with 0 has to run first, because repeat stays on once the other has set it. The
        // value 0.6 selects the sprite, yet is sent to the shader as 0.6 and not rounded to 1.
        double useNoise;
        bool repeat;
    } cases[] = {{0, false}, {0.6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.useNoise);
        HoldAt("spiral", 0.25, {{"p_spiral_use_tex_noise", c.useNoise}});
        const std::vector<NullGfxDraw> drawn = DrawsWith(79);
        ASSERT_EQ(drawn.size(), 1u);
        CheckDraw(drawn[0], 79, {{"u_use_texture_noise", {c.useNoise}}},
                  {{"u_noise_tex", c.repeat ? Bound::Sprite : Bound::NotSprite, false, c.repeat, 179}},
                  BaseTexture(drawn[0], 79));
        // Asks the runner for the state after the frame, in both directions; the sampler row alone
        // would say nothing when repeat is expected to be off.
        EXPECT_EQ(Call(vnl_fn_gpu_get_texrepeat_ext, {Get("u_sp_noise_tex")}).Bool(), c.repeat);
        Finish();
    }
    HoldAt("portal", 0.25);
    // The draw itself uses repeat, as the table in the first test demands, so a false here means
    // it was switched back after drawing.
    EXPECT_FALSE(Call(vnl_fn_gpu_get_texrepeat_ext, {Get("u_noise_texture")}).Bool());
    Finish();
}

// What lies under the blend: "matrix" copies the live picture with blending
// off, "fire_vortex" draws it in the current blend state, both without a
// shader just before their own draw.
TEST_F(TransitionDraw, MatrixAndFireVortexLayTheLivePictureUnderneath) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    const struct {
        const char* kind;
        int32_t shader;
        bool blending;
    } cases[] = {{"matrix", 55, false}, {"fire_vortex", 39, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        HoldAt(c.kind, 0.25);
        // The full list is kept, not just the draws of one shader, because the question is what
        // came immediately before. It is copied now since CaptureAndLive clears the record.
        const std::vector<NullGfxDraw> all = Device()->Draws();
        const auto [capture, live] = CaptureAndLive();
        // The list's size serves as "not found", which the assertions below reject. They also
        // refuse index 0, as there would be no earlier draw to look at.
        size_t at = all.size();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].pixelShader == PixelShaderOf(c.shader)) at = i;
        }
        ASSERT_LT(at, all.size());
        ASSERT_GT(at, 0u);
        const NullGfxDraw& under = all[at - 1];
        // Drawn without one of the kinds' shaders, so the picture is looked up at unit 0 directly
        // and not by sampler name.
        EXPECT_EQ(under.textures[0], live);
        EXPECT_EQ(under.blend.renderTarget[0].blendEnable, c.blending);
        EXPECT_EQ(BaseTexture(all[at], c.shader), capture);
        Finish();
    }
}

TEST_F(TransitionDraw, AnUnknownKindDrawsNothingAndAGuiResizeRemakesOnlyTheLivePicture) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    Call(vnl_fn_display_set_gui_size, {720, 405});
    // Differs from the known kind "wave" only in its capital letter, so this also fixes that names
    // are matched with regard to case.
    RequestInUpdate(RoomRef(kOtherRoom), "Wave", 10);
    ASSERT_EQ(harness_.StepFrames(3), 3);
    // Goes through the shaders of the whole kind table, so a fallback to some default kind would
    // be noticed whichever one it was.
    for (const game::TransitionKind& kind : game::TransitionKinds()) {
        EXPECT_TRUE(DrawsWith(kind.shader).empty()) << kind.name;
    }
    // The live picture is made even for a kind that draws nothing, which is what lets the second
    // half switch to "wave" in the middle of the event.
    EXPECT_TRUE(Call(vnl_fn_surface_exists, {Get("surf_live")}).Bool());

    Set("type", "wave");
    Call(vnl_fn_display_set_gui_size, {1920, 1080});
    Device()->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Get("live_w").Real(), 1920);
    EXPECT_EQ(Get("live_h").Real(), 1080);
    EXPECT_EQ(Call(vnl_fn_surface_get_width, {Get("surf_live")}).Real(), 1920);
    // The capture shows the room being left and keeps the size it was taken at; only the live
    // picture follows the GUI.
    EXPECT_EQ(Call(vnl_fn_surface_get_width, {Get("surf_screenshot")}).Real(), 720);
    EXPECT_EQ(Call(vnl_fn_surface_get_height, {Get("surf_screenshot")}).Real(), 405);
    const std::vector<NullGfxDraw> draws = DrawsWith(83);
    ASSERT_EQ(draws.size(), 1u);
    CheckDraw(draws[0], 83, {{"u_resolution", {1920, 1080}}}, {{"u_texture_new", Bound::Live}},
              BaseTexture(draws[0], 83));
    // Exactly one release: none would mean the old surface was kept alongside the new one, and two
    // that the capture or a further surface was given up too.
    EXPECT_EQ(DebuggerEvents("Free surface"), 1) << "the old live picture";
}

// A uniform handle the shader does not know (-1) is passed on and ignored;
// the drawing goes on.
TEST_F(TransitionDraw, AHandleOfMinusOneIsIgnoredAndTheKindStillDraws) {
    ASSERT_TRUE(StartTwoRooms()) << AllText();
    // Parameters are applied by name to the controller's variables, including those that hold
    // uniform handles, and this is how the test puts -1 in their place.
    HoldAt("ink", 0.5, {{"u_ink_scale", -1}, {"u_ink_color", -1}});
    // Checks that the draw is still made and, with the log, that no error was raised; what the two
    // uniforms hold is left open.
    EXPECT_EQ(DrawsWith(49).size(), 1u);
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

}  // namespace transition_draw_test
