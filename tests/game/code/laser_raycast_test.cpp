// The lantern beam's raycast and the orbital beam in the real start-up on the
// game's data (null device, seeded generator, the fake clock): rm_biome_1
// with a box of cells cleared and made solid by the test, a lantern made by
// the test as the raycast's self, the cells the walk asked about recorded
// from tilemap_get, the damaged cells read from the numbers shown in order,
// and the orbital beam's drawing from the null device's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/game/code/lantern_fixture.h"

namespace laser_raycast_test {

using lantern_fixture::Cell;
using lantern_fixture::Probed;

VNL_GLOBAL(map_id);
VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(laser_attack_speed);
VNL_GLOBAL(laser_cooldown_reduce_pct);
VNL_GLOBAL(laser_aoe_enabled);
VNL_GLOBAL(laser_aoe_targets);
VNL_GLOBAL(laser_aoe_damage_pct);
VNL_GLOBAL(laser_chain_enabled);
VNL_GLOBAL(laser_chain_chance);
VNL_GLOBAL(laser_chain_bounces);
VNL_GLOBAL(laser_orbital_enabled);
VNL_GLOBAL(laser_orbital_chance);
VNL_GLOBAL(laser_orbital_width);
VNL_GLOBAL(orbital_laser_pool);
VNL_GLOBAL(tile_flashes);
VNL_GLOBAL(pixel_mode);
VNL_GLOBAL(scr_distance_to_segment);
VNL_GLOBAL(scr_trigger_orbital_laser);
VNL_GLOBAL(scr_get_orbital_laser_from_pool);
VNL_VAR(attack_cooldown);
VNL_VAR(laser_length);
VNL_VAR(laser_has_hit);
VNL_VAR(start_x);
VNL_VAR(start_y);
VNL_VAR(end_x);
VNL_VAR(end_y);
VNL_VAR(beam_width);
VNL_VAR(active);
VNL_VAR(timer);
VNL_VAR(map_x);
VNL_VAR(map_y);
VNL_FUNC(array_length);
VNL_FUNC(event_user);
VNL_FUNC(shader_current);
VNL_FUNC(gpu_get_blendmode);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(instance_destroy);
VNL_FUNC(instance_create_depth);

class Raycast : public lantern_fixture::LanternRun {
protected:
    void SetUp() override {
        LanternRun::SetUp();
        StartCave();
        lantern_ = MakeLantern();
    }
    // Casts from (ox, oy), recording the cells asked about.
    std::vector<Cell> Walk(double ox, double oy, double angle, double maxLength, bool shooting = false) {
        Probed().cells.clear();
        Probed().on = true;
        Cast(lantern_, ox, oy, angle, maxLength, shooting);
        Probed().on = false;
        return Probed().cells;
    }
    double Length() { return Get(lantern_, vnl_var_laser_length); }
    bool HasHit() { return Variable(lantern_, vnl_var_laser_has_hit).Bool(); }
    double Cooldown() { return Get(lantern_, vnl_var_attack_cooldown); }
    // One firing step along the row of (20, 20) to the right.
    void FireRight(double maxLength = 100) { Cast(lantern_, 20, 20, 0, maxLength, true); }

