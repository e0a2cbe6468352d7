// The net hand's Step: the hand follows the keeper and turns to the mouse; a
// left press starts a swing (free in the hub, paid from the energy pool
// elsewhere) with its brush stroke, its sound and, once unlocked, a thrown
// net; during a swing the circle at the net's base takes net_damage from
// each creature once. Every step the 13-node chain hangs from the net's tip,
// swaying with the tip's movement, and its positions go into a 16-step trail.
#include <cmath>
#include <numbers>

#include <algorithm>

#include "game/net/hand_net_shared.h"

VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_GLOBAL(net_attack_speed);
VNL_GLOBAL(net_ranged_enabled);
VNL_GLOBAL(net_projectile_speed);
VNL_GLOBAL(net_damage);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(scr_consume_net_energy);
VNL_GLOBAL(scr_spawn_net_projectile);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(room);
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
VNL_VAR(net_tail_seg_shrink);
VNL_VAR(net_tail_follow);
VNL_VAR(net_total_nodes);
VNL_VAR(net_mesh_length);
VNL_VAR(trail_frames);
VNL_VAR(trail_head);
VNL_VAR(net_angles);
VNL_VAR(nodes_x);
VNL_VAR(nodes_y);
VNL_VAR(arr_trail_flat);
VNL_VAR(prev_hit_x);
VNL_VAR(prev_hit_y);
VNL_VAR(net_time);
VNL_VAR(net_intensity);
VNL_VAR(net_speed);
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
VNL_FUNC(instance_exists);
VNL_FUNC(point_direction);
VNL_FUNC(point_distance);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);
VNL_FUNC(angle_difference);
VNL_FUNC(dot_product);
VNL_FUNC(round);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(ds_list_create);
VNL_FUNC(ds_list_clear);
VNL_FUNC(ds_list_add);
VNL_FUNC(ds_list_find_value);
VNL_FUNC(ds_list_find_index);
VNL_FUNC(ds_list_destroy);
VNL_FUNC(collision_circle_list);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(random_range);
VNL_FUNC(array_length);
VNL_FUNC(array_set);

namespace hand_net {

namespace {

constexpr double kMouseLeft = 1;
constexpr double kSwingSteps = 12;
constexpr double kShortestSwing = 3;
constexpr double kFadeSteps = 24;
constexpr double kIdleEase = 0.2;
constexpr double kMostRootTurn = 110;
constexpr double kSpeedEase = 0.05;
constexpr double kIntensity = 0.8;
constexpr double kIntensityEase = 0.2;
constexpr double kSpringDrive = 1.5;
constexpr double kClockStep = 0.016;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }
double Lerp(double a, double b, double t) { return a + (b - a) * t; }
double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

double Dx(vnl::Frame& f, double length, double direction) {
    return vnl::Call(f, vnl_fn_lengthdir_x, length, direction).Real();
}
double Dy(vnl::Frame& f, double length, double direction) {
    return vnl::Call(f, vnl_fn_lengthdir_y, length, direction).Real();
}
double Turn(vnl::Frame& f, double to, double from) {
    return vnl::Call(f, vnl_fn_angle_difference, to, from).Real();
}

// How many entries of an array variable a walk may touch: the shortest of
// the arrays, so that a chain length changed by other code reads no entry
// past their ends.
int32_t Length(vnl::Frame& f, const LinkRecord& variable) {
    return vnl::Call(f, vnl_fn_array_length, vnl::Get(f, variable)).Int();
}

struct Point {
    double x, y;
};

// The net's base at handle length j along direction d from the hand, pushed
// side pixels across the handle.
Point Base(vnl::Frame& f, double hx, double hy, double j, double d, double side) {
    return {hx + Dx(f, j, d) + Dx(f, side, d - 90), hy + Dy(f, j, d) + Dy(f, side, d - 90)};
}

// A swing begins: the brush stroke around the hand, the thrown net while
// throwing is unlocked, and the swing's sound.
void StartSwing(vnl::Frame& f, double n, double aim, double s) {
    f.Line(30);
    vnl::Set(f, vnl_var_state, kSwing);
    vnl::Set(f, vnl_var_swing_timer, 0);
    vnl::Call(f, vnl_fn_ds_list_clear, vnl::Get(f, vnl_var_hit_butterflies));
    f.Line(34);
    vnl::Set(f, vnl_var_brush_active, true);
    vnl::Set(f, vnl_var_brush_timer, 0);
    vnl::Set(f, vnl_var_brush_duration, n);
    vnl::Set(f, vnl_var_brush_fade_timer, 0);
    vnl::Set(f, vnl_var_brush_fade_duration, kFadeSteps);
    vnl::Set(f, vnl_var_brush_pivot_x, vnl::Get(f, vnl_var_x));
    vnl::Set(f, vnl_var_brush_pivot_y, vnl::Get(f, vnl_var_y));
    vnl::Set(f, vnl_var_brush_start_angle, aim);
    const double sweep = game::LessEqual(0, Real(f, vnl_var_swing_arc) * s) ? -1 : 1;
    vnl::Set(f, vnl_var_brush_arc_angle, 2 * std::numbers::pi * sweep);
    vnl::Set(f, vnl_var_brush_radius, vnl::Get(f, vnl_var_net_hitbox_radius));
    f.Line(46);
    if (vnl::GetGlobal(vnl_global_net_ranged_enabled).Bool()) {
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_spawn_net_projectile), vnl::Get(f, vnl_var_x),
                        vnl::Get(f, vnl_var_y), aim, vnl::GetGlobal(vnl_global_net_projectile_speed),
                        vnl::GetGlobal(vnl_global_net_damage));
    }
    f.Line(49);
    const vnl::Value sound = vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_net_swing), 1, false,
                                       vnl::GetGlobal(vnl_global_sfx_volume));
    vnl::Call(f, vnl_fn_audio_sound_pitch, sound, vnl::Call(f, vnl_fn_random_range, 0.95, 1.05));
}

