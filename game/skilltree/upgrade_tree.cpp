// obj_upgrade_tree, the hub's way into the skill-tree room: a light source
// that opens while the keeper overlaps it, chimes once on each entry, types
// the prompt "[E]" in below itself and, on E, starts the "shards" transition
// into rm_skill_tree. Its Create starts the hub tutorial while the tutorial
// is not completed. It draws its own sprite through its shader.
#include <utility>

#include "game/game_code.h"

// Runs one hub object through four events that share its instance variables. Create stores the
// shader handles, the target room and a closed, dark light. Step tests the overlap with the
// keeper, advances the prompt counters, handles the key and eases the light. Draw changes none of
// those variables: it passes the counters to the text script and the timer to the shader. Create
// has to come first, since Step and Draw read what it stores.
VNL_GLOBAL(tutorial_completed);
VNL_GLOBAL(sfx_volume);
VNL_GLOBAL(pixel_mode);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(delta_time);
VNL_VAR(sprite_index);
VNL_VAR(sprite_width);
VNL_VAR(sprite_height);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(bloom_softness);
VNL_VAR(bloom_intensity);
VNL_VAR(cutout_radius);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(target_room);
VNL_VAR(u_time);
VNL_VAR(u_resolution);
VNL_VAR(u_pixel_size);
VNL_VAR(u_pixel_mode);
VNL_VAR(timer);
VNL_VAR(pixel_size);
VNL_VAR(player_obj);
VNL_VAR(prompt_text);
VNL_VAR(prompt_progress);
VNL_VAR(prompt_speed);
VNL_VAR(prompt_time);
VNL_VAR(player_in_zone);
VNL_VAR(text_color);
VNL_VAR(outline_color);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(move_speed);
VNL_VAR(wave_amp);
VNL_FUNC(event_inherited);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_exists);
VNL_FUNC(place_meeting);
VNL_FUNC(keyboard_check_pressed);
VNL_FUNC(room_exists);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_pitch);
VNL_FUNC(random_range);
VNL_FUNC(string_length);
VNL_FUNC(lerp);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_reset);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_sprite_ext);

namespace {

constexpr int32_t kKeyE = 69;
constexpr double kOpenRadius = 150;
// The share of the remaining distance covered per step. Opening from 0 to 150, the radius goes to
// 12, then 12 + 0.08 * 138 = 23.04, so it moves fast at first and slows near the target.
constexpr double kLightEase = 0.08;
// The prompt may run this many steps' worth of characters past its length.
constexpr double kPromptOvershoot = 10;

vnl::Value Shader() { return game::AssetRef(game::AssetType::Shader, game::shd_upgrade_tree); }

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }

// The keeper overlaps the entry's collision mask where the entry stands.
bool Touching(vnl::Frame& f) {
    // Tests the overlap at the current positions on each call. Step and Draw both call it, so the
    // keeper moving between the two events can give them different answers.
    return vnl::Call(f, vnl_fn_place_meeting, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y),
                     vnl::Get(f, vnl_var_player_obj))
        .Bool();
}

// Checked ahead of each overlap test. player_obj holds the object, not one instance, so any living
// instance of it counts.
bool PlayerExists(vnl::Frame& f) {
    return vnl::Call(f, vnl_fn_instance_exists, vnl::Get(f, vnl_var_player_obj)).Bool();
}

// Reads the variable and writes the eased value back, so one call is one step of movement. It
// counts steps, not seconds: a higher step rate opens the light sooner.
void Ease(vnl::Frame& f, const LinkRecord& variable, double target) {
    vnl::Set(f, variable, vnl::Call(f, vnl_fn_lerp, vnl::Get(f, variable), target, kLightEase));
}

}  // namespace

void vnl_Object_obj_upgrade_tree_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_upgrade_tree_PreCreate_0", self, other);
    // The parent's PreCreate goes first so that the softness set below replaces any value the
    // parent gives it.
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    vnl::Set(f, vnl_var_bloom_softness, 3);
}

