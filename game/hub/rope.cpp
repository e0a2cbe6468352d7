// obj_rope_shader, a hanging rope of the hub: its sprite is drawn once a
// frame through the rope shader, which bends it by a wind clock, the wind
// settings and a push. The push jumps when the keeper's x passes the rope's
// line while the keeper is level with the rope, and dies away. Each rope is
// shifted by its own share of the camera's movement since it was made, and
// does nothing (no clock, no push, no drawing) while its widened box is
// off the view.
#include "game/game_code.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(sprite_index);
VNL_VAR(image_index);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(image_angle);
VNL_VAR(image_blend);
VNL_VAR(image_alpha);
VNL_VAR(sprite_height);
VNL_VAR(bbox_left);
VNL_VAR(bbox_right);
VNL_VAR(bbox_top);
VNL_VAR(bbox_bottom);
VNL_VAR(view_camera);
VNL_VAR(parallax_h);
VNL_VAR(parallax_v);
// Uniform handles, looked up by name once in Create and used by Draw to address the shader's
// inputs.
VNL_VAR(uni_time);
VNL_VAR(uni_wind_force);
VNL_VAR(uni_impulse);
VNL_VAR(uni_perspective);
VNL_VAR(uni_uvs);
VNL_VAR(uni_wind_params);
VNL_VAR(rope_perspective);
VNL_VAR(wind_force);
VNL_VAR(wind_speed);
VNL_VAR(wind_base_amp);
VNL_VAR(wind_wave_amp);
VNL_VAR(wind_wave_dens);
VNL_VAR(wind_wave_speed);
VNL_VAR(kick_force);
VNL_VAR(push_speed);
VNL_VAR(return_speed);
// Sway and push state. Step advances time and impulse_pos and Draw hands both to the shader;
// target_impulse never reaches it directly and only pulls impulse_pos along.
VNL_VAR(time);
VNL_VAR(target_impulse);
VNL_VAR(impulse_pos);
VNL_VAR(rope_height);
VNL_VAR(prev_player_x);
VNL_VAR(rope_cam);
VNL_VAR(cull_margin);
VNL_VAR(is_on_screen);
// The camera position at creation, the zero point for parallax. Step derives draw_x and draw_y
// from it and leaves the instance's own x and y alone, so the shift never accumulates.
VNL_VAR(cam_start_x);
VNL_VAR(cam_start_y);
VNL_VAR(draw_x);
VNL_VAR(draw_y);
VNL_FUNC(random);
VNL_FUNC(instance_exists);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(draw_sprite_ext);

namespace {

// This refers to the object, not to one instance, so the code asks instance_exists before it reads
// a variable through it.
vnl::Value Player() { return game::AssetRef(game::AssetType::Object, game::obj_player); }
vnl::Value RopeShader() { return game::AssetRef(game::AssetType::Shader, game::shd_rope); }

// Moves a towards b by the share k: 0 stays at a, 1 lands on b. k is not clamped, so a share above
// 1 would overshoot.
double Lerp(double a, double b, double k) { return a + (b - a) * k; }

}  // namespace

void vnl_Object_obj_rope_shader_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_rope_shader_PreCreate_0", self, other);
    // These zeros are the defaults that the room's rope units override; a unit that writes only
    // parallax_h relies on the 0 here for parallax_v.
    vnl::Set(f, vnl_var_parallax_h, 0);
    vnl::Set(f, vnl_var_parallax_v, 0);
}

