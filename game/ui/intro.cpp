// The intro cut-scene, obj_intro_controller: the one instance of rm_intro
// plays six phases off one step counter. The shader-drawn sky glides and
// zooms, the lighthouse slides in and sleeps with "Z" letters rising from
// it, the first comic panel fades in, night falls, the second panel and the
// orb replace the first, the third panel comes, and a pulsing prompt waits
// for any key or mouse button. Holding Space for 120 steps skips at any
// time. Both ends ask for the "pixel_blur" transition of 200 steps to the
// hub; the scene runs on until the transition changes room. Every number
// test goes through the runtime's comparison, so the phases last 201, 818,
// 161, 488 and 161 steps.
#include <cmath>

#include "game/game_code.h"

// Create fills the instance's variables, Step advances them, and the two draw events read them
// without changing the scene's state. A step counts the timer, handles the Space hold, animates
// the first comic and the letters, plays the sounds of a newly entered phase and runs that phase
// last, which may move on to the next. A new phase is therefore first heard on the step after the
// change. Eased values close in on their targets without a fixed arrival step, so phases end on
// thresholds. The letters live in a list that Create makes and Clean Up destroys.
VNL_GLOBAL(sfx_volume);
VNL_VAR(current_time);
VNL_VAR(phase);
VNL_VAR(timer);
// The phase whose sounds were last dealt with. It starts at 0, which is no phase, so the very
// first step already counts as a change.
VNL_VAR(last_phase);
VNL_VAR(zoom_factor);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(lighthouse_x);
VNL_VAR(lighthouse_target_x);
VNL_VAR(lighthouse_y);
VNL_VAR(comic1_alpha);
VNL_VAR(comic2_alpha);
VNL_VAR(comic3_alpha);
VNL_VAR(night_factor);
VNL_VAR(orb_alpha);
VNL_VAR(u_iTime);
VNL_VAR(u_camPos);
VNL_VAR(u_stretch_int);
VNL_VAR(u_pixelSettings);
VNL_VAR(u_night_factor);
VNL_VAR(u_orb_alpha);
VNL_VAR(lighthouse_sleep_offset_x);
VNL_VAR(lighthouse_sleep_offset_y);
VNL_VAR(z_list);
VNL_VAR(z_spawn_timer);
VNL_VAR(comic1_index);
VNL_VAR(comic1_speed);
VNL_VAR(hold_space_timer);
VNL_VAR(hold_space_max);
VNL_VAR(rel_x);
VNL_VAR(rel_y);
VNL_VAR(alpha);
VNL_VAR(scale);
VNL_VAR(speed_y);
VNL_VAR(drift_x);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_reset);
VNL_FUNC(ds_list_create);
VNL_FUNC(ds_list_add);
VNL_FUNC(ds_list_size);
VNL_FUNC(ds_list_find_value);
VNL_FUNC(ds_list_delete);
VNL_FUNC(ds_list_destroy);
VNL_FUNC(random_range);
VNL_FUNC(keyboard_check);
VNL_FUNC(keyboard_check_pressed);
VNL_FUNC(mouse_check_button_pressed);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_is_playing);
VNL_FUNC(audio_stop_sound);
VNL_FUNC(draw_sprite_stretched);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(draw_text_transformed);
VNL_FUNC(draw_circle);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(draw_set_font);

