// The hub's renderers in the real runner on the game's data, starting in the
// hub (its width optionally cut to a fraction of a tile so that the terrain
// mask has a partial last column): the terrain and its fog of war, the fog
// and ocean, the sky, the sun and the grass, read from their variables, the
// main bus and the null device's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/view/view_bands.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/debug/debug_link.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/vm/variable_access.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/code/shader_record.h"

namespace hub_renderers_test {

VNL_VAR(view_camera);
VNL_VAR(current_time);
VNL_VAR(room_speed);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(bbox_bottom);
VNL_VAR(visible);
VNL_VAR(image_xscale);
VNL_VAR(sprite_width);
VNL_VAR(sprite_height);
VNL_VAR(tile_size);
VNL_VAR(map_width);
VNL_VAR(map_height);
VNL_VAR(collision_surf);
VNL_VAR(reveal_surf);
VNL_VAR(reveal_w);
VNL_VAR(reveal_h);
VNL_VAR(reveal_decay_alpha);
VNL_VAR(u_fog_reveal_tex);
VNL_VAR(u_tile_mask_tex);
VNL_VAR(u_fog_mask_tex);
VNL_VAR(inside_fade);
VNL_VAR(current_radius);
VNL_VAR(target_radius);
VNL_VAR(player_vel_x);
VNL_VAR(player_vel_y);
VNL_VAR(was_inside);
VNL_VAR(time);
VNL_VAR(effects);
VNL_VAR(bypass);
VNL_VAR(mix);
VNL_VAR(size);
VNL_VAR(damp);
VNL_VAR(audio_bus_main);
VNL_GLOBAL(pixel_mode);
VNL_GLOBAL(pixel_scale);
VNL_GLOBAL(pixel_dither);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(camera_set_view_size);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(tilemap_get);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_free);
VNL_FUNC(audio_stop_all);

// The game's data starting in the hub, its width set when given.
const std::vector<uint8_t>& GameBytes(uint32_t width) {
    static std::map<uint32_t, std::vector<uint8_t>> made;
    auto found = made.find(width);
    if (found != made.end()) return found->second;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(game::rm_lighthouse), 6, 0, 1, 2, 3, 4, 7, 8, 9};
    if (width != 0) (*d.rooms)[game::rm_lighthouse].width = width;
    return made[width] = databuild::Build(d);
}

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

