// The pause menu, obj_pause: one persistent instance from the boot room on.
// Its Create also serves the whole game: it bakes the outlined fonts that
// text markup names, swaps the system pointer for a sprite and loads the
// save. Its Step answers Escape in every room but the main menu and the
// generation room, freezing the world by deactivating every instance but
// itself, the obj_pause_keep family and the music controller; while paused
// it runs the button column, the settings panel's volume sliders and the
// yes/no confirmation before leaving for the main menu or ending the game,
// both of which save first. Positions are 1920 x 1080 GUI pixels; the
// drawing is in pause_menu_draw.cpp.
#include <string>

#include "game/ui/pause_menu.h"

// The menu's whole state is in instance variables that Create sets and Step changes. Step handles
// Escape first, stops there unless the game is paused, then reads the mouse, eases the settings
// panel and sends the input to one of two handlers: the confirmation when confirm_action holds an
// action, else the buttons and sliders. A button that leaves the game only stores its action; the
// yes answer carries it out. The geometry functions work out positions from the same variables on
// each call, so nothing needs refreshing when those change.
VNL_GLOBAL(pause);
VNL_GLOBAL(sfx_volume);
VNL_VAR(cursor_sprite);
VNL_VAR(room);
VNL_VAR(disabled_rooms);
VNL_VAR(menu_x);
VNL_VAR(menu_y_start);
VNL_VAR(btn_spacing);
VNL_VAR(buttons);
VNL_VAR(hovered_btn);
VNL_VAR(last_hovered_btn);
VNL_VAR(show_settings);
VNL_VAR(settings_anim);
VNL_VAR(confirm_action);
VNL_VAR(slider_w);
VNL_VAR(slider_h);
VNL_VAR(handle_r);
VNL_VAR(dragging_slider);
VNL_VAR(sliders);
VNL_VAR(text);
VNL_VAR(action);
VNL_FUNC(window_set_cursor);
VNL_FUNC(keyboard_check_pressed);
VNL_FUNC(instance_deactivate_all);
VNL_FUNC(instance_activate_object);
VNL_FUNC(instance_activate_all);
VNL_FUNC(room_goto);
VNL_FUNC(game_end);
VNL_FUNC(audio_play_sound);
VNL_FUNC(draw_set_font);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(array_length);

namespace game::pause_menu {

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

int32_t Count(vnl::Frame& f, const vnl::Value& array) { return vnl::Call(f, vnl_fn_array_length, array).Int(); }

// Button boxes are measured from text, so input and drawing have to use this same font for the
// boxes to match what is seen.
vnl::Value MenuFont() { return AssetRef(AssetType::Font, fnt_menu); }

// The left edge of the slider bars in the settings panel, kept relative to the button column so
// that moving menu_x moves both.
double PanelColumn(vnl::Frame& f) { return Real(f, vnl_var_menu_x) + kPanelOffset; }

// This is the bar's top edge, whereas ButtonCentre gives a middle: slider 0 has its top at 450,
// the height of the first button's centre.
double SliderTop(vnl::Frame& f, int32_t i) { return Real(f, vnl_var_menu_y_start) + i * kSliderSpacing; }

// The left edge is a parameter while the rest comes from the instance; MenuInput passes
// PanelColumn for it.
menu::SliderBar Bar(vnl::Frame& f, int32_t i, double left) {
    return {left, SliderTop(f, i), Real(f, vnl_var_slider_w), Real(f, vnl_var_slider_h), Real(f, vnl_var_handle_r)};
}

// With the values from Create, button 2 is centred at 450 + 2 * 90 = 630.
double ButtonCentre(vnl::Frame& f, int32_t i) {
    return Real(f, vnl_var_menu_y_start) + i * Real(f, vnl_var_btn_spacing);
}

// The far distance is subtracted for the left edge and the near one for the right, so kAnswerFar
// has to be the larger or the box holds no point.
Box YesBox(vnl::Frame& f) {
    const double x = Real(f, vnl_var_menu_x);
    return {x - kAnswerFar, kAnswerRow - kAnswerHalf, x - kAnswerNear, kAnswerRow + kAnswerHalf};
}

// Mirrors YesBox about menu_x: here the near distance gives the left edge.
Box NoBox(vnl::Frame& f) {
    const double x = Real(f, vnl_var_menu_x);
    return {x + kAnswerNear, kAnswerRow - kAnswerHalf, x + kAnswerFar, kAnswerRow + kAnswerHalf};
}

}  // namespace game::pause_menu

