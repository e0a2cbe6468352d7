// obj_glass_relic, the raspberry glasses on their stand in the hub: held E
// pays 2 shards, the glasses rise and hover, and from then on the panel's
// one button flips the global pixel_mode. The label reads "Надеть" (put on)
// while the pixel-art view is on and "Снять" (take off) while it is off.
// What it bought lives in the instance; pixel_mode is what the save keeps.
#include <cmath>
#include <string>

#include "game/player/player_shared.h"
#include "game/relics/button_relic.h"

// Runs a purchase as a one-way state machine, from "idle" through "floating" to "active", with the
// state kept in an instance variable that Step advances and the draw events read. The shared
// button_relic helpers handle the zone, the hold, the layout and the panel, working on the
// variables that Create sets up. One vertical offset, glass_curr_offset_y, links the states to the
// picture: Step writes it and Draw subtracts it from the instance's y.
VNL_GLOBAL(pixel_mode);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(interact_radius);
VNL_VAR(gold_required);
VNL_VAR(hold_time_required);
VNL_VAR(hold_timer);
VNL_VAR(state);
VNL_VAR(icon_shard);
VNL_VAR(glass_sprite);
VNL_VAR(glass_base_offset_y);
VNL_VAR(glass_target_offset_y);
VNL_VAR(glass_curr_offset_y);
VNL_VAR(hover_timer);
VNL_VAR(hover_speed);
VNL_VAR(hover_amp_y);
VNL_VAR(tooltip_offset_x);
VNL_VAR(tooltip_offset_y);
VNL_VAR(ui_smooth_x);
VNL_VAR(ui_smooth_y);
VNL_VAR(ui_follow_spd);
VNL_VAR(ui_bg_sprite);
VNL_VAR(ui_font);
VNL_VAR(ui_title_str);
VNL_VAR(ui_desc_str);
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
VNL_FUNC(variable_global_exists);
VNL_FUNC(draw_self);
VNL_FUNC(draw_sprite);
VNL_FUNC(sprite_exists);

namespace {

using game::fly_relic::Real;

constexpr const char* kTitle = game::Drawn("Малиновые очки");
constexpr const char* kDescription = game::Drawn("Меняют визуальное \nвосприятие мира");
// The description's first line, trailing blank included: the panel is at
// least as wide.
constexpr const char* kDescriptionFirstLine = game::Drawn("Меняют визуальное ");
constexpr const char* kPutOn = game::Drawn("Надеть");
constexpr const char* kTakeOff = game::Drawn("Снять");
// The glasses rise by this share of the way each step and stop within half
// a pixel.
constexpr double kRiseEase = 0.08;
constexpr double kRiseSnap = 0.5;

// Each step covers 8 percent of the distance left, so the rise slows as it nears the top. From 0
// to 42 the first steps reach 3.36 and then 6.45, and the 54th comes within half a pixel.
void Floating(vnl::Frame& f) {
    f.Line(100);
    const double target = Real(f, vnl_var_glass_target_offset_y);
    const double current = Real(f, vnl_var_glass_curr_offset_y);
    const double risen = current + (target - current) * kRiseEase;
    vnl::Set(f, vnl_var_glass_curr_offset_y, risen);
    // Easing alone only creeps toward the target, so this snap is what ends the rise.
    if (std::abs(risen - target) < kRiseSnap) {
        vnl::Set(f, vnl_var_glass_curr_offset_y, target);
        vnl::Set(f, vnl_var_state, "active");
        // Requests a layout, which the next Step performs because it then finds the state
        // "active".
        vnl::Set(f, vnl_var_ui_dirty, true);
    }
}

// The bob, and a click on the button flips the pixel-art view.
void Active(vnl::Frame& f, bool inZone) {
    f.Line(110);
    const double phase = Real(f, vnl_var_hover_timer) + Real(f, vnl_var_hover_speed);
    vnl::Set(f, vnl_var_hover_timer, phase);
    // The offset is computed afresh from the target instead of being added to, so the bob cannot
    // drift: with target 42 and amplitude 5 it stays between 37 and 47. At 0.04 a step one full
    // bob takes about 157 steps.
    vnl::Set(f, vnl_var_glass_curr_offset_y,
             Real(f, vnl_var_glass_target_offset_y) + std::sin(phase) * Real(f, vnl_var_hover_amp_y));
    // The bob above comes first, so the glasses keep moving when there is no click or the player
    // is away.
    if (!game::button_relic::ButtonClicked(f, inZone)) return;
    f.Line(116);
    vnl::SetGlobal(vnl_global_pixel_mode, !vnl::GetGlobal(vnl_global_pixel_mode).Bool());
}

}  // namespace

