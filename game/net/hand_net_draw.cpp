// The net hand's drawing: the swing's brush stroke through the stroke
// shader, the mesh hanging from the net's tip with its 16-step trail
// through the net shader (over the box of chain and trail, padded and
// clamped to the view), the net's frame at its base and the hand. User
// Event 0 draws the stroke alone. Nothing here changes the hand's state but
// the flat copy of the nodes the net shader reads.
#include <algorithm>

#include "game/net/hand_net_shared.h"

// The two mouse globals hold methods, which the Draw event calls to get a position. pixel_mode
// switches dithering in both shaders. The u_ variables further down hold the handles fetched in
// Create, which therefore has to run before any drawing.
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_GLOBAL(pixel_mode);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(view_camera);
VNL_VAR(swing_angle);
VNL_VAR(hand_yscale);
VNL_VAR(net_attach_offset_x);
VNL_VAR(net_attach_offset_y);
VNL_VAR(net_x_offset);
VNL_VAR(net_angle_offset);
VNL_VAR(net_hitbox_radius);
VNL_VAR(net_total_nodes);
VNL_VAR(nodes_x);
VNL_VAR(nodes_y);
VNL_VAR(arr_nodes);
VNL_VAR(arr_trail_flat);
VNL_VAR(trail_head);
VNL_VAR(net_mesh_width);
VNL_VAR(net_time);
VNL_VAR(net_intensity);
VNL_VAR(net_col_rgb);
VNL_VAR(glow_col_rgb);
VNL_VAR(net_cells);
VNL_VAR(net_speed);
VNL_VAR(net_seed);
VNL_VAR(pixel_size);
VNL_VAR(brush_active);
VNL_VAR(brush_radius);
VNL_VAR(brush_pivot_x);
VNL_VAR(brush_pivot_y);
VNL_VAR(brush_timer);
VNL_VAR(brush_duration);
VNL_VAR(brush_fade_timer);
VNL_VAR(brush_fade_duration);
VNL_VAR(brush_start_angle);
VNL_VAR(brush_arc_angle);
VNL_VAR(u_bbox);
VNL_VAR(u_nodes);
VNL_VAR(u_trail_nodes);
VNL_VAR(u_mesh_width);
VNL_VAR(u_net_time);
VNL_VAR(u_net_intensity);
VNL_VAR(u_net_color);
VNL_VAR(u_glow_color);
VNL_VAR(u_cell_count);
VNL_VAR(u_net_speed);
VNL_VAR(u_net_seed);
VNL_VAR(u_trail_head);
VNL_VAR(u_swing_bbox);
VNL_VAR(u_swing_pivot);
VNL_VAR(u_swing_radius);
VNL_VAR(u_swing_angle_start);
VNL_VAR(u_swing_arc_angle);
VNL_VAR(u_swing_sweep);
VNL_VAR(u_swing_fade);
VNL_VAR(u_swing_line_width);
VNL_VAR(u_swing_ink_color);
VNL_VAR(u_swing_opacity);
VNL_VAR(u_swing_time);
VNL_VAR(u_swing_pixelate_enable);
VNL_VAR(u_swing_pixel_size);
VNL_VAR(u_swing_dither_enable);
VNL_VAR(u_net_pixelate_enable);
VNL_VAR(u_net_pixel_size);
VNL_VAR(u_net_dither_enable);
VNL_FUNC(point_direction);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(array_length);
VNL_FUNC(shader_set);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(shader_set_uniform_i);
VNL_FUNC(shader_reset);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

