// The flight relic's Draw GUI End: beside its smoothed GUI anchor, the two
// pulsing prompts through the text library while it is "idle", nothing while
// it assembles, and once "active" the upgrade panel (background, title,
// description, one button per upgrade with its label and its price or
// "MAX"), only from the frame after each layout. Also what the Step shares:
// the zone, the panel's place and its buttons' rectangles.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/player/player_shared.h"
#include "game/relics/fly_relic.h"

// Draws the relic's overlay from instance variables alone and writes none of them back, so
// positions, sizes and button corners must be in place before it runs. The draw event passes two
// gates, the player's zone and a placed anchor, then picks a branch by state. Panel and Button
// turn the stored layout into GUI rectangles. Font, alignment, colour and alpha are engine-wide
// draw state that carries over from call to call, so the order of the setters matters throughout.
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(interact_radius);
VNL_VAR(state);
VNL_VAR(hold_timer);
VNL_VAR(hold_time_required);
VNL_VAR(gold_required);
VNL_VAR(ui_smooth_x);
VNL_VAR(ui_smooth_y);
VNL_VAR(tooltip_offset_x);
VNL_VAR(tooltip_offset_y);
VNL_VAR(ui_dirty);
VNL_VAR(ui_font);
VNL_VAR(ui_bg_sprite);
VNL_VAR(c_gold);
VNL_VAR(ui_title_str);
VNL_VAR(ui_desc_str);
VNL_VAR(ui_menu_w);
VNL_VAR(ui_menu_h);
VNL_VAR(ui_btn_w);
VNL_VAR(ui_btn_h);
VNL_VAR(ui_btn_coords);
VNL_VAR(ui_upg_strings);
VNL_VAR(upgrades_data);
VNL_VAR(max_upgrade_lvl);
VNL_VAR(icon_shard);
VNL_VAR(base_cost);
VNL_VAR(cost_add);
VNL_VAR(get_lvl);
VNL_FUNC(instance_exists);
VNL_FUNC(point_distance);
VNL_FUNC(array_length);
VNL_FUNC(string);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_sprite);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_text_colour);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);

namespace game::fly_relic {

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

int32_t Count(vnl::Frame& f, const vnl::Value& array) { return vnl::Call(f, vnl_fn_array_length, array).Int(); }

// The existence test comes before any read of the player's position, so with no player the answer
// is false and the distance is not computed.
bool PlayerInZone(vnl::Frame& f) {
    const vnl::Value player = game::ObjectRef(game::obj_player);
    if (!vnl::Call(f, vnl_fn_instance_exists, player).Bool()) return false;
    const double distance = vnl::Call(f, vnl_fn_point_distance, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                                      vnl::GetOn(f, player, vnl_var_x), vnl::GetOn(f, player, vnl_var_y))
                                .Real();
    return game::LessEqual(distance, Real(f, vnl_var_interact_radius));
}

// Both edges count: a rectangle with left 10 and width 20 holds x from 10 through 30. Two
// rectangles that touch therefore both hold a point on their shared edge.
bool Rect::Holds(double px, double py) const {
    return px >= left && px <= left + width && py >= top && py <= top + height;
}

// The anchor fixes the panel's left edge and its vertical middle. With a smoothed y of 200, an
// offset of -140 and a height of 80, the top is 200 - 140 - 40 = 20. The size is whatever the last
// layout stored.
Rect Panel(vnl::Frame& f) {
    const double menuH = Real(f, vnl_var_ui_menu_h);
    return {Real(f, vnl_var_ui_smooth_x) + Real(f, vnl_var_tooltip_offset_x),
            Real(f, vnl_var_ui_smooth_y) + Real(f, vnl_var_tooltip_offset_y) - menuH / 2, Real(f, vnl_var_ui_menu_w),
            menuH};
}

// Stored corners are relative to the panel, so the buttons follow it as the anchor moves: corner
// [16, 90] in a panel at (300, 20) gives (316, 110). All buttons share one size. On false the
// output rectangle is left untouched.
bool Button(vnl::Frame& f, const Rect& panel, int32_t i, Rect* button) {
    const vnl::Value coords = vnl::Get(f, vnl_var_ui_btn_coords);
    if (i < 0 || i >= Count(f, coords)) return false;
    const vnl::Value corner = vnl::Index(coords, i);
    // An entry without both coordinates counts as missing, which keeps the two reads below within
    // the array.
    if (Count(f, corner) < 2) return false;
    *button = {panel.left + vnl::Index(corner, 0).Real(), panel.top + vnl::Index(corner, 1).Real(),
               Real(f, vnl_var_ui_btn_w), Real(f, vnl_var_ui_btn_h)};
    return true;
}

vnl::Value HoldLine(vnl::Frame& f, double holdTimer, double holdRequired) {
    // Returning here also keeps a zero count away from the division, which needs a nonzero
    // holdRequired.
    if (game::LessEqual(holdTimer, 0)) return vnl::Value(game::Drawn("[pulse]E"));
    // Rounding down keeps 100 for a finished hold: 59 of 60 steps is 98.33 and shows 98.
    const double percent = std::floor(holdTimer / holdRequired * 100);
    return vnl::Value(
        (game::Drawn("[pulse] E ") + vnl::Call(f, vnl_fn_string, percent).Text() + game::Drawn("[pulse]%")).c_str());
}

vnl::Value PriceLine(vnl::Frame& f, double price) {
    return vnl::Value(
        (game::Drawn("[pulse][spr_gui_icon_shard_1] ") + vnl::Call(f, vnl_fn_string, price).Text()).c_str());
}

}  // namespace game::fly_relic

