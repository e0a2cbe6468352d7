// The cave generator, obj_world_generator: its create event reads the chosen
// biome's parameters, its step event builds the global world_grid (625 by
// 625 tile indices) one stage, or one band of rows, per step, and leaves
// through the "portal" transition.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/game_code.h"
#include "game/world/world_generator.h"
#include "runner/core/value_convert.h"
#include "runner/lib/math_direct.h"
#include "runner/lib/random.h"
#include "runner/vm/authoring_ds.h"

// Builds the cave as a state machine run by the step event, with gen_state choosing the stage. A
// small random map is smoothed into halls, scaled up into world_grid with some noise, smoothed
// again at full size and sprinkled with ore and shards, after which the room is left. The long
// stages keep their place in current_y and resume there on the next step, so the loading screen
// goes on moving. Smoothing needs grids that hold only 0 and 1, which is why the deposits, written
// as tile indices, come after it.
VNL_GLOBAL(selected_biome);
VNL_GLOBAL(biomes);
VNL_GLOBAL(world_grid);
VNL_GLOBAL(target_room);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(mult_gen_silver);
VNL_GLOBAL(mult_gen_gold);
VNL_GLOBAL(mult_gen_crystal);
VNL_GLOBAL(mult_gen_shards);
VNL_VAR(id);
VNL_VAR(cell_size);
VNL_VAR(world_pixel_width);
VNL_VAR(world_pixel_height);
VNL_VAR(map_width);
VNL_VAR(map_height);
VNL_VAR(biome_id);
VNL_VAR(biome);
VNL_VAR(macro_scale);
VNL_VAR(fill_density);
VNL_VAR(macro_smooth);
VNL_VAR(micro_smooth);
VNL_VAR(surface_margin);
VNL_VAR(low_w);
VNL_VAR(low_h);
VNL_VAR(low_margin);
VNL_VAR(wait_timer);
VNL_VAR(gen_state);
VNL_VAR(low_grid);
VNL_VAR(temp_low_grid);
VNL_VAR(temp_micro_grid);
VNL_VAR(current_y);
VNL_VAR(micro_pass_count);
VNL_VAR(macro_pass_count);
VNL_VAR(end_delay_started);
VNL_VAR(loading_sprite);
VNL_VAR(wave_timer);
VNL_VAR(wave_speed);
VNL_VAR(wave_amplitude);
VNL_VAR(wave_angle_max);
VNL_VAR(r1_type);
VNL_VAR(r1_clusters);
VNL_VAR(r1_start_depth);
VNL_VAR(r1_cluster_size);
VNL_VAR(r1_tile_index);
VNL_VAR(r2_count);
VNL_VAR(r2_start_depth);
VNL_VAR(r2_tile_index);
VNL_VAR(biome_1);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_FUNC(randomize);
VNL_FUNC(struct_get);
VNL_FUNC(struct_exists);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(variable_global_exists);
VNL_FUNC(ds_grid_copy);
VNL_FUNC(ds_grid_destroy);
VNL_FUNC(irandom);
VNL_FUNC(irandom_range);
VNL_FUNC(round);
VNL_FUNC(point_distance);
VNL_FUNC(audio_play_sound);
VNL_FUNC(sprite_exists);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_text);

namespace {

using game::Less;
using game::LessEqual;

int32_t GridIndex(const vnl::Value& handle) { return handle.Int(); }

// The caller owns the grid: a ds_grid lives until ds_grid_destroy. The stages destroy the low grid
// and both temporary grids when done with them, while world_grid is left alive for use after this
// object.
vnl::Value NewGrid(int32_t width, int32_t height) {
    vnl::Value grid;
    DsGrid_Create(grid.Raw(), width, height);
    return grid;
}

// A cell as a number; a cell outside the grid counts as open (0).
double Cell(int32_t grid, int32_t x, int32_t y) {
    RValue cell = RValue_MakeReal(0);
    DsGrid_Get(&cell, grid, x, y);
    // An undefined cell stays 0, and a value of another kind than a real is converted to one.
    double value = 0;
    if (RValue_Kind(&cell) == VALUE_REAL) {
        value = cell.real;
    } else if (RValue_Kind(&cell) != VALUE_UNDEFINED) {
        value = RValue_AsReal(&cell);
    }
    RValue_Free(&cell);
    return value;
}

void SetCell(int32_t grid, int32_t x, int32_t y, double value) {
    const RValue cell = RValue_MakeReal(value);
    DsGrid_Set(grid, x, y, &cell);
}

// The sum of the eight cells around (x, y), the centre left out; rows
// outside the grid count as open, which only a low grid without a top margin
// asks for.
double NeighbourSum(int32_t grid, int32_t x, int32_t y, int32_t height) {
    // The sum equals the number of solid neighbours only while the cells hold 0 or 1; an ore index
    // in the grid would count as many neighbours at once. Columns are not checked because
    // SmoothBand stays one column inside each side.
    double n = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        const int32_t row = y + dy;
        if (row < 0 || row >= height) continue;
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (dx != 0 || dy != 0) n += Cell(grid, x + dx, row);
        }
    }
    return n;
}