class Hub : public game_code_fixture::GameRun {
protected:
    void StartHub(uint32_t width = 0) {
        HarnessOptions options;
        options.gameData = GameBytes(width);
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(Room(), game::rm_lighthouse);
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    static CInstance* Instance(const vnl::Value& id) { return Instance_FindByIdOrObject(int32_t(id.Real())); }
    double Real(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    void SetVar(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("hub_renderers_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    vnl::Value ViewCamera() {
        vnl::Frame f("hub_renderers_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    void PlaceView(double x, double y, double w, double h) {
        Call(vnl_fn_camera_set_view_size, {ViewCamera(), w, h});
        Call(vnl_fn_camera_set_view_pos, {ViewCamera(), x, y});
    }
    double Builtin(const LinkRecord& variable) {
        vnl::Frame f("hub_renderers_test", nullptr, nullptr);
        return vnl::Get(f, variable).Real();
    }
    std::vector<float> Uniform(int32_t shader, const NullGfxDraw& draw, const char* name, int count) {
        return shader_record::Uniform(shader, draw, name, count);
    }
    std::vector<NullGfxDraw> DrawsThrough(int32_t shader) { return shader_record::DrawsThrough(shader, Device().Draws()); }
    // Where a vertex holds its position and colour: format 24 is texture
    // coordinate, colour, position; format 16 position, colour.
    static size_t PositionAt(const NullGfxDraw& draw) { return draw.stride == 16 ? 0 : 12; }
    static size_t ColourAt(const NullGfxDraw& draw) { return draw.stride == 16 ? 12 : 8; }
    // Vertex positions of a draw.
    static std::vector<std::pair<float, float>> Positions(const NullGfxDraw& draw) {
        const size_t kPositionAt = PositionAt(draw);
        std::vector<std::pair<float, float>> out;
        for (size_t at = 0; draw.stride && at + kPositionAt + 2 * sizeof(float) <= draw.vertices.size();
             at += draw.stride) {
            float position[2];
            std::memcpy(position, draw.vertices.data() + at + kPositionAt, sizeof position);
            out.emplace_back(position[0], position[1]);
        }
        return out;
    }
    static std::vector<float> Edges(const NullGfxDraw& draw) {
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        for (const auto& [px, py] : Positions(draw)) {
            left = std::min(left, px);
            right = std::max(right, px);
            top = std::min(top, py);
            bottom = std::max(bottom, py);
        }
        return {left, top, right, bottom};
    }
    static bool PaintsWithMaximum(const NullGfxDraw& draw) {
        return draw.blend.renderTarget[0].blendEnable && draw.blend.renderTarget[0].blendOp == GfxBlendOp::Max;
    }
};

using TileRender = Hub;

// A hub 2552 pixels wide: 159.5 cells of 16. Once the mask is lost, the
// next frame draws it again point by point: a white point exactly on every
// cell whose tile data is above 0, the partial last column included.
TEST_F(TileRender, MaskIsWhiteExactlyWhereTheTileMapHoldsTiles) {
    StartHub(2552);
    Step();
    const vnl::Value renderer = First(game::obj_hub_tile_render);
    ASSERT_NE(renderer.Real(), -4);
    EXPECT_EQ(Real(renderer, vnl_var_tile_size), 16);
    EXPECT_EQ(Real(renderer, vnl_var_map_width), 159.5);
    EXPECT_EQ(Real(renderer, vnl_var_map_height), 90);
    EXPECT_EQ(Real(renderer, vnl_var_reveal_w), 638);
    EXPECT_EQ(Real(renderer, vnl_var_reveal_h), 360);
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {Variable(renderer, vnl_var_collision_surf)}).Bool());
    Call(vnl_fn_surface_free, {Variable(renderer, vnl_var_collision_surf)});
    Device().ClearRecord();
    Step();
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {Variable(renderer, vnl_var_collision_surf)}).Bool());

