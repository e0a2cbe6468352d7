// The in-game interface, obj_ui: its state, the three methods its Create
// makes, its Step and its Room Start. The interface stays hidden for
// ui_delay_seconds after each room start, then fades in; the return button
// "Вернуться" in the top-right corner takes the player back to the hub
// through the transition of the room it is pressed in; the Step keeps the
// game speed at 60 or more, eases the shown energy towards the pool and
// decays the counters' pulses, the inventory shake and the error tint.
// Its drawing and the debug key are in ui_draw.cpp.
#include "game/game_code.h"

// Keeps the interface's state in instance variables and moves it on a little in each Step. Create
// fills those variables, binds the methods and builds the counters and the table of return
// transitions; Room Start arms the hidden phase again and re-reads the counters. The Step runs the
// delay, then the fade, then the return button, so the button already works with the alpha of the
// same step. Most of the movement is a linear interpolation by a fixed fraction per step, so its
// pace follows the game speed.
VNL_VAR(ui_scale);
VNL_VAR(base_slot_size);
VNL_VAR(base_padding);
VNL_VAR(base_margin_ui);
VNL_VAR(btn_return_text);
VNL_VAR(btn_return_pad_x);
VNL_VAR(btn_return_pad_y);
VNL_VAR(btn_return_scale);
VNL_VAR(base_button_padding);
VNL_VAR(btn_return_w);
VNL_VAR(btn_return_h);
VNL_VAR(update_btn_return_size);
VNL_VAR(spr_slot_frame);
VNL_VAR(inv_shake);
VNL_VAR(inv_error_flash);
VNL_VAR(excluded_room);
VNL_VAR(ui_delay_seconds);
VNL_VAR(ui_fade_speed);
VNL_VAR(ui_alpha);
VNL_VAR(ui_delay_timer);
VNL_VAR(bounce_curve_y);
VNL_VAR(u_time);
VNL_VAR(u_progress);
VNL_VAR(u_color);
VNL_VAR(u_pixelate_enable);
VNL_VAR(u_resolution);
VNL_VAR(u_pixel_size);
VNL_VAR(display_energy);
VNL_VAR(energy_bar_width);
VNL_VAR(energy_bar_height);
VNL_VAR(energy_bar_color);
VNL_VAR(energy_lerp_speed);
VNL_VAR(energy_pixel_size);
VNL_VAR(draw_icon_fixed);
VNL_VAR(res_anim);
VNL_VAR(res_anim_sync);
VNL_VAR(room_transitions);
VNL_VAR(default_transition);
VNL_VAR(prev);
VNL_VAR(scale);
VNL_VAR(flash);
VNL_VAR(dust);
VNL_VAR(stone);
VNL_VAR(silver);
VNL_VAR(shard);
VNL_VAR(gold);
VNL_VAR(crystal);
VNL_VAR(target);
VNL_VAR(type);
VNL_VAR(duration);
VNL_VAR(params);
VNL_VAR(portal_move_type);
VNL_VAR(portal_move_angle);
VNL_VAR(p_crystal_mode);
VNL_VAR(channels);
VNL_VAR(room);
VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(room_goto_transition);
VNL_FUNC(draw_set_font);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(game_get_speed);
VNL_FUNC(game_set_speed);
VNL_FUNC(animcurve_exists);
VNL_FUNC(animcurve_get);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(variable_global_exists);
VNL_FUNC(variable_global_get);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);
VNL_FUNC(variable_struct_get_names);
VNL_FUNC(array_length);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(device_mouse_y_to_gui);
VNL_FUNC(point_in_rectangle);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(audio_play_sound);

