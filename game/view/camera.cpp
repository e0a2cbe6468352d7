// The camera, obj_camera: it owns view 0, follows the player with a
// look-ahead, an idle sway, the zoom and clamp of camera regions and the
// overrides of camera triggers; in the skill-tree room it is zoomed with the
// wheel and dragged with the left button instead. View 0 renders into the
// camera's own surface, view_surf, which its Draw GUI lays over the whole GUI
// through the post shader at a sub-pixel offset (left out while a transition
// covers the whole window); the application surface is never drawn to the
// window while a camera has run.
// Its companions: obj_camera_region and obj_camera_trigger (variables only)
// and obj_camera_target, which keeps to the player's rounded position.
#include <algorithm>
#include <cmath>

#include "game/game_code.h"
#include "game/transition/transition_draw.h"
#include "game/view/camera.h"
#include "runner/lib/math_direct.h"

VNL_VAR(current_zoom);
VNL_VAR(target_zoom);
VNL_VAR(zoom_spd);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(cam_spd);
VNL_VAR(screen_anchor_x);
VNL_VAR(screen_anchor_y);
VNL_VAR(lookahead_x);
VNL_VAR(target_lookahead_x);
VNL_VAR(max_lookahead);
VNL_VAR(lookahead_spd);
VNL_VAR(lookahead_y);
VNL_VAR(target_lookahead_y);
VNL_VAR(max_lookahead_y);
VNL_VAR(base_offset_y);
VNL_VAR(idle_timer);
VNL_VAR(idle_offset_x);
VNL_VAR(idle_offset_y);
VNL_VAR(idle_max_amplitude);
VNL_VAR(view_surf);
VNL_VAR(skill_tree_center_x);
VNL_VAR(skill_tree_center_y);
VNL_VAR(min_zoom);
VNL_VAR(max_zoom);
VNL_VAR(zoom_step);
VNL_VAR(is_dragging);
VNL_VAR(drag_start_mx);
VNL_VAR(drag_start_my);
VNL_VAR(drag_start_cam_x);
VNL_VAR(drag_start_cam_y);
VNL_VAR(post_delay_frames);
VNL_VAR(post_delay_timer);
VNL_VAR(post_intensity);
VNL_VAR(post_fade_spd);
VNL_VAR(clamp_left);
VNL_VAR(clamp_right);
VNL_VAR(clamp_top);
VNL_VAR(clamp_bottom);
VNL_VAR(x_offset);
VNL_VAR(y_offset);
VNL_VAR(zoom_override);
VNL_VAR(shift_x);
VNL_VAR(shift_y);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(xprevious);
VNL_VAR(yprevious);
VNL_VAR(bbox_left);
VNL_VAR(bbox_top);
VNL_VAR(bbox_right);
VNL_VAR(bbox_bottom);
VNL_VAR(room);
VNL_VAR(room_width);
VNL_VAR(room_height);
VNL_VAR(view_camera);
VNL_VAR(view_enabled);
VNL_VAR(view_visible);
VNL_VAR(view_surface_id);
VNL_VAR(application_surface);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_position);
VNL_FUNC(camera_set_view_size);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(mouse_wheel_up);
VNL_FUNC(mouse_wheel_down);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(mouse_check_button);
VNL_FUNC(display_mouse_get_x);
VNL_FUNC(display_mouse_get_y);
VNL_FUNC(window_center);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(application_surface_enable);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_resize);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_get_width);
VNL_FUNC(surface_get_height);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(draw_surface_ext);
VNL_FUNC(round);