namespace {

using namespace game::pause_menu;
using game::menu::Mouse;

// The text is shown and measured, while the action is the key RunAction compares, so a label can
// be reworded freely but an action only together with RunAction.
vnl::Value MenuButton(const char* text, const char* action) {
    vnl::Value button = vnl::Struct();
    vnl::SetMember(button, vnl_var_text, text);
    vnl::SetMember(button, vnl_var_action, action);
    return button;
}

vnl::Value Room(int32_t room) { return game::AssetRef(game::AssetType::Room, room); }

// Every sound of the menu: priority 1, not looping, at the effect volume.
void Play(vnl::Frame& f, int32_t sound) {
    // The volume is read at each play, so a moved effects slider is heard from the next menu sound
    // on.
    vnl::Call(f, vnl_fn_audio_play_sound, game::AssetRef(game::AssetType::Sound, sound), 1, false,
              vnl::GetGlobal(vnl_global_sfx_volume));
}

bool Same(const vnl::Value& a, const vnl::Value& b) { return RValue_Equal(a.Raw(), b.Raw()); }

// Whether Escape counts in the current room.
bool EscapeCounts(vnl::Frame& f) {
    const vnl::Value here = vnl::Get(f, vnl_var_room);
    const vnl::Value rooms = vnl::Get(f, vnl_var_disabled_rooms);
    // With an empty list the loop does not run and Escape counts in every room.
    const int32_t count = Count(f, rooms);
    for (int32_t i = 0; i < count; ++i) {
        if (Same(here, vnl::Index(rooms, i))) return false;
    }
    return true;
}

// Escape: cancels the confirmation, else closes the panel, else opens or
// closes the menu.
void HandleEscape(vnl::Frame& f) {
    // One press undoes one layer. With the panel open and a confirmation over it, the first Escape
    // drops the question, the second closes the panel and the third resumes the game.
    if (!vnl::Get(f, vnl_var_confirm_action).Text().empty()) {
        vnl::Set(f, vnl_var_confirm_action, "");
        return;
    }
    if (vnl::Get(f, vnl_var_show_settings).Bool()) {
        vnl::Set(f, vnl_var_show_settings, false);
        return;
    }
    // While the game runs, no question is pending and the panel is closed, so a press falls
    // through to here and opens the menu.
    const bool paused = !vnl::GetGlobal(vnl_global_pause).Bool();
    vnl::SetGlobal(vnl_global_pause, paused);
    if (paused) {
        // The true spares the calling instance; a deactivated one runs no Step, so otherwise
        // nothing would be left to answer the next Escape.
        vnl::Call(f, vnl_fn_instance_deactivate_all, true);
        // Has to follow the deactivation, which would undo it. Activating the parent object also
        // brings back its children.
        vnl::Call(f, vnl_fn_instance_activate_object, game::AssetRef(game::AssetType::Object, game::obj_pause_keep));
        // Kept running so that its Step goes on applying music_volume, which makes the music
        // slider audible while paused.
        vnl::Call(f, vnl_fn_instance_activate_object,
                  game::AssetRef(game::AssetType::Object, game::obj_music_controller));
    } else {
        vnl::Call(f, vnl_fn_instance_activate_all);
        vnl::Set(f, vnl_var_show_settings, false);
    }
}

// Carries out a button's action (its click sound already played).
void RunAction(vnl::Frame& f, const std::string& action) {
    // The same three steps as closing with Escape; a change to one belongs in the other too.
    if (action == "resume") {
        vnl::SetGlobal(vnl_global_pause, false);
        vnl::Call(f, vnl_fn_instance_activate_all);
        vnl::Set(f, vnl_var_show_settings, false);
    } else if (action == "settings") {
        vnl::Set(f, vnl_var_show_settings, !vnl::Get(f, vnl_var_show_settings).Bool());
    } else if (action == "main_menu" || action == "exit") {
        // Nothing is left yet: storing the action makes Step route input to ConfirmationInput from
        // the next step on. An action that matches no branch does nothing.
        vnl::Set(f, vnl_var_confirm_action, action);
    }
}

void MenuInput(vnl::Frame& f, const Mouse& mouse) {
    f.Line(20);
    // Last step's button is saved before the search resets it; the hover sound depends on
    // comparing the two.
    vnl::Set(f, vnl_var_last_hovered_btn, vnl::Get(f, vnl_var_hovered_btn));
    vnl::Set(f, vnl_var_hovered_btn, -1);
    const vnl::Value buttons = vnl::Get(f, vnl_var_buttons);
    const int32_t buttonCount = Count(f, buttons);
    const double x = Real(f, vnl_var_menu_x);
    for (int32_t i = 0; i < buttonCount; ++i) {
        const double centre = ButtonCentre(f, i);
        const vnl::Value text = vnl::Member(vnl::Index(buttons, i), vnl_var_text);
        // string_width and string_height measure in the current draw font, which Step sets just
        // before calling this.
        const double w = vnl::Call(f, vnl_fn_string_width, text).Real();
        const double h = vnl::Call(f, vnl_fn_string_height, text).Real();
        // Padding is added at the sides only. A text 300 x 40 on button 2 gives y from 610 to 650
        // and x from 810 - kButtonPad to 1110 + kButtonPad.
        const Box box{x - w / 2 - kButtonPad, centre - h / 2, x + w / 2 + kButtonPad, centre + h / 2};
        if (box.Holds(mouse.x, mouse.y)) {
            vnl::Set(f, vnl_var_hovered_btn, i);
            // The first match wins, so where two boxes share an edge the upper button is taken.
            break;
        }
    }
    f.Line(21);
    const vnl::Value hovered = vnl::Get(f, vnl_var_hovered_btn);
    const bool onButton = !game::Equal(hovered.Real(), -1);
    // Sounds once on entering a button: resting on it gives equal indices and leaving gives -1,
    // both silent, while sliding straight from one button to another sounds again.
    if (onButton && !Same(hovered, vnl::Get(f, vnl_var_last_hovered_btn))) Play(f, game::snd_ui_hover);
    f.Line(22);
    if (mouse.pressed) {
        if (onButton) {
            Play(f, game::snd_ui_click);
            // The hovered index was found in this same step, so it is valid for the array read
            // above.
            RunAction(f, vnl::Member(vnl::Index(buttons, hovered.Int()), vnl_var_action).Text());
        }
        f.Line(23);
        // Tests the panel's eased position and not show_settings, so sliders can't be grabbed
        // while the panel has barely begun to open, and stay live briefly while it closes.
        if (game::Less(kLiveAbove, Real(f, vnl_var_settings_anim))) {
            const int32_t sliderCount = Count(f, vnl::Get(f, vnl_var_sliders));
            for (int32_t i = 0; i < sliderCount; ++i) {
                if (game::menu::GrabZone(Bar(f, i, PanelColumn(f))).Holds(mouse.x, mouse.y)) {
                    vnl::Set(f, vnl_var_dragging_slider, i);
                    break;
                }
            }
        }
    }
    f.Line(24);
    // Read after the press is handled, so a slider grabbed in this step jumps to the mouse at
    // once.
    const vnl::Value dragged = vnl::Get(f, vnl_var_dragging_slider);
    // The grab zone is not tested again: a drag goes on wherever the mouse moves, and Drag clamps
    // the value.
    if (mouse.held && !game::Equal(dragged.Real(), -1)) {
        const int32_t i = dragged.Int();
        game::menu::Drag(f, vnl::Index(vnl::Get(f, vnl_var_sliders), i), Bar(f, i, PanelColumn(f)), mouse.x);
    }
    f.Line(25);
    // Outside the other tests, so letting go anywhere ends the drag.
    if (mouse.released) vnl::Set(f, vnl_var_dragging_slider, -1);
}

void ConfirmationInput(vnl::Frame& f, const Mouse& mouse) {
    // The press that opened the question can't also answer it, because Step chooses its handler
    // before that press is processed.
    if (!mouse.pressed) return;
    f.Line(30);
    if (YesBox(f).Holds(mouse.x, mouse.y)) {
        Play(f, game::snd_ui_click);
        // Copied into a local string, as the variable is cleared below while the action is being
        // carried out.
        const std::string action = vnl::Get(f, vnl_var_confirm_action).Text();
        if (action == "main_menu") {
            vnl::SetGlobal(vnl_global_pause, false);
            // Comes before the save and the room change, so both find the world active and not
            // frozen.
            vnl::Call(f, vnl_fn_instance_activate_all);
            // The menu lives on into the next play room: closed, so that
            // the first Escape there opens it.
            vnl::Set(f, vnl_var_confirm_action, "");
            vnl::Set(f, vnl_var_show_settings, false);
            vnl::Call(f, vnl_self_vnl_Script_save_game);
            vnl::Call(f, vnl_fn_room_goto, Room(game::rm_main_menu));
        } else if (action == "exit") {
            // Saves before game_end is asked for; the pause state is left alone because the
            // program is ending.
            vnl::Call(f, vnl_self_vnl_Script_save_game);
            vnl::Call(f, vnl_fn_game_end);
        }
    }
    f.Line(31);
    // A press outside both boxes matches neither test and leaves the question standing.
    if (NoBox(f).Holds(mouse.x, mouse.y)) {
        Play(f, game::snd_ui_click);
        vnl::Set(f, vnl_var_confirm_action, "");
    }
}

}  // namespace