// One band of the cellular rule: rows first to end - 1, columns 1 to
// width - 2, reading the snapshot and writing the live grid; n = 4 keeps a
// cell.
}  // namespace

// The two grids must be different, and the snapshot must not change during a pass. Each cell then
// depends only on the previous pass, so cutting a pass into bands gives the same result as doing
// it at once. Five solid neighbours make rock and three make open space; with four the live cell
// is left alone and still equals its snapshot.
void game::SmoothBand(int32_t live, int32_t snapshot, int32_t width, int32_t height, int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
        for (int32_t x = 1; x <= width - 2; ++x) {
            const double n = NeighbourSum(snapshot, x, y, height);
            if (Less(4, n)) {
                SetCell(live, x, y, 1);
            } else if (Less(n, 4)) {
                SetCell(live, x, y, 0);
            }
        }
    }
}

namespace {

// a div b: whole-number division truncated toward zero.
double Div(const vnl::Value& a, double b) {
    // The divisor is truncated before the division, so a macro_scale of 4.7 divides as 4. The
    // create event keeps macro_scale at 1 or more, so it never becomes 0 here.
    RValue result = RValue_IntDivInt64(a.Raw(), Real_TruncateToInt64(b));
    const double value = RValue_AsReal(&result);
    RValue_Free(&result);
    return value;
}

int32_t IntVar(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Int(); }
double RealVar(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

bool HasKey(vnl::Frame& f, const vnl::Value& record, const char* key) {
    return vnl::Call(f, vnl_fn_struct_exists, record, key).Bool();
}

// Two stages use a variable that does not exist yet as the mark of their first step, so setting
// macro_pass_count or end_delay_started earlier would make them skip their setup.
bool HasOwnVariable(vnl::Frame& f, const char* name) {
    return vnl::Call(f, vnl_fn_variable_instance_exists, vnl::Get(f, vnl_var_id), name).Bool();
}

// The destination comes first, as in ds_grid_copy.
void CopyGrid(vnl::Frame& f, const vnl::Value& to, const vnl::Value& from) {
    vnl::Call(f, vnl_fn_ds_grid_copy, to, from);
}

void StageLowMap(vnl::Frame& f) {
    const int32_t lowW = IntVar(f, vnl_var_low_w);
    const int32_t lowH = IntVar(f, vnl_var_low_h);
    const double lowMargin = RealVar(f, vnl_var_low_margin);
    const double fill = RealVar(f, vnl_var_fill_density);
    vnl::Set(f, vnl_var_low_grid, NewGrid(lowW, lowH));
    const int32_t grid = GridIndex(vnl::Get(f, vnl_var_low_grid));
    for (int32_t lx = 0; lx < lowW; ++lx) {
        for (int32_t ly = 0; ly < lowH; ++ly) {
            double value;
            // The sides and the bottom are tested before the margin, so the side walls run up
            // through the open strip at the top. These cells use no random number.
            if (lx == 0 || lx == lowW - 1 || ly == lowH - 1) {
                value = 1;
            } else if (Less(ly, lowMargin)) {
                value = 0;
            } else {
                // fill_density works as a percentage: at 50, draws of 0 to 49 become rock and
                // higher ones stay open.
                value = Less(double(Random_IntInclusive(100)), fill) ? 1 : 0;
            }
            SetCell(grid, lx, ly, value);
        }
    }
    vnl::Set(f, vnl_var_gen_state, 1);
}

void StageLargeHalls(vnl::Frame& f) {
    const int32_t lowW = IntVar(f, vnl_var_low_w);
    const int32_t lowH = IntVar(f, vnl_var_low_h);
    // The create event leaves macro_pass_count unset, so this runs on the stage's first step only.
    // It starts below the open margin and takes the first snapshot.
    if (!HasOwnVariable(f, "macro_pass_count")) {
        vnl::Set(f, vnl_var_macro_pass_count, 0);
        vnl::Set(f, vnl_var_current_y, vnl::Get(f, vnl_var_low_margin));
        vnl::Set(f, vnl_var_temp_low_grid, NewGrid(lowW, lowH));
        CopyGrid(f, vnl::Get(f, vnl_var_temp_low_grid), vnl::Get(f, vnl_var_low_grid));
    }
    const int32_t first = IntVar(f, vnl_var_current_y);
    // Stops before the last row, which keeps the solid floor out of the smoothing.
    const int32_t end = std::min(first + game::kLowBandRows, lowH - 1);
    game::SmoothBand(GridIndex(vnl::Get(f, vnl_var_low_grid)), GridIndex(vnl::Get(f, vnl_var_temp_low_grid)), lowW,
               lowH, first, end);
    vnl::Set(f, vnl_var_current_y, end);
    if (end < lowH - 1) return;
    const double passes = RealVar(f, vnl_var_macro_pass_count) + 1;
    vnl::Set(f, vnl_var_macro_pass_count, passes);
    // Passes are counted after they finish, so a macro_smooth of 4 gives four passes and even 0
    // gives one. Every further pass needs a fresh snapshot of what the last one wrote, taken
    // before its first band.
    if (Less(passes, RealVar(f, vnl_var_macro_smooth))) {
        vnl::Set(f, vnl_var_current_y, vnl::Get(f, vnl_var_low_margin));
        CopyGrid(f, vnl::Get(f, vnl_var_temp_low_grid), vnl::Get(f, vnl_var_low_grid));
        return;
    }
    vnl::Call(f, vnl_fn_ds_grid_destroy, vnl::Get(f, vnl_var_temp_low_grid));
    // Created here, once, because StageScaleUp runs over many steps and expects the grid to be
    // there on each of them.
    vnl::SetGlobal(vnl_global_world_grid, NewGrid(IntVar(f, vnl_var_map_width), IntVar(f, vnl_var_map_height)));
    vnl::Set(f, vnl_var_current_y, 0);
    vnl::Set(f, vnl_var_gen_state, 2);
}

void StageScaleUp(vnl::Frame& f) {
    const int32_t mapW = IntVar(f, vnl_var_map_width);
    const int32_t mapH = IntVar(f, vnl_var_map_height);
    const int32_t lowW = IntVar(f, vnl_var_low_w);
    const int32_t lowH = IntVar(f, vnl_var_low_h);
    const double surface = RealVar(f, vnl_var_surface_margin);
    const double scale = RealVar(f, vnl_var_macro_scale);
    const int32_t low = GridIndex(vnl::Get(f, vnl_var_low_grid));
    const int32_t world = GridIndex(vnl::GetGlobal(vnl_global_world_grid));
    const int32_t first = IntVar(f, vnl_var_current_y);
    const int32_t end = std::min(first + game::kScaleBandRows, mapH);
    // The low cell of a world column or row: at div macro_scale (at least
    // 1), held inside the low grid.
    const int64_t divisor = std::max<int64_t>(1, Real_TruncateToInt64(scale));
    const auto lowOf = [divisor](int32_t at, int32_t size) {
        // Needed when the scale does not divide the map evenly. At a macro_scale of 7 the low grid
        // is 625 div 7 = 89 wide, and world column 623 would fall on low column 89, one past the
        // end; it is held at 88.
        return int32_t(std::clamp<int64_t>(at / divisor, 0, std::max(size - 1, 0)));
    };
    for (int32_t y = first; y < end; ++y) {
        const int32_t ly = lowOf(y, lowH);
        for (int32_t x = 0; x < mapW; ++x) {
            double value;
            // The border is set again at full size rather than taken from the low map, leaving it
            // one cell thick where the low map would give a whole block.
            if (x == 0 || x == mapW - 1 || y == mapH - 1) {
                value = 1;
            } else if (Less(y, surface)) {
                value = 0;
            } else {
                value = Cell(low, lowOf(x, lowW), ly);
                // Draws of 0 to 7 reroll the cell, about 8 in 100, to rock or open at even odds.
                // Without this noise each low cell would become a plain square of macro_scale by
                // macro_scale cells.
                if (Less(double(Random_IntInclusive(100)), 8)) {
                    value = Less(double(Random_IntInclusive(100)), 50) ? 1 : 0;
                }
            }
            SetCell(world, x, y, value);
        }
    }
    vnl::Set(f, vnl_var_current_y, end);
    if (end < mapH) return;
    vnl::Call(f, vnl_fn_ds_grid_destroy, vnl::Get(f, vnl_var_low_grid));
    // Unlike the halls, this smoothing can be left out: a micro_smooth of 0 goes straight to the
    // deposits and never creates the temporary grid.
    if (Less(0, RealVar(f, vnl_var_micro_smooth))) {
        vnl::Set(f, vnl_var_micro_pass_count, 0);
        vnl::Set(f, vnl_var_current_y, vnl::Get(f, vnl_var_surface_margin));
        vnl::Set(f, vnl_var_temp_micro_grid, NewGrid(mapW, mapH));
        // The snapshot is taken only once the last row is written, since the copy must hold the
        // complete map.
        CopyGrid(f, vnl::Get(f, vnl_var_temp_micro_grid), vnl::GetGlobal(vnl_global_world_grid));
        vnl::Set(f, vnl_var_gen_state, 3);
    } else {
        vnl::Set(f, vnl_var_gen_state, 4);
    }
}

// Works on world_grid as StageLargeHalls does on the low grid, but needs no setup of its own:
// StageScaleUp has already reset the pass count, set the first row to surface_margin and filled
// the snapshot. Each later pass prepares those last two again here.
void StageRockDetail(vnl::Frame& f) {
    const int32_t mapW = IntVar(f, vnl_var_map_width);
    const int32_t mapH = IntVar(f, vnl_var_map_height);
    const int32_t first = IntVar(f, vnl_var_current_y);
    const int32_t end = std::min(first + game::kDetailBandRows, mapH - 1);
    game::SmoothBand(GridIndex(vnl::GetGlobal(vnl_global_world_grid)), GridIndex(vnl::Get(f, vnl_var_temp_micro_grid)),
               mapW, mapH, first, end);
    vnl::Set(f, vnl_var_current_y, end);
    if (end < mapH - 1) return;
    const double passes = RealVar(f, vnl_var_micro_pass_count) + 1;
    vnl::Set(f, vnl_var_micro_pass_count, passes);
    if (Less(passes, RealVar(f, vnl_var_micro_smooth))) {
        vnl::Set(f, vnl_var_current_y, vnl::Get(f, vnl_var_surface_margin));
        CopyGrid(f, vnl::Get(f, vnl_var_temp_micro_grid), vnl::GetGlobal(vnl_global_world_grid));
        return;
    }
    vnl::Call(f, vnl_fn_ds_grid_destroy, vnl::Get(f, vnl_var_temp_micro_grid));
    vnl::Set(f, vnl_var_gen_state, 4);
}

// A whole-number grid coordinate from a script number.
int32_t Coordinate(double at) { return Real_TruncateToInt32(at); }

// Places all deposits within a single step. Both loops pick random cells and keep only those that
// are plain rock, so deposits never appear in open space.
void StageDeposits(vnl::Frame& f) {
    const vnl::Value biome = vnl::Get(f, vnl_var_biome);
    const double mapW = RealVar(f, vnl_var_map_width);
    const double mapH = RealVar(f, vnl_var_map_height);
    const double surface = RealVar(f, vnl_var_surface_margin);
    const int32_t world = GridIndex(vnl::GetGlobal(vnl_global_world_grid));
    const auto draw = [&f](double a, double b) { return vnl::Call(f, vnl_fn_irandom_range, a, b).Real(); };

    // Ore clusters, scaled by the generation bonus of the biome's ore kind.
    const double clusters = game::WantedOreClusters(f, biome);
    // The start depth is a fraction of the map height: 0.5 of 625 rows gives 312.5, so row 312.
    // The draws below use surface_margin instead when that lies deeper.
    double minDepth = std::floor(mapH * vnl::Member(biome, vnl_var_r1_start_depth).Real());
    const double size = vnl::Member(biome, vnl_var_r1_cluster_size).Real();
    const double ore = vnl::Member(biome, vnl_var_r1_tile_index).Real();
    double placed = 0, attempts = 0;
    // Allows 100 tries for each wanted cluster, so 30 clusters get 3000. A map with little rock
    // below the start depth ends with fewer clusters instead of looping forever.
    double maxAttempts = clusters * 100;
    while (Less(placed, clusters) && Less(attempts, maxAttempts)) {
        attempts += 1;
        const double cx = draw(2, mapW - 3);
        const double cy = draw(std::max(surface, minDepth), mapH - 3);
        // A centre in open space, or on ore already placed, uses up a try but does not count as a
        // cluster.
        if (!game::Equal(Cell(world, Coordinate(cx), Coordinate(cy)), 1)) continue;
        for (double dx = -size; LessEqual(dx, size); dx += 1) {
            for (double dy = -size; LessEqual(dy, size); dy += 1) {
                const double tx = cx + dx, ty = cy + dy;
                // Keeps ore out of the outermost rows and columns, which stay solid rock. A centre
                // can lie two cells from the edge, so a larger cluster would otherwise reach them.
                if (!(Less(0, tx) && Less(tx, mapW - 1) && Less(0, ty) && Less(ty, mapH - 1))) continue;
                const double d = vnl::Call(f, vnl_fn_point_distance, 0, 0, dx, dy).Real();
                // Ore thins out from the centre. irandom(100) gives 0 to 100, so a cell at
                // distance 1 passes on draws below 70, at 2 below 40 and at 3 below 10. From a
                // distance of about 3.33 the limit is 0 or less, so a larger cluster size adds
                // nothing out there.
                if (LessEqual(d, size) &&
                    Less(vnl::Call(f, vnl_fn_irandom, 100).Real(), 100 - d * 30) &&
                    game::Equal(Cell(world, Coordinate(tx), Coordinate(ty)), 1)) {
                    SetCell(world, Coordinate(tx), Coordinate(ty), ore);
                }
            }
        }
        // Counts the cluster however many of its cells became ore.
        placed += 1;
    }

    // Single shards, scaled by the shard generation bonus.
    f.Line(2);
    // Shards go in after the ore and only replace cells that are still 1, so they never overwrite
    // it.
    const double count = game::WantedShards(f, biome);
    minDepth = std::floor(mapH * vnl::Member(biome, vnl_var_r2_start_depth).Real());
    const double shard = vnl::Member(biome, vnl_var_r2_tile_index).Real();
    placed = 0;
    attempts = 0;
    maxAttempts = count * 100;
    while (Less(placed, count) && Less(attempts, maxAttempts)) {
        attempts += 1;
        // The range ends one cell inside the border, closer than for ore centres, because a shard
        // covers a single cell.
        const double sx = draw(1, mapW - 2);
        const double sy = draw(std::max(surface, minDepth), mapH - 2);
        if (game::Equal(Cell(world, Coordinate(sx), Coordinate(sy)), 1)) {
            SetCell(world, Coordinate(sx), Coordinate(sy), shard);
            placed += 1;
        }
    }
    vnl::Set(f, vnl_var_gen_state, 5);
}

void StageLeave(vnl::Frame& f) {
    // wait_timer already served the opening pause, so it is loaded again on this stage's first
    // step and counted down from there.
    if (!HasOwnVariable(f, "end_delay_started")) {
        vnl::Set(f, vnl_var_end_delay_started, true);
        vnl::Set(f, vnl_var_wait_timer, game::kLeaveDelaySteps);
    }
    const double wait = RealVar(f, vnl_var_wait_timer) - 1;
    vnl::Set(f, vnl_var_wait_timer, wait);
    if (!LessEqual(wait, 0)) return;
    // The global is read only if it exists; otherwise the player is sent to rm_biome_1.
    const vnl::Value target = vnl::Call(f, vnl_fn_variable_global_exists, "target_room").Bool()
                                  ? vnl::GetGlobal(vnl_global_target_room)
                                  : game::AssetRef(game::AssetType::Room, game::rm_biome_1);
    f.Line(1);
    vnl::Call(f, vnl_fn_audio_play_sound, game::AssetRef(game::AssetType::Sound, game::snd_portal),
              game::kPortalSoundPriority, false, vnl::GetGlobal(vnl_global_sfx_volume));
    f.Line(2);
    vnl::Call(f, vnl_self_vnl_Script_room_goto_transition, target, "portal", game::kPortalSteps, vnl::Value());
}

}  // namespace

// The bonus is a percentage: 40 clusters at 25 give 40 * 1.25 = 50. A biome without r1_type, or
// with a type other than these three, keeps its plain r1_clusters.
double game::WantedOreClusters(vnl::Frame& f, const vnl::Value& biome) {
    double mult = 0;
    const std::string type = HasKey(f, biome, "r1_type") ? vnl::Member(biome, vnl_var_r1_type).Text() : "";
    if (type == "silver") {
        mult = vnl::GetGlobal(vnl_global_mult_gen_silver).Real();
    } else if (type == "gold") {
        mult = vnl::GetGlobal(vnl_global_mult_gen_gold).Real();
    } else if (type == "crystal") {
        mult = vnl::GetGlobal(vnl_global_mult_gen_crystal).Real();
    }
    return vnl::Call(f, vnl_fn_round, vnl::Member(biome, vnl_var_r1_clusters).Real() * (1 + mult / 100)).Real();
}

// One bonus applies whatever the biome: an r2_count of 200 at a bonus of 10 gives 220.
double game::WantedShards(vnl::Frame& f, const vnl::Value& biome) {
    const double mult = vnl::GetGlobal(vnl_global_mult_gen_shards).Real();
    return vnl::Call(f, vnl_fn_round, vnl::Member(biome, vnl_var_r2_count).Real() * (1 + mult / 100)).Real();
}

void vnl_Object_obj_world_generator_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_world_generator_Create_0", self, other);
    // Seeds the random generator, which would otherwise repeat the same sequence and so the same
    // cave on each start of the game.
    vnl::Call(f, vnl_fn_randomize);
    f.Line(1);
    vnl::Set(f, vnl_var_cell_size, 16);
    vnl::Set(f, vnl_var_world_pixel_width, 10000);
    vnl::Set(f, vnl_var_world_pixel_height, 10000);
    // 10000 pixels div 16 gives 625 cells.
    vnl::Set(f, vnl_var_map_width, Div(vnl::Get(f, vnl_var_world_pixel_width), RealVar(f, vnl_var_cell_size)));
    vnl::Set(f, vnl_var_map_height, Div(vnl::Get(f, vnl_var_world_pixel_height), RealVar(f, vnl_var_cell_size)));
    f.Line(2);
    vnl::Set(f, vnl_var_biome_id, vnl::GetGlobal(vnl_global_selected_biome));
    const vnl::Value table = vnl::GetGlobal(vnl_global_biomes);
    vnl::Value biome = vnl::Call(f, vnl_fn_struct_get, table, vnl::Get(f, vnl_var_biome_id));
    // struct_get returns undefined for a key that is not in the table, so an unknown
    // selected_biome falls back to biome_1.
    if (biome.IsUndefined()) biome = vnl::Member(table, vnl_var_biome_1);
    vnl::Set(f, vnl_var_biome, biome);
    f.Line(3);
    // The lower limit of 1 matters because the scale is used as a divisor below; a value under 1
    // would truncate to 0.
    vnl::Set(f, vnl_var_macro_scale,
             HasKey(f, biome, "macro_scale")
                 ? std::max(1.0, vnl::Member(biome, vnl_var_macro_scale).Real())
                 : 4.0);
    vnl::Set(f, vnl_var_fill_density,
             HasKey(f, biome, "fill_density") ? vnl::Member(biome, vnl_var_fill_density) : vnl::Value(50));
    // The cap limits how many steps the smoothing can take, since every pass walks the whole grid
    // again.
    vnl::Set(f, vnl_var_macro_smooth,
             HasKey(f, biome, "macro_smooth")
                 ? std::min(vnl::Member(biome, vnl_var_macro_smooth).Real(), 6.0)
                 : 4.0);
    vnl::Set(f, vnl_var_micro_smooth,
             HasKey(f, biome, "micro_smooth")
                 ? std::min(vnl::Member(biome, vnl_var_micro_smooth).Real(), 3.0)
                 : 1.0);
    f.Line(4);
    vnl::Set(f, vnl_var_surface_margin, game::kSurfaceMargin);
    const double scale = RealVar(f, vnl_var_macro_scale);
    // These sizes depend on macro_scale and must follow it. At a scale of 4 the low grid is 625
    // div 4 = 156 cells each way.
    vnl::Set(f, vnl_var_low_w, Div(vnl::Get(f, vnl_var_map_width), scale));
    vnl::Set(f, vnl_var_low_h, Div(vnl::Get(f, vnl_var_map_height), scale));
    vnl::Set(f, vnl_var_low_margin, Div(vnl::Get(f, vnl_var_surface_margin), scale));
    f.Line(5);
    vnl::Set(f, vnl_var_wait_timer, game::kOpeningPauseSteps);
    vnl::Set(f, vnl_var_gen_state, -1);
    // The grids do not exist yet; the stages replace these values with real handles.
    vnl::Set(f, vnl_var_low_grid, -4);
    vnl::Set(f, vnl_var_temp_micro_grid, -4);
    vnl::Set(f, vnl_var_current_y, 0);
    vnl::Set(f, vnl_var_micro_pass_count, 0);
    f.Line(6);
    vnl::Set(f, vnl_var_loading_sprite, game::AssetRef(game::AssetType::Sprite, game::spr_loading));
    vnl::Set(f, vnl_var_wave_timer, 0);
    vnl::Set(f, vnl_var_wave_speed, 0.5);
    vnl::Set(f, vnl_var_wave_amplitude, 14);
    vnl::Set(f, vnl_var_wave_angle_max, 6);
}

