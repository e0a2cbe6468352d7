// The main menu's Draw GUI: the button column, the settings panel with its
// sliders and the delete-save button, and the new-game confirmation, all
// text outlined. It reads the state the Step keeps and changes none of it;
// the panel and the confirmation fade in while sliding 40 pixels right.
#include "game/transition/transition_draw.h"
#include "game/ui/main_menu.h"

// Draws the menu from the variables that Step maintains, using the same position helpers as the
// hit tests. The event sets font and alignment, then paints the buttons, the settings and the
// confirmation in that order, leaving out a panel that has all but faded. Each panel's anim value
// serves both as its opacity and as its progress along the slide. Alignment is put back to left
// and top on both ways out.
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
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);

namespace {

using namespace game::main_menu;
using game::menu::Outlined;

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kTeal = 0x808000;
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kDarkGrey = 0x404040;
// Colours hold blue, green and red from the high byte to the low one, so 0x00FFFF is full green
// and red, and 0x000080 is a half-bright red.
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kDarkRed = 0x000080;
constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignTop = 0;
constexpr int32_t kAlignMiddle = 1;
constexpr double kSlide = 40;

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

void DrawButtons(vnl::Frame& f) {
    const vnl::Value buttons = vnl::Get(f, vnl_var_buttons);
    const int32_t count = Count(f, buttons);
    const double hoveredIndex = Real(f, vnl_var_hovered_btn);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value button = vnl::Index(buttons, i);
        const bool hovered = game::Equal(hoveredIndex, i);
        // The shift of 15 equals the padding on the right of the hit box, so the moved text still
        // ends inside it and the hover does not flicker.
        const double x = Real(f, vnl_var_menu_x) + (hovered ? 15 : 0);
        const double y = Real(f, vnl_var_menu_y_start) + i * Real(f, vnl_var_btn_spacing);
        const vnl::Value text = vnl::Member(button, vnl_var_text);
        if (vnl::Member(button, vnl_var_enabled).Bool()) {
            // Hovering swaps the two colours and raises the last argument from 2 to 3.
            Outlined(f, x, y, text, hovered ? kTeal : kWhite, hovered ? kWhite : kTeal, 1, hovered ? 3 : 2);
        } else {
            // A disabled button has one fixed look, since Step never makes it the hovered one.
            Outlined(f, x, y, text, kGrey, kDarkGrey, 0.5, 2);
        }
    }
}

void DrawSettings(vnl::Frame& f) {
    const double a = Real(f, vnl_var_settings_anim);
    const double column = PanelColumn(f);
    // Starts 40 pixels left of the final column: with the column at 680 and a at 0.5 the panel is
    // drawn at 660, while its hit boxes stay at 680.
    const double panelX = Lerp(column - kSlide, column, a);
    const double width = Real(f, vnl_var_slider_w), height = Real(f, vnl_var_slider_h);
    const double radius = Real(f, vnl_var_handle_r);
    const vnl::Value sliders = vnl::Get(f, vnl_var_sliders);
    const int32_t count = Count(f, sliders);
    const double dragged = Real(f, vnl_var_dragging_slider);
    for (int32_t i = 0; i < count; ++i) {
        f.Line(10);
        game::menu::DrawSlider(f, vnl::Index(sliders, i), {panelX, SliderTop(f, i), width, height, radius},
                               game::Equal(dragged, i), a);
    }
    f.Line(14);
    const bool hover = vnl::Get(f, vnl_var_hover_delete_btn).Bool();
    // The shift and the heavier last argument need a save as well as the cursor, so without a save
    // the button does not respond to hovering.
    const bool active = hover && vnl::Get(f, vnl_var_has_save).Bool();
    const double x = panelX + (active ? 10 : 0);
    const double y = DeleteCentre(f);
    if (vnl::Get(f, vnl_var_has_save).Bool()) {
        Outlined(f, x, y, kDeleteText, hover ? kDarkRed : kBlack, hover ? kBlack : kDarkRed, a, active ? 3 : 2);
    } else {
        // Dimmed to 40% of the panel's opacity, so it still fades together with the panel.
        Outlined(f, x, y, kDeleteText, kGrey, kDarkGrey, a * 0.4, active ? 3 : 2);
    }
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
}

void DrawWarning(vnl::Frame& f) {
    const double a = Real(f, vnl_var_warning_anim);
    const double column = PanelColumn(f);
    const double x = Lerp(column - kSlide, column, a);
    const double top = Real(f, vnl_var_menu_y_start);
    // With middle alignment y is the centre of the text, which is what AnswerCentre returns and
    // the hit boxes are built around.
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignMiddle);
    f.Line(20);
    Outlined(f, x, top, kWarningText, kYellow, kBlack, a, 2);
    const double row = AnswerCentre(f);
    const bool yes = vnl::Get(f, vnl_var_hover_warn_yes).Bool();
    // The question stands at 420 and the answers at 520. A hovered answer moves 10 pixels, less
    // than the 15 of padding in its hit box.
    Outlined(f, x + (yes ? 10 : 0), row, kYesText, yes ? kDarkRed : kWhite, yes ? kWhite : kDarkRed, a, yes ? 3 : 2);
    const bool no = vnl::Get(f, vnl_var_hover_warn_no).Bool();
    Outlined(f, x + kNoOffset + (no ? 10 : 0), row, kNoText, no ? kTeal : kWhite, no ? kWhite : kTeal, a,
             no ? 3 : 2);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
}

}  // namespace

void vnl_Object_obj_main_menu_Draw_64(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_main_menu_Draw_64", self, other);
    // The same font that Step measures with; a different one here would make the texts and their
    // hit boxes disagree.
    vnl::Call(f, vnl_fn_draw_set_font, MenuFont());
    vnl::Call(f, vnl_fn_draw_set_halign, kAlignLeft);
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignMiddle);
    // Under a transition about to cover the window nothing drawn here could
    // be seen (the transition's live picture runs this event again): only
    // the draw state is left as the drawing leaves it. Every outlined text
    // ends in white at alpha 1, and each part drawn has at least one.
    if (game::TransitionCoversWindow(f)) {
        // These conditions repeat the ones under which something is drawn below, so alpha and
        // colour are touched only when the real drawing would touch them. A change to either side
        // has to be made in both.
        if (Count(f, vnl::Get(f, vnl_var_buttons)) > 0 || Real(f, vnl_var_settings_anim) > kVisibleAbove ||
            Real(f, vnl_var_warning_anim) > kVisibleAbove) {
            vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
            vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
        }
        vnl::Call(f, vnl_fn_draw_set_valign, kAlignTop);
        return;
    }
    f.Line(1);
    DrawButtons(f);
    f.Line(2);
    // Each panel has its own fade, so while one replaces the other both are drawn for a time, the
    // confirmation on top. A closing panel passes 0.01 after about 36 steps.
    if (Real(f, vnl_var_settings_anim) > kVisibleAbove) DrawSettings(f);
    f.Line(3);
    if (Real(f, vnl_var_warning_anim) > kVisibleAbove) DrawWarning(f);
    f.Line(4);
    // Alignment is shared draw state; without this, text drawn later by others would inherit the
    // middle alignment.
    vnl::Call(f, vnl_fn_draw_set_halign, kAlignLeft);
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignTop);
}