    vnl::Value lantern_;
};

// The walk from the lamp's tip, each case in a cleared box: which cells it
// asks about, in order, how long the beam is, whether it hit and where the
// sparks start. The origin's own cell is never tested; a tie of the two
// border distances takes the vertical step; a border reached at max_length
// (within 0.00001) ends the walk without testing the cell entered.
TEST_F(Raycast, TheWalkTestsTheCellsTheRayEntersUpToItsLength) {
    const double diagonal = 8 * std::sqrt(2.0);
    const struct {
        const char* what;
        double ox, oy, angle, maxLength;
        std::vector<Cell> solid;
        std::vector<Cell> tested;
        double length;
        bool hit;
    } cases[] = {
        {"max_length 0", 20, 20, 0, 0, {{2, 1}}, {}, 0, false},
        {"empty row", 20, 20, 0, 100, {}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}, 100, false},
        {"block in (3, 1)", 20, 20, 0, 100, {{3, 1}}, {{2, 1}, {3, 1}}, 28, true},
        {"tip inside a block", 20, 20, 0, 40, {{1, 1}}, {{2, 1}, {3, 1}}, 40, false},
        {"exact diagonal", 8, 8, 315, 40, {}, {{0, 1}, {1, 1}, {1, 2}, {2, 2}}, 40, false},
        {"corner cell through the one below", 8, 8, 315, 40, {{1, 1}}, {{0, 1}, {1, 1}}, diagonal, true},
        {"block at max_length", 20, 20, 0, 28, {{3, 1}}, {{2, 1}}, 28, false},
        {"block within 0.00001 of max_length", 20, 20, 0, 28.000005, {{3, 1}}, {{2, 1}}, 28.000005, false},
        {"to the left", 40, 20, 180, 30, {{0, 1}}, {{1, 1}, {0, 1}}, 24, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t cx = 0; cx < 10; ++cx) {
            for (int32_t cy = 0; cy < 5; ++cy) SetTile(cx, cy, 0);
        }
        for (const Cell& cell : c.solid) SetTile(cell.first, cell.second, 1);
        Put(lantern_, vnl_var_laser_has_hit, !c.hit);
        Probed().particles.clear();
        EXPECT_EQ(Walk(c.ox, c.oy, c.angle, c.maxLength), c.tested);
        EXPECT_NEAR(Length(), c.length, 1e-4);
        EXPECT_EQ(HasHit(), c.hit);
        // A charging hit makes one spark where the ray enters the block.
        EXPECT_EQ(Probed().particles.size(), c.hit ? 1u : 0u);
    }
}

TEST_F(Raycast, SparksStartWhereTheRayEntersTheBlockThreeWhileShooting) {
    SetTile(3, 1, 1);
    Probed().particles.clear();
    Walk(20, 20, 0, 100, false);
    ASSERT_EQ(Probed().particles.size(), 1u);
    EXPECT_NEAR(Probed().particles[0].first, 48, 1e-4);
    EXPECT_NEAR(Probed().particles[0].second, 20, 1e-4);
    Probed().particles.clear();
    FireRight();
    ASSERT_EQ(Probed().particles.size(), 3u);
    for (const auto& at : Probed().particles) {
        EXPECT_NEAR(at.first, 48, 1e-4);
        EXPECT_NEAR(at.second, 20, 1e-4);
    }
    EXPECT_EQ(Sparks(lantern_), 4);
}

// The contact cooldown counts only firing steps whose ray rests on a block:
// from 5 the first four only count down, the fifth shoots; with the defaults
// the first contact shoots at once and then every 50 contact steps; with the
// reduction at 100 every contact step shoots. A firing step that meets
// nothing and a charging step leave the count alone.
TEST_F(Raycast, TheContactCooldownPacesTheShots) {
    SetTile(3, 1, 1);
    Put(lantern_, vnl_var_attack_cooldown, 5);
    for (double left : {4, 3, 2, 1}) {
        FireRight();
        EXPECT_EQ(Cooldown(), left);
    }
    EXPECT_TRUE(Shown().empty());
    FireRight();
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Cooldown(), 50);

    // Steps without contact and charging steps do not count.
    Cast(lantern_, 20, 20, 180, 100, true);
    Walk(20, 20, 0, 100, false);
    EXPECT_EQ(Cooldown(), 50);

    std::vector<int32_t> shotAt;
    Put(lantern_, vnl_var_attack_cooldown, 0);
    for (int32_t step = 1; step <= 101; ++step) {
        const size_t before = Shown().size();
        FireRight();
        if (Shown().size() > before) shotAt.push_back(step);
    }
    EXPECT_EQ(shotAt, (std::vector<int32_t>{1, 51, 101}));

    const struct {
        double speed, reduce, cooldown;
    } cooldowns[] = {{50, 100, 1}, {50, 150, 1}, {50, 50, 25}, {5, 50, 2}, {7, 50, 4}, {0, 0, 1}};
    for (const auto& c : cooldowns) {
        SCOPED_TRACE(c.speed);
        SCOPED_TRACE(c.reduce);
        vnl::SetGlobal(vnl_global_laser_attack_speed, c.speed);
        vnl::SetGlobal(vnl_global_laser_cooldown_reduce_pct, c.reduce);
        Put(lantern_, vnl_var_attack_cooldown, 0);
        const size_t before = Shown().size();
        FireRight();
        EXPECT_EQ(Cooldown(), c.cooldown);
        EXPECT_EQ(Shown().size(), before + 1);
    }
}

