// The lantern (obj_hand_laser) in the real start-up on the game's data (null
// device, seeded generator, the fake clock): rm_biome_1 with a box of cells
// cleared, the keeper a plain instance placed by the test, the lantern made
// on "Instances", the cursor placed through the null window and the right
// button pressed through the input messages; the hand set level with the
// mouse so that the beam runs straight to the right, at a wall of blocks
// the test builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/window/null/null_window.h"
#include "tests/game/code/lantern_fixture.h"

namespace hand_laser_test {

using lantern_fixture::Cell;
using lantern_fixture::Probed;

VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(laser_range);
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hand_x);
VNL_VAR(hand_y);
VNL_VAR(state);
VNL_VAR(charge_timer);
VNL_VAR(laser_length);
VNL_VAR(laser_has_hit);
VNL_VAR(laser_width);
VNL_VAR(attack_cooldown);
VNL_VAR(snd_loop_inst);
VNL_VAR(p_system);
VNL_VAR(lamp_angle);
VNL_VAR(lamp_angular_vel);
VNL_VAR(hand_target_yscale);
VNL_VAR(hand_yscale);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(light_angle);
VNL_VAR(light_color);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_softness);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(light_fov);
VNL_VAR(owner);
VNL_VAR(depth);
VNL_FUNC(audio_is_playing);
VNL_FUNC(instance_destroy);
VNL_FUNC(part_system_exists);
VNL_FUNC(part_system_destroy);
VNL_FUNC(event_user);
VNL_FUNC(shader_current);
VNL_FUNC(gpu_get_blendmode);

constexpr double kIdle = 0, kCharge = 1, kShoot = 2;

class Lantern : public lantern_fixture::LanternRun {
protected:
    void SetUp() override {
        LanternRun::SetUp();
        StartCave(0, 0);
        NullWindowBackend* window = harness_.Window();
        ASSERT_NE(window, nullptr);
        window->SetCursorPosition(400, 300);
        IO_OnMouseMove(400, 300);
        Step();
        mx_ = Method(vnl_global_mouse_x_precise, {}).Real();
        my_ = Method(vnl_global_mouse_y_precise, {}).Real();
        ASSERT_GT(mx_, 120) << my_;
        ASSERT_GT(my_, 40) << mx_;
        // The box around the hand and its beam's reach cleared.
        for (int32_t cx = int32_t(mx_ - 200) / 16; cx <= int32_t(mx_ + 200) / 16; ++cx) {
            for (int32_t cy = int32_t(my_ - 100) / 16; cy <= int32_t(my_ + 100) / 16; ++cy) SetTile(cx, cy, 0);
        }
        player_ = First(game::obj_player);
        ASSERT_TRUE(Call(vnl_fn_instance_exists, {player_}).Bool());
        lantern_ = MakeLantern(mx_ - 60, my_);
        HoldHandAt(mx_ - 60, my_);
        Step();
        // The lamp's tip, 8 along and 13 below the hand for a level aim.
        originX_ = Get(lantern_, vnl_var_light_origin_x);
        originY_ = Get(lantern_, vnl_var_light_origin_y);
        EXPECT_NEAR(originX_, mx_ - 52, 1e-3);
        EXPECT_NEAR(originY_, my_ + 13, 1e-3);
        EXPECT_NEAR(Get(lantern_, vnl_var_light_angle), 0, 1e-3);
    }
    void TearDown() override {
        IO_OnMouseButtonUp(2, 0, 0);
        LanternRun::TearDown();
    }
    // The keeper and the hand both where the hand should rest, so that it
    // does not move.
    void HoldHandAt(double hx, double hy) {
        Put(player_, vnl_var_x, hx);
        Put(player_, vnl_var_y, hy + 20);
        Put(lantern_, vnl_var_x, hx);
        Put(lantern_, vnl_var_y, hy);
        Put(lantern_, vnl_var_hand_x, hx);
        Put(lantern_, vnl_var_hand_y, hy);
    }
    // A wall of blocks `cells` cells ahead of the tip's cell, over seven rows.
    double BuildWall(int32_t cells) {
        const int32_t column = int32_t(originX_) / 16 + cells;
        const int32_t row = int32_t(originY_) / 16;
        for (int32_t r = row - 3; r <= row + 3; ++r) SetTile(column, r, 1);
        wall_ = {column, row};
        return column * 16 - originX_;
    }
    static void Press() { IO_OnMouseButtonDown(2, 0, 0); }
    static void Release() { IO_OnMouseButtonUp(2, 0, 0); }
    double State() { return Get(lantern_, vnl_var_state); }
    double Pool() { return vnl::GetGlobal(vnl_global_net_energy_current).Real(); }
    size_t Played(int32_t sound) {
        const std::vector<int32_t> sounds = SoundsPlayed();
        return size_t(std::count(sounds.begin(), sounds.end(), sound));
    }
    // From idle with the button held: the step that enters the charge and
    // the 30 charging steps.
    void ChargeFully() {
        Press();
        Step();
        ASSERT_EQ(State(), kCharge);
        Step(30);
        ASSERT_EQ(State(), kShoot);
    }
    // Sparks made at the wall's face since the list was cleared.
    size_t SparksAtWall() {
        const double face = wall_.first * 16;
        return size_t(std::count_if(Probed().particles.begin(), Probed().particles.end(),
                                    [&](const auto& at) { return std::fabs(at.first - face) < 1e-3; }));
    }