void vnl_Object_obj_pause_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pause_Create_0", self, other);
    // Black two-pixel outlines, unsmoothed, on pages of the default size;
    // a second creation would bake a name that exists, a fatal error.
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px, "fnt_main_small", "fnt_main_small_out", 0, 0,
              vnl::Value());
    f.Line(1);
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px, "fnt_main", "fnt_main_out", 0, 0,
              vnl::Value());
    f.Line(3);
    // -1 is no cursor: the system pointer is hidden, and the sprite in cursor_sprite takes its
    // place.
    vnl::Call(f, vnl_fn_window_set_cursor, -1);
    vnl::Set(f, vnl_var_cursor_sprite, game::AssetRef(game::AssetType::Sprite, game::spr_cursor));
    f.Line(4);
    vnl::Call(f, vnl_self_vnl_Script_load_game);
    f.Line(5);
    vnl::Set(f, vnl_var_disabled_rooms, vnl::Array(f, {Room(game::rm_main_menu), Room(game::rm_generation)}));
    // Half of the 1920-pixel GUI width; the button boxes and both answers are laid out around it.
    vnl::Set(f, vnl_var_menu_x, 960);
    vnl::Set(f, vnl_var_menu_y_start, 450);
    // Puts the four buttons at 450, 540, 630 and 720.
    vnl::Set(f, vnl_var_btn_spacing, 90);
    f.Line(6);
    vnl::Set(f, vnl_var_buttons,
             vnl::Array(
                 f, {MenuButton(game::Drawn("ПРОДОЛЖИТЬ"), "resume"), MenuButton(game::Drawn("НАСТРОЙКИ"), "settings"),
                     MenuButton(game::Drawn("В ГЛАВНОЕ МЕНЮ"), "main_menu"),
                     MenuButton(game::Drawn("ВЫЙТИ ИЗ ИГРЫ"), "exit")}));
    f.Line(7);
    // In this and in dragging_slider -1 stands for none, since 0 is a valid index.
    vnl::Set(f, vnl_var_hovered_btn, -1);
    vnl::Set(f, vnl_var_last_hovered_btn, -1);
    vnl::Set(f, vnl_var_show_settings, false);
    vnl::Set(f, vnl_var_settings_anim, 0);
    vnl::Set(f, vnl_var_confirm_action, "");
    vnl::Set(f, vnl_var_slider_w, 320);
    vnl::Set(f, vnl_var_slider_h, 14);
    vnl::Set(f, vnl_var_handle_r, 12);
    vnl::Set(f, vnl_var_dragging_slider, -1);
    f.Line(8);
    // The array order is the order from top to bottom, and the second argument is the exact name
    // of the global that Drag writes.
    vnl::Set(f, vnl_var_sliders,
             vnl::Array(f, {game::menu::VolumeSlider(game::Drawn("Общая"), "master_volume"),
                            game::menu::VolumeSlider(game::Drawn("Музыка"), "music_volume"),
                            game::menu::VolumeSlider(game::Drawn("Эффекты"), "sfx_volume")}));
}