    std::set<std::pair<int, int>> drawn;
    for (const NullGfxDraw& draw : Device().Draws()) {
        if (draw.topology != GfxPrimitiveTopology::PointList) continue;
        // Only the mask's own points: other objects' outlines in the view
        // (the well's slot boxes) are points too, drawn on a far larger target.
        if (draw.viewport.width > 200 || draw.viewport.height > 200) continue;
        const size_t kColourAt = ColourAt(draw);
        size_t at = 0;
        for (const auto& [px, py] : Positions(draw)) {
            uint32_t colour = 0;
            std::memcpy(&colour, draw.vertices.data() + at + kColourAt, sizeof colour);
            EXPECT_EQ(colour & 0xFFFFFFu, 0xFFFFFFu);
            EXPECT_EQ(px, std::floor(px));
            EXPECT_EQ(py, std::floor(py));
            drawn.insert({int(px), int(py)});
            at += draw.stride;
        }
    }
    const vnl::Value tiles = Call(vnl_fn_layer_tilemap_get_id, {Call(vnl_fn_layer_get_id, {"Tiles_hub"})});
    std::set<std::pair<int, int>> expected;
    for (int i = 0; i < 160; ++i) {
        for (int j = 0; j < 90; ++j) {
            if (Call(vnl_fn_tilemap_get, {tiles, i, j}).Real() > 0) expected.insert({i, j});
        }
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& c) { return c.first == 159; }))
        << "the fixture has no tile in the partial column";
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The fading strength, made by a renderer's Create at each game speed:
// 60 steps a second gives 30 passes; a forget time of at most one interval
// gives one pass of 0.95; it never drops below 0.02.
TEST_F(TileRender, FadingStrengthFollowsTheGameSpeed) {
    StartHub();
    const struct {
        double speed, alpha;
    } cases[] = {{60, 1 - std::pow(0.05, 1.0 / 30)}, {2, 0.95}, {1, 0.95}, {30000, 0.02}};
    EXPECT_NEAR(cases[0].alpha, 0.0950, 0.00005);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        {
            vnl::Frame f("hub_renderers_test", nullptr, nullptr);
            vnl::Set(f, vnl_var_room_speed, c.speed);
        }
        const vnl::Value made = Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_hub_tile_render)});
        EXPECT_NEAR(Real(made, vnl_var_reveal_decay_alpha), c.alpha, 1e-9);
        Call(vnl_fn_instance_destroy, {made});
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// With the keeper: the terrain pass and the fog pass over the view, with
// their uniforms, the mask and the linearly filtered reveal surface on their
// stages, and the brush painted with the maximum. Without him: nothing is
// painted while the fading goes on, and the fog gets (-1000, -1000).
TEST_F(TileRender, PassesCarryTheirUniformsAndTheBrushFollowsTheKeeper) {
    StartHub();
    Step(2);
    vnl::SetGlobal(vnl_global_pixel_mode, 1);
    vnl::SetGlobal(vnl_global_pixel_dither, 0.5);
    Device().ClearRecord();
    Step();
    const vnl::Value renderer = First(game::obj_hub_tile_render);
    const vnl::Value player = First(game::obj_player);
    ASSERT_NE(player.Real(), -4);
    const vnl::Value camera = ViewCamera();
    const float vx = float(std::floor(Call(vnl_fn_camera_get_view_x, {camera}).Real()));
    const float vy = float(std::floor(Call(vnl_fn_camera_get_view_y, {camera}).Real()));
    const float vw = float(Call(vnl_fn_camera_get_view_width, {camera}).Real());
    const float vh = float(Call(vnl_fn_camera_get_view_height, {camera}).Real());
    const float t = float(Builtin(vnl_var_current_time) / 1000);
    const float scale = float(vnl::GetGlobal(vnl_global_pixel_scale).Real());

    EXPECT_TRUE(std::any_of(Device().Draws().begin(), Device().Draws().end(), PaintsWithMaximum));
    const std::vector<NullGfxDraw> tile = DrawsThrough(game::shd_hub_terrain);
    const std::vector<NullGfxDraw> fog = DrawsThrough(game::shd_hub_fog_of_war);
    // Each pass is the view quad, drawn once or once a band of the view.
    ASSERT_GE(tile.size(), 1u);
    ASSERT_GE(fog.size(), 1u);
    std::vector<std::pair<int32_t, const NullGfxDraw*>> passes;
    for (const NullGfxDraw& draw : tile) passes.push_back({game::shd_hub_terrain, &draw});
    for (const NullGfxDraw& draw : fog) passes.push_back({game::shd_hub_fog_of_war, &draw});
    for (const auto& [shader, pass] : passes) {
        SCOPED_TRACE(shader);
        const NullGfxDraw& draw = *pass;
        EXPECT_EQ(draw.topology, GfxPrimitiveTopology::TriangleStrip);
        EXPECT_EQ(draw.vertexCount, 4u);
        EXPECT_EQ(Edges(draw), (std::vector<float>{vx, vy, vx + vw, vy + vh}));
        // The time of the frame drawn, a frame or less before the one read after it.
        EXPECT_LE(Uniform(shader, draw, "iTime", 1).at(0), t);
        EXPECT_GT(Uniform(shader, draw, "iTime", 1).at(0), t - 0.05f);
        EXPECT_EQ(Uniform(shader, draw, "u_camPos", 2), (std::vector<float>{vx, vy}));
        EXPECT_EQ(Uniform(shader, draw, "u_camSize", 2), (std::vector<float>{vw, vh}));
        EXPECT_EQ(Uniform(shader, draw, "u_mapSize", 2), (std::vector<float>{2560, 1440}));
        EXPECT_EQ(Uniform(shader, draw, "u_tileSize", 1), std::vector<float>{16});
    }
    EXPECT_EQ(Uniform(game::shd_hub_terrain, tile[0], "u_pixelSettings", 3), (std::vector<float>{1, scale, 0.5f}));
    EXPECT_EQ(Uniform(game::shd_hub_fog_of_war, fog[0], "u_playerPos", 2),
              (std::vector<float>{float(Real(player, vnl_var_x)), float(Real(player, vnl_var_bbox_bottom))}));
    EXPECT_EQ(Uniform(game::shd_hub_fog_of_war, fog[0], "u_revealDiv", 1), std::vector<float>{4});
    EXPECT_EQ(Uniform(game::shd_hub_fog_of_war, fog[0], "u_revealSize", 2), (std::vector<float>{640, 360}));
    const int32_t tileMask = Variable(renderer, vnl_var_u_tile_mask_tex).Int();
    const int32_t fogMask = Variable(renderer, vnl_var_u_fog_mask_tex).Int();
    const int32_t reveal = Variable(renderer, vnl_var_u_fog_reveal_tex).Int();
    ASSERT_GE(tileMask, 0);
    ASSERT_GE(fogMask, 0);
    ASSERT_GE(reveal, 0);
    EXPECT_NE(tile[0].textures[tileMask], 0u);
    EXPECT_EQ(fog[0].textures[fogMask], tile[0].textures[tileMask]);
    EXPECT_NE(fog[0].textures[reveal], 0u);
    EXPECT_NE(fog[0].textures[reveal], fog[0].textures[fogMask]);
    EXPECT_EQ(fog[0].samplers[reveal].filter, uint32_t(GFX_FILTER_MIN_MAG_MIP_LINEAR));
    EXPECT_NE(fog[0].samplers[fogMask].filter, uint32_t(GFX_FILTER_MIN_MAG_MIP_LINEAR));

    // The fog of war's whole draws, one a frame.
    game::SetViewBands(false);
    Call(vnl_fn_instance_destroy, {player});
    Device().ClearRecord();
    Step(12);
    game::SetViewBands(true);
    EXPECT_FALSE(std::any_of(Device().Draws().begin(), Device().Draws().end(), PaintsWithMaximum));
    const std::vector<NullGfxDraw> alone = DrawsThrough(game::shd_hub_fog_of_war);
    ASSERT_EQ(alone.size(), 12u);
    EXPECT_EQ(Uniform(game::shd_hub_fog_of_war, alone.back(), "u_playerPos", 2), (std::vector<float>{-1000, -1000}));
    EXPECT_EQ(harness_.Stop(), 0);
}

