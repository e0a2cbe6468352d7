// obj_tutorial, the hub's guide for a new player through its first three
// tasks: summon the boat, catch a soul in the ocean, dip it in the well. Its
// progress lives in the saved globals tutorial_step and tutorial_completed;
// each step shows a heading and an instruction in the GUI after a three-second
// delay, and a guide line in the room from the keeper to the step's goal: a
// route searched every step on a motion-planning grid built once from the
// "Tiles_hub" tile map, smoothed, sampled at 32 points and handed to shader
// 16 over the stretched canvas sprite. Completing step 3 destroys it.
#include <utility>

#include "game/game_code.h"

VNL_GLOBAL(tutorial_step);
VNL_GLOBAL(tutorial_completed);
VNL_GLOBAL(has_board);
VNL_GLOBAL(inventory);
VNL_GLOBAL(dust);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(target_x);
VNL_VAR(target_y);
VNL_VAR(target_step_1_x);
VNL_VAR(target_step_1_y);
VNL_VAR(target_step_2_x);
VNL_VAR(target_step_2_y);
VNL_VAR(target_step_3_x);
VNL_VAR(target_step_3_y);
VNL_VAR(tut_path);
VNL_VAR(grid_cell_size);
VNL_VAR(grid);
VNL_VAR(path_timer);
VNL_VAR(u_time);
VNL_VAR(u_rect_pos);
VNL_VAR(u_rect_size);
VNL_VAR(u_path_points);
VNL_VAR(u_point_count);
VNL_VAR(smooth_points);
VNL_VAR(smooth_points_count);
VNL_VAR(fade_timer);
VNL_VAR(text_alpha);
VNL_VAR(current_step);
VNL_FUNC(path_add);
VNL_FUNC(path_exists);
VNL_FUNC(path_delete);
VNL_FUNC(path_set_kind);
VNL_FUNC(path_set_precision);
VNL_FUNC(path_get_x);
VNL_FUNC(path_get_y);
VNL_FUNC(mp_grid_create);
VNL_FUNC(mp_grid_add_cell);
VNL_FUNC(mp_grid_path);
VNL_FUNC(mp_grid_destroy);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(tilemap_get);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(shader_set_uniform_i);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(is_array);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_destroy);
VNL_FUNC(game_get_speed);
VNL_FUNC(ceil);
VNL_FUNC(min);

namespace {

constexpr double kCellSize = 16;
constexpr int32_t kSamples = 32;
// The route starts this far above the keeper's feet, and its first sample
// is drawn as far again higher.
constexpr double kLift = 16;
constexpr double kPadding = 32;
constexpr double kTimerSpeed = 0.02;
constexpr double kFadeSeconds = 3;
constexpr double kFadeSpeed = 0.01;
constexpr double kWhite = 0xFFFFFF;
constexpr int32_t kBlendNormal = 0, kBlendAdd = 1;
constexpr int32_t kPathSmooth = 1, kPathPrecision = 8;

struct Goal {
    const LinkRecord* x;
    const LinkRecord* y;
    double atX, atY;
};
const Goal kGoals[] = {{&vnl_var_target_step_1_x, &vnl_var_target_step_1_y, 1220, 1160},
                       {&vnl_var_target_step_2_x, &vnl_var_target_step_2_y, 2430, 980},
                       {&vnl_var_target_step_3_x, &vnl_var_target_step_3_y, 750, 1160}};

// Each step's heading and instruction in the text library's markup.
const char* const kTexts[] = {
    game::Drawn("[fnt_main_big][wave][c_orange]Опять работа?\n\n[fnt_main][/wave][c_white]Призовите лодку"),
    game::Drawn("[fnt_main_big][wave][c_orange]В путь\n\n[fnt_main][/wave][c_white]Поймайте душу в океане"),
    game::Drawn("[fnt_main_big][wave][c_orange]Очищение\n\n[fnt_main][/wave][c_white]Окуните душу в колодце"),
};

vnl::Value Shader() { return game::AssetRef(game::AssetType::Shader, game::shd_tutorial_line); }
vnl::Value Player() { return game::AssetRef(game::AssetType::Object, game::obj_player); }

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

bool PlayerExists(vnl::Frame& f) { return vnl::Call(f, vnl_fn_instance_exists, Player()).Bool(); }

// The step (1 to 3) the value names, or 0 for any other value.
int32_t StepOf(const vnl::Value& step) {
    for (int32_t n = 1; n <= 3; ++n) {
        if (game::Equal(step.Real(), n)) return n;
    }
    return 0;
}

// Step 4 of the Step event: the current step's goal and its advance.
// Answers false when the tutorial completed and the instance is gone.
bool FollowStep(vnl::Frame& f) {
    const int32_t step = StepOf(vnl::GetGlobal(vnl_global_tutorial_step));
    if (step == 0) return true;
    const Goal& goal = kGoals[step - 1];
    vnl::Set(f, vnl_var_target_x, vnl::Get(f, *goal.x));
    vnl::Set(f, vnl_var_target_y, vnl::Get(f, *goal.y));
    if (step == 1) {
        f.Line(16);
        if (vnl::GetGlobal(vnl_global_has_board).Bool()) vnl::SetGlobal(vnl_global_tutorial_step, 2);
    } else if (step == 2) {
        f.Line(22);
        const vnl::Value inventory = vnl::GetGlobal(vnl_global_inventory);
        if (vnl::Call(f, vnl_fn_is_array, inventory).Bool() &&
            !game::Less(vnl::Call(f, vnl_fn_array_length, inventory).Real(), 1)) {
            vnl::SetGlobal(vnl_global_tutorial_step, 3);
        }
    } else {
        f.Line(28);
        if (game::Less(0, vnl::GetGlobal(vnl_global_dust).Real())) {
            vnl::SetGlobal(vnl_global_tutorial_completed, true);
            vnl::Call(f, vnl_fn_instance_destroy);
            return false;
        }
    }
    return true;
}

// Step 6 of the Step event: the route from above the keeper to the goal,
// sampled evenly along the smoothed curve.
void FollowRoute(vnl::Frame& f) {
    f.Line(40);
    const vnl::Value path = vnl::Get(f, vnl_var_tut_path);
    const double px = vnl::GetOn(f, Player(), vnl_var_x).Real();
    const double py = vnl::GetOn(f, Player(), vnl_var_y).Real();
    const bool found = vnl::Call(f, vnl_fn_mp_grid_path, vnl::Get(f, vnl_var_grid), path, px, py - kLift,
                                 vnl::Get(f, vnl_var_target_x), vnl::Get(f, vnl_var_target_y), true)
                           .Bool();
    if (!found) {
        vnl::Set(f, vnl_var_smooth_points_count, 0);
        return;
    }
    f.Line(44);
    vnl::Call(f, vnl_fn_path_set_kind, path, kPathSmooth);
    vnl::Call(f, vnl_fn_path_set_precision, path, kPathPrecision);
    vnl::Set(f, vnl_var_smooth_points_count, kSamples);
    for (int32_t i = 0; i < kSamples; ++i) {
        const double t = double(i) / (kSamples - 1);
        const double sx = vnl::Call(f, vnl_fn_path_get_x, path, t).Real();
        double sy = vnl::Call(f, vnl_fn_path_get_y, path, t).Real();
        if (i == 0) sy -= kLift;
        vnl::SetElement(f, vnl_var_smooth_points, 2 * i, sx);
        vnl::SetElement(f, vnl_var_smooth_points, 2 * i + 1, sy);
    }
}

}  // namespace