void vnl_Object_obj_pause_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pause_Step_0", self, other);
    // The key is tested first, so the room list is searched only on a press.
    if (vnl::Call(f, vnl_fn_keyboard_check_pressed, kEscape).Bool() && EscapeCounts(f)) HandleEscape(f);
    f.Line(10);
    // Checked after Escape, so the menu already takes input in the step that opens it and takes
    // none in the step that closes it.
    if (!vnl::GetGlobal(vnl_global_pause).Bool()) return;
    const Mouse mouse = game::menu::ReadMouse(f);
    f.Line(11);
    const double anim = Real(f, vnl_var_settings_anim);
    const double target = vnl::Get(f, vnl_var_show_settings).Bool() ? 1 : 0;
    // Each step covers the share kEase of what is left: with 0.2, for example, 0 goes to 0.2 and
    // then 0.36. The approach slows towards the target, so code should compare with a threshold
    // and not with exactly 0 or 1.
    vnl::Set(f, vnl_var_settings_anim, anim + (target - anim) * kEase);
    f.Line(12);
    // Set although nothing is drawn here, because MenuInput's text measurements depend on it.
    vnl::Call(f, vnl_fn_draw_set_font, MenuFont());
    f.Line(13);
    if (vnl::Get(f, vnl_var_confirm_action).Text().empty()) {
        MenuInput(f, mouse);
    } else {
        ConfirmationInput(f, mouse);
    }
}