namespace hand_net {

namespace {

// All 24 colour bits set. As a blend colour, white leaves the sprite's own colours unchanged.
constexpr double kWhite = 16777215;
// The mesh's box reaches this far past its chain and trail: the solid parts
// end within 7 pixels of the chain, and beyond 32 pixels the glows (the
// trail's at most 0.5 e^(-d/3), the chain's 0.25 e^(-d/4)) leave an alpha
// under 1/10,000, which no 8-bit target can show; the pixels outside keep
// their colour exactly as if the pass had covered them.
constexpr double kMeshPad = 32;
// Extra room on each side of the stroke's square, past its radius and line width. The shader can
// colour nothing outside that square, so too small a value would cut the stroke's edge off
// straight.
constexpr double kStrokePad = 48;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }
// The lower bound is tested first. A NaN fails both comparisons and comes back unchanged.
double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Element i of an array value as a number.
double At(const vnl::Value& array, int32_t i) { return vnl::Index(array, i).Real(); }

// The swing's brush stroke over a square about its pivot, through the
// stroke shader.
void DrawStroke(vnl::Frame& f) {
    // Both the Draw event and User Event 0 come through here, so this test alone decides for both
    // whether a stroke appears.
    if (!vnl::Get(f, vnl_var_brush_active).Bool()) return;
    f.Line(20);
    const double radius = Real(f, vnl_var_brush_radius);
    // The line is 45% of the hit radius, held between 12 and 60 pixels: a radius of 20 gives 9 and
    // is raised to 12, 100 gives 45, and 200 gives 90 and is cut to 60.
    const double width = Clamp(Real(f, vnl_var_net_hitbox_radius) * 0.45, 12, 60);
    // Half the side of the square. A radius of 150 and a width of 45 give 150 + 45 + 48 = 243, so
    // the square is 486 pixels wide with the pivot at its centre.
    const double pad = radius + width + kStrokePad;
    const double left = Real(f, vnl_var_brush_pivot_x) - pad, top = Real(f, vnl_var_brush_pivot_y) - pad;
    const double side = pad * 2;
    // The share of the arc already drawn. It stays at 1 once the timer passes the duration, so the
    // full stroke remains while the fade runs.
    const double sweep = Clamp(Real(f, vnl_var_brush_timer) / Real(f, vnl_var_brush_duration), 0, 1);
    const double fade = Clamp(Real(f, vnl_var_brush_fade_timer) / Real(f, vnl_var_brush_fade_duration), 0, 1);
    f.Line(28);
    // Uniforms go to the shader that is current, so this has to come before the first of them.
    vnl::Call(f, vnl_fn_shader_set, game::ShaderRef(game::shd_net_stroke));
    // Reads the handle from the instance and passes on as many numbers as it is given; their count
    // must match the uniform's type, one for a float and four for a vec4.
    const auto set = [&](const LinkRecord& handle, auto... values) {
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, handle), values...);
    };
    set(vnl_var_u_swing_bbox, left, top, side, side);
    set(vnl_var_u_swing_pivot, vnl::Get(f, vnl_var_brush_pivot_x), vnl::Get(f, vnl_var_brush_pivot_y));
    set(vnl_var_u_swing_radius, radius);
    set(vnl_var_u_swing_angle_start, vnl::Get(f, vnl_var_brush_start_angle));
    set(vnl_var_u_swing_arc_angle, vnl::Get(f, vnl_var_brush_arc_angle));
    set(vnl_var_u_swing_sweep, sweep);
    set(vnl_var_u_swing_fade, fade);
    set(vnl_var_u_swing_line_width, width);
    // Sends the array as it stands, so its length sets how many parts the shader receives.
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_u_swing_ink_color),
              vnl::Get(f, vnl_var_net_col_rgb));
    set(vnl_var_u_swing_opacity, 1 - fade);
    set(vnl_var_u_swing_time, vnl::Get(f, vnl_var_net_time));
    set(vnl_var_u_swing_pixelate_enable, 0);
    set(vnl_var_u_swing_pixel_size, vnl::Get(f, vnl_var_pixel_size));
    set(vnl_var_u_swing_dither_enable, vnl::GetGlobal(vnl_global_pixel_mode));
    f.Line(44);
    // The canvas sprite only provides pixels for the shader to run on. Its rectangle is the one
    // sent as u_swing_bbox, and the two must stay equal.
    vnl::Call(f, vnl_fn_draw_sprite_stretched, game::SpriteRef(game::spr_canvas), 0, left, top, side, side);
    // Without the reset, whatever is drawn next, such as the net's frame and the hand, would go
    // through the stroke shader.
    vnl::Call(f, vnl_fn_shader_reset);
}

