// The cursor's glow trail in the real runner on the game's data (null
// device): the chain's easing and its 20-pixel leash (with the runtime's
// comparison at the bound), a jump of the mouse, the colour chosen by the
// held buttons and eased towards, and the one additive rectangle drawn
// through the trail shader with its uniforms in single precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/game/code/menu_effects_fixture.h"

namespace glow_trail_test {

VNL_VAR(trail_array);
VNL_VAR(glow_color);
VNL_VAR(target_color);
VNL_FUNC(array_create);
VNL_FUNC(array_set);

using main_menu_fixture::CallsOf;
using main_menu_fixture::kInputLag;

class GlowTrail : public menu_effects_fixture::EffectsRun {
protected:
    void SetUp() override {
        EffectsRun::SetUp();
        MoveTo(960, 540);
        Step(kInputLag);
        trail_ = Make(game::obj_glow_trail);
        Step();
        head_ = {Chain()[0], Chain()[1]};
    }
    std::vector<double> Elements(const LinkRecord& variable, int32_t count) {
        std::vector<double> out;
        const vnl::Value array = Variable(trail_, variable);
        for (int32_t i = 0; i < count; ++i) out.push_back(vnl::Index(array, i).Real());
        return out;
    }
    std::vector<double> Chain() { return Elements(vnl_var_trail_array, 20); }
    std::vector<double> Colour() { return Elements(vnl_var_glow_color, 3); }
    void SetChain(const std::vector<double>& values) {
        const vnl::Value array = Call(vnl_fn_array_create, {double(values.size()), 0});
        for (size_t i = 0; i < values.size(); ++i) Call(vnl_fn_array_set, {array, double(i), values[i]});
        Put(trail_, vnl_var_trail_array, array);
    }
    // Every point at the head but point 1, which sits `gap` to the head's right.
    void PointOneRightOfHead(double gap) {
        std::vector<double> chain;
        for (int32_t k = 0; k < 10; ++k) {
            chain.push_back(head_.first + (k == 0 ? 0 : gap));
            chain.push_back(head_.second);
        }
        SetChain(chain);
    }
    double Gap(const std::vector<double>& chain, int32_t k) {
        return std::hypot(chain[size_t(k) * 2] - chain[size_t(k - 1) * 2],
                          chain[size_t(k) * 2 + 1] - chain[size_t(k - 1) * 2 + 1]);
    }
    void Button(int32_t button, bool down) {
        Inject(down ? WindowEventKind::MouseButtonDown : WindowEventKind::MouseButtonUp, mouseX_, mouseY_, button);
    }
    vnl::Value trail_;
    std::pair<double, double> head_;
};

// Point 1 eased 30 % of the way to the head lands at the gap in the first
// column; beyond 20 it is pulled back to 20 on its line (the distance is
// measured in single precision, so the cases keep clear of its rounding);
// exactly 20 stays; at rest the gap keeps shrinking to 70 % a step.
TEST_F(GlowTrail, PointOneEasesTowardsTheHeadOnALeashOfTwentyPixels) {
    const struct {
        double eased, expected;
    } cases[] = {{10, 10}, {20, 20}, {20.0002, 20}, {50, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eased);
        PointOneRightOfHead(c.eased / 0.7);
        Step();
        const std::vector<double> chain = Chain();
        EXPECT_EQ(chain[0], head_.first);
        EXPECT_NEAR(chain[2] - head_.first, c.expected, 1e-6);
        EXPECT_EQ(chain[3], head_.second);
    }
    PointOneRightOfHead(10);
    for (double expected : {7.0, 4.9, 3.43}) {
        Step();
        EXPECT_NEAR(Chain()[2] - head_.first, expected, 1e-9);
    }
}

// The head jumps with the mouse; point 1, eased more than 20 pixels away,
// lies 20 pixels from the head on the line towards its eased place; no gap
// is longer than 20 and the tail is within 180 pixels of the head.
TEST_F(GlowTrail, AJumpOfTheMouseDrawsTheChainOutToItsFullLength) {
    const std::vector<double> before = Chain();
    MoveTo(1400, 800);
    Step(kInputLag);
    std::vector<double> chain = Chain();
    const double hx = chain[0], hy = chain[1];
    ASSERT_GT(std::hypot(hx - before[0], hy - before[1]), 28.6);
    chain = Chain();
    EXPECT_NEAR(Gap(chain, 1), 20, 1e-4);
    // On the line from the head towards where the old point eased to.
    const double ex = before[2] - hx, ey = before[3] - hy;
    const double px = chain[2] - hx, py = chain[3] - hy;
    EXPECT_NEAR(px * ey - py * ex, 0, 1e-6 * std::hypot(ex, ey));
    EXPECT_GT(px * ex + py * ey, 0);
    for (int32_t k = 1; k < 10; ++k) EXPECT_LE(Gap(chain, k), 20 + 1e-4) << k;
    EXPECT_LE(std::hypot(chain[18] - hx, chain[19] - hy), 180 + 1e-3);
}

// Left and right held: the left button's cyan; right alone: orange; none:
// white. Each step the colour closes 10 % of its distance to the target.
TEST_F(GlowTrail, TheHeldButtonPicksTheColourThatTheGlowEasesTowards) {
    const struct {
        bool left, right;
        std::vector<double> target;
    } cases[] = {{true, true, {0, 0.8, 0.8}}, {false, true, {1, 0.5, 0}}, {false, false, {1, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + std::to_string(c.right));
        Button(1, c.left);
        Button(2, c.right);
        Step(kInputLag);
        EXPECT_EQ(Elements(vnl_var_target_color, 3), c.target);
        const std::vector<double> before = Colour();
        Step();
        const std::vector<double> after = Colour();
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k] + (c.target[k] - before[k]) * 0.1, 1e-12);
    }
}

