// The mouse in room coordinates and the display diagnostics: the global
// script scr_mouse binds mouse_x_precise and mouse_y_precise, which invert
// the mapping with which the camera draws its view surface over the GUI (the
// real cam_x and cam_y, the zoom); scr_macros binds display_write_all_specs
// and position_between.
#include <string>

#include "game/game_code.h"
#include "game/view/camera.h"

// Turns the mouse's place on the GUI into a room position and reports screen sizes as text. Both
// mouse scripts pack one axis's variables and functions into an Axis and hand it to Precise, which
// does the shared arithmetic; display_write_all_specs draws what DisplaySpecsText builds, and
// position_between is plain arithmetic on its arguments. The code keeps no state between calls:
// sizes, zoom and camera position are read afresh each time. The two vnl_GlobalScript functions
// must run before anything reaches the scripts through their globals.
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_GLOBAL(display_write_all_specs);
VNL_GLOBAL(position_between);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(current_zoom);
VNL_VAR(mouse_x);
VNL_VAR(mouse_y);
VNL_VAR(view_enabled);
VNL_VAR(view_visible);
VNL_VAR(view_camera);
VNL_VAR(application_surface);
VNL_FUNC(instance_exists);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(display_get_width);
VNL_FUNC(display_get_height);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(surface_get_width);
VNL_FUNC(surface_get_height);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(string);
VNL_FUNC(draw_text);

namespace {

// The runner has eight view slots, so view_visible and view_camera are read at 0 to 7.
constexpr int32_t kViews = 8;

vnl::Value CameraObject() { return game::AssetRef(game::AssetType::Object, game::obj_camera); }

// One axis of the mouse: cam + (gui / gui size) x view size, read in the
// camera's scope; the runner's own room position without a camera.
struct Axis {
    // The first four members are references, so an Axis must not outlive what it names; the
    // scripts build one as a temporary for a single call.
    const LinkRecord& roomMouse;
    const LinkRecord& cam;
    const LinkRecord& guiSize;
    const LinkRecord& toGui;
    // The view's size along this axis at zoom 1; Precise divides it by the zoom, so zoom 2 shows
    // half as much room.
    double base;
};

// For example, with base 640, zoom 2, cam 100 and the mouse at 960 of a GUI 1280 wide, the view
// spans 320 and the result is 100 + 0.75 x 320 = 340.
vnl::Value Precise(vnl::Frame& f, const Axis& axis) {
    // Tested before the walk, because a walk over no instances would leave result unset.
    if (!vnl::Call(f, vnl_fn_instance_exists, CameraObject()).Bool()) return vnl::Get(f, axis.roomMouse);
    f.Line(1);
    vnl::Value result;
    bool found = false;
    vnl::With(f, CameraObject(), [&] {
        // Returning here ends only this instance's visit, not the walk, so the flag is what keeps
        // the first camera's answer from being overwritten by a later one.
        if (found) return;
        found = true;
        // The zoom and the cam variable belong to the camera, so they have to be read inside the
        // walk, where it is self. The zoom must not be zero.
        const double size = axis.base / vnl::Get(f, vnl_var_current_zoom).Real();
        const double gui = vnl::Call(f, axis.guiSize).Real();
        const double at = vnl::Call(f, axis.toGui, 0).Real();
        // Nothing is clamped: a mouse left of the GUI (at below 0) or past its far edge gives a
        // room position outside the view.
        result = vnl::Value(vnl::Get(f, axis.cam).Real() + (at / gui) * size);
    });
    return result;
}

// The script's own division of two numbers, as text.
std::string Ratio(vnl::Frame& f, const vnl::Value& a, const vnl::Value& b) {
    RValue quotient = RValue_Div(a.Raw(), b.Raw());
    // The copy has to be taken before the raw quotient is freed.
    vnl::Value value = vnl::Value::Copy(&quotient);
    RValue_Free(&quotient);
    return vnl::Call(f, vnl_fn_string, value).Text();
}

std::string Text(vnl::Frame& f, const vnl::Value& value) { return vnl::Call(f, vnl_fn_string, value).Text(); }

// "<label>w x h (w / h)".
std::string SizeLine(vnl::Frame& f, const char* label, const vnl::Value& w, const vnl::Value& h) {
    // With "Display: ", 1920 and 1080 this gives "Display: 1920 x 1080 (1.78)", as the runner's
    // string function keeps two decimals.
    return label + Text(f, w) + " x " + Text(f, h) + " (" + Ratio(f, w, h) + ")";
}

}  // namespace

