// obj_fly_relic, the flight relic on the hub's shore: its light defaults,
// its Create, the two upgrade records it sells, and its Step: the player's
// zone with the chime and the glow, the GUI anchor, the panel's layout, and
// the states "idle" (hold E to buy flight), "animating" (the shards
// assemble; flight opens at the end) and "active" (the upgrade shop). What
// it bought lives in the instance: a new relic starts "idle"; the upgrade
// levels are globals, which the save file keeps.
#include <algorithm>
#include <string>

#include "game/player/player_shared.h"
#include "game/relics/fly_relic.h"
#include "game/relics/relic_colours.h"

// Drives one relic through its purchase, its assembly and its shop, with the Step event as the
// hub. Create fills the instance variables that the other functions read and builds the two
// upgrade records. Each Step works out whether the player is near, updates the chime, the light
// and the anchor, lays the panel out if it is stale and the shop is open, then runs Idle,
// Animating or Active according to state. The records hold prices and gains but no level: their
// bound methods read and raise globals, so LayOut and Active ask through get_lvl. ui_dirty links a
// change to the next layout.
VNL_GLOBAL(res_shards);
VNL_GLOBAL(can_fly);
VNL_GLOBAL(stamina_lvl);
VNL_GLOBAL(regen_lvl);
VNL_GLOBAL(player_fly_max_energy);
VNL_GLOBAL(player_fly_restore);
VNL_GLOBAL(sfx_volume);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(view_camera);
VNL_VAR(light_color);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(interact_radius);
VNL_VAR(gold_required);
VNL_VAR(hold_time_required);
VNL_VAR(hold_timer);
VNL_VAR(state);
VNL_VAR(icon_shard);
VNL_VAR(ui_smooth_x);
VNL_VAR(ui_smooth_y);
VNL_VAR(ui_follow_spd);
VNL_VAR(tooltip_offset_x);
VNL_VAR(tooltip_offset_y);
VNL_VAR(player_in_zone);
VNL_VAR(max_upgrade_lvl);
VNL_VAR(upgrades_data);
VNL_VAR(ui_bg_sprite);
VNL_VAR(c_gold);
VNL_VAR(ui_font);
VNL_VAR(ui_title_str);
VNL_VAR(ui_desc_str);
VNL_VAR(ui_dirty);
VNL_VAR(ui_menu_w);
VNL_VAR(ui_menu_h);
VNL_VAR(ui_btn_w);
VNL_VAR(ui_btn_h);
VNL_VAR(ui_btn_coords);
VNL_VAR(ui_upg_strings);
VNL_VAR(anim_timer);
VNL_VAR(total_shake_time);
VNL_VAR(vortex_duration);
VNL_VAR(hover_timer);
VNL_VAR(hover_speed);
VNL_VAR(hover_amp_y);
VNL_VAR(hover_amp_x);
VNL_VAR(hover_amp_rot);
VNL_VAR(title);
VNL_VAR(base_cost);
VNL_VAR(cost_add);
VNL_VAR(add_val);
VNL_VAR(get_lvl);
VNL_VAR(inc_lvl);
VNL_FUNC(event_inherited);
VNL_FUNC(audio_exists);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(random_range);
VNL_FUNC(array_create);
VNL_FUNC(keyboard_check);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(draw_set_font);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(string);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_width);

