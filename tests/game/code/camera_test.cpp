// The camera in the real runner on the game's data, with rooms of the tests'
// own (the camera alone on its layer in a room larger than the view) and a
// stand-in player at object 57 that moves by its speed: the follow mode frame
// by frame, the skill-tree mode with injected wheel, buttons and desktop
// cursor, the view surface and the post pass as the null device records
// them, and the mouse in room coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/view/camera.h"
#include "platform/gfx/null/null_gfx.h"
#include "platform/window/null/null_window.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/vm/variable_access.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/code/shader_record.h"

VNL_VAR(current_zoom);
VNL_VAR(target_zoom);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(lookahead_x);
VNL_VAR(lookahead_y);
VNL_VAR(target_lookahead_x);
VNL_VAR(target_lookahead_y);
VNL_VAR(max_lookahead_y);
VNL_VAR(idle_timer);
VNL_VAR(idle_offset_x);
VNL_VAR(idle_offset_y);
VNL_VAR(idle_max_amplitude);
VNL_VAR(view_surf);
VNL_VAR(post_intensity);
VNL_VAR(is_dragging);
VNL_VAR(clamp_left);
VNL_VAR(clamp_right);
VNL_VAR(clamp_top);
VNL_VAR(clamp_bottom);
VNL_VAR(zoom_override);
VNL_VAR(shift_x);
VNL_VAR(shift_y);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hspeed);
VNL_VAR(vspeed);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(bbox_left);
VNL_VAR(bbox_top);
VNL_VAR(bbox_right);
VNL_VAR(bbox_bottom);
VNL_VAR(view_camera);
VNL_VAR(view_enabled);
VNL_VAR(view_visible);
VNL_VAR(view_surface_id);
VNL_VAR(mouse_x);
VNL_VAR(mouse_y);
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_GLOBAL(position_between);
VNL_GLOBAL(display_write_all_specs);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_free);
VNL_FUNC(surface_get_width);
VNL_FUNC(surface_get_height);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(application_surface_is_enabled);
VNL_FUNC(window_get_width);

namespace camera_test {

constexpr int32_t kNoOne = -4;
// The follow room (rm_intro's slot) and the tree room (rm_skill_tree's).
constexpr int32_t kFollowRoom = game::rm_intro;
constexpr uint32_t kFollowWidth = 2000, kFollowHeight = 1500;
constexpr uint32_t kTreeWidth = 1600, kTreeHeight = 1920;

// The room keeping only its "Camera" layer and the camera on it, sized.
void KeepCameraOnly(databuild::RoomDescription& room, uint32_t width, uint32_t height) {
    room.width = width;
    room.height = height;
    room.creationCode = -1;
    std::vector<databuild::LayerRecord> layers;
    std::vector<int32_t> kept;
    for (const databuild::LayerRecord& layer : room.layers) {
        if (layer.name && *layer.name == "Camera") {
            layers.push_back(layer);
            kept = layer.instances;
        }
    }
    room.layers = layers;
    std::vector<databuild::RoomInstance> instances;
    for (const databuild::RoomInstance& instance : room.instances) {
        for (int32_t id : kept) {
            if (instance.id == id) instances.push_back(instance);
        }
    }
    room.instances = instances;
    room.creationOrder = kept;
}

// The game's data with the test rooms and the stand-in player, starting in
// the follow room, on a 1920 by 1080 window.
const std::vector<uint8_t>& CameraGameBytes() {
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(kFollowRoom), uint32_t(game::rm_skill_tree), 6, 0, 1, 2, 3, 5, 7, 8};
    d.header->windowWidth = game::kGuiWidth;
    d.header->windowHeight = game::kGuiHeight;
    // Sizeable, so that the back buffer follows the window's size.
    d.header->optionWord |= 0x40;
    KeepCameraOnly((*d.rooms)[kFollowRoom], kFollowWidth, kFollowHeight);
    KeepCameraOnly((*d.rooms)[game::rm_skill_tree], kTreeWidth, kTreeHeight);
    // The player comes with its own code later: here a plain object.
    databuild::ObjectDescription player;
    player.name = "obj_player";
    (*d.objects)[game::obj_player] = player;
    bytes = databuild::Build(d);
    return bytes;
}