void vnl_Object_obj_tutorial_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_tutorial_Create_0", self, other);
    vnl::Set(f, vnl_var_target_x, 0);
    vnl::Set(f, vnl_var_target_y, 0);
    for (const Goal& goal : kGoals) {
        vnl::Set(f, *goal.x, goal.atX);
        vnl::Set(f, *goal.y, goal.atY);
    }
    f.Line(9);
    vnl::Set(f, vnl_var_tut_path, vnl::Call(f, vnl_fn_path_add));
    f.Line(11);
    vnl::Set(f, vnl_var_grid_cell_size, kCellSize);
    const vnl::Value columns = vnl::Call(f, vnl_fn_ceil, Real(f, vnl_var_room_width) / kCellSize);
    const vnl::Value rows = vnl::Call(f, vnl_fn_ceil, Real(f, vnl_var_room_height) / kCellSize);
    const vnl::Value grid = vnl::Call(f, vnl_fn_mp_grid_create, 0, 0, columns, rows, kCellSize, kCellSize);
    vnl::Set(f, vnl_var_grid, grid);
    // Any tile blocks its cell; the grid's cells are the tile map's cells.
    f.Line(15);
    const vnl::Value layer = vnl::Call(f, vnl_fn_layer_get_id, "Tiles_hub");
    const vnl::Value map = vnl::Call(f, vnl_fn_layer_tilemap_get_id, layer);
    // The loops count as the script's do, up to the (whole) cell counts.
    const double w = columns.Real(), h = rows.Real();
    for (double i = 0; game::Less(i, w); ++i) {
        for (double j = 0; game::Less(j, h); ++j) {
            if (vnl::Call(f, vnl_fn_tilemap_get, map, i, j).Real() != 0) {
                vnl::Call(f, vnl_fn_mp_grid_add_cell, grid, i, j);
            }
        }
    }
    f.Line(24);
    vnl::Set(f, vnl_var_path_timer, 0);
    const std::pair<const LinkRecord*, const char*> uniforms[] = {{&vnl_var_u_time, "u_time"},
                                                                  {&vnl_var_u_rect_pos, "u_rect_pos"},
                                                                  {&vnl_var_u_rect_size, "u_rect_size"},
                                                                  {&vnl_var_u_path_points, "u_path_points"},
                                                                  {&vnl_var_u_point_count, "u_point_count"}};
    for (const auto& [handle, name] : uniforms) {
        vnl::Set(f, *handle, vnl::Call(f, vnl_fn_shader_get_uniform, Shader(), name));
    }
    f.Line(31);
    vnl::Set(f, vnl_var_smooth_points, vnl::Call(f, vnl_fn_array_create, 2 * kSamples, 0));
    vnl::Set(f, vnl_var_smooth_points_count, 0);
    vnl::Set(f, vnl_var_fade_timer, 0);
    vnl::Set(f, vnl_var_text_alpha, 0);
    vnl::Set(f, vnl_var_current_step, vnl::GetGlobal(vnl_global_tutorial_step));
}

