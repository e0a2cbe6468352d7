// The fly swarm in the real start-up on the game's data (the hub with the
// keeper and the swarm at the lamp): five records whose random values are
// drawn in field order, all starting on the lamp and spreading; a moved
// instance moves the centre and leaves the records to their lag; the box
// that a fly never leaves around a still centre; the steps of one
// figure-eight by speed; and every fly drawn as a black pixel whose alpha
// flickers in [0.6, 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tests/game/code/fly_relic_fixture.h"

namespace fly_swarm_test {

using fly_relic_fixture::AssetIndex;
using fly_relic_fixture::CallsOf;

VNL_FUNC(random_set_seed);
VNL_FUNC(random_range);
VNL_FUNC(array_length);
VNL_VAR(speed_mult);

constexpr double kLampX = 1600, kLampY = 1140;

struct Fly {
    double t, radX, radY, x, y, speed;
};

class FlySwarm : public fly_relic_fixture::RelicRun {
protected:
    FlySwarm() { relicObject_ = game::obj_fly_swarm; }
    // Starts with the keeper far from the lamp.
    bool StartSwarm() { return StartHub(fly_relic_fixture::kEdgeX); }
    std::vector<Fly> Flies(const vnl::Value& swarm) {
        std::vector<Fly> out;
        const vnl::Value flies = VarOf(swarm, "flies");
        for (int32_t i = 0; i < 5; ++i) {
            const vnl::Value fly = vnl::Index(flies, i);
            const auto field = [&](const char* name) { return MenuRun::Call(vnl_fn_struct_get, {fly, name}).Real(); };
            out.push_back({field("t"), field("rad_x_offset"), field("rad_y_offset"), field("x"), field("y"),
                           field("speed_mult")});
        }
        return out;
    }
    std::vector<Fly> Flies() { return Flies(Relic()); }
    double RandomRange(double low, double high) { return MenuRun::Call(vnl_fn_random_range, {low, high}).Real(); }
};

// A new swarm draws t, rad_x_offset, rad_y_offset, speed_mult per fly, in
// that order, and puts every fly on its lamp; the six fields and no more.
TEST_F(FlySwarm, CreateDrawsEachFlysRandomsInFieldOrderOnTheLamp) {
    ASSERT_TRUE(StartSwarm()) << AllText();
    EXPECT_EQ(Real("fly_count"), 5);
    EXPECT_EQ(Real("base_speed"), 0.03);
    EXPECT_EQ(Real("base_radius_x"), 30);
    EXPECT_EQ(Real("base_radius_y"), 20);
    MenuRun::Call(vnl_fn_random_set_seed, {7});
    const vnl::Value swarm = MenuRun::Call(fly_relic_fixture::vnl_fn_instance_create_layer,
                                           {1000, 1100, "Instances", game::AssetRef(game::AssetType::Object, game::obj_fly_swarm)});
    MenuRun::Call(vnl_fn_random_set_seed, {7});
    const std::vector<Fly> flies = Flies(swarm);
    ASSERT_EQ(MenuRun::Call(vnl_fn_array_length, {VarOf(swarm, "flies")}).Real(), 5);
    for (const Fly& fly : flies) {
        EXPECT_EQ(fly.t, RandomRange(0, 100));
        EXPECT_EQ(fly.radX, RandomRange(0, 100));
        EXPECT_EQ(fly.radY, RandomRange(0, 100));
        EXPECT_EQ(fly.speed, RandomRange(0.8, 1.2));
        EXPECT_EQ(fly.x, 1000);
        EXPECT_EQ(fly.y, 1100);
    }
    const vnl::Value names = MenuRun::Call(vnl_fn_struct_get_names, {vnl::Index(VarOf(swarm, "flies"), 0)});
    std::set<std::string> fields;
    for (int32_t i = 0; i < 6; ++i) fields.insert(vnl::Index(names, i).Text());
    EXPECT_EQ(fields, (std::set<std::string>{"t", "rad_x_offset", "rad_y_offset", "x", "y", "speed_mult"}));
    EXPECT_EQ(MenuRun::Call(vnl_fn_array_length, {names}).Real(), 6);
}

// From the lamp the flies spread, each toward its own point, and around
// the still lamp none leaves 50 pixels to either side or 17.5 above and
// below.
TEST_F(FlySwarm, TheFliesSpreadFromTheLampAndStayInTheirBox) {
    ASSERT_TRUE(StartSwarm()) << AllText();
    EXPECT_EQ(Real("lamp_x"), kLampX);
    EXPECT_EQ(Real("lamp_y"), kLampY);
    Step(20);
    std::set<std::pair<double, double>> places;
    for (const Fly& fly : Flies()) places.insert({fly.x, fly.y});
    EXPECT_EQ(places.size(), 5u) << "each its own way";
    EXPECT_EQ(places.count({kLampX, kLampY}), 0u);
    double widest = 0, tallest = 0;
    for (int32_t i = 0; i < 600; ++i) {
        Step();
        for (const Fly& fly : Flies()) {
            widest = std::max(widest, std::abs(fly.x - kLampX));
            tallest = std::max(tallest, std::abs(fly.y - kLampY));
        }
    }
    EXPECT_LE(widest, 50);
    EXPECT_LE(tallest, 17.5);
    EXPECT_GT(widest, 20) << "they do swing out";
}

// The instance moved: the centre follows at the next step; each record's
// own x, y moves a tenth of the way toward a point of the new path, and the
// instance keeps the place it was given.
TEST_F(FlySwarm, AMovedInstanceMovesTheCentreAndTheFliesLag) {
    ASSERT_TRUE(StartSwarm()) << AllText();
    Step(30);
    const std::vector<Fly> before = Flies();
    Set("x", kLampX + 200);
    Set("y", kLampY - 40);
    Step();
    EXPECT_EQ(Real("lamp_x"), kLampX + 200);
    EXPECT_EQ(Real("lamp_y"), kLampY - 40);
    EXPECT_EQ(Real("x"), kLampX + 200);
    EXPECT_EQ(Real("y"), kLampY - 40);
    const std::vector<Fly> after = Flies();
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        const double lampX = kLampX + 200, lampY = kLampY - 40;
        EXPECT_GE(after[i].x, before[i].x + 0.1 * (lampX - 50 - before[i].x) - 1e-9);
        EXPECT_LE(after[i].x, before[i].x + 0.1 * (lampX + 50 - before[i].x) + 1e-9);
        EXPECT_GE(after[i].y, before[i].y + 0.1 * (lampY - 17.5 - before[i].y) - 1e-9);
        EXPECT_LE(after[i].y, before[i].y + 0.1 * (lampY + 17.5 - before[i].y) + 1e-9);
        EXPECT_LT(after[i].x, kLampX + 100) << "still far behind the new centre";
    }
}

