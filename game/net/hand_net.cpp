// The net hand (obj_hand_net): its Create, with every setting of the hand,
// the swing, the chain and the drawing, and its Clean Up. The Step is in
// hand_net_step.cpp, the drawing in hand_net_draw.cpp and the Room Start,
// which fills the energy pool, in net_energy.cpp.
#include "game/net/hand_net_shared.h"

// Create reads both globals once and copies them into the instance's net_damage and
// net_hitbox_radius, so a global changed afterwards does not alter a hand through this code. The
// name net_damage has two link records, this one for the global and one below for the instance.
VNL_GLOBAL(net_damage);
VNL_GLOBAL(net_radius);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(owner);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(hand_x);
VNL_VAR(hand_y);
VNL_VAR(hand_follow_speed);
VNL_VAR(hand_yscale);
VNL_VAR(hand_target_yscale);
VNL_VAR(flip_speed);
VNL_VAR(net_attach_offset_x);
VNL_VAR(net_attach_offset_y);
VNL_VAR(net_angle_offset);
VNL_VAR(STATE_NET_IDLE);
VNL_VAR(STATE_NET_SWING);
VNL_VAR(state);
VNL_VAR(swing_angle);
VNL_VAR(swing_timer);
VNL_VAR(swing_arc);
VNL_VAR(net_damage);
VNL_VAR(net_hitbox_radius);
VNL_VAR(net_length);
VNL_VAR(hit_butterflies);
VNL_VAR(net_x_offset);
VNL_VAR(net_x_vel);
VNL_VAR(net_stiffness);
VNL_VAR(net_damp);
VNL_VAR(net_max_offset);
VNL_VAR(net_root_follow_speed);
VNL_VAR(net_node_follow_speed);
VNL_VAR(net_inertia_sensitivity);
VNL_VAR(net_inertia_max_blend);
VNL_VAR(net_inertia_threshold);
VNL_VAR(gravity_dir);
VNL_VAR(net_nodes_count);
VNL_VAR(net_tail_extra);
VNL_VAR(net_tail_seg_shrink);
VNL_VAR(net_tail_follow);
VNL_VAR(net_total_nodes);
VNL_VAR(net_mesh_length);
VNL_VAR(net_mesh_width);
VNL_VAR(trail_frames);
VNL_VAR(trail_head);
VNL_VAR(net_angles);
VNL_VAR(nodes_x);
VNL_VAR(nodes_y);
VNL_VAR(arr_nodes);
VNL_VAR(arr_trail_flat);
VNL_VAR(prev_hit_x);
VNL_VAR(prev_hit_y);
VNL_VAR(net_time);
VNL_VAR(net_intensity);
VNL_VAR(net_speed);
VNL_VAR(net_seed);
VNL_VAR(net_col_rgb);
VNL_VAR(glow_col_rgb);
VNL_VAR(net_cells);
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
VNL_VAR(pixel_size);
VNL_VAR(brush_active);
VNL_VAR(brush_timer);
VNL_VAR(brush_duration);
VNL_VAR(brush_fade_timer);
VNL_VAR(brush_fade_duration);
VNL_VAR(brush_pivot_x);
VNL_VAR(brush_pivot_y);
VNL_VAR(brush_start_angle);
VNL_VAR(brush_arc_angle);
VNL_VAR(brush_radius);
VNL_FUNC(ds_list_create);
VNL_FUNC(ds_list_destroy);
VNL_FUNC(ds_exists);
VNL_FUNC(array_create);
VNL_FUNC(random);
VNL_FUNC(shader_get_uniform);

namespace hand_net {

// ds_type_list
constexpr double kListType = 2;

// The uniform handles of the net and stroke shaders, in the order Create
// fetches them.
struct Handle {
    // Refers to one of the link records declared above and does not copy it, so an entry must name
    // a record that outlives the table.
    const LinkRecord& variable;
    int32_t shader;
    // The name as the shader declares it. Both shaders have a u_bbox, a u_time and a u_pixel_size,
    // so the instance variable may need another name, such as u_swing_time for the stroke's
    // u_time.
    const char* uniform;
};

}  // namespace hand_net