class Camera : public game_code_fixture::GameRun {
protected:
    void StartGame() {
        HarnessOptions options;
        options.gameData = CameraGameBytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(Room(), kFollowRoom);
    }
    // The null display is 1024 by 768: the window (and with it the back
    // buffer) grows to 1920 by 1080 as a user would make it, so that a window
    // pixel is a GUI pixel.
    void FullSizeWindow() {
        WindowEvent event;
        event.kind = WindowEventKind::Resized;
        event.width = game::kGuiWidth;
        event.height = game::kGuiHeight;
        harness_.Window()->Inject(event);
        Step(2);
        ASSERT_EQ(Call(vnl_fn_window_get_width, {}).Real(), game::kGuiWidth);
    }
    vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    vnl::Value Cam() { return First(game::obj_camera); }
    double Get(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    void Set(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("camera_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    vnl::Value Make(int32_t object, double x, double y) {
        return Call(vnl_fn_instance_create_depth, {x, y, 0, Object(object)});
    }
    // A region or trigger box from (x, y), w by h room pixels.
    vnl::Value Box(int32_t object, double x, double y, double w, double h) {
        const vnl::Value box = Make(object, x, y);
        Set(box, vnl_var_image_xscale, w / 16);
        Set(box, vnl_var_image_yscale, h / 16);
        return box;
    }
    vnl::Value ViewCamera() {
        vnl::Frame f("camera_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    double ViewX() { return Call(vnl_fn_camera_get_view_x, {ViewCamera()}).Real(); }
    double ViewY() { return Call(vnl_fn_camera_get_view_y, {ViewCamera()}).Real(); }
    double ViewW() { return Call(vnl_fn_camera_get_view_width, {ViewCamera()}).Real(); }
    double ViewH() { return Call(vnl_fn_camera_get_view_height, {ViewCamera()}).Real(); }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    // The view handed to the camera is whole pixels at the floor of the
    // camera's position, one pixel larger than it shows each way.
    void ExpectWholePixelView() {
        const vnl::Value cam = Cam();
        const double zoom = Get(cam, vnl_var_current_zoom);
        EXPECT_EQ(ViewX(), std::floor(Get(cam, vnl_var_cam_x)));
        EXPECT_EQ(ViewY(), std::floor(Get(cam, vnl_var_cam_y)));
        EXPECT_EQ(ViewW(), std::ceil(game::kViewWidth / zoom) + 1);
        EXPECT_EQ(ViewH(), std::ceil(game::kViewHeight / zoom) + 1);
    }
    void Inject(WindowEventKind kind, int32_t x, int32_t y, int32_t button = 0, int32_t wheel = 0) {
        WindowEvent event;
        event.kind = kind;
        event.x = x;
        event.y = y;
        event.button = button;
        event.wheelDelta = wheel;
        harness_.Window()->Inject(event);
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
};

// Start-up: the GUI at 1920 by 1080, the application surface off, the
// camera's view at 721 by 406 and its surface made on the first end step at
// the same size, view 0 rendering into it.
TEST_F(Camera, CreateSetsUpTheGuiAndTheFirstEndStepMakesTheViewSurface) {
    StartGame();
    const vnl::Value cam = Cam();
    ASSERT_NE(cam.Real(), kNoOne);
    EXPECT_EQ(Call(vnl_fn_display_get_gui_width, {}).Real(), 1920);
    EXPECT_EQ(Call(vnl_fn_display_get_gui_height, {}).Real(), 1080);
    EXPECT_FALSE(Call(vnl_fn_application_surface_is_enabled, {}).Bool());
    Step();
    const vnl::Value surface = Variable(cam, vnl_var_view_surf);
    ASSERT_TRUE(Call(vnl_fn_surface_exists, {surface}).Bool());
    EXPECT_EQ(Call(vnl_fn_surface_get_width, {surface}).Real(), 721);
    EXPECT_EQ(Call(vnl_fn_surface_get_height, {surface}).Real(), 406);
    vnl::Frame f("camera_test", nullptr, nullptr);
    EXPECT_EQ(vnl::GetElement(f, vnl_var_view_surface_id, 0).Real(), surface.Real());
    EXPECT_TRUE(vnl::Get(f, vnl_var_view_enabled).Bool());
    EXPECT_TRUE(vnl::GetElement(f, vnl_var_view_visible, 0).Bool());
    // No player: the view rests at the origin.
    EXPECT_EQ(ViewX(), 0);
    EXPECT_EQ(ViewY(), 0);
    ExpectWholePixelView();

    // A zoom change resizes the surface one frame later; a surface of the
    // right size is kept; Clean Up frees it.
    Set(cam, vnl_var_current_zoom, 2);
    Set(cam, vnl_var_target_zoom, 2);
    Step();
    // The no-player case eased the zoom back towards 1 after the upkeep.
    EXPECT_EQ(Call(vnl_fn_surface_get_width, {Variable(cam, vnl_var_view_surf)}).Real(), 361);
    EXPECT_EQ(Call(vnl_fn_surface_get_height, {Variable(cam, vnl_var_view_surf)}).Real(), 204);
    const double zoom = Get(cam, vnl_var_current_zoom);
    EXPECT_DOUBLE_EQ(zoom, 2 + (1 - 2) * 0.05);
    Step();
    const vnl::Value resized = Variable(cam, vnl_var_view_surf);
    EXPECT_EQ(Call(vnl_fn_surface_get_width, {resized}).Real(), std::ceil(720 / zoom) + 1);
    EXPECT_EQ(Call(vnl_fn_surface_get_height, {resized}).Real(), std::ceil(405 / zoom) + 1);
    Call(vnl_fn_instance_destroy, {cam});
    EXPECT_FALSE(Call(vnl_fn_surface_exists, {resized}).Bool());
    EXPECT_EQ(harness_.Stop(), 0);
}

// The follow mode's thresholds, frame by frame with the stand-in player
// moving by its speed: exactly 0.2 a frame keeps the look-ahead goal and
// counts as standing still; more sets the goal; falling faster than 2 a
// frame doubles the look-ahead rate and 2 does not.
TEST_F(Camera, LookAheadThresholdsAndTheFastFall) {
    struct Case {
        double hspeed, vspeed;
        double goalX;      // target_lookahead_x after the frame
        double lookY;      // lookahead_y after the frame, max_lookahead_y 50
        bool idle;         // the idle timer counted the frame
    } const cases[] = {
        {0.2, 0, 0, 0, true},
        {-0.2, 0.2, 0, 0, true},
        {0.25, 0, 100, 0, false},
        {-3, 0, -100, 0, false},
        {0, 2, 0, 50 * 0.1, false},
        {0, 2.5, 0, 50 * 0.2, false},
        {0, -3, 0, -50 * 0.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hspeed << "," << c.vspeed);
        StartGame();
        const vnl::Value cam = Cam();
        // Positions are single precision: near 100 a step of 0.2 stays
        // within the comparison's 0.00001 of 0.2, near 1000 it does not.
        const vnl::Value player = Make(game::obj_player, 100, 100);
        Set(cam, vnl_var_max_lookahead_y, 50);
        Step();  // the first frame with a player snaps; standing still
        const double idle = Get(cam, vnl_var_idle_timer);
        EXPECT_EQ(idle, 1);
        Set(player, vnl_var_hspeed, c.hspeed);
        Set(player, vnl_var_vspeed, c.vspeed);
        Step();
        EXPECT_EQ(Get(cam, vnl_var_target_lookahead_x), c.goalX);
        EXPECT_EQ(Get(cam, vnl_var_lookahead_x), c.goalX * 0.1 * (c.vspeed > 2 ? 2 : 1));
        EXPECT_DOUBLE_EQ(Get(cam, vnl_var_lookahead_y), c.lookY);
        EXPECT_EQ(Get(cam, vnl_var_idle_timer), c.idle ? 2 : 1);
        ExpectWholePixelView();
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// Standing still sways the view within the amplitude on each axis; moving
// again eases the sway back towards 0 and keeps the idle count.
TEST_F(Camera, IdleSwayStaysWithinItsAmplitude) {
    StartGame();
    const vnl::Value cam = Cam();
    const vnl::Value player = Make(game::obj_player, 1000, 700);
    double most = 0;
    for (int32_t frame = 0; frame < 600; ++frame) {
        Step();
        const double sx = Get(cam, vnl_var_idle_offset_x), sy = Get(cam, vnl_var_idle_offset_y);
        ASSERT_LE(std::fabs(sx), 3) << frame;
        ASSERT_LE(std::fabs(sy), 3) << frame;
        most = std::max({most, std::fabs(sx), std::fabs(sy)});
    }
    EXPECT_GT(most, 1.5);
    EXPECT_EQ(Get(cam, vnl_var_idle_timer), 600);
    const double before = Get(cam, vnl_var_idle_offset_x);
    Set(player, vnl_var_hspeed, 1);
    Step();
    EXPECT_DOUBLE_EQ(Get(cam, vnl_var_idle_offset_x), before * 0.9);
    EXPECT_EQ(Get(cam, vnl_var_idle_timer), 600);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The first frame with a player puts the view on its goal; later frames
// glide at most 12 pixels per axis and snap within 0.8.
TEST_F(Camera, FirstFrameSnapsThenGlidesAtMostTwelvePixels) {
    StartGame();
    const vnl::Value cam = Cam();
    Set(cam, vnl_var_idle_max_amplitude, 0);
    const vnl::Value player = Make(game::obj_player, 1000, 700);
    Step();
    EXPECT_EQ(Get(cam, vnl_var_cam_x), 1000 - 360);
    EXPECT_EQ(Get(cam, vnl_var_cam_y), 700 - 202.5);
    ExpectWholePixelView();

    // Far away: every frame moves 12 pixels on each axis (down and left).
    Set(player, vnl_var_x, 200);
    Set(player, vnl_var_y, 1300);
    double lastX = Get(cam, vnl_var_cam_x), lastY = Get(cam, vnl_var_cam_y);
    for (int32_t frame = 0; frame < 10; ++frame) {
        Step();
        EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_x), lastX - 12);
        EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_y), lastY + 12);
        lastX = Get(cam, vnl_var_cam_x);
        lastY = Get(cam, vnl_var_cam_y);
        ExpectWholePixelView();
    }
    // Near the goal the glide slows to 3% of the distance, then snaps.
    const double goalX = 0;  // 200 - 360 held at the room's left edge
    const double goalY = 1500 - 405;  // 1300 - 202.5 held above the bottom
    for (int32_t frame = 0; frame < 600; ++frame) {
        const double errorX = goalX - Get(cam, vnl_var_cam_x);
        Step();
        const double moved = Get(cam, vnl_var_cam_x) - (goalX - errorX);
        ASSERT_LE(std::fabs(moved), 12 + 1e-9);
        if (std::fabs(errorX) < 0.8) {
            ASSERT_EQ(Get(cam, vnl_var_cam_x), goalX);
        }
    }
    EXPECT_EQ(Get(cam, vnl_var_cam_x), goalX);
    EXPECT_EQ(Get(cam, vnl_var_cam_y), goalY);
    ExpectWholePixelView();
    EXPECT_EQ(harness_.Stop(), 0);
}

// Regions and triggers at the player's position: a region narrower than the
// view centres it on the region; a side whose clamp is off falls back to the
// room's edge; a trigger of zoom_override -1 only shifts, any other value
// replaces the zoom, also without a region.
TEST_F(Camera, RegionsClampAndCentreAndTriggersShiftOrZoom) {
    struct Case {
        const char* what;
        bool region;
        double rx, ry, rw, rh;
        bool clampLeft, clampTop;
        bool trigger;
        double zoomOverride, shiftX;
        double px, py;
        double camX, camY;  // the view's place after the first frame
        double zoom;        // current_zoom after the first frame
    } const cases[] = {
        // 300 wide by 200 high: centred on it both ways, wherever the player.
        {"narrow", true, 500, 400, 300, 200, true, true, false, -1, 0, 520, 450, 500 + 150 - 360, 400 + 100 - 202.5, 1},
        {"narrow, other side", true, 500, 400, 300, 200, true, true, false, -1, 0, 790, 590, 290, 297.5, 1},
        // 1000 by 600 from (400, 300): the player near its top-left corner.
        {"clamped", true, 400, 300, 1000, 600, true, true, false, -1, 0, 450, 320, 400, 300, 1},
        {"left open", true, 400, 300, 1000, 600, false, true, false, -1, 0, 450, 320, 90, 300, 1},
        {"top open", true, 400, 300, 1000, 600, true, false, false, -1, 0, 450, 320, 400, 117.5, 1},
        {"shift only", false, 0, 0, 0, 0, true, true, true, -1, 50, 1000, 700, 1000 + 50 - 360, 497.5, 1},
        {"zoom override", false, 0, 0, 0, 0, true, true, true, 0.5, 0, 1000, 700, 0, 0, 1 - 0.5 * 0.05},
        {"override beats region", true, 0, 0, 2000, 1500, true, true, true, 2, 0, 1000, 700, 0, 0, 1 + 1 * 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartGame();
        const vnl::Value cam = Cam();
        Set(cam, vnl_var_idle_max_amplitude, 0);
        if (c.region) {
            const vnl::Value region = Box(game::obj_camera_region, c.rx, c.ry, c.rw, c.rh);
            Set(region, vnl_var_target_zoom, 1);
            Set(region, vnl_var_clamp_left, c.clampLeft);
            Set(region, vnl_var_clamp_top, c.clampTop);
            // The box's clamp sides are its bounding box.
            ASSERT_EQ(Get(region, vnl_var_bbox_left), c.rx);
            ASSERT_EQ(Get(region, vnl_var_bbox_top), c.ry);
        }
        if (c.trigger) {
            const vnl::Value trigger = Box(game::obj_camera_trigger, c.px - 50, c.py - 50, 100, 100);
            EXPECT_EQ(Get(trigger, vnl_var_zoom_override), -1);
            Set(trigger, vnl_var_zoom_override, c.zoomOverride);
            Set(trigger, vnl_var_shift_x, c.shiftX);
        }
        Make(game::obj_player, c.px, c.py);
        Step();
        const double zoom = Get(cam, vnl_var_current_zoom);
        EXPECT_DOUBLE_EQ(zoom, c.zoom);
        if (c.zoom == 1) {
            EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_x), c.camX);
            EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_y), c.camY);
        } else {
            // The view of the new zoom centred on the player, held in the room.
            const double w = 720 / zoom, h = 405 / zoom;
            EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_x), std::clamp(c.px - w / 2, 0.0, 2000 - w));
            EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_y), std::clamp(c.py - h / 2, 0.0, 1500 - h));
        }
        ExpectWholePixelView();
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// The skill-tree room: opened on (440, 757.5); wheel zoom never leaves
// [0.5, 2] and keeps the view's centre; a press without movement leaves the
// view; a drag follows the desktop cursor at room pixels per window pixel;
// the view stays inside the room.
TEST_F(Camera, SkillTreeWheelZoomAndDrag) {
    StartGame();
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_skill_tree)});
    Step();
    ASSERT_EQ(Room(), game::rm_skill_tree);
    const vnl::Value cam = Cam();
    EXPECT_EQ(Get(cam, vnl_var_cam_x), 440);
    EXPECT_EQ(Get(cam, vnl_var_cam_y), 757.5);
    // The room start sized the window to the view's port: grow it again.
    FullSizeWindow();
    const auto centreX = [&] { return Get(cam, vnl_var_cam_x) + 360 / Get(cam, vnl_var_current_zoom); };
    const auto centreY = [&] { return Get(cam, vnl_var_cam_y) + 202.5 / Get(cam, vnl_var_current_zoom); };

    // Wheel up twenty notches, then down forty.
    for (int32_t notch = 0; notch < 60; ++notch) {
        // An event sent between frames shows in the second frame after.
        Inject(WindowEventKind::MouseWheel, 100, 100, 0, notch < 20 ? 120 : -120);
        Step();
        const double goal = Get(cam, vnl_var_target_zoom);
        ASSERT_GE(goal, 0.5) << notch;
        ASSERT_LE(goal, 2) << notch;
        ASSERT_NEAR(centreX(), 800, 1e-9) << notch;
        ASSERT_NEAR(centreY(), 960, 1e-9) << notch;
        ExpectWholePixelView();
        if (notch == 20) {
            EXPECT_EQ(goal, 2);
        }
    }
    Step(200);
    EXPECT_EQ(Get(cam, vnl_var_target_zoom), 0.5);
    EXPECT_NEAR(Get(cam, vnl_var_current_zoom), 0.5, 1e-3);
    // The zoom settled, so that only the drag moves the view.
    Set(cam, vnl_var_current_zoom, 0.5);
    Step();

    // A press that does not move.
    NullWindowBackend& window = *harness_.Window();
    window.SetDesktopCursorPosition(700, 500);
    const double restX = Get(cam, vnl_var_cam_x), restY = Get(cam, vnl_var_cam_y);
    Inject(WindowEventKind::MouseButtonDown, 600, 400, 1);
    Step(2);
    EXPECT_TRUE(Variable(cam, vnl_var_is_dragging).Bool());
    EXPECT_EQ(Get(cam, vnl_var_cam_x), restX);
    EXPECT_EQ(Get(cam, vnl_var_cam_y), restY);

    // Dragging 96 desktop pixels left and 48 up moves the view by that many
    // window pixels at W / window width room pixels each.
    const double s = 720 / Get(cam, vnl_var_current_zoom) / Call(vnl_fn_window_get_width, {}).Real();
    window.SetDesktopCursorPosition(700 - 96, 500 - 48);
    Step();
    EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_x), restX + 96 * s);
    EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_y), restY + 48 * s);

    // Far off: the view stays inside the room.
    window.SetDesktopCursorPosition(-5000, -5000);
    Step();
    const double w = 720 / Get(cam, vnl_var_current_zoom), h = 405 / Get(cam, vnl_var_current_zoom);
    EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_x), kTreeWidth - w);
    EXPECT_DOUBLE_EQ(Get(cam, vnl_var_cam_y), kTreeHeight - h);
    window.SetDesktopCursorPosition(5000, 5000);
    Step();
    EXPECT_EQ(Get(cam, vnl_var_cam_x), 0);
    EXPECT_EQ(Get(cam, vnl_var_cam_y), 0);
    ExpectWholePixelView();

    // Let go: the drag ends on the next frame.
    Inject(WindowEventKind::MouseButtonUp, 600, 400, 1);
    Step(2);
    EXPECT_FALSE(Variable(cam, vnl_var_is_dragging).Bool());
    EXPECT_EQ(harness_.Stop(), 0);
}

