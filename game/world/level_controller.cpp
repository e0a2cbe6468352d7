// The level controller of a biome room, obj_biom_control: its create event
// turns the generated cave (the global world_grid) into the tiles of layer
// "Tiles_World", sizes the room to it, builds the pools of damaged blocks and
// resource chunks and publishes the four methods the cave's code calls through
// globals: get_block_from_pool, init_pool_block, destroy_tile and
// spawn_particle, each bound to the controller.
#include "game/player/player_shared.h"
#include "game/view/cell_bands.h"
#include "game/world/level_controller.h"

// Takes over a generated cave once, then serves hits on its cells. The create event copies the
// grid into the tilemap, stores the biome on the controller, fills two pools and publishes the
// methods. From then on a cell's block comes from get_block_from_pool, which hands a fresh binding
// to init_pool_block through its global. That step reads the tile still in the map, so a block has
// to be fetched before destroy_tile empties its cell. Both pools are global arrays in which in_use
// alone tells a free instance from a busy one.
VNL_GLOBAL(map_id);
VNL_GLOBAL(world_grid);
VNL_GLOBAL(selected_biome);
VNL_GLOBAL(biomes);
VNL_GLOBAL(object_pool);
VNL_GLOBAL(particle_pool);
VNL_GLOBAL(get_block_from_pool);
VNL_GLOBAL(init_pool_block);
VNL_GLOBAL(destroy_tile);
VNL_GLOBAL(spawn_particle);
VNL_GLOBAL(pickup_pitch);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(biome_id);
VNL_VAR(in_use);
VNL_VAR(visible);
VNL_VAR(grid_x);
VNL_VAR(grid_y);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(idle_timer);
VNL_VAR(hp);
VNL_VAR(max_hp);
VNL_VAR(tile_hp);
VNL_VAR(collision_surf);
VNL_VAR(id);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(image_angle);
VNL_VAR(rot_speed);
VNL_VAR(state);
VNL_VAR(timer);
VNL_VAR(sprite_index);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(variable_global_exists);
VNL_FUNC(ds_exists);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_grid_height);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_destroy);
VNL_FUNC(tilemap_set);
VNL_FUNC(tilemap_get);
VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(array_set);
VNL_FUNC(instance_create_layer);
VNL_FUNC(struct_get);
VNL_FUNC(struct_exists);
VNL_FUNC(string);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(draw_point_colour);
VNL_FUNC(irandom);
VNL_FUNC(random);
VNL_FUNC(random_range);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);

namespace {

constexpr double kCell = 16;
// Pooled instances wait at (-100, -100), left of and above the room's origin.
constexpr double kParked = -100;
constexpr double kNoone = -4;
constexpr double kGridType = 5;
constexpr int32_t kBlocksAtStart = 4;
constexpr int32_t kChunksAtStart = 10;
constexpr int32_t kChunksMax = 100;
constexpr double kFullHp = 100;
constexpr double kWhite = 0xffffff;
constexpr double kBlendNormal = 0;
// Subtractive blending, so drawing white takes the colour channels of the pixel to 0.
constexpr double kBlendSubtract = 3;

// Leaves in_use untouched, so the caller has to set it: MakePool to false, the two methods that
// grow a pool to true.
vnl::Value NewPooled(vnl::Frame& f, int32_t object) {
    return vnl::Call(f, vnl_fn_instance_create_layer, kParked, kParked, "Instances", game::ObjectRef(object));
}

// An array of count new parked, unused instances of the object.
vnl::Value MakePool(vnl::Frame& f, int32_t count, int32_t object) {
    vnl::Value pool = vnl::Call(f, vnl_fn_array_create, count);
    for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, pool).Int(); ++i) {
        const vnl::Value inst = NewPooled(f, object);
        // Set after creation, so these flags override whatever the instance's own create event
        // gave them.
        vnl::SetOn(f, inst, vnl_var_in_use, false);
        vnl::SetOn(f, inst, vnl_var_visible, false);
        vnl::Call(f, vnl_fn_array_set, pool, i, inst);
    }
    return pool;
}

// Passes the raw value to the runtime's equality instead of converting it to a number first.
bool SameNumber(const vnl::Value& value, double number) {
    const RValue other = RValue_MakeReal(number);
    return RValue_Equal(value.Raw(), &other);
}