void vnl_Object_obj_glass_relic_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_glass_relic_Create_0", self, other);
    // The parent's Create runs first, so the values set below win over any it gives the same
    // variables.
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    vnl::Set(f, vnl_var_interact_radius, 100);
    vnl::Set(f, vnl_var_gold_required, 2);
    vnl::Set(f, vnl_var_hold_time_required, 60);
    vnl::Set(f, vnl_var_hold_timer, 0);
    vnl::Set(f, vnl_var_state, "idle");
    vnl::Set(f, vnl_var_icon_shard, game::SpriteRef(game::spr_relic_shard_icon));
    f.Line(9);
    vnl::Set(f, vnl_var_glass_sprite, game::SpriteRef(game::spr_glasses));
    vnl::Set(f, vnl_var_glass_base_offset_y, 0);
    // Offsets count upward from the instance's y, so 42 lifts the glasses 42 pixels.
    vnl::Set(f, vnl_var_glass_target_offset_y, 42);
    vnl::Set(f, vnl_var_glass_curr_offset_y, vnl::Get(f, vnl_var_glass_base_offset_y));
    vnl::Set(f, vnl_var_hover_timer, 0);
    vnl::Set(f, vnl_var_hover_speed, 0.04);
    vnl::Set(f, vnl_var_hover_amp_y, 5);
    f.Line(17);
    vnl::Set(f, vnl_var_tooltip_offset_x, 140);
    vnl::Set(f, vnl_var_tooltip_offset_y, -140);
    // -1 marks the GUI anchor as not yet placed.
    vnl::Set(f, vnl_var_ui_smooth_x, -1);
    vnl::Set(f, vnl_var_ui_smooth_y, -1);
    vnl::Set(f, vnl_var_ui_follow_spd, 0.05);
    f.Line(23);
    vnl::Set(f, vnl_var_ui_bg_sprite, game::SpriteRef(game::spr_relic_panel));
    vnl::Set(f, vnl_var_ui_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    vnl::Set(f, vnl_var_ui_title_str, kTitle);
    vnl::Set(f, vnl_var_ui_desc_str, kDescription);
    // Set from the start, but Step lays out only in the "active" state, so the zero sizes below
    // stand until after the purchase.
    vnl::Set(f, vnl_var_ui_dirty, true);
    vnl::Set(f, vnl_var_ui_menu_w, 0);
    vnl::Set(f, vnl_var_ui_menu_h, 0);
    vnl::Set(f, vnl_var_ui_btn_w, 0);
    vnl::Set(f, vnl_var_ui_btn_h, 36);
    vnl::Set(f, vnl_var_ui_btn_x, 0);
    vnl::Set(f, vnl_var_ui_btn_y, 0);
    f.Line(36);
    vnl::Set(f, vnl_var_cutout_radius, 0);
    vnl::Set(f, vnl_var_bloom_intensity, 0);
    vnl::Set(f, vnl_var_player_in_zone, false);
    f.Line(40);
    // The global is created only when absent, so creating the relic again does not reset a choice
    // already made or loaded.
    if (!vnl::Call(f, vnl_fn_variable_global_exists, "pixel_mode").Bool()) {
        vnl::SetGlobal(vnl_global_pixel_mode, false);
    }
}

void vnl_Object_obj_glass_relic_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_glass_relic_Step_0", self, other);
    // The zone is worked out once per step, before the state is looked at, and the same answer
    // serves both the hold and the button click.
    const bool inZone = game::button_relic::ZoneStep(f);
    // The state is copied once, so a change made below takes effect in the next step: the step
    // that ends the rise does not also run Active.
    const std::string state = vnl::Get(f, vnl_var_state).Text();
    if (vnl::Get(f, vnl_var_ui_dirty).Bool() && state == "active") {
        // Both labels are handed over because a click swaps them without setting ui_dirty, so one
        // layout has to serve either.
        game::button_relic::LayOut(f, {kPutOn, kTakeOff}, kDescriptionFirstLine);
    }
    if (state == "idle") {
        vnl::Set(f, vnl_var_glass_curr_offset_y, vnl::Get(f, vnl_var_glass_base_offset_y));
        // Nothing further happens until the hold is completed and paid for.
        if (!game::button_relic::HoldToBuy(f, inZone)) return;
        f.Line(70);
        // Leaving "idle" also ends the hold handling, and no branch here returns to it, so the
        // price is taken once per instance.
        vnl::Set(f, vnl_var_state, "floating");
        game::button_relic::PlayBought(f);
    } else if (state == "floating") {
        Floating(f);
    } else if (state == "active") {
        Active(f, inZone);
    }
}

// The stand as the default draw would draw it, the glasses above it.
void vnl_Object_obj_glass_relic_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_glass_relic_Draw_0", self, other);
    // An object with its own Draw event loses the engine's default drawing, so the stand must be
    // drawn explicitly, and first, to lie beneath the glasses.
    vnl::Call(f, vnl_fn_draw_self);
    f.Line(1);
    const vnl::Value glasses = vnl::Get(f, vnl_var_glass_sprite);
    if (!vnl::Call(f, vnl_fn_sprite_exists, glasses).Bool()) return;
    // Screen y grows downward, hence the subtraction: at y 500 with an offset of 42 the glasses
    // are drawn at 458.
    vnl::Call(f, vnl_fn_draw_sprite, glasses, 0, vnl::Get(f, vnl_var_x),
              Real(f, vnl_var_y) - Real(f, vnl_var_glass_curr_offset_y));
}

// Anchor both decides whether anything is shown and supplies the position. During "floating"
// neither branch applies, so the rise plays without prompts or panel.
void vnl_Object_obj_glass_relic_Draw_75(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_glass_relic_Draw_75", self, other);
    double ax = 0, ay = 0;
    if (!game::button_relic::Anchor(f, &ax, &ay)) return;
    const std::string state = vnl::Get(f, vnl_var_state).Text();
    if (state == "idle") {
        game::button_relic::DrawPrompts(f, ax, ay, true);
    } else if (state == "active" && !vnl::Get(f, vnl_var_ui_dirty).Bool()) {
        // The global is read anew each frame, so the label follows a click without a new layout.
        const bool pixelArt = vnl::GetGlobal(vnl_global_pixel_mode).Bool();
        game::button_relic::DrawPanel(f, ax, ay, pixelArt ? kPutOn : kTakeOff);
    }
}