// The post pass as the null device records it: the view surface drawn
// through shader 70 with its three uniforms; "u_intensity" 0 for 60 frames
// after the room start, 1 on the 100th frame after; the surface at the
// sub-pixel offset; a lost surface leaves a frame without the world.
class CameraPost : public Camera {
protected:
    // The uniform's floats in the draw's constants.
    std::vector<float> Uniform(const NullGfxDraw& draw, const char* name, int count) {
        return shader_record::Uniform(game::shd_post, draw, name, count);
    }
    // The draws of the frame through the post shader.
    std::vector<NullGfxDraw> PostDraws() { return shader_record::DrawsThrough(game::shd_post, Device().Draws()); }
    std::vector<NullGfxDraw> Frame() {
        Device().ClearRecord();
        Step();
        return PostDraws();
    }
};

TEST_F(CameraPost, UniformsFadeInAfterTheWaitAndTheSurfaceLandsAtItsSubPixelOffset) {
    StartGame();
    const vnl::Value cam = Cam();
    for (int32_t frame = 1; frame <= 60; ++frame) {
        const std::vector<NullGfxDraw> draws = Frame();
        ASSERT_EQ(draws.size(), 1u) << frame;
        ASSERT_EQ(Uniform(draws[0], "u_intensity", 1), std::vector<float>{0.0f}) << frame;
        if (frame == 1) {
            EXPECT_EQ(Uniform(draws[0], "u_saturation", 1), std::vector<float>{1.4f});
            EXPECT_EQ(Uniform(draws[0], "u_resolution", 2), (std::vector<float>{1920.0f, 1080.0f}));
            EXPECT_EQ(draws[0].topology, GfxPrimitiveTopology::TriangleList);
        }
    }
    for (int32_t frame = 1; frame <= 100; ++frame) {
        const std::vector<NullGfxDraw> draws = Frame();
        ASSERT_EQ(draws.size(), 1u) << frame;
        const std::vector<float> intensity = Uniform(draws[0], "u_intensity", 1);
        ASSERT_EQ(intensity.size(), 1u);
        if (frame < 100) {
            ASSERT_LT(intensity[0], 1.0f) << frame;
        }
        if (frame == 100) {
            EXPECT_EQ(intensity[0], 1.0f);
        }
    }
    EXPECT_EQ(Get(cam, vnl_var_post_intensity), 1);

    // cam_x 10.25, cam_y 300.5: room x 10 lands at GUI x -0.25 x 1920 / 720, so room
    // x 10.25 is on the GUI's left edge. A player keeps the view in place.
    Set(cam, vnl_var_idle_max_amplitude, 0);
    Set(cam, vnl_var_idle_offset_x, 0);
    Set(cam, vnl_var_idle_offset_y, 0);
    Make(game::obj_player, 10.25 + 360, 300.5 + 202.5);
    Step();
    const std::vector<NullGfxDraw> draws = Frame();
    ASSERT_EQ(Get(cam, vnl_var_cam_x), 10.25);
    ASSERT_EQ(Get(cam, vnl_var_cam_y), 300.5);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_GE(draws[0].vertices.size(), size_t(draws[0].stride));
    // The drawn quad's edges, from the batch's vertices (texture coordinate,
    // colour, then the position).
    constexpr size_t kPositionAt = 12;
    ASSERT_EQ(draws[0].stride, 24u);
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (size_t at = 0; at + kPositionAt + 2 * sizeof(float) <= draws[0].vertices.size(); at += draws[0].stride) {
        float position[2];
        std::memcpy(position, draws[0].vertices.data() + at + kPositionAt, sizeof position);
        left = std::min(left, position[0]);
        right = std::max(right, position[0]);
        top = std::min(top, position[1]);
        bottom = std::max(bottom, position[1]);
    }
    // Room x 10 at GUI x -0.25 x 1920 / 720; the surface, one pixel larger
    // than the view, still covers the whole GUI.
    EXPECT_NEAR(top, -0.5 * 1080 / 405, 1e-3);
    EXPECT_GE(right, 1920);
    EXPECT_GE(bottom, 1080);
    EXPECT_NEAR(left, -0.25 * 1920 / 720, 1e-4);

    // A surface lost between the end step and Draw GUI: nothing is drawn
    // and no error raised; the next end step makes it again.
    Call(vnl_fn_surface_free, {Variable(cam, vnl_var_view_surf)});
    Device().ClearRecord();
    CInstance* camera = Instance_FindByIdOrObject(int32_t(cam.Real()));
    ASSERT_NE(camera, nullptr);
    vnl_Object_obj_camera_Draw_64(camera, camera);
    EXPECT_EQ(PostDraws().size(), 0u);
    EXPECT_EQ(Frame().size(), 1u);
    EXPECT_TRUE(Call(vnl_fn_surface_exists, {Variable(cam, vnl_var_view_surf)}).Bool());
    EXPECT_EQ(harness_.Stop(), 0);
}