namespace {

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kMouseLeft = 1;
constexpr double kMinSpeed = 60;
constexpr double kButtonHoverScale = 1.15;
constexpr double kPulseEase = 0.15;
constexpr double kFlashEase = 0.08;

// With t at 0 the result is a, with t at 1 it is b. Called each step with the value itself as a,
// it covers the fraction t of the remaining distance, so the motion is fast at first and slows
// near the goal.
double Lerp(double a, double b, double t) { return a + (b - a) * t; }
double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// Wraps a bare room index as an asset reference, the form used for the keys of room_transitions,
// for excluded_room and for the transitions' target.
vnl::Value Room(int32_t index) { return game::AssetRef(game::AssetType::Room, index); }

// Rooms in which neither the Step nor the drawing does anything.
bool Inactive(vnl::Frame& f) {
    // The room is compared by number here, against plain indices, unlike the test for
    // excluded_room in the Step, which compares two references.
    const double here = vnl::Get(f, vnl_var_room).Real();
    return game::Equal(here, game::rm_generation) || game::Equal(here, game::rm_main_menu) ||
           game::Equal(here, game::rm_intro) || game::Equal(here, game::rm_ending);
}

// The six counters' members with the globals they follow, in member order.
struct CounterGlobal {
    // A pointer to the variable's link, so that the constructor and the sync can address the
    // member without a lookup by name.
    const LinkRecord* member;
    // The global goes by name because it may not exist yet, which variable_global_exists can test.
    // The names do not follow one pattern (dust has no prefix, shard goes with res_shards), so
    // each pair is written out.
    const char* global;
};
// ResourceCounters and res_anim_sync both walk this table, so a new row gets its pulse and its
// starting amount from them without further changes there.
const CounterGlobal kCounters[] = {
    {&vnl_var_dust, "dust"},         {&vnl_var_stone, "res_stone"}, {&vnl_var_silver, "res_silver"},
    {&vnl_var_shard, "res_shards"},  {&vnl_var_gold, "res_gold"},   {&vnl_var_crystal, "res_crystal"},
};

// Steps of the hidden phase: ui_delay_seconds at the current game speed.
void ArmFadeIn(vnl::Frame& f) {
    // Set to 0 at once rather than left to the next Step, so that whatever reads the alpha before
    // that Step already finds the interface hidden.
    vnl::Set(f, vnl_var_ui_alpha, 0);
    // The timer counts steps, not seconds: 2 seconds at a game speed of 60 give 120.
    // ui_delay_seconds must be set before this runs, which is why Create calls ArmFadeIn after
    // that assignment. The 0 asks for the speed in steps per second.
    vnl::Set(f, vnl_var_ui_delay_timer,
             Real(f, vnl_var_ui_delay_seconds) * vnl::Call(f, vnl_fn_game_get_speed, 0).Real());
}

vnl::Value NewTransition(vnl::Frame& f, const char* type, const vnl::Value& params) {
    // Every return leads to rm_lighthouse with a duration of 100; the callers choose just the type
    // and its parameters.
    return vnl::New(f, vnl_self_vnl_Script_RoomReturnTransition, Room(game::rm_lighthouse), type, 100, params);
}

}  // namespace

// ResourceAnim(): the pulse of one counter.
RValue* vnl_Script_ResourceAnim(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ResourceAnim", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_ResourceAnim);
    // Scale 1 and flash 0 are the rest values the Step eases back to. The 0 in prev is a
    // placeholder until res_anim_sync puts the real amount there.
    vnl::Set(f, vnl_var_prev, 0);
    vnl::Set(f, vnl_var_scale, 1);
    vnl::Set(f, vnl_var_flash, 0);
    return f.Return();
}

// ResourceCounters(): one ResourceAnim per resource of the panel.
RValue* vnl_Script_ResourceCounters(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                    RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ResourceCounters", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_ResourceCounters);
    for (const CounterGlobal& counter : kCounters) {
        // Each counter gets an object of its own, so one can pulse without moving the others.
        vnl::Set(f, *counter.member, vnl::New(f, vnl_self_vnl_Script_ResourceAnim));
    }
    return f.Return();
}

// RoomReturnTransition(target, type, duration, params): the arguments of
// one room_goto_transition call; a missing params is an empty struct.
RValue* vnl_Script_RoomReturnTransition(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_RoomReturnTransition", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_RoomReturnTransition);
    vnl::Set(f, vnl_var_target, f.Arg(0));
    vnl::Set(f, vnl_var_type, f.Arg(1));
    vnl::Set(f, vnl_var_duration, f.Arg(2));
    const vnl::Value params = f.Arg(3);
    // An argument that was not passed reads as undefined. Replacing it here means params holds a
    // struct even when the caller gave none.
    vnl::Set(f, vnl_var_params, params.IsUndefined() ? vnl::Struct() : params);
    return f.Return();
}

