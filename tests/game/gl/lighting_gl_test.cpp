// The biome tile renderer's mask and the light controller on the OpenGL
// device (SDL's offscreen driver), read back from the device, and the lit
// cave end to end: the real start-up on the game's data with nothing faked,
// generation, then rm_biome_1 dark but around the keeper, and a block
// broken through the pool open in the very next frame. Runs stay short:
// small caves, small surfaces, few frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/view/light_bands.h"
#include "game/view/view_bands.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/surface.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace lighting_gl_test {

VNL_VAR(collision_surf);
VNL_VAR(view_camera);
VNL_VAR(view_surface_id);
VNL_VAR(view_surf);
VNL_VAR(light_surface);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hp);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_radius);
VNL_VAR(cutout_radius);
VNL_VAR(room);
VNL_VAR(timer);
VNL_VAR(active);
VNL_GLOBAL(destroy_tile);
VNL_GLOBAL(get_block_from_pool);
VNL_GLOBAL(map_id);
VNL_GLOBAL(scr_get_orbital_laser_from_pool);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_grid_set);
VNL_FUNC(variable_global_set);
VNL_FUNC(room_goto);
VNL_FUNC(surface_create);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_free);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(surface_get_width);
VNL_FUNC(tilemap_get);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(camera_set_view_size);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(camera_apply);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(event_perform);

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

class LightingGl : public RoomGlFixture {
protected:
    LightingGl() : RoomGlFixture(Game_DescriptorInit) {}

    // Starts on the bytes; false (test skipped) without an OpenGL device.
    bool StartBytes(const std::vector<uint8_t>& bytes) {
        HarnessOptions options;
        options.gameData = bytes;
        if (!harness_.Start(options)) {
            ADD_FAILURE() << "the runner did not start";
            return false;
        }
        if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
            harness_.Stop();
            return false;
        }
        return true;
    }
    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value Find(int32_t object) { return Call(vnl_fn_instance_find, {Object(object), 0}); }
    static double Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable).Real();
    }
    static vnl::Value GetValue(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable);
    }
    static void Set(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    static vnl::Value ViewCamera() {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    static int32_t Room() {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int();
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    // A surface's pixel, 0xAABBGGRR.
    static uint32_t Pixel(const vnl::Value& surface, double px, double py) {
        return uint32_t(int64_t(Call(vnl_fn_surface_getpixel_ext, {surface, px, py}).Real()));
    }
    static int32_t Red(uint32_t pixel) { return int32_t(pixel & 0xFF); }
    static int32_t Brightest(uint32_t pixel) {
        return std::max({int32_t(pixel & 0xFF), int32_t((pixel >> 8) & 0xFF), int32_t((pixel >> 16) & 0xFF)});
    }
};

// ---- The mask --------------------------------------------------------------

// The game's data starting in the emptied boot room, the biome rooms keeping
// their level controller and tile renderer only; the cave's tile set widened
// to 304 tiles, so that tile data 300 can stand in the tile map.
std::vector<uint8_t> MaskBytes() {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
    d.header->windowWidth = 64;
    d.header->windowHeight = 48;
    GameGl_PortsToWindow(d);
    {
        for (size_t r = 0; r < d.rooms->size(); ++r) {
            databuild::RoomDescription& room = (*d.rooms)[r];
            room.creationCode = -1;
            std::vector<databuild::RoomInstance> kept;
            for (const databuild::RoomInstance& instance : room.instances) {
                if (instance.objectIndex == game::obj_biom_control || instance.objectIndex == game::obj_biom_1_tiles)
                    kept.push_back(instance);
            }
            std::vector<int32_t> ids, order;
            for (const databuild::RoomInstance& instance : kept) ids.push_back(instance.id);
            for (int32_t id : room.creationOrder) {
                if (std::find(ids.begin(), ids.end(), id) != ids.end()) order.push_back(id);
            }
            room.instances = kept;
            room.creationOrder = order;
            for (databuild::LayerRecord& layer : room.layers) {
                std::erase_if(layer.instances,
                              [&](int32_t id) { return std::find(ids.begin(), ids.end(), id) == ids.end(); });
            }
        }
    }
    // The cave's room at the generated cave's size from the start: a room
    // entered after the first creates its renderer before the level
    // controller sizes the room.
    (*d.rooms)[game::rm_biome_1].width = 12 * 16;
    (*d.rooms)[game::rm_biome_1].height = 10 * 16;
    databuild::TilesetDescription& tiles = (*d.tilesets)[0];
    tiles.columns = 16;
    tiles.source = databuild::Image{256, 304, std::vector<uint8_t>(size_t(256) * 304 * 4, 90)};
    return databuild::Build(d);
}

// Texel (i, j) holds the tile data of cell (i, j) exactly where the tile map
// has a tile (3 gives red 3; 300 gives red 44 and green 1) and nothing
// elsewhere; destroy_tile empties one texel; a lost mask is built again with
// the mined cell open.
TEST_F(LightingGl, MaskTexelsHoldTheTileDataAndFollowMining) {
    if (!StartBytes(MaskBytes())) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    Step();
    constexpr int32_t kW = 12, kH = 10;
    const std::map<std::pair<int32_t, int32_t>, uint32_t> tiles = {
        {{0, 0}, 1}, {{3, 2}, 3}, {{5, 5}, 300}, {{11, 9}, 6}, {{11, 0}, 4}, {{0, 9}, 5}};
    const vnl::Value grid = Call(vnl_fn_ds_grid_create, {kW, kH});
    for (const auto& [cell, data] : tiles) Call(vnl_fn_ds_grid_set, {grid, cell.first, cell.second, double(data)});
    Call(vnl_fn_variable_global_set, {"world_grid", grid});
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_biome_1)});
    Step(2);
    ASSERT_EQ(Room(), game::rm_biome_1);
    const vnl::Value renderer = Find(game::obj_biom_1_tiles);
    ASSERT_NE(renderer.Real(), -4);

    const auto expectMask = [&](const std::map<std::pair<int32_t, int32_t>, uint32_t>& solid) {
        const vnl::Value mask = GetValue(renderer, vnl_var_collision_surf);
        ASSERT_TRUE(Call(vnl_fn_surface_exists, {mask}).Bool());
        for (int32_t j = 0; j < kH; ++j) {
            for (int32_t i = 0; i < kW; ++i) {
                const auto found = solid.find({i, j});
                const uint32_t pixel = Pixel(mask, i, j);
                if (found == solid.end()) {
                    EXPECT_EQ(pixel & 0xFFFFFFu, 0u) << i << ", " << j;
                } else {
                    EXPECT_EQ(pixel, 0xFF000000u | found->second) << i << ", " << j;
                }
            }
        }
    };
    expectMask(tiles);
    EXPECT_EQ(Pixel(GetValue(renderer, vnl_var_collision_surf), 5, 5) & 0xFFFF, 44u | (1u << 8));

    {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_destroy_tile), 3, 2);
    }
    std::map<std::pair<int32_t, int32_t>, uint32_t> mined = tiles;
    mined.erase({3, 2});
    expectMask(mined);

    Call(vnl_fn_surface_free, {GetValue(renderer, vnl_var_collision_surf)});
    Step();
    expectMask(mined);
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- The light controller --------------------------------------------------