void vnl_Object_obj_rope_shader_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_rope_shader_Create_0", self, other);
    const vnl::Value shader = RopeShader();
    vnl::Set(f, vnl_var_uni_time, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_time"));
    vnl::Set(f, vnl_var_uni_wind_force, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_wind_force"));
    vnl::Set(f, vnl_var_uni_impulse, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_impulse"));
    vnl::Set(f, vnl_var_uni_perspective, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_perspective"));
    vnl::Set(f, vnl_var_uni_uvs, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_uvs"));
    vnl::Set(f, vnl_var_uni_wind_params, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_wind_params"));
    f.Line(7);
    vnl::Set(f, vnl_var_rope_perspective, 0);
    vnl::Set(f, vnl_var_wind_force, 0.15);
    // Added to the clock at each visible step, so 50 such steps advance time by 1. Unlike
    // wind_wave_speed, it is not sent to the shader.
    vnl::Set(f, vnl_var_wind_speed, 0.02);
    vnl::Set(f, vnl_var_wind_base_amp, 0.25);
    vnl::Set(f, vnl_var_wind_wave_amp, 0);
    vnl::Set(f, vnl_var_wind_wave_dens, 0);
    vnl::Set(f, vnl_var_wind_wave_speed, 0);
    f.Line(15);
    vnl::Set(f, vnl_var_kick_force, 1.9);
    vnl::Set(f, vnl_var_push_speed, 0.01);
    vnl::Set(f, vnl_var_return_speed, 0.1);
    f.Line(19);
    // A random starting phase below 100 keeps ropes with the same settings from swaying in unison.
    vnl::Set(f, vnl_var_time, vnl::Call(f, vnl_fn_random, 100));
    vnl::Set(f, vnl_var_target_impulse, 0);
    vnl::Set(f, vnl_var_impulse_pos, 0);
    vnl::Set(f, vnl_var_rope_height, vnl::Get(f, vnl_var_sprite_height));
    f.Line(24);
    const vnl::Value player = Player();
    // Starting from the keeper's present x keeps the first Step from seeing a crossing that never
    // happened. Without a keeper the rope's own x stands in, because reading from a missing
    // instance has to be avoided.
    vnl::Set(f, vnl_var_prev_player_x, vnl::Call(f, vnl_fn_instance_exists, player).Bool()
                                           ? vnl::GetOn(f, player, vnl_var_x)
                                           : vnl::Get(f, vnl_var_x));
    f.Line(26);
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    vnl::Set(f, vnl_var_rope_cam, camera);
    vnl::Set(f, vnl_var_cull_margin, 10);
    // The visible flag and the draw position get usable values here, so a Draw that comes before
    // the first Step still works.
    vnl::Set(f, vnl_var_is_on_screen, true);
    vnl::Set(f, vnl_var_cam_start_x, vnl::Call(f, vnl_fn_camera_get_view_x, camera));
    vnl::Set(f, vnl_var_cam_start_y, vnl::Call(f, vnl_fn_camera_get_view_y, camera));
    vnl::Set(f, vnl_var_draw_x, vnl::Get(f, vnl_var_x));
    vnl::Set(f, vnl_var_draw_y, vnl::Get(f, vnl_var_y));
}

void vnl_Object_obj_rope_shader_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_rope_shader_Step_0", self, other);
    const vnl::Value camera = vnl::Get(f, vnl_var_rope_cam);
    const double cx = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double cy = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double cw = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double ch = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();

    f.Line(6);
    const double x = vnl::Get(f, vnl_var_x).Real(), y = vnl::Get(f, vnl_var_y).Real();
    // With the camera 200 pixels right of its start, a parallax_h of -0.05 draws the rope 10
    // pixels to the left of x, and 0.02 draws it 4 pixels to the right.
    const double drawX = x + (cx - vnl::Get(f, vnl_var_cam_start_x).Real()) * vnl::Get(f, vnl_var_parallax_h).Real();
    const double drawY = y + (cy - vnl::Get(f, vnl_var_cam_start_y).Real()) * vnl::Get(f, vnl_var_parallax_v).Real();
    vnl::Set(f, vnl_var_draw_x, drawX);
    vnl::Set(f, vnl_var_draw_y, drawY);

    // The box moved by the parallax shift and widened by the margin.
    f.Line(10);
    const double margin = vnl::Get(f, vnl_var_cull_margin).Real();
    // The bbox variables follow the unshifted x and y, so the shift has to be added before they
    // are compared with the view.
    const double dx = drawX - x, dy = drawY - y;
    const double left = vnl::Get(f, vnl_var_bbox_left).Real() + dx - margin;
    const double right = vnl::Get(f, vnl_var_bbox_right).Real() + dx + margin;
    const double top = vnl::Get(f, vnl_var_bbox_top).Real() + dy - margin;
    const double bottom = vnl::Get(f, vnl_var_bbox_bottom).Real() + dy + margin;
    f.Line(17);
    // The comparisons are strict, so a box that just touches the view counts as visible. With the
    // view's left edge at 100 and a margin of 10, a rope whose shifted right edge is 95 gives 105
    // and stays active.
    const bool onScreen =
        !(game::Less(right, cx) || game::Less(cx + cw, left) || game::Less(bottom, cy) || game::Less(cy + ch, top));
    vnl::Set(f, vnl_var_is_on_screen, onScreen);

    const vnl::Value player = Player();
    const bool hasPlayer = vnl::Call(f, vnl_fn_instance_exists, player).Bool();
    if (!onScreen) {
        // Frozen: only the keeper's x is followed, so that a crossing made
        // out of sight does not push the rope when it comes back.
        f.Line(21);
        if (hasPlayer) vnl::Set(f, vnl_var_prev_player_x, vnl::GetOn(f, player, vnl_var_x));
        return;
    }

    f.Line(26);
    vnl::Set(f, vnl_var_time, vnl::Get(f, vnl_var_time).Real() + vnl::Get(f, vnl_var_wind_speed).Real());
    f.Line(28);
    // The old target is used for both updates: impulse_pos closes 1 % of the gap, then the target
    // loses 10 %. After a kick of 1.9 from rest, the next step gives 0.019 and a target of 1.71;
    // without another kick the push peaks near 0.15 after about 25 steps, then fades slowly.
    const double target = vnl::Get(f, vnl_var_target_impulse).Real();
    vnl::Set(f, vnl_var_impulse_pos,
             Lerp(vnl::Get(f, vnl_var_impulse_pos).Real(), target, vnl::Get(f, vnl_var_push_speed).Real()));
    vnl::Set(f, vnl_var_target_impulse, Lerp(target, 0, vnl::Get(f, vnl_var_return_speed).Real()));

    // This comes after the clock and the push, so the rope goes on swaying and settling when there
    // is no keeper.
    if (!hasPlayer) return;
    f.Line(32);
    const double px = vnl::GetOn(f, player, vnl_var_x).Real();
    const double py = vnl::GetOn(f, player, vnl_var_y).Real();
    const double prev = vnl::Get(f, vnl_var_prev_player_x).Real();
    // The starting side is strict and the arrival side inclusive, so stopping exactly on the line
    // counts once. Going from 90 to 100 with the line at 100 is a crossing; going on from 100 to
    // 110 is not. A keeper standing still has px equal to prev and causes none, even if parallax
    // slides the rope past.
    const bool crossed = (game::Less(prev, drawX) && game::LessEqual(drawX, px)) ||
                         (game::Less(drawX, prev) && game::LessEqual(px, drawX));
    // The keeper's y is tested as a single point against the span from the drawn origin down by
    // rope_height, both ends included.
    const bool within =
        game::LessEqual(drawY, py) && game::LessEqual(py, drawY + vnl::Get(f, vnl_var_rope_height).Real());
    if (crossed && within) {
        f.Line(37);
        // Only the direction of the movement counts, not its speed. The kick replaces the target
        // instead of adding to it, so repeated crossings cannot raise it beyond 1.9 either way,
        // and the rope starts to respond at the next visible step.
        const double step = px - prev;
        const double side = step > 0 ? 1 : (step < 0 ? -1 : 0);
        vnl::Set(f, vnl_var_target_impulse, side * vnl::Get(f, vnl_var_kick_force).Real());
    }
    f.Line(39);
    // Stored last, since the crossing test above needs the previous step's value.
    vnl::Set(f, vnl_var_prev_player_x, px);
}

void vnl_Object_obj_rope_shader_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_rope_shader_Draw_0", self, other);
    if (!vnl::Get(f, vnl_var_is_on_screen).Bool()) return;
    f.Line(2);
    // The shader must be active before the uniforms are set, because they apply to the current
    // shader.
    vnl::Call(f, vnl_fn_shader_set, RopeShader());
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_time), vnl::Get(f, vnl_var_time));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_wind_force), vnl::Get(f, vnl_var_wind_force));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_impulse), vnl::Get(f, vnl_var_impulse_pos));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_perspective),
              vnl::Get(f, vnl_var_rope_perspective));
    // Four settings share one uniform, so their order here must match the components the shader
    // reads.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_wind_params), vnl::Get(f, vnl_var_wind_base_amp),
              vnl::Get(f, vnl_var_wind_wave_amp), vnl::Get(f, vnl_var_wind_wave_dens),
              vnl::Get(f, vnl_var_wind_wave_speed));
    f.Line(9);
    const vnl::Value sprite = vnl::Get(f, vnl_var_sprite_index);
    const vnl::Value frame = vnl::Get(f, vnl_var_image_index);
    // The frame's rectangle on its texture page, as left, top, right and bottom. It is fetched for
    // the same sprite and frame that are drawn below, so it stays right if either changes.
    const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, sprite, frame);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_uni_uvs), vnl::Index(uvs, 0), vnl::Index(uvs, 1),
              vnl::Index(uvs, 2), vnl::Index(uvs, 3));
    f.Line(11);
    vnl::Call(f, vnl_fn_draw_sprite_ext, sprite, frame, vnl::Get(f, vnl_var_draw_x), vnl::Get(f, vnl_var_draw_y),
              vnl::Get(f, vnl_var_image_xscale), vnl::Get(f, vnl_var_image_yscale), vnl::Get(f, vnl_var_image_angle),
              vnl::Get(f, vnl_var_image_blend), vnl::Get(f, vnl_var_image_alpha));
    f.Line(13);
    // Without the reset, whatever is drawn next would also go through the rope shader.
    vnl::Call(f, vnl_fn_shader_reset);
}