// update_btn_return_size(): the button's size at scale 1 in the button font.
RValue* vnl_Script_obj_ui_update_btn_return_size(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_ui_update_btn_return_size", self, other, result, argc, argv);
    // string_width and string_height measure in the font set last, so without this line the size
    // would depend on whatever was drawn before.
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_menu));
    f.Line(1);
    const vnl::Value text = vnl::Get(f, vnl_var_btn_return_text);
    const double k = Real(f, vnl_var_ui_scale);
    // The padding counts once for each side and is scaled together with the text: a text 140 wide
    // with a padding of 30 at ui_scale 1 gives (140 + 60) * 1 = 200.
    vnl::Set(f, vnl_var_btn_return_w,
             (vnl::Call(f, vnl_fn_string_width, text).Real() + Real(f, vnl_var_btn_return_pad_x) * 2) * k);
    f.Line(2);
    vnl::Set(f, vnl_var_btn_return_h,
             (vnl::Call(f, vnl_fn_string_height, text).Real() + Real(f, vnl_var_btn_return_pad_y) * 2) * k);
    return f.Return();
}

// draw_icon_fixed(sprite, subimage, x, y, size, [xscale, yscale, rot,
// colour, alpha]): the sprite stretched into a size-by-size box, further
// scaled about the box's centre; nothing for a missing or empty sprite.
RValue* vnl_Script_obj_ui_draw_icon_fixed(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                          RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_ui_draw_icon_fixed", self, other, result, argc, argv);
    // An argument that is absent or passed as undefined takes the fallback, so a caller can skip
    // xscale and still give a colour.
    const auto orDefault = [&](int32_t i, const vnl::Value& fallback) {
        const vnl::Value given = f.Arg(i);
        return given.IsUndefined() ? fallback : given;
    };
    const vnl::Value sprite = f.Arg(0);
    const double xscale = orDefault(5, 1).Real();
    const double yscale = orDefault(6, 1).Real();
    const vnl::Value rot = orDefault(7, 0);
    const vnl::Value colour = orDefault(8, kWhite);
    // Icons drawn without an alpha of their own fade in with the rest of the interface.
    const vnl::Value alpha = orDefault(9, vnl::Get(f, vnl_var_ui_alpha));
    f.Line(1);
    if (!vnl::Call(f, vnl_fn_sprite_exists, sprite).Bool()) return f.Return();
    f.Line(2);
    const double w = vnl::Call(f, vnl_fn_sprite_get_width, sprite).Real();
    const double h = vnl::Call(f, vnl_fn_sprite_get_height, sprite).Real();
    // The scales below divide by both dimensions, so a sprite without area has to leave here.
    if (game::LessEqual(w, 0) || game::LessEqual(h, 0)) return f.Return();
    f.Line(3);
    const double x = f.Arg(2).Real(), y = f.Arg(3).Real(), size = f.Arg(4).Real();
    // Each axis has its own scale, so the sprite fills the square and its proportions are not
    // kept: a 32 by 64 sprite in a box of 96 gets 3 and 1.5.
    const double sx = size / w, sy = size / h;
    // Half of what the extra scale leaves over goes on each side. With a size of 96 and an xscale
    // of 1.2 the width is 115.2, so the sprite starts at x - 9.6 and stays centred.
    // draw_sprite_ext places the sprite's origin at this point, so the centring holds for an
    // origin in the top-left corner and no rotation.
    const double dx = x + (size - w * sx * xscale) / 2;
    const double dy = y + (size - h * sy * yscale) / 2;
    f.Line(4);
    vnl::Call(f, vnl_fn_draw_sprite_ext, sprite, f.Arg(1), dx, dy, sx * xscale, sy * yscale, rot, colour, alpha);
    return f.Return();
}

// res_anim_sync(): every counter's prev from its global (0 when missing).
RValue* vnl_Script_obj_ui_res_anim_sync(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_ui_res_anim_sync", self, other, result, argc, argv);
    const vnl::Value counters = vnl::Get(f, vnl_var_res_anim);
    for (const CounterGlobal& counter : kCounters) {
        f.Line(1);
        // Reset for each counter, so a missing global gives 0 and not the amount of the counter
        // before it.
        vnl::Value amount = 0;
        if (vnl::Call(f, vnl_fn_variable_global_exists, counter.global).Bool()) {
            amount = vnl::Call(f, vnl_fn_variable_global_get, counter.global);
        }
        // Only prev changes; a scale or flash still on its way back to rest goes on from where it
        // was.
        vnl::SetMember(vnl::Member(counters, *counter.member), vnl_var_prev, amount);
    }
    return f.Return();
}