constexpr int32_t kSize = 64, kHalf = 48;

// A 64 by 48 room on a grey background with a light controller; its view
// renders into a surface of its own size, so a view pixel is a room pixel.
const char* kControllerRoom = R"({
  "size": [64, 48],
  "layers": [
    {"name": "Background", "kind": "background", "depth": 9000, "colour": "#808080"},
    {"name": "Lighting", "kind": "instances", "depth": 100,
     "instances": [{"object": "obj_light_controller", "x": 0, "y": 0}]},
    {"name": "Instances", "kind": "instances", "depth": 0, "instances": []}
  ]
})";

class ControllerGl : public LightingGl {
protected:
    bool StartRoom() {
        const std::vector<uint8_t> bytes = GameGl_AssetsWithTestRoom(kControllerRoom, kSize, kHalf, true);
        if (bytes.empty() || !StartBytes(bytes)) return false;
        // The view at the room's size before the controller's first frame
        // makes its surfaces; the view's own surface is made in the running
        // room.
        Call(vnl_fn_camera_set_view_size, {ViewCamera(), kSize, kHalf});
        Call(vnl_fn_camera_set_view_pos, {ViewCamera(), 0, 0});
        if (harness_.StepFrames(1) != 1) return false;
        view_ = Call(vnl_fn_surface_create, {kSize, kHalf});
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        vnl::SetElement(f, vnl_var_view_surface_id, 0, view_);
        return true;
    }
    vnl::Value view_;
};

