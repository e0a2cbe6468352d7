// The menus' shared pieces: the mouse, hit boxes, outlined text and the volume slider.
#include "game/ui/menu_widgets.h"

#include <algorithm>
#include <string>

// Holds no state of its own: a slider record carries a label and the name of a global, and the
// volume lives in that global. A menu tests GrabZone when the button goes down and calls Drag
// while it is held; Drag writes the global, and DrawSlider reads it back to place the handle. Both
// menus pass in the bar's geometry, which has to be the same for input and drawing.
VNL_VAR(name);
VNL_VAR(val_ptr);
VNL_FUNC(audio_master_gain);
VNL_FUNC(variable_global_get);
VNL_FUNC(variable_global_set);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_circle);
VNL_FUNC(round);
VNL_FUNC(string);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(mouse_check_button);
VNL_FUNC(mouse_check_button_released);

namespace game::menu {

namespace {

constexpr int32_t kLeftButton = 1;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
// Colours are blue-green-red here: 0x808000 is blue 128, green 128, red 0, which read as RGB would
// be olive.
constexpr int32_t kTeal = 0x808000;
constexpr int32_t kDarkGrey = 0x404040;
constexpr int32_t kSilver = 0xC0C0C0;
constexpr int32_t kAlignMiddle = 1;
constexpr int32_t kAlignBottom = 2;
constexpr double kGrabMargin = 15;
constexpr double kLabelGap = 6;

}  // namespace

Mouse ReadMouse(vnl::Frame& f) {
    return {vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0).Real(), vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0).Real(),
            vnl::Call(f, vnl_fn_mouse_check_button_pressed, kLeftButton).Bool(),
            vnl::Call(f, vnl_fn_mouse_check_button, kLeftButton).Bool(),
            vnl::Call(f, vnl_fn_mouse_check_button_released, kLeftButton).Bool()};
}

bool Box::Holds(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }

void Outlined(vnl::Frame& f, double x, double y, const vnl::Value& text, int32_t colour, int32_t outline,
              double alpha, int32_t thickness) {
    // The script ends with alpha 1 and white as the draw state, so callers set their own colour
    // and alpha again afterwards.
    vnl::Call(f, vnl_self_vnl_Script_scr_draw_text_outlined, x, y, text, colour, outline, alpha, thickness);
}

vnl::Value VolumeSlider(const char* name, const char* global) {
    vnl::Value slider = vnl::Struct();
    vnl::SetMember(slider, vnl_var_name, name);
    // Despite its name this holds the global's name as text, not a pointer.
    vnl::SetMember(slider, vnl_var_val_ptr, global);
    return slider;
}

Box GrabZone(const SliderBar& bar) {
    // The radius is added at the sides because the handle sticks out that far at 0 and at 1. A 320
    // x 14 bar with radius 12 gives a zone of 344 x 44.
    return {bar.left - bar.radius, bar.top - kGrabMargin, bar.left + bar.width + bar.radius,
            bar.top + bar.height + kGrabMargin};
}

void Drag(vnl::Frame& f, const vnl::Value& slider, const SliderBar& bar, double mouseX) {
    // For a bar at 100 that is 320 wide, mouse x 260 gives 0.5 and 500 gives 1. The clamp also
    // covers presses in the zone's side margins. The width must not be 0.
    const double value = std::clamp((mouseX - bar.left) / bar.width, 0.0, 1.0);
    const vnl::Value global = vnl::Member(slider, vnl_var_val_ptr);
    vnl::Call(f, vnl_fn_variable_global_set, global, value);
    // The master gain is engine state that has to be pushed; the music volume needs no such call,
    // as the music controller reads its global every step.
    if (global.Text() == "master_volume") vnl::Call(f, vnl_fn_audio_master_gain, value);
}

void DrawSlider(vnl::Frame& f, const vnl::Value& slider, const SliderBar& bar, bool dragged, double a) {
    const double left = bar.left, top = bar.top, right = bar.left + bar.width, bottom = bar.top + bar.height;
    const double v = vnl::Call(f, vnl_fn_variable_global_get, vnl::Member(slider, vnl_var_val_ptr)).Real();
    const double handleX = left + v * bar.width;
    const double handleY = top + bar.height / 2;
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignBottom);
    // Rounded for the label only, so a stored 0.704 shows as 70%.
    const std::string percent = vnl::Call(f, vnl_fn_string, vnl::Call(f, vnl_fn_round, v * 100)).Text();
    const std::string label = vnl::Member(slider, vnl_var_name).Text() + ": " + percent + "%";
    Outlined(f, left, top - kLabelGap, label, kWhite, kBlack, a, 2);
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignMiddle);
    // Set again because Outlined left alpha at 1; the track is fainter than the rest, at 40% of a.
    vnl::Call(f, vnl_fn_draw_set_alpha, a * 0.4);
    vnl::Call(f, vnl_fn_draw_set_colour, kDarkGrey);
    vnl::Call(f, vnl_fn_draw_rectangle, left, top, right, bottom, false);
    vnl::Call(f, vnl_fn_draw_set_alpha, a);
    vnl::Call(f, vnl_fn_draw_set_colour, kTeal);
    vnl::Call(f, vnl_fn_draw_rectangle, left, top, handleX, bottom, false);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    // The frame comes after the track and the fill so that neither covers it, and the handle after
    // the frame for the same reason.
    vnl::Call(f, vnl_fn_draw_rectangle, left, top, right, bottom, true);
    vnl::Call(f, vnl_fn_draw_set_colour, dragged ? kWhite : kSilver);
    vnl::Call(f, vnl_fn_draw_circle, handleX, handleY, bar.radius, false);
    vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
    vnl::Call(f, vnl_fn_draw_circle, handleX, handleY, bar.radius, true);
}

}  // namespace game::menu