void vnl_Object_obj_upgrade_tree_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_upgrade_tree_Create_0", self, other);
    // Unlike PreCreate and Step, this event does not call event_inherited, so a parent's Create is
    // not run and the fields needed later are set here.
    if (!vnl::GetGlobal(vnl_global_tutorial_completed).Bool()) {
        vnl::Call(f, vnl_fn_instance_create_depth, vnl::Get(f, vnl_var_x), vnl::Get(f, vnl_var_y), 0,
                  game::AssetRef(game::AssetType::Object, game::obj_tutorial));
    }
    f.Line(2);
    vnl::Set(f, vnl_var_target_room, game::AssetRef(game::AssetType::Room, game::rm_skill_tree));
    f.Line(3);
    // The handles are looked up once and kept on the instance, so Draw needs no lookup by name
    // each frame. The strings must be the uniform names declared in the shader.
    const std::pair<const LinkRecord*, const char*> uniforms[] = {{&vnl_var_u_time, "u_time"},
                                                                  {&vnl_var_u_resolution, "u_resolution"},
                                                                  {&vnl_var_u_pixel_size, "u_pixel_size"},
                                                                  {&vnl_var_u_pixel_mode, "u_pixel_mode"}};
    for (const auto& [handle, name] : uniforms) {
        vnl::Set(f, *handle, vnl::Call(f, vnl_fn_shader_get_uniform, Shader(), name));
    }
    f.Line(7);
    vnl::Set(f, vnl_var_timer, 0);
    vnl::Set(f, vnl_var_pixel_size, 1.5);
    f.Line(9);
    vnl::Set(f, vnl_var_player_obj, game::AssetRef(game::AssetType::Object, game::obj_player));
    vnl::Set(f, vnl_var_prompt_text, game::Drawn("[E]"));
    vnl::Set(f, vnl_var_prompt_progress, 0);
    // Characters per step: at 0.2, one more character takes five steps.
    vnl::Set(f, vnl_var_prompt_speed, 0.2);
    vnl::Set(f, vnl_var_prompt_time, 0);
    f.Line(14);
    // A fixed point 100 right of and 100 below the instance's position. It is computed once, so
    // moving the instance later would leave the light behind.
    vnl::Set(f, vnl_var_light_origin_x, Real(f, vnl_var_x) + 100);
    vnl::Set(f, vnl_var_light_origin_y, Real(f, vnl_var_y) + 100);
    vnl::Set(f, vnl_var_cutout_radius, 0);
    vnl::Set(f, vnl_var_bloom_intensity, 0);
    f.Line(18);
    // Starting outside means a keeper who already overlaps on the first step still counts as
    // entering and sets off the chime.
    vnl::Set(f, vnl_var_player_in_zone, false);
}

void vnl_Object_obj_upgrade_tree_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_upgrade_tree_Step_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    // delta_time is in microseconds, so the timer counts seconds: a step of 16667 adds about
    // 0.0167. Draw hands it to the shader as u_time.
    vnl::Set(f, vnl_var_timer, Real(f, vnl_var_timer) + Real(f, vnl_var_delta_time) / 1000000);
    f.Line(2);
    // Stays false when no keeper exists, which sends the light's targets to 0 at the end of the
    // event.
    bool inZone = false;
    f.Line(3);
    if (PlayerExists(f)) {
        const bool touch = Touching(f);
        inZone = touch;
        f.Line(5);
        if (touch) {
            // player_in_zone still holds the previous step's answer here. Chiming only when it was
            // false turns a lasting overlap into one sound per entry.
            if (!vnl::Get(f, vnl_var_player_in_zone).Bool()) {
                vnl::Set(f, vnl_var_player_in_zone, true);
                const vnl::Value chime = vnl::Call(f, vnl_fn_audio_play_sound,
                                                   game::AssetRef(game::AssetType::Sound, game::snd_relic_near), 1,
                                                   false, 1);
                // The pitch is set on the voice just started, not on the sound asset, so each
                // chime varies between 0.8 and 1.2 without altering other plays of the sound.
                vnl::Call(f, vnl_fn_audio_sound_pitch, chime, vnl::Call(f, vnl_fn_random_range, 0.8, 1.2));
            }
            f.Line(10);
            // Counts the steps spent inside and has no upper limit, unlike the progress below, so
            // it goes on changing after the prompt is fully typed.
            vnl::Set(f, vnl_var_prompt_time, Real(f, vnl_var_prompt_time) + 1);
            const double length = vnl::Call(f, vnl_fn_string_length, vnl::Get(f, vnl_var_prompt_text)).Real();
            const double progress = Real(f, vnl_var_prompt_progress);
            // The bound is in characters. A prompt of 3 is fully counted after about 15 steps, and
            // progress then runs on to about 13 before it stops.
            if (game::Less(progress, length + kPromptOvershoot)) {
                vnl::Set(f, vnl_var_prompt_progress, progress + Real(f, vnl_var_prompt_speed));
            }
        } else {
            f.Line(13);
            // Leaving arms the chime again and clears both counters, so the next entry types the
            // prompt from its first character.
            vnl::Set(f, vnl_var_player_in_zone, false);
            vnl::Set(f, vnl_var_prompt_progress, 0);
            vnl::Set(f, vnl_var_prompt_time, 0);
        }
        f.Line(17);
        // The key counts only during an overlap, and only on the step it goes down, so holding it
        // does not start the transition again. If the target room does not exist, neither the
        // sound nor the transition starts.
        if (touch && vnl::Call(f, vnl_fn_keyboard_check_pressed, kKeyE).Bool() &&
            vnl::Call(f, vnl_fn_room_exists, vnl::Get(f, vnl_var_target_room)).Bool()) {
            vnl::Call(f, vnl_fn_audio_play_sound, game::AssetRef(game::AssetType::Sound, game::snd_tree_enter), 10,
                      false, vnl::GetGlobal(vnl_global_sfx_volume));
            f.Line(19);
            vnl::Call(f, vnl_self_vnl_Script_room_goto_transition, vnl::Get(f, vnl_var_target_room), "shards", 60,
                      vnl::Value());
        }
    }
    // The light follows the zone every step, so it also closes when the
    // keeper is gone.
    f.Line(23);
    Ease(f, vnl_var_cutout_radius, inZone ? kOpenRadius : 0);
    Ease(f, vnl_var_bloom_intensity, inZone ? 1 : 0);
}