// Leaving the hub frees the mask and the reveal surface.
TEST_F(TileRender, LeavingTheHubFreesBothSurfaces) {
    StartHub();
    Step(2);
    const vnl::Value renderer = First(game::obj_hub_tile_render);
    const vnl::Value mask = Variable(renderer, vnl_var_collision_surf);
    const vnl::Value reveal = Variable(renderer, vnl_var_reveal_surf);
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {mask}).Bool());
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {reveal}).Bool());
    Debug_TakeEventMessages(nullptr);
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_ending)});
    Step(2);
    ASSERT_EQ(Room(), game::rm_ending);
    // Each free is told to the debugger once.
    const std::vector<DebugEventMessage> events = Debug_TakeEventMessages(nullptr);
    for (const vnl::Value& surface : {mask, reveal}) {
        const std::string line = "Free surface (id " + std::to_string(surface.Int()) + ")";
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [&line](const DebugEventMessage& event) { return event.text == line; }),
                  1)
            << line;
    }
    EXPECT_FALSE(Call(vnl_fn_surface_exists, {mask}).Bool());
    EXPECT_FALSE(Call(vnl_fn_surface_exists, {reveal}).Bool());
    EXPECT_EQ(harness_.Stop(), 0);
}


// Placed in a room without "Tiles_hub", the renderer has no mask to build:
// frames go on, nothing is drawn through either pass, and nothing hangs.
TEST_F(TileRender, RoomWithoutTheTileLayerDrawsNoTerrain) {
    StartHub();
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_ending)});
    Step(2);
    ASSERT_EQ(Room(), game::rm_ending);
    const vnl::Value made = Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_hub_tile_render)});
    Device().ClearRecord();
    Step(3);
    EXPECT_FALSE(Call(vnl_fn_surface_exists, {Variable(made, vnl_var_collision_surf)}).Bool());
    EXPECT_TRUE(DrawsThrough(game::shd_hub_terrain).empty());
    EXPECT_TRUE(DrawsThrough(game::shd_hub_fog_of_war).empty());
    EXPECT_EQ(harness_.Stop(), 0);
}