void vnl_Object_obj_tutorial_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_tutorial_Step_0", self, other);
    if (vnl::GetGlobal(vnl_global_tutorial_completed).Bool()) return;
    f.Line(3);
    const vnl::Value step = vnl::GetGlobal(vnl_global_tutorial_step);
    const vnl::Value current = vnl::Get(f, vnl_var_current_step);
    if (!RValue_Equal(current.Raw(), step.Raw())) {
        vnl::Set(f, vnl_var_current_step, step);
        vnl::Set(f, vnl_var_fade_timer, 0);
        vnl::Set(f, vnl_var_text_alpha, 0);
    }
    f.Line(9);
    const double delay = vnl::Call(f, vnl_fn_game_get_speed, 0).Real() * kFadeSeconds;
    const double fade = Real(f, vnl_var_fade_timer);
    if (game::Less(fade, delay)) {
        vnl::Set(f, vnl_var_fade_timer, fade + 1);
    } else {
        vnl::Set(f, vnl_var_text_alpha, vnl::Call(f, vnl_fn_min, 1, Real(f, vnl_var_text_alpha) + kFadeSpeed));
    }
    f.Line(14);
    if (!FollowStep(f)) return;
    f.Line(36);
    vnl::Set(f, vnl_var_path_timer, Real(f, vnl_var_path_timer) + kTimerSpeed);
    if (PlayerExists(f)) FollowRoute(f);
}

// The guide line over the room, after the light controller's darkness.
void vnl_Object_obj_tutorial_Draw_73(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_tutorial_Draw_73", self, other);
    const vnl::Value count = vnl::Get(f, vnl_var_smooth_points_count);
    if (!game::Less(1, count.Real()) || !PlayerExists(f)) return;
    f.Line(3);
    const vnl::Value points = vnl::Get(f, vnl_var_smooth_points);
    double minX = vnl::Index(points, 0).Real(), minY = vnl::Index(points, 1).Real();
    double maxX = minX, maxY = minY;
    // Indexed reads raise past the array's end, so a count larger than the
    // samples stops there instead of running on.
    for (int32_t i = 1; game::Less(i, count.Real()); ++i) {
        const double px = vnl::Index(points, 2 * i).Real(), py = vnl::Index(points, 2 * i + 1).Real();
        minX = px < minX ? px : minX;
        maxX = px > maxX ? px : maxX;
        minY = py < minY ? py : minY;
        maxY = py > maxY ? py : maxY;
    }
    f.Line(14);
    minX -= kPadding;
    minY -= kPadding;
    maxX += kPadding;
    maxY += kPadding;
    const double w = maxX - minX, h = maxY - minY;
    if (!game::Less(0, w) || !game::Less(0, h)) return;
    f.Line(21);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, kBlendAdd);
    vnl::Call(f, vnl_fn_shader_set, Shader());
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_time), vnl::Get(f, vnl_var_path_timer));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_rect_pos), minX, minY);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_rect_size), w, h);
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_u_path_points), points);
    vnl::Call(f, vnl_fn_shader_set_uniform_i, vnl::Get(f, vnl_var_u_point_count), count);
    f.Line(28);
    vnl::Call(f, vnl_fn_draw_sprite_stretched, game::AssetRef(game::AssetType::Sprite, game::spr_canvas), 0, minX,
              minY, w, h);
    vnl::Call(f, vnl_fn_shader_reset);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, kBlendNormal);
}

// The step's text; it draws with whatever alignment is current.
void vnl_Object_obj_tutorial_Draw_64(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_tutorial_Draw_64", self, other);
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    f.Line(2);
    const int32_t step = StepOf(vnl::GetGlobal(vnl_global_tutorial_step));
    const vnl::Value text(step == 0 ? "" : kTexts[step - 1]);
    f.Line(12);
    const double alpha = Real(f, vnl_var_text_alpha);
    if (!game::Less(0, alpha)) return;
    vnl::Call(f, vnl_fn_draw_set_alpha, alpha);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, 250, 100, text, vnl::Value());
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
}

void vnl_Object_obj_tutorial_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_tutorial_CleanUp_0", self, other);
    const vnl::Value path = vnl::Get(f, vnl_var_tut_path);
    if (vnl::Call(f, vnl_fn_path_exists, path).Bool()) vnl::Call(f, vnl_fn_path_delete, path);
    f.Line(2);
    const vnl::Value grid = vnl::Get(f, vnl_var_grid);
    if (!game::Equal(grid.Real(), -1)) vnl::Call(f, vnl_fn_mp_grid_destroy, grid);
}