// One additive rectangle in colour 0 through the trail shader, whose
// uniforms hold the chain, the colour, the GUI size, the radius and the power
// as floats; then white, normal blending and no shader. The rectangle covers
// the chain's box widened by the glow's reach (six radii of the GUI's
// height, 64.8 pixels), within the GUI, and no more than two pixels beyond.
TEST_F(GlowTrail, OneAdditiveRectangleCarriesTheChainToTheShader) {
    MoveTo(1000, 600);
    Button(1, true);
    Step(kInputLag + 3);
    Frame();
    const std::vector<double> chain = Chain();
    const std::vector<double> colour = Colour();
    const std::vector<NullGfxDraw> draws = DrawsThrough(game::shd_glow_trail);
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<float> trail = shader_record::ArrayUniform(game::shd_glow_trail, draws[0], "u_trail", 20);
    ASSERT_EQ(trail.size(), 20u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(trail[i], float(chain[i])) << i;
    const std::vector<float> tint = shader_record::ArrayUniform(game::shd_glow_trail, draws[0], "u_color", 3);
    EXPECT_EQ(tint, (std::vector<float>{float(colour[0]), float(colour[1]), float(colour[2])}));
    EXPECT_EQ(shader_record::Uniform(game::shd_glow_trail, draws[0], "u_resolution", 2),
              (std::vector<float>{1920, 1080}));
    EXPECT_EQ(shader_record::Uniform(game::shd_glow_trail, draws[0], "u_radius", 1), (std::vector<float>{0.01f}));
    EXPECT_EQ(shader_record::Uniform(game::shd_glow_trail, draws[0], "u_glow", 1), (std::vector<float>{1.5f}));
    const auto blends = CallsOf("gpu_set_blendmode");
    ASSERT_EQ(blends.size(), 2u);
    EXPECT_EQ(blends[0].Arg(0), 1);
    EXPECT_EQ(blends[1].Arg(0), 0);
    const auto rectangles = CallsOf("draw_rectangle");
    ASSERT_EQ(rectangles.size(), 1u);
    double low[2] = {chain[0], chain[1]}, high[2] = {chain[0], chain[1]};
    for (size_t i = 0; i < 20; ++i) {
        low[i % 2] = std::min(low[i % 2], chain[i]);
        high[i % 2] = std::max(high[i % 2], chain[i]);
    }
    const double reach = 6 * 0.01 * 1080;
    const double limit[2] = {1920, 1080};
    for (int32_t axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        const double from = rectangles[0].Arg(size_t(axis)), to = rectangles[0].Arg(size_t(axis) + 2);
        EXPECT_LE(from, std::max(low[axis] - reach, 0.0));
        EXPECT_GE(from, std::max(low[axis] - reach - 2, 0.0));
        EXPECT_GE(to, std::min(high[axis] + reach, limit[axis]));
        EXPECT_LE(to, std::min(high[axis] + reach + 2, limit[axis]));
    }
    EXPECT_EQ(CallsOf("draw_set_colour").back().Arg(0), 0xFFFFFF);
    EXPECT_EQ(CallsOf("shader_reset").size(), 1u);
}

}  // namespace glow_trail_test