// Maps a tile number to its chunk sprite: 4 gives the shard, while 2, which has no line here,
// falls through to the default.
vnl::Value ChunkSprite(const vnl::Value& tile) {
    if (SameNumber(tile, 1)) return game::SpriteRef(game::spr_chunk_stone);
    if (SameNumber(tile, 3)) return game::SpriteRef(game::spr_chunk_silver);
    if (SameNumber(tile, 4)) return game::SpriteRef(game::spr_chunk_shard);
    if (SameNumber(tile, 5)) return game::SpriteRef(game::spr_chunk_crystal);
    if (SameNumber(tile, 6)) return game::SpriteRef(game::spr_chunk_gold);
    return game::SpriteRef(game::spr_chunk_default);
}

}  // namespace

namespace game {

vnl::Value BiomeEntry(vnl::Frame& f, const vnl::Value& biomeId) {
    const vnl::Value all = vnl::GetGlobal(vnl_global_biomes);
    vnl::Value data = vnl::Call(f, vnl_fn_struct_get, all, biomeId);
    // struct_get gives undefined for a missing key. The entry "biome_1" has to exist, since it is
    // returned without a further check.
    if (data.IsUndefined()) data = vnl::Call(f, vnl_fn_struct_get, all, "biome_1");
    return data;
}

}  // namespace game

// function (gx, gy): the block bound to the cell, binding a free or new one.
RValue* vnl_Script_obj_biom_control_get_block_from_pool(CInstance* self, CInstance* other, RValue* result,
                                                        int32_t argc, RValue** argv) {
    vnl::ScriptScope f(game::kGetBlockFromPoolName, self, other, result, argc, argv);
    const vnl::Value gx = f.Arg(0), gy = f.Arg(1);
    const vnl::Value pool = vnl::GetGlobal(vnl_global_object_pool);
    // Stays valid for both loops, as the pool grows only after them.
    const int32_t len = vnl::Call(f, vnl_fn_array_length, pool).Int();
    f.Line(2);
    for (int32_t i = 0; i < len; ++i) {
        const vnl::Value block = vnl::Index(pool, i);
        // in_use is tested along with the cell because a released block may still hold the
        // coordinates of its last one. Returning the bound block as it is keeps its remaining hit
        // points from one hit to the next.
        if (vnl::GetOn(f, block, vnl_var_in_use).Bool() &&
            RValue_Equal(vnl::GetOn(f, block, vnl_var_grid_x).Raw(), gx.Raw()) &&
            RValue_Equal(vnl::GetOn(f, block, vnl_var_grid_y).Raw(), gy.Raw())) {
            return f.Return(block);
        }
    }
    f.Line(7);
    const vnl::Value init = vnl::GetGlobal(vnl_global_init_pool_block);
    // A second pass, begun only once no block is bound to the cell. Taking a free block during the
    // first pass could bind the cell twice: with a free block at index 0 and the cell's own at
    // index 1, index 0 would win and start with full hit points.
    for (int32_t i = 0; i < len; ++i) {
        const vnl::Value block = vnl::Index(pool, i);
        if (!vnl::GetOn(f, block, vnl_var_in_use).Bool()) return f.Return(vnl::CallMethod(f, init, block, gx, gy));
    }
    f.Line(12);
    const vnl::Value block = NewPooled(f, game::obj_pool_block);
    // Grows the array that the global also refers to, so the global is not set again. There is no
    // upper limit: with the 4 starting blocks in use, a fifth cell adds a fifth block.
    vnl::Call(f, vnl_fn_array_push, pool, block);
    return f.Return(vnl::CallMethod(f, init, block, gx, gy));
}

// function (block, gx, gy): binds the block to the cell with the cell's hit
// points from the biome's table (100 for a tile the table does not name).
RValue* vnl_Script_obj_biom_control_init_pool_block(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                    RValue** argv) {
    vnl::ScriptScope f(game::kInitPoolBlockName, self, other, result, argc, argv);
    const vnl::Value block = f.Arg(0), gx = f.Arg(1), gy = f.Arg(2);
    vnl::SetOn(f, block, vnl_var_in_use, true);
    vnl::SetOn(f, block, vnl_var_visible, true);
    vnl::SetOn(f, block, vnl_var_grid_x, gx);
    vnl::SetOn(f, block, vnl_var_grid_y, gy);
    // Cell to room pixels: cell (5, 7) puts the block at (80, 112).
    vnl::SetOn(f, block, vnl_var_x, gx.Real() * kCell);
    vnl::SetOn(f, block, vnl_var_y, gy.Real() * kCell);
    vnl::SetOn(f, block, vnl_var_idle_timer, 0);
    f.Line(8);
    // The tile has to be still in the map here; on an emptied cell this would look up the hit
    // points of tile 0.
    const vnl::Value tile = vnl::Call(f, vnl_fn_tilemap_get, vnl::GetGlobal(vnl_global_map_id), gx, gy);
    // biome_id is the controller's own variable, reached because the method is bound to the
    // controller, whoever calls it.
    const vnl::Value data = game::BiomeEntry(f, vnl::Get(f, vnl_var_biome_id));
    // Struct keys are strings, so tile 3 is looked up as "3".
    const vnl::Value key = vnl::Call(f, vnl_fn_string, tile);
    f.Line(11);
    const vnl::Value table = vnl::Member(data, vnl_var_tile_hp);
    vnl::Value hp(kFullHp);
    if (vnl::Call(f, vnl_fn_struct_exists, table, key).Bool()) hp = vnl::Call(f, vnl_fn_struct_get, table, key);
    vnl::SetOn(f, block, vnl_var_hp, hp);
    // Starts equal to hp, so hp / max_hp is 1 for a newly bound block.
    vnl::SetOn(f, block, vnl_var_max_hp, hp);
    return f.Return(block);
}

