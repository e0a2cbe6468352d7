// The parts of the ending relic and the glass relic that are one and the
// same: the zone's chime and glow, the anchor, the panel's layout and its
// button, the hold-E purchase, the prompts and the panel's drawing.
#include "game/relics/button_relic.h"

#include <algorithm>
#include <cmath>

#include "game/player/player_shared.h"
#include "game/relics/relic_colours.h"

// Runs the zone, the hold purchase, the click and the drawing of a relic whose panel has one
// button. ZoneStep yields the inZone flag that HoldToBuy and ButtonClicked take, and it moves the
// smoothed position that Anchor turns into the point given to DrawPrompts and DrawPanel. LayOut
// measures the texts and stores the panel's size and the button's offsets in the instance. Button
// and DrawPanel read those back, so LayOut has to run before either can give a useful rectangle.
// What lasts from one step to the next lives in instance variables and globals.
VNL_GLOBAL(res_shards);
VNL_GLOBAL(sfx_volume);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(cutout_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(player_in_zone);
VNL_VAR(gold_required);
VNL_VAR(hold_time_required);
VNL_VAR(hold_timer);
VNL_VAR(ui_smooth_x);
VNL_VAR(ui_smooth_y);
VNL_VAR(ui_follow_spd);
VNL_VAR(ui_font);
VNL_VAR(ui_bg_sprite);
VNL_VAR(ui_title_str);
VNL_VAR(ui_desc_str);
VNL_VAR(ui_dirty);
VNL_VAR(ui_menu_w);
VNL_VAR(ui_menu_h);
VNL_VAR(ui_btn_w);
VNL_VAR(ui_btn_h);
VNL_VAR(ui_btn_x);
VNL_VAR(ui_btn_y);
VNL_VAR(tooltip_offset_x);
VNL_VAR(tooltip_offset_y);
VNL_FUNC(audio_exists);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(random_range);
VNL_FUNC(keyboard_check);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_rectangle);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_text_colour);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(string);
VNL_FUNC(sprite_exists);

namespace {

using game::fly_relic::Real;
using game::fly_relic::Rect;

// Colours are packed blue, green, red from the high byte down, so 0x00FFFF is yellow and 0x800000
// is a dark blue.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kOrange = 0x40A0FF;
constexpr int32_t kSilver = 0xC0C0C0;
constexpr int32_t kGrey = 0x808080;
constexpr int32_t kNavy = 0x800000;
constexpr int32_t kLeft = 0, kCentre = 1;
constexpr int32_t kTop = 0, kMiddle = 1;
// The light in the zone: the cut-out's radius and the bloom.
constexpr double kLitRadius = 150;
// Share of the remaining distance covered per step: from 0 toward 150 the radius goes to 12, then
// 12 + 138 * 0.08 = 23.04, slowing as it nears the target.
constexpr double kLightEase = 0.08;

double Lerp(double from, double to, double amount) { return from + (to - from) * amount; }

double Width(vnl::Frame& f, const vnl::Value& text) { return vnl::Call(f, vnl_fn_string_width, text).Real(); }
double Height(vnl::Frame& f, const vnl::Value& text) { return vnl::Call(f, vnl_fn_string_height, text).Real(); }

// player_in_zone still holds the previous step's answer here, which is how entry is told from
// staying. It is set before the sound is looked up, so a missing sound is not tried again until
// the player leaves and returns.
void Chime(vnl::Frame& f, bool inZone) {
    if (!inZone) {
        vnl::Set(f, vnl_var_player_in_zone, false);
        return;
    }
    if (vnl::Get(f, vnl_var_player_in_zone).Bool()) return;
    vnl::Set(f, vnl_var_player_in_zone, true);
    const vnl::Value chime = game::SoundRef(game::snd_relic_near);
    if (!vnl::Call(f, vnl_fn_audio_exists, chime).Bool()) return;
    const vnl::Value voice = vnl::Call(f, vnl_fn_audio_play_sound, chime, 1, false);
    vnl::Call(f, vnl_fn_audio_sound_pitch, voice, vnl::Call(f, vnl_fn_random_range, 0.85, 1.15));
}

// Mouse position on the GUI layer (device 0).
void GuiMouse(vnl::Frame& f, double* mx, double* my) {
    *mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0).Real();
    *my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0).Real();
}

