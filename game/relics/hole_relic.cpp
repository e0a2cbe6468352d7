// obj_hole_relic, the ending relic on the hub's gallery: held E pays 200000
// shards, and from the next step its panel's one button, "Конец", starts the
// "black_hole" transition to the ending room. It has no Draw of its own (its
// sprite is drawn the default way). What it bought lives in the instance: a
// new relic starts "idle"; only the paid shards stay paid.
#include <string>

#include "game/player/player_shared.h"
#include "game/relics/button_relic.h"

VNL_GLOBAL(sfx_volume);
VNL_VAR(interact_radius);
VNL_VAR(gold_required);
VNL_VAR(hold_time_required);
VNL_VAR(hold_timer);
VNL_VAR(target_room);
VNL_VAR(state);
VNL_VAR(icon_shard);
VNL_VAR(tooltip_offset_x);
VNL_VAR(tooltip_offset_y);
VNL_VAR(ui_smooth_x);
VNL_VAR(ui_smooth_y);
VNL_VAR(ui_follow_spd);
VNL_VAR(ui_bg_sprite);
VNL_VAR(ui_font);
VNL_VAR(ui_title_str);
VNL_VAR(ui_desc_str);
VNL_VAR(ui_btn_text_str);
VNL_VAR(ui_dirty);
VNL_VAR(ui_menu_w);
VNL_VAR(ui_menu_h);
VNL_VAR(ui_btn_w);
VNL_VAR(ui_btn_h);
VNL_VAR(ui_btn_x);
VNL_VAR(ui_btn_y);
VNL_VAR(cutout_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(player_in_zone);
VNL_FUNC(event_inherited);
VNL_FUNC(audio_play_sound);
VNL_FUNC(room_exists);

namespace {

constexpr const char* kTitle = game::Drawn("Если вы читаете это то");
constexpr const char* kLine = game::Drawn("СПАСИБО ЗА ИГРУ");
constexpr const char* kButton = game::Drawn("Конец");
// The panel is at least as wide as the line with one blank after it.
constexpr const char* kMeasuredLine = "СПАСИБО ЗА ИГРУ ";
// The black hole closes over the hub in 330 steps.
constexpr double kTransitionSteps = 330;

// A click on the button, while the target is a room that exists, sounds and
// asks for the room (a transition already running ignores the request); with
// no such room the click does nothing.
void Active(vnl::Frame& f, bool inZone) {
    if (!game::button_relic::ButtonClicked(f, inZone)) return;
    const vnl::Value target = vnl::Get(f, vnl_var_target_room);
    if (!vnl::Call(f, vnl_fn_room_exists, target).Bool()) return;
    f.Line(90);
    vnl::Call(f, vnl_fn_audio_play_sound, game::SoundRef(game::snd_ending_start), 10, false,
              vnl::GetGlobal(vnl_global_sfx_volume));
    f.Line(92);
    vnl::Call(f, vnl_self_vnl_Script_room_goto_transition, target, "black_hole", kTransitionSteps, vnl::Value());
}

}  // namespace

void vnl_Object_obj_hole_relic_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hole_relic_Create_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    vnl::Set(f, vnl_var_interact_radius, 100);
    vnl::Set(f, vnl_var_gold_required, 200000);
    vnl::Set(f, vnl_var_hold_time_required, 60);
    vnl::Set(f, vnl_var_hold_timer, 0);
    vnl::Set(f, vnl_var_target_room, game::AssetRef(game::AssetType::Room, game::rm_ending));
    vnl::Set(f, vnl_var_state, "idle");
    vnl::Set(f, vnl_var_icon_shard, game::SpriteRef(game::spr_relic_shard_icon));
    f.Line(10);
    vnl::Set(f, vnl_var_tooltip_offset_x, 40);
    vnl::Set(f, vnl_var_tooltip_offset_y, -150);
    vnl::Set(f, vnl_var_ui_smooth_x, -1);
    vnl::Set(f, vnl_var_ui_smooth_y, -1);
    vnl::Set(f, vnl_var_ui_follow_spd, 0.05);
    f.Line(16);
    vnl::Set(f, vnl_var_ui_bg_sprite, game::SpriteRef(game::spr_relic_panel));
    vnl::Set(f, vnl_var_ui_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    vnl::Set(f, vnl_var_ui_title_str, kTitle);
    vnl::Set(f, vnl_var_ui_desc_str, kLine);
    vnl::Set(f, vnl_var_ui_btn_text_str, kButton);
    vnl::Set(f, vnl_var_ui_dirty, true);
    vnl::Set(f, vnl_var_ui_menu_w, 0);
    vnl::Set(f, vnl_var_ui_menu_h, 0);
    vnl::Set(f, vnl_var_ui_btn_w, 0);
    vnl::Set(f, vnl_var_ui_btn_h, 36);
    vnl::Set(f, vnl_var_ui_btn_x, 0);
    vnl::Set(f, vnl_var_ui_btn_y, 0);
    f.Line(30);
    vnl::Set(f, vnl_var_cutout_radius, 0);
    vnl::Set(f, vnl_var_bloom_intensity, 0);
    vnl::Set(f, vnl_var_player_in_zone, false);
}

void vnl_Object_obj_hole_relic_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hole_relic_Step_0", self, other);
    const bool inZone = game::button_relic::ZoneStep(f);
    const std::string state = vnl::Get(f, vnl_var_state).Text();
    if (vnl::Get(f, vnl_var_ui_dirty).Bool() && state == "active") {
        game::button_relic::LayOut(f, {vnl::Get(f, vnl_var_ui_btn_text_str)}, kMeasuredLine);
    }
    if (state == "idle") {
        if (!game::button_relic::HoldToBuy(f, inZone)) return;
        f.Line(70);
        vnl::Set(f, vnl_var_state, "active");
        vnl::Set(f, vnl_var_ui_dirty, true);
        game::button_relic::PlayBought(f);
    } else if (state == "active") {
        Active(f, inZone);
    }
}

void vnl_Object_obj_hole_relic_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hole_relic_Draw_75", self, other);
    double ax = 0, ay = 0;
    if (!game::button_relic::Anchor(f, &ax, &ay)) return;
    const std::string state = vnl::Get(f, vnl_var_state).Text();
    if (state == "idle") {
        game::button_relic::DrawPrompts(f, ax, ay, false);
    } else if (state == "active" && !vnl::Get(f, vnl_var_ui_dirty).Bool()) {
        game::button_relic::DrawPanel(f, ax, ay, kButton);
    }
}
