// What the biome menu's Step (biome_select.cpp) and its Draw GUI End
// (biome_select_gui.cpp) share: the card records' fields, the menu's
// variables and the card row's layout in GUI pixels, which both compute the
// same way from the cards' current widths and the overlay's presence.
#pragma once

#include "game/player/player_shared.h"

VNL_VAR(name);
VNL_VAR(sprite);
VNL_VAR(resources);
VNL_VAR(creatures);
VNL_VAR(target_room);
VNL_VAR(biome_id);
VNL_VAR(cost);
VNL_VAR(biomes);
VNL_VAR(is_open);
VNL_VAR(menu_anim);
VNL_VAR(selected_index);
VNL_VAR(card_current_widths);
VNL_VAR(card_height_expanded);
VNL_VAR(card_gap);
VNL_GLOBAL(sfx_volume);
VNL_FUNC(array_length);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(draw_set_font);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(point_in_rectangle);
VNL_FUNC(audio_play_sound);

namespace biome_select {

constexpr int32_t kMouseLeft = 1;
constexpr double kSoundPriority = 1;

inline double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

inline int32_t Length(vnl::Frame& f, const vnl::Value& array) {
    return vnl::Call(f, vnl_fn_array_length, array).Int();
}

// Plays a menu sound at the effects' volume.
inline void Play(vnl::Frame& f, int32_t sound) {
    vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(sound), kSoundPriority, false,
              vnl::GetGlobal(vnl_global_sfx_volume));
}

// The overlay's font, in which every width of the menu is measured.
inline void SetFont(vnl::Frame& f) {
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
}

// The card row: the GUI's size, the row's left edge at rest, the top of the
// row's reserved band, and how far the whole row is pushed out to the lower
// right while the overlay is not fully present.
struct Row {
    double guiW, guiH;
    double startX, baseY;
    double offX, offY;
};

inline Row LayOutRow(vnl::Frame& f) {
    Row row{};
    row.guiW = vnl::Call(f, vnl_fn_display_get_gui_width).Real();
    row.guiH = vnl::Call(f, vnl_fn_display_get_gui_height).Real();
    const vnl::Value widths = vnl::Get(f, vnl_var_card_current_widths);
    const int32_t n = Length(f, vnl::Get(f, vnl_var_biomes));
    double total = 0;
    for (int32_t i = 0; i < n; ++i) total += vnl::Index(widths, i).Real();
    total += (n - 1) * Real(f, vnl_var_card_gap);
    row.startX = (row.guiW - total) / 2;
    row.baseY = (row.guiH - Real(f, vnl_var_card_height_expanded) - 180) / 2;
    const double hidden = 1 - Real(f, vnl_var_menu_anim);
    row.offX = hidden * (row.guiW - row.startX + 100);
    row.offY = hidden * (row.guiH - row.baseY + 100);
    return row;
}

// The overlay draws and updates nothing while it is closed and faded out.
inline bool Closed(vnl::Frame& f) {
    return game::Less(Real(f, vnl_var_menu_anim), 0.01) && !vnl::Get(f, vnl_var_is_open).Bool();
}

}  // namespace biome_select