// GameMaker raises an error when an instance variable is read before it is set, so each custom
// variable that the drawing reads gets its first value here, even those that mean nothing until a
// swing begins.
void vnl_Object_obj_hand_net_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_net_Create_0", self, other);
    // The spawn position is read once and reused for the hand, the chain's nodes and the previous
    // hit point, so they all start at the same spot and no distance lies between them.
    const vnl::Value x = vnl::Get(f, vnl_var_x), y = vnl::Get(f, vnl_var_y);
    vnl::Set(f, vnl_var_owner, game::ObjectRef(game::obj_player));
    vnl::Set(f, vnl_var_offset_x, 5);
    vnl::Set(f, vnl_var_offset_y, -30);
    f.Line(4);
    vnl::Set(f, vnl_var_hand_x, x);
    vnl::Set(f, vnl_var_hand_y, y);
    vnl::Set(f, vnl_var_hand_follow_speed, 0.3);
    vnl::Set(f, vnl_var_hand_yscale, 1);
    // Equal to hand_yscale at the start, so the hand begins with no flip under way.
    vnl::Set(f, vnl_var_hand_target_yscale, 1);
    vnl::Set(f, vnl_var_flip_speed, 0.25);
    f.Line(11);
    vnl::Set(f, vnl_var_net_attach_offset_x, 10);
    vnl::Set(f, vnl_var_net_attach_offset_y, 8);
    vnl::Set(f, vnl_var_net_angle_offset, 0);
    f.Line(15);
    vnl::Set(f, vnl_var_STATE_NET_IDLE, hand_net::kIdle);
    vnl::Set(f, vnl_var_STATE_NET_SWING, hand_net::kSwing);
    vnl::Set(f, vnl_var_state, hand_net::kIdle);
    vnl::Set(f, vnl_var_swing_angle, 0);
    vnl::Set(f, vnl_var_swing_timer, 0);
    // GameMaker angles grow counter-clockwise on screen, so a negative arc turns clockwise.
    vnl::Set(f, vnl_var_swing_arc, -180);
    f.Line(22);
    vnl::Set(f, vnl_var_net_damage, vnl::GetGlobal(vnl_global_net_damage));
    vnl::Set(f, vnl_var_net_hitbox_radius, vnl::GetGlobal(vnl_global_net_radius));
    vnl::Set(f, vnl_var_net_length, 24);
    // A ds_list is a bare handle that GameMaker does not garbage collect. This instance owns the
    // list, and Clean Up has to destroy it.
    vnl::Set(f, vnl_var_hit_butterflies, vnl::Call(f, vnl_fn_ds_list_create));
    f.Line(27);
    // The drawing adds this to net_attach_offset_x, so at rest the net's base sits 10 + 0 = 10
    // pixels along the aim.
    vnl::Set(f, vnl_var_net_x_offset, 0);
    vnl::Set(f, vnl_var_net_x_vel, 0);
    vnl::Set(f, vnl_var_net_stiffness, 0.1);
    vnl::Set(f, vnl_var_net_damp, 0.75);
    vnl::Set(f, vnl_var_net_max_offset, 4);
    f.Line(33);
    vnl::Set(f, vnl_var_net_root_follow_speed, 1);
    vnl::Set(f, vnl_var_net_node_follow_speed, 0.25);
    vnl::Set(f, vnl_var_net_inertia_sensitivity, 0.4);
    vnl::Set(f, vnl_var_net_inertia_max_blend, 0.99);
    vnl::Set(f, vnl_var_net_inertia_threshold, 0.05);
    // 270 degrees is straight down in GameMaker, the same angle the entries of net_angles start
    // with below.
    vnl::Set(f, vnl_var_gravity_dir, 270);
    f.Line(40);
    vnl::Set(f, vnl_var_net_nodes_count, hand_net::kMeshNodes);
    vnl::Set(f, vnl_var_net_tail_extra, hand_net::kTailNodes);
    vnl::Set(f, vnl_var_net_tail_seg_shrink, 0.8);
    vnl::Set(f, vnl_var_net_tail_follow, 0.1);
    // The array sizes below use the same sum. DrawMesh takes its loop bound from this variable and
    // uploads the arrays whole, so the count and the sizes have to change together.
    vnl::Set(f, vnl_var_net_total_nodes, hand_net::kMeshNodes + hand_net::kTailNodes);
    vnl::Set(f, vnl_var_net_mesh_length, 16);
    vnl::Set(f, vnl_var_net_mesh_width, 10);
    f.Line(48);
    vnl::Set(f, vnl_var_trail_frames, hand_net::kTrailFrames);
    vnl::Set(f, vnl_var_trail_head, 0);
    constexpr int32_t total = hand_net::kMeshNodes + hand_net::kTailNodes;
    vnl::Set(f, vnl_var_net_angles, vnl::Call(f, vnl_fn_array_create, total, 270));
    // With all nodes on one point the chain has no length until they are moved apart.
    vnl::Set(f, vnl_var_nodes_x, vnl::Call(f, vnl_fn_array_create, total, x));
    vnl::Set(f, vnl_var_nodes_y, vnl::Call(f, vnl_fn_array_create, total, y));
    // Holds x and y in turn: node i has its x at 2 * i and its y at 2 * i + 1, so node 3 uses
    // entries 6 and 7.
    vnl::Set(f, vnl_var_arr_nodes, vnl::Call(f, vnl_fn_array_create, total * 2, 0));
    // One x and y pair for each node in each trail frame. An entry still at 0 counts as a
    // coordinate in DrawMesh's box like any other.
    vnl::Set(f, vnl_var_arr_trail_flat, vnl::Call(f, vnl_fn_array_create, hand_net::kTrailFrames * total * 2, 0));
    f.Line(56);
    vnl::Set(f, vnl_var_prev_hit_x, x);
    vnl::Set(f, vnl_var_prev_hit_y, y);
    vnl::Set(f, vnl_var_net_time, 0);
    vnl::Set(f, vnl_var_net_intensity, 0.8);
    vnl::Set(f, vnl_var_net_speed, 0);
    // A real number from 0 up to 100, drawn once, so the net shader gets the same seed for as long
    // as this hand lives.
    vnl::Set(f, vnl_var_net_seed, vnl::Call(f, vnl_fn_random, 100));
    f.Line(63);
    // Colour parts run from 0 to 1, so this is white. The stroke uses this array as its ink too,
    // and DrawMesh reads entries 0 to 2, so it needs three of them.
    vnl::Set(f, vnl_var_net_col_rgb, vnl::Array(f, {1, 1, 1}));
    vnl::Set(f, vnl_var_glow_col_rgb, vnl::Array(f, {1, 1, 1}));
    vnl::Set(f, vnl_var_net_cells, vnl::Array(f, {7, 4}));
    f.Line(67);
    // Looking a uniform up by name is a string search, so it is done once here and the drawing
    // uses the stored handles. The names are plain strings: the compiler does not notice one that
    // differs from the shader.
    const hand_net::Handle handles[] = {
        {vnl_var_u_bbox, game::shd_net_mesh, "u_bbox"},
        {vnl_var_u_nodes, game::shd_net_mesh, "u_nodes"},
        {vnl_var_u_trail_nodes, game::shd_net_mesh, "u_trail_nodes"},
        {vnl_var_u_mesh_width, game::shd_net_mesh, "u_mesh_width"},
        {vnl_var_u_net_time, game::shd_net_mesh, "u_time"},
        {vnl_var_u_net_intensity, game::shd_net_mesh, "u_intensity"},
        {vnl_var_u_net_color, game::shd_net_mesh, "u_net_color"},
        {vnl_var_u_glow_color, game::shd_net_mesh, "u_glow_color"},
        {vnl_var_u_cell_count, game::shd_net_mesh, "u_cell_count"},
        {vnl_var_u_net_speed, game::shd_net_mesh, "u_speed"},
        {vnl_var_u_net_seed, game::shd_net_mesh, "u_seed"},
        {vnl_var_u_trail_head, game::shd_net_mesh, "u_trail_head"},
        {vnl_var_u_swing_bbox, game::shd_net_stroke, "u_bbox"},
        {vnl_var_u_swing_pivot, game::shd_net_stroke, "u_pivot"},
        {vnl_var_u_swing_radius, game::shd_net_stroke, "u_radius"},
        {vnl_var_u_swing_angle_start, game::shd_net_stroke, "u_angle_start"},
        {vnl_var_u_swing_arc_angle, game::shd_net_stroke, "u_arc_angle"},
        {vnl_var_u_swing_sweep, game::shd_net_stroke, "u_sweep"},
        {vnl_var_u_swing_fade, game::shd_net_stroke, "u_fade"},
        {vnl_var_u_swing_line_width, game::shd_net_stroke, "u_line_width"},
        {vnl_var_u_swing_ink_color, game::shd_net_stroke, "u_ink_color"},
        {vnl_var_u_swing_opacity, game::shd_net_stroke, "u_opacity"},
        {vnl_var_u_swing_time, game::shd_net_stroke, "u_time"},
        {vnl_var_u_swing_pixelate_enable, game::shd_net_stroke, "u_pixelate_enable"},
        {vnl_var_u_swing_pixel_size, game::shd_net_stroke, "u_pixel_size"},
        {vnl_var_u_swing_dither_enable, game::shd_net_stroke, "u_dither_enable"},
        {vnl_var_u_net_pixelate_enable, game::shd_net_mesh, "u_pixelate_enable"},
        {vnl_var_u_net_pixel_size, game::shd_net_mesh, "u_pixel_size"},
        {vnl_var_u_net_dither_enable, game::shd_net_mesh, "u_dither_enable"},
    };
    // A handle belongs to the shader it was fetched from, which is why each entry carries its
    // shader along with the name.
    for (const hand_net::Handle& h : handles) {
        vnl::Set(f, h.variable, vnl::Call(f, vnl_fn_shader_get_uniform, game::ShaderRef(h.shader), h.uniform));
    }
    f.Line(97);
    vnl::Set(f, vnl_var_pixel_size, 1);
    f.Line(99);
    // While this is false DrawStroke returns at once, so the zero pivot and angles below are not
    // drawn.
    vnl::Set(f, vnl_var_brush_active, false);
    vnl::Set(f, vnl_var_brush_timer, 0);
    // DrawStroke divides brush_timer by this, so it must not be zero. With 12, a timer of 6 gives
    // a sweep of 0.5.
    vnl::Set(f, vnl_var_brush_duration, 12);
    vnl::Set(f, vnl_var_brush_fade_timer, 0);
    // Also a divisor and so never zero: a fade timer of 5 gives 5 / 20 = 0.25 and an opacity of
    // 0.75.
    vnl::Set(f, vnl_var_brush_fade_duration, 20);
    vnl::Set(f, vnl_var_brush_pivot_x, 0);
    vnl::Set(f, vnl_var_brush_pivot_y, 0);
    vnl::Set(f, vnl_var_brush_start_angle, 0);
    vnl::Set(f, vnl_var_brush_arc_angle, hand_net::kQuarterTurn);
    vnl::Set(f, vnl_var_brush_radius, 150);
}

// The arrays are garbage collected, so the list is the one thing made in Create that has to be
// freed by hand.
void vnl_Object_obj_hand_net_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_net_CleanUp_0", self, other);
    const vnl::Value list = vnl::Get(f, vnl_var_hit_butterflies);
    // Destroying a list that no longer exists is an error, so its existence is tested first. The
    // type is passed because each kind of data structure numbers its handles separately, and the
    // number alone could match a map or a grid.
    if (vnl::Call(f, vnl_fn_ds_exists, list, hand_net::kListType).Bool()) {
        vnl::Call(f, vnl_fn_ds_list_destroy, list);
    }
}
