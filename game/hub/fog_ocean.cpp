// obj_hub_fg_fog_and_ocean: the fog and sea over the hub's lower part, from
// (0, 1000) to the room's bottom right. The part inside view 0 is drawn as
// the canvas sprite through the fog and ocean shader. A keeper who walks in
// (30 pixels below the fog's top) hears the entry sound, opens an eased hole
// around himself that widens with his speed, turns the fog to its inside
// look and switches on a reverb in slot 0 of the main bus whose mix follows
// that look one step late; leaving eases it all back half as fast again.
#include <algorithm>
#include <cmath>

#include "game/game_code.h"
#include "runner/vm/variable_access.h"

// Keeps one smoothed account of the keeper in the fog and feeds it to both the shader and the
// reverb. Create looks up the uniform handles, sets the starting values and fits a bypassed
// reverb; from then on Step changes the eased values, Draw reads them and passes them on, and
// CleanUp empties the bus slot. Positions, speeds and the visible part travel as fractions of the
// whole fog area, so 0 to 1 spans it whatever the room's size. The easing is counted in steps,
// while the shader's clock counts elapsed time.
VNL_GLOBAL(pixel_mode);
VNL_GLOBAL(pixel_scale);
VNL_GLOBAL(pixel_dither);
VNL_GLOBAL(sfx_volume);
VNL_VAR(u_iTime);
VNL_VAR(u_camPos);
VNL_VAR(u_stretch_int);
VNL_VAR(u_fade_int);
VNL_VAR(u_playerPos);
VNL_VAR(u_playerVel);
VNL_VAR(u_holeRadius);
VNL_VAR(u_aspectRatio);
VNL_VAR(u_uvRect);
VNL_VAR(u_pixelSettings);
VNL_VAR(time);
VNL_VAR(inside_fade);
VNL_VAR(fade_speed);
VNL_VAR(player_uv_x);
VNL_VAR(player_uv_y);
VNL_VAR(prev_player_x);
VNL_VAR(prev_player_y);
VNL_VAR(player_vel_x);
VNL_VAR(player_vel_y);
VNL_VAR(base_target_radius);
VNL_VAR(target_radius);
VNL_VAR(current_radius);
VNL_VAR(expand_speed);
VNL_VAR(was_inside);
VNL_VAR(fog_x1);
VNL_VAR(fog_y1);
VNL_VAR(fog_x2);
VNL_VAR(fog_y2);
VNL_VAR(fog_reverb_effect);
VNL_VAR(size);
VNL_VAR(mix);
VNL_VAR(damp);
VNL_VAR(bypass);
VNL_VAR(effects);
VNL_VAR(audio_bus_main);
VNL_VAR(delta_time);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(view_camera);
VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(instance_exists);
VNL_FUNC(point_in_rectangle);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_effect_create);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(draw_sprite_stretched);

namespace {

constexpr int32_t kReverbEffect = 5;

vnl::Value Shader() { return game::AssetRef(game::AssetType::Shader, game::shd_hub_fog_ocean); }
vnl::Value Player() { return game::AssetRef(game::AssetType::Object, game::obj_player); }

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// Step calls this with its own last result as a, so t is the share of the remaining gap closed per
// step. Such easing slows down as it nears b, which is why Step snaps most values once they are
// close.
double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// The fog area's size, never below 1 pixel.
void AreaSize(vnl::Frame& f, double& fw, double& fh) {
    // The floor keeps the divisions by fw and fh in Step and Draw from dividing by zero when the
    // corners meet or are swapped.
    fw = std::max(Real(f, vnl_var_fog_x2) - Real(f, vnl_var_fog_x1), 1.0);
    fh = std::max(Real(f, vnl_var_fog_y2) - Real(f, vnl_var_fog_y1), 1.0);
}

// Slot 0 of the main bus's effects (a struct or undefined).
void SetMainBusSlot0(vnl::Frame& f, const vnl::Value& effect) {
    const vnl::Value bus = vnl::Get(f, vnl_var_audio_bus_main);
    // Without a bus struct nothing is written, and Create and CleanUp still run to their end.
    if (bus.Kind() != VALUE_OBJECT) return;
    Variable_SetOnValue(bus.Raw(), vnl_var_effects.id, 0, effect.Raw());
}

// Takes one to four values. The handle is counted in args too, so case 2 sends one float and the
// default sends four, reading up to args[4].
void SetUniform(vnl::Frame& f, const LinkRecord& handle, std::initializer_list<vnl::Value> values) {
    std::vector<vnl::Value> args{vnl::Get(f, handle)};
    args.insert(args.end(), values.begin(), values.end());
    switch (args.size()) {
        case 2: vnl::Call(f, vnl_fn_shader_set_uniform_f, args[0], args[1]); break;
        case 3: vnl::Call(f, vnl_fn_shader_set_uniform_f, args[0], args[1], args[2]); break;
        case 4: vnl::Call(f, vnl_fn_shader_set_uniform_f, args[0], args[1], args[2], args[3]); break;
        default: vnl::Call(f, vnl_fn_shader_set_uniform_f, args[0], args[1], args[2], args[3], args[4]); break;
    }
}

}  // namespace