namespace {

using game::fly_relic::Real;
using game::fly_relic::Rect;

// The engine's colours are ordered blue, green, red from the high byte down. kYellow is thus full
// green and red, and kOrange is blue 64, green 160, red 255.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kOrange = 0x40A0FF;
constexpr int32_t kSilver = 0xC0C0C0;
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kDarkGrey = 0x404040;
constexpr int32_t kNavy = 0x800000;
// These are the engine's own numbers for its text alignment constants.
constexpr int32_t kLeft = 0, kCentre = 1, kRight = 2;
constexpr int32_t kTop = 0, kMiddle = 1;

// The engine takes the corner colours clockwise from the top left, so this order gives a vertical
// blend. Alignment is not set here; the caller must have set it.
void Gradient(vnl::Frame& f, double x, double y, const vnl::Value& text, int32_t top, int32_t bottom) {
    vnl::Call(f, vnl_fn_draw_text_colour, x, y, text, top, top, bottom, bottom, 1);
}

void Prompts(vnl::Frame& f, double ax, double ay) {
    f.Line(10);
    vnl::Call(f, vnl_fn_draw_set_font, vnl::Get(f, vnl_var_ui_font));
    const vnl::Value hold = game::fly_relic::HoldLine(f, Real(f, vnl_var_hold_timer), Real(f, vnl_var_hold_time_required));
    const vnl::Value price = game::fly_relic::PriceLine(f, Real(f, vnl_var_gold_required));
    f.Line(14);
    // GUI y grows downward, so the hold prompt sits 25 pixels above the anchor and the price 25
    // below it.
    vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, ax, ay - 25, hold);
    vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, ax, ay + 25, price);
}

void Background(vnl::Frame& f, const Rect& panel) {
    f.Line(22);
    const vnl::Value sprite = vnl::Get(f, vnl_var_ui_bg_sprite);
    // Without a background sprite the panel falls back to a translucent black fill with a gold
    // outline.
    if (vnl::Call(f, vnl_fn_sprite_exists, sprite).Bool()) {
        vnl::Call(f, vnl_fn_draw_sprite_stretched, sprite, 0, panel.left, panel.top, panel.width, panel.height);
        return;
    }
    f.Line(25);
    vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
    vnl::Call(f, vnl_fn_draw_set_alpha, 0.85);
    vnl::Call(f, vnl_fn_draw_rectangle, panel.left, panel.top, panel.left + panel.width, panel.top + panel.height,
              false);
    vnl::Call(f, vnl_fn_draw_set_colour, vnl::Get(f, vnl_var_c_gold));
    // Alpha stays in force until changed, so it goes back to 1 here; otherwise the outline and the
    // button rectangles drawn later would be translucent too.
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    vnl::Call(f, vnl_fn_draw_rectangle, panel.left, panel.top, panel.left + panel.width, panel.top + panel.height,
              true);
}