    double mx_ = 0, my_ = 0, originX_ = 0, originY_ = 0;
    vnl::Value player_, lantern_;
    Cell wall_{0, 0};
};

// PreCreate's light settings over the parent's, Create's set-up.
TEST_F(Lantern, ItsLightAndSetUp) {
    EXPECT_EQ(Variable(lantern_, vnl_var_light_color).Raw()->kind, VALUE_INT64);
    EXPECT_EQ(Variable(lantern_, vnl_var_light_color).Raw()->v64, 0xff31f2ffLL);
    EXPECT_EQ(Get(lantern_, vnl_var_bloom_radius), 200);
    EXPECT_EQ(Get(lantern_, vnl_var_bloom_intensity), 0.9);
    EXPECT_EQ(Get(lantern_, vnl_var_bloom_softness), 4.5);
    EXPECT_EQ(Get(lantern_, vnl_var_cutout_radius), 90);
    EXPECT_EQ(Get(lantern_, vnl_var_cutout_softness), 2);
    EXPECT_EQ(Get(lantern_, vnl_var_light_fov), 360);
    EXPECT_TRUE(Same(Variable(lantern_, vnl_var_owner), ObjectRef(game::obj_player)));
    EXPECT_EQ(State(), kIdle);
    EXPECT_TRUE(Call(vnl_fn_part_system_exists, {Variable(lantern_, vnl_var_p_system)}).Bool());
}

// Held from idle: one step enters the charge with the charge sound, 30
// charging steps, then the beam fires with its loop sound; the first contact
// shoots at once and the pool falls by one per paid shot; the light
// controller draws the beam while it charges or fires.
TEST_F(Lantern, ThirtyChargingStepsThenShooting) {
    BuildWall(4);
    const double full = Hp(wall_);
    Press();
    Step();
    EXPECT_EQ(State(), kCharge);
    EXPECT_EQ(Played(game::snd_beam_charge), 1u);
    for (int32_t step = 1; step < 30; ++step) {
        Step();
        EXPECT_EQ(State(), kCharge);
        EXPECT_EQ(Get(lantern_, vnl_var_charge_timer), step);
    }
    EXPECT_FALSE(shader_record::DrawsThrough(game::shd_beam, Device().Draws()).empty());
    Step();
    EXPECT_EQ(State(), kShoot);
    EXPECT_EQ(Played(game::snd_beam_loop), 0u);
    EXPECT_EQ(Hp(wall_), full);
    Step();
    EXPECT_EQ(Played(game::snd_beam_loop), 1u);
    EXPECT_LT(Hp(wall_), full);
    EXPECT_EQ(Pool(), 99);
    EXPECT_EQ(Get(lantern_, vnl_var_attack_cooldown), 50);
    Step(49);
    EXPECT_EQ(Pool(), 99);
    Step();
    EXPECT_EQ(Pool(), 98);
    EXPECT_EQ(Played(game::snd_beam_charge), 1u);
    EXPECT_EQ(Played(game::snd_beam_loop), 1u);
    EXPECT_FALSE(shader_record::DrawsThrough(game::shd_beam, Device().Draws()).empty());
}

// Releasing on the very step that completes the charge returns to idle
// without a shot or the loop sound.
TEST_F(Lantern, AReleaseOnTheCompletingStepReturnsToIdle) {
    BuildWall(4);
    Press();
    Step(30);
    ASSERT_EQ(Get(lantern_, vnl_var_charge_timer), 29);
    Release();
    Step();
    EXPECT_EQ(State(), kIdle);
    Step(3);
    EXPECT_EQ(State(), kIdle);
    EXPECT_EQ(Played(game::snd_beam_loop), 0u);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Pool(), 100);
}