void Gradient(vnl::Frame& f, double x, double y, const vnl::Value& text, int32_t top, int32_t bottom) {
    vnl::Call(f, vnl_fn_draw_text_colour, x, y, text, top, top, bottom, bottom, 1);
}

void Rectangle(vnl::Frame& f, const Rect& r, bool outline) {
    vnl::Call(f, vnl_fn_draw_rectangle, r.left, r.top, r.left + r.width, r.top + r.height, outline);
}

}  // namespace

namespace game::button_relic {

bool ZoneStep(vnl::Frame& f) {
    const bool inZone = fly_relic::PlayerInZone(f);
    f.Line(10);
    Chime(f, inZone);
    f.Line(20);
    vnl::Set(f, vnl_var_cutout_radius, Lerp(Real(f, vnl_var_cutout_radius), inZone ? kLitRadius : 0, kLightEase));
    vnl::Set(f, vnl_var_bloom_intensity, Lerp(Real(f, vnl_var_bloom_intensity), inZone ? 1 : 0, kLightEase));
    if (inZone) {
        game::fly_relic::FollowAnchor(f);
    } else {
        // -1 marks the anchor as unset: FollowAnchor snaps instead of easing on the next entry,
        // and Anchor refuses to draw.
        vnl::Set(f, vnl_var_ui_smooth_x, -1);
        vnl::Set(f, vnl_var_ui_smooth_y, -1);
    }
    return inZone;
}

void LayOut(vnl::Frame& f, std::initializer_list<vnl::Value> labels, const char* firstLine) {
    f.Line(40);
    // The font must be set before any measuring, since string_width and string_height use the
    // current one.
    vnl::Call(f, vnl_fn_draw_set_font, vnl::Get(f, vnl_var_ui_font));
    double labelW = 0;
    for (const vnl::Value& label : labels) labelW = std::max(labelW, Width(f, label));
    const vnl::Value title = vnl::Get(f, vnl_var_ui_title_str);
    // With a title of 200, a first line of 230 and a widest label of 120, the content is max(200,
    // 230, 152) = 230, the menu 310 and the button 266.
    const double contentW = std::max({Width(f, title), Width(f, firstLine), labelW + 32});
    constexpr double kMargin = 40;
    f.Line(46);
    const double menuW = std::max(180.0, contentW + kMargin * 2);
    const double buttonW = menuW - 44;
    vnl::Set(f, vnl_var_ui_menu_w, menuW);
    vnl::Set(f, vnl_var_ui_btn_w, buttonW);
    const double th = Height(f, title);
    const double dh = Height(f, vnl::Get(f, vnl_var_ui_desc_str));
    vnl::Set(f, vnl_var_ui_menu_h, 22 + th + 6 + dh + 22 + Real(f, vnl_var_ui_btn_h) + 22);
    vnl::Set(f, vnl_var_ui_btn_x, (menuW - buttonW) / 2);
    // Must match the 16 and 6 pixel gaps that DrawPanel uses for its texts. With heights of 20 and
    // 40 the button starts at 98; a 44 pixel button ends at 142 in a panel 176 high.
    vnl::Set(f, vnl_var_ui_btn_y, 16 + th + 6 + dh + 16);
    vnl::Set(f, vnl_var_ui_dirty, false);
}

// Counts held steps in hold_timer and pays once the count reaches hold_time_required. The count
// restarts from 0 after paying, so a caller that keeps calling while E stays down begins another
// purchase.
bool HoldToBuy(vnl::Frame& f, bool inZone) {
    f.Line(60);
    if (!inZone || !vnl::Call(f, vnl_fn_keyboard_check, fly_relic::kKeyE).Bool()) {
        vnl::Set(f, vnl_var_hold_timer, std::max(0.0, Real(f, vnl_var_hold_timer) - 2));
        return false;
    }
    const double price = Real(f, vnl_var_gold_required);
    // Too few shards freezes the count: it neither rises nor falls while E is held.
    if (!game::LessEqual(price, vnl::GetGlobal(vnl_global_res_shards).Real())) return false;
    const double held = Real(f, vnl_var_hold_timer) + 1;
    vnl::Set(f, vnl_var_hold_timer, held);
    if (!game::LessEqual(Real(f, vnl_var_hold_time_required), held)) return false;
    f.Line(64);
    vnl::SetGlobal(vnl_global_res_shards, vnl::GetGlobal(vnl_global_res_shards).Real() - price);
    vnl::Set(f, vnl_var_hold_timer, 0);
    return true;
}

void PlayBought(vnl::Frame& f) {
    const vnl::Value sound = game::SoundRef(game::snd_relic_buy);
    if (vnl::Call(f, vnl_fn_audio_exists, sound).Bool()) {
        vnl::Call(f, vnl_fn_audio_play_sound, sound, 1, false, vnl::GetGlobal(vnl_global_sfx_volume));
    }
}

// Adds the stored offsets to the panel's corner, the same sum DrawPanel makes for its own button.
// Change both together, or clicks and picture drift apart.
fly_relic::Rect Button(vnl::Frame& f) {
    const fly_relic::Rect panel = fly_relic::Panel(f);
    return {panel.left + Real(f, vnl_var_ui_btn_x), panel.top + Real(f, vnl_var_ui_btn_y), Real(f, vnl_var_ui_btn_w),
            Real(f, vnl_var_ui_btn_h)};
}

bool ButtonClicked(vnl::Frame& f, bool inZone) {
    f.Line(80);
    if (!inZone || !vnl::Call(f, vnl_fn_mouse_check_button_pressed, 1).Bool()) return false;
    double mx = 0, my = 0;
    GuiMouse(f, &mx, &my);
    return Button(f).Holds(mx, my);
}

vnl::Value HoldLine(vnl::Frame& f, double holdTimer, double holdRequired) {
    if (game::LessEqual(holdTimer, 0)) return vnl::Value(game::Drawn("[pulse]E"));
    // Rounded down: 45 of 60 steps shows 75%, and 1 of 60 shows 1%. holdRequired must not be zero.
    const double percent = std::floor(holdTimer / holdRequired * 100);
    return vnl::Value(game::Drawn("[pulse] E ") + vnl::Call(f, vnl_fn_string, percent).Text() + "%");
}

vnl::Value PriceLine(vnl::Frame& f, double price) {
    return vnl::Value(game::Drawn("[pulse][spr_gui_icon_shard]") + vnl::Call(f, vnl_fn_string, price).Text());
}

bool Anchor(vnl::Frame& f, double* ax, double* ay) {
    if (!fly_relic::PlayerInZone(f)) return false;
    const double smoothX = Real(f, vnl_var_ui_smooth_x), smoothY = Real(f, vnl_var_ui_smooth_y);
    // The zone is tested afresh at drawing time, so the player may be inside before a Step has
    // placed the anchor; the -1 check skips that frame. On false, ax and ay are left untouched.
    if (game::Equal(smoothX, -1) || game::Equal(smoothY, -1)) return false;
    *ax = smoothX + Real(f, vnl_var_tooltip_offset_x);
    *ay = smoothY + Real(f, vnl_var_tooltip_offset_y);
    return true;
}

void DrawPrompts(vnl::Frame& f, double ax, double ay, bool priceFromCentre) {
    f.Line(10);
    vnl::Call(f, vnl_fn_draw_set_font, vnl::Get(f, vnl_var_ui_font));
    vnl::Call(f, vnl_fn_draw_set_halign, kCentre);
    vnl::Call(f, vnl_fn_draw_set_valign, kMiddle);
    const vnl::Value hold = HoldLine(f, Real(f, vnl_var_hold_timer), Real(f, vnl_var_hold_time_required));
    const vnl::Value price = PriceLine(f, Real(f, vnl_var_gold_required));
    f.Line(14);
    vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, ax, ay - 25, hold);
    // Switched only after the hold prompt is drawn, so that one stays centred.
    if (priceFromCentre) vnl::Call(f, vnl_fn_draw_set_halign, kLeft);
    vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, ax, ay + 15, price);
}