// function (gx, gy): empties the cell and erases it from the collision mask
// of every biome tile renderer whose mask surface exists.
RValue* vnl_Script_obj_biom_control_destroy_tile(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f(game::kDestroyTileName, self, other, result, argc, argv);
    const vnl::Value gx = f.Arg(0), gy = f.Arg(1);
    vnl::Call(f, vnl_fn_tilemap_set, vnl::GetGlobal(vnl_global_map_id), 0, gx, gy);
    f.Line(2);
    // The body runs once for each renderer with that instance as self, so collision_surf and id
    // below are the renderer's, not the controller's.
    vnl::With(f, game::ObjectRef(game::obj_biom_tiles_parent), [&] {
        const vnl::Value surface = vnl::Get(f, vnl_var_collision_surf);
        // Surfaces can be lost at run time, and a lost one can't be a draw target. The return ends
        // this renderer's turn only; the loop goes on to the next.
        if (!vnl::Call(f, vnl_fn_surface_exists, surface).Bool()) return;
        vnl::Call(f, vnl_fn_surface_set_target, surface);
        vnl::Call(f, vnl_fn_gpu_set_blendmode, kBlendSubtract);
        // The mask holds one pixel per cell, so the cell's coordinates are used without the factor
        // 16.
        vnl::Call(f, vnl_fn_draw_point_colour, gx, gy, kWhite);
        // Blend mode and target are global drawing state; left as they are, later drawing would
        // subtract or land in the mask.
        vnl::Call(f, vnl_fn_gpu_set_blendmode, kBlendNormal);
        vnl::Call(f, vnl_fn_surface_reset_target);
        game::ClearCell(vnl::Get(f, vnl_var_id).Real(), surface.Real(), gx.Real(), gy.Real());
    });
    return f.Return();
}

// function (px, py, tile): launches the first free chunk (or a new one while
// the pool is below 100) from the point; noone when none can fly.
RValue* vnl_Script_obj_biom_control_spawn_particle(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f(game::kSpawnParticleName, self, other, result, argc, argv);
    const vnl::Value pool = vnl::GetGlobal(vnl_global_particle_pool);
    vnl::Value inst(kNoone);
    bool found = false;
    // Also serves as the pool's size in the limit check below.
    const int32_t len = vnl::Call(f, vnl_fn_array_length, pool).Int();
    f.Line(3);
    for (int32_t i = 0; i < len && !found; ++i) {
        vnl::Value candidate = vnl::Index(pool, i);
        if (!vnl::GetOn(f, candidate, vnl_var_in_use).Bool()) {
            inst = std::move(candidate);
            found = true;
        }
    }
    f.Line(9);
    if (!found) {
        // With 99 chunks, all flying, a hundredth is made; with 100 the caller gets noone and has
        // to check for it before using the result.
        if (len >= kChunksMax) return f.Return(vnl::Value(kNoone));
        inst = NewPooled(f, game::obj_particle_pool);
        vnl::Call(f, vnl_fn_array_push, pool, inst);
    }
    f.Line(14);
    // From here a reused chunk and a new one are treated alike: every value set below replaces
    // what an earlier flight left behind.
    vnl::SetOn(f, inst, vnl_var_in_use, true);
    vnl::SetOn(f, inst, vnl_var_visible, true);
    vnl::SetOn(f, inst, vnl_var_x, f.Arg(0));
    vnl::SetOn(f, inst, vnl_var_y, f.Arg(1));
    vnl::SetOn(f, inst, vnl_var_image_xscale, 1);
    vnl::SetOn(f, inst, vnl_var_image_yscale, 1);
    vnl::SetOn(f, inst, vnl_var_image_angle, vnl::Call(f, vnl_fn_irandom, 360));
    vnl::SetOn(f, inst, vnl_var_rot_speed, vnl::Call(f, vnl_fn_random_range, -15, 15));
    vnl::SetOn(f, inst, vnl_var_state, 0);
    vnl::SetOn(f, inst, vnl_var_timer, 0);
    f.Line(24);
    vnl::SetOn(f, inst, vnl_var_sprite_index, ChunkSprite(f.Arg(2)));
    f.Line(32);
    // A random direction with a speed from 3.5 to 4.5, split into components. Room y grows
    // downwards, so speed 4 at 90 degrees gives vx 0 and vy -4.
    const vnl::Value dir = vnl::Call(f, vnl_fn_random, 360);
    const vnl::Value spd = vnl::Call(f, vnl_fn_random_range, 3.5, 4.5);
    vnl::SetOn(f, inst, vnl_var_vx, vnl::Call(f, vnl_fn_lengthdir_x, spd, dir));
    vnl::SetOn(f, inst, vnl_var_vy, vnl::Call(f, vnl_fn_lengthdir_y, spd, dir));
    return f.Return(inst);
}