namespace {

using game::fly_relic::Count;
using game::fly_relic::Real;

constexpr const char* kTitle = game::Drawn("Реликвия забытого королевства");
constexpr const char* kDescription = game::Drawn("Стеклянная душа какого-то жука \n (Открыт полёт)");
// The description's first line, trailing blank included: the panel is at
// least as wide.
constexpr const char* kDescriptionFirstLine = game::Drawn("Стеклянная душа какого-то жука ");

double Lerp(double from, double to, double amount) { return from + (to - from) * amount; }

// An upgrade record's level and the price of its next one.
double Level(vnl::Frame& f, const vnl::Value& upgrade) {
    // Calls the record's own get_lvl, so the caller need not know which global holds the level.
    return vnl::CallMethod(f, vnl::Member(upgrade, vnl_var_get_lvl)).Real();
}
// The price grows in a straight line with the level already reached. Stamina, with base 2 and step
// 1, costs 2 at level 0 and 6 at level 4; regeneration, with base 1 and step 1, costs 1 and 5.
double Price(const vnl::Value& upgrade, double level) {
    return vnl::Member(upgrade, vnl_var_base_cost).Real() + level * vnl::Member(upgrade, vnl_var_cost_add).Real();
}

double Width(vnl::Frame& f, const vnl::Value& text) { return vnl::Call(f, vnl_fn_string_width, text).Real(); }

// The panel's size, its buttons' places and labels, measured in ui_font
// (which stays set).
void LayOut(vnl::Frame& f) {
    f.Line(40);
    vnl::Call(f, vnl_fn_draw_set_font, vnl::Get(f, vnl_var_ui_font));
    const vnl::Value upgrades = vnl::Get(f, vnl_var_upgrades_data);
    const int32_t n = Count(f, upgrades);
    // Both arrays are made anew with one slot per upgrade, so index i means the same upgrade in
    // upgrades_data, the labels and the coordinates.
    vnl::Set(f, vnl_var_ui_upg_strings, vnl::Call(f, vnl_fn_array_create, n));
    vnl::Set(f, vnl_var_ui_btn_coords, vnl::Call(f, vnl_fn_array_create, n));
    f.Line(43);
    const vnl::Value title = vnl::Get(f, vnl_var_ui_title_str);
    // Only the description's first line is measured for width; its full height is still counted
    // below.
    double w = std::max(Width(f, title), Width(f, kDescriptionFirstLine));
    const vnl::Value maxLevel = vnl::Get(f, vnl_var_max_upgrade_lvl);
    for (int32_t i = 0; i < n; ++i) {
        f.Line(46);
        const vnl::Value upgrade = vnl::Index(upgrades, i);
        const double level = Level(f, upgrade);
        // Builds the title followed by the level and the limit, such as [2/5].
        std::string label = vnl::Member(upgrade, vnl_var_title).Text();
        label += " [" + vnl::Call(f, vnl_fn_string, level).Text() + "/" + vnl::Call(f, vnl_fn_string, maxLevel).Text() +
                 "]";
        vnl::SetElement(f, vnl_var_ui_upg_strings, i, label.c_str());
        // At the limit there is no next price, so the word MAX is measured alone, without the icon
        // and its 4 pixel gap.
        const bool atMax = game::LessEqual(maxLevel.Real(), level);
        const vnl::Value priceText =
            atMax ? vnl::Value(game::Drawn("MAX")) : vnl::Call(f, vnl_fn_string, Price(upgrade, level));
        const vnl::Value measured = game::SpriteRef(game::spr_gui_icon_shard);
        // 12 stands in for the icon's width when the sprite does not exist, so the row still
        // reserves room.
        const double iconWidth = vnl::Call(f, vnl_fn_sprite_exists, measured).Bool()
                                     ? vnl::Call(f, vnl_fn_sprite_get_width, measured).Real()
                                     : 12;
        const double priceWidth = atMax ? Width(f, game::Drawn("MAX")) : iconWidth + 4 + Width(f, priceText);
        // A label of 150, a 16 pixel icon and a price of 10 give 150 + 24 + 30 + 20 = 224. If that
        // is the widest row, the menu becomes 224 + 66 = 290 and the buttons 140.
        const double rowWidth = Width(f, label.c_str()) + 24 + priceWidth + 20;
        w = std::max(w, rowWidth);
    }
    f.Line(60);
    const double menuW = std::max(240.0, w + 2 * 33);
    vnl::Set(f, vnl_var_ui_menu_w, menuW);
    vnl::Set(f, vnl_var_ui_btn_w, menuW - 150);
    const double th = vnl::Call(f, vnl_fn_string_height, title).Real();
    const double dh = vnl::Call(f, vnl_fn_string_height, vnl::Get(f, vnl_var_ui_desc_str)).Real();
    const double btnH = Real(f, vnl_var_ui_btn_h);
    // With text heights of 20 and 40 and two 44 pixel buttons this is 22 + 20 + 6 + 40 + 16 + 88 +
    // 10 + 22 = 224.
    vnl::Set(f, vnl_var_ui_menu_h, 22 + th + 6 + dh + 16 + n * btnH + (n - 1) * 10 + 22);
    f.Line(66);
    const double y0 = 16 + th + 6 + dh + 16;
    // Works out to 75 whatever the menu's width, since the buttons are 150 narrower than the menu.
    const double bx = (menuW - (menuW - 150)) / 2;
    for (int32_t i = 0; i < n; ++i) {
        // Offsets from the panel's top left corner, not screen positions, so they stay valid while
        // the anchor moves. Continuing the example, the buttons start at 98 and 98 + 54 = 152, and
        // the second ends at 196.
        vnl::SetElement(f, vnl_var_ui_btn_coords, i, vnl::Array(f, {bx, y0 + i * (btnH + 10)}));
    }
    vnl::Set(f, vnl_var_ui_dirty, false);
}

// Hold E in the zone to buy flight: the count rises only while the shards
// suffice (and stays put while they do not); away or released it falls by
// 2, not below 0.
void Idle(vnl::Frame& f, bool inZone) {
    f.Line(80);
    if (inZone && vnl::Call(f, vnl_fn_keyboard_check, game::fly_relic::kKeyE).Bool()) {
        const double price = Real(f, vnl_var_gold_required);
        if (!game::LessEqual(price, vnl::GetGlobal(vnl_global_res_shards).Real())) return;
        const double held = Real(f, vnl_var_hold_timer) + 1;
        vnl::Set(f, vnl_var_hold_timer, held);
        if (!game::LessEqual(Real(f, vnl_var_hold_time_required), held)) return;
        f.Line(84);
        vnl::SetGlobal(vnl_global_res_shards, vnl::GetGlobal(vnl_global_res_shards).Real() - price);
        vnl::Set(f, vnl_var_hold_timer, 0);
        // Animating adds 1 before it looks, so a start at 0 makes its first step number 1.
        vnl::Set(f, vnl_var_anim_timer, 0);
        vnl::Set(f, vnl_var_state, "animating");
        // Payment and state are settled before the sound is looked up, so a missing sound does not
        // hold up the purchase.
        const vnl::Value sound = game::SoundRef(game::snd_flight_buy);
        if (vnl::Call(f, vnl_fn_audio_exists, sound).Bool()) {
            vnl::Call(f, vnl_fn_audio_play_sound, sound, 1, false, vnl::GetGlobal(vnl_global_sfx_volume));
        }
        return;
    }
    f.Line(92);
    // Falls twice as fast as it rises: 30 held steps drain in 15. The clamp covers odd counts,
    // where 1 - 2 would go below zero.
    vnl::Set(f, vnl_var_hold_timer, std::max(0.0, Real(f, vnl_var_hold_timer) - 2));
}

// The shake, then the flight; one step past both, flight opens.
void Animating(vnl::Frame& f) {
    f.Line(100);
    const double timer = Real(f, vnl_var_anim_timer) + 1;
    vnl::Set(f, vnl_var_anim_timer, timer);
    const double shake = Real(f, vnl_var_total_shake_time);
    if (game::LessEqual(timer, shake)) {
        game::fly_relic::ShakeStep(f);
    } else if (game::LessEqual(timer, shake + Real(f, vnl_var_vortex_duration))) {
        game::fly_relic::FlightStep(f);
    } else {
        f.Line(106);
        // The shards were taken in Idle, but flight is granted only here, at the end of the
        // animation.
        vnl::SetGlobal(vnl_global_can_fly, true);
        vnl::Set(f, vnl_var_state, "active");
        vnl::Set(f, vnl_var_hover_timer, 0);
        // Makes the next Step lay the panel out before Active first looks for a button.
        vnl::Set(f, vnl_var_ui_dirty, true);
    }
}

// The hover, and a left click in the zone on an upgrade's button buys its
// next level when there is one and the shards pay for it; the first button
// under the mouse ends the search either way.
void Active(vnl::Frame& f, bool inZone) {
    // Runs before the zone and mouse tests, so the hover goes on with nobody near.
    game::fly_relic::HoverStep(f);
    f.Line(120);
    if (!inZone || !vnl::Call(f, vnl_fn_mouse_check_button_pressed, 1).Bool()) return;
    const double mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0).Real();
    // The mouse is read in GUI coordinates, the space in which the panel is placed.
    const double my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0).Real();
    const game::fly_relic::Rect panel = game::fly_relic::Panel(f);
    const vnl::Value upgrades = vnl::Get(f, vnl_var_upgrades_data);
    const int32_t n = Count(f, upgrades);
    for (int32_t i = 0; i < n; ++i) {
        game::fly_relic::Rect button{};
        // A button that cannot be given ends the whole search, not just this turn of the loop.
        if (!game::fly_relic::Button(f, panel, i, &button)) return;
        if (!button.Holds(mx, my)) continue;
        f.Line(126);
        const vnl::Value upgrade = vnl::Index(upgrades, i);
        // Level and price are read at the moment of the click rather than taken from the laid-out
        // label. The price must be worked out before inc_lvl runs, as raising the level changes
        // it.
        const double level = Level(f, upgrade);
        const double price = Price(upgrade, level);
        const double shards = vnl::GetGlobal(vnl_global_res_shards).Real();
        // Both conditions are checked here because inc_lvl itself tests neither the limit nor the
        // shards.
        if (game::Less(level, Real(f, vnl_var_max_upgrade_lvl)) && game::LessEqual(price, shards)) {
            vnl::SetGlobal(vnl_global_res_shards, shards - price);
            vnl::CallMethod(f, vnl::Member(upgrade, vnl_var_inc_lvl));
            // The label and price on the panel are now stale; the next Step measures them again
            // before handling clicks.
            vnl::Set(f, vnl_var_ui_dirty, true);
        }
        return;
    }
}

}  // namespace