// The mouse in room coordinates: no camera gives mouse_x and mouse_y; GUI
// x 0 gives cam_x; zoom 2 halves the distance; the last GUI column gives
// cam_x + (gw - 1) / gw x W; and position_between.
TEST_F(Camera, MouseMapsTheGuiThroughTheCamera) {
    StartGame();
    const vnl::Value cam = Cam();
    const auto precise = [&](const LinkRecord& global) {
        vnl::Frame f("camera_test", nullptr, nullptr);
        return vnl::CallMethod(f, vnl::GetGlobal(global)).Real();
    };
    const auto place = [&](int32_t x, int32_t y) {
        Inject(WindowEventKind::MouseMove, x, y);
        Step(2);
    };
    Set(cam, vnl_var_cam_x, 0);
    FullSizeWindow();
    place(0, 0);
    ASSERT_EQ(Call(vnl_fn_device_mouse_x_to_gui, {0}).Real(), 0);
    place(1919, 1079);
    ASSERT_EQ(Call(vnl_fn_device_mouse_x_to_gui, {0}).Real(), 1919);
    ASSERT_EQ(Call(vnl_fn_device_mouse_y_to_gui, {0}).Real(), 1079);
    // The camera rests at the origin without a player; set it between
    // frames, as the end step leaves it.
    struct Case {
        int32_t mx, my;
        double camX, camY, zoom;
        double x, y;
    } const cases[] = {
        {0, 0, 10.25, 20.5, 1, 10.25, 20.5},
        {960, 540, 10.25, 20.5, 1, 10.25 + 360, 20.5 + 202.5},
        {960, 540, 10.25, 20.5, 2, 10.25 + 180, 20.5 + 101.25},
        {1919, 1079, 0, 0, 1, 1919.0 / 1920 * 720, 1079.0 / 1080 * 405},
        {1, 0, 100, 0, 1, 100 + 0.375, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mx << "," << c.my << " zoom " << c.zoom);
        place(c.mx, c.my);
        Set(cam, vnl_var_cam_x, c.camX);
        Set(cam, vnl_var_cam_y, c.camY);
        Set(cam, vnl_var_current_zoom, c.zoom);
        EXPECT_DOUBLE_EQ(precise(vnl_global_mouse_x_precise), c.x);
        EXPECT_DOUBLE_EQ(precise(vnl_global_mouse_y_precise), c.y);
    }
    // Without a camera: the runner's own room position.
    Call(vnl_fn_instance_destroy, {cam});
    place(400, 300);
    {
        vnl::Frame f("camera_test", nullptr, nullptr);
        EXPECT_EQ(precise(vnl_global_mouse_x_precise), vnl::Get(f, vnl_var_mouse_x).Real());
        EXPECT_EQ(precise(vnl_global_mouse_y_precise), vnl::Get(f, vnl_var_mouse_y).Real());
    }

    struct Between {
        double value, low, high, at;
    } const between[] = {{5, 0, 10, 0.5}, {15, 10, 20, 0.5}, {0, 10, 20, -1}, {30, 10, 20, 2}};
    for (const Between& b : between) {
        vnl::Frame f("camera_test", nullptr, nullptr);
        EXPECT_EQ(vnl::CallMethod(f, vnl::GetGlobal(vnl_global_position_between), b.value, b.low, b.high).Real(),
                  b.at)
            << b.value;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// The diagnostics text: four lines with views off; with views on, three
// lines per visible view, an invisible one skipped without a gap; drawn at
// (5, 500) when no place is given.
TEST_F(Camera, DisplaySpecsListTheVisibleViewsAndDrawAtTheirPlace) {
    StartGame();
    Step();
    vnl::Frame f("camera_test", nullptr, nullptr);
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out(1);
        for (char c : text) {
            if (c == '\n') {
                out.emplace_back();
            } else {
                out.back() += c;
            }
        }
        return out;
    };
    vnl::Set(f, vnl_var_view_enabled, false);
    std::vector<std::string> text = lines(game::DisplaySpecsText(f));
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[2], "GUI: 1920 x 1080 (1.78)");
    EXPECT_EQ(text[3].rfind("App Surface: ", 0), 0u) << text[3];

    vnl::Set(f, vnl_var_view_enabled, true);
    vnl::SetElement(f, vnl_var_view_visible, 1, true);
    vnl::SetElement(f, vnl_var_view_visible, 2, false);
    vnl::SetElement(f, vnl_var_view_visible, 3, true);
    text = lines(game::DisplaySpecsText(f));
    ASSERT_EQ(text.size(), 4u + 3 * 3);
    EXPECT_EQ(text[4], "View[0]: 721 x 406 (1.78)");
    EXPECT_EQ(text[5], "       x: 0");
    EXPECT_EQ(text[6], "       y: 0");
    EXPECT_EQ(text[7].rfind("View[1]: ", 0), 0u) << text[7];
    EXPECT_EQ(text[10].rfind("View[3]: ", 0), 0u) << text[10];

    // Drawn where asked, at (5, 500) when left out: the frame's vertices
    // are the same as for (5, 500) given, and differ for (6, 500).
    const auto drawn = [&](std::initializer_list<vnl::Value> at) {
        vnl::SetElement(f, vnl_var_view_visible, 1, false);
        vnl::SetElement(f, vnl_var_view_visible, 3, false);
        Device().ClearRecord();
        vnl::CallMethodArgs(f, vnl::GetGlobal(vnl_global_display_write_all_specs), at);
        Step();
        std::vector<uint8_t> bytes;
        for (const NullGfxDraw& draw : Device().Draws()) {
            bytes.insert(bytes.end(), draw.vertices.begin(), draw.vertices.end());
        }
        return bytes;
    };
    drawn({});  // the frame settles
    const std::vector<uint8_t> left = drawn({});
    EXPECT_FALSE(left.empty());
    EXPECT_EQ(left, drawn({5, 500}));
    EXPECT_NE(left, drawn({6, 500}));
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace camera_test
