// obj_biome_select_menu's Draw GUI End: the overlay's layout in GUI pixels
// and the departure. While a card is selected, the information panel and its
// button "Отправиться" lie under the card row; a left click on the button
// while the overlay is more than 0.8 present stores the card's biome and
// level room in the globals and leaves for the world-generation room through
// "blizzard". The departure is asked for after the frame's GUI pass, so the
// transition never draws a frame of the hub.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/hub/biome_select_shared.h"

VNL_GLOBAL(selected_biome);
VNL_GLOBAL(target_room);
VNL_FUNC(string_width);
VNL_FUNC(string_height);

namespace {

constexpr double kDepartReady = 0.8;
constexpr int32_t kBlizzardSteps = 60;

using biome_select::Real;

double Width(vnl::Frame& f, const std::string& text) { return vnl::Call(f, vnl_fn_string_width, text).Real(); }

// The departure button's rectangle for the selected card.
struct Button {
    double x1, y1, x2, y2;
};

// The panel under the row and its button, as the overlay lays them out: the
// panel is as wide as its longer line (measured with its markup) plus the
// button, less 500; the button sits at its right end, centred in height.
Button LayOutPanel(vnl::Frame& f, const vnl::Value& card, const biome_select::Row& row) {
    const std::string first =
        "[fnt_main_out][c_orange]Ресурсы: [wobble]" + vnl::Member(card, vnl_var_resources).Text();
    const std::string second = "[fnt_main_out][rainbow]" + vnl::Member(card, vnl_var_creatures).Text() + " Души";
    const double lineH = vnl::Call(f, vnl_fn_string_height, "A").Real();
    f.Line(3);
    const double buttonW = std::max(180.0, Width(f, "Отправиться") + 40);
    const double buttonH = std::max(55.0, lineH + 20);
    const double textW = std::max(Width(f, first), Width(f, second));
    f.Line(6);
    const double panelW = textW + buttonW - 500;
    const double panelH = std::max(150.0, lineH * 2 + 60);
    const double px = (row.guiW - panelW) / 2 - row.offX - 100;
    const double py = row.baseY + Real(f, vnl_var_card_height_expanded) + 25 + row.offY;
    f.Line(10);
    const double bx = px + panelW - buttonW - 30;
    const double by = py + (panelH - buttonH) / 2;
    return {bx, by, bx + buttonW, by + buttonH};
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

}  // namespace

void vnl_Object_obj_biome_select_menu_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_biome_select_menu_Draw_75", self, other);
    if (biome_select::Closed(f)) return;
    f.Line(2);
    const biome_select::Row row = biome_select::LayOutRow(f);
    biome_select::SetFont(f);
    f.Line(40);
    const vnl::Value card = SelectedCard(f);
    if (card.IsUndefined()) return;
    const Button button = LayOutPanel(f, card, row);
    const double mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0).Real();
    const double my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0).Real();
    const bool onButton =
        vnl::Call(f, vnl_fn_point_in_rectangle, mx, my, button.x1, button.y1, button.x2, button.y2).Bool();
    f.Line(70);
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