// The prompt goes first, so the tree's sprite covers it where they overlap.
void vnl_Object_obj_upgrade_tree_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_upgrade_tree_Draw_0", self, other);
    vnl::Call(f, vnl_fn_draw_set_font, game::AssetRef(game::AssetType::Font, game::fnt_main));
    f.Line(2);
    // The existence test must stay on the left, so that no overlap test is made without a keeper.
    // The overlap is tested anew instead of reading player_in_zone.
    if (PlayerExists(f) && Touching(f)) {
        // Built anew on each draw and handed to the text script. 16777215 is 0xFFFFFF, white, for
        // the text, and 0 is black for the outline.
        vnl::Value style = vnl::Struct();
        vnl::SetMember(style, vnl_var_text_color, 16777215);
        vnl::SetMember(style, vnl_var_outline_color, 0);
        vnl::SetMember(style, vnl_var_offset_x, 50);
        vnl::SetMember(style, vnl_var_offset_y, -70);
        vnl::SetMember(style, vnl_var_move_speed, 0.05);
        vnl::SetMember(style, vnl_var_wave_amp, 7);
        f.Line(10);
        vnl::Call(f, vnl_self_vnl_Script_draw_animated_text, vnl::Get(f, vnl_var_x), Real(f, vnl_var_y) + 50,
                  vnl::Get(f, vnl_var_prompt_text), vnl::Get(f, vnl_var_prompt_progress),
                  vnl::Get(f, vnl_var_prompt_time), style);
    }
    f.Line(13);
    // Uniforms are set on the active shader, so this has to precede the calls below. The handles
    // belong to this same shader.
    vnl::Call(f, vnl_fn_shader_set, Shader());
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_time), vnl::Get(f, vnl_var_timer));
    // The instance's scale counts twice here: sprite_width already holds it.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_resolution),
              Real(f, vnl_var_sprite_width) * Real(f, vnl_var_image_xscale),
              Real(f, vnl_var_sprite_height) * Real(f, vnl_var_image_yscale));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_pixel_size), vnl::Get(f, vnl_var_pixel_size));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_pixel_mode),
              vnl::GetGlobal(vnl_global_pixel_mode));
    f.Line(18);
    // Frame 0, no rotation, white and full opacity are fixed here, so changing the instance's
    // image_index, image_angle, image_blend or image_alpha does not alter this draw.
    vnl::Call(f, vnl_fn_draw_sprite_ext, vnl::Get(f, vnl_var_sprite_index), 0, vnl::Get(f, vnl_var_x),
              vnl::Get(f, vnl_var_y), vnl::Get(f, vnl_var_image_xscale), vnl::Get(f, vnl_var_image_yscale), 0,
              16777215, 1);
    f.Line(19);
    // Without the reset, whatever is drawn after this object would go through its shader too.
    vnl::Call(f, vnl_fn_shader_reset);
}
