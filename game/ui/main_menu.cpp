// The main menu, obj_main_menu: a column of four text buttons, a settings
// panel with three volume sliders and a button that deletes the save, and the
// confirmation shown before a new game would throw away a save. Driven by the
// left mouse button alone, in GUI pixels (1920 x 1080, set by Create). Hit
// boxes are inclusive on all four edges and always sit at the final column;
// only the drawing slides in. One press is offered to the button column, the
// settings panel and the confirmation in turn, each tested against the eased
// values of the same step. Every room change is an "ink" transition of 200
// steps; "ВЫХОД" ends the game without saving.
#include "game/ui/main_menu.h"

// Create sets the layout and the resting state, and Step does the rest in a fixed order. It reads
// the mouse, checks whether a save exists, eases both panels, finds the hovered button, deals with
// a press, and finally updates the hover flags and the dragged slider. Actions flip only the show
// flags; the matching anim values follow over later steps and decide whether a panel takes input.
// The position helpers stand in a named namespace because the drawing uses them too, which keeps
// pictures and hit boxes on the same numbers.
VNL_GLOBAL(master_volume);
VNL_GLOBAL(sfx_volume);
VNL_VAR(save_file_name);
VNL_VAR(has_save);
VNL_VAR(menu_x);
VNL_VAR(menu_y_start);
VNL_VAR(btn_spacing);
VNL_VAR(buttons);
VNL_VAR(hovered_btn);
VNL_VAR(last_hovered_btn);
VNL_VAR(show_settings);
VNL_VAR(settings_anim);
VNL_VAR(slider_w);
VNL_VAR(slider_h);
VNL_VAR(handle_r);
VNL_VAR(dragging_slider);
VNL_VAR(sliders);
VNL_VAR(hover_delete_btn);
VNL_VAR(show_warning);
VNL_VAR(warning_anim);
VNL_VAR(hover_warn_yes);
VNL_VAR(hover_warn_no);
VNL_VAR(text);
VNL_VAR(action);
VNL_VAR(enabled);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(audio_master_gain);
VNL_FUNC(audio_play_sound);
VNL_FUNC(file_exists);
VNL_FUNC(draw_set_font);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(array_length);
VNL_FUNC(game_end);

namespace game::main_menu {

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

vnl::Value MenuFont() { return game::AssetRef(game::AssetType::Font, game::fnt_menu); }

int32_t Count(vnl::Frame& f, const vnl::Value& array) { return vnl::Call(f, vnl_fn_array_length, array).Int(); }

// With the values from Create this is 120 + 560 = 680.
double PanelColumn(vnl::Frame& f) { return Real(f, vnl_var_menu_x) + kPanelOffset; }

// Rows of 75 pixels from the first button's line: 420, 495 and 570 for the three sliders.
double SliderTop(vnl::Frame& f, int32_t i) { return Real(f, vnl_var_menu_y_start) + i * kSliderSpacing; }

// Depends on the number of sliders, so the delete button moves down when one is added: 420 + 3 *
// 75 + 40 = 685.
double DeleteCentre(vnl::Frame& f) {
    return Real(f, vnl_var_menu_y_start) + Count(f, vnl::Get(f, vnl_var_sliders)) * kSliderSpacing + kDeleteGap;
}

double AnswerCentre(vnl::Frame& f) { return Real(f, vnl_var_menu_y_start) + kAnswerGap; }

// Measures with the font set at the time, so the caller must have set the menu font. A text 200
// wide and 40 high at x 120, centre 420, gives a box from (120, 400) to (335, 440). The extra 15
// on the right leaves room for the shift of a hovered text.
Box TextBox(vnl::Frame& f, double x, double centre, const vnl::Value& text) {
    const double w = vnl::Call(f, vnl_fn_string_width, text).Real();
    const double h = vnl::Call(f, vnl_fn_string_height, text).Real();
    return {x, centre - h / 2, x + w + kHitPad, centre + h / 2};
}

}  // namespace game::main_menu

