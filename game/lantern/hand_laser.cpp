// obj_hand_laser, the lantern: a hand floating beside the keeper with a
// swinging lamp, a moving light (a child of obj_light_source) and the mining
// beam. Here its light settings, its set-up (the beam shader's handles, the
// colours, its particle system with the charge motes and the impact sparks,
// the state constants and the lamp's spring), the hand and lamp drawn in its
// Draw, the beam drawn by the light controller through User Event 0, and its
// Clean Up; its Step is in hand_laser_step.cpp.
#include "game/lantern/hand_laser.h"

// Prepares the lantern once, then reuses what it stored on every draw until Clean Up. PreCreate
// writes the light settings that Create adjusts, so it has to run first. Create looks up the
// shader handles, builds the particle types and gives the movement, spring and state variables
// their starting values. The Step then keeps position, beam origin, angle and width current in
// those instance variables, and Draw and User Event 0 read them back. Clean Up releases the
// particle resources from Create and the loop voice that the Step may have left in snd_loop_inst.
VNL_GLOBAL(light_radius);
VNL_VAR(light_color);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(u_time);
VNL_VAR(u_colorCore);
VNL_VAR(u_colorGlow);
VNL_VAR(u_noiseTex);
VNL_VAR(u_isHit);
VNL_VAR(spr_noise);
VNL_VAR(laser_has_hit);
VNL_VAR(laser_glow_r);
VNL_VAR(laser_glow_g);
VNL_VAR(laser_glow_b);
VNL_VAR(laser_core_r);
VNL_VAR(laser_core_g);
VNL_VAR(laser_core_b);
VNL_VAR(p_system);
VNL_VAR(p_type_charge);
VNL_VAR(p_type_impact);
VNL_VAR(depth);
VNL_VAR(owner);
VNL_VAR(offset_x);
VNL_VAR(offset_y);
VNL_VAR(STATE_IDLE);
VNL_VAR(STATE_CHARGE);
VNL_VAR(STATE_SHOOT);
VNL_VAR(state);
VNL_VAR(charge_timer);
VNL_VAR(charge_max);
VNL_VAR(laser_length);
VNL_VAR(laser_width);
VNL_VAR(laser_max_width);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(light_angle);
VNL_VAR(hand_x);
VNL_VAR(hand_y);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hand_follow_speed);
VNL_VAR(hand_yscale);
VNL_VAR(hand_target_yscale);
VNL_VAR(flip_speed);
VNL_VAR(lamp_angle);
VNL_VAR(lamp_angular_vel);
VNL_VAR(lamp_damp);
VNL_VAR(lamp_stiffness);
VNL_VAR(lamp_offset_x);
VNL_VAR(lamp_offset_y);
VNL_VAR(lamp_laser_offset_x);
VNL_VAR(lamp_laser_offset_y);
VNL_VAR(attack_cooldown);
VNL_VAR(snd_loop_inst);
VNL_VAR(current_time);
VNL_FUNC(event_inherited);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_get_sampler_index);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(texture_set_stage);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(gpu_set_texrepeat_ext);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(make_colour_rgb);
VNL_FUNC(part_system_create);
VNL_FUNC(part_system_depth);
VNL_FUNC(part_system_exists);
VNL_FUNC(part_system_destroy);
VNL_FUNC(part_type_create);
VNL_FUNC(part_type_destroy);
VNL_FUNC(part_type_shape);
VNL_FUNC(part_type_size);
VNL_FUNC(part_type_colour2);
VNL_FUNC(part_type_colour3);
VNL_FUNC(part_type_alpha2);
VNL_FUNC(part_type_alpha3);
VNL_FUNC(part_type_speed);
VNL_FUNC(part_type_life);
VNL_FUNC(point_direction);
VNL_FUNC(draw_sprite_ext);
VNL_FUNC(sign);
VNL_FUNC(audio_stop_sound);

