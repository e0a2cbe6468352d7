// obj_biome_select_menu's Draw GUI End: the card overlay in GUI pixels and
// the departure. A dimmed backdrop; the three cards sliding in from the lower
// right, each lifted, tilted toward the mouse over a shadow and titled, a
// locked card with its price; while a card is selected, the information
// panel and its button "Отправиться" under the row, sliding in from the
// lower left. A left click on the button while the overlay is more than 0.8
// present stores the card's biome and level room in the globals and leaves
// for the world-generation room through "blizzard". The departure is asked
// for after the frame's GUI pass, so the transition never draws a frame of
// the hub. Marked-up texts go through the text library; every width is
// measured in font 4. Afterwards the alignment is left and top, the colour
// white and the alpha 1.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/hub/biome_select_shared.h"

VNL_GLOBAL(selected_biome);
VNL_GLOBAL(target_room);
VNL_GLOBAL(unlocked_levels);
VNL_VAR(card_current_heights);
VNL_VAR(card_hover_y);
VNL_VAR(card_hover_amount);
VNL_VAR(card_tilt_x);
VNL_VAR(card_tilt_y);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(string);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_text);
VNL_FUNC(draw_primitive_begin);
VNL_FUNC(draw_vertex);
VNL_FUNC(draw_primitive_end);
VNL_FUNC(draw_sprite_pos);

namespace {

constexpr double kDepartReady = 0.8;
constexpr int32_t kBlizzardSteps = 60;
constexpr double kBackdropAlpha = 0.6;
constexpr double kLockedAlpha = 0.45;
constexpr double kUnselectedAlpha = 0.35;
constexpr double kTilt = 22;
constexpr double kSkew = 0.4;
constexpr double kShadowFrom = 0.01;
constexpr double kShadowOffset = 18;
constexpr double kShadowAlpha = 0.4;
constexpr int32_t kTriangleFan = 6;
constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kButton = 32768;
constexpr int32_t kButtonHot = 65280;
constexpr int32_t kLeft = 0, kCentre = 1, kTop = 0, kMiddle = 1;

using biome_select::Real;

double Width(vnl::Frame& f, const std::string& text) { return vnl::Call(f, vnl_fn_string_width, text).Real(); }

void Rectangle(vnl::Frame& f, double x1, double y1, double x2, double y2, bool outline) {
    vnl::Call(f, vnl_fn_draw_rectangle, x1, y1, x2, y2, outline);
}

void Align(vnl::Frame& f, int32_t horizontal, int32_t vertical) {
    vnl::Call(f, vnl_fn_draw_set_halign, horizontal);
    vnl::Call(f, vnl_fn_draw_set_valign, vertical);
}

void Text(vnl::Frame& f, double x, double y, const std::string& text) {
    vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, x, y, text);
}

struct Point {
    double x, y;
};