// One step of a swing: the handle's deflection, then every creature in the
// circle at the net's base not yet hit this swing loses the hand's damage
// (one without hp is destroyed).
void SwingStep(vnl::Frame& f, double n, double aim, double j, double s) {
    f.Line(53);
    const double timer = Real(f, vnl_var_swing_timer) + 1;
    vnl::Set(f, vnl_var_swing_timer, timer);
    const double angle = std::sin(timer / n * std::numbers::pi) * Real(f, vnl_var_swing_arc) * s;
    vnl::Set(f, vnl_var_swing_angle, angle);
    f.Line(57);
    const double c = aim + angle;
    const Point hit = Base(f, Real(f, vnl_var_x), Real(f, vnl_var_y), j, c, Real(f, vnl_var_net_attach_offset_y) * s);
    const vnl::Value found = vnl::Call(f, vnl_fn_ds_list_create);
    const int32_t count =
        vnl::Call(f, vnl_fn_collision_circle_list, hit.x, hit.y, vnl::Get(f, vnl_var_net_hitbox_radius),
                  game::ObjectRef(game::obj_enemy_par), false, true, found, false)
            .Int();
    const vnl::Value hitList = vnl::Get(f, vnl_var_hit_butterflies);
    const double damage = Real(f, vnl_var_net_damage);
    for (int32_t i = 0; i < count; ++i) {
        f.Line(63);
        // By id and checked again: a destruction earlier in the walk runs
        // the creature's own code, which may take others with it.
        const vnl::Value creature = vnl::Call(f, vnl_fn_ds_list_find_value, found, i);
        if (!vnl::Call(f, vnl_fn_instance_exists, creature).Bool()) continue;
        if (vnl::Call(f, vnl_fn_ds_list_find_index, hitList, creature).Real() != -1) continue;
        vnl::Call(f, vnl_fn_ds_list_add, hitList, creature);
        f.Line(66);
        net_projectile::Hit(f, creature, damage);
    }
    f.Line(72);
    vnl::Call(f, vnl_fn_ds_list_destroy, found);
    if (game::LessEqual(n, timer)) vnl::Set(f, vnl_var_state, kIdle);
}

