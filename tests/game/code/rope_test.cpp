// The hub's ropes in the real start-up on the game's data, the hub holding
// only its ropes and the keeper (a plain instance of its object: it stands
// where the test puts it), the view placed by the test: a crossing within
// the rope's height pushes it and the push rises and settles; crossings
// above or below it, or standing on its line, do not; a rope off the view
// freezes and is not drawn, and a crossing made meanwhile does not push it
// later; without parallax it is drawn at its own place whatever the view;
// without a keeper it still sways; and its draw carries the shader's
// uniforms (the null device's record).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gfx/null/null_gfx.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/code/shader_record.h"

namespace rope_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(view_camera);
VNL_VAR(draw_x);
VNL_VAR(draw_y);
VNL_VAR(rope_height);
VNL_VAR(target_impulse);
VNL_VAR(impulse_pos);
VNL_VAR(time);
VNL_VAR(is_on_screen);
VNL_VAR(parallax_h);
VNL_VAR(parallax_v);
VNL_VAR(prev_player_x);
VNL_VAR(cam_start_x);
VNL_VAR(cam_start_y);
VNL_FUNC(instance_destroy);
VNL_FUNC(camera_set_view_pos);
VNL_FUNC(camera_set_view_size);
VNL_FUNC(sprite_get_uvs);

// The hub with only its ropes and a keeper without events.
const std::vector<uint8_t>& RopeBytes(bool withPlayer) {
    static std::vector<uint8_t> made[2];
    std::vector<uint8_t>& bytes = made[withPlayer ? 1 : 0];
    if (!bytes.empty()) return bytes;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(game::rm_lighthouse), 0, 1, 2, 3, 4, 6, 7, 8, 9};
    (*d.objects)[size_t(game::obj_player)].events.clear();
    game_code_fixture::KeepInstances(d, [&](size_t room, int32_t object) {
        return room == size_t(game::rm_lighthouse) &&
               (object == game::obj_rope_shader || (withPlayer && object == game::obj_player));
    });
    return bytes = databuild::Build(d);
}