// One card at its running left edge cx; the corners run clockwise from the
// top left, pulled in by the tilt and skewed by the other axis.
void DrawCard(vnl::Frame& f, int32_t i, double cx, const biome_select::Row& row, bool anySelected) {
    const vnl::Value card = vnl::Index(vnl::Get(f, vnl_var_biomes), i);
    const double w = vnl::Index(vnl::Get(f, vnl_var_card_current_widths), i).Real();
    const double h = vnl::Index(vnl::Get(f, vnl_var_card_current_heights), i).Real();
    const bool unlocked = vnl::Index(vnl::GetGlobal(vnl_global_unlocked_levels), i).Bool();
    const double lift = vnl::Index(vnl::Get(f, vnl_var_card_hover_y), i).Real();
    const double amount = vnl::Index(vnl::Get(f, vnl_var_card_hover_amount), i).Real();
    const double cy = row.baseY + (Real(f, vnl_var_card_height_expanded) - h) / 2 + row.offY + lift;
    double a = unlocked ? 1 : kLockedAlpha;
    if (anySelected && !game::Equal(Real(f, vnl_var_selected_index), i)) a *= kUnselectedAlpha;
    const double tx = vnl::Index(vnl::Get(f, vnl_var_card_tilt_x), i).Real() * kTilt;
    const double ty = vnl::Index(vnl::Get(f, vnl_var_card_tilt_y), i).Real() * kTilt;
    const Point corners[4] = {{cx + tx - kSkew * ty, cy + ty - kSkew * tx},
                              {cx + w - tx - kSkew * ty, cy + ty + kSkew * tx},
                              {cx + w - tx + kSkew * ty, cy + h - ty + kSkew * tx},
                              {cx + tx + kSkew * ty, cy + h - ty - kSkew * tx}};
    f.Line(20);
    if (game::Less(kShadowFrom, amount)) {
        const double g = kShadowOffset * amount;
        vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
        vnl::Call(f, vnl_fn_draw_set_alpha, kShadowAlpha * a * amount);
        vnl::Call(f, vnl_fn_draw_primitive_begin, kTriangleFan);
        for (const Point& p : corners) vnl::Call(f, vnl_fn_draw_vertex, p.x + g, p.y + g);
        vnl::Call(f, vnl_fn_draw_primitive_end);
    }
    f.Line(30);
    vnl::Call(f, vnl_fn_draw_sprite_pos, vnl::Member(card, vnl_var_sprite), 0, corners[0].x, corners[0].y,
              corners[1].x, corners[1].y, corners[2].x, corners[2].y, corners[3].x, corners[3].y, a);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    vnl::Call(f, vnl_fn_draw_set_alpha, a);
    Align(f, kCentre, kTop);
    Text(f, (corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2 + 25,
         game::Drawn("[fnt_main_out][wave]") + vnl::Member(card, vnl_var_name).Text());
    if (!unlocked) {
        f.Line(40);
        const double mx = (corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4;
        const double my = (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4;
        vnl::Call(f, vnl_fn_draw_set_valign, kMiddle);
        Text(f, mx, my, game::Drawn("[fnt_main_out][pulse]Открыть за"));
        const std::string cost = vnl::Call(f, vnl_fn_string, vnl::Member(card, vnl_var_cost)).Text();
        Text(f, mx, my + vnl::Call(f, vnl_fn_string_height, "A").Real() + 10,
             game::Drawn("[fnt_main_out][c_teal][pulse]Пыль: ") + cost);
    }
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
}

// The information panel under the row and its button: the panel is as wide
// as its longer line (measured with its markup) plus the button, less 500;
// the button sits at its right end, centred in height. Answers whether the
// mouse is on the button.
bool DrawPanel(vnl::Frame& f, const vnl::Value& card, const biome_select::Row& row, double mx, double my) {
    const std::string first =
        game::Drawn("[fnt_main_out][c_orange]Ресурсы: [wobble]") + vnl::Member(card, vnl_var_resources).Text();
    const std::string second =
        game::Drawn("[fnt_main_out][rainbow]") + vnl::Member(card, vnl_var_creatures).Text() + game::Drawn(" Души");
    const double lineH = vnl::Call(f, vnl_fn_string_height, "A").Real();
    f.Line(3);
    const double buttonW = std::max(180.0, Width(f, game::Drawn("Отправиться")) + 40);
    const double buttonH = std::max(55.0, lineH + 20);
    const double textW = std::max(Width(f, first), Width(f, second));
    f.Line(6);
    const double panelW = textW + buttonW - 500;
    const double panelH = std::max(150.0, lineH * 2 + 60);
    const double px = (row.guiW - panelW) / 2 - row.offX - 100;
    const double py = row.baseY + Real(f, vnl_var_card_height_expanded) + 25 + row.offY;
    const double px2 = px + panelW, py2 = py + panelH;
    f.Line(9);
    vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
    vnl::Call(f, vnl_fn_draw_set_alpha, 0.85);
    Rectangle(f, px, py, px2, py2, false);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    Rectangle(f, px, py, px2, py2, true);
    f.Line(12);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    Align(f, kLeft, kTop);
    Text(f, px + 30, py + 25, first);
    Text(f, px + 30, py + 25 + lineH + 30, second);
    f.Line(15);
    const double bx = px2 - buttonW - 30;
    const double by = py + (panelH - buttonH) / 2;
    const double bx2 = bx + buttonW, by2 = by + buttonH;
    const bool hot = vnl::Call(f, vnl_fn_point_in_rectangle, mx, my, bx, by, bx2, by2).Bool();
    vnl::Call(f, vnl_fn_draw_set_colour, hot ? kButtonHot : kButton);
    Rectangle(f, bx, by, bx2, by2, false);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    Rectangle(f, bx, by, bx2, by2, true);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    Align(f, kCentre, kMiddle);
    vnl::Call(f, vnl_fn_draw_text, (bx + bx2) / 2, (by + by2) / 2, game::Drawn("Отправиться"));
    return hot;
}

// The selected card, or undefined when the index names none of the cards
// (it is compared as a script number before it indexes the array).
vnl::Value SelectedCard(vnl::Frame& f) {
    const vnl::Value cards = vnl::Get(f, vnl_var_biomes);
    const double index = Real(f, vnl_var_selected_index);
    if (!std::isfinite(index) || index != std::floor(index)) return vnl::Value();
    if (index < 0 || index >= biome_select::Length(f, cards)) return vnl::Value();
    return vnl::Index(cards, int32_t(index));
}

// The departure, when the button was clicked this frame on a present overlay.
void Depart(vnl::Frame& f, const vnl::Value& card, bool onButton) {
    if (!vnl::Call(f, vnl_fn_mouse_check_button_pressed, biome_select::kMouseLeft).Bool() || !onButton ||
        !game::Less(kDepartReady, Real(f, vnl_var_menu_anim))) {
        return;
    }
    f.Line(71);
    biome_select::Play(f, game::snd_depart);
    vnl::SetGlobal(vnl_global_selected_biome, vnl::Member(card, vnl_var_biome_id));
    vnl::SetGlobal(vnl_global_target_room, vnl::Member(card, vnl_var_target_room));
    f.Line(74);
    vnl::Call(f, vnl_self_vnl_Script_room_goto_transition, game::AssetRef(game::AssetType::Room, game::rm_generation),
              "blizzard", kBlizzardSteps);
}

void Restore(vnl::Frame& f) {
    Align(f, kLeft, kTop);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
}

}  // namespace

void vnl_Object_obj_biome_select_menu_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biome_select_menu_Draw_75", self, other);
    if (biome_select::Closed(f)) return;
    f.Line(2);
    const biome_select::Row row = biome_select::LayOutRow(f);
    vnl::Call(f, vnl_fn_draw_set_alpha, kBackdropAlpha * Real(f, vnl_var_menu_anim));
    vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
    Rectangle(f, 0, 0, row.guiW, row.guiH, false);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    biome_select::SetFont(f);
    f.Line(10);
    const double mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0).Real();
    const double my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0).Real();
    const bool anySelected = !game::Equal(Real(f, vnl_var_selected_index), -1);
    const int32_t n = biome_select::Length(f, vnl::Get(f, vnl_var_biomes));
    double cx = row.startX + row.offX;
    for (int32_t i = 0; i < n; ++i) {
        DrawCard(f, i, cx, row, anySelected);
        cx += vnl::Index(vnl::Get(f, vnl_var_card_current_widths), i).Real() + Real(f, vnl_var_card_gap);
    }
    f.Line(40);
    const vnl::Value card = SelectedCard(f);
    if (!card.IsUndefined()) {
        const bool onButton = DrawPanel(f, card, row, mx, my);
        f.Line(70);
        Depart(f, card, onButton);
    }
    f.Line(90);
    Restore(f);
}