// A paid shot runs, in order, the block's own damage, the area damage, the
// chain lightning, the orbital beam, the tile's flash and a hit sound: the
// numbers show the hit cell first, then the splash, then the chain, then the
// orbital beam's cells; the sounds come zap, beam, hit.
TEST_F(Raycast, AShotRunsItsEffectsInOrder) {
    for (int32_t cx = 0; cx < 60; ++cx) {
        for (int32_t cy = 0; cy < 30; ++cy) SetTile(cx, cy, 0);
    }
    SetTile(3, 1, 1);
    SetTile(3, 2, 1);
    vnl::SetGlobal(vnl_global_laser_aoe_enabled, true);
    vnl::SetGlobal(vnl_global_laser_aoe_targets, 1);
    vnl::SetGlobal(vnl_global_laser_aoe_damage_pct, 50);
    vnl::SetGlobal(vnl_global_laser_chain_enabled, true);
    vnl::SetGlobal(vnl_global_laser_chain_chance, 100);
    vnl::SetGlobal(vnl_global_laser_chain_bounces, 1);
    vnl::SetGlobal(vnl_global_laser_orbital_enabled, true);
    vnl::SetGlobal(vnl_global_laser_orbital_chance, 100);
    level_fixture::Recorded().clear();
    FireRight();
    const std::vector<Cell> shown = Shown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], Cell(3, 1));
    EXPECT_EQ(shown[1], Cell(3, 2));
    EXPECT_EQ(shown[2], Cell(3, 2));
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 99);
    const std::vector<int32_t> sounds = SoundsPlayed();
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_GE(sounds[0], game::snd_zap_1);
    EXPECT_LE(sounds[0], game::snd_zap_3);
    EXPECT_GE(sounds[1], game::snd_orbital_1);
    EXPECT_LE(sounds[1], game::snd_orbital_4);
    EXPECT_GE(sounds[2], game::snd_beam_hit_1);
    EXPECT_LE(sounds[2], game::snd_beam_hit_4);
    EXPECT_EQ(Call(vnl_fn_array_length, {vnl::GetGlobal(vnl_global_orbital_laser_pool)}).Int(), 1);
    const vnl::Value flashes = vnl::GetGlobal(vnl_global_tile_flashes);
    ASSERT_GE(Call(vnl_fn_array_length, {flashes}).Int(), 1);
    const vnl::Value flash = vnl::Index(flashes, Call(vnl_fn_array_length, {flashes}).Int() - 1);
    EXPECT_EQ(vnl::Member(flash, vnl_var_map_x).Real(), 3);
    EXPECT_EQ(vnl::Member(flash, vnl_var_map_y).Real(), 1);
}

// With the pool empty at the moment of a shot only the cooldown restarts:
// no damage, no sound, no effects, nothing taken.
TEST_F(Raycast, WithNoEnergyOnlyTheCooldownRestarts) {
    SetTile(3, 1, 1);
    const double full = Hp({3, 1});
    vnl::SetGlobal(vnl_global_net_energy_current, 0);
    level_fixture::Recorded().clear();
    FireRight();
    EXPECT_EQ(Cooldown(), 50);
    EXPECT_TRUE(HasHit());
    EXPECT_EQ(Hp({3, 1}), full);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(SoundsPlayed().empty());
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 0);
}

// A ray that has left the map on a side it only moves away from cannot meet a
// block again: the walk ends there at max_length, however long that is.
TEST_F(Raycast, ARayLeavingTheMapEndsAtItsLength) {
    std::vector<Cell> tested = Walk(20, 20, 90, 1e12);
    EXPECT_EQ(tested, (std::vector<Cell>{{1, 0}}));
    EXPECT_EQ(Length(), 1e12);
    EXPECT_FALSE(HasHit());
    tested = Walk(20, 20, 180, 1e12);
    EXPECT_EQ(tested, (std::vector<Cell>{{0, 1}}));
    EXPECT_EQ(Length(), 1e12);
}

class RaycastOutside : public lantern_fixture::LanternRun {};

