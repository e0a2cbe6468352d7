// The light sources, the biome tile renderers, the tile hit flashes and the
// light controllers in the real start-up on the game's data (null device),
// each room keeping only the instances a test asks for: the light tables,
// what the tile renderer hands its shader (read from the uniform setters'
// calls and the device's record), the flashes' drawing and ageing, the
// controllers' culling in both passes and the intro's darkness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/view/view_bands.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/variable_access.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/code/shader_record.h"

namespace lighting_test {

VNL_VAR(view_camera);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(id);
VNL_VAR(object_index);
VNL_VAR(light_color);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(light_fov);
VNL_VAR(light_angle);
VNL_VAR(light_radius);
VNL_VAR(light_origin_x);
VNL_VAR(night_factor);
VNL_VAR(ambient_alpha);
VNL_VAR(tile_size);
VNL_VAR(map_width);
VNL_VAR(map_height);
VNL_VAR(collision_surf);
VNL_VAR(u_tile_mask_tex);
VNL_VAR(u_light_count);
VNL_VAR(u_light_pos_range);
VNL_VAR(u_light_color);
VNL_VAR(u_pixel_mode);
VNL_VAR(map_x);
VNL_VAR(map_y);
VNL_VAR(life);
VNL_GLOBAL(tile_flashes);
VNL_GLOBAL(chain_lightnings);
VNL_GLOBAL(tile_pixel_scale);
VNL_GLOBAL(pixel_mode);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_grid_set);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(camera_set_view_size);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_get_visible);
VNL_FUNC(surface_exists);
VNL_FUNC(gpu_set_texfilter_ext);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_get_blendmode);
VNL_FUNC(shader_set);
VNL_FUNC(shader_current);
VNL_FUNC(array_length);

// Rooms by their index: runs start in the boot room, emptied.
const std::vector<uint32_t> kOrder = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};

// The game's data keeping, in every room, only the instances of the objects
// given; made once per set. The biome rooms start at the size of the caves
// the tests generate (40 by 30 cells), as a room entered after the first
// creates its instances in record order, the renderers before the level
// controller that sizes the room.
const std::vector<uint8_t>& Bytes(const std::set<int32_t>& objects) {
    static std::map<std::set<int32_t>, std::vector<uint8_t>> made;
    const auto found = made.find(objects);
    if (found != made.end()) return found->second;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = kOrder;
    for (int32_t biome : {game::rm_biome_1, game::rm_biome_2, game::rm_biome_3}) {
        (*d.rooms)[size_t(biome)].width = 640;
        (*d.rooms)[size_t(biome)].height = 480;
    }
    game_code_fixture::KeepInstances(d, [&](size_t, int32_t object) { return objects.count(object) != 0; });
    // A light source whose own variable definitions are not written: an
    // empty pre-create event in place of its parent's.
    databuild::ObjectDescription bare;
    bare.name = "obj_test_bare_light";
    bare.parent = game::obj_light_source;
    bare.events = {{14, 0, -1}};
    d.objects->push_back(bare);
    return made[objects] = databuild::Build(d);
}

// Calls of the uniform setters the renderers use, recorded by wrappers that
// call the built-in itself.
struct Recorded {
    std::string name;
    std::vector<vnl::Value> args;
};
std::vector<Recorded>& Calls() {
    static std::vector<Recorded> calls;
    return calls;
}
constexpr const char* kRecordedNames[] = {"shader_set_uniform_i", "shader_set_uniform_f_array"};
BuiltinFunction g_originals[std::size(kRecordedNames)] = {};
template <size_t N>
void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_originals[N](result, self, other, argc, args);
    Recorded call{kRecordedNames[N], {}};
    for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
    Calls().push_back(std::move(call));
}
template <size_t N>
void Install() {
    int32_t id = -1, argc = 0;
    const char* name = nullptr;
    if (Function_FindByName(kRecordedNames[N], &id) && Function_GetInfo(id, &name, &g_originals[N], &argc)) {
        Function_Replace(kRecordedNames[N], Record<N>);
    }
}

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