namespace {

using game::Equal;
using game::Less;

constexpr int32_t kLeftButton = 1;
constexpr int32_t kNoOne = -4;
constexpr int32_t kWhite = 16777215;
// Asset references of shaders carry this kind.
constexpr uint32_t kShaderAssetKind = 8;

vnl::Value ObjectRef(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

vnl::Value PostShader() {
    vnl::Value ref;
    RValue_InitRef(ref.Raw(), REF_ASSET_BASE + kShaderAssetKind, game::shd_post);
    return ref;
}

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

double Lerp(double a, double b, double t) { return t * (b - a) + a; }

// Eases variable towards goal at rate.
void Ease(vnl::Frame& f, const LinkRecord& variable, double goal, double rate) {
    vnl::Set(f, variable, Lerp(Real(f, variable), goal, rate));
}

vnl::Value ViewCamera(vnl::Frame& f) { return vnl::GetElement(f, vnl_var_view_camera, 0); }

bool InRoom(vnl::Frame& f, int32_t room) { return Equal(vnl::Get(f, vnl_var_room).Real(), room); }

bool PlayerExists(vnl::Frame& f) {
    return vnl::Call(f, vnl_fn_instance_exists, ObjectRef(game::obj_player)).Bool();
}

// The view in room pixels at the current zoom.
struct ViewSize {
    double w;
    double h;
};
ViewSize CurrentView(vnl::Frame& f) {
    const double zoom = Real(f, vnl_var_current_zoom);
    return {game::kViewWidth / zoom, game::kViewHeight / zoom};
}

bool SurfaceExists(vnl::Frame& f, const vnl::Value& surface) {
    return vnl::Call(f, vnl_fn_surface_exists, surface).Bool();
}

// View surface upkeep, with the zoom of the previous frame: a surface one
// room pixel larger than the view each way, made again when lost or when the
// zoom changed its size; view 0 renders into it.
void KeepViewSurface(vnl::Frame& f) {
    const ViewSize view = CurrentView(f);
    const double width = std::ceil(view.w) + 1;
    const double height = std::ceil(view.h) + 1;
    const vnl::Value surface = vnl::Get(f, vnl_var_view_surf);
    if (!SurfaceExists(f, surface)) {
        vnl::Set(f, vnl_var_view_surf, vnl::Call(f, vnl_fn_surface_create, width, height));
    } else if (!Equal(vnl::Call(f, vnl_fn_surface_get_width, surface).Real(), width) ||
               !Equal(vnl::Call(f, vnl_fn_surface_get_height, surface).Real(), height)) {
        vnl::Call(f, vnl_fn_surface_free, surface);
        vnl::Set(f, vnl_var_view_surf, vnl::Call(f, vnl_fn_surface_create, width, height));
    }
    vnl::SetElement(f, vnl_var_view_surface_id, 0, vnl::Get(f, vnl_var_view_surf));
}

// The skill-tree room: wheel zoom about the view's centre, a left-button
// drag in desktop pixels, the view kept inside the room.
ViewSize SkillTreeMode(vnl::Frame& f) {
    const double wheel = double(vnl::Call(f, vnl_fn_mouse_wheel_down).Bool()) -
                         double(vnl::Call(f, vnl_fn_mouse_wheel_up).Bool());
    if (!Equal(wheel, 0)) {
        vnl::Set(f, vnl_var_target_zoom,
                 Math_Clamp(Real(f, vnl_var_target_zoom) - wheel * Real(f, vnl_var_zoom_step),
                            Real(f, vnl_var_min_zoom), Real(f, vnl_var_max_zoom)));
    }
    f.Line(1);
    const ViewSize before = CurrentView(f);
    const double cx = Real(f, vnl_var_cam_x) + before.w / 2;
    const double cy = Real(f, vnl_var_cam_y) + before.h / 2;
    Ease(f, vnl_var_current_zoom, Real(f, vnl_var_target_zoom), Real(f, vnl_var_zoom_spd));
    const ViewSize view = CurrentView(f);
    if (!vnl::Get(f, vnl_var_is_dragging).Bool()) {
        vnl::Set(f, vnl_var_cam_x, cx - view.w / 2);
        vnl::Set(f, vnl_var_cam_y, cy - view.h / 2);
    }
    f.Line(2);
    if (vnl::Call(f, vnl_fn_mouse_check_button_pressed, kLeftButton).Bool()) {
        vnl::Set(f, vnl_var_is_dragging, true);
        vnl::Set(f, vnl_var_drag_start_mx, vnl::Call(f, vnl_fn_display_mouse_get_x));
        vnl::Set(f, vnl_var_drag_start_my, vnl::Call(f, vnl_fn_display_mouse_get_y));
        vnl::Set(f, vnl_var_drag_start_cam_x, vnl::Get(f, vnl_var_cam_x));
        vnl::Set(f, vnl_var_drag_start_cam_y, vnl::Get(f, vnl_var_cam_y));
    }
    f.Line(3);
    if (vnl::Get(f, vnl_var_is_dragging).Bool()) {
        if (vnl::Call(f, vnl_fn_mouse_check_button, kLeftButton).Bool()) {
            const double ww = vnl::Call(f, vnl_fn_window_get_width).Real();
            if (Less(0, ww)) {
                // Room pixels per window pixel, on both axes.
                const double s = view.w / ww;
                const double mx = vnl::Call(f, vnl_fn_display_mouse_get_x).Real();
                const double my = vnl::Call(f, vnl_fn_display_mouse_get_y).Real();
                vnl::Set(f, vnl_var_cam_x,
                         Real(f, vnl_var_drag_start_cam_x) - (mx - Real(f, vnl_var_drag_start_mx)) * s);
                vnl::Set(f, vnl_var_cam_y,
                         Real(f, vnl_var_drag_start_cam_y) - (my - Real(f, vnl_var_drag_start_my)) * s);
            }
        } else {
            vnl::Set(f, vnl_var_is_dragging, false);
        }
    }
    f.Line(4);
    const double roomW = Real(f, vnl_var_room_width);
    const double roomH = Real(f, vnl_var_room_height);
    vnl::Set(f, vnl_var_cam_x, Math_Clamp(Real(f, vnl_var_cam_x), 0, std::max(0.0, roomW - view.w)));
    vnl::Set(f, vnl_var_cam_y, Math_Clamp(Real(f, vnl_var_cam_y), 0, std::max(0.0, roomH - view.h)));
    return view;
}

// The idle sway's goal on each axis after t frames of standing still.
double SwayX(double t, double amplitude) {
    return (1.2 * Math_Sin(0.027 * t) + 0.8 * Math_Sin(0.063 * t)) * amplitude / 2;
}
double SwayY(double t, double amplitude) {
    return (1.2 * Math_Cos(0.021 * t) + 0.8 * Math_Cos(0.051 * t)) * amplitude / 2;
}

// One axis of the view goal fitted to the clamp span [low, high]: centred
// on the span when the view is wider, else held inside it.
double Fit(double goal, double low, double high, double size) {
    if (Less(high - low, size)) return low + (high - low) / 2 - size / 2;
    return Math_Clamp(goal, low, high - size);
}

// The glide of one axis towards goal: at most 12 pixels a frame, snapping
// when under 0.8 away.
void Glide(vnl::Frame& f, const LinkRecord& variable, double goal, double rate) {
    const double error = goal - Real(f, variable);
    double step = Math_Clamp(error * rate, -game::kMaxGlide, game::kMaxGlide);
    if (Less(Math_Abs(error), game::kSnapDistance)) {
        vnl::Set(f, variable, goal);
        step = 0;
    }
    vnl::Set(f, variable, Real(f, variable) + step);
}

// Every room but the skill tree's, with a player: follow it.
ViewSize FollowMode(vnl::Frame& f) {
    const vnl::Value player = ObjectRef(game::obj_player);
    const double px = vnl::GetOn(f, player, vnl_var_x).Real();
    const double py = vnl::GetOn(f, player, vnl_var_y).Real();
    const double dx = px - vnl::GetOn(f, player, vnl_var_xprevious).Real();
    const double dy = py - vnl::GetOn(f, player, vnl_var_yprevious).Real();
    f.Line(1);
    const bool movingX = Less(game::kMoveThreshold, Math_Abs(dx));
    const bool movingY = Less(game::kMoveThreshold, Math_Abs(dy));
    if (movingX) vnl::Set(f, vnl_var_target_lookahead_x, Math_Sign(dx) * Real(f, vnl_var_max_lookahead));
    if (movingY) vnl::Set(f, vnl_var_target_lookahead_y, Math_Sign(dy) * Real(f, vnl_var_max_lookahead_y));
    double rate = Real(f, vnl_var_lookahead_spd);
    if (Less(game::kFastFall, dy)) rate = std::min(rate * 2, 1.0);
    Ease(f, vnl_var_lookahead_x, Real(f, vnl_var_target_lookahead_x), rate);
    Ease(f, vnl_var_lookahead_y, Real(f, vnl_var_target_lookahead_y), rate);

    f.Line(2);
    if (!movingX && !movingY) {
        const double t = Real(f, vnl_var_idle_timer) + 1;
        vnl::Set(f, vnl_var_idle_timer, t);
        const double amplitude = Real(f, vnl_var_idle_max_amplitude);
        Ease(f, vnl_var_idle_offset_x, SwayX(t, amplitude), 0.05);
        Ease(f, vnl_var_idle_offset_y, SwayY(t, amplitude), 0.05);
    } else {
        Ease(f, vnl_var_idle_offset_x, 0, 0.1);
        Ease(f, vnl_var_idle_offset_y, 0, 0.1);
    }
    double fx = px + Real(f, vnl_var_lookahead_x) + Real(f, vnl_var_idle_offset_x);
    double fy = py + Real(f, vnl_var_base_offset_y) + Real(f, vnl_var_lookahead_y) + Real(f, vnl_var_idle_offset_y);

    // Region and trigger at the player's own position.
    f.Line(3);
    const vnl::Value region = vnl::Call(f, vnl_fn_instance_position, px, py, ObjectRef(game::obj_camera_region));
    const vnl::Value trigger = vnl::Call(f, vnl_fn_instance_position, px, py, ObjectRef(game::obj_camera_trigger));
    double left = 0, top = 0;
    double right = Real(f, vnl_var_room_width), bottom = Real(f, vnl_var_room_height);
    double zoomGoal = 1;
    if (!Equal(region.Real(), kNoOne)) {
        zoomGoal = vnl::GetOn(f, region, vnl_var_target_zoom).Real();
        if (vnl::GetOn(f, region, vnl_var_clamp_left).Bool()) left = vnl::GetOn(f, region, vnl_var_bbox_left).Real();
        if (vnl::GetOn(f, region, vnl_var_clamp_top).Bool()) top = vnl::GetOn(f, region, vnl_var_bbox_top).Real();
        if (vnl::GetOn(f, region, vnl_var_clamp_right).Bool()) right = vnl::GetOn(f, region, vnl_var_bbox_right).Real();
        if (vnl::GetOn(f, region, vnl_var_clamp_bottom).Bool()) {
            bottom = vnl::GetOn(f, region, vnl_var_bbox_bottom).Real();
        }
    }
    f.Line(4);
    if (!Equal(trigger.Real(), kNoOne)) {
        const double override = vnl::GetOn(f, trigger, vnl_var_zoom_override).Real();
        if (!Equal(override, -1)) zoomGoal = override;
        fx += vnl::GetOn(f, trigger, vnl_var_shift_x).Real();
        fy += vnl::GetOn(f, trigger, vnl_var_shift_y).Real();
    }

    f.Line(5);
    Ease(f, vnl_var_current_zoom, zoomGoal, Real(f, vnl_var_zoom_spd));
    const ViewSize view = CurrentView(f);
    const double gx = Fit(fx - view.w * Real(f, vnl_var_screen_anchor_x), left, right, view.w);
    const double gy = Fit(fy - view.h * Real(f, vnl_var_screen_anchor_y), top, bottom, view.h);

    f.Line(6);
    if (Equal(Real(f, vnl_var_cam_x), 0) && Equal(Real(f, vnl_var_cam_y), 0)) {
        vnl::Set(f, vnl_var_cam_x, gx);
        vnl::Set(f, vnl_var_cam_y, gy);
    }
    const double rate2 = Real(f, vnl_var_cam_spd);
    Glide(f, vnl_var_cam_x, gx, rate2);
    Glide(f, vnl_var_cam_y, gy, rate2);
    return view;
}

// A room without a player: the view rests at the room origin at zoom 1, so
// that the first frame with a player snaps.
ViewSize NoPlayer(vnl::Frame& f) {
    vnl::Set(f, vnl_var_target_zoom, 1);
    Ease(f, vnl_var_current_zoom, Real(f, vnl_var_target_zoom), Real(f, vnl_var_zoom_spd));
    for (const LinkRecord* variable : {&vnl_var_cam_x, &vnl_var_cam_y, &vnl_var_lookahead_x, &vnl_var_lookahead_y,
                                       &vnl_var_idle_offset_x, &vnl_var_idle_offset_y}) {
        vnl::Set(f, *variable, 0);
    }
    return CurrentView(f);
}

// Zoom, position and sway back at rest (room start in a room without a
// player to follow).
void ResetView(vnl::Frame& f) {
    vnl::Set(f, vnl_var_target_zoom, 1);
    vnl::Set(f, vnl_var_current_zoom, 1);
    for (const LinkRecord* variable : {&vnl_var_cam_x, &vnl_var_cam_y, &vnl_var_lookahead_x, &vnl_var_lookahead_y,
                                       &vnl_var_idle_offset_x, &vnl_var_idle_offset_y}) {
        vnl::Set(f, *variable, 0);
    }
}

}  // namespace

void vnl_Object_obj_camera_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_camera_Create_0", self, other);
    vnl::SetElement(f, vnl_var_view_visible, 0, true);
    vnl::Set(f, vnl_var_view_enabled, true);
    f.Line(1);
    vnl::Call(f, vnl_fn_camera_set_view_size, ViewCamera(f), game::kViewWidth, game::kViewHeight);