// The smoothed GUI position of the relic: snapped on entering the zone,
// then eased toward the relic's place under view 0's camera.
void game::fly_relic::FollowAnchor(vnl::Frame& f) {
    f.Line(30);
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double viewX = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double viewY = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double viewW = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double viewH = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    const double guiW = vnl::Call(f, vnl_fn_display_get_gui_width).Real();
    const double guiH = vnl::Call(f, vnl_fn_display_get_gui_height).Real();
    // Scales from view to GUI size: 300 units from the left edge of a 960 wide view becomes 600 on
    // a 1920 wide GUI.
    const double tx = (Real(f, vnl_var_x) - viewX) * (guiW / viewW);
    const double ty = (Real(f, vnl_var_y) - viewY) * (guiH / viewH);
    f.Line(34);
    // -1 in either coordinate means there is no previous position. Both are then put on the
    // target, and the easing below leaves them there; without this the panel would slide in from
    // the corner on entry.
    if (game::Equal(Real(f, vnl_var_ui_smooth_x), -1) || game::Equal(Real(f, vnl_var_ui_smooth_y), -1)) {
        vnl::Set(f, vnl_var_ui_smooth_x, tx);
        vnl::Set(f, vnl_var_ui_smooth_y, ty);
    }
    const double follow = Real(f, vnl_var_ui_follow_spd);
    // At 0.15 a gap of 100 pixels shrinks to 85, then to 72.25.
    vnl::Set(f, vnl_var_ui_smooth_x, Lerp(Real(f, vnl_var_ui_smooth_x), tx, follow));
    vnl::Set(f, vnl_var_ui_smooth_y, Lerp(Real(f, vnl_var_ui_smooth_y), ty, follow));
}