// The fog and ocean, its Step run directly with the keeper placed by hand.
class FogOcean : public Hub {
protected:
    void SetUp() override {
        Hub::SetUp();
        StartHub();
        Step();
        fog_ = First(game::obj_hub_fg_fog_and_ocean);
        player_ = First(game::obj_player);
        ASSERT_NE(fog_.Real(), -4);
        ASSERT_NE(player_.Real(), -4);
        Call(vnl_fn_audio_stop_all, {});
    }
    void Place(double px, double py) {
        SetVar(player_, vnl_var_x, px);
        SetVar(player_, vnl_var_y, py);
    }
    void FogStep(int32_t steps = 1) {
        for (int32_t i = 0; i < steps; ++i) vnl_Object_obj_hub_fg_fog_and_ocean_Step_0(Instance(fog_), Instance(fog_));
    }
    bool EntrySoundPlaying() {
        return Call(vnl_fn_audio_is_playing, {game::AssetRef(game::AssetType::Sound, game::snd_portal)}).Bool();
    }
    vnl::Value Slot0() {
        vnl::Frame f("hub_renderers_test", nullptr, nullptr);
        const vnl::Value slots = vnl::Member(vnl::Get(f, vnl_var_audio_bus_main), vnl_var_effects);
        return vnl::Index(slots, 0);
    }
    vnl::Value fog_, player_;
};

// The reverb sits in slot 0 from Create, bypassed, with its settings.
TEST_F(FogOcean, ReverbWaitsBypassedInSlotZero) {
    const vnl::Value reverb = Slot0();
    ASSERT_EQ(reverb.Kind(), VALUE_OBJECT);
    EXPECT_TRUE(vnl::Member(reverb, vnl_var_bypass).Bool());
    // The effect keeps its parameters in single precision.
    EXPECT_NEAR(vnl::Member(reverb, vnl_var_size).Real(), 0.7, 1e-6);
    EXPECT_NEAR(vnl::Member(reverb, vnl_var_mix).Real(), 0.5, 1e-6);
    EXPECT_NEAR(vnl::Member(reverb, vnl_var_damp).Real(), 0.3, 1e-6);
}

// Up to 30 pixels below the fog's top the keeper is outside: no sound, no
// hole, no fade, the reverb stays bypassed.
TEST_F(FogOcean, KeeperJustBelowTheTopIsOutside) {
    for (const double py : {1000.0, 1015.0, 1029.0}) {
        SCOPED_TRACE(py);
        Place(500, py);
        FogStep(120);
        EXPECT_FALSE(Variable(fog_, vnl_var_was_inside).Bool());
        EXPECT_FALSE(EntrySoundPlaying());
        EXPECT_EQ(Real(fog_, vnl_var_current_radius), 0);
        EXPECT_EQ(Real(fog_, vnl_var_inside_fade), 0);
        EXPECT_TRUE(vnl::Member(Slot0(), vnl_var_bypass).Bool());
    }
}

// Standing still inside: the sound on entry, the hole settling at 0.75, the
// reverb on with its mix half the fade of the step before; walking widens
// the hole's target by 1.5 x the eased speed.
TEST_F(FogOcean, HoleSettlesStillAndWidensWithSpeedWhileTheReverbFollowsOneStepLate) {
    Place(500, 1200);
    FogStep();  // the first step sees the move from (0, 0)
    EXPECT_TRUE(EntrySoundPlaying());
    double fadeBefore = Real(fog_, vnl_var_inside_fade);
    bool reverbSeenOn = false;
    for (int i = 0; i < 600; ++i) {
        FogStep();
        const vnl::Value reverb = Slot0();
        if (fadeBefore > 0.01) {
            EXPECT_FALSE(vnl::Member(reverb, vnl_var_bypass).Bool());
            EXPECT_NEAR(vnl::Member(reverb, vnl_var_mix).Real(), fadeBefore * 0.5, 1e-6);
            reverbSeenOn = true;
        } else {
            EXPECT_TRUE(vnl::Member(reverb, vnl_var_bypass).Bool());
        }
        fadeBefore = Real(fog_, vnl_var_inside_fade);
    }
    EXPECT_TRUE(reverbSeenOn);
    EXPECT_EQ(Real(fog_, vnl_var_inside_fade), 1);
    EXPECT_EQ(Real(fog_, vnl_var_player_vel_x), 0);
    EXPECT_EQ(Real(fog_, vnl_var_player_vel_y), 0);
    EXPECT_NEAR(Real(fog_, vnl_var_target_radius), 0.75, 1e-12);
    EXPECT_NEAR(Real(fog_, vnl_var_current_radius), 0.75, 1e-3);

    for (int i = 1; i <= 30; ++i) {
        Place(500 + 8 * i, 1200);
        FogStep();
    }
    const double speed = std::hypot(Real(fog_, vnl_var_player_vel_x), Real(fog_, vnl_var_player_vel_y));
    EXPECT_GT(speed, 0);
    EXPECT_NEAR(Real(fog_, vnl_var_target_radius), 0.75 + 1.5 * speed, 1e-12);
}