void vnl_Object_obj_hub_fg_fog_and_ocean_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_fg_fog_and_ocean_Create_0", self, other);
    // Pairs the variable that keeps a handle with the uniform's name in the shader. The two can
    // differ, as with u_iTime and iTime. A new uniform needs a row here and a SetUniform call in
    // Draw.
    const std::pair<const LinkRecord*, const char*> uniforms[] = {
        {&vnl_var_u_iTime, "iTime"},          {&vnl_var_u_camPos, "u_camPos"},
        {&vnl_var_u_stretch_int, "u_stretch_int"}, {&vnl_var_u_fade_int, "u_fade_int"},
        {&vnl_var_u_playerPos, "u_playerPos"}, {&vnl_var_u_playerVel, "u_playerVel"},
        {&vnl_var_u_holeRadius, "u_holeRadius"}, {&vnl_var_u_aspectRatio, "u_aspectRatio"},
        {&vnl_var_u_uvRect, "u_uvRect"},       {&vnl_var_u_pixelSettings, "u_pixelSettings"}};
    for (const auto& [handle, name] : uniforms)
        vnl::Set(f, *handle, vnl::Call(f, vnl_fn_shader_get_uniform, Shader(), name));
    f.Line(1);
    vnl::Set(f, vnl_var_time, 0);
    vnl::Set(f, vnl_var_inside_fade, 0);
    vnl::Set(f, vnl_var_fade_speed, 0.04);
    vnl::Set(f, vnl_var_player_uv_x, 0.5);
    vnl::Set(f, vnl_var_player_uv_y, 0.5);
    vnl::Set(f, vnl_var_prev_player_x, 0);
    vnl::Set(f, vnl_var_prev_player_y, 0);
    vnl::Set(f, vnl_var_player_vel_x, 0);
    vnl::Set(f, vnl_var_player_vel_y, 0);
    // The radius aimed at for a keeper standing still. target_radius stays 0 until the first step
    // inside works it out from this.
    vnl::Set(f, vnl_var_base_target_radius, 0.75);
    vnl::Set(f, vnl_var_target_radius, 0);
    vnl::Set(f, vnl_var_current_radius, 0);
    vnl::Set(f, vnl_var_expand_speed, 0.02);
    vnl::Set(f, vnl_var_was_inside, false);
    f.Line(2);
    vnl::Set(f, vnl_var_fog_x1, 0);
    vnl::Set(f, vnl_var_fog_y1, 1000);
    // The room's size is read once here, so the area keeps these corners unless something writes
    // them again.
    vnl::Set(f, vnl_var_fog_x2, vnl::Get(f, vnl_var_room_width));
    vnl::Set(f, vnl_var_fog_y2, vnl::Get(f, vnl_var_room_height));
    f.Line(3);
    const vnl::Value reverb = vnl::Call(f, vnl_fn_audio_effect_create, kReverbEffect);
    vnl::Set(f, vnl_var_fog_reverb_effect, reverb);
    vnl::SetMember(reverb, vnl_var_size, 0.7);
    vnl::SetMember(reverb, vnl_var_mix, 0.5);
    vnl::SetMember(reverb, vnl_var_damp, 0.3);
    // Starts silent: Step lifts the bypass once the fade has passed 0.01.
    vnl::SetMember(reverb, vnl_var_bypass, true);
    SetMainBusSlot0(f, reverb);
}