// Without "Tiles_World" (the boot room) the beam is the full length and
// nothing else changes: no cell is read, map_id and laser_has_hit keep their
// values, no spark and no cooldown.
TEST_F(RaycastOutside, WithoutTheWorldLayerTheBeamIsFullLengthAndNothingElse) {
    StartBoot();
    vnl::SetGlobal(vnl_global_map_id, 1234);
    vnl::SetGlobal(vnl_global_net_energy_current, 100);
    const vnl::Value lantern = Call(vnl_fn_instance_create_depth, {0, 0, 0, ObjectRef(game::obj_hand_laser)});
    for (bool kept : {true, false}) {
        Put(lantern, vnl_var_laser_has_hit, kept);
        Probed().on = true;
        Cast(lantern, 20, 20, 0, 77, true);
        Probed().on = false;
        EXPECT_EQ(Get(lantern, vnl_var_laser_length), 77);
        EXPECT_EQ(Variable(lantern, vnl_var_laser_has_hit).Bool(), kept);
    }
    EXPECT_TRUE(Probed().cells.empty());
    EXPECT_TRUE(Probed().particles.empty());
    EXPECT_EQ(vnl::GetGlobal(vnl_global_map_id).Real(), 1234);
    EXPECT_EQ(Get(lantern, vnl_var_attack_cooldown), 0);
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 100);
}

// ---- The orbital beam --------------------------------------------------------

class Orbital : public lantern_fixture::LanternRun {
protected:
    void SetUp() override {
        LanternRun::SetUp();
        StartCave(48, 80);
        Call(vnl_fn_camera_set_view_pos, {ViewCamera(), 0, 0});
        vnl::SetGlobal(vnl_global_laser_orbital_enabled, true);
        vnl::SetGlobal(vnl_global_laser_orbital_chance, 100);
        // The beam falls from x = 328, the centre of column 20.
        SetRoomWidth(656);
        view_ = ViewOf();
    }
    vnl::Value ViewCamera() {
        vnl::Frame f("lantern_test", nullptr, nullptr);
        return vnl::GetElement(f, lantern_fixture::vnl_var_view_camera, 0);
    }
    void Trigger(const Cell& cell) { Method(vnl_global_scr_trigger_orbital_laser, {cell.first, cell.second}); }
    int32_t PoolSize() { return Call(vnl_fn_array_length, {vnl::GetGlobal(vnl_global_orbital_laser_pool)}).Int(); }
    vnl::Value Pooled(int32_t i) { return vnl::Index(vnl::GetGlobal(vnl_global_orbital_laser_pool), i); }
    double Distance(std::initializer_list<vnl::Value> args) {
        return Method(vnl_global_scr_distance_to_segment, args).Real();
    }

    lantern_fixture::View view_{};
};

TEST_F(Orbital, DistanceToASegment) {
    const struct {
        double px, py, x1, y1, x2, y2, distance;
    } cases[] = {
        {3, 4, 0, 0, 0, 0, 5},      // both ends equal: the plain distance
        {5, 3, 0, 0, 10, 0, 3},     // beside the middle
        {-3, 4, 0, 0, 10, 0, 5},    // beyond the start: to the start
        {13, -4, 0, 0, 10, 0, 5},   // beyond the end: to the end
        {0, 0, 0, 0, 10, 10, 0},    // on an end
        {10, 0, 0, 0, 10, 10, std::sqrt(50.0)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Distance({c.px, c.py, c.x1, c.y1, c.x2, c.y2}), c.distance, 1e-4)
            << c.px << ", " << c.py;
    }
}

// The chance is random(100) < chance: 0 never, 100 always; the switch off
// stops it whatever the chance.
TEST_F(Orbital, TheChanceAndTheSwitch) {
    SetTile(20, 5, 1);
    const struct {
        bool enabled;
        double chance;
        bool fires;
    } cases[] = {{true, 0, false}, {false, 100, false}, {true, 100, true}};
    for (const auto& c : cases) {
        vnl::SetGlobal(vnl_global_laser_orbital_enabled, c.enabled);
        vnl::SetGlobal(vnl_global_laser_orbital_chance, c.chance);
        level_fixture::Recorded().clear();
        const size_t shown = Shown().size();
        Trigger({20, 5});
        EXPECT_EQ(SoundsPlayed().size(), c.fires ? 1u : 0u) << c.chance;
        EXPECT_EQ(Shown().size(), shown + (c.fires ? 1 : 0)) << c.chance;
        EXPECT_EQ(PoolSize(), c.fires ? 1 : 0) << c.chance;
    }
    for (int32_t i = 0; i < 20; ++i) Trigger({20, 5});
    EXPECT_EQ(SoundsPlayed().size(), 21u);
}