namespace {

using game::Equal;
using game::Less;
using game::LessEqual;

constexpr int32_t kSpace = 32;
constexpr int32_t kAnyKey = 1;
constexpr int32_t kAnyButton = -1;
constexpr int32_t kWhite = 16777215;
constexpr int32_t kDarkGrey = 4210752;
constexpr double kFrameWidth = 720;
constexpr double kFrameHeight = 405;
constexpr int32_t kLetterEvery = 40;
// Alpha lost per step: a letter goes from 1 to 0 in about 125 steps. With a new one every 40
// steps, up to four are in the list at once.
constexpr double kLetterFade = 0.008;
constexpr double kIndicatorX = 680;
constexpr double kIndicatorY = 40;
constexpr double kIndicatorRadius = 18;
constexpr const char* kPrompt = game::Drawn("[pulse]Нажмите любую кнопку для продолжения");

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }
double Lerp(double a, double b, double t) { return a + (b - a) * t; }
// variable = lerp(variable, target, rate)
void Ease(vnl::Frame& f, const LinkRecord& variable, double target, double rate) {
    // Each call covers the share rate of the distance that is left, so progress is quick at first
    // and then slows. From 0 towards 1 at 0.04 the value after n calls is 1 - 0.96^n, which first
    // passes 0.95 at call 74.
    vnl::Set(f, variable, Lerp(Real(f, variable), target, rate));
}
vnl::Value Sound(int32_t sound) { return game::AssetRef(game::AssetType::Sound, sound); }
vnl::Value Sprite(int32_t sprite) { return game::AssetRef(game::AssetType::Sprite, sprite); }
vnl::Value Shader() { return game::AssetRef(game::AssetType::Shader, game::shd_intro_bg); }
double Random(vnl::Frame& f, double low, double high) { return vnl::Call(f, vnl_fn_random_range, low, high).Real(); }

// An effect sound: priority 1, not looping, at the effect volume.
void Play(vnl::Frame& f, int32_t sound) {
    vnl::Call(f, vnl_fn_audio_play_sound, Sound(sound), 1, false, vnl::GetGlobal(vnl_global_sfx_volume));
}

// Shared by the Space hold and the prompt of phase 6. It asks for the room change and leaves phase
// and timer alone, so the current phase stays as it is meanwhile.
void Skip(vnl::Frame& f) {
    vnl::Call(f, vnl_self_vnl_Script_room_goto_transition, game::AssetRef(game::AssetType::Room, game::rm_lighthouse),
              "pixel_blur", 200, vnl::Value());
}

// A new letter at the lighthouse's sleeping point, its random values drawn
// in the order of the record's fields.
void AddLetter(vnl::Frame& f) {
    // The random values go into locals one by one because C++ does not fix the order in which
    // function arguments are evaluated; calling Random inside the New call could change which
    // field gets which number.
    const double relX = Real(f, vnl_var_lighthouse_sleep_offset_x) + Random(f, -5, 5);
    const double relY = Real(f, vnl_var_lighthouse_sleep_offset_y);
    const double scale = Random(f, 0.6, 1);
    const double speedY = Random(f, 0.4, 0.8);
    const double driftX = Random(f, -0.2, 0.2);
    vnl::Call(f, vnl_fn_ds_list_add, vnl::Get(f, vnl_var_z_list),
              vnl::New(f, vnl_self_vnl_Script_SleepLetter, relX, relY, scale, speedY, driftX));
}

// Rises, drifts and fades every letter, the last first, dropping the faded.
void MoveLetters(vnl::Frame& f) {
    const vnl::Value list = vnl::Get(f, vnl_var_z_list);
    // Deleting an entry shifts the ones after it down by one. Walking from the end keeps the
    // indices still to be visited valid; a forward walk would skip the letter after each deleted
    // one.
    for (int32_t i = vnl::Call(f, vnl_fn_ds_list_size, list).Int() - 1; i >= 0; --i) {
        const vnl::Value z = vnl::Call(f, vnl_fn_ds_list_find_value, list, i);
        // Screen y grows downwards, so subtracting the speed makes the letter rise. At 0.4 to 0.8
        // pixels per step it climbs roughly 50 to 100 pixels before it has faded.
        vnl::SetMember(z, vnl_var_rel_y, vnl::Member(z, vnl_var_rel_y).Real() - vnl::Member(z, vnl_var_speed_y).Real());
        vnl::SetMember(z, vnl_var_rel_x, vnl::Member(z, vnl_var_rel_x).Real() + vnl::Member(z, vnl_var_drift_x).Real());
        const double alpha = vnl::Member(z, vnl_var_alpha).Real() - kLetterFade;
        vnl::SetMember(z, vnl_var_alpha, alpha);
        if (LessEqual(alpha, 0)) vnl::Call(f, vnl_fn_ds_list_delete, list, i);
    }
}