// The stamina record's methods, bound to it.
RValue* vnl_Script_RelicUpgrade_stamina_get_lvl(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script_RelicUpgrade_stamina_get_lvl", self, other, result, argc, argv);
    // The level lives in the global alone, so a newly built record reports the right level at
    // once.
    return f.Return(vnl::GetGlobal(vnl_global_stamina_lvl));
}
RValue* vnl_Script_RelicUpgrade_stamina_inc_lvl(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script_RelicUpgrade_stamina_inc_lvl", self, other, result, argc, argv);
    // Raises the level and applies its effect together, so the two globals stay in step. There is
    // no limit or payment here; Active sees to both before calling.
    vnl::SetGlobal(vnl_global_stamina_lvl, vnl::GetGlobal(vnl_global_stamina_lvl).Real() + 1);
    f.Line(1);
    // add_val comes from the record the method is bound to: Create passes 60, so five levels add
    // 300 energy.
    vnl::SetGlobal(vnl_global_player_fly_max_energy,
                   vnl::GetGlobal(vnl_global_player_fly_max_energy).Real() + Real(f, vnl_var_add_val));
    return f.Return();
}

// The regeneration record's methods, bound to it.
RValue* vnl_Script_RelicUpgrade_regen_get_lvl(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_RelicUpgrade_regen_get_lvl", self, other, result, argc, argv);
    return f.Return(vnl::GetGlobal(vnl_global_regen_lvl));
}
RValue* vnl_Script_RelicUpgrade_regen_inc_lvl(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_RelicUpgrade_regen_inc_lvl", self, other, result, argc, argv);
    // Same pattern as stamina: the level goes up by one and the restore rate by the record's
    // add_val, which Create sets to 0.5.
    vnl::SetGlobal(vnl_global_regen_lvl, vnl::GetGlobal(vnl_global_regen_lvl).Real() + 1);
    f.Line(1);
    vnl::SetGlobal(vnl_global_player_fly_restore,
                   vnl::GetGlobal(vnl_global_player_fly_restore).Real() + Real(f, vnl_var_add_val));
    return f.Return();
}