void vnl_Object_obj_hub_fg_fog_and_ocean_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_fg_fog_and_ocean_Step_0", self, other);
    // delta_time is in microseconds, so a frame of 16667 adds about 0.0167 seconds.
    vnl::Set(f, vnl_var_time, Real(f, vnl_var_time) + Real(f, vnl_var_delta_time) * 0.000001);
    f.Line(1);
    double fw = 1, fh = 1;
    AreaSize(f, fw, fh);
    const double x1 = Real(f, vnl_var_fog_x1), y1 = Real(f, vnl_var_fog_y1);
    bool inside = false;
    // With no keeper, inside stays false and the rest of the step closes the hole and fades the
    // reverb as if he had left.
    if (vnl::Call(f, vnl_fn_instance_exists, Player()).Bool()) {
        f.Line(2);
        const double px = vnl::GetOn(f, Player(), vnl_var_x).Real();
        const double py = vnl::GetOn(f, Player(), vnl_var_y).Real();
        // Only the top edge is moved down: with fog_y1 at 1000 the keeper counts as inside from
        // 1030, while u and v below are still measured from 1000.
        inside = vnl::Call(f, vnl_fn_point_in_rectangle, px, py, x1, y1 + 30, vnl::Get(f, vnl_var_fog_x2),
                           vnl::Get(f, vnl_var_fog_y2))
                     .Bool();
        if (inside && !vnl::Get(f, vnl_var_was_inside).Bool()) {
            vnl::Call(f, vnl_fn_audio_play_sound, game::AssetRef(game::AssetType::Sound, game::snd_portal), 1, false,
                      vnl::GetGlobal(vnl_global_sfx_volume));
        }
        // Remembered after the sound test, so the sound plays on the step of entry and not again
        // until he has been outside. It is left alone while no keeper exists.
        vnl::Set(f, vnl_var_was_inside, inside);
        if (inside) {
            f.Line(3);
            // In an area 2000 wide that starts at 0, a keeper at x 500 has u = 0.25.
            const double u = (px - x1) / fw, v = (py - y1) / fh;
            const double du = u - (Real(f, vnl_var_prev_player_x) - x1) / fw;
            const double dv = v - (Real(f, vnl_var_prev_player_y) - y1) / fh;
            // Takes a fifth of the gap to this step's movement, which evens out jerks. From rest,
            // a steady du of 0.01 gives 0.002, then 0.0036. Results under 0.0001 become 0, so the
            // speed comes fully to rest.
            double vx = Lerp(Real(f, vnl_var_player_vel_x), du, 0.2);
            double vy = Lerp(Real(f, vnl_var_player_vel_y), dv, 0.2);
            if (std::abs(vx) < 0.0001) vx = 0;
            if (std::abs(vy) < 0.0001) vy = 0;
            vnl::Set(f, vnl_var_player_vel_x, vx);
            vnl::Set(f, vnl_var_player_vel_y, vy);
            // The hole's centre trails the keeper by closing 12% of the gap per step. It is not
            // moved outside, so the hole shrinks where it was left, and on the next entry it
            // glides over from there.
            vnl::Set(f, vnl_var_player_uv_x, Lerp(Real(f, vnl_var_player_uv_x), u, 0.12));
            vnl::Set(f, vnl_var_player_uv_y, Lerp(Real(f, vnl_var_player_uv_y), v, 0.12));
            // A smoothed speed of 0.02 of the area per step aims at 0.75 + 0.03 = 0.78.
            vnl::Set(f, vnl_var_target_radius, Real(f, vnl_var_base_target_radius) + std::hypot(vx, vy) * 1.5);
        }
        // Stored outside the fog as well, so that on entry du and dv measure one step's movement
        // and not the distance from where he last left.
        vnl::Set(f, vnl_var_prev_player_x, px);
        vnl::Set(f, vnl_var_prev_player_y, py);
    }
    f.Line(4);
    // The reverb reads the fade before this step's easing: one step late.
    const vnl::Value reverb = vnl::Get(f, vnl_var_fog_reverb_effect);
    const double fade = Real(f, vnl_var_inside_fade);
    if (reverb.Kind() == VALUE_OBJECT) {
        // The mix runs from just above 0.005 to 0.5 at full fade. On the step of entry the fade is
        // still 0 and the reverb stays bypassed; the next step reads 0.04 and sets a mix of 0.02.
        if (fade > 0.01) {
            vnl::SetMember(reverb, vnl_var_bypass, false);
            vnl::SetMember(reverb, vnl_var_mix, fade * 0.5);
        } else {
            vnl::SetMember(reverb, vnl_var_bypass, true);
        }
    }
    f.Line(5);
    const double speed = Real(f, vnl_var_expand_speed), fadeSpeed = Real(f, vnl_var_fade_speed);
    double radius = Real(f, vnl_var_current_radius);
    double nextFade = fade;
    if (inside) {
        // With the target at 0.75 the radius goes 0, 0.015, 0.0297 and so on, 2% of the gap at a
        // time.
        radius = Lerp(radius, Real(f, vnl_var_target_radius), speed);
        nextFade = Lerp(nextFade, 1, fadeSpeed);
        // The easing alone would only creep towards 1. At 0.04 per step the snap ends a fade from
        // 0 after about 170 steps.
        if (std::abs(1 - nextFade) < 0.001) nextFade = 1;
    } else {
        // The shares become 0.03 for the radius and 0.06 for the fade, so a full fade is gone
        // after about 112 steps. The snaps below bring both to exactly 0.
        radius = Lerp(radius, 0, speed * 1.5);
        nextFade = Lerp(nextFade, 0, fadeSpeed * 1.5);
        // No movement is measured outside, so the last speed dies away by a tenth per step instead
        // of stopping at once.
        double vx = Lerp(Real(f, vnl_var_player_vel_x), 0, 0.1);
        double vy = Lerp(Real(f, vnl_var_player_vel_y), 0, 0.1);
        if (radius < 0.001) radius = 0;
        if (nextFade < 0.001) nextFade = 0;
        if (std::abs(vx) < 0.0001) vx = 0;
        if (std::abs(vy) < 0.0001) vy = 0;
        vnl::Set(f, vnl_var_player_vel_x, vx);
        vnl::Set(f, vnl_var_player_vel_y, vy);
    }
    vnl::Set(f, vnl_var_current_radius, radius);
    vnl::Set(f, vnl_var_inside_fade, nextFade);
}