    // The window on the display's centre, the GUI at 1920 by 1080 and the
    // application surface at the window's width by the matching 16:9 height.
    f.Line(2);
    vnl::Call(f, vnl_fn_window_center);
    vnl::Call(f, vnl_fn_display_set_gui_size, game::kGuiWidth, game::kGuiHeight);
    const double w = vnl::Call(f, vnl_fn_window_get_width).Real();
    const double h = vnl::Call(f, vnl_fn_window_get_height).Real();
    if (Less(0, w) && Less(0, h)) {
        const double scale = w / game::kViewWidth;
        const double width = std::max(1.0, std::floor(game::kViewWidth * scale));
        const double height = std::max(1.0, std::floor(game::kViewHeight * scale));
        const vnl::Value app = vnl::Get(f, vnl_var_application_surface);
        if (SurfaceExists(f, app)) vnl::Call(f, vnl_fn_surface_resize, app, width, height);
    }

    f.Line(3);
    vnl::Set(f, vnl_var_current_zoom, 1);
    vnl::Set(f, vnl_var_target_zoom, 1);
    vnl::Set(f, vnl_var_zoom_spd, 0.05);
    vnl::Set(f, vnl_var_cam_x, 0);
    vnl::Set(f, vnl_var_cam_y, 0);
    vnl::Set(f, vnl_var_cam_spd, 0.03);
    vnl::Set(f, vnl_var_screen_anchor_x, 0.5);
    vnl::Set(f, vnl_var_screen_anchor_y, 0.5);
    vnl::Set(f, vnl_var_lookahead_x, 0);
    vnl::Set(f, vnl_var_target_lookahead_x, 0);
    vnl::Set(f, vnl_var_max_lookahead, 100);
    vnl::Set(f, vnl_var_lookahead_spd, 0.1);
    vnl::Set(f, vnl_var_lookahead_y, 0);
    vnl::Set(f, vnl_var_target_lookahead_y, 0);
    vnl::Set(f, vnl_var_max_lookahead_y, 0);
    vnl::Set(f, vnl_var_base_offset_y, 0);
    vnl::Set(f, vnl_var_idle_timer, 0);
    vnl::Set(f, vnl_var_idle_offset_x, 0);
    vnl::Set(f, vnl_var_idle_offset_y, 0);
    vnl::Set(f, vnl_var_idle_max_amplitude, 3);
    vnl::Set(f, vnl_var_view_surf, -1);

