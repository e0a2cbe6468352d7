// The level controller's destroy_tile on the OpenGL device: a tile renderer
// (a test object whose parent is obj_biom_tiles_parent, owning a white mask
// surface with one pixel per cell) loses exactly the cell's pixel, in every
// channel, alpha included, and the blend mode is normal again afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace level_mask_gl_test {

VNL_VAR(collision_surf);
VNL_GLOBAL(destroy_tile);
VNL_GLOBAL(map_id);
VNL_FUNC(instance_create_depth);
VNL_FUNC(surface_create);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(gpu_get_blendmode);
VNL_FUNC(tilemap_get);
VNL_FUNC(tilemap_set);

constexpr int32_t kMaskSize = 8;

// rm_biome_1 first, keeping only its level controller, and a mask renderer
// object under obj_biom_tiles_parent with no events.
databuild::Description MaskGame(int32_t* renderer) {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(game::rm_biome_1)};
    // The masks are read from their surfaces: the window only costs time.
    d.header->windowWidth = 64;
    d.header->windowHeight = 48;
    GameGl_PortsToWindow(d);
    databuild::RoomDescription& room = (*d.rooms)[game::rm_biome_1];
    room.creationCode = -1;
    std::erase_if(room.instances, [](const databuild::RoomInstance& instance) {
        return instance.objectIndex != game::obj_biom_control;
    });
    std::vector<int32_t> kept;
    for (const databuild::RoomInstance& instance : room.instances) kept.push_back(instance.id);
    room.creationOrder = kept;
    for (databuild::LayerRecord& layer : room.layers) {
        std::erase_if(layer.instances,
                      [&](int32_t id) { return std::find(kept.begin(), kept.end(), id) == kept.end(); });
    }
    databuild::ObjectDescription mask;
    mask.name = "obj_test_mask_renderer";
    mask.parent = game::obj_biom_tiles_parent;
    *renderer = int32_t(d.objects->size());
    d.objects->push_back(mask);
    return d;
}

class LevelMaskGl : public RoomGlFixture {
protected:
    LevelMaskGl() : RoomGlFixture(Game_DescriptorInit) {}
    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("level_mask_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    uint32_t Pixel(const vnl::Value& surface, int32_t px, int32_t py) {
        return uint32_t(int64_t(Call(vnl_fn_surface_getpixel_ext, {surface, px, py}).Real()));
    }
};

TEST_F(LevelMaskGl, DestroyTileClearsTheCellsMaskPixelAndLeavesBlendingNormal) {
    int32_t renderer = -1;
    const databuild::Description game = MaskGame(&renderer);
    ROOM_GL_START(game);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const vnl::Value inst = Call(vnl_fn_instance_create_depth,
                                 {0, 0, 0, game::AssetRef(game::AssetType::Object, renderer)});
    const vnl::Value surface = Call(vnl_fn_surface_create, {kMaskSize, kMaskSize});
    Call(vnl_fn_surface_set_target, {surface});
    Call(vnl_fn_draw_clear_alpha, {0xffffff, 1});
    Call(vnl_fn_surface_reset_target, {});
    {
        vnl::Frame f("level_mask_gl_test", nullptr, nullptr);
        vnl::SetOn(f, inst, vnl_var_collision_surf, surface);
    }
    const vnl::Value map = vnl::GetGlobal(vnl_global_map_id);
    Call(vnl_fn_tilemap_set, {map, 1, 3, 2});
    ASSERT_EQ(Pixel(surface, 3, 2), 0xFFFFFFFFu);
    {
        vnl::Frame f("level_mask_gl_test", nullptr, nullptr);
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_destroy_tile), 3, 2);
    }
    EXPECT_EQ(Call(vnl_fn_tilemap_get, {map, 3, 2}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_gpu_get_blendmode, {}).Real(), 0);
    // Exactly one texel goes, in every channel, alpha included; the rest of
    // the mask stays white. The point is drawn at the texel's corner (gx, gy),
    // so which of the texels meeting there the drawing layer fills is its
    // own rule: on this device it is the one above, (3, 1).
    std::vector<std::pair<int32_t, int32_t>> cleared;
    for (int32_t py = 0; py < kMaskSize; ++py) {
        for (int32_t px = 0; px < kMaskSize; ++px) {
            const uint32_t pixel = Pixel(surface, px, py);
            if (pixel == 0xFFFFFFFFu) continue;
            EXPECT_EQ(pixel, 0u) << px << "," << py << " cleared whole";
            cleared.emplace_back(px, py);
        }
    }
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_GE(cleared[0].first, 2);
    EXPECT_LE(cleared[0].first, 3);
    EXPECT_GE(cleared[0].second, 1);
    EXPECT_LE(cleared[0].second, 2);
    ASSERT_EQ(harness_.StepFrames(1), 1);
}

}  // namespace level_mask_gl_test