// With the pool at 0 the button does nothing: no charge, no charge sound.
TEST_F(Lantern, AnEmptyPoolKeepsTheLanternIdle) {
    vnl::SetGlobal(vnl_global_net_energy_current, 0);
    Press();
    Step(3);
    EXPECT_EQ(State(), kIdle);
    EXPECT_EQ(Played(game::snd_beam_charge), 0u);
}

// The pool running dry while firing drops to idle at once, which stops the
// loop sound; charging likewise.
TEST_F(Lantern, ThePoolRunningDryDropsToIdleAndStopsTheLoop) {
    BuildWall(4);
    ChargeFully();
    Step();
    const vnl::Value voice = Variable(lantern_, vnl_var_snd_loop_inst);
    ASSERT_TRUE(Call(vnl_fn_audio_is_playing, {voice}).Bool());
    vnl::SetGlobal(vnl_global_net_energy_current, 0);
    Step();
    EXPECT_EQ(State(), kIdle);
    EXPECT_EQ(Get(lantern_, vnl_var_snd_loop_inst), -4);
    EXPECT_FALSE(Call(vnl_fn_audio_is_playing, {voice}).Bool());

    vnl::SetGlobal(vnl_global_net_energy_current, 5);
    Step();
    ASSERT_EQ(State(), kCharge);
    vnl::SetGlobal(vnl_global_net_energy_current, 0);
    Step();
    EXPECT_EQ(State(), kIdle);
}

// The charging ray grows as laser_range x charge_timer / 30, the full range
// on the 30th charging step; a wall within reach stops it with one spark a
// step and takes no damage.
TEST_F(Lantern, TheChargingRayGrowsToItsRangeWithSparksAndNoDamage) {
    const double range = vnl::GetGlobal(vnl_global_laser_range).Real();
    Press();
    Step();
    for (int32_t step = 1; step <= 30; ++step) {
        Step();
        EXPECT_NEAR(Get(lantern_, vnl_var_laser_length), range * step / 30, 1e-6) << step;
    }
    EXPECT_FALSE(Variable(lantern_, vnl_var_laser_has_hit).Bool());
    Release();
    Step();
    ASSERT_EQ(State(), kIdle);

    const double distance = BuildWall(4);
    ASSERT_LT(distance, range);
    const double full = Hp(wall_);
    Probed().particles.clear();
    Press();
    Step();
    size_t reached = 0;
    for (int32_t step = 1; step <= 30; ++step) {
        Step();
        const double reach = range * step / 30;
        const bool hits = reach > distance + 1e-5;
        EXPECT_NEAR(Get(lantern_, vnl_var_laser_length), hits ? distance : reach, 1e-6) << step;
        EXPECT_EQ(Variable(lantern_, vnl_var_laser_has_hit).Bool(), hits) << step;
        reached += hits ? 1 : 0;
    }
    EXPECT_GT(reached, 0u);
    EXPECT_EQ(SparksAtWall(), reached);
    EXPECT_EQ(Hp(wall_), full);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Pool(), 100);
}

// After a burst the beam's length and hit stay until the next raycast, and
// the contact cooldown carries into the next burst.
TEST_F(Lantern, ABurstLeavesItsLengthHitAndCooldown) {
    const double distance = BuildWall(4);
    ChargeFully();
    EXPECT_EQ(Get(lantern_, vnl_var_attack_cooldown), 0);
    Step();
    EXPECT_EQ(Get(lantern_, vnl_var_attack_cooldown), 50);
    Step(10);
    EXPECT_EQ(Get(lantern_, vnl_var_attack_cooldown), 40);
    // The step that sees the release still fires once before going idle.
    Release();
    Step(5);
    ASSERT_EQ(State(), kIdle);
    EXPECT_NEAR(Get(lantern_, vnl_var_laser_length), distance, 1e-6);
    EXPECT_TRUE(Variable(lantern_, vnl_var_laser_has_hit).Bool());
    EXPECT_EQ(Get(lantern_, vnl_var_attack_cooldown), 39);
    ChargeFully();
    EXPECT_EQ(Get(lantern_, vnl_var_attack_cooldown), 39);
    Step(3);
    EXPECT_EQ(Get(lantern_, vnl_var_attack_cooldown), 36);
    EXPECT_EQ(Pool(), 99);
}