    // From here on the world reaches the window only through Draw GUI.
    f.Line(4);
    vnl::Call(f, vnl_fn_application_surface_enable, false);

    f.Line(5);
    vnl::Set(f, vnl_var_skill_tree_center_x, 800);
    vnl::Set(f, vnl_var_skill_tree_center_y, 960);
    vnl::Set(f, vnl_var_min_zoom, 0.5);
    vnl::Set(f, vnl_var_max_zoom, 2);
    vnl::Set(f, vnl_var_zoom_step, 0.15);
    vnl::Set(f, vnl_var_is_dragging, false);
    vnl::Set(f, vnl_var_drag_start_mx, 0);
    vnl::Set(f, vnl_var_drag_start_my, 0);
    vnl::Set(f, vnl_var_drag_start_cam_x, 0);
    vnl::Set(f, vnl_var_drag_start_cam_y, 0);
    vnl::Set(f, vnl_var_post_delay_frames, 60);
    vnl::Set(f, vnl_var_post_delay_timer, vnl::Get(f, vnl_var_post_delay_frames));
    vnl::Set(f, vnl_var_post_intensity, 0);
    vnl::Set(f, vnl_var_post_fade_spd, 0.01);
}

void vnl_Object_obj_camera_Step_2(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_camera_Step_2", self, other);
    KeepViewSurface(f);

    f.Line(1);
    ViewSize view;
    if (InRoom(f, game::rm_skill_tree)) {
        view = SkillTreeMode(f);
    } else if (PlayerExists(f)) {
        view = FollowMode(f);
    } else {
        view = NoPlayer(f);
    }

    // The view in whole pixels, one pixel larger each way than it shows so
    // that the composite's sub-pixel offset still covers the GUI.
    f.Line(2);
    const vnl::Value camera = ViewCamera(f);
    vnl::Call(f, vnl_fn_camera_set_view_size, camera, std::ceil(view.w) + 1, std::ceil(view.h) + 1);
    vnl::Call(f, vnl_fn_camera_set_view_pos, camera, std::floor(Real(f, vnl_var_cam_x)),
              std::floor(Real(f, vnl_var_cam_y)));

    // The post effect waits after a room start, then fades in.
    f.Line(3);
    const double wait = Real(f, vnl_var_post_delay_timer);
    if (Less(0, wait)) {
        vnl::Set(f, vnl_var_post_delay_timer, wait - 1);
    } else if (Less(Real(f, vnl_var_post_intensity), 1)) {
        vnl::Set(f, vnl_var_post_intensity,
                 std::min(1.0, Real(f, vnl_var_post_intensity) + Real(f, vnl_var_post_fade_spd)));
    }
}