// Out and in again: the sound at each entry; out, everything eases back
// and the reverb is bypassed once the fade is down.
TEST_F(FogOcean, EachEntryPlaysTheSoundAndLeavingEasesBack) {
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        Call(vnl_fn_audio_stop_all, {});
        Place(500, 1200);
        FogStep();
        EXPECT_TRUE(EntrySoundPlaying());
        FogStep(60);
        Call(vnl_fn_audio_stop_all, {});
        Place(500, 900);
        FogStep();
        EXPECT_FALSE(EntrySoundPlaying());
    }
    FogStep(400);
    EXPECT_EQ(Real(fog_, vnl_var_inside_fade), 0);
    EXPECT_EQ(Real(fog_, vnl_var_current_radius), 0);
    EXPECT_TRUE(vnl::Member(Slot0(), vnl_var_bypass).Bool());
}

// The visible part of the area only: a view above the fog draws nothing; a
// view across its top draws the canvas over the overlap, with the overlap in
// area coordinates and the area's aspect ratio.
TEST_F(FogOcean, DrawsOnlyTheVisiblePartOfTheArea) {
    PlaceView(100, 200, 720, 405);
    Device().ClearRecord();
    vnl_Object_obj_hub_fg_fog_and_ocean_Draw_0(Instance(fog_), Instance(fog_));
    EXPECT_TRUE(DrawsThrough(game::shd_hub_fog_ocean).empty());

    PlaceView(100, 800, 720, 405);
    Device().ClearRecord();
    vnl_Object_obj_hub_fg_fog_and_ocean_Draw_0(Instance(fog_), Instance(fog_));
    const std::vector<NullGfxDraw> draws = DrawsThrough(game::shd_hub_fog_ocean);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Edges(draws[0]), (std::vector<float>{100, 1000, 820, 1205}));
    const float fw = 2560, fh = 440;
    EXPECT_EQ(Uniform(game::shd_hub_fog_ocean, draws[0], "u_uvRect", 4),
              (std::vector<float>{100 / fw, 0, 820 / fw, 205 / fh}));
    EXPECT_EQ(Uniform(game::shd_hub_fog_ocean, draws[0], "u_aspectRatio", 1), std::vector<float>{fw / fh});
    EXPECT_EQ(Uniform(game::shd_hub_fog_ocean, draws[0], "u_camPos", 2), (std::vector<float>{100, 800}));
    EXPECT_EQ(Uniform(game::shd_hub_fog_ocean, draws[0], "u_stretch_int", 1), std::vector<float>{1});
    EXPECT_EQ(Uniform(game::shd_hub_fog_ocean, draws[0], "u_playerPos", 2), (std::vector<float>{0.5f, 0.5f}));
}

// Leaving the hub takes the reverb off the bus.
TEST_F(FogOcean, CleanUpEmptiesSlotZero) {
    ASSERT_EQ(Slot0().Kind(), VALUE_OBJECT);
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_ending)});
    Step(2);
    EXPECT_EQ(Slot0().Kind(), VALUE_UNDEFINED);
}

using Backdrops = Hub;