void vnl_Object_obj_world_generator_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_world_generator_Step_0", self, other);
    // Advanced in every state, so the loading picture keeps moving through the pauses and the
    // building alike.
    vnl::Set(f, vnl_var_wave_timer, RealVar(f, vnl_var_wave_timer) + RealVar(f, vnl_var_wave_speed));
    f.Line(1);
    // Read once, so a stage that changes gen_state hands over on the next step and no step runs
    // two stages.
    const double state = RealVar(f, vnl_var_gen_state);
    if (game::Equal(state, -1)) {
        const double wait = RealVar(f, vnl_var_wait_timer) - 1;
        vnl::Set(f, vnl_var_wait_timer, wait);
        if (LessEqual(wait, 0)) vnl::Set(f, vnl_var_gen_state, 0);
    } else if (game::Equal(state, 0)) {
        f.Line(2);
        StageLowMap(f);
    } else if (game::Equal(state, 1)) {
        f.Line(3);
        StageLargeHalls(f);
    } else if (game::Equal(state, 2)) {
        f.Line(4);
        StageScaleUp(f);
    } else if (game::Equal(state, 3)) {
        f.Line(5);
        StageRockDetail(f);
    } else if (game::Equal(state, 4)) {
        f.Line(6);
        StageDeposits(f);
    } else if (game::Equal(state, 5)) {
        f.Line(7);
        StageLeave(f);
    }
}