// Order matters: map_id is set before the tiles are copied, and the pools exist before the create
// event ends, when the published methods can be called.
void vnl_Object_obj_biom_control_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biom_control_Create_0", self, other);
    const vnl::Value lay = vnl::Call(f, vnl_fn_layer_get_id, "Tiles_World");
    vnl::SetGlobal(vnl_global_map_id, vnl::Call(f, vnl_fn_layer_tilemap_get_id, lay));
    f.Line(3);
    // The name is checked first, so the global is not read before it exists. Without a grid the
    // room keeps its own size and tiles, and the rest of the event still runs.
    if (vnl::Call(f, vnl_fn_variable_global_exists, "world_grid").Bool() &&
        vnl::Call(f, vnl_fn_ds_exists, vnl::GetGlobal(vnl_global_world_grid), kGridType).Bool()) {
        const vnl::Value grid = vnl::GetGlobal(vnl_global_world_grid);
        const int32_t w = vnl::Call(f, vnl_fn_ds_grid_width, grid).Int();
        const int32_t h = vnl::Call(f, vnl_fn_ds_grid_height, grid).Int();
        f.Line(6);
        // A grid of 100 by 60 cells makes a room of 1600 by 960 pixels.
        vnl::Set(f, vnl_var_room_width, double(w) * kCell);
        vnl::Set(f, vnl_var_room_height, double(h) * kCell);
        f.Line(8);
        const vnl::Value map = vnl::GetGlobal(vnl_global_map_id);
        for (int32_t i = 0; i < w; ++i) {
            for (int32_t j = 0; j < h; ++j) {
                // The grid's value is written unchanged as the tile, so the numbers in the grid
                // are the ones tile_hp and ChunkSprite are keyed by.
                vnl::Call(f, vnl_fn_tilemap_set, map, vnl::Call(f, vnl_fn_ds_grid_get, grid, i, j), i, j);
            }
        }
        f.Line(13);
        // A ds_grid is not garbage collected, so it is freed once copied. The global is then set
        // to noone, so that no stale handle passes the ds_exists check if this event runs again.
        vnl::Call(f, vnl_fn_ds_grid_destroy, grid);
        vnl::SetGlobal(vnl_global_world_grid, kNoone);
    }
    f.Line(17);
    // Copied to the controller, so a later change of selected_biome does not alter the hit points
    // in this room.
    vnl::Set(f, vnl_var_biome_id, vnl::GetGlobal(vnl_global_selected_biome));
    f.Line(19);
    vnl::SetGlobal(vnl_global_object_pool, MakePool(f, kBlocksAtStart, game::obj_pool_block));
    f.Line(26);
    // Bound to this controller instance, so self inside the methods is the controller and not the
    // caller.
    vnl::SetGlobal(vnl_global_get_block_from_pool, vnl::Method(f, vnl_Script_obj_biom_control_get_block_from_pool));
    vnl::SetGlobal(vnl_global_init_pool_block, vnl::Method(f, vnl_Script_obj_biom_control_init_pool_block));
    vnl::SetGlobal(vnl_global_destroy_tile, vnl::Method(f, vnl_Script_obj_biom_control_destroy_tile));
    f.Line(60);
    vnl::SetGlobal(vnl_global_particle_pool, MakePool(f, kChunksAtStart, game::obj_particle_pool));
    f.Line(67);
    vnl::SetGlobal(vnl_global_pickup_pitch, 1);
    f.Line(69);
    vnl::SetGlobal(vnl_global_spawn_particle, vnl::Method(f, vnl_Script_obj_biom_control_spawn_particle));
}