// With no light the grey scene keeps 1 % of itself; a light's centre shows
// the scene with its glow added, a pixel beyond its reach stays dark; with
// bloom_intensity 0 the hole is cut but nothing is added.
TEST_F(ControllerGl, DarknessHolesAndGlow) {
    if (!StartRoom()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    Step(2);
    for (const auto& [px, py] : {std::pair{1, 1}, std::pair{32, 24}, std::pair{63, 47}}) {
        EXPECT_LE(Brightest(Pixel(view_, px, py)), 3) << px << ", " << py;
    }

    const vnl::Value light = Call(vnl_fn_instance_create_depth, {32, 24, 0, Object(game::obj_light_source)});
    Set(light, vnl_var_cutout_radius, 16);
    Set(light, vnl_var_bloom_radius, 16);
    Step();
    EXPECT_GT(Red(Pixel(view_, 32, 24)), 128 + 60) << "the scene and the glow";
    EXPECT_LE(Brightest(Pixel(view_, 32 + 20, 24)), 3);
    EXPECT_LE(Brightest(Pixel(view_, 2, 2)), 3);

    Set(light, vnl_var_bloom_intensity, 0);
    Step();
    EXPECT_GT(Red(Pixel(view_, 32, 24)), 110) << "the hole without glow";
    EXPECT_LE(Red(Pixel(view_, 32, 24)), 131) << "the hole without glow";
    EXPECT_LE(Brightest(Pixel(view_, 32 + 20, 24)), 3);
    EXPECT_EQ(harness_.Stop(), 0);
}

// Zoomed out to twice the view, the surfaces keep the size they were made
// with: the light surface covers the view's top-left quarter only, the band
// beyond its right and bottom edges stays undarkened.
TEST_F(ControllerGl, AfterAZoomOutTheBandBeyondTheSurfacesStaysUndarkened) {
    if (!StartRoom()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    Step(2);
    const vnl::Value controller = Find(game::obj_light_controller);
    Call(vnl_fn_camera_set_view_size, {ViewCamera(), kSize * 2, kHalf * 2});
    Step();
    const vnl::Value light = GetValue(controller, vnl_var_light_surface);
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {light}).Bool());
    EXPECT_EQ(Call(vnl_fn_surface_get_width, {light}).Real(), kSize);
    // A view pixel shows two room pixels each way now.
    EXPECT_LE(Brightest(Pixel(view_, 8, 8)), 3) << "under the light surface";
    EXPECT_NEAR(Red(Pixel(view_, 48, 12)), 128, 3) << "right of it";
    EXPECT_NEAR(Red(Pixel(view_, 12, 40)), 128, 3) << "below it";
    EXPECT_NEAR(Red(Pixel(view_, 48, 40)), 128, 3) << "beyond both edges";
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- End to end ------------------------------------------------------------

// The game's own data and code, starting in the generation room: the cave
// is generated, rm_biome_1 starts with its camera, tile renderer, light
// controller and keeper; the view is dark but around the keeper, and a rock
// next to him broken through the pool shows as open cave in the next frame.
TEST_F(LightingGl, LitCaveEndToEnd) {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {6, 0, 1, 2, 3, 7, 4, 5, 9, 8};
    d.header->windowWidth = 96;
    d.header->windowHeight = 54;
    GameGl_PortsToWindow(d);
    if (!StartBytes(databuild::Build(d))) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    int32_t frames = 0;
    while (frames < 3000 && !(Room() == game::rm_biome_1 && Call(vnl_fn_instance_exists, {Object(game::obj_player)}).Bool())) {
        Step();
        ++frames;
    }
    ASSERT_EQ(Room(), game::rm_biome_1);
    for (int32_t object : {game::obj_camera, game::obj_biom_1_tiles, game::obj_light_controller, game::obj_player}) {
        EXPECT_TRUE(Call(vnl_fn_instance_exists, {Object(object)}).Bool()) << object;
    }
    // The transition in, with the camera on the keeper.
    Step(20);
    const vnl::Value camera = Find(game::obj_camera);
    const vnl::Value player = Find(game::obj_player);
    const vnl::Value view = GetValue(camera, vnl_var_view_surf);
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {view}).Bool());
    const double vx = Call(vnl_fn_camera_get_view_x, {ViewCamera()}).Real();
    const double vy = Call(vnl_fn_camera_get_view_y, {ViewCamera()}).Real();
    const double vw = Call(vnl_fn_camera_get_view_width, {ViewCamera()}).Real();
    const double vh = Call(vnl_fn_camera_get_view_height, {ViewCamera()}).Real();
    // The view surface holds the view a room pixel to a texel.
    const auto at = [&](double roomX, double roomY) { return Pixel(view, std::floor(roomX - vx), std::floor(roomY - vy)); };
    const double lx = Get(player, vnl_var_light_origin_x), ly = Get(player, vnl_var_light_origin_y);
    ASSERT_GT(lx, vx + 40);
    ASSERT_LT(lx, vx + vw - 40);
    ASSERT_GT(ly, vy + 40);
    ASSERT_LT(ly, vy + vh - 40);

    // Dark but around the keeper: the far corners of the view keep at most
    // a trace of the scene; near the keeper something is lit.
    int32_t litNear = 0;
    for (int32_t dy = -30; dy <= 30; dy += 6) {
        for (int32_t dx = -30; dx <= 30; dx += 6) litNear = std::max(litNear, Brightest(at(lx + dx, ly + dy)));
    }
    EXPECT_GT(litNear, 40);
    for (const auto& [cx, cy] : {std::pair{vx + 2, vy + 2}, std::pair{vx + vw - 3, vy + 2},
                                 std::pair{vx + 2, vy + vh - 3}, std::pair{vx + vw - 3, vy + vh - 3}}) {
        EXPECT_LE(Brightest(at(cx, cy)), 6) << cx - vx << ", " << cy - vy;
    }

    // The backdrop and the rock, then the darkness with the lights' holes
    // and glows and an orbital beam past the keeper in the effects, drawn
    // again between frames (at the same time) into the view surface through
    // the camera, over their bands and wholly: the same pixels, rock and
    // open cave both in view.
    vnl::Value beam;
    {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        beam = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_get_orbital_laser_from_pool), lx - 30, vy - 64, lx + 10,
                               vy + vh, 50);
        vnl::SetOn(f, beam, vnl_var_timer, 0.3);
        ASSERT_TRUE(vnl::GetOn(f, beam, vnl_var_active).Bool());
    }
    const auto layers = [&](bool bands, uint64_t* banded) {
        game::SetViewBands(bands);
        const uint64_t before = game::ViewBandedLayers(), lightsBefore = game::LightsBanded();
        Call(vnl_fn_surface_set_target, {view});
        Call(vnl_fn_draw_clear_alpha, {0, 0});
        Call(vnl_fn_camera_apply, {ViewCamera()});
        for (const auto& [object, event] : {std::pair{game::obj_biom_1_bg, 0}, std::pair{game::obj_biom_1_tiles, 0},
                                            std::pair{game::obj_light_controller, 73}}) {
            vnl::Frame f("lighting_gl_test", nullptr, nullptr);
            vnl::With(f, Object(object), [&] { vnl::Call(f, vnl_fn_event_perform, 8, event); });
        }
        Call(vnl_fn_surface_reset_target, {});
        *banded = game::ViewBandedLayers() - before;
        EXPECT_EQ(game::LightsBanded() - lightsBefore > 0, bands) << "the lights' squares over bands";
        game::SetViewBands(true);
        const int32_t w = int32_t(vw), h = int32_t(vh);
        void* bytes = Graphics::ReadTexturePixels(GR_Texture_GetD3D(GR_Surface_GetTextureId(int32_t(view.Real()))),
                                                  0, 0, w, h);
        std::vector<uint32_t> pixels(bytes ? size_t(w) * size_t(h) : 0);
        if (bytes) std::memcpy(pixels.data(), bytes, pixels.size() * sizeof(uint32_t));
        MemoryManager_Free(bytes);
        return pixels;
    };
    uint64_t bandedNot = 0, banded = 0;
    const std::vector<uint32_t> whole = layers(false, &bandedNot);
    const std::vector<uint32_t> cut = layers(true, &banded);
    EXPECT_EQ(bandedNot, 0u);
    EXPECT_GE(banded, 1u) << "the rock was drawn wholly";
    ASSERT_EQ(whole.size(), cut.size());
    ASSERT_FALSE(whole.empty());
    size_t differing = 0;
    for (size_t i = 0; i < whole.size(); ++i) differing += whole[i] != cut[i];
    EXPECT_EQ(differing, 0u);
    Step();

    // The nearest rock to the keeper's light, inside its hole.
    const vnl::Value map = vnl::GetGlobal(vnl_global_map_id);
    const int32_t pgx = int32_t(std::floor(lx / 16)), pgy = int32_t(std::floor(ly / 16));
    int32_t gx = -1, gy = -1;
    for (int32_t r = 1; r < 6 && gx < 0; ++r) {
        for (int32_t dx = -r; dx <= r && gx < 0; ++dx) {
            for (int32_t dy = -r; dy <= r && gx < 0; ++dy) {
                if (Call(vnl_fn_tilemap_get, {map, pgx + dx, pgy + dy}).Real() > 0) gx = pgx + dx, gy = pgy + dy;
            }
        }
    }
    ASSERT_GE(gx, 0) << "no rock near the keeper";
    const vnl::Value renderer = Find(game::obj_biom_1_tiles);
    const vnl::Value mask = GetValue(renderer, vnl_var_collision_surf);
    EXPECT_NE(Pixel(mask, gx, gy) & 0xFFFFFF, 0u);
    const double cellX = gx * 16 + 8, cellY = gy * 16 + 8;
    const uint32_t before = at(cellX, cellY);
    {
        vnl::Frame f("lighting_gl_test", nullptr, nullptr);
        const vnl::Value block = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_get_block_from_pool), gx, gy);
        vnl::SetOn(f, block, vnl_var_hp, 0);
    }
    Step();
    EXPECT_EQ(Call(vnl_fn_tilemap_get, {map, gx, gy}).Real(), 0);
    EXPECT_EQ(Pixel(mask, gx, gy) & 0xFFFFFF, 0u);
    EXPECT_NE(at(cellX, cellY), before) << "the cell drawn open";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace lighting_gl_test