// The loading screen: the sprite bobbing and tilting at the room's centre,
// "ЗАГРУЗКА" 70 pixels below it.
void vnl_Object_obj_world_generator_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_world_generator_Draw_0", self, other);
    const double cx = RealVar(f, vnl_var_room_width) / 2;
    const double cy = RealVar(f, vnl_var_room_height) / 2;
    f.Line(1);
    const double clock = RealVar(f, vnl_var_wave_timer);
    // The bob reaches 14 pixels up and down and the tilt 6 degrees each way. The clock gains 0.5 a
    // step, so the bob repeats about every 12.6 steps; the factor 0.7 stretches the tilt to about
    // 18, which keeps the two from moving in lockstep.
    const double bob = Math_Sin(clock) * RealVar(f, vnl_var_wave_amplitude);
    const double tilt = Math_Sin(clock * 0.7) * RealVar(f, vnl_var_wave_angle_max);
    f.Line(2);
    const vnl::Value sprite = vnl::Get(f, vnl_var_loading_sprite);
    if (vnl::Call(f, vnl_fn_sprite_exists, sprite).Bool()) {
        vnl::Call(f, vnl_fn_draw_sprite_ext, sprite, 0, cx, cy + bob, 1, 1, tilt, game::kWhite, 0.8);
    }
    f.Line(3);
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    // Alignment 1 centres the text on the point, across here and down in the next call. Both
    // settings, like the font, stay in force for whatever draws afterwards.
    vnl::Call(f, vnl_fn_draw_set_halign, 1);
    vnl::Call(f, vnl_fn_draw_set_valign, 1);
    vnl::Call(f, vnl_fn_draw_text, cx, cy + game::kLoadingTextBelow, game::kLoadingText);
}