void vnl_Object_obj_camera_Other_4(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_camera_Other_4", self, other);
    vnl::Set(f, vnl_var_post_delay_timer, vnl::Get(f, vnl_var_post_delay_frames));
    vnl::Set(f, vnl_var_post_intensity, 0);
    f.Line(1);
    vnl::Set(f, vnl_var_view_enabled, true);
    vnl::SetElement(f, vnl_var_view_visible, 0, true);
    f.Line(2);
    if (InRoom(f, game::rm_skill_tree)) {
        vnl::Set(f, vnl_var_target_zoom, 1);
        vnl::Set(f, vnl_var_current_zoom, 1);
        vnl::Set(f, vnl_var_cam_x, Real(f, vnl_var_skill_tree_center_x) - game::kViewWidth / 2);
        vnl::Set(f, vnl_var_cam_y, Real(f, vnl_var_skill_tree_center_y) - game::kViewHeight / 2);
    } else if (InRoom(f, game::rm_main_menu) || InRoom(f, game::rm_generation) || !PlayerExists(f)) {
        ResetView(f);
    }
}

// The world picture: view_surf over the whole GUI through the post shader,
// the room point (cam_x, cam_y) on the GUI origin.
void vnl_Object_obj_camera_Draw_64(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_camera_Draw_64", self, other);
    const vnl::Value surface = vnl::Get(f, vnl_var_view_surf);
    if (!SurfaceExists(f, surface)) return;
    // A transition about to cover the whole window would hide this picture;
    // view_surf still feeds its live picture.
    if (game::TransitionCoversWindow(f)) return;
    f.Line(1);
    const double camX = Real(f, vnl_var_cam_x);
    const double camY = Real(f, vnl_var_cam_y);
    const double ox = std::floor(camX) - camX;
    const double oy = std::floor(camY) - camY;
    const ViewSize view = CurrentView(f);
    const double gw = vnl::Call(f, vnl_fn_display_get_gui_width).Real();
    const double gh = vnl::Call(f, vnl_fn_display_get_gui_height).Real();
    const double sx = gw / view.w;
    const double sy = gh / view.h;
    f.Line(2);
    const vnl::Value shader = PostShader();
    vnl::Call(f, vnl_fn_shader_set, shader);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_saturation"),
              game::kPostSaturation);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_resolution"), gw,
              gh);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_intensity"),
              vnl::Get(f, vnl_var_post_intensity));
    f.Line(3);
    vnl::Call(f, vnl_fn_draw_surface_ext, surface, ox * sx, oy * sy, sx, sy, 0, kWhite, 1);
    vnl::Call(f, vnl_fn_shader_reset);
}