// The lamp swings against the hand's motion only while idle; charging it
// settles back towards 0 with no swing speed.
TEST_F(Lantern, TheLampSwingsOnlyWhileIdle) {
    double hx = mx_ - 60;
    for (int32_t step = 0; step < 6; ++step) {
        hx -= 3;
        Put(player_, vnl_var_x, hx);
        Step();
    }
    const double swung = Get(lantern_, vnl_var_lamp_angle);
    EXPECT_GT(swung, 1);
    Press();
    Step();
    ASSERT_EQ(State(), kCharge);
    const double entered = Get(lantern_, vnl_var_lamp_angle);
    for (int32_t step = 0; step < 8; ++step) {
        hx -= 3;
        Put(player_, vnl_var_x, hx);
        Step();
        EXPECT_EQ(Get(lantern_, vnl_var_lamp_angular_vel), 0);
    }
    EXPECT_NEAR(Get(lantern_, vnl_var_lamp_angle), entered * std::pow(0.7, 8), 1e-9);
}

// The hand faces right unless the mouse is left of it; the mouse exactly at
// the hand's x counts as right.
TEST_F(Lantern, TheMouseAtTheHandsXFacesRight) {
    const struct {
        double handX, target;
    } cases[] = {{0, 1}, {0.5, -1}, {-0.5, 1}, {30, -1}};
    for (const auto& c : cases) {
        HoldHandAt(mx_ + c.handX, my_);
        Step();
        EXPECT_EQ(Get(lantern_, vnl_var_hand_target_yscale), c.target) << c.handX;
    }
}

// The beam's drawing through the beam shader: the colours, whether it ends
// on a block, additive while drawing, then normal blending and no shader.
TEST_F(Lantern, TheBeamDrawsThroughItsShader) {
    for (bool hit : {true, false}) {
        Put(lantern_, vnl_var_laser_has_hit, hit);
        const size_t before = shader_record::DrawsThrough(game::shd_beam, Device().Draws()).size();
        {
            vnl::Frame f("lantern_test", nullptr, nullptr);
            vnl::With(f, lantern_, [&] { vnl::Call(f, vnl_fn_event_user, 0); });
        }
        const std::vector<NullGfxDraw> draws = shader_record::DrawsThrough(game::shd_beam, Device().Draws());
        ASSERT_EQ(draws.size(), before + 1);
        const auto uniform = [&](const char* name, int count) {
            return shader_record::Uniform(game::shd_beam, draws.back(), name, count);
        };
        EXPECT_EQ(uniform("u_isHit", 1), (std::vector<float>{hit ? 1.0f : 0.0f}));
        EXPECT_EQ(uniform("u_colorGlow", 3), (std::vector<float>{1, 0.2f, 0.1f}));
        EXPECT_EQ(uniform("u_colorCore", 3), (std::vector<float>{0.98f, 0.99f, 0.84f}));
        EXPECT_EQ(Call(vnl_fn_gpu_get_blendmode, {}).Real(), 0);
        EXPECT_EQ(Call(vnl_fn_shader_current, {}).Real(), -1);
    }
}

// Clean Up frees the particle system and stops the loop sound; with the
// system already gone it still stops the sound.
TEST_F(Lantern, CleanUpStopsTheLoopEvenWithoutItsParticleSystem) {
    BuildWall(4);
    ChargeFully();
    Step();
    const vnl::Value voice = Variable(lantern_, vnl_var_snd_loop_inst);
    ASSERT_TRUE(Call(vnl_fn_audio_is_playing, {voice}).Bool());
    const vnl::Value system = Variable(lantern_, vnl_var_p_system);
    Call(vnl_fn_part_system_destroy, {system});
    Call(vnl_fn_instance_destroy, {lantern_});
    EXPECT_FALSE(Call(vnl_fn_audio_is_playing, {voice}).Bool());

    const vnl::Value second = MakeLantern(mx_ - 60, my_);
    const vnl::Value secondSystem = Variable(second, vnl_var_p_system);
    ASSERT_TRUE(Call(vnl_fn_part_system_exists, {secondSystem}).Bool());
    Call(vnl_fn_instance_destroy, {second});
    EXPECT_FALSE(Call(vnl_fn_part_system_exists, {secondSystem}).Bool());
}

}  // namespace hand_laser_test