// The chain: the root turns towards straight down (at most 110 degrees off
// the side the net hangs from), dragged behind the tip while it moves; each
// segment follows the one before it; node 0 is the tip.
void Chain(vnl::Frame& f, double k, Point tip, double d, double m) {
    f.Line(80);
    const double p = k - 90 * Real(f, vnl_var_hand_yscale);
    double r = p + Clamp(Turn(f, Real(f, vnl_var_gravity_dir), p), -kMostRootTurn, kMostRootTurn);
    if (game::Less(Real(f, vnl_var_net_inertia_threshold), d)) {
        const double b =
            Clamp(d * Real(f, vnl_var_net_inertia_sensitivity), 0, Real(f, vnl_var_net_inertia_max_blend));
        r += Turn(f, m + 180, r) * b;
    }
    f.Line(86);
    const double total = Real(f, vnl_var_net_total_nodes);
    const double meshNodes = Real(f, vnl_var_net_nodes_count);
    const int32_t most = std::min({Length(f, vnl_var_net_angles), Length(f, vnl_var_nodes_x),
                                   Length(f, vnl_var_nodes_y)});
    if (most < 1) return;
    double previous = vnl::GetElement(f, vnl_var_net_angles, 0).Real();
    previous += Turn(f, r, previous) * Real(f, vnl_var_net_root_follow_speed);
    vnl::SetElement(f, vnl_var_net_angles, 0, previous);
    const double nodeFollow = Real(f, vnl_var_net_node_follow_speed), tailFollow = Real(f, vnl_var_net_tail_follow);
    for (int32_t i = 1; i < most && game::Less(i, total); ++i) {
        double angle = vnl::GetElement(f, vnl_var_net_angles, i).Real();
        angle += Turn(f, previous, angle) * (game::Less(i, meshNodes) ? nodeFollow : tailFollow);
        vnl::SetElement(f, vnl_var_net_angles, i, angle);
        previous = angle;
    }
    f.Line(95);
    vnl::SetElement(f, vnl_var_nodes_x, 0, tip.x);
    vnl::SetElement(f, vnl_var_nodes_y, 0, tip.y);
    double length = Real(f, vnl_var_net_mesh_length) / (meshNodes - 1);
    const double shrink = Real(f, vnl_var_net_tail_seg_shrink);
    Point node = tip;
    for (int32_t i = 1; i < most && game::Less(i, total); ++i) {
        if (!game::Less(i, meshNodes)) length *= shrink;
        const double angle = vnl::GetElement(f, vnl_var_net_angles, i).Real();
        node = {node.x + Dx(f, length, angle), node.y + Dy(f, length, angle)};
        vnl::SetElement(f, vnl_var_nodes_x, i, node.x);
        vnl::SetElement(f, vnl_var_nodes_y, i, node.y);
    }
}

// The chain's positions into the next slot of the trail's ring buffer.
void Trail(vnl::Frame& f) {
    f.Line(110);
    const double head = std::fmod(Real(f, vnl_var_trail_head) + 1, Real(f, vnl_var_trail_frames));
    vnl::Set(f, vnl_var_trail_head, head);
    const double total = Real(f, vnl_var_net_total_nodes);
    const int32_t most = std::min(Length(f, vnl_var_nodes_x), Length(f, vnl_var_nodes_y));
    const vnl::Value trail = vnl::Get(f, vnl_var_arr_trail_flat);
    // The slot's index is the script's number: array_set checks it.
    for (int32_t i = 0; i < most && game::Less(i, total); ++i) {
        const double at = (head * total + i) * 2;
        vnl::Call(f, vnl_fn_array_set, trail, at, vnl::GetElement(f, vnl_var_nodes_x, i));
        vnl::Call(f, vnl_fn_array_set, trail, at + 1, vnl::GetElement(f, vnl_var_nodes_y, i));
    }
}

// The stroke grows for its duration, then fades and ends.
void Stroke(vnl::Frame& f) {
    if (!vnl::Get(f, vnl_var_brush_active).Bool()) return;
    f.Line(118);
    const double timer = Real(f, vnl_var_brush_timer);
    if (game::Less(timer, Real(f, vnl_var_brush_duration))) {
        vnl::Set(f, vnl_var_brush_timer, timer + 1);
        return;
    }
    const double fade = Real(f, vnl_var_brush_fade_timer) + 1;
    vnl::Set(f, vnl_var_brush_fade_timer, fade);
    if (game::LessEqual(Real(f, vnl_var_brush_fade_duration), fade)) vnl::Set(f, vnl_var_brush_active, false);
}

}  // namespace

}  // namespace hand_net