void UpgradeButton(vnl::Frame& f, const vnl::Value& upgrade, const vnl::Value& label, const Rect& button, double mx,
                   double my) {
    f.Line(40);
    const double level = vnl::CallMethod(f, vnl::Member(upgrade, vnl_var_get_lvl)).Real();
    // A level beyond the maximum also counts as maxed.
    const bool atMax = game::LessEqual(Real(f, vnl_var_max_upgrade_lvl), level);
    // The price grows linearly with the level owned: base 5, add 3 and level 2 give 5 + 2 * 3 =
    // 11.
    const double price =
        vnl::Member(upgrade, vnl_var_base_cost).Real() + level * vnl::Member(upgrade, vnl_var_cost_add).Real();
    const bool hovered = button.Holds(mx, my);
    const double right = button.left + button.width, bottom = button.top + button.height;
    // Being maxed outranks hovering for the fill, while the border below still turns yellow under
    // the mouse.
    vnl::Call(f, vnl_fn_draw_set_colour, atMax ? kDarkGrey : hovered ? kNavy : kBlack);
    vnl::Call(f, vnl_fn_draw_rectangle, button.left, button.top, right, bottom, false);
    vnl::Call(f, vnl_fn_draw_set_colour, hovered ? kYellow : kGrey);
    vnl::Call(f, vnl_fn_draw_rectangle, button.left, button.top, right, bottom, true);
    f.Line(50);
    const double cy = button.top + button.height / 2;
    vnl::Call(f, vnl_fn_draw_set_halign, kLeft);
    vnl::Call(f, vnl_fn_draw_set_valign, kMiddle);
    vnl::Call(f, vnl_fn_draw_text_colour, button.left + 30, cy, label, kWhite, kWhite, kWhite, kWhite, 1);
    const double rx = right - 30;
    vnl::Call(f, vnl_fn_draw_set_halign, kRight);
    vnl::Call(f, vnl_fn_draw_set_valign, kMiddle);
    if (atMax) {
        Gradient(f, rx, cy, game::Drawn("MAX"), kYellow, kOrange);
        return;
    }
    f.Line(60);
    const vnl::Value priceText = vnl::Call(f, vnl_fn_string, price);
    // The width is measured in the font DrawPanel has set, the same one the price is drawn in.
    const double tw = vnl::Call(f, vnl_fn_string_width, priceText).Real();
    const vnl::Value icon = vnl::Get(f, vnl_var_icon_shard);
    const bool iconExists = vnl::Call(f, vnl_fn_sprite_exists, icon).Bool();
    const double iw = iconExists ? vnl::Call(f, vnl_fn_sprite_get_width, icon).Real() : 12;
    const double ih = iconExists ? vnl::Call(f, vnl_fn_sprite_get_height, icon).Real() : 12;
    Gradient(f, rx, cy, priceText, kYellow, kOrange);
    // The icon goes left of the right-aligned price with a 4 pixel gap: with rx 270, a text width
    // of 20 and an icon width of 16 it starts at 230 and ends at 246, and the text begins at 250.
    if (iconExists) vnl::Call(f, vnl_fn_draw_sprite, icon, 0, rx - tw - 4 - iw, cy - ih / 2);
}

void DrawPanel(vnl::Frame& f) {
    f.Line(20);
    // The font must be set before anything is measured, since string_height and string_width use
    // the current one.
    vnl::Call(f, vnl_fn_draw_set_font, vnl::Get(f, vnl_var_ui_font));
    const Rect panel = game::fly_relic::Panel(f);
    Background(f, panel);
    f.Line(30);
    vnl::Call(f, vnl_fn_draw_set_halign, kCentre);
    vnl::Call(f, vnl_fn_draw_set_valign, kTop);
    const double cx = panel.left + panel.width / 2;
    const vnl::Value title = vnl::Get(f, vnl_var_ui_title_str);
    // The title's measured height places the description: for a panel top of 100 and a height of
    // 20, the title starts at 116 and the description at 142.
    const double th = vnl::Call(f, vnl_fn_string_height, title).Real();
    Gradient(f, cx, panel.top + 16, title, kYellow, kOrange);
    Gradient(f, cx, panel.top + 16 + th + 6, vnl::Get(f, vnl_var_ui_desc_str), kSilver, kWhite);
    f.Line(35);
    // The mouse is read in GUI coordinates, the space the rectangles are in, and once, so every
    // button tests the same point.
    const double mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0).Real();
    const double my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0).Real();
    const vnl::Value upgrades = vnl::Get(f, vnl_var_upgrades_data);
    const vnl::Value labels = vnl::Get(f, vnl_var_ui_upg_strings);
    // Only indices present in both lists are drawn, so neither is read past its end.
    const int32_t n = std::min(game::fly_relic::Count(f, upgrades), game::fly_relic::Count(f, labels));
    for (int32_t i = 0; i < n; ++i) {
        Rect button{};
        // A missing rectangle ends the loop; buttons already drawn stay on screen.
        if (!game::fly_relic::Button(f, panel, i, &button)) return;
        UpgradeButton(f, vnl::Index(upgrades, i), vnl::Index(labels, i), button, mx, my);
    }
}

}  // namespace

void vnl_Object_obj_fly_relic_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fly_relic_Draw_75", self, other);
    if (!game::fly_relic::PlayerInZone(f)) return;
    const double smoothX = Real(f, vnl_var_ui_smooth_x), smoothY = Real(f, vnl_var_ui_smooth_y);
    // -1 in either coordinate means the anchor has not been placed yet; drawing then would put the
    // prompts at a meaningless spot.
    if (game::Equal(smoothX, -1) || game::Equal(smoothY, -1)) return;
    f.Line(3);
    const double ax = smoothX + Real(f, vnl_var_tooltip_offset_x);
    const double ay = smoothY + Real(f, vnl_var_tooltip_offset_y);
    const std::string state = vnl::Get(f, vnl_var_state).Text();
    if (state == "idle") {
        Prompts(f, ax, ay);
    } else if (state == "active" && !vnl::Get(f, vnl_var_ui_dirty).Bool()) {
        // While ui_dirty is set, the stored sizes and corners may not match the texts, so the
        // panel waits.
        DrawPanel(f);
    }
}