class Lit : public game_code_fixture::GameRun {
protected:
    void StartWith(const std::set<int32_t>& objects) {
        HarnessOptions options;
        options.gameData = Bytes(objects);
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        Install<0>();
        Install<1>();
        Step();
    }
    void TearDown() override {
        Calls().clear();
        GameRun::TearDown();
    }
    // A generated cave of w by h cells (rock where cells says, else open)
    // handed to the room's level controller.
    void Enter(int32_t room, int32_t w = 40, int32_t h = 30) {
        const vnl::Value grid = Call(vnl_fn_ds_grid_create, {w, h});
        Call(vnl_fn_ds_grid_set, {grid, 1, 1, 1});
        SetGlobal("world_grid", grid);
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        Step();
        ASSERT_EQ(Room(), room);
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    static CInstance* Instance(const vnl::Value& id) { return Instance_FindByIdOrObject(int32_t(id.Real())); }
    vnl::Value Make(int32_t object, double px, double py) {
        return Call(vnl_fn_instance_create_depth, {px, py, 0, Object(object)});
    }
    void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("lighting_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    double Real(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    void PlaceView(double vx, double vy, double w, double h) {
        vnl::Value camera;
        {
            vnl::Frame f("lighting_test", nullptr, nullptr);
            camera = vnl::GetElement(f, vnl_var_view_camera, 0);
        }
        Call(vnl_fn_camera_set_view_size, {camera, w, h});
        Call(vnl_fn_camera_set_view_pos, {camera, vx, vy});
    }
    // The values of the last recorded call of the setter with the handle.
    std::vector<double> LastSent(const char* setter, const vnl::Value& handle) {
        std::vector<double> out;
        for (const Recorded& call : Calls()) {
            if (call.name != setter || call.args.empty() || !RValue_Equal(call.args[0].Raw(), handle.Raw())) continue;
            out.clear();
            if (call.name == std::string("shader_set_uniform_f_array")) {
                for (int32_t i = 0; i < Call(vnl_fn_array_length, {call.args[1]}).Int(); ++i)
                    out.push_back(vnl::Index(call.args[1], i).Real());
            } else {
                for (size_t i = 1; i < call.args.size(); ++i) out.push_back(call.args[i].Real());
            }
        }
        return out;
    }
    int32_t SentCount(const char* setter, const vnl::Value& handle) {
        int32_t n = 0;
        for (const Recorded& call : Calls())
            n += call.name == setter && !call.args.empty() && RValue_Equal(call.args[0].Raw(), handle.Raw());
        return n;
    }
    // The x of every plain light source in the order a `with` visits them.
    std::vector<double> WithOrder() {
        std::vector<double> xs;
        vnl::Frame f("lighting_test", nullptr, nullptr);
        vnl::With(f, Object(game::obj_light_source), [&] {
            if (vnl::Get(f, vnl_var_object_index).Int() == game::obj_light_source)
                xs.push_back(vnl::Get(f, vnl_var_x).Real());
        });
        return xs;
    }
    static std::vector<float> Edges(const NullGfxDraw& draw) {
        const size_t at = draw.stride == 16 ? 0 : 12;
        float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
        for (size_t v = 0; draw.stride && v + at + 8 <= draw.vertices.size(); v += draw.stride) {
            float p[2];
            std::memcpy(p, draw.vertices.data() + v + at, sizeof p);
            left = std::min(left, p[0]);
            right = std::max(right, p[0]);
            top = std::min(top, p[1]);
            bottom = std::max(bottom, p[1]);
        }
        return {left, top, right, bottom};
    }
    std::vector<NullGfxDraw> DrawsThrough(int32_t shader) {
        return shader_record::DrawsThrough(shader, Device().Draws());
    }
};

// ---- Light sources -------------------------------------------------------

TEST_F(Lit, LightSourcesHaveTheirTables) {
    StartWith({});
    const double white = 4294967295.0;
    const struct {
        int32_t object;
        double color, bloomRadius, bloomIntensity, bloomSoftness, cutoutRadius, cutoutSoftness, fov, angle;
    } cases[] = {
        {game::obj_light_source, white, 100, 0.8, 3.5, 100, 1, 360, 0},
        {game::obj_mayak_light, 4294962407.0, 1000, 1, 3.5, 1000, 2, 70, 0},
        {game::obj_light_intro, 4294836118.0, 200, 0, 3.5, 0, 3, 360, 0},
        {game::obj_hub_bugs, 4293001051.0, 100, 1, 4.5, 70, 2.5, 360, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        const vnl::Value light = Make(c.object, 10, 20);
        const vnl::Value color = Variable(light, vnl_var_light_color);
        EXPECT_EQ(color.Kind(), VALUE_INT64);
        EXPECT_EQ(color.Real(), c.color);
        EXPECT_EQ(Real(light, vnl_var_bloom_radius), c.bloomRadius);
        EXPECT_EQ(Real(light, vnl_var_bloom_intensity), c.bloomIntensity);
        EXPECT_EQ(Real(light, vnl_var_bloom_softness), c.bloomSoftness);
        EXPECT_EQ(Real(light, vnl_var_cutout_radius), c.cutoutRadius);
        EXPECT_EQ(Real(light, vnl_var_cutout_softness), c.cutoutSoftness);
        EXPECT_EQ(Real(light, vnl_var_light_fov), c.fov);
        EXPECT_EQ(Real(light, vnl_var_light_angle), c.angle);
        Call(vnl_fn_instance_destroy, {light});
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// The intro's lamp and darkness follow the intro controller's night: 0.5
// gives the lamp a glow of 0.5 and a hole of 250; the darkness is 0.3 at
// nightfall 0 and 0.7 at 1.
TEST_F(Lit, IntroLampAndDarknessFollowTheNight) {
    StartWith({game::obj_intro_controller, game::obj_light_intro, game::obj_light_controller_intro});
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_intro)});
    Step();
    ASSERT_EQ(Room(), game::rm_intro);
    const vnl::Value intro = First(game::obj_intro_controller);
    const vnl::Value lamp = First(game::obj_light_intro);
    const vnl::Value controller = First(game::obj_light_controller_intro);
    ASSERT_NE(intro.Real(), -4);
    ASSERT_NE(lamp.Real(), -4);
    ASSERT_NE(controller.Real(), -4);
    const struct {
        double night, glow, hole, darkness;
    } cases[] = {{0, 0, 0, 0.3}, {0.5, 0.5, 250, 0.5}, {1, 1, 500, 0.7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.night);
        Put(intro, vnl_var_night_factor, c.night);
        vnl_Object_obj_light_intro_Step_0(Instance(lamp), Instance(lamp));
        vnl_Object_obj_light_controller_intro_Step_0(Instance(controller), Instance(controller));
        EXPECT_DOUBLE_EQ(Real(lamp, vnl_var_bloom_intensity), c.glow);
        EXPECT_DOUBLE_EQ(Real(lamp, vnl_var_cutout_radius), c.hole);
        EXPECT_DOUBLE_EQ(Real(controller, vnl_var_ambient_alpha), c.darkness);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- Biome tile renderer -------------------------------------------------

const std::set<int32_t> kTiles = {game::obj_biom_control, game::obj_biom_1_tiles, game::obj_biom_2_tiles,
                                  game::obj_biom_3_tiles};

// Create sizes the map from the room the level controller sized, hides the
// tile layer and finds every handle; the quad covers the floored view and
// the uniforms carry the view, the room, the tile size and the pixel
// settings, "u_pixelMode" as an integer.
TEST_F(Lit, TileRendererCoversTheViewWithItsUniforms) {
    StartWith(kTiles);
    Enter(game::rm_biome_1);
    const vnl::Value renderer = First(game::obj_biom_1_tiles);
    ASSERT_NE(renderer.Real(), -4);
    EXPECT_EQ(Real(renderer, vnl_var_tile_size), 16);
    EXPECT_EQ(Real(renderer, vnl_var_map_width), 40);
    EXPECT_EQ(Real(renderer, vnl_var_map_height), 30);
    EXPECT_FALSE(Call(vnl_fn_layer_get_visible, {Call(vnl_fn_layer_get_id, {"Tiles_World"})}).Bool());
    for (const LinkRecord* handle : {&vnl_var_u_tile_mask_tex, &vnl_var_u_light_count, &vnl_var_u_light_pos_range,
                                     &vnl_var_u_light_color, &vnl_var_u_pixel_mode}) {
        EXPECT_GE(Real(renderer, *handle), 0) << handle->name;
    }

    vnl::SetGlobal(vnl_global_pixel_mode, 1);
    vnl::SetGlobal(vnl_global_tile_pixel_scale, 2.5);
    PlaceView(100.7, 50.2, 360, 202.5);
    Device().ClearRecord();
    Calls().clear();
    Step();
    const std::vector<NullGfxDraw> draws = DrawsThrough(game::shd_biome1_tiles);
    ASSERT_EQ(draws.size(), 1u);
    const NullGfxDraw& quad = draws[0];
    EXPECT_EQ(quad.topology, GfxPrimitiveTopology::TriangleStrip);
    EXPECT_EQ(quad.vertexCount, 4u);
    EXPECT_EQ(Edges(quad), (std::vector<float>{100, 50, 460, 252.5f}));
    const auto uniform = [&](const char* name, int count) {
        return shader_record::Uniform(game::shd_biome1_tiles, quad, name, count);
    };
    EXPECT_EQ(uniform("u_camPos", 2), (std::vector<float>{100, 50}));
    EXPECT_EQ(uniform("u_camSize", 2), (std::vector<float>{360, 202.5f}));
    EXPECT_EQ(uniform("u_mapSize", 2), (std::vector<float>{640, 480}));
    EXPECT_EQ(uniform("u_tileSize", 1), std::vector<float>{16});
    EXPECT_EQ(uniform("u_pixelScale", 1), std::vector<float>{2.5f});
    EXPECT_EQ(LastSent("shader_set_uniform_i", Variable(renderer, vnl_var_u_pixel_mode)), std::vector<double>{1});
    EXPECT_NE(quad.textures[Variable(renderer, vnl_var_u_tile_mask_tex).Int()], 0u);
    EXPECT_EQ(harness_.Stop(), 0);
}

// No light: the count 0 and neither array. A lantern (with no keeper to
// follow, it stays put) and ten light sources: 8 lights, the lantern first
// with its default reach 256 and its own colour, then the
// first seven sources a `with` visits, 128 each unless they set
// light_radius, their colours' low 24 bits as 0..1. Without the lantern:
// the first eight sources.
TEST_F(Lit, TileRendererSendsUpToEightLightsLanternFirst) {
    StartWith(kTiles);
    Enter(game::rm_biome_1);
    const vnl::Value renderer = First(game::obj_biom_1_tiles);
    const vnl::Value count = Variable(renderer, vnl_var_u_light_count);
    const vnl::Value positions = Variable(renderer, vnl_var_u_light_pos_range);
    const vnl::Value colours = Variable(renderer, vnl_var_u_light_color);
    Calls().clear();
    Step();
    EXPECT_EQ(LastSent("shader_set_uniform_i", count), std::vector<double>{0});
    EXPECT_EQ(SentCount("shader_set_uniform_f_array", positions), 0);
    EXPECT_EQ(SentCount("shader_set_uniform_f_array", colours), 0);

    const vnl::Value lantern = Make(game::obj_hand_laser, 11, 12);
    std::vector<vnl::Value> sources;
    for (int32_t i = 0; i < 10; ++i) sources.push_back(Make(game::obj_light_source, 100 + i, 200 + i));
    Put(sources[2], vnl_var_light_color, 255);
    Put(sources[3], vnl_var_light_radius, 40);
    {
        vnl::Frame f("lighting_test", nullptr, nullptr);
        vnl::SetOn(f, sources[4], vnl_var_light_color, vnl::Value::Adopt(RValue_MakeInt64(4294962407LL)));
    }
    const std::vector<double> order = WithOrder();
    ASSERT_EQ(order.size(), 10u);
    const auto expectedFor = [&](size_t index, std::vector<double>* pos, std::vector<double>* col) {
        const double sx = order[index];
        const int32_t which = int32_t(sx - 100);
        pos->insert(pos->end(), {sx, 200.0 + which, which == 3 ? 40.0 : 128.0});
        if (which == 2) {
            col->insert(col->end(), {1, 0, 0});
        } else if (which == 4) {
            col->insert(col->end(), {231 / 255.0, 236 / 255.0, 1});
        } else {
            col->insert(col->end(), {1, 1, 1});
        }
    };
    // The lantern's own light colour 0xff31f2ff: red 255, green 242, blue 49.
    std::vector<double> pos = {11, 12, 256}, col = {1, 242 / 255.0, 49 / 255.0};
    for (size_t i = 0; i < 7; ++i) expectedFor(i, &pos, &col);
    Calls().clear();
    Step();
    EXPECT_EQ(LastSent("shader_set_uniform_i", count), std::vector<double>{8});
    const std::vector<double> sentPositions = LastSent("shader_set_uniform_f_array", positions);
    const std::vector<double> sentColours = LastSent("shader_set_uniform_f_array", colours);
    EXPECT_EQ(sentPositions, pos);
    ASSERT_EQ(sentColours.size(), col.size());
    for (size_t i = 0; i < col.size(); ++i) EXPECT_NEAR(sentColours[i], col[i], 1e-12) << i;

    Call(vnl_fn_instance_destroy, {lantern});
    pos.clear();
    col.clear();
    for (size_t i = 0; i < 8; ++i) expectedFor(i, &pos, &col);
    Calls().clear();
    Step();
    EXPECT_EQ(LastSent("shader_set_uniform_i", count), std::vector<double>{8});
    EXPECT_EQ(LastSent("shader_set_uniform_f_array", positions), pos);
    EXPECT_EQ(harness_.Stop(), 0);
}

// Point sampling on both minification and magnification (the mip level's
// filter does not count for a surface).
bool PointFiltered(uint32_t filter) { return (filter & 0x14u) == 0; }

// Biome 2 sets point filtering on the mask's stage in every frame it draws,
// so a switch to linear filtering between two frames is undone; biomes 1
// and 3 set it after each build only and keep what the stage was set to.
TEST_F(Lit, OnlyBiomeTwoSetsPointFilteringEveryFrame) {
    const struct {
        int32_t room, object, shader;
        bool point;
    } cases[] = {{game::rm_biome_1, game::obj_biom_1_tiles, game::shd_biome1_tiles, false},
                 {game::rm_biome_2, game::obj_biom_2_tiles, game::shd_biome2_tiles, true},
                 {game::rm_biome_3, game::obj_biom_3_tiles, game::shd_biome3_tiles, false}};
    StartWith(kTiles);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        Enter(c.room);
        Step();
        const vnl::Value renderer = First(c.object);
        const vnl::Value stage = Variable(renderer, vnl_var_u_tile_mask_tex);
        Device().ClearRecord();
        Step();
        std::vector<NullGfxDraw> draws = DrawsThrough(c.shader);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_TRUE(PointFiltered(draws[0].samplers[stage.Int()].filter));
        Call(vnl_fn_gpu_set_texfilter_ext, {stage, true});
        Device().ClearRecord();
        Step();
        draws = DrawsThrough(c.shader);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(PointFiltered(draws[0].samplers[stage.Int()].filter), c.point);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// In a room without "Tiles_World" the renderer takes tile size 16, builds an
// empty mask (no point drawn) and still draws the view every frame.
TEST_F(Lit, RoomWithoutTheTileMapGetsAnEmptyMask) {
    StartWith({});
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_ending)});
    Step();
    const vnl::Value renderer = Make(game::obj_biom_1_tiles, 0, 0);
    EXPECT_EQ(Real(renderer, vnl_var_tile_size), 16);
    EXPECT_EQ(Real(renderer, vnl_var_map_width), 45);
    EXPECT_EQ(Real(renderer, vnl_var_map_height), 25.3125);
    Device().ClearRecord();
    Step(2);
    EXPECT_TRUE(Call(vnl_fn_surface_exists, {Variable(renderer, vnl_var_collision_surf)}).Bool());
    EXPECT_EQ(DrawsThrough(game::shd_biome1_tiles).size(), 2u);
    for (const NullGfxDraw& draw : Device().Draws()) EXPECT_NE(draw.topology, GfxPrimitiveTopology::PointList);
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- Tile hit flashes ----------------------------------------------------

class Flashes : public Lit {
protected:
    void Trigger(double gx, double gy) { Call(vnl_self_vnl_Script_scr_trigger_tile_flash, {gx, gy}); }
    void DrawFlashes() { Call(vnl_self_vnl_Script_scr_draw_tile_flashes, {}); }
    int32_t Count() { return Call(vnl_fn_array_length, {vnl::GetGlobal(vnl_global_tile_flashes)}).Int(); }
    vnl::Value At(int32_t i) { return vnl::Index(vnl::GetGlobal(vnl_global_tile_flashes), i); }
};

// Start-up leaves both lists empty; a second hit on a flashing cell restarts
// its record instead of adding one; another cell gets its own record.
TEST_F(Flashes, OneRecordPerCellRestartedByANewHit) {
    StartWith({});
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Call(vnl_fn_array_length, {vnl::GetGlobal(vnl_global_chain_lightnings)}).Int(), 0);
    Trigger(3, 4);
    vnl::SetMember(At(0), vnl_var_life, 0.4);
    Trigger(3, 4);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(vnl::Member(At(0), vnl_var_life).Real(), 1);
    Trigger(4, 3);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(vnl::Member(At(1), vnl_var_map_x).Real(), 4);
    EXPECT_EQ(vnl::Member(At(1), vnl_var_map_y).Real(), 3);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The newer record is drawn first, each flash as the 32 by 32 square over
// its cell plus 8 pixels all round ((0, 0) covers (-8, -8) to (24, 24)),
// additively through the flash shader with its colour; then the blend mode
// is normal and no shader is set.
TEST_F(Flashes, NewestFirstAdditiveOverTheCell) {
    StartWith({});
    Trigger(0, 0);
    Trigger(5, 2);
    Device().ClearRecord();
    DrawFlashes();
    const std::vector<NullGfxDraw> draws = DrawsThrough(game::shd_tile_flash);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Edges(draws[0]), (std::vector<float>{72, 24, 104, 56}));
    EXPECT_EQ(Edges(draws[1]), (std::vector<float>{-8, -8, 24, 24}));
    for (const NullGfxDraw& draw : draws) {
        const GfxRenderTargetBlendDesc& blend = draw.blend.renderTarget[0];
        EXPECT_TRUE(blend.blendEnable);
        EXPECT_EQ(blend.srcBlend, GfxBlend::SrcAlpha);
        EXPECT_EQ(blend.destBlend, GfxBlend::One);
        EXPECT_EQ(shader_record::Uniform(game::shd_tile_flash, draw, "u_color", 3),
                  (std::vector<float>{1.0f, 0.6f, 0.15f}));
        EXPECT_EQ(shader_record::Uniform(game::shd_tile_flash, draw, "u_life", 1), std::vector<float>{1});
    }
    EXPECT_EQ(Call(vnl_fn_gpu_get_blendmode, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_shader_current, {}).Real(), -1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A flash not hit again is drawn exactly twenty times, its strength falling
// by 0.05 a draw; an empty list draws nothing and leaves the shader and the
// blend mode as they were.
TEST_F(Flashes, TwentyDrawsThenNothingAndAnEmptyListTouchesNoState) {
    StartWith({});
    Trigger(2, 2);
    Device().ClearRecord();
    int32_t draws = 0;
    while (Count() > 0 && draws < 100) {
        DrawFlashes();
        ++draws;
    }
    EXPECT_EQ(draws, 20);
    const std::vector<NullGfxDraw> drawn = DrawsThrough(game::shd_tile_flash);
    ASSERT_EQ(drawn.size(), 20u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_NEAR(shader_record::Uniform(game::shd_tile_flash, drawn[i], "u_life", 1).at(0), 1 - 0.05 * double(i),
                    1e-6);
    }

    Call(vnl_fn_shader_set, {game::AssetRef(game::AssetType::Shader, game::shd_light)});
    Call(vnl_fn_gpu_set_blendmode, {3});
    Device().ClearRecord();
    DrawFlashes();
    EXPECT_EQ(Call(vnl_fn_shader_current, {}).Real(), game::shd_light);
    EXPECT_EQ(Call(vnl_fn_gpu_get_blendmode, {}).Real(), 3);
    EXPECT_TRUE(DrawsThrough(game::shd_tile_flash).empty());
    Call(vnl_fn_shader_set, {-1});
    Call(vnl_fn_gpu_set_blendmode, {0});
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- Light controller ----------------------------------------------------

// The two passes drawn through the light shader: the cut-out into the light
// surface (zero, one minus source alpha) and the bloom added to the view.
struct Passes {
    std::vector<NullGfxDraw> cut, bloom;
};

// The passes count one draw a light: the bands, which draw a light's square
// once a band, are off (their pictures are the GL tests').
class Controller : public Lit {
protected:
    void SetUp() override {
        game::SetViewBands(false);
        Lit::SetUp();
        StartWith({game::obj_biom_control, game::obj_light_controller});
        Enter(game::rm_biome_1, 100, 80);
        PlaceView(100, 100, 720, 405);
        Step();
    }
    void TearDown() override {
        Lit::TearDown();
        game::SetViewBands(true);
    }
    Passes RunFrame() {
        Device().ClearRecord();
        Step();
        Passes passes;
        for (const NullGfxDraw& draw : DrawsThrough(game::shd_light)) {
            const GfxRenderTargetBlendDesc& blend = draw.blend.renderTarget[0];
            if (blend.srcBlend == GfxBlend::Zero && blend.destBlend == GfxBlend::InvSrcAlpha) {
                passes.cut.push_back(draw);
            } else if (blend.srcBlend == GfxBlend::SrcAlpha && blend.destBlend == GfxBlend::One) {
                passes.bloom.push_back(draw);
            }
        }
        return passes;
    }
    std::vector<float> LightPos(const NullGfxDraw& draw) {
        return shader_record::Uniform(game::shd_light, draw, "u_lightPos", 2);
    }
};

// The view is (100, 100) to (820, 505). A light with hole and glow radius
// 50: touching the view's edge from any side, it is drawn in both passes;
// one pixel further out, in neither; the tests of the two passes agree.
TEST_F(Controller, SquaresTouchingTheViewAreDrawnAndOnesBesideItSkipped) {
    const struct {
        double lx, ly;
        bool drawn;
    } cases[] = {{50, 300, true},  {49, 300, false}, {870, 300, true}, {871, 300, false},
                 {400, 50, true},  {400, 49, false}, {400, 555, true}, {400, 556, false},
                 {400, 300, true}, {49, 49, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lx << ", " << c.ly);
        const vnl::Value light = Make(game::obj_light_source, c.lx, c.ly);
        Put(light, vnl_var_cutout_radius, 50);
        Put(light, vnl_var_bloom_radius, 50);
        const Passes passes = RunFrame();
        ASSERT_EQ(passes.cut.size(), c.drawn ? 1u : 0u);
        ASSERT_EQ(passes.bloom.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(LightPos(passes.cut[0]), (std::vector<float>{float(c.lx - 100), float(c.ly - 100)}));
            EXPECT_EQ(Edges(passes.cut[0]),
                      (std::vector<float>{float(c.lx - 150), float(c.ly - 150), float(c.lx - 50), float(c.ly - 50)}));
            EXPECT_EQ(LightPos(passes.bloom[0]), (std::vector<float>{float(c.lx), float(c.ly)}));
        }
        Call(vnl_fn_instance_destroy, {light});
    }
}

// Each pass culls with its own radius; no glow intensity means no glow but
// the hole; light_origin_x without light_origin_y moves only x; the uniforms
// carry the colour's low bytes, the angle negated and the cone in radians.
TEST_F(Controller, EachPassUsesItsOwnValues) {
    const vnl::Value wide = Make(game::obj_light_source, 30, 300);  // hole 100 reaches in, glow 20 does not
    Put(wide, vnl_var_bloom_radius, 20);
    Passes passes = RunFrame();
    EXPECT_EQ(passes.cut.size(), 1u);
    EXPECT_EQ(passes.bloom.size(), 0u);
    Call(vnl_fn_instance_destroy, {wide});

    const vnl::Value dark = Make(game::obj_light_source, 400, 300);
    Put(dark, vnl_var_bloom_intensity, 0);
    passes = RunFrame();
    EXPECT_EQ(passes.cut.size(), 1u);
    EXPECT_EQ(passes.bloom.size(), 0u);
    Call(vnl_fn_instance_destroy, {dark});

    const vnl::Value beam = Make(game::obj_mayak_light, 400, 300);
    Put(beam, vnl_var_light_origin_x, 450);
    Put(beam, vnl_var_light_angle, 90);
    passes = RunFrame();
    ASSERT_EQ(passes.cut.size(), 1u);
    ASSERT_EQ(passes.bloom.size(), 1u);
    EXPECT_EQ(LightPos(passes.cut[0]), (std::vector<float>{350, 200}));
    EXPECT_EQ(LightPos(passes.bloom[0]), (std::vector<float>{450, 300}));
    const auto uniform = [](const NullGfxDraw& draw, const char* name, int count) {
        return shader_record::Uniform(game::shd_light, draw, name, count);
    };
    for (const NullGfxDraw* draw : {&passes.cut[0], &passes.bloom[0]}) {
        const std::vector<float> colour = uniform(*draw, "u_lightColor", 3);
        ASSERT_EQ(colour.size(), 3u);
        EXPECT_FLOAT_EQ(colour[0], 231 / 255.0f);
        EXPECT_FLOAT_EQ(colour[1], 236 / 255.0f);
        EXPECT_FLOAT_EQ(colour[2], 1);
        EXPECT_FLOAT_EQ(uniform(*draw, "u_lightAngle", 1).at(0), float(-M_PI / 2));
        EXPECT_FLOAT_EQ(uniform(*draw, "u_lightFOV", 1).at(0), float(70 * M_PI / 180));
        EXPECT_EQ(uniform(*draw, "u_lightRadius", 1), std::vector<float>{1000});
    }
    EXPECT_EQ(uniform(passes.cut[0], "u_lightIntensity", 1), std::vector<float>{1});
    EXPECT_EQ(uniform(passes.cut[0], "u_lightSoftness", 1), std::vector<float>{2});
    EXPECT_EQ(uniform(passes.bloom[0], "u_lightIntensity", 1), std::vector<float>{1});
    EXPECT_EQ(uniform(passes.bloom[0], "u_lightSoftness", 1), std::vector<float>{3.5f});
    EXPECT_EQ(Call(vnl_fn_gpu_get_blendmode, {}).Real(), 0);
}

// A light whose variable definitions never ran (it has none of the light
// variables) is left out of both passes; the others are drawn and the game
// goes on.
TEST_F(Controller, ALightWithoutItsDefinitionsIsLeftOut) {
    const int32_t bareObject = int32_t(GameAssetsData().description.objects->size());
    const vnl::Value bare = Make(bareObject, 400, 300);
    ASSERT_NE(bare.Real(), -4);
    const vnl::Value light = Make(game::obj_light_source, 500, 300);
    const Passes passes = RunFrame();
    ASSERT_EQ(passes.cut.size(), 1u);
    ASSERT_EQ(passes.bloom.size(), 1u);
    EXPECT_EQ(LightPos(passes.bloom[0]), (std::vector<float>{500, 300}));
    EXPECT_TRUE(harness_.Running());
    Call(vnl_fn_instance_destroy, {bare});
    Call(vnl_fn_instance_destroy, {light});
}

// The hub's bugs are lit with their own values: a hole of 70 with
// softness 2.5 and a full glow of the parent's radius with softness 4.5, in
// their greenish cyan.
TEST_F(Controller, TheBugsAreLitWithTheirOwnValues) {
    const vnl::Value bugs = Make(game::obj_hub_bugs, 400, 300);
    const Passes passes = RunFrame();
    ASSERT_EQ(passes.cut.size(), 1u);
    ASSERT_EQ(passes.bloom.size(), 1u);
    const auto uniform = [](const NullGfxDraw& draw, const char* name, int count) {
        return shader_record::Uniform(game::shd_light, draw, name, count);
    };
    for (const NullGfxDraw* draw : {&passes.cut[0], &passes.bloom[0]}) {
        const std::vector<float> colour = uniform(*draw, "u_lightColor", 3);
        ASSERT_EQ(colour.size(), 3u);
        EXPECT_FLOAT_EQ(colour[0], 0x5B / 255.0f);
        EXPECT_FLOAT_EQ(colour[1], 1);
        EXPECT_FLOAT_EQ(colour[2], 0xE1 / 255.0f);
    }
    EXPECT_EQ(uniform(passes.cut[0], "u_lightRadius", 1), std::vector<float>{70});
    EXPECT_EQ(uniform(passes.cut[0], "u_lightSoftness", 1), std::vector<float>{2.5f});
    EXPECT_EQ(uniform(passes.bloom[0], "u_lightRadius", 1), std::vector<float>{100});
    EXPECT_EQ(uniform(passes.bloom[0], "u_lightIntensity", 1), std::vector<float>{1});
    EXPECT_EQ(uniform(passes.bloom[0], "u_lightSoftness", 1), std::vector<float>{4.5f});
    Call(vnl_fn_instance_destroy, {bugs});
}

}  // namespace lighting_test