// The mesh along the chain with its trail, over the box of every node and
// every trail point padded by kMeshPad and clamped to view 0; nothing when
// the box clamps to nothing.
void DrawMesh(vnl::Frame& f) {
    const double total = Real(f, vnl_var_net_total_nodes);
    // A single node makes no segment, so a mesh needs at least two.
    if (!game::Less(1, total)) return;
    f.Line(50);
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double vx = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double vy = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double vw = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double vh = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    f.Line(55);
    const vnl::Value xs = vnl::Get(f, vnl_var_nodes_x), ys = vnl::Get(f, vnl_var_nodes_y);
    // The box starts at the first node and not at zero, which would stretch it to the room's
    // origin. Node 0 is read before any length is checked, so the arrays must not be empty.
    double minX = At(xs, 0), maxX = minX, minY = At(ys, 0), maxY = minY;
    // The shorter array and the node count both bound the loop, so neither array is read past its
    // end if the sizes differ.
    const int32_t most = std::min(vnl::Call(f, vnl_fn_array_length, xs).Int(),
                                  vnl::Call(f, vnl_fn_array_length, ys).Int());
    for (int32_t i = 0; i < most && game::Less(i, total); ++i) {
        const double nx = At(xs, i), ny = At(ys, i);
        // Interleaves the separate x and y arrays into the flat form the shader takes. arr_nodes
        // is uploaded further down, after this loop, so the mesh uses this frame's nodes.
        vnl::SetElement(f, vnl_var_arr_nodes, 2 * i, nx);
        vnl::SetElement(f, vnl_var_arr_nodes, 2 * i + 1, ny);
        minX = std::min(minX, nx), maxX = std::max(maxX, nx);
        minY = std::min(minY, ny), maxY = std::max(maxY, ny);
    }
    f.Line(64);
    const vnl::Value trail = vnl::Get(f, vnl_var_arr_trail_flat);
    const int32_t entries = vnl::Call(f, vnl_fn_array_length, trail).Int();
    // Scans the whole trail wherever trail_head stands, since order does not matter for a box. The
    // test on i + 1 leaves out a last x that has no y.
    for (int32_t i = 0; i + 1 < entries; i += 2) {
        const double tx = At(trail, i), ty = At(trail, i + 1);
        minX = std::min(minX, tx), maxX = std::max(maxX, tx);
        minY = std::min(minY, ty), maxY = std::max(maxY, ty);
    }
    f.Line(70);
    // Both edges are clamped, so a box wholly outside the view collapses. With a view from 0 to
    // 320 and points from 400 to 420, the padded edges 368 and 452 both become 320 and the width
    // is 0. Points from 300 to 310 give 268 to 320, a width of 52.
    const double left = Clamp(minX - kMeshPad, vx, vx + vw), right = Clamp(maxX + kMeshPad, vx, vx + vw);
    const double top = Clamp(minY - kMeshPad, vy, vy + vh), bottom = Clamp(maxY + kMeshPad, vy, vy + vh);
    const double width = right - left, height = bottom - top;
    // Leaves before shader_set, so there is no shader to reset on this path.
    if (!(game::Less(0, width) && game::Less(0, height))) return;
    f.Line(75);
    vnl::Call(f, vnl_fn_shader_set, game::ShaderRef(game::shd_net_mesh));
    const auto set = [&](const LinkRecord& handle, auto... values) {
        vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, handle), values...);
    };
    const vnl::Value ink = vnl::Get(f, vnl_var_net_col_rgb), glow = vnl::Get(f, vnl_var_glow_col_rgb);
    const vnl::Value cells = vnl::Get(f, vnl_var_net_cells);
    set(vnl_var_u_bbox, left, top, width, height);
    set(vnl_var_u_mesh_width, vnl::Get(f, vnl_var_net_mesh_width));
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_u_nodes), vnl::Get(f, vnl_var_arr_nodes));
    // Uploaded in storage order without rotating it; trail_head goes along separately to tell the
    // shader where the trail stands.
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, vnl::Get(f, vnl_var_u_trail_nodes), trail);
    set(vnl_var_u_net_time, vnl::Get(f, vnl_var_net_time));
    set(vnl_var_u_net_intensity, vnl::Get(f, vnl_var_net_intensity));
    set(vnl_var_u_net_color, vnl::Index(ink, 0), vnl::Index(ink, 1), vnl::Index(ink, 2));
    set(vnl_var_u_glow_color, vnl::Index(glow, 0), vnl::Index(glow, 1), vnl::Index(glow, 2));
    set(vnl_var_u_cell_count, vnl::Index(cells, 0), vnl::Index(cells, 1));
    set(vnl_var_u_net_speed, vnl::Get(f, vnl_var_net_speed));
    set(vnl_var_u_net_seed, vnl::Get(f, vnl_var_net_seed));
    // This is the one uniform here sent through the integer setter, as an int in a shader is not
    // set by the float call.
    vnl::Call(f, vnl_fn_shader_set_uniform_i, vnl::Get(f, vnl_var_u_trail_head), vnl::Get(f, vnl_var_trail_head));
    set(vnl_var_u_net_pixelate_enable, 0);
    set(vnl_var_u_net_pixel_size, vnl::Get(f, vnl_var_pixel_size));
    set(vnl_var_u_net_dither_enable, vnl::GetGlobal(vnl_global_pixel_mode).Bool() ? 1 : 0);
    f.Line(93);
    // Only the visible part of the box is covered, which limits the pixels the shader has to run
    // on. The rectangle must match the one sent as u_bbox.
    vnl::Call(f, vnl_fn_draw_sprite_stretched, game::SpriteRef(game::spr_canvas), 0, left, top, width, height);
    vnl::Call(f, vnl_fn_shader_reset);
}

}  // namespace

}  // namespace hand_net