void vnl_Object_obj_hand_net_Step_0(CInstance* self, CInstance* other) {
    using namespace hand_net;
    vnl::Frame f("vnl_Object_obj_hand_net_Step_0", self, other);
    const vnl::Value owner = vnl::Get(f, vnl_var_owner);
    if (!vnl::Call(f, vnl_fn_instance_exists, owner).Bool()) return;
    f.Line(2);
    vnl::Set(f, vnl_var_net_time, Real(f, vnl_var_net_time) + kClockStep);
    const double mx = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_mouse_x_precise)).Real();
    const double my = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_mouse_y_precise)).Real();
    const double x0 = Real(f, vnl_var_x), y0 = Real(f, vnl_var_y);
    const double aim = vnl::Call(f, vnl_fn_point_direction, x0, y0, mx, my).Real();
    f.Line(8);
    // The handle as the previous step left it.
    const double k = aim + Real(f, vnl_var_swing_angle);
    const double j = Real(f, vnl_var_net_attach_offset_x) + Real(f, vnl_var_net_x_offset);
    const Point base = Base(f, x0, y0, j, k, Real(f, vnl_var_net_attach_offset_y) * Real(f, vnl_var_hand_yscale));
    const double length = Real(f, vnl_var_net_length);
    const Point tip = {base.x + Dx(f, length, k), base.y + Dy(f, length, k)};
    f.Line(14);
    const double beforeX = Real(f, vnl_var_hand_x), beforeY = Real(f, vnl_var_hand_y);
    const double speed = Real(f, vnl_var_hand_follow_speed);
    const double targetX = vnl::GetOn(f, owner, vnl_var_x).Real() + Real(f, vnl_var_offset_x);
    const double targetY = vnl::GetOn(f, owner, vnl_var_y).Real() + Real(f, vnl_var_offset_y);
    const double handX = Lerp(beforeX, targetX, speed), handY = Lerp(beforeY, targetY, speed);
    vnl::Set(f, vnl_var_hand_x, handX);
    vnl::Set(f, vnl_var_hand_y, handY);
    vnl::Set(f, vnl_var_x, handX);
    vnl::Set(f, vnl_var_y, handY);
    f.Line(20);
    const double s = game::Less(mx, Real(f, vnl_var_x)) ? -1 : 1;
    vnl::Set(f, vnl_var_hand_target_yscale, s);
    vnl::Set(f, vnl_var_hand_yscale, Lerp(Real(f, vnl_var_hand_yscale), s, Real(f, vnl_var_flip_speed)));
    f.Line(23);
    const bool clicked = vnl::Call(f, vnl_fn_mouse_check_button_pressed, kMouseLeft).Bool();
    const double n = std::max(
        kShortestSwing,
        vnl::Call(f, vnl_fn_round, kSwingSteps / vnl::GetGlobal(vnl_global_net_attack_speed).Real()).Real());
    f.Line(26);
    if (game::Equal(Real(f, vnl_var_state), kIdle)) {
        vnl::Set(f, vnl_var_swing_angle, Lerp(Real(f, vnl_var_swing_angle), 0, kIdleEase));
        // In the hub a swing is free and the pool is not asked at all.
        if (clicked && (game::Equal(Real(f, vnl_var_room), game::rm_lighthouse) ||
                        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_consume_net_energy)).Bool())) {
            StartSwing(f, n, aim, s);
        }
    } else if (game::Equal(Real(f, vnl_var_state), kSwing)) {
        SwingStep(f, n, aim, j, s);
    }
    f.Line(75);
    const double d = vnl::Call(f, vnl_fn_point_distance, Real(f, vnl_var_prev_hit_x), Real(f, vnl_var_prev_hit_y),
                               tip.x, tip.y)
                         .Real();
    const double m = vnl::Call(f, vnl_fn_point_direction, Real(f, vnl_var_prev_hit_x), Real(f, vnl_var_prev_hit_y),
                               tip.x, tip.y)
                         .Real();
    vnl::Set(f, vnl_var_net_speed, Lerp(Real(f, vnl_var_net_speed), d, kSpeedEase));
    Chain(f, k, tip, d, m);
    f.Line(100);
    vnl::Set(f, vnl_var_net_intensity, Lerp(Real(f, vnl_var_net_intensity), kIntensity, kIntensityEase));
    f.Line(102);
    // The spring is driven by this step's hand movement along the aim.
    const double g = vnl::Call(f, vnl_fn_dot_product, handX - beforeX, handY - beforeY, Dx(f, 1, aim), Dy(f, 1, aim))
                         .Real();
    double velocity = Real(f, vnl_var_net_x_vel) - g * kSpringDrive;
    velocity -= Real(f, vnl_var_net_x_offset) * Real(f, vnl_var_net_stiffness);
    velocity *= Real(f, vnl_var_net_damp);
    vnl::Set(f, vnl_var_net_x_vel, velocity);
    const double most = Real(f, vnl_var_net_max_offset);
    vnl::Set(f, vnl_var_net_x_offset, Clamp(Real(f, vnl_var_net_x_offset) + velocity, -most, most));
    f.Line(108);
    vnl::Set(f, vnl_var_prev_hit_x, tip.x);
    vnl::Set(f, vnl_var_prev_hit_y, tip.y);
    Trail(f);
    Stroke(f);
}
