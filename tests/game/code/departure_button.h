// Shared by the tests that leave the hub through the biome cards: the middle
// of the departure button of a selected card on the 1920 by 1080 GUI with the
// overlay fully open, laid out from the card's texts as the overlay lays it
// out.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "game/game_code.h"
#include "runner/vm/authoring.h"

namespace departure_button {

VNL_FUNC(draw_set_font);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_VAR(resources);
VNL_VAR(creatures);

// A text's width in the game's main font.
inline double MainWidth(const std::string& text) {
    vnl::Frame f("departure_button", nullptr, nullptr);
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    return vnl::Call(f, vnl_fn_string_width, text).Real();
}

inline std::pair<double, double> Middle(const vnl::Value& card) {
    vnl::Frame f("departure_button", nullptr, nullptr);
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    const double lineH = vnl::Call(f, vnl_fn_string_height, "A").Real();
    const double buttonW = std::max(180.0, MainWidth("Отправиться") + 40);
    const double textW =
        std::max(MainWidth("[fnt_main_out][c_orange]Ресурсы: [wobble]" + vnl::Member(card, vnl_var_resources).Text()),
                 MainWidth("[fnt_main_out][rainbow]" + vnl::Member(card, vnl_var_creatures).Text() + " Души"));
    const double panelW = textW + buttonW - 500;
    const double panelH = std::max(150.0, lineH * 2 + 60);
    const double px = (1920 - panelW) / 2 - 100;
    const double py = 825;
    // The button is centred in the panel's height.
    return {std::floor(px + panelW - buttonW - 30 + buttonW / 2), std::floor(py + panelH / 2)};
}

}  // namespace departure_button
