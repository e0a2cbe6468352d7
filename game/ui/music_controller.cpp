// The music controller, obj_music_controller: one persistent instance that
// plays each room's track. Room Start picks the room's track; each Step
// fades the playing track out while another is wanted, swaps at silence and
// fades the new one in, its gain following music_volume. It also eases the
// pickup sound's pitch back to 1 after a pause in pickups and counts down
// the block-break sound's cooldown, both of which the cave's code loads.
#include <algorithm>

#include "game/game_code.h"

VNL_VAR(persistent);
VNL_VAR(current_music);
VNL_VAR(current_inst);
VNL_VAR(target_music);
VNL_VAR(fade_vol);
VNL_VAR(fade_speed);
VNL_VAR(pitch_reset_timer);
VNL_VAR(pitch_reset_delay);
VNL_VAR(destroy_sound_cooldown);
VNL_VAR(destroy_sound_delay);
VNL_VAR(room);
VNL_GLOBAL(music_volume);
VNL_GLOBAL(pickup_pitch);
VNL_GLOBAL(pickup_count);
VNL_FUNC(choose);
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_is_playing);
VNL_FUNC(audio_stop_sound);
VNL_FUNC(audio_sound_gain);

namespace {

constexpr double kNone = -1;
constexpr double kPitchSnap = 1.01;

double Real(vnl::Frame& f, const LinkRecord& variable) { return vnl::Get(f, variable).Real(); }
vnl::Value Sound(int32_t index) { return game::AssetRef(game::AssetType::Sound, index); }

// The track a room wants, -1 for none.
vnl::Value RoomMusic(vnl::Frame& f) {
    const double here = vnl::Get(f, vnl_var_room).Real();
    if (game::Equal(here, game::rm_main_menu) || game::Equal(here, game::rm_intro)) return Sound(game::mus_menu);
    if (game::Equal(here, game::rm_lighthouse)) return Sound(game::mus_hub);
    if (game::Equal(here, game::rm_biome_1)) {
        return vnl::Call(f, vnl_fn_choose, Sound(game::mus_biome_1_a), Sound(game::mus_biome_1_b),
                         Sound(game::mus_biome_1_c), Sound(game::mus_biome_1_d));
    }
    if (game::Equal(here, game::rm_biome_2)) return Sound(game::mus_biome_2);
    if (game::Equal(here, game::rm_biome_3)) return Sound(game::mus_biome_3);
    return kNone;
}

bool Same(const vnl::Value& a, const vnl::Value& b) { return RValue_Equal(a.Raw(), b.Raw()); }

}  // namespace

void vnl_Object_obj_music_controller_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_music_controller_Create_0", self, other);
    vnl::Set(f, vnl_var_persistent, true);
    f.Line(1);
    vnl::Set(f, vnl_var_current_music, kNone);
    vnl::Set(f, vnl_var_current_inst, kNone);
    vnl::Set(f, vnl_var_target_music, kNone);
    vnl::Set(f, vnl_var_fade_vol, 0);
    vnl::Set(f, vnl_var_fade_speed, 0.02);
    vnl::Set(f, vnl_var_pitch_reset_timer, 0);
    vnl::Set(f, vnl_var_pitch_reset_delay, 45);
    vnl::Set(f, vnl_var_destroy_sound_cooldown, 0);
    vnl::Set(f, vnl_var_destroy_sound_delay, 10);
}

// Room Start: the room's track becomes the target when it differs from the
// one now chosen; compared with current_music, so that a room wanting the
// track still fading out keeps the pending change.
void vnl_Object_obj_music_controller_Other_4(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_music_controller_Other_4", self, other);
    const vnl::Value wanted = RoomMusic(f);
    f.Line(1);
    if (!Same(wanted, vnl::Get(f, vnl_var_current_music))) vnl::Set(f, vnl_var_target_music, wanted);
}

void vnl_Object_obj_music_controller_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_music_controller_Step_0", self, other);
    const double volume = vnl::GetGlobal(vnl_global_music_volume).Real();
    double pitch = vnl::GetGlobal(vnl_global_pickup_pitch).Real();
    f.Line(1);
    const double speed = Real(f, vnl_var_fade_speed);
    double fade = Real(f, vnl_var_fade_vol);
    const vnl::Value target = vnl::Get(f, vnl_var_target_music);
    if (!Same(target, vnl::Get(f, vnl_var_current_music))) {
        fade = std::max(0.0, fade - speed);
        vnl::Set(f, vnl_var_fade_vol, fade);
        if (game::LessEqual(fade, 0)) {
            f.Line(2);
            const vnl::Value voice = vnl::Get(f, vnl_var_current_inst);
            if (vnl::Call(f, vnl_fn_audio_is_playing, voice).Bool()) vnl::Call(f, vnl_fn_audio_stop_sound, voice);
            vnl::Set(f, vnl_var_current_music, target);
            if (!game::Equal(target.Real(), kNone)) {
                vnl::Set(f, vnl_var_current_inst, vnl::Call(f, vnl_fn_audio_play_sound, target, 10, true));
            }
        }
    } else if (!game::Equal(vnl::Get(f, vnl_var_current_music).Real(), kNone)) {
        fade = std::min(1.0, fade + speed);
        vnl::Set(f, vnl_var_fade_vol, fade);
    }
    f.Line(3);
    const vnl::Value voice = vnl::Get(f, vnl_var_current_inst);
    if (vnl::Call(f, vnl_fn_audio_is_playing, voice).Bool()) {
        vnl::Call(f, vnl_fn_audio_sound_gain, voice, fade * volume, 0);
    }
    f.Line(4);
    if (game::Less(1, pitch)) {
        const double timer = Real(f, vnl_var_pitch_reset_timer);
        if (!game::LessEqual(timer, 0)) {
            vnl::Set(f, vnl_var_pitch_reset_timer, timer - 1);
        } else {
            pitch = pitch + (1 - pitch) * 0.1;
            if (game::LessEqual(pitch, kPitchSnap)) {
                vnl::SetGlobal(vnl_global_pickup_pitch, 1);
                vnl::SetGlobal(vnl_global_pickup_count, 0);
            } else {
                vnl::SetGlobal(vnl_global_pickup_pitch, pitch);
            }
        }
    }
    f.Line(5);
    const double cooldown = Real(f, vnl_var_destroy_sound_cooldown);
    if (!game::LessEqual(cooldown, 0)) vnl::Set(f, vnl_var_destroy_sound_cooldown, cooldown - 1);
}