void DrawPanel(vnl::Frame& f, double ax, double ay, const vnl::Value& label) {
    f.Line(20);
    vnl::Call(f, vnl_fn_draw_set_font, vnl::Get(f, vnl_var_ui_font));
    const double menuH = Real(f, vnl_var_ui_menu_h);
    // The anchor is the middle of the panel's left edge: the panel grows rightward from ax and
    // equally above and below ay.
    const Rect panel{ax, ay - menuH / 2, Real(f, vnl_var_ui_menu_w), menuH};
    const vnl::Value sprite = vnl::Get(f, vnl_var_ui_bg_sprite);
    if (vnl::Call(f, vnl_fn_sprite_exists, sprite).Bool()) {
        vnl::Call(f, vnl_fn_draw_sprite_stretched, sprite, 0, panel.left, panel.top, panel.width, panel.height);
    } else {
        f.Line(24);
        vnl::Call(f, vnl_fn_draw_set_colour, kBlack);
        vnl::Call(f, vnl_fn_draw_set_alpha, 0.85);
        Rectangle(f, panel, false);
        // Back to opaque before the outline; otherwise it and everything drawn later would keep
        // the 0.85.
        vnl::Call(f, vnl_fn_draw_set_alpha, 1);
        vnl::Call(f, vnl_fn_draw_set_colour, game::kRelicGold);
        Rectangle(f, panel, true);
    }
    f.Line(30);
    const double cx = panel.left + panel.width / 2;
    vnl::Call(f, vnl_fn_draw_set_halign, kCentre);
    vnl::Call(f, vnl_fn_draw_set_valign, kTop);
    const vnl::Value title = vnl::Get(f, vnl_var_ui_title_str);
    const double th = Height(f, title);
    Gradient(f, cx, panel.top + 16, title, kYellow, kOrange);
    Gradient(f, cx, panel.top + 16 + th + 6, vnl::Get(f, vnl_var_ui_desc_str), kSilver, kWhite);
    f.Line(36);
    double mx = 0, my = 0;
    GuiMouse(f, &mx, &my);
    const Rect button{panel.left + Real(f, vnl_var_ui_btn_x), panel.top + Real(f, vnl_var_ui_btn_y),
                      Real(f, vnl_var_ui_btn_w), Real(f, vnl_var_ui_btn_h)};
    // Hover depends on the mouse alone, with no zone test here.
    const bool hovered = button.Holds(mx, my);
    vnl::Call(f, vnl_fn_draw_set_colour, hovered ? kNavy : kBlack);
    Rectangle(f, button, false);
    vnl::Call(f, vnl_fn_draw_set_colour, hovered ? kYellow : kGrey);
    Rectangle(f, button, true);
    f.Line(44);
    vnl::Call(f, vnl_fn_draw_set_halign, kCentre);
    vnl::Call(f, vnl_fn_draw_set_valign, kMiddle);
    vnl::Call(f, vnl_fn_draw_text_colour, cx, button.top + button.height / 2, label, kWhite, kWhite, kWhite, kWhite, 1);
}

}  // namespace game::button_relic