class RopeRun : public game_code_fixture::GameRun {
protected:
    void StartHub(bool withPlayer = true) {
        HarnessOptions options;
        options.gameData = RopeBytes(withPlayer);
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(Room(), game::rm_lighthouse);
        rope_ = First(game::obj_rope_shader);
        ASSERT_NE(rope_.Real(), -4);
        ropeX_ = Real(rope_, vnl_var_x);
        ropeY_ = Real(rope_, vnl_var_y);
        ShowRope();
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    double Real(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    double Of(const LinkRecord& variable) { return Real(rope_, variable); }
    void Put(const vnl::Value& target, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("rope_test", nullptr, nullptr);
        vnl::SetOn(f, target, variable, value);
    }
    vnl::Value ViewCamera() {
        vnl::Frame f("rope_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
    void PlaceView(double x, double y) {
        Call(vnl_fn_camera_set_view_size, {ViewCamera(), 720, 405});
        Call(vnl_fn_camera_set_view_pos, {ViewCamera(), x, y});
    }
    // The view with the rope near its middle; and far from every rope.
    void ShowRope() { PlaceView(ropeX_ - 360, ropeY_ - 100); }
    void HideRope() { PlaceView(ropeX_ + 1000, ropeY_ - 800); }
    void PlacePlayer(double x, double y) {
        Put(First(game::obj_player), vnl_var_x, x);
        Put(First(game::obj_player), vnl_var_y, y);
    }
    // The keeper walks from one x to the next, one step each, at height y.
    void Walk(std::initializer_list<double> xs, double y) {
        for (double x : xs) {
            PlacePlayer(x, y);
            Step();
        }
    }

    vnl::Value rope_;
    double ropeX_ = 0, ropeY_ = 0;
};

TEST_F(RopeRun, ACrossingWithinTheRopePushesItAndThePushRisesForAboutTwentyFourStepsThenSettles) {
    StartHub();
    Step();
    const double height = Of(vnl_var_rope_height);
    ASSERT_EQ(height, 128);  // the sprite's height, its origin at the top
    ASSERT_EQ(Of(vnl_var_draw_x), ropeX_);
    for (const double side : {1.0, -1.0}) {
        SCOPED_TRACE(side);
        // Let an earlier push die away first.
        Walk({ropeX_ - 40 * side}, ropeY_ + height / 2);
        for (int32_t i = 0; i < 400; ++i) Step();
        Walk({ropeX_ - 3 * side, ropeX_ + 2 * side}, ropeY_ + height / 2);
        EXPECT_DOUBLE_EQ(Of(vnl_var_target_impulse), 1.9 * side);
        double peak = 0;
        int32_t peakStep = 0;
        for (int32_t n = 1; n <= 60; ++n) {
            Step();
            const double push = Of(vnl_var_impulse_pos) * side;
            if (push > peak) peak = push, peakStep = n;
        }
        EXPECT_NEAR(peak, 0.15, 0.005);
        EXPECT_NEAR(peakStep, 24, 2);
        EXPECT_LT(Of(vnl_var_impulse_pos) * side, 0.125);  // settling back
        EXPECT_NEAR(Of(vnl_var_target_impulse), 0, 0.01);
    }
}

TEST_F(RopeRun, PassingAboveOrBelowTheRopeOrStandingOnItsLineDoesNotPushIt) {
    StartHub();
    Step();
    const double height = Of(vnl_var_rope_height);
    struct Case {
        const char* what;
        std::vector<double> xs;
        double y;
        double push;
    };
    const Case cases[] = {
        {"above its top", {ropeX_ - 3, ropeX_ + 3}, ropeY_ - 1, 0},
        {"below its end", {ropeX_ - 3, ropeX_ + 3}, ropeY_ + height + 1, 0},
        {"coming down onto its line and standing there", {ropeX_, ropeX_, ropeX_}, ropeY_ + 10, 0},
        {"arriving on the line from the left", {ropeX_ - 3, ropeX_}, ropeY_ + 10, 1.9},
        {"at its top", {ropeX_ + 3, ropeX_ - 3}, ropeY_, -1.9},
        {"at its end", {ropeX_ - 3, ropeX_ + 3}, ropeY_ + height, 1.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Away from the rope (and its earlier push settled to nothing), then
        // to the first x above the rope, where no move pushes it.
        const double above = ropeY_ - 50;
        Walk({ropeX_ - 60}, above);
        for (int32_t i = 0; i < 300; ++i) Step();
        ASSERT_NEAR(Of(vnl_var_target_impulse), 0, 1e-9);
        Walk({c.xs[0]}, above);
        EXPECT_NEAR(Of(vnl_var_target_impulse), 0, 1e-9);
        for (size_t i = 1; i < c.xs.size(); ++i) {
            Walk({c.xs[i]}, c.y);
            if (i + 1 < c.xs.size()) {
                EXPECT_NEAR(Of(vnl_var_target_impulse), 0, 1e-9);
            }
        }
        EXPECT_NEAR(Of(vnl_var_target_impulse), c.push, 1e-9);
    }
}

TEST_F(RopeRun, OffTheViewItFreezesAndDrawsNothingAndACrossingMadeMeanwhileDoesNotPushItLater) {
    StartHub();
    Walk({ropeX_ - 3, ropeX_ + 3}, ropeY_ + 20);
    Step(5);
    const double time = Of(vnl_var_time), push = Of(vnl_var_impulse_pos), target = Of(vnl_var_target_impulse);
    ASSERT_GT(push, 0);

    HideRope();
    Device().ClearRecord();
    Walk({ropeX_ + 3, ropeX_ - 3, ropeX_ - 3}, ropeY_ + 20);  // crossing back, out of sight
    Step(10);
    EXPECT_FALSE(Variable(rope_, vnl_var_is_on_screen).Bool());
    EXPECT_EQ(Of(vnl_var_time), time);
    EXPECT_EQ(Of(vnl_var_impulse_pos), push);
    EXPECT_EQ(Of(vnl_var_target_impulse), target);
    EXPECT_EQ(Of(vnl_var_prev_player_x), ropeX_ - 3);
    EXPECT_TRUE(shader_record::DrawsThrough(game::shd_rope, Device().Draws()).empty());

    ShowRope();
    Step();
    EXPECT_TRUE(Variable(rope_, vnl_var_is_on_screen).Bool());
    EXPECT_NEAR(Of(vnl_var_time), time + 0.02, 1e-9);
    EXPECT_GT(Of(vnl_var_target_impulse), 0);  // still the old push dying away, not a new one to the left
    EXPECT_LT(Of(vnl_var_target_impulse), target);
    EXPECT_FALSE(shader_record::DrawsThrough(game::shd_rope, Device().Draws()).empty());
}

// The rope's one draw of a frame, through its shader: "u_wind_params" as
// four floats, "u_uvs" the frame's rectangle on its page, the sprite drawn
// at the rope's own place with parallax 0 wherever the view is, and shifted
// by its share of the view's movement with parallax.
TEST_F(RopeRun, ItsDrawCarriesTheWindAndTheFrameRectangleAndFollowsItsParallax) {
    StartHub();
    std::vector<float> uvs;
    {
        const vnl::Value frame = Call(vnl_fn_sprite_get_uvs, {game::AssetRef(game::AssetType::Sprite, game::spr_rope), 0});
        for (int32_t i = 0; i < 4; ++i) uvs.push_back(float(vnl::Index(frame, i).Real()));
    }
    for (const double shift : {0.0, 37.0, -52.0}) {
        SCOPED_TRACE(shift);
        PlaceView(ropeX_ - 360 + shift, ropeY_ - 100 + shift);
        Device().ClearRecord();
        Step();
        EXPECT_EQ(Of(vnl_var_draw_x), ropeX_);
        EXPECT_EQ(Of(vnl_var_draw_y), ropeY_);
        const std::vector<NullGfxDraw> draws = shader_record::DrawsThrough(game::shd_rope, Device().Draws());
        ASSERT_FALSE(draws.empty());
        const NullGfxDraw& draw = draws.front();
        EXPECT_EQ(shader_record::Uniform(game::shd_rope, draw, "u_wind_params", 4),
                  (std::vector<float>{0.25f, 0, 0, 0}));
        EXPECT_EQ(shader_record::Uniform(game::shd_rope, draw, "u_uvs", 4), uvs);
        EXPECT_EQ(shader_record::Uniform(game::shd_rope, draw, "u_wind_force", 1), std::vector<float>{0.15f});
        EXPECT_EQ(shader_record::Uniform(game::shd_rope, draw, "u_time", 1),
                  std::vector<float>{float(Of(vnl_var_time))});
    }

    // A near rope's share: -5 % of the view's movement since the rope was
    // made, across and (were it set) down.
    Put(rope_, vnl_var_parallax_h, -0.05);
    Put(rope_, vnl_var_parallax_v, 0.5);
    const double viewX = ropeX_ - 360 + 100, viewY = ropeY_ - 100 + 20;
    PlaceView(viewX, viewY);
    Step();
    EXPECT_NEAR(Of(vnl_var_draw_x), ropeX_ - 0.05 * (viewX - Of(vnl_var_cam_start_x)), 1e-9);
    EXPECT_NEAR(Of(vnl_var_draw_y), ropeY_ + 0.5 * (viewY - Of(vnl_var_cam_start_y)), 1e-9);
}

TEST_F(RopeRun, WithoutAKeeperTheRopeStillSways) {
    StartHub(false);
    EXPECT_EQ(Call(vnl_fn_instance_number, {game::AssetRef(game::AssetType::Object, game::obj_player)}).Int(), 0);
    EXPECT_EQ(Of(vnl_var_prev_player_x), ropeX_);  // its own x without a keeper
    const double time = Of(vnl_var_time);
    EXPECT_GE(time, 0);
    EXPECT_LT(time, 100);
    Device().ClearRecord();
    Step(10);
    EXPECT_NEAR(Of(vnl_var_time), time + 10 * 0.02, 1e-9);
    EXPECT_FALSE(shader_record::DrawsThrough(game::shd_rope, Device().Draws()).empty());
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace rope_test