// Step calls this once for each phase it finds new. Phase 1 has no branch and so starts silently.
void PhaseSounds(vnl::Frame& f, double phase) {
    if (Equal(phase, 2)) {
        Play(f, game::snd_intro_slide);
    } else if (Equal(phase, 3)) {
        Play(f, game::snd_intro_page);
        Play(f, game::snd_intro_chime_1);
    } else if (Equal(phase, 4)) {
        // The menu music is stopped before the night sounds begin, and only if it is still
        // playing.
        if (vnl::Call(f, vnl_fn_audio_is_playing, Sound(game::mus_menu)).Bool()) {
            vnl::Call(f, vnl_fn_audio_stop_sound, Sound(game::mus_menu));
        }
        // Not sent through Play: the wind has priority 10 against the effects' 1, so it is the
        // last to lose its channel, and no gain is passed.
        vnl::Call(f, vnl_fn_audio_play_sound, Sound(game::snd_intro_wind), 10, false);
        Play(f, game::snd_intro_night);
    } else if (Equal(phase, 5)) {
        Play(f, game::snd_intro_page);
        Play(f, game::snd_intro_chime_2);
    } else if (Equal(phase, 6)) {
        Play(f, game::snd_intro_page);
    }
}

// Resets the timer together with the phase, since the limits in RunPhase count from the start of a
// phase. The next step adds 1 before reading it, so a phase sees 1 on its first step.
void NextPhase(vnl::Frame& f, double phase) {
    vnl::Set(f, vnl_var_phase, phase + 1);
    vnl::Set(f, vnl_var_timer, 0);
}

// Runs one step of the given phase, which Step read before anything could change it. At most one
// branch runs, so a phase change takes effect on the next step.
void RunPhase(vnl::Frame& f, double phase) {
    const double timer = Real(f, vnl_var_timer);
    if (Equal(phase, 1)) {
        // A slow glide: 201 steps of 0.04 bring cam_x from 0 to about 8, where the easing of phase
        // 2 takes over.
        vnl::Set(f, vnl_var_cam_x, Real(f, vnl_var_cam_x) + 0.04);
        if (Less(200, timer)) NextPhase(f, phase);
    } else if (Equal(phase, 2)) {
        // The camera and the lighthouse share the rate 0.008, so they settle together. When the
        // phase ends about 0.14% of each distance is left: cam_y, which began at -2000, is near
        // -2.8 and keeps that value, as no later phase moves it.
        Ease(f, vnl_var_cam_x, 600, 0.008);
        Ease(f, vnl_var_zoom_factor, 1, 0.008);
        Ease(f, vnl_var_cam_y, 0, 0.008);
        const double target = Real(f, vnl_var_lighthouse_target_x);
        Ease(f, vnl_var_lighthouse_x, target, 0.008);
        // The distance starts at 710 (from -350 to 360) and shrinks by 0.8% per step, falling
        // below 1 at step 818. The lighthouse is then set on its target, because easing alone
        // would leave it just short.
        if (Less(std::abs(Real(f, vnl_var_lighthouse_x) - target), 1)) {
            vnl::Set(f, vnl_var_lighthouse_x, target);
            NextPhase(f, phase);
        }
    } else if (Equal(phase, 3)) {
        vnl::Set(f, vnl_var_cam_x, Real(f, vnl_var_cam_x) + 0.02);
        Ease(f, vnl_var_comic1_alpha, 1, 0.04);
        // The panel is past 0.95 by step 74, so the timer decides the length here and holds the
        // picture until step 161.
        if (Less(0.95, Real(f, vnl_var_comic1_alpha)) && Less(160, timer)) NextPhase(f, phase);
    } else if (Equal(phase, 4)) {
        Ease(f, vnl_var_night_factor, 1, 0.008);
        // Here the easing decides: 1 - 0.992^n passes 0.98 at step 488, long after the timer's
        // 180. The factor is then set to exactly 1, as nothing eases it further.
        if (Less(0.98, Real(f, vnl_var_night_factor)) && Less(180, timer)) {
            vnl::Set(f, vnl_var_night_factor, 1);
            NextPhase(f, phase);
        }
    } else if (Equal(phase, 5)) {
        Ease(f, vnl_var_comic2_alpha, 1, 0.04);
        // The first panel fades out at twice the rate at which the second comes in. By the end of
        // the phase it is almost at 0, the second panel is above 0.99, and all three values then
        // stay as they are.
        Ease(f, vnl_var_comic1_alpha, 0, 0.08);
        Ease(f, vnl_var_orb_alpha, 1, 0.03);
        if (Less(0.95, Real(f, vnl_var_comic2_alpha)) && Less(160, timer)) NextPhase(f, phase);
    } else if (Equal(phase, 6)) {
        // The last phase never calls NextPhase. The prompt is live from its first step, while the
        // third panel is still fading in.
        Ease(f, vnl_var_comic3_alpha, 1, 0.04);
        if (vnl::Call(f, vnl_fn_keyboard_check_pressed, kAnyKey).Bool() ||
            vnl::Call(f, vnl_fn_mouse_check_button_pressed, kAnyButton).Bool()) {
            Skip(f);
        }
    }
}

