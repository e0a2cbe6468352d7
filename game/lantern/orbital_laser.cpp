// The orbital beam (the scr_laser unit's third special effect): with a
// chance per hit, a broad beam falls from above the room's centre through the
// hit cell to the edge of the view and damages every block whose centre lies
// within its reach of the beam's centre line; a pooled obj_orbital_laser_effect
// shows it for 0.8 seconds through the orbital shader, drawn by the light
// controllers into their effects surface.
#include <algorithm>
#include <cmath>

#include "game/player/player_shared.h"
#include "game/view/light_bands.h"
#include "game/view/view_bands.h"

VNL_GLOBAL(laser_orbital_enabled);
VNL_GLOBAL(laser_orbital_chance);
VNL_GLOBAL(laser_orbital_damage);
VNL_GLOBAL(laser_orbital_width);
VNL_GLOBAL(orbital_laser_pool);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(map_id);
VNL_GLOBAL(pixel_mode);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(view_camera);
VNL_VAR(delta_time);
VNL_VAR(start_x);
VNL_VAR(start_y);
VNL_VAR(end_x);
VNL_VAR(end_y);
VNL_VAR(beam_width);
VNL_VAR(lifetime);
VNL_VAR(timer);
VNL_VAR(active);
VNL_VAR(activate);
VNL_VAR(pixel_scale);
VNL_VAR(dither_strength);
VNL_VAR(color_depth);
VNL_VAR(col_core);
VNL_VAR(col_plasma);
VNL_VAR(col_aura);
VNL_VAR(u_iTime);
VNL_VAR(u_iResolution);
VNL_VAR(u_alpha);
VNL_VAR(u_phase);
VNL_VAR(u_start_pos);
VNL_VAR(u_end_pos);
VNL_VAR(u_width);
VNL_VAR(u_color_core);
VNL_VAR(u_color_plasma);
VNL_VAR(u_color_aura);
VNL_VAR(u_pixel_enable);
VNL_VAR(u_pixel_scale);
VNL_VAR(u_dither_strength);
VNL_VAR(u_color_depth);
VNL_FUNC(random);
VNL_FUNC(random_range);
VNL_FUNC(choose);
VNL_FUNC(tilemap_get);
VNL_FUNC(point_direction);
VNL_FUNC(point_distance);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_create_layer);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(clamp);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(matrix_get);
VNL_FUNC(draw_sprite_ext);

namespace orbital_laser {

constexpr double kCell = 16;
// The beam starts this far above the room's top edge.
constexpr double kAbove = 64;
// The view is widened by this on every side before the beam is cut.
constexpr double kMargin = 64;
constexpr double kLeastReach = 8;
constexpr double kLifetime = 0.8;
constexpr double kWhite = 16777215;
constexpr double kWorldMatrix = 2;

struct View {
    double x, y, w, h;
};

View ViewOf(vnl::Frame& f) {
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    return {vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real(), vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real(),
            vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real(),
            vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real()};
}

// floor(pixel / 16) clamped to 0..cells-1; a bound that is not a number
// gives nothing to search (-1).
double CellOf(double pixel, double cells) {
    const double cell = std::floor(pixel / kCell);
    if (std::isnan(cell) || cells < 1) return -1;
    return std::clamp(cell, 0.0, cells - 1);
}

vnl::Value Triple(vnl::Frame& f, double a, double b, double c) { return vnl::Array(f, {a, b, c}); }

// Whether the view's quad covers the current target pixel for pixel: the
// target as large as the view, its scissor whole, and the world matrix the
// move by the view's corner alone, so view pixel p is the target's.
bool OneToOne(vnl::Frame& f, const View& view, game::ViewPixels* out) {
    if (!game::TargetOneToOne(f, out) || out->width != view.w || out->height != view.h) return false;
    const vnl::Value world = vnl::Call(f, vnl_fn_matrix_get, kWorldMatrix);
    for (int32_t i = 0; i < 16; ++i) {
        // The move within a thousandth of a pixel (the matrix is single
        // precision); the bands' margin takes that up.
        const double expected = i == 12 ? -view.x : i == 13 ? -view.y : i % 5 == 0 ? 1 : 0;
        const double error = std::abs(vnl::Index(world, i).Real() - expected);
        if (!(i == 12 || i == 13 ? error <= 1e-3 : error == 0)) return false;
    }
    return true;
}

}  // namespace orbital_laser