namespace {

using namespace game::main_menu;
using game::menu::Mouse;

// The action is a plain key that RunAction compares; the text is what is measured and drawn, so it
// can change without touching the logic.
vnl::Value MenuButton(const char* text, const char* action, const vnl::Value& enabled) {
    vnl::Value button = vnl::Struct();
    vnl::SetMember(button, vnl_var_text, text);
    vnl::SetMember(button, vnl_var_action, action);
    vnl::SetMember(button, vnl_var_enabled, enabled);
    return button;
}

void Play(vnl::Frame& f, int32_t sound, const vnl::Value& gain) {
    vnl::Call(f, vnl_fn_audio_play_sound, game::AssetRef(game::AssetType::Sound, sound), 1, false, gain);
}

void GoTo(vnl::Frame& f, int32_t room) {
    vnl::Call(f, vnl_self_vnl_Script_room_goto_transition, game::AssetRef(game::AssetType::Room, room), kRoomKind,
              kRoomSteps, vnl::Value());
}

// Leaves has_save alone. The file test at the start of the next step picks up the result and
// updates the first button.
void ResetProgress(vnl::Frame& f) {
    vnl::Call(f, vnl_self_vnl_Script_reset_game_data, vnl::Get(f, vnl_var_save_file_name));
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// Carries out a button's action (its click sound already played).
void RunAction(vnl::Frame& f, const std::string& action) {
    if (action == "continue") {
        // Step already leaves a disabled button unhovered, so this repeats the check for the
        // action itself.
        if (!vnl::Get(f, vnl_var_has_save).Bool()) return;
        vnl::Call(f, vnl_self_vnl_Script_load_game, vnl::Get(f, vnl_var_save_file_name));
        GoTo(f, game::rm_lighthouse);
    } else if (action == "start") {
        if (vnl::Get(f, vnl_var_has_save).Bool()) {
            // A second click on the button closes the confirmation again. Opening either panel
            // closes the other, because both use the same column.
            vnl::Set(f, vnl_var_show_warning, !vnl::Get(f, vnl_var_show_warning).Bool());
            vnl::Set(f, vnl_var_show_settings, false);
        } else {
            // No save to lose, so the new game starts without asking: first the reset, then the
            // intro.
            ResetProgress(f);
            GoTo(f, game::rm_intro);
        }
    } else if (action == "settings") {
        vnl::Set(f, vnl_var_show_settings, !vnl::Get(f, vnl_var_show_settings).Bool());
        vnl::Set(f, vnl_var_show_warning, false);
    } else if (action == "exit") {
        vnl::Call(f, vnl_fn_game_end);
    }
}

Box DeleteBox(vnl::Frame& f) { return TextBox(f, PanelColumn(f), DeleteCentre(f), kDeleteText); }
Box YesBox(vnl::Frame& f) { return TextBox(f, PanelColumn(f), AnswerCentre(f), kYesText); }
Box NoBox(vnl::Frame& f) { return TextBox(f, PanelColumn(f) + kNoOffset, AnswerCentre(f), kNoText); }

// Slider i's bar at the panel's final place.
game::menu::SliderBar Bar(vnl::Frame& f, int32_t i) {
    return {PanelColumn(f), SliderTop(f, i), Real(f, vnl_var_slider_w), Real(f, vnl_var_slider_h),
            Real(f, vnl_var_handle_r)};
}

}  // namespace

void vnl_Object_obj_main_menu_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_main_menu_Create_0", self, other);
    vnl::Call(f, vnl_fn_display_set_gui_size, kGuiWidth, kGuiHeight);
    f.Line(1);
    vnl::Call(f, vnl_fn_audio_master_gain, vnl::GetGlobal(vnl_global_master_volume));
    f.Line(2);
    vnl::Set(f, vnl_var_save_file_name, "savegame.json");
    vnl::Set(f, vnl_var_has_save, vnl::Call(f, vnl_fn_file_exists, vnl::Get(f, vnl_var_save_file_name)));
    vnl::Set(f, vnl_var_menu_x, 120);
    vnl::Set(f, vnl_var_menu_y_start, 420);
    vnl::Set(f, vnl_var_btn_spacing, 110);
    f.Line(3);
    // The order matters: the index sets the row, at 420, 530, 640 and 750, and Step expects the
    // continue button at index 0.
    vnl::Set(f, vnl_var_buttons,
             vnl::Array(f, {MenuButton(game::Drawn("ПРОДОЛЖИТЬ"), "continue", vnl::Get(f, vnl_var_has_save)),
                            MenuButton(game::Drawn("НОВАЯ ИГРА"), "start", true),
                            MenuButton(game::Drawn("НАСТРОЙКИ"), "settings", true),
                            MenuButton(game::Drawn("ВЫХОД"), "exit", true)}));
    f.Line(4);
    // For both button indices and for the dragged slider, -1 means none.
    vnl::Set(f, vnl_var_hovered_btn, -1);
    vnl::Set(f, vnl_var_last_hovered_btn, -1);
    vnl::Set(f, vnl_var_show_settings, false);
    vnl::Set(f, vnl_var_settings_anim, 0);
    vnl::Set(f, vnl_var_slider_w, 320);
    vnl::Set(f, vnl_var_slider_h, 14);
    vnl::Set(f, vnl_var_handle_r, 12);
    vnl::Set(f, vnl_var_dragging_slider, -1);
    f.Line(5);
    vnl::Set(f, vnl_var_sliders,
             vnl::Array(f, {game::menu::VolumeSlider(game::Drawn("Общая"), "master_volume"),
                            game::menu::VolumeSlider(game::Drawn("Музыка"), "music_volume"),
                            game::menu::VolumeSlider(game::Drawn("Эффекты"), "sfx_volume")}));
    f.Line(6);
    vnl::Set(f, vnl_var_hover_delete_btn, false);
    vnl::Set(f, vnl_var_show_warning, false);
    vnl::Set(f, vnl_var_warning_anim, 0);
    vnl::Set(f, vnl_var_hover_warn_yes, false);
    vnl::Set(f, vnl_var_hover_warn_no, false);
}