// A hit straight below the room's centre gives a vertical beam that ends one
// view height past the target or at the widened view's bottom, whichever
// comes first.
TEST_F(Orbital, AHitBelowTheCentreGivesAVerticalBeamCutAtTheView) {
    const double bottom = view_.y + view_.h + 64;
    const struct {
        int32_t row;
        double endY;
    } cases[] = {{1, 24 + view_.h}, {3, 56 + view_.h}, {4, bottom}, {10, bottom}};
    int32_t i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Trigger({20, c.row});
        ASSERT_EQ(PoolSize(), i + 1);
        const vnl::Value beam = Pooled(i++);
        EXPECT_EQ(Get(beam, vnl_var_start_x), 328);
        EXPECT_EQ(Get(beam, vnl_var_start_y), -64);
        EXPECT_NEAR(Get(beam, vnl_var_end_x), 328, 1e-3);
        EXPECT_NEAR(Get(beam, vnl_var_end_y), std::min(c.endY, bottom), 1e-3);
        EXPECT_EQ(Get(beam, vnl_var_beam_width), 50);
    }
    // A hit to the right slants the beam, which the right edge cuts.
    SetRoomWidth(64);
    Trigger({30, 2});
    const vnl::Value slant = Pooled(PoolSize() - 1);
    EXPECT_NEAR(Get(slant, vnl_var_end_x), view_.x + view_.w + 64, 1e-3);
    EXPECT_LT(Get(slant, vnl_var_end_y), view_.y + view_.h + 64);
}

