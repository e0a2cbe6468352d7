// The pause menu's Draw GUI: while the game is paused, a dimming layer, the
// title, the button column with its hover look, the settings panel sliding
// 30 pixels in from the right as it fades in, and the confirmation over a
// second dimming. It reads the state the Step keeps and changes none of it;
// every text is outlined, which leaves the colour white and the alpha 1.
#include <string>

#include "game/ui/pause_menu.h"

VNL_GLOBAL(pause);
VNL_VAR(menu_x);
VNL_VAR(buttons);
VNL_VAR(hovered_btn);
VNL_VAR(confirm_action);
VNL_VAR(settings_anim);
VNL_VAR(sliders);
VNL_VAR(dragging_slider);
VNL_VAR(text);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_rectangle);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);

namespace {

using namespace game::pause_menu;
using game::menu::Outlined;

// Colour constants follow the runtime's blue-green-red byte order, with red in the lowest byte, so
// 0x808000 is half blue, half green and no red.
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kTeal = 0x808000;
constexpr int32_t kAlignLeft = 0;
constexpr int32_t kAlignCentre = 1;
constexpr int32_t kAlignTop = 0;
constexpr int32_t kAlignMiddle = 1;
constexpr double kSlide = 30;
constexpr double kHoverRise = 4;

// Alpha and colour are global draw state, so Dim puts the alpha back to 1 after its filled
// rectangle; otherwise the texts drawn next would inherit the layer's transparency.
void Dim(vnl::Frame& f, double alpha) {
    vnl::Call(f, vnl_fn_draw_set_alpha, alpha);
    vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
    vnl::Call(f, vnl_fn_draw_rectangle, 0, 0, kGuiWidth, kGuiHeight, false);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
}

void DrawButtons(vnl::Frame& f) {
    const vnl::Value buttons = vnl::Get(f, vnl_var_buttons);
    const int32_t count = Count(f, buttons);
    const double hoveredIndex = Real(f, vnl_var_hovered_btn);
    // A non-empty confirm_action means the question is open. The hover look is then withheld from
    // every button, so the column stays plain beneath the second dimming.
    const bool confirming = !vnl::Get(f, vnl_var_confirm_action).Text().empty();
    const double x = Real(f, vnl_var_menu_x);
    for (int32_t i = 0; i < count; ++i) {
        const bool hovered = !confirming && game::Equal(hoveredIndex, i);
        const vnl::Value text = vnl::Member(vnl::Index(buttons, i), vnl_var_text);
        // GUI y grows downwards, so subtracting the rise lifts the hovered button by 4 pixels.
        const double y = ButtonCentre(f, i) - (hovered ? kHoverRise : 0);
        Outlined(f, x, y, text, hovered ? kTeal : kWhite, hovered ? kWhite : kTeal, 1, hovered ? 3 : 2);
    }
}

void DrawSettings(vnl::Frame& f) {
    const double a = Real(f, vnl_var_settings_anim);
    const double column = PanelColumn(f);
    const double start = column + kSlide;
    // Blends from start to column as a goes from 0 to 1: with column at 600, a of 0 gives 630, 0.5
    // gives 615 and 1 gives 600.
    const double panelX = start + (column - start) * a;
    const vnl::Value sliders = vnl::Get(f, vnl_var_sliders);
    const int32_t count = Count(f, sliders);
    const double dragged = Real(f, vnl_var_dragging_slider);
    // Only the horizontal alignment changes here; the vertical one stays at the middle, as the
    // Draw event set it.
    vnl::Call(f, vnl_fn_draw_set_halign, kAlignLeft);
    for (int32_t i = 0; i < count; ++i) {
        f.Line(10);
        game::menu::DrawSlider(f, vnl::Index(sliders, i), Bar(f, i, panelX), game::Equal(dragged, i), a);
    }
    vnl::Call(f, vnl_fn_draw_set_alpha, 1.0);
}

void DrawConfirmation(vnl::Frame& f, const std::string& action) {
    Dim(f, 0.7);
    vnl::Call(f, vnl_fn_draw_set_halign, kAlignCentre);
    // Both alignments are set again because DrawSettings, when it ran, left the horizontal one at
    // left.
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignMiddle);
    const double x = Real(f, vnl_var_menu_x);
    f.Line(20);
    Outlined(f, x, kQuestionRow, action == "main_menu" ? game::Drawn("ТОЧНО?") : game::Drawn("УВЕРЕНЫ?"), kWhite,
             kBlack, 1, 3);
    f.Line(21);
    // The pointer is read in GUI coordinates, the same space the answer boxes are laid out in.
    const double mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0).Real();
    const double my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0).Real();
    const bool yes = YesBox(f).Holds(mx, my);
    const bool no = NoBox(f).Holds(mx, my);
    // The middle of an answer box: (20 + 140) / 2 = 80, so with menu_x at 960 the two words are
    // centred on 880 and 1040.
    const double answerX = (kAnswerNear + kAnswerFar) / 2;
    Outlined(f, x - answerX, kAnswerRow, kYesText, yes ? kTeal : kWhite, kBlack, 1, yes ? 3 : 2);
    Outlined(f, x + answerX, kAnswerRow, kNoText, no ? kTeal : kWhite, kBlack, 1, no ? 3 : 2);
}

}  // namespace

// The order of the calls is the layering: the confirmation comes last so that its own dimming
// covers the title, the buttons and the settings panel.
void vnl_Object_obj_pause_Draw_64(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pause_Draw_64", self, other);
    if (!vnl::GetGlobal(vnl_global_pause).Bool()) return;
    f.Line(1);
    Dim(f, 0.65);
    f.Line(2);
    vnl::Call(f, vnl_fn_draw_set_font, MenuFont());
    vnl::Call(f, vnl_fn_draw_set_halign, kAlignCentre);
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignMiddle);
    f.Line(3);
    Outlined(f, Real(f, vnl_var_menu_x), kTitleRow, game::Drawn("ПАУЗА"), kWhite, kTeal, 1, 4);
    f.Line(4);
    DrawButtons(f);
    f.Line(5);
    // The panel is skipped once its fade is at or below 0.01, where it would be practically
    // invisible.
    if (game::Less(kVisibleAbove, Real(f, vnl_var_settings_anim))) DrawSettings(f);
    f.Line(6);
    const std::string action = vnl::Get(f, vnl_var_confirm_action).Text();
    if (!action.empty()) DrawConfirmation(f, action);
    f.Line(7);
    // Alignment outlives this event, so it goes back to left and top for whatever draws next.
    vnl::Call(f, vnl_fn_draw_set_halign, kAlignLeft);
    vnl::Call(f, vnl_fn_draw_set_valign, kAlignTop);
}