namespace hand_laser {

// The engine's built-in particle shape numbers for flare (8) and spark (9).
constexpr double kShapeFlare = 8;
constexpr double kShapeSpark = 9;
constexpr double kBlack = 0;

// 0xff31f2ff as a 64-bit integer: in the engine's colour order red 255,
// green 242, blue 49.
constexpr int64_t kLightColour = 4281463551LL;

void Defaults(vnl::Frame& f) {
    // The value is above 2147483647 because its top byte is 255, so it does not fit a signed
    // 32-bit integer and is stored as a 64-bit one.
    vnl::Set(f, vnl_var_light_color, game::Int64Value(kLightColour));
    vnl::Set(f, vnl_var_bloom_radius, 200);
    vnl::Set(f, vnl_var_bloom_intensity, 0.9);
    vnl::Set(f, vnl_var_bloom_softness, 4.5);
    // A base value: Create adds the global light radius to it.
    vnl::Set(f, vnl_var_cutout_radius, 50);
    vnl::Set(f, vnl_var_cutout_softness, 2);
}

}  // namespace hand_laser

// The inherited event runs before Defaults so that the lantern's values replace whatever the
// parent sets in the same variables. In the other order the parent could overwrite them.
void vnl_Object_obj_hand_laser_PreCreate_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_laser_PreCreate_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(1);
    hand_laser::Defaults(f);
}