void vnl_Object_obj_main_menu_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_main_menu_Step_0", self, other);
    // One reading serves the whole step, so all the tests below agree on where the cursor is.
    const Mouse mouse = game::menu::ReadMouse(f);
    const vnl::Value sfx = vnl::GetGlobal(vnl_global_sfx_volume);
    f.Line(1);
    // Asked again on each step because the save can be deleted while the menu is open.
    vnl::Set(f, vnl_var_has_save, vnl::Call(f, vnl_fn_file_exists, vnl::Get(f, vnl_var_save_file_name)));
    const vnl::Value buttons = vnl::Get(f, vnl_var_buttons);
    vnl::SetMember(vnl::Index(buttons, 0), vnl_var_enabled, vnl::Get(f, vnl_var_has_save));
    f.Line(2);
    // Each step covers 12% of the distance left. A panel opened from 0 reaches 0.12 on the first
    // step, already above the 0.1 needed for input; a closing one takes about 18 steps to drop
    // below that.
    vnl::Set(f, vnl_var_settings_anim,
             Lerp(Real(f, vnl_var_settings_anim), vnl::Get(f, vnl_var_show_settings).Bool() ? 1 : 0, kEase));
    vnl::Set(f, vnl_var_warning_anim,
             Lerp(Real(f, vnl_var_warning_anim), vnl::Get(f, vnl_var_show_warning).Bool() ? 1 : 0, kEase));
    f.Line(3);
    // string_width and string_height measure with the current font, so it must be set before the
    // first TextBox.
    vnl::Call(f, vnl_fn_draw_set_font, MenuFont());
    f.Line(4);
    // Keeps the previous step's result before the search overwrites it; the hover sound depends on
    // the difference.
    vnl::Set(f, vnl_var_last_hovered_btn, vnl::Get(f, vnl_var_hovered_btn));
    vnl::Set(f, vnl_var_hovered_btn, -1);
    const int32_t buttonCount = Count(f, buttons);
    for (int32_t i = 0; i < buttonCount; ++i) {
        const vnl::Value button = vnl::Index(buttons, i);
        // Without a save the continue button cannot be hovered, and so makes no sound and takes no
        // click.
        if (!vnl::Member(button, vnl_var_enabled).Bool()) continue;
        const double centre = Real(f, vnl_var_menu_y_start) + i * Real(f, vnl_var_btn_spacing);
        if (TextBox(f, Real(f, vnl_var_menu_x), centre, vnl::Member(button, vnl_var_text)).Holds(mouse.x, mouse.y)) {
            vnl::Set(f, vnl_var_hovered_btn, i);
            break;
        }
    }
    f.Line(5);
    const int32_t hovered = vnl::Get(f, vnl_var_hovered_btn).Int();
    // Plays on moving onto a button, also straight from another one, but not while resting on it.
    if (hovered != -1 && hovered != vnl::Get(f, vnl_var_last_hovered_btn).Int()) Play(f, game::snd_ui_hover, sfx);
    f.Line(6);
    if (mouse.pressed) {
        if (hovered != -1) {
            Play(f, game::snd_ui_click, sfx);
            RunAction(f, vnl::Member(vnl::Index(buttons, hovered), vnl_var_action).Text());
        }
        f.Line(7);
        // A button's action above may just have flipped show_settings, but the eased value is
        // still the one from the top of the step. The click that opens a panel therefore cannot
        // also land inside it.
        if (Real(f, vnl_var_settings_anim) > kLiveAbove) {
            const vnl::Value sliders = vnl::Get(f, vnl_var_sliders);
            const int32_t sliderCount = Count(f, sliders);
            for (int32_t i = 0; i < sliderCount; ++i) {
                if (game::menu::GrabZone(Bar(f, i)).Holds(mouse.x, mouse.y)) {
                    // Records just which slider was taken; its value is changed by the drag
                    // further down, which can already happen in this step.
                    vnl::Set(f, vnl_var_dragging_slider, i);
                    break;
                }
            }
            if (DeleteBox(f).Holds(mouse.x, mouse.y)) {
                ResetProgress(f);
                Play(f, game::snd_ui_click, sfx);
            }
        }
        f.Line(8);
        // Both answers play the click, but only "yes" resets and leaves; "no" just lets the panel
        // ease away.
        if (Real(f, vnl_var_warning_anim) > kLiveAbove) {
            if (YesBox(f).Holds(mouse.x, mouse.y)) {
                Play(f, game::snd_ui_click, sfx);
                ResetProgress(f);
                GoTo(f, game::rm_intro);
            }
            if (NoBox(f).Holds(mouse.x, mouse.y)) {
                Play(f, game::snd_ui_click, sfx);
                vnl::Set(f, vnl_var_show_warning, false);
            }
        }
    }
    f.Line(9);
    // Worked out after the press on every step, since Draw GUI reads these flags for its
    // highlights.
    vnl::Set(f, vnl_var_hover_delete_btn,
             Real(f, vnl_var_settings_anim) > kLiveAbove && DeleteBox(f).Holds(mouse.x, mouse.y));
    f.Line(10);
    const bool warningLive = Real(f, vnl_var_warning_anim) > kLiveAbove;
    vnl::Set(f, vnl_var_hover_warn_yes, warningLive && YesBox(f).Holds(mouse.x, mouse.y));
    vnl::Set(f, vnl_var_hover_warn_no, warningLive && NoBox(f).Holds(mouse.x, mouse.y));
    f.Line(11);
    const int32_t dragged = vnl::Get(f, vnl_var_dragging_slider).Int();
    // Needs no second hit test: once grabbed, a slider follows the cursor's x even when the cursor
    // leaves the bar. The test for -1 also keeps the index valid.
    if (mouse.held && dragged != -1) {
        game::menu::Drag(f, vnl::Index(vnl::Get(f, vnl_var_sliders), dragged), Bar(f, dragged), mouse.x);
    }
    f.Line(12);
    if (mouse.released) vnl::Set(f, vnl_var_dragging_slider, -1);
}
