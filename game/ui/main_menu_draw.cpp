// The main menu's Draw GUI: the button column, the settings panel with its
// sliders and the delete-save button, and the new-game confirmation, all
// text outlined. It reads the state the Step keeps and changes none of it;
// the panel and the confirmation fade in while sliding 40 pixels right.
#include "game/ui/main_menu.h"

VNL_VAR(has_save);
VNL_VAR(menu_x);
VNL_VAR(menu_y_start);
VNL_VAR(btn_spacing);
VNL_VAR(buttons);
VNL_VAR(hovered_btn);
VNL_VAR(settings_anim);
VNL_VAR(slider_w);
VNL_VAR(slider_h);
VNL_VAR(handle_r);
VNL_VAR(dragging_slider);
VNL_VAR(sliders);
VNL_VAR(hover_delete_btn);
VNL_VAR(warning_anim);
VNL_VAR(hover_warn_yes);
VNL_VAR(hover_warn_no);
VNL_VAR(text);
VNL_VAR(enabled);
VNL_VAR(name);
VNL_VAR(val_ptr);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_circle);
VNL_FUNC(variable_global_get);
VNL_FUNC(round);
VNL_FUNC(string);

namespace {

using namespace game::main_menu;

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kTeal = 0x808000;
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kDarkGrey = 0x404040;
constexpr int32_t kSilver = 0xC0C0C0;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kDarkRed = 0x000080;
constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignTop = 0;
constexpr int32_t kAlignMiddle = 1;
constexpr int32_t kAlignBottom = 2;
constexpr double kSlide = 40;

void Outlined(vnl::Frame& f, double x, double y, const vnl::Value& text, int32_t colour, int32_t outline,
              double alpha, int32_t width) {
    vnl::Call(f, vnl_self_vnl_Script_scr_draw_text_outlined, x, y, text, colour, outline, alpha, width);
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

void DrawButtons(vnl::Frame& f) {
    const vnl::Value buttons = vnl::Get(f, vnl_var_buttons);
    const int32_t count = Count(f, buttons);
    const double hoveredIndex = Real(f, vnl_var_hovered_btn);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value button = vnl::Index(buttons, i);
        const bool hovered = game::Equal(hoveredIndex, i);
        const double x = Real(f, vnl_var_menu_x) + (hovered ? 15 : 0);
        const double y = Real(f, vnl_var_menu_y_start) + i * Real(f, vnl_var_btn_spacing);
        const vnl::Value text = vnl::Member(button, vnl_var_text);
        if (vnl::Member(button, vnl_var_enabled).Bool()) {
            Outlined(f, x, y, text, hovered ? kTeal : kWhite, hovered ? kWhite : kTeal, 1, hovered ? 3 : 2);
        } else {
            Outlined(f, x, y, text, kGrey, kDarkGrey, 0.5, 2);
        }
    }
}

void DrawSettings(vnl::Frame& f) {
    const double a = Real(f, vnl_var_settings_anim);
    const double column = PanelColumn(f);
    const double panelX = Lerp(column - kSlide, column, a);
    const double width = Real(f, vnl_var_slider_w), height = Real(f, vnl_var_slider_h);
    const double radius = Real(f, vnl_var_handle_r);
    const vnl::Value sliders = vnl::Get(f, vnl_var_sliders);
    const int32_t count = Count(f, sliders);
    const double dragged = Real(f, vnl_var_dragging_slider);
    for (int32_t i = 0; i < count; ++i) {
        f.Line(10);
        const vnl::Value slider = vnl::Index(sliders, i);
        const double top = SliderTop(f, i);
        const double v = vnl::Call(f, vnl_fn_variable_global_get, vnl::Member(slider, vnl_var_val_ptr)).Real();
        const double handleX = panelX + v * width;
        const double handleY = top + height / 2;
        f.Line(11);
        vnl::Call(f, vnl_fn_draw_set_valign, kAlignBottom);
        const std::string percent = vnl::Call(f, vnl_fn_string, vnl::Call(f, vnl_fn_round, v * 100)).Text();
        const std::string label = vnl::Member(slider, vnl_var_name).Text() + ": " + percent + "%";
        Outlined(f, panelX, top - 6, label.c_str(), kWhite, kBlack, a, 2);
        vnl::Call(f, vnl_fn_draw_set_valign, kAlignMiddle);
        f.Line(12);
        vnl::Call(f, vnl_fn_draw_set_alpha, a * 0.4);
        vnl::Call(f, vnl_fn_draw_set_colour, kDarkGrey);
        vnl::Call(f, vnl_fn_draw_rectangle, panelX, top, panelX + width, top + height, false);
        vnl::Call(f, vnl_fn_draw_set_alpha, a);
        vnl::Call(f, vnl_fn_draw_set_colour, kTeal);
        vnl::Call(f, vnl_fn_draw_rectangle, panelX, top, handleX, top + height, false);
        vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
        vnl::Call(f, vnl_fn_draw_rectangle, panelX, top, panelX + width, top + height, true);
        f.Line(13);
        vnl::Call(f, vnl_fn_draw_set_colour, game::Equal(dragged, i) ? kWhite : kSilver);
        vnl::Call(f, vnl_fn_draw_circle, handleX, handleY, radius, false);
        vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
        vnl::Call(f, vnl_fn_draw_circle, handleX, handleY, radius, true);
    }
    f.Line(14);
    const bool hover = vnl::Get(f, vnl_var_hover_delete_btn).Bool();
    const bool active = hover && vnl::Get(f, vnl_var_has_save).Bool();
    const double x = panelX + (active ? 10 : 0);
    const double y = DeleteCentre(f);
    if (vnl::Get(f, vnl_var_has_save).Bool()) {
        Outlined(f, x, y, kDeleteText, hover ? kDarkRed : kBlack, hover ? kBlack : kDarkRed, a, active ? 3 : 2);
    } else {
        Outlined(f, x, y, kDeleteText, kGrey, kDarkGrey, a * 0.4, active ? 3 : 2);
    }
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
}

void DrawWarning(vnl::Frame& f) {
    const double a = Real(f, vnl_var_warning_anim);
    const double column = PanelColumn(f);
    const double x = Lerp(column - kSlide, column, a);
    const double top = Real(f, vnl_var_menu_y_start);
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignMiddle);
    f.Line(20);
    Outlined(f, x, top, kWarningText, kYellow, kBlack, a, 2);
    const double row = AnswerCentre(f);
    const bool yes = vnl::Get(f, vnl_var_hover_warn_yes).Bool();
    Outlined(f, x + (yes ? 10 : 0), row, kYesText, yes ? kDarkRed : kWhite, yes ? kWhite : kDarkRed, a, yes ? 3 : 2);
    const bool no = vnl::Get(f, vnl_var_hover_warn_no).Bool();
    Outlined(f, x + kNoOffset + (no ? 10 : 0), row, kNoText, no ? kTeal : kWhite, no ? kWhite : kTeal, a,
             no ? 3 : 2);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
}

}  // namespace

void vnl_Object_obj_main_menu_Draw_64(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_main_menu_Draw_64", self, other);
    vnl::Call(f, vnl_fn_draw_set_font, MenuFont());
    vnl::Call(f, vnl_fn_draw_set_halign, kAlignLeft);
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignMiddle);
    f.Line(1);
    DrawButtons(f);
    f.Line(2);
    if (Real(f, vnl_var_settings_anim) > kVisibleAbove) DrawSettings(f);
    f.Line(3);
    if (Real(f, vnl_var_warning_anim) > kVisibleAbove) DrawWarning(f);
    f.Line(4);
    vnl::Call(f, vnl_fn_draw_set_halign, kAlignLeft);
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignTop);
}