// Draws a comic panel at the opacity held in the given variable. The variable itself is passed, so
// the test and the drawing use the same reading.
void DrawPanel(vnl::Frame& f, int32_t sprite, const vnl::Value& frame, double x, const LinkRecord& alpha) {
    const double a = Real(f, alpha);
    // A panel whose phase has not come has alpha 0 and is left out altogether.
    if (!Less(0, a)) return;
    vnl::Call(f, vnl_fn_draw_sprite_ext, Sprite(sprite), frame, x, kFrameHeight, 1, 1, 0, kWhite, a);
}

}  // namespace

// SleepLetter(rel_x, rel_y, scale, speed_y, drift_x): one floating "Z".
RValue* vnl_Script_SleepLetter(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_SleepLetter", self, other, result, argc, argv);
    // Must come before the fields are set, as the values below belong to the struct being
    // constructed.
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_SleepLetter);
    vnl::Set(f, vnl_var_rel_x, f.Arg(0));
    vnl::Set(f, vnl_var_rel_y, f.Arg(1));
    // Not an argument: a letter starts fully opaque, and MoveLetters takes it from there.
    vnl::Set(f, vnl_var_alpha, 1);
    vnl::Set(f, vnl_var_scale, f.Arg(2));
    vnl::Set(f, vnl_var_speed_y, f.Arg(3));
    vnl::Set(f, vnl_var_drift_x, f.Arg(4));
    return f.Return();
}

void vnl_Object_obj_intro_controller_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_intro_controller_Create_0", self, other);
    vnl::Set(f, vnl_var_phase, 1);
    vnl::Set(f, vnl_var_timer, 0);
    vnl::Set(f, vnl_var_last_phase, 0);
    f.Line(1);
    vnl::Set(f, vnl_var_zoom_factor, 2.5);
    vnl::Set(f, vnl_var_cam_x, 0);
    vnl::Set(f, vnl_var_cam_y, -2000);
    // Starts 710 pixels left of its target. Changing either number also changes how long phase 2
    // lasts, because that phase ends on the distance.
    vnl::Set(f, vnl_var_lighthouse_x, -350);
    vnl::Set(f, vnl_var_lighthouse_target_x, 360);
    vnl::Set(f, vnl_var_lighthouse_y, 120);
    vnl::Set(f, vnl_var_comic1_alpha, 0);
    vnl::Set(f, vnl_var_comic2_alpha, 0);
    vnl::Set(f, vnl_var_comic3_alpha, 0);
    vnl::Set(f, vnl_var_night_factor, 0);
    vnl::Set(f, vnl_var_orb_alpha, 0);
    f.Line(2);
    // Pairs each variable with the name of its shader uniform. The handles are looked up once
    // here, so Draw can set the uniforms each frame without searching by name.
    const struct {
        const LinkRecord& handle;
        const char* uniform;
    } uniforms[] = {{vnl_var_u_iTime, "iTime"},
                    {vnl_var_u_camPos, "u_camPos"},
                    {vnl_var_u_stretch_int, "u_stretch_int"},
                    {vnl_var_u_pixelSettings, "u_pixelSettings"},
                    {vnl_var_u_night_factor, "u_night_factor"},
                    {vnl_var_u_orb_alpha, "u_orb_alpha"}};
    for (const auto& u : uniforms) vnl::Set(f, u.handle, vnl::Call(f, vnl_fn_shader_get_uniform, Shader(), u.uniform));
    f.Line(3);
    // Relative to the lighthouse's position, not to the screen: Draw adds the two, so letters
    // travel with the lighthouse while it is still sliding in.
    vnl::Set(f, vnl_var_lighthouse_sleep_offset_x, 130);
    vnl::Set(f, vnl_var_lighthouse_sleep_offset_y, 140);
    // Needed from the very first step, since MoveLetters asks for the list's size even in phase 1,
    // before there is a letter.
    vnl::Set(f, vnl_var_z_list, vnl::Call(f, vnl_fn_ds_list_create));
    vnl::Set(f, vnl_var_z_spawn_timer, 0);
    vnl::Set(f, vnl_var_comic1_index, 0);
    // Sprite frames per step: the first comic moves to its next frame about every 33 steps.
    vnl::Set(f, vnl_var_comic1_speed, 0.03);
    vnl::Set(f, vnl_var_hold_space_timer, 0);
    vnl::Set(f, vnl_var_hold_space_max, 120);
}