// function scr_distance_to_segment(px, py, x1, y1, x2, y2): the distance from
// the point to the nearest point of the segment.
RValue* vnl_Script_scr_distance_to_segment(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_distance_to_segment", self, other, result, argc, argv);
    const double px = f.Arg(0).Real(), py = f.Arg(1).Real();
    const double x1 = f.Arg(2).Real(), y1 = f.Arg(3).Real(), x2 = f.Arg(4).Real(), y2 = f.Arg(5).Real();
    const double dx = x2 - x1, dy = y2 - y1;
    if (game::Equal(dx, 0) && game::Equal(dy, 0)) return f.Return(vnl::Call(f, vnl_fn_point_distance, px, py, x1, y1));
    f.Line(4);
    const double t = std::clamp(((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    f.Line(6);
    return f.Return(vnl::Call(f, vnl_fn_point_distance, px, py, x1 + t * dx, y1 + t * dy));
}

// function scr_get_orbital_laser_from_pool(start_x, start_y, end_x, end_y,
// width): the first pooled effect that still exists and is idle, or a new one
// on "Instances" of the current room appended to the pool, activated with
// the beam; noone when none could be made.
RValue* vnl_Script_scr_get_orbital_laser_from_pool(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_get_orbital_laser_from_pool", self, other, result, argc, argv);
    const vnl::Value pool = vnl::GetGlobal(vnl_global_orbital_laser_pool);
    vnl::Value beam(-4.0);
    bool found = false;
    f.Line(2);
    // Nothing in the walk runs game code, so the pool cannot change under it.
    const int32_t count = vnl::Call(f, vnl_fn_array_length, pool).Int();
    for (int32_t i = 0; i < count && !found; ++i) {
        const vnl::Value candidate = vnl::Index(pool, i);
        if (vnl::Call(f, vnl_fn_instance_exists, candidate).Bool() &&
            !vnl::GetOn(f, candidate, vnl_var_active).Bool()) {
            beam = candidate;
            found = true;
        }
    }
    f.Line(10);
    if (!found) {
        beam = vnl::Call(f, vnl_fn_instance_create_layer, f.Arg(0), f.Arg(1), "Instances",
                         game::ObjectRef(game::obj_orbital_laser_effect));
        vnl::Call(f, vnl_fn_array_push, vnl::GetGlobal(vnl_global_orbital_laser_pool), beam);
    }
    f.Line(14);
    if (vnl::Call(f, vnl_fn_instance_exists, beam).Bool()) {
        vnl::CallMethod(f, vnl::GetOn(f, beam, vnl_var_activate), f.Arg(0), f.Arg(1), f.Arg(2), f.Arg(3), f.Arg(4));
    }
    return f.Return(beam);
}

// function scr_trigger_orbital_laser(map_x, map_y): with the orbital chance,
// a beam from (room_width / 2, -64) through the hit cell's centre, cut where
// it leaves the view widened by 64 at the bottom, left or right, damaging
// every block whose centre is within max(8, width / 2) of it; then the effect
// and one of the four beam sounds.
RValue* vnl_Script_scr_trigger_orbital_laser(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_scr_trigger_orbital_laser", self, other, result, argc, argv);
    if (!vnl::GetGlobal(vnl_global_laser_orbital_enabled).Bool()) return f.Return();
    f.Line(1);
    const double roll = vnl::Call(f, vnl_fn_random, 100).Real();
    if (!game::Less(roll, vnl::GetGlobal(vnl_global_laser_orbital_chance).Real())) return f.Return();
    f.Line(3);
    const double tx = f.Arg(0).Real() * orbital_laser::kCell + 8, ty = f.Arg(1).Real() * orbital_laser::kCell + 8;
    const double roomW = vnl::Get(f, vnl_var_room_width).Real(), roomH = vnl::Get(f, vnl_var_room_height).Real();
    const double sx = roomW / 2, sy = -orbital_laser::kAbove;
    f.Line(6);
    const orbital_laser::View view = orbital_laser::ViewOf(f);
    const double left = view.x - orbital_laser::kMargin, top = view.y - orbital_laser::kMargin;
    const double right = view.x + view.w + orbital_laser::kMargin, bottom = view.y + view.h + orbital_laser::kMargin;
    f.Line(12);
    const double direction = vnl::Call(f, vnl_fn_point_direction, sx, sy, tx, ty).Real();
    const double dx = vnl::Call(f, vnl_fn_lengthdir_x, 1, direction).Real();
    const double dy = vnl::Call(f, vnl_fn_lengthdir_y, 1, direction).Real();
    f.Line(15);
    double tMax = vnl::Call(f, vnl_fn_point_distance, sx, sy, tx, ty).Real() + view.h;
    const auto cut = [&tMax](double t) {
        if (game::Less(0, t) && game::Less(t, tMax)) tMax = t;
    };
    if (game::Less(0, dy)) cut((bottom - sy) / dy);
    if (game::Less(dx, 0)) cut((left - sx) / dx);
    if (game::Less(0, dx)) cut((right - sx) / dx);
    const double ex = sx + dx * tMax, ey = sy + dy * tMax;
    f.Line(24);
    const double hw = std::max(orbital_laser::kLeastReach, vnl::GetGlobal(vnl_global_laser_orbital_width).Real() / 2);
    const double columns = std::floor(roomW / orbital_laser::kCell), rows = std::floor(roomH / orbital_laser::kCell);
    const double firstColumn = orbital_laser::CellOf(std::max(std::min(sx, ex) - hw, left), columns);
    const double lastColumn = orbital_laser::CellOf(std::min(std::max(sx, ex) + hw, right), columns);
    const double firstRow = orbital_laser::CellOf(std::max(std::min(sy, ey) - hw, top), rows);
    const double lastRow = orbital_laser::CellOf(std::min(std::max(sy, ey) + hw, bottom), rows);
    f.Line(32);
    // The box is cut to the room's cells and to the widened view, so the
    // search never reads more cells than the view holds.
    const vnl::Value map = vnl::GetGlobal(vnl_global_map_id);
    const vnl::Value damage = vnl::GetGlobal(vnl_global_laser_orbital_damage);
    if (firstColumn >= 0 && firstRow >= 0) {
        for (double column = firstColumn; column <= lastColumn; ++column) {
            for (double row = firstRow; row <= lastRow; ++row) {
                if (!game::Less(0, vnl::Call(f, vnl_fn_tilemap_get, map, column, row).Real())) continue;
                f.Line(36);
                const double distance =
                    vnl::Call(f, vnl_self_vnl_Script_scr_distance_to_segment, column * orbital_laser::kCell + 8,
                              row * orbital_laser::kCell + 8, sx, sy, ex, ey)
                        .Real();
                if (game::LessEqual(distance, hw)) {
                    f.Line(38);
                    vnl::Call(f, vnl_self_vnl_Script_scr_apply_block_damage, column, row, damage, false);
                }
            }
        }
    }
    f.Line(43);
    vnl::Call(f, vnl_self_vnl_Script_scr_get_orbital_laser_from_pool, sx, sy, ex, ey,
              vnl::GetGlobal(vnl_global_laser_orbital_width));
    f.Line(45);
    const vnl::Value sound = vnl::Call(f, vnl_fn_choose, game::SoundRef(game::snd_orbital_1),
                                       game::SoundRef(game::snd_orbital_2), game::SoundRef(game::snd_orbital_3),
                                       game::SoundRef(game::snd_orbital_4));
    const vnl::Value voice =
        vnl::Call(f, vnl_fn_audio_play_sound, sound, 1, false, vnl::GetGlobal(vnl_global_sfx_volume));
    vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Call(f, vnl_fn_random_range, 0.9, 1.1));
    return f.Return();
}

// activate(start_x, start_y, end_x, end_y, width), bound to the effect: shows
// the beam from the start.
RValue* vnl_Script_obj_orbital_laser_effect_activate(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                     RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_orbital_laser_effect_activate", self, other, result, argc, argv);
    vnl::Set(f, vnl_var_start_x, f.Arg(0));
    vnl::Set(f, vnl_var_start_y, f.Arg(1));
    vnl::Set(f, vnl_var_end_x, f.Arg(2));
    vnl::Set(f, vnl_var_end_y, f.Arg(3));
    vnl::Set(f, vnl_var_beam_width, f.Arg(4));
    f.Line(6);
    vnl::Set(f, vnl_var_timer, 0);
    vnl::Set(f, vnl_var_active, true);
    return f.Return();
}

void vnl_Object_obj_orbital_laser_effect_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_orbital_laser_effect_Create_0", self, other);
    vnl::Set(f, vnl_var_start_x, 0);
    vnl::Set(f, vnl_var_start_y, 0);
    vnl::Set(f, vnl_var_end_x, 0);
    vnl::Set(f, vnl_var_end_y, 0);
    vnl::Set(f, vnl_var_beam_width, vnl::GetGlobal(vnl_global_laser_orbital_width));
    vnl::Set(f, vnl_var_lifetime, orbital_laser::kLifetime);
    vnl::Set(f, vnl_var_timer, 0);
    vnl::Set(f, vnl_var_active, false);
    f.Line(9);
    vnl::Set(f, vnl_var_activate, vnl::Method(f, vnl_Script_obj_orbital_laser_effect_activate));
    f.Line(18);
    vnl::Set(f, vnl_var_pixel_scale, 4);
    vnl::Set(f, vnl_var_dither_strength, 0.85);
    vnl::Set(f, vnl_var_color_depth, 6);
    vnl::Set(f, vnl_var_col_core, orbital_laser::Triple(f, 0.4, 1.0, 0.85));
    vnl::Set(f, vnl_var_col_plasma, orbital_laser::Triple(f, 0, 0.85, 0.45));
    vnl::Set(f, vnl_var_col_aura, orbital_laser::Triple(f, 0.55, 0.05, 0.85));
    f.Line(25);
    const vnl::Value shader = game::ShaderRef(game::shd_orbital);
    const struct {
        const LinkRecord& handle;
        const char* name;
    } uniforms[] = {{vnl_var_u_iTime, "u_iTime"},
                    {vnl_var_u_iResolution, "u_iResolution"},
                    {vnl_var_u_alpha, "u_alpha"},
                    {vnl_var_u_phase, "u_phase"},
                    {vnl_var_u_start_pos, "u_start_pos"},
                    {vnl_var_u_end_pos, "u_end_pos"},
                    {vnl_var_u_width, "u_width"},
                    {vnl_var_u_color_core, "u_color_core"},
                    {vnl_var_u_color_plasma, "u_color_plasma"},
                    {vnl_var_u_color_aura, "u_color_aura"},
                    {vnl_var_u_pixel_enable, "u_pixel_enable"},
                    {vnl_var_u_pixel_scale, "u_pixel_scale"},
                    {vnl_var_u_dither_strength, "u_dither_strength"},
                    {vnl_var_u_color_depth, "u_color_depth"}};
    for (const auto& uniform : uniforms) {
        vnl::Set(f, uniform.handle, vnl::Call(f, vnl_fn_shader_get_uniform, shader, uniform.name));
    }
}

// Ages an active beam by the frame's time; idle again at its lifetime.
void vnl_Object_obj_orbital_laser_effect_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_orbital_laser_effect_Step_0", self, other);
    if (!vnl::Get(f, vnl_var_active).Bool()) return;
    f.Line(1);
    const double timer = vnl::Get(f, vnl_var_timer).Real() + vnl::Get(f, vnl_var_delta_time).Real() / 1000000;
    vnl::Set(f, vnl_var_timer, timer);
    f.Line(2);
    if (!game::Less(timer, vnl::Get(f, vnl_var_lifetime).Real())) vnl::Set(f, vnl_var_active, false);
}