void vnl_Object_obj_hub_fg_fog_and_ocean_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_fg_fog_and_ocean_Draw_0", self, other);
    const vnl::Value pixelMode = vnl::GetGlobal(vnl_global_pixel_mode);
    const vnl::Value pixelScale = vnl::GetGlobal(vnl_global_pixel_scale);
    const vnl::Value pixelDither = vnl::GetGlobal(vnl_global_pixel_dither);
    double fw = 1, fh = 1;
    AreaSize(f, fw, fh);
    f.Line(1);
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double cx = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double cy = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double right = cx + vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double bottom = cy + vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    f.Line(2);
    const double x1 = Real(f, vnl_var_fog_x1), y1 = Real(f, vnl_var_fog_y1);
    // The overlap of the fog and the view. A view from y 700 to 1240 over fog starting at 1000
    // leaves the strip from 1000 to 1240.
    const double ix1 = std::max(x1, cx), iy1 = std::max(y1, cy);
    const double ix2 = std::min(Real(f, vnl_var_fog_x2), right), iy2 = std::min(Real(f, vnl_var_fog_y2), bottom);
    // Leaves before the shader is switched on, so there is nothing to reset. A view ending at y
    // 840 gives iy1 = 1000 and iy2 = 840 and draws nothing.
    if (!(ix1 < ix2 && iy1 < iy2)) return;
    f.Line(3);
    // Has to come before the uniforms, which go to the shader that is switched on.
    vnl::Call(f, vnl_fn_shader_set, Shader());
    SetUniform(f, vnl_var_u_iTime, {vnl::Get(f, vnl_var_time)});
    SetUniform(f, vnl_var_u_camPos, {cx, cy});
    SetUniform(f, vnl_var_u_stretch_int, {1.0});
    SetUniform(f, vnl_var_u_fade_int, {vnl::Get(f, vnl_var_inside_fade)});
    SetUniform(f, vnl_var_u_playerPos, {vnl::Get(f, vnl_var_player_uv_x), vnl::Get(f, vnl_var_player_uv_y)});
    SetUniform(f, vnl_var_u_playerVel, {vnl::Get(f, vnl_var_player_vel_x), vnl::Get(f, vnl_var_player_vel_y)});
    SetUniform(f, vnl_var_u_holeRadius, {vnl::Get(f, vnl_var_current_radius)});
    // Taken from the whole area and not the visible strip, to match the keeper's position and
    // speed, which are fractions of that area.
    SetUniform(f, vnl_var_u_aspectRatio, {fw / fh});
    SetUniform(f, vnl_var_u_pixelSettings, {pixelMode, pixelScale, pixelDither});
    // Tells the shader which part of the area the stretched sprite covers. For fog from (0, 1000)
    // to (2000, 2000) and a strip from (500, 1000) to (1500, 1500) this is 0.25, 0, 0.75, 0.5.
    SetUniform(f, vnl_var_u_uvRect, {(ix1 - x1) / fw, (iy1 - y1) / fh, (ix2 - x1) / fw, (iy2 - y1) / fh});
    f.Line(4);
    vnl::Call(f, vnl_fn_draw_sprite_stretched, game::AssetRef(game::AssetType::Sprite, game::spr_canvas), 0, ix1, iy1,
              ix2 - ix1, iy2 - iy1);
    vnl::Call(f, vnl_fn_shader_reset);
}

void vnl_Object_obj_hub_fg_fog_and_ocean_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hub_fg_fog_and_ocean_CleanUp_0", self, other);
    // The main bus outlives this object, so the slot is emptied to keep the reverb from staying on
    // it afterwards.
    SetMainBusSlot0(f, vnl::Value());
}