void vnl_Object_obj_intro_controller_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_intro_controller_Step_0", self, other);
    // Counted before the phase runs, so the timer holds the number of the current step within its
    // phase.
    vnl::Set(f, vnl_var_timer, Real(f, vnl_var_timer) + 1);
    f.Line(1);
    const double hold = Real(f, vnl_var_hold_space_timer);
    if (vnl::Call(f, vnl_fn_keyboard_check, kSpace).Bool()) {
        vnl::Set(f, vnl_var_hold_space_timer, hold + 1);
        // Reached on the 120th step of an unbroken hold that began from 0, because the count is
        // tested after this step has been added.
        if (!Less(hold + 1, Real(f, vnl_var_hold_space_max))) Skip(f);
    } else {
        // Letting go drains the count by 2 per step instead of clearing it, so a brief slip costs
        // little. A hold of 60 steps is gone after 30, and fmax stops an odd count from ending at
        // -1.
        vnl::Set(f, vnl_var_hold_space_timer, std::fmax(0, hold - 2));
    }
    f.Line(2);
    // The animation stands at frame 0 until the panel begins to show, so it is not already part
    // way through when it appears.
    if (Less(0, Real(f, vnl_var_comic1_alpha))) {
        vnl::Set(f, vnl_var_comic1_index, Real(f, vnl_var_comic1_index) + Real(f, vnl_var_comic1_speed));
    }
    f.Line(3);
    // Read once for the whole step. Letters, sounds and RunPhase all work from this value even
    // when RunPhase writes a new phase.
    const double phase = Real(f, vnl_var_phase);
    // Letters are added in phases 2 to 4. The spawn counter runs on across the phase changes, so
    // the rhythm of 40 steps is not broken.
    if (LessEqual(2, phase) && Less(phase, 5)) {
        const double spawn = Real(f, vnl_var_z_spawn_timer) + 1;
        vnl::Set(f, vnl_var_z_spawn_timer, spawn);
        if (!Less(spawn, kLetterEvery)) {
            vnl::Set(f, vnl_var_z_spawn_timer, 0);
            AddLetter(f);
        }
    }
    f.Line(4);
    // Runs in all phases, so letters still in the air when phase 5 begins finish their fade. A
    // letter added above is moved at once and is first drawn at alpha 0.992.
    MoveLetters(f);
    f.Line(5);
    // Comparing with the last phase plays the sounds once on entry and not on every step. It has
    // to stand before RunPhase, while phase still names the phase being run.
    if (!Equal(phase, Real(f, vnl_var_last_phase))) {
        PhaseSounds(f, phase);
        vnl::Set(f, vnl_var_last_phase, phase);
    }
    f.Line(6);
    RunPhase(f, phase);
}