namespace {

// A RelicUpgrade literal's fields in order (title, base_cost, cost_add,
// add_val), then its two methods bound to the new record.
void UpgradeFields(vnl::ScriptScope& f, ScriptFunction getLevel, ScriptFunction raiseLevel) {
    vnl::Set(f, vnl_var_title, f.Arg(0));
    vnl::Set(f, vnl_var_base_cost, f.Arg(1));
    vnl::Set(f, vnl_var_cost_add, f.Arg(2));
    vnl::Set(f, vnl_var_add_val, f.Arg(3));
    vnl::Set(f, vnl_var_get_lvl, vnl::Method(f, getLevel));
    vnl::Set(f, vnl_var_inc_lvl, vnl::Method(f, raiseLevel));
}

}  // namespace

// { title, base_cost, cost_add, add_val, get_lvl, inc_lvl } for stamina.
RValue* vnl_Script_RelicUpgrade_stamina(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_RelicUpgrade_stamina", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_RelicUpgrade_stamina);
    // This pair of functions ties the record to stamina_lvl and player_fly_max_energy.
    UpgradeFields(f, vnl_Script_RelicUpgrade_stamina_get_lvl, vnl_Script_RelicUpgrade_stamina_inc_lvl);
    return f.Return();
}

// { title, base_cost, cost_add, add_val, get_lvl, inc_lvl } for regeneration.
RValue* vnl_Script_RelicUpgrade_regen(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                      RValue** argv) {
    vnl::ScriptScope f("vnl_Script_RelicUpgrade_regen", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_RelicUpgrade_regen);
    // Here the pair ties the record to regen_lvl and player_fly_restore.
    UpgradeFields(f, vnl_Script_RelicUpgrade_regen_get_lvl, vnl_Script_RelicUpgrade_regen_inc_lvl);
    return f.Return();
}

void vnl_Object_obj_fly_relic_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fly_relic_PreCreate_0", self, other);
    // The parent runs first, so the values below replace whatever it sets for the same variables.
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    // Held as a 64-bit integer because the value is too large for a signed 32-bit one.
    vnl::Set(f, vnl_var_light_color, game::Int64Value(0xFFFFFF68LL));
    vnl::Set(f, vnl_var_bloom_intensity, 1);
    vnl::Set(f, vnl_var_bloom_softness, 3);
    vnl::Set(f, vnl_var_cutout_radius, 250);
    vnl::Set(f, vnl_var_cutout_softness, 2);
}