// Other event 10 is GameMaker's number for User Event 0.
void vnl_Object_obj_hand_net_Other_10(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_net_Other_10", self, other);
    hand_net::DrawStroke(f);
}

void vnl_Object_obj_hand_net_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_net_Draw_0", self, other);
    const double x = hand_net::Real(f, vnl_var_x), y = hand_net::Real(f, vnl_var_y);
    // The mouse is asked for at draw time, so the hand and frame point at its position now and not
    // at one kept from an earlier event.
    const double mx = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_mouse_x_precise)).Real();
    const double my = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_mouse_y_precise)).Real();
    const double aim = vnl::Call(f, vnl_fn_point_direction, x, y, mx, my).Real();
    // The swing turns the hand and frame away from the aim: aiming right at 0 with a swing angle
    // of -90 points them straight down.
    const double dir = aim + hand_net::Real(f, vnl_var_swing_angle);
    const double j = hand_net::Real(f, vnl_var_net_attach_offset_x) + hand_net::Real(f, vnl_var_net_x_offset);
    const double yscale = hand_net::Real(f, vnl_var_hand_yscale);
    // Scaled with the hand's flip so the net stays on the same side of the mirrored hand: 8
    // becomes -8 at a scale of -1 and passes through 0 while the hand turns.
    const double side = hand_net::Real(f, vnl_var_net_attach_offset_y) * yscale;
    // Goes j pixels along the direction, then side pixels at a right angle to it. With dir 0, j 10
    // and side 8 the base lies at x + 10, y + 8, since y grows downwards. It places only the
    // frame; the mesh follows the stored nodes.
    const double baseX = x + vnl::Call(f, vnl_fn_lengthdir_x, j, dir).Real() +
                         vnl::Call(f, vnl_fn_lengthdir_x, side, dir - 90).Real();
    const double baseY = y + vnl::Call(f, vnl_fn_lengthdir_y, j, dir).Real() +
                         vnl::Call(f, vnl_fn_lengthdir_y, side, dir - 90).Real();
    // The offset changes sign with the flip, so the frame leans the mirrored way on a mirrored
    // hand.
    const double frameAngle = dir + hand_net::Real(f, vnl_var_net_angle_offset) * yscale;
    f.Line(10);
    // Later draws cover earlier ones: the stroke lies at the back, then the mesh, the frame and
    // last the hand, which hides the base of the net it holds.
    hand_net::DrawStroke(f);
    hand_net::DrawMesh(f);
    f.Line(100);
    vnl::Call(f, vnl_fn_draw_sprite_ext, game::SpriteRef(game::spr_net_frame), 0, baseX, baseY, 1, yscale,
              frameAngle, hand_net::kWhite, 1);
    // Uses the same scale and direction as the frame's placement above, so hand and net turn and
    // flip as one.
    vnl::Call(f, vnl_fn_draw_sprite_ext, game::SpriteRef(game::spr_hand), 0, x, y, 1, yscale, dir, hand_net::kWhite,
              1);
}