// One figure-eight is 2π of phase: about 209 steps at speed factor 1, 262
// at 0.8 and 175 just under 1.2.
TEST_F(FlySwarm, OneFigureEightTakesItsStepsBySpeed) {
    ASSERT_TRUE(StartSwarm()) << AllText();
    const double speeds[] = {1, 0.8, 1.1999};
    const int32_t steps[] = {210, 262, 175};
    const vnl::Value flies = Var("flies");
    for (int32_t i = 0; i < 3; ++i) vnl::SetMember(vnl::Index(flies, i), vnl_var_speed_mult, speeds[i]);
    const std::vector<Fly> start = Flies();
    int32_t done[3] = {0, 0, 0};
    for (int32_t step = 1; step <= 270; ++step) {
        Step();
        const std::vector<Fly> now = Flies();
        for (int32_t i = 0; i < 3; ++i) {
            if (done[i] == 0 && now[size_t(i)].t - start[size_t(i)].t >= 2 * std::numbers::pi) done[i] = step;
        }
    }
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(done[i], steps[i]) << speeds[i];
}

// Five draws of the 1 × 1 quad per frame, one per fly at its record's
// place, unscaled, unturned, black, at a fresh alpha in [0.6, 1).
TEST_F(FlySwarm, EveryFlyIsABlackPixelWithAFlickeringAlpha) {
    ASSERT_TRUE(StartSwarm()) << AllText();
    std::set<double> alphas;
    for (int32_t frame = 0; frame < 4; ++frame) {
        Frame();
        const std::vector<Fly> flies = Flies();
        std::vector<fly_relic_fixture::Seen> draws;
        for (const auto& call : CallsOf("draw_sprite_ext")) {
            if (AssetIndex(call.args[0]) == game::spr_canvas) draws.push_back(call);
        }
        ASSERT_EQ(draws.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::vector<double>({draws[i].Arg(1), draws[i].Arg(2), draws[i].Arg(3), draws[i].Arg(4),
                                           draws[i].Arg(5), draws[i].Arg(6), draws[i].Arg(7)}),
                      std::vector<double>({0, flies[i].x, flies[i].y, 1, 1, 0, 0}));
            EXPECT_GE(draws[i].Arg(8), 0.6);
            EXPECT_LT(draws[i].Arg(8), 1);
            alphas.insert(draws[i].Arg(8));
        }
    }
    EXPECT_EQ(alphas.size(), 20u) << "a new alpha per fly and frame";
}

}  // namespace fly_swarm_test