void vnl_Object_obj_fly_relic_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fly_relic_Create_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    vnl::Set(f, vnl_var_light_origin_x, Real(f, vnl_var_x) + 10);
    vnl::Set(f, vnl_var_light_origin_y, Real(f, vnl_var_y) - 45);
    vnl::Set(f, vnl_var_interact_radius, 150);
    // Despite its name this is a price in shards: Idle compares it with res_shards and subtracts
    // it from there.
    vnl::Set(f, vnl_var_gold_required, 1);
    vnl::Set(f, vnl_var_hold_time_required, 60);
    vnl::Set(f, vnl_var_hold_timer, 0);
    vnl::Set(f, vnl_var_state, "idle");
    vnl::Set(f, vnl_var_icon_shard, game::SpriteRef(game::spr_relic_shard_icon));
    f.Line(10);
    // Starts unset, so the first entry into the zone snaps the anchor.
    vnl::Set(f, vnl_var_ui_smooth_x, -1);
    vnl::Set(f, vnl_var_ui_smooth_y, -1);
    vnl::Set(f, vnl_var_ui_follow_spd, 0.15);
    vnl::Set(f, vnl_var_tooltip_offset_x, 220);
    vnl::Set(f, vnl_var_tooltip_offset_y, -140);
    // Replaces the 250 and 1 from PreCreate: the light starts dark, and Step eases it up when the
    // player comes near.
    vnl::Set(f, vnl_var_cutout_radius, 0);
    vnl::Set(f, vnl_var_bloom_intensity, 0);
    vnl::Set(f, vnl_var_player_in_zone, false);
    vnl::Set(f, vnl_var_max_upgrade_lvl, 5);
    f.Line(20);
    // The order here is the order of the buttons, top to bottom. The numbers after each title are
    // the base cost, the cost added per level and the gain per level.
    vnl::Set(
        f, vnl_var_upgrades_data,
        vnl::Array(f, {vnl::New(f, vnl_self_vnl_Script_RelicUpgrade_stamina, game::Drawn("Выносливость"), 2, 1, 60),
                       vnl::New(f, vnl_self_vnl_Script_RelicUpgrade_regen, game::Drawn("Регенерация"), 1, 1, 0.5)}));
    f.Line(40);
    vnl::Set(f, vnl_var_ui_bg_sprite, game::SpriteRef(game::spr_relic_panel));
    // The fallback panel's outline reads it.
    vnl::Set(f, vnl_var_c_gold, game::kRelicGold);
    vnl::Set(f, vnl_var_ui_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    vnl::Set(f, vnl_var_ui_title_str, kTitle);
    vnl::Set(f, vnl_var_ui_desc_str, kDescription);
    // Stays set through the idle and animating states, because Step lays out only once the shop is
    // active.
    vnl::Set(f, vnl_var_ui_dirty, true);
    vnl::Set(f, vnl_var_ui_menu_w, 0);
    vnl::Set(f, vnl_var_ui_menu_h, 0);
    vnl::Set(f, vnl_var_ui_btn_w, 0);
    vnl::Set(f, vnl_var_ui_btn_h, 44);
    // Empty until the first LayOut replaces them with one slot per upgrade.
    vnl::Set(f, vnl_var_ui_btn_coords, vnl::Array(f, {}));
    vnl::Set(f, vnl_var_ui_upg_strings, vnl::Array(f, {}));
    f.Line(52);
    vnl::Set(f, vnl_var_anim_timer, 0);
    vnl::Set(f, vnl_var_total_shake_time, 120);
    vnl::Set(f, vnl_var_vortex_duration, 100);
    vnl::Set(f, vnl_var_hover_timer, 0);
    vnl::Set(f, vnl_var_hover_speed, 0.03);
    vnl::Set(f, vnl_var_hover_amp_y, 12);
    vnl::Set(f, vnl_var_hover_amp_x, 5);
    vnl::Set(f, vnl_var_hover_amp_rot, 3);
    // Called last, once the timing and hover values above are in place.
    game::fly_relic::CreateShards(f);
}

// The order matters: the anchor moves before Active places the panel and tests the click, and a
// stale panel is laid out before its buttons are searched. The zone is tested once, and that one
// answer serves the light, the anchor and the state's handler.
void vnl_Object_obj_fly_relic_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_fly_relic_Step_0", self, other);
    const bool inZone = game::fly_relic::PlayerInZone(f);
    f.Line(10);
    if (inZone) {
        // The flag is the previous step's answer, so the chime plays on entry and not on each step
        // inside.
        if (!vnl::Get(f, vnl_var_player_in_zone).Bool()) {
            vnl::Set(f, vnl_var_player_in_zone, true);
            const vnl::Value chime = game::SoundRef(game::snd_relic_near);
            if (vnl::Call(f, vnl_fn_audio_exists, chime).Bool()) {
                const vnl::Value voice = vnl::Call(f, vnl_fn_audio_play_sound, chime, 1, false);
                vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Call(f, vnl_fn_random_range, 0.85, 1.15));
            }
        }
    } else {
        vnl::Set(f, vnl_var_player_in_zone, false);
    }
    f.Line(20);
    // Entering from dark, the radius goes 0, 20, 38.4 and so on toward 250; leaving shrinks it by
    // the same share each step.
    vnl::Set(f, vnl_var_cutout_radius, Lerp(Real(f, vnl_var_cutout_radius), inZone ? 250 : 0, 0.08));
    vnl::Set(f, vnl_var_bloom_intensity, Lerp(Real(f, vnl_var_bloom_intensity), inZone ? 1 : 0, 0.08));
    if (inZone) {
        game::fly_relic::FollowAnchor(f);
    } else {
        vnl::Set(f, vnl_var_ui_smooth_x, -1);
        vnl::Set(f, vnl_var_ui_smooth_y, -1);
    }
    // A copy taken before the handlers run, so a state set by Idle or Animating takes effect on
    // the next Step and two handlers never run in one.
    const std::string state = vnl::Get(f, vnl_var_state).Text();
    if (vnl::Get(f, vnl_var_ui_dirty).Bool() && state == "active") LayOut(f);
    if (state == "idle") {
        Idle(f, inZone);
    } else if (state == "animating") {
        Animating(f);
    } else if (state == "active") {
        Active(f, inZone);
    }
}