void vnl_Object_obj_intro_controller_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_intro_controller_Draw_0", self, other);
    vnl::Call(f, vnl_fn_shader_set, Shader());
    // current_time counts milliseconds; the shader gets seconds.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_iTime), Real(f, vnl_var_current_time) * 0.001);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_camPos), vnl::Get(f, vnl_var_cam_x),
              vnl::Get(f, vnl_var_cam_y));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_stretch_int), vnl::Get(f, vnl_var_zoom_factor));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_pixelSettings), 1, kFrameHeight, 0.05);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_night_factor), vnl::Get(f, vnl_var_night_factor));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_orb_alpha), vnl::Get(f, vnl_var_orb_alpha));
    // The canvas is stretched over the whole 720 x 405 frame so that the shader runs for each of
    // its pixels. The uniforms above must be set after shader_set and before this call, and the
    // reset below keeps the shader off everything drawn later.
    vnl::Call(f, vnl_fn_draw_sprite_stretched, Sprite(game::spr_canvas), 0, 0, 0, kFrameWidth, kFrameHeight);
    vnl::Call(f, vnl_fn_shader_reset);
    f.Line(1);
    const double lighthouseX = Real(f, vnl_var_lighthouse_x), lighthouseY = Real(f, vnl_var_lighthouse_y);
    // Left out in phase 1, where it would still be waiting at its starting place.
    if (LessEqual(2, Real(f, vnl_var_phase))) {
        vnl::Call(f, vnl_fn_draw_sprite_ext, Sprite(game::spr_intro_lighthouse), 0, lighthouseX, lighthouseY, 1, 1, 0,
                  kWhite, 1);
    }
    f.Line(2);
    const vnl::Value list = vnl::Get(f, vnl_var_z_list);
    const int32_t count = vnl::Call(f, vnl_fn_ds_list_size, list).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value z = vnl::Call(f, vnl_fn_ds_list_find_value, list, i);
        vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
        vnl::Call(f, vnl_fn_draw_set_alpha, vnl::Member(z, vnl_var_alpha));
        const vnl::Value scale = vnl::Member(z, vnl_var_scale);
        vnl::Call(f, vnl_fn_draw_text_transformed, lighthouseX + vnl::Member(z, vnl_var_rel_x).Real(),
                  lighthouseY + vnl::Member(z, vnl_var_rel_y).Real(), game::Drawn("Z"), scale, scale, 0);
        // Puts the alpha back after each letter, so a half-faded letter does not thin what is
        // drawn next.
        vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    }
    f.Line(3);
    // Later panels are painted over earlier ones: the second covers the first while that fades,
    // and the third comes on top.
    DrawPanel(f, game::spr_comic_1, vnl::Get(f, vnl_var_comic1_index), 0, vnl_var_comic1_alpha);
    DrawPanel(f, game::spr_comic_2, 0, 0, vnl_var_comic2_alpha);
    DrawPanel(f, game::spr_comic_3, 0, kFrameWidth, vnl_var_comic3_alpha);
    f.Line(4);
    const double hold = Real(f, vnl_var_hold_space_timer);
    // The indicator is also shown while the count drains after a release, so the disc is seen
    // shrinking away.
    if (Less(0, hold)) {
        vnl::Call(f, vnl_fn_draw_set_colour, kDarkGrey);
        vnl::Call(f, vnl_fn_draw_set_alpha, 0.6);
        vnl::Call(f, vnl_fn_draw_circle, kIndicatorX, kIndicatorY, kIndicatorRadius, false);
        vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
        vnl::Call(f, vnl_fn_draw_set_alpha, 0.9);
        // The white disc grows inside the grey one in proportion to the hold: at 60 of 120 steps
        // its radius is 9 of 18 pixels.
        vnl::Call(f, vnl_fn_draw_circle, kIndicatorX, kIndicatorY,
                  kIndicatorRadius * hold / Real(f, vnl_var_hold_space_max), false);
        vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    }
}

void vnl_Object_obj_intro_controller_Draw_64(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_intro_controller_Draw_64", self, other);
    // The prompt appears just in the phase that reads the any-key press, so it is not offered
    // before it works.
    if (!Equal(Real(f, vnl_var_phase), 6)) return;
    f.Line(1);
    vnl::Call(f, vnl_fn_draw_set_colour, kWhite);
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, 10, 30, kPrompt);
}

// Clean Up: the letters' list goes with the instance.
void vnl_Object_obj_intro_controller_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_intro_controller_CleanUp_0", self, other);
    // The runtime does not collect ds_lists by itself, so the list would otherwise outlive the
    // instance.
    vnl::Call(f, vnl_fn_ds_list_destroy, vnl::Get(f, vnl_var_z_list));
}