// User Event 0: the beam over the whole view through the orbital shader,
// added to what the light controller's effects surface holds.
void vnl_Object_obj_orbital_laser_effect_Other_10(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_orbital_laser_effect_Other_10", self, other);
    if (!vnl::Get(f, vnl_var_active).Bool()) return;
    f.Line(1);
    const orbital_laser::View view = orbital_laser::ViewOf(f);
    const double timer = vnl::Get(f, vnl_var_timer).Real();
    const vnl::Value phase = vnl::Call(f, vnl_fn_clamp, timer / vnl::Get(f, vnl_var_lifetime).Real(), 0, 1);
    f.Line(8);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 1);
    vnl::Call(f, vnl_fn_shader_set, game::ShaderRef(game::shd_orbital));
    f.Line(10);
    const auto set = [&](const LinkRecord& handle, auto... values) {
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, handle), values...);
    };
    const auto colour = [&](const LinkRecord& handle, const LinkRecord& triple) {
        const vnl::Value c = vnl::Get(f, triple);
        set(handle, vnl::Index(c, 0), vnl::Index(c, 1), vnl::Index(c, 2));
    };
    set(vnl_var_u_iTime, timer);
    set(vnl_var_u_iResolution, view.w, view.h);
    set(vnl_var_u_alpha, 1);
    set(vnl_var_u_phase, phase);
    set(vnl_var_u_start_pos, vnl::Get(f, vnl_var_start_x).Real() - view.x, vnl::Get(f, vnl_var_start_y).Real() - view.y);
    set(vnl_var_u_end_pos, vnl::Get(f, vnl_var_end_x).Real() - view.x, vnl::Get(f, vnl_var_end_y).Real() - view.y);
    set(vnl_var_u_width, vnl::Get(f, vnl_var_beam_width));
    colour(vnl_var_u_color_core, vnl_var_col_core);
    colour(vnl_var_u_color_plasma, vnl_var_col_plasma);
    colour(vnl_var_u_color_aura, vnl_var_col_aura);
    set(vnl_var_u_pixel_enable, vnl::GetGlobal(vnl_global_pixel_mode));
    set(vnl_var_u_pixel_scale, vnl::Get(f, vnl_var_pixel_scale));
    set(vnl_var_u_dither_strength, vnl::Get(f, vnl_var_dither_strength));
    set(vnl_var_u_color_depth, vnl::Get(f, vnl_var_color_depth));
    f.Line(26);
    const auto draw = [&] {
        vnl::Call(f, vnl_fn_draw_sprite_ext, game::SpriteRef(game::spr_canvas), 0, view.x, view.y, view.w, view.h, 0,
                  orbital_laser::kWhite, 1);
    };
    // Away from the column the pass adds nothing: drawn over the rows' parts
    // near it when the quad covers the target pixel for pixel.
    game::ViewPixels pixels;
    if (orbital_laser::OneToOne(f, view, &pixels) && game::ZeroAlphaKeepsTarget(f)) {
        const double reach = 4 * std::max(vnl::Get(f, vnl_var_beam_width).Real() * 0.5, 1.0) +
                             std::max(vnl::Get(f, vnl_var_pixel_scale).Real(), 1.0) + 2;
        std::vector<game::PixelBand> bands =
            game::SegmentBands(pixels, vnl::Get(f, vnl_var_start_x).Real() - view.x,
                               vnl::Get(f, vnl_var_start_y).Real() - view.y, vnl::Get(f, vnl_var_end_x).Real() - view.x,
                               vnl::Get(f, vnl_var_end_y).Real() - view.y, reach);
        game::MergeBands(&bands, game::kStripWaste, true);
        game::DrawInBands(f, pixels, bands, draw);
    } else {
        draw();
    }
    f.Line(28);
    vnl::Call(f, vnl_fn_shader_reset);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
}