void vnl_Object_obj_camera_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_camera_CleanUp_0", self, other);
    const vnl::Value surface = vnl::Get(f, vnl_var_view_surf);
    if (SurfaceExists(f, surface)) {
        vnl::Call(f, vnl_fn_surface_free, surface);
        vnl::Set(f, vnl_var_view_surf, -1);
    }
}

void vnl_Object_obj_camera_region_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_camera_region_PreCreate_0", self, other);
    vnl::Set(f, vnl_var_target_zoom, 0);
    vnl::Set(f, vnl_var_clamp_left, true);
    vnl::Set(f, vnl_var_clamp_right, true);
    vnl::Set(f, vnl_var_clamp_top, true);
    vnl::Set(f, vnl_var_clamp_bottom, true);
    vnl::Set(f, vnl_var_x_offset, 0);
    vnl::Set(f, vnl_var_y_offset, 0);
}

void vnl_Object_obj_camera_trigger_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_camera_trigger_PreCreate_0", self, other);
    vnl::Set(f, vnl_var_zoom_override, -1);
    vnl::Set(f, vnl_var_shift_x, 0);
    vnl::Set(f, vnl_var_shift_y, 0);
}

void vnl_Object_obj_camera_target_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_camera_target_Step_0", self, other);
    if (!PlayerExists(f)) return;
    const vnl::Value player = ObjectRef(game::obj_player);
    vnl::Set(f, vnl_var_x, vnl::Call(f, vnl_fn_round, vnl::GetOn(f, player, vnl_var_x)));
    vnl::Set(f, vnl_var_y, vnl::Call(f, vnl_fn_round, vnl::GetOn(f, player, vnl_var_y)));
}