// Runs the parent's Create first, then fills the variables that Step, Draw, User Event 0 and Clean
// Up read without testing whether they exist. A variable that one of those events starts to read
// needs its first value here or in PreCreate.
void vnl_Object_obj_hand_laser_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_laser_Create_0", self, other);
    vnl::Call(f, vnl_fn_event_inherited);
    f.Line(2);
    const vnl::Value shader = game::ShaderRef(game::shd_beam);
    // The handles are looked up once and kept, so User Event 0 can set the uniforms without
    // searching by name on each draw. The strings must match the names in the shader.
    vnl::Set(f, vnl_var_u_time, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_time"));
    vnl::Set(f, vnl_var_u_colorCore, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_colorCore"));
    vnl::Set(f, vnl_var_u_colorGlow, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_colorGlow"));
    // This is a texture stage number and not a uniform handle: User Event 0 passes it to
    // texture_set_stage and gpu_set_texrepeat_ext.
    vnl::Set(f, vnl_var_u_noiseTex, vnl::Call(f, vnl_fn_shader_get_sampler_index, shader, "u_noiseTex"));
    vnl::Set(f, vnl_var_spr_noise, game::SpriteRef(game::spr_noise));
    vnl::Set(f, vnl_var_u_isHit, vnl::Call(f, vnl_fn_shader_get_uniform, shader, "u_isHit"));
    vnl::Set(f, vnl_var_laser_has_hit, false);
    f.Line(10);
    // Held in locals because the glow is needed in two forms: as fractions from 0 to 1 for the
    // shader, and scaled to 0 to 255 for the particles. A change here keeps the beam and its
    // particles in the same tint.
    const double glowR = 1, glowG = 0.2, glowB = 0.1;
    vnl::Set(f, vnl_var_laser_glow_r, glowR);
    vnl::Set(f, vnl_var_laser_glow_g, glowG);
    vnl::Set(f, vnl_var_laser_glow_b, glowB);
    vnl::Set(f, vnl_var_laser_core_r, 0.98);
    vnl::Set(f, vnl_var_laser_core_g, 0.99);
    vnl::Set(f, vnl_var_laser_core_b, 0.84);
    f.Line(17);
    const vnl::Value system = vnl::Call(f, vnl_fn_part_system_create);
    vnl::Set(f, vnl_var_p_system, system);
    // A lower depth is drawn nearer the viewer, so one less than the lantern's own depth puts the
    // particles in front of it. The depth is read once here.
    vnl::Call(f, vnl_fn_part_system_depth, system, vnl::Get(f, vnl_var_depth).Real() - 1);
    f.Line(19);
    // The glow colour's components, each product truncated: 255, 51, 25.
    const vnl::Value glow = vnl::Call(f, vnl_fn_make_colour_rgb, double(int32_t(glowR * 255)),
                                      double(int32_t(glowG * 255)), double(int32_t(glowB * 255)));
    // The charge type gets no direction or speed here because the Step sets both just before it
    // creates each mote.
    const vnl::Value charge = vnl::Call(f, vnl_fn_part_type_create);
    vnl::Set(f, vnl_var_p_type_charge, charge);
    vnl::Call(f, vnl_fn_part_type_shape, charge, hand_laser::kShapeFlare);
    // Sizes start between 0.1 and 0.25 and shrink by 0.005 a step. The smallest mote reaches 0.1 -
    // 20 * 0.005 = 0 exactly at the longest life of 20 steps, so no size turns negative.
    vnl::Call(f, vnl_fn_part_type_size, charge, 0.1, 0.25, -0.005, 0);
    vnl::Call(f, vnl_fn_part_type_colour3, charge, hand_laser::kWhite, glow, hand_laser::kBlack);
    // Faint at birth, strongest in mid-life and gone at the end, so a mote neither pops in nor
    // cuts off.
    vnl::Call(f, vnl_fn_part_type_alpha3, charge, 0.2, 0.8, 0);
    vnl::Call(f, vnl_fn_part_type_life, charge, 10, 20);
    f.Line(27);
    const vnl::Value impact = vnl::Call(f, vnl_fn_part_type_create);
    vnl::Set(f, vnl_var_p_type_impact, impact);
    vnl::Call(f, vnl_fn_part_type_shape, impact, hand_laser::kShapeSpark);
    vnl::Call(f, vnl_fn_part_type_size, impact, 0.08, 0.18, -0.004, 0);
    vnl::Call(f, vnl_fn_part_type_colour2, impact, hand_laser::kWhite, glow);
    vnl::Call(f, vnl_fn_part_type_alpha2, impact, 1, 0);
    // Sparks lose 0.1 of speed a step: one that starts at 5 moves at 3.8 after 12 steps.
    vnl::Call(f, vnl_fn_part_type_speed, impact, 2, 5, -0.1, 0);
    vnl::Call(f, vnl_fn_part_type_life, impact, 12, 25);
    f.Line(36);
    // An object reference, not one instance's id, so the Step's instance_exists test asks whether
    // any keeper is in the room.
    vnl::Set(f, vnl_var_owner, game::ObjectRef(game::obj_player));
    vnl::Set(f, vnl_var_offset_x, 0);
    // The room's y axis points down, so -20 holds the hand 20 pixels above the owner's origin.
    vnl::Set(f, vnl_var_offset_y, -20);
    // The instance copies come from the same constants that the C++ code compares state with, so a
    // renumbering in the header reaches both.
    vnl::Set(f, vnl_var_STATE_IDLE, hand_laser::kIdle);
    vnl::Set(f, vnl_var_STATE_CHARGE, hand_laser::kCharge);
    vnl::Set(f, vnl_var_STATE_SHOOT, hand_laser::kShoot);
    vnl::Set(f, vnl_var_state, hand_laser::kIdle);
    vnl::Set(f, vnl_var_charge_timer, 0);
    // Counted in steps: the charge branch of the Step adds one to charge_timer each time it runs
    // and moves on to firing at 30.
    vnl::Set(f, vnl_var_charge_max, 30);
    vnl::Set(f, vnl_var_laser_length, 0);
    vnl::Set(f, vnl_var_laser_width, 1);
    vnl::Set(f, vnl_var_laser_max_width, 12);
    vnl::Set(f, vnl_var_light_origin_x, 0);
    vnl::Set(f, vnl_var_light_origin_y, 0);
    f.Line(51);
    // Adds to the base of 50 from Defaults, so a light_radius of 20 gives 70. The global is read
    // here once, and running this line a second time would add it twice.
    vnl::Set(f, vnl_var_cutout_radius,
             vnl::Get(f, vnl_var_cutout_radius).Real() + vnl::GetGlobal(vnl_global_light_radius).Real());
    // The hand starts where the instance was placed, so the first easing in the Step sets out from
    // there.
    vnl::Set(f, vnl_var_hand_x, vnl::Get(f, vnl_var_x));
    vnl::Set(f, vnl_var_hand_y, vnl::Get(f, vnl_var_y));
    vnl::Set(f, vnl_var_hand_follow_speed, 0.3);
    vnl::Set(f, vnl_var_hand_yscale, 1);
    vnl::Set(f, vnl_var_hand_target_yscale, 1);
    vnl::Set(f, vnl_var_flip_speed, 0.25);
    f.Line(59);
    vnl::Set(f, vnl_var_lamp_angle, 0);
    vnl::Set(f, vnl_var_lamp_angular_vel, 0);
    // Velocity is multiplied by lamp_damp after each pull of the spring, so a value below 1 lets
    // the swing die out. lamp_stiffness is the share of the current angle that pulls back on each
    // idle step.
    vnl::Set(f, vnl_var_lamp_damp, 0.88);
    vnl::Set(f, vnl_var_lamp_stiffness, 0.1);
    vnl::Set(f, vnl_var_lamp_offset_x, 8);
    vnl::Set(f, vnl_var_lamp_offset_y, 8);
    vnl::Set(f, vnl_var_lamp_laser_offset_x, 5);
    vnl::Set(f, vnl_var_lamp_laser_offset_y, 5);
    vnl::Set(f, vnl_var_attack_cooldown, 0);
    // kNoone marks that no loop voice is held. The Step and Clean Up test for it before they stop
    // a sound.
    vnl::Set(f, vnl_var_snd_loop_inst, hand_laser::kNoone);
}

// The hand and the lamp, both turned towards the mouse and mirrored by
// hand_yscale; the beam is the light controller's to draw.
void vnl_Object_obj_hand_laser_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_laser_Draw_0", self, other);
    const double x = vnl::Get(f, vnl_var_x).Real(), y = vnl::Get(f, vnl_var_y).Real();
    const vnl::Value mx = vnl::Call(f, vnl_self_vnl_Script_mouse_x_precise);
    const vnl::Value my = vnl::Call(f, vnl_self_vnl_Script_mouse_y_precise);
    // The aim is worked out again from the mouse, while x and y are the position the Step stored.
    const double aim = vnl::Call(f, vnl_fn_point_direction, x, y, mx, my).Real();
    const vnl::Value yscale = vnl::Get(f, vnl_var_hand_yscale);
    f.Line(2);
    // Only the vertical scale carries the mirroring. While hand_yscale eases from 1 to -1 it
    // passes near 0, so the hand looks squashed flat and then opens out on the other side.
    vnl::Call(f, vnl_fn_draw_sprite_ext, game::SpriteRef(game::spr_hand), 0, x, y, 1, yscale, aim,
              hand_laser::kWhite, 1);
    f.Line(4);
    // The Step calls the same helper for the beam's origin, which keeps the drawn lamp and the
    // beam joined. A change to the hanging point belongs in LampAt, not here.
    const hand_laser::Point lamp = hand_laser::LampAt(f, x, y, aim, yscale.Real());
    f.Line(6);
    // The swing is added to the sprite's angle but not to the aim given to LampAt, so the lamp
    // sways about its hanging point while that point stays fixed on the hand.
    vnl::Call(f, vnl_fn_draw_sprite_ext, game::SpriteRef(game::spr_lamp), 0, lamp.x, lamp.y, 1, yscale,
              aim + vnl::Get(f, vnl_var_lamp_angle).Real(), hand_laser::kWhite, 1);
}

// User Event 0: the beam from the lamp's tip along light_angle, laser_length
// long, through the beam shader with the noise wrapping on its own stage,
// added to the light controller's effects surface.
void vnl_Object_obj_hand_laser_Other_10(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_laser_Other_10", self, other);
    // The shader has to be active before the uniforms below are set, because they go to the
    // current shader.
    vnl::Call(f, vnl_fn_shader_set, game::ShaderRef(game::shd_beam));
    f.Line(1);
    // current_time is in milliseconds, so 2500 becomes 2.5 seconds.
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_time),
              vnl::Get(f, vnl_var_current_time).Real() / 1000);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_colorGlow), vnl::Get(f, vnl_var_laser_glow_r),
              vnl::Get(f, vnl_var_laser_glow_g), vnl::Get(f, vnl_var_laser_glow_b));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_colorCore), vnl::Get(f, vnl_var_laser_core_r),
              vnl::Get(f, vnl_var_laser_core_g), vnl::Get(f, vnl_var_laser_core_b));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, vnl_var_u_isHit),
              vnl::Get(f, vnl_var_laser_has_hit).Bool() ? 1 : 0);
    f.Line(6);
    const vnl::Value sampler = vnl::Get(f, vnl_var_u_noiseTex);
    vnl::Call(f, vnl_fn_texture_set_stage, sampler,
              vnl::Call(f, vnl_fn_sprite_get_texture, vnl::Get(f, vnl_var_spr_noise), 0));
    // Repeat is switched on for this stage alone, so texture coordinates outside 0 to 1 wrap round
    // the noise while other stages keep their setting.
    vnl::Call(f, vnl_fn_gpu_set_texrepeat_ext, sampler, true);
    f.Line(8);
    // Blend mode 1 is additive: the beam brightens what lies under it and does not cover it.
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 1);
    f.Line(10);
    // The vertical scale is 0.45 of the width, so a full width of 12 gives 5.4. Taking the sign of
    // hand_yscale mirrors the beam without squashing it during a flip; a yscale of exactly 0 would
    // give no beam for that draw.
    const double across = vnl::Get(f, vnl_var_laser_width).Real() * 0.45 *
                          vnl::Call(f, vnl_fn_sign, vnl::Get(f, vnl_var_hand_yscale)).Real();
    vnl::Call(f, vnl_fn_draw_sprite_ext, game::SpriteRef(game::spr_beam_quad), 0, vnl::Get(f, vnl_var_light_origin_x),
              vnl::Get(f, vnl_var_light_origin_y), vnl::Get(f, vnl_var_laser_length), across,
              vnl::Get(f, vnl_var_light_angle), hand_laser::kWhite, 1);
    f.Line(12);
    // Blend mode, texture repeat and shader are global drawing state, so they are put back here;
    // otherwise whatever is drawn next would inherit them.
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
    vnl::Call(f, vnl_fn_gpu_set_texrepeat_ext, sampler, false);
    vnl::Call(f, vnl_fn_shader_reset);
}

// Frees the particle types and the system while the system exists (a room
// end may have freed them already), then stops the loop sound.
void vnl_Object_obj_hand_laser_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_hand_laser_CleanUp_0", self, other);
    const vnl::Value system = vnl::Get(f, vnl_var_p_system);
    if (vnl::Call(f, vnl_fn_part_system_exists, system).Bool()) {
        f.Line(1);
        // The types are destroyed under the system's test because they have no check of their own:
        // the system's existence stands for all three.
        vnl::Call(f, vnl_fn_part_type_destroy, vnl::Get(f, vnl_var_p_type_charge));
        vnl::Call(f, vnl_fn_part_type_destroy, vnl::Get(f, vnl_var_p_type_impact));
        vnl::Call(f, vnl_fn_part_system_destroy, system);
    }
    f.Line(5);
    // Outside the test above, so the sound is stopped even when the particle system is already
    // gone. A looping voice would otherwise play on after the instance.
    const vnl::Value voice = vnl::Get(f, vnl_var_snd_loop_inst);
    if (!game::Equal(voice.Real(), hand_laser::kNoone)) vnl::Call(f, vnl_fn_audio_stop_sound, voice);
}