// The damage reaches max(8, width / 2) from the centre line, a cell centre
// exactly at the reach included: 8 below the beam's end with width 10, a
// column beside the beam's line at 16 with width 32 but not 30.
TEST_F(Orbital, TheReachIsHalfTheWidthButAtLeastEight) {
    // The view moved down so that its widened bottom lies on a cell border.
    const double shift = std::ceil((view_.h + 64) / 16) * 16 - view_.h - 64;
    Call(vnl_fn_camera_set_view_pos, {ViewCamera(), 0, shift});
    view_ = ViewOf();
    const double bottom = view_.y + view_.h + 64;
    ASSERT_EQ(std::fmod(bottom, 16.0), 0);
    const Cell belowEnd(20, int32_t(bottom / 16));
    const Cell beside(21, 12);
    const struct {
        double width;
        Cell cell;
        bool damaged;
    } cases[] = {{10, belowEnd, true}, {10, beside, false}, {16, belowEnd, true},
                 {32, beside, true},   {30, beside, false}, {0, belowEnd, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SetTile(c.cell.first, c.cell.second, 1);
        vnl::SetGlobal(vnl_global_laser_orbital_width, c.width);
        const size_t before = Shown().size();
        Trigger({20, 10});
        const std::vector<Cell> shown = Shown();
        EXPECT_EQ(std::count(shown.begin() + long(before), shown.end(), c.cell), c.damaged ? 1 : 0);
        SetTile(c.cell.first, c.cell.second, 0);
    }
}

// Two beams within 0.8 seconds take two instances; once both have aged out
// on the fake clock a third takes the first again; an entry whose instance
// is gone is passed over.
TEST_F(Orbital, ThePoolReusesIdleBeams) {
    Trigger({20, 5});
    Step();
    Trigger({20, 6});
    ASSERT_EQ(PoolSize(), 2);
    EXPECT_FALSE(RValue_Equal(Pooled(0).Raw(), Pooled(1).Raw()));
    EXPECT_TRUE(Variable(Pooled(0), vnl_var_active).Bool());
    EXPECT_GT(Get(Pooled(0), vnl_var_timer), 0);
    const int32_t frames = StepUntil(200, [&] { return !Variable(Pooled(1), vnl_var_active).Bool(); });
    ASSERT_GT(frames, 0);
    EXPECT_FALSE(Variable(Pooled(0), vnl_var_active).Bool());
    EXPECT_GE(Get(Pooled(1), vnl_var_timer), 0.8 - 1e-5);
    Trigger({20, 7});
    EXPECT_EQ(PoolSize(), 2);
    EXPECT_TRUE(Variable(Pooled(0), vnl_var_active).Bool());
    EXPECT_EQ(Get(Pooled(0), vnl_var_timer), 0);
    EXPECT_FALSE(Variable(Pooled(1), vnl_var_active).Bool());

    Step(60);
    Call(vnl_fn_instance_destroy, {Pooled(0)});
    Trigger({20, 7});
    EXPECT_EQ(PoolSize(), 2);
    EXPECT_TRUE(Variable(Pooled(1), vnl_var_active).Bool());
    Trigger({20, 8});
    EXPECT_EQ(PoolSize(), 3);
}

// The drawn beam's uniforms from the null device's record: the ends relative
// to the view, the width, the view's size, the phase, the colours and
// pixel_mode as it is at the draw; additive while drawing, then normal
// blending and no shader.
TEST_F(Orbital, TheDrawnBeamHandsItsUniformsToTheShader) {
    Call(vnl_fn_camera_set_view_pos, {ViewCamera(), 32, 48});
    view_ = ViewOf();
    const vnl::Value beam =
        Method(vnl_global_scr_get_orbital_laser_from_pool, {100, -64, 120, 300, 40});
    Put(beam, vnl_var_timer, 0.2);
    for (bool pixel : {true, false}) {
        SCOPED_TRACE(pixel);
        vnl::SetGlobal(vnl_global_pixel_mode, pixel);
        const size_t before = shader_record::DrawsThrough(game::shd_orbital, Device().Draws()).size();
        {
            vnl::Frame f("lantern_test", nullptr, nullptr);
            vnl::With(f, beam, [&] { vnl::Call(f, vnl_fn_event_user, 0); });
        }
        const std::vector<NullGfxDraw> draws = shader_record::DrawsThrough(game::shd_orbital, Device().Draws());
        ASSERT_EQ(draws.size(), before + 1);
        const NullGfxDraw& draw = draws.back();
        const auto uniform = [&](const char* name, int count) {
            return shader_record::Uniform(game::shd_orbital, draw, name, count);
        };
        EXPECT_EQ(uniform("u_start_pos", 2), (std::vector<float>{100 - 32, -64 - 48}));
        EXPECT_EQ(uniform("u_end_pos", 2), (std::vector<float>{120 - 32, 300 - 48}));
        EXPECT_EQ(uniform("u_width", 1), (std::vector<float>{40}));
        EXPECT_EQ(uniform("u_iResolution", 2), (std::vector<float>{float(view_.w), float(view_.h)}));
        EXPECT_EQ(uniform("u_iTime", 1), (std::vector<float>{0.2f}));
        EXPECT_EQ(uniform("u_phase", 1), (std::vector<float>{0.25f}));
        EXPECT_EQ(uniform("u_alpha", 1), (std::vector<float>{1}));
        EXPECT_EQ(uniform("u_color_core", 3), (std::vector<float>{0.4f, 1.0f, 0.85f}));
        EXPECT_EQ(uniform("u_color_plasma", 3), (std::vector<float>{0, 0.85f, 0.45f}));
        EXPECT_EQ(uniform("u_color_aura", 3), (std::vector<float>{0.55f, 0.05f, 0.85f}));
        EXPECT_EQ(uniform("u_pixel_enable", 1), (std::vector<float>{pixel ? 1.0f : 0.0f}));
        EXPECT_EQ(uniform("u_pixel_scale", 1), (std::vector<float>{4}));
        EXPECT_EQ(uniform("u_dither_strength", 1), (std::vector<float>{0.85f}));
        EXPECT_EQ(uniform("u_color_depth", 1), (std::vector<float>{6}));
        EXPECT_EQ(Call(vnl_fn_gpu_get_blendmode, {}).Real(), 0);
        EXPECT_EQ(Call(vnl_fn_shader_current, {}).Real(), -1);
    }
    // An idle beam draws nothing.
    Put(beam, vnl_var_active, false);
    const size_t before = shader_record::DrawsThrough(game::shd_orbital, Device().Draws()).size();
    {
        vnl::Frame f("lantern_test", nullptr, nullptr);
        vnl::With(f, beam, [&] { vnl::Call(f, vnl_fn_event_user, 0); });
    }
    EXPECT_EQ(shader_record::DrawsThrough(game::shd_orbital, Device().Draws()).size(), before);
}

}  // namespace laser_raycast_test