// The sky covers exactly the view at any zoom with dither 0; the sun's clock
// stands still while it is not drawn.
TEST_F(Backdrops, SkyAndSunFollowTheirInputs) {
    StartHub();
    Step();
    vnl::SetGlobal(vnl_global_pixel_dither, 1);
    const vnl::Value sky = Call(vnl_fn_instance_create_depth, {0, 0, 0, Object(game::obj_hub_bg_render)});
    for (const auto& [w, h] : {std::pair{720.0, 405.0}, std::pair{1440.0, 810.0}, std::pair{360.0, 202.5}}) {
        SCOPED_TRACE(w);
        PlaceView(130, 250, w, h);
        Device().ClearRecord();
        vnl_Object_obj_hub_bg_render_Draw_0(Instance(sky), Instance(sky));
        const std::vector<NullGfxDraw> draws = DrawsThrough(game::shd_hub_bg);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(Edges(draws[0]), (std::vector<float>{130, 250, float(130 + w), float(250 + h)}));
        EXPECT_EQ(Uniform(game::shd_hub_bg, draws[0], "u_pixelSettings", 3).at(2), 0);
        EXPECT_EQ(Uniform(game::shd_hub_bg, draws[0], "u_camPos", 2), (std::vector<float>{130, 250}));
        EXPECT_EQ(Uniform(game::shd_hub_bg, draws[0], "u_stretch_int", 1), std::vector<float>{1.5f});
    }

    const vnl::Value sun = First(game::obj_hub_mayak_sun);
    ASSERT_NE(sun.Real(), -4);
    SetVar(sun, vnl_var_visible, false);
    const double stopped = Real(sun, vnl_var_time);
    Step(10);
    EXPECT_EQ(Real(sun, vnl_var_time), stopped);
    SetVar(sun, vnl_var_visible, true);
    Step(10);
    EXPECT_GT(Real(sun, vnl_var_time), stopped);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The grass reads pixel_mode and its sprite's size at each draw: a change
// between two frames shows in the next frame's uniforms, for the instance
// whose size changed and not for the others.
TEST_F(Backdrops, GrassFollowsPixelModeAndItsSizeFromTheNextFrame) {
    StartHub();
    Step();
    // Two of the shore's grass instances brought into the view beside the
    // keeper (sprites outside the view are culled).
    const vnl::Value player = First(game::obj_player);
    const vnl::Value grass = First(game::obj_hub_grass_render);
    const vnl::Value other = Call(vnl_fn_instance_find, {Object(game::obj_hub_grass_render), 1});
    ASSERT_NE(grass.Real(), -4);
    ASSERT_NE(other.Real(), -4);
    for (const vnl::Value& instance : {grass, other}) {
        SetVar(instance, vnl_var_x, Real(player, vnl_var_x));
        SetVar(instance, vnl_var_y, Real(player, vnl_var_y));
    }
    const float w = float(Real(grass, vnl_var_sprite_width)), h = float(Real(grass, vnl_var_sprite_height));
    ASSERT_GT(w, 0);
    for (const double mode : {1.0, 0.0, 1.0}) {
        SCOPED_TRACE(mode);
        vnl::SetGlobal(vnl_global_pixel_mode, mode);
        Device().ClearRecord();
        Step();
        const std::vector<NullGfxDraw> draws = DrawsThrough(game::shd_hub_grass);
        ASSERT_EQ(draws.size(), 2u);
        for (const NullGfxDraw& draw : draws)
            EXPECT_EQ(Uniform(game::shd_hub_grass, draw, "u_pixelMode", 1), std::vector<float>{float(mode)});
    }
    SetVar(grass, vnl_var_image_xscale, 3);
    Device().ClearRecord();
    Step();
    int32_t wide = 0, plain = 0;
    for (const NullGfxDraw& draw : DrawsThrough(game::shd_hub_grass)) {
        const std::vector<float> resolution = Uniform(game::shd_hub_grass, draw, "u_resolution", 2);
        wide += resolution == std::vector<float>{3 * w, h};
        plain += resolution == std::vector<float>{w, h};
        EXPECT_EQ(Uniform(game::shd_hub_grass, draw, "u_grassColor", 1), std::vector<float>{0.15f});
    }
    EXPECT_EQ(wide, 1);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace hub_renderers_test