std::string game::DisplaySpecsText(vnl::Frame& f) {
    std::string text = SizeLine(f, "Display: ", vnl::Call(f, vnl_fn_display_get_width),
                                vnl::Call(f, vnl_fn_display_get_height));
    // Each later section brings its own leading newline, so a skipped view leaves no blank line
    // and the text does not end in one.
    text += SizeLine(f, "\nWindow: ", vnl::Call(f, vnl_fn_window_get_width), vnl::Call(f, vnl_fn_window_get_height));
    text += SizeLine(f, "\nGUI: ", vnl::Call(f, vnl_fn_display_get_gui_width),
                     vnl::Call(f, vnl_fn_display_get_gui_height));
    const vnl::Value app = vnl::Get(f, vnl_var_application_surface);
    text += SizeLine(f, "\nApp Surface: ", vnl::Call(f, vnl_fn_surface_get_width, app),
                     vnl::Call(f, vnl_fn_surface_get_height, app));
    if (vnl::Get(f, vnl_var_view_enabled).Bool()) {
        for (int32_t i = 0; i < kViews; ++i) {
            // Skipped views still count, so the label shows the real slot: with 0 and 2 visible
            // the lines read View[0] and View[2].
            if (!vnl::GetElement(f, vnl_var_view_visible, i).Bool()) continue;
            const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, i);
            const std::string label = "\nView[" + Text(f, vnl::Value(i)) + "]: ";
            text += SizeLine(f, label.c_str(), vnl::Call(f, vnl_fn_camera_get_view_width, camera),
                             vnl::Call(f, vnl_fn_camera_get_view_height, camera));
            text += "\n       x: " + Text(f, vnl::Call(f, vnl_fn_camera_get_view_x, camera));
            text += "\n       y: " + Text(f, vnl::Call(f, vnl_fn_camera_get_view_y, camera));
        }
    }
    return text;
}

// function mouse_x_precise()
RValue* vnl_Script_mouse_x_precise(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_mouse_x_precise", self, other, result, argc, argv);
    // The members are filled by position and neighbours share a type, so a swapped pair would
    // still compile; all five must belong to the same axis.
    return f.Return(Precise(f, {vnl_var_mouse_x, vnl_var_cam_x, vnl_fn_display_get_gui_width,
                                vnl_fn_device_mouse_x_to_gui, game::kViewWidth}));
}

// function mouse_y_precise()
RValue* vnl_Script_mouse_y_precise(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_mouse_y_precise", self, other, result, argc, argv);
    return f.Return(Precise(f, {vnl_var_mouse_y, vnl_var_cam_y, vnl_fn_display_get_gui_height,
                                vnl_fn_device_mouse_y_to_gui, game::kViewHeight}));
}

// function position_between(value, low, high): where value lies from low (0)
// to high (1).
RValue* vnl_Script_position_between(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                     RValue** argv) {
    vnl::ScriptScope f("vnl_Script_position_between", self, other, result, argc, argv);
    const vnl::Value value = f.Arg(0), low = f.Arg(1), high = f.Arg(2);
    // From 10 to 20, the value 15 gives 5 / 10 = 0.5 and 25 gives 1.5, since the answer is not
    // clamped. Equal bounds leave a zero span, whose outcome is RValue_Div's to decide.
    RValue above = RValue_Sub(value.Raw(), low.Raw());
    RValue span = RValue_Sub(high.Raw(), low.Raw());
    RValue quotient = RValue_Div(&above, &span);
    RValue_Free(&above);
    RValue_Free(&span);
    const vnl::Value answer = vnl::Value::Copy(&quotient);
    RValue_Free(&quotient);
    return f.Return(answer);
}

// function display_write_all_specs(x = 5, y = 500): the sizes of the
// display, the window, the GUI, the application surface and every visible
// view, as one text drawn at (x, y).
RValue* vnl_Script_display_write_all_specs(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script_display_write_all_specs", self, other, result, argc, argv);
    vnl::Value x = f.Arg(0), y = f.Arg(1);
    // Each default stands alone, so a caller may give x and leave y out.
    if (x.IsUndefined()) x = vnl::Value(5);
    if (y.IsUndefined()) y = vnl::Value(500);
    f.Line(1);
    const std::string text = game::DisplaySpecsText(f);
    f.Line(3);
    // The text takes the font, colour and alignment set at the time, and the call belongs in a
    // drawing event.
    vnl::Call(f, vnl_fn_draw_text, x, y, text);
    return f.Return();
}

RValue* vnl_GlobalScript_scr_mouse(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_mouse", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_mouse_x_precise, vnl::Method(f, vnl_Script_mouse_x_precise));
    vnl::SetGlobal(vnl_global_mouse_y_precise, vnl::Method(f, vnl_Script_mouse_y_precise));
    return f.Return();
}

RValue* vnl_GlobalScript_scr_macros(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_macros", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_display_write_all_specs, vnl::Method(f, vnl_Script_display_write_all_specs));
    vnl::SetGlobal(vnl_global_position_between, vnl::Method(f, vnl_Script_position_between));
    return f.Return();
}