void vnl_Object_obj_ui_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_ui_Create_0", self, other);
    vnl::Set(f, vnl_var_ui_scale, 1);
    vnl::Set(f, vnl_var_base_slot_size, 96);
    vnl::Set(f, vnl_var_base_padding, 8);
    vnl::Set(f, vnl_var_base_margin_ui, 50);
    vnl::Set(f, vnl_var_btn_return_text, game::Drawn("Вернуться"));
    vnl::Set(f, vnl_var_btn_return_pad_x, 30);
    vnl::Set(f, vnl_var_btn_return_pad_y, 16);
    vnl::Set(f, vnl_var_btn_return_scale, 1);
    vnl::Set(f, vnl_var_base_button_padding, 40);
    vnl::Set(f, vnl_var_btn_return_w, 0);
    vnl::Set(f, vnl_var_btn_return_h, 0);
    f.Line(1);
    vnl::Set(f, vnl_var_update_btn_return_size, vnl::Method(f, vnl_Script_obj_ui_update_btn_return_size));
    // The method reads the text, both paddings and ui_scale, so this call has to come after their
    // assignments above.
    vnl::CallMethod(f, vnl::Get(f, vnl_var_update_btn_return_size));
    f.Line(2);
    vnl::Set(f, vnl_var_spr_slot_frame, game::AssetRef(game::AssetType::Sprite, game::spr_slot_frame));
    vnl::Set(f, vnl_var_inv_shake, 0);
    vnl::Set(f, vnl_var_inv_error_flash, 0);
    // The hub itself, where every transition made here leads; the Step leaves the return button
    // out in this room.
    vnl::Set(f, vnl_var_excluded_room, Room(game::rm_lighthouse));
    vnl::Set(f, vnl_var_ui_delay_seconds, 2);
    vnl::Set(f, vnl_var_ui_fade_speed, 0.02);
    ArmFadeIn(f);
    f.Line(3);
    const vnl::Value curve = game::AssetRef(game::AssetType::AnimCurve, game::ac_inventory_bounce);
    // Stays undefined when the curve does not exist, and bounce_curve_y then holds undefined, so
    // its readers must allow for that. Otherwise it is the curve's first channel.
    vnl::Value channel;
    if (vnl::Call(f, vnl_fn_animcurve_exists, curve).Bool()) {
        channel = vnl::Index(vnl::Member(vnl::Call(f, vnl_fn_animcurve_get, curve), vnl_var_channels), 0);
    }
    vnl::Set(f, vnl_var_bounce_curve_y, channel);
    f.Line(4);
    const vnl::Value shader = game::AssetRef(game::AssetType::Shader, game::shd_energy_bar);
    // The uniform handles are looked up once here and kept, which saves a lookup by name each time
    // they are set.
    vnl::Set(f, vnl_var_u_time, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_time"));
    vnl::Set(f, vnl_var_u_progress, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_progress"));
    vnl::Set(f, vnl_var_u_color, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_color"));
    vnl::Set(f, vnl_var_u_pixelate_enable, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_pixelate_enable"));
    vnl::Set(f, vnl_var_u_resolution, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_resolution"));
    vnl::Set(f, vnl_var_u_pixel_size, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_pixel_size"));
    f.Line(5);
    // Starting at the current pool keeps the bar from sliding up from 0 at creation. The global
    // must therefore have its value before this instance is created.
    vnl::Set(f, vnl_var_display_energy, vnl::GetGlobal(vnl_global_net_energy_current));
    vnl::Set(f, vnl_var_energy_bar_width, 180);
    vnl::Set(f, vnl_var_energy_bar_height, 75);
    vnl::Set(f, vnl_var_energy_bar_color, 13290902);
    vnl::Set(f, vnl_var_energy_lerp_speed, 0.08);
    vnl::Set(f, vnl_var_energy_pixel_size, 2);
    f.Line(6);
    vnl::Set(f, vnl_var_draw_icon_fixed, vnl::Method(f, vnl_Script_obj_ui_draw_icon_fixed));
    f.Line(7);
    vnl::Set(f, vnl_var_res_anim, vnl::New(f, vnl_self_vnl_Script_ResourceCounters));
    vnl::Set(f, vnl_var_res_anim_sync, vnl::Method(f, vnl_Script_obj_ui_res_anim_sync));
    // Needs both res_anim and the bound method, so it comes last of the three; it replaces the
    // zeros in prev with the real amounts.
    vnl::CallMethod(f, vnl::Get(f, vnl_var_res_anim_sync));
    f.Line(8);
    const vnl::Value table = vnl::Struct();
    // The table is stored before it is filled: a struct is held by reference, so the entries set
    // below appear in room_transitions too.
    vnl::Set(f, vnl_var_room_transitions, table);
    vnl::Call(f, vnl_fn_variable_struct_set, table, Room(game::rm_biome_1), NewTransition(f, "wave", vnl::Struct()));
    vnl::Call(f, vnl_fn_variable_struct_set, table, Room(game::rm_biome_2),
              NewTransition(f, "dither_wave", vnl::Struct()));
    const vnl::Value portal = vnl::Struct();
    vnl::SetMember(portal, vnl_var_portal_move_type, 2);
    vnl::SetMember(portal, vnl_var_portal_move_angle, 180);
    vnl::Call(f, vnl_fn_variable_struct_set, table, Room(game::rm_biome_3), NewTransition(f, "portal", portal));
    f.Line(9);
    const vnl::Value shards = vnl::Struct();
    vnl::SetMember(shards, vnl_var_p_crystal_mode, 2);
    // Serves each room without an entry in room_transitions; ReturnButton falls back to it when
    // the lookup gives undefined.
    vnl::Set(f, vnl_var_default_transition, NewTransition(f, "shards", shards));
}

namespace {

// The return button: measured anew, hovered only once the interface shows,
// growing while hovered; a click plays the button sound and hands the room's
// transition (or the default one) to room_goto_transition.
void ReturnButton(vnl::Frame& f) {
    // The measuring below uses the current font, which other code may have changed since the last
    // step.
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_menu));
    f.Line(11);
    const double gw = vnl::Call(f, vnl_fn_display_get_gui_width).Real();
    const vnl::Value mx = vnl::Call(f, vnl_fn_device_mouse_x_to_gui, 0);
    const vnl::Value my = vnl::Call(f, vnl_fn_device_mouse_y_to_gui, 0);
    const double k = Real(f, vnl_var_ui_scale);
    // The distance from the top and right GUI edges to the button at scale 1.
    const double pad = Real(f, vnl_var_base_button_padding) * k;
    const vnl::Value text = vnl::Get(f, vnl_var_btn_return_text);
    const double bw = (vnl::Call(f, vnl_fn_string_width, text).Real() + Real(f, vnl_var_btn_return_pad_x) * 2) * k;
    const double bh = (vnl::Call(f, vnl_fn_string_height, text).Real() + Real(f, vnl_var_btn_return_pad_y) * 2) * k;
    // bx and by are the button's centre. With a GUI 1920 wide, a padding of 40 and a button 200
    // wide, bx is 1920 - 40 - 100 = 1780 and the right edge lies at 1880. Working from the centre
    // lets the button grow evenly on all sides.
    const double bx = gw - pad - bw / 2;
    const double by = pad + bh / 2;
    f.Line(12);
    const double scale = Real(f, vnl_var_btn_return_scale);
    bool hover = false;
    // Until the alpha is above 0.2 the button cannot be hovered and so cannot be clicked. With a
    // fade speed of 0.02 the alpha is 1 - 0.98^n after n steps of fading, about 0.199 after 11 and
    // 0.215 after 12, so the button starts to react on the 12th.
    if (!game::LessEqual(Real(f, vnl_var_ui_alpha), 0.2)) {
        // The tested rectangle has the scale from before this step's easing, so it grows and
        // shrinks along with the button.
        hover = vnl::Call(f, vnl_fn_point_in_rectangle, mx, my, bx - bw * scale / 2, by - bh * scale / 2,
                          bx + bw * scale / 2, by + bh * scale / 2)
                    .Bool();
    }
    // Eased before the click test and its early return, so the button also shrinks back while the
    // mouse is elsewhere: hovered from rest it goes 1, 1.03, 1.054 and on towards 1.15.
    vnl::Set(f, vnl_var_btn_return_scale, Lerp(scale, hover ? kButtonHoverScale : 1, 0.2));
    f.Line(13);
    if (!hover || !vnl::Call(f, vnl_fn_mouse_check_button_pressed, kMouseLeft).Bool()) return;
    vnl::Call(f, vnl_fn_audio_play_sound, game::AssetRef(game::AssetType::Sound, game::snd_portal), 10, false,
              vnl::GetGlobal(vnl_global_sfx_volume));
    f.Line(14);
    // The current room is the key, as in the entries Create makes; variable_struct_get gives
    // undefined for a room that has none.
    vnl::Value t = vnl::Call(f, vnl_fn_variable_struct_get, vnl::Get(f, vnl_var_room_transitions),
                             vnl::Get(f, vnl_var_room));
    if (t.IsUndefined()) t = vnl::Get(f, vnl_var_default_transition);
    f.Line(15);
    // The function is read from its global at the click, so it has to be set by then. The four
    // members go in the order in which RoomReturnTransition takes them.
    vnl::CallMethod(f, vnl::GetGlobal(vnl_global_room_goto_transition), vnl::Member(t, vnl_var_target),
                    vnl::Member(t, vnl_var_type), vnl::Member(t, vnl_var_duration), vnl::Member(t, vnl_var_params));
}

}  // namespace

void vnl_Object_obj_ui_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_ui_Step_0", self, other);
    // Leaving before anything else also freezes the delay timer, the button and the decays while
    // such a room lasts.
    if (Inactive(f)) return;
    f.Line(1);
    const double energy = vnl::GetGlobal(vnl_global_net_energy_current).Real();
    const double timer = Real(f, vnl_var_ui_delay_timer);
    // While steps remain the alpha is held at 0; the fade begins in the first step that finds the
    // timer used up. A timer of 120 thus gives 120 hidden steps, and the 121st sets the alpha to
    // 0.02.
    if (!game::LessEqual(timer, 0)) {
        vnl::Set(f, vnl_var_ui_delay_timer, timer - 1);
        vnl::Set(f, vnl_var_ui_alpha, 0);
    } else {
        vnl::Set(f, vnl_var_ui_alpha, Lerp(Real(f, vnl_var_ui_alpha), 1, Real(f, vnl_var_ui_fade_speed)));
    }
    f.Line(10);
    const vnl::Value here = vnl::Get(f, vnl_var_room);
    const vnl::Value excluded = vnl::Get(f, vnl_var_excluded_room);
    if (!RValue_Equal(here.Raw(), excluded.Raw())) ReturnButton(f);
    f.Line(20);
    // Only a lower speed is raised; a game already running faster than 60 keeps its speed.
    if (game::Less(vnl::Call(f, vnl_fn_game_get_speed, 0).Real(), kMinSpeed)) {
        vnl::Call(f, vnl_fn_game_set_speed, kMinSpeed, 0);
    }
    f.Line(21);
    // Each step closes 8 percent of the gap: from 100 towards 200 the shown value goes to 108,
    // then 115.36. The pool itself is not changed.
    vnl::Set(f, vnl_var_display_energy,
             Lerp(Real(f, vnl_var_display_energy), energy, Real(f, vnl_var_energy_lerp_speed)));
    f.Line(22);
    const vnl::Value counters = vnl::Get(f, vnl_var_res_anim);
    // The loop takes the names from the struct itself, so it follows whatever ResourceCounters
    // made. Each member must hold an object with scale and flash, since both are read without a
    // test.
    const vnl::Value names = vnl::Call(f, vnl_fn_variable_struct_get_names, counters);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, names).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value anim = vnl::Call(f, vnl_fn_variable_struct_get, counters, vnl::Index(names, i));
        // The pulse returns to 1 faster than the flash fades: in one step a scale of 1.5 becomes
        // 1.425, while a flash of 1 becomes 0.92.
        vnl::SetMember(anim, vnl_var_scale, Lerp(vnl::Member(anim, vnl_var_scale).Real(), 1, kPulseEase));
        vnl::SetMember(anim, vnl_var_flash, Lerp(vnl::Member(anim, vnl_var_flash).Real(), 0, kFlashEase));
    }
    f.Line(23);
    const double shake = Real(f, vnl_var_inv_shake);
    if (!game::LessEqual(shake, 0)) {
        const double eased = Lerp(shake, 0, 0.2);
        // A decay by a fraction only creeps towards 0, so a small rest is cut off to end the
        // shake. A shake of 10 falls to 8, then 6.4, and is set to 0 in the 21st step.
        vnl::Set(f, vnl_var_inv_shake, game::Less(eased, 0.1) ? 0 : eased);
    }
    f.Line(24);
    const double tint = Real(f, vnl_var_inv_error_flash);
    if (!game::LessEqual(tint, 0)) {
        const double eased = Lerp(tint, 0, 0.08);
        // The same cut-off with a finer limit and a slower decay: a tint of 1 is set to 0 in the
        // 56th step.
        vnl::Set(f, vnl_var_inv_error_flash, game::Less(eased, 0.01) ? 0 : eased);
    }
}

// Room Start: the hidden phase again, and the counters re-read, so that an
// amount changed before the room began does not pulse.
void vnl_Object_obj_ui_Other_4(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_ui_Other_4", self, other);
    // There is no test for the inactive rooms here; in one of them the timer is armed but does not
    // run down, as the Step returns first.
    ArmFadeIn(f);
    f.Line(1);
    vnl::CallMethod(f, vnl::Get(f, vnl_var_res_anim_sync));
}
