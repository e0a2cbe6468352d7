// The keeper's Create, placement, hands and drawing in the real runner: its
// light after obj_light_source's defaults, the hands, the interface and the
// tile maps it makes or finds (a room without the tile layers logs each one
// missing), the hub's spawn points by the room left, the hands' depths
// swapped on a turn, the squash mid-turn and the fly-energy bar.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/code/player_fixture.h"

namespace player_placement_test {

VNL_FUNC(instance_destroy);

using namespace player_fixture;

class PlayerPlacement : public PlayerRun {
protected:
    void SetUp() override {
        PlayerRun::SetUp();
        ASSERT_TRUE(StartFixture()) << AllText();
        Step();
    }
    void GoTo(int32_t room) {
        Call(player_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        ASSERT_GT(StepUntil(5, [&] { return Room() == room; }), 0);
    }
    // A keeper made in the current room, as a room's own would be.
    vnl::Value MakePlayer(double x, double y) {
        return Call(player_fn_instance_create_layer,
                    {x, y, "Instances", game::AssetRef(game::AssetType::Object, game::obj_player)});
    }
    double HandDepth(int32_t object) { return Variable(First(object), player_var_depth).Real(); }
    size_t Occurrences(const std::string& text, const std::string& what) {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
        return count;
    }
};

TEST_F(PlayerPlacement, CreateMakesTheHandsTheInterfaceAndItsLightOverTheParents) {
    const vnl::Value colour = Variable(Player(), player_var_light_color);
    EXPECT_EQ(colour.Kind(), VALUE_INT64);
    EXPECT_EQ(colour.Raw()->v64, 4294967295LL);
    EXPECT_EQ(Get(player_var_cutout_radius), 200);
    EXPECT_EQ(Get(player_var_cutout_softness), 3);
    EXPECT_EQ(Get(player_var_bloom_intensity), 0.4);
    // The parent's, left as they were.
    EXPECT_EQ(Get(player_var_bloom_radius), 100);
    EXPECT_EQ(Get(player_var_bloom_softness), 3.5);
    EXPECT_EQ(Get(player_var_light_fov), 360);
    EXPECT_EQ(Get(player_var_light_angle), 0);
    EXPECT_NEAR(Get(player_var_light_origin_y), Get(player_var_y) - 22, 1e-4);
    EXPECT_EQ(Get(player_var_light_origin_x), Get(player_var_x));

    EXPECT_EQ(Count(game::obj_hand_net), 1);
    EXPECT_EQ(Count(game::obj_hand_laser), 0);
    EXPECT_EQ(Count(game::obj_ui), 1);
    EXPECT_TRUE(Call(player_fn_part_system_exists, {Variable(Player(), player_var_featherpart)}).Bool());
    for (const LinkRecord* map : {&player_var_tilemap_id, &player_var_tilemap_id_hub, &player_var_tilemap_id_hub_1}) {
        EXPECT_NE(Get(*map), -1) << map->name;
    }
    EXPECT_EQ(Call(player_fn_array_length, {Variable(Player(), player_var_collision_targets)}).Int(), 4);

    // With the lantern owned the room's keeper makes it too; an interface
    // already there is not doubled.
    SetGlobal("has_light", true);
    GoTo(game::rm_biome_1);
    EXPECT_EQ(Count(game::obj_hand_laser), 1);
    EXPECT_EQ(Count(game::obj_hand_net), 1);
    MakePlayer(100, 100);
    EXPECT_EQ(Count(game::obj_ui), 1);
}

TEST_F(PlayerPlacement, ARoomWithoutTheTileLayersLogsEachAndStillCollides) {
    GoTo(game::rm_skill_tree);
    const size_t before = Occurrences(AllText(), "layer_tilemap_get_id() - specified tilemap not found");
    const vnl::Value keeper = MakePlayer(100, 100);
    EXPECT_EQ(Occurrences(AllText(), "layer_tilemap_get_id() - specified tilemap not found"), before + 3);
    EXPECT_EQ(Variable(keeper, player_var_tilemap_id).Real(), -1);
    // It falls to the room's bottom row and stands there.
    vnl::Frame f("player_placement_test", nullptr, nullptr);
    const double bottom = vnl::Get(f, player_var_room_height).Real();
    ASSERT_GT(StepUntil(600, [&] { return Variable(keeper, player_var_y).Real() == bottom; }), 0);
    Step();
    EXPECT_EQ(Variable(keeper, player_var_y).Real(), bottom);
    EXPECT_EQ(Variable(keeper, player_var_vsp).Real(), 0);
}

TEST_F(PlayerPlacement, TheHubPlacesTheKeeperByTheRoomItLeft) {
    // Outside the hub the room's position stands.
    EXPECT_EQ(Get(player_var_x), 168);
    EXPECT_EQ(Get(player_var_y), 192);
    // Cave, hub, tree (with a keeper in it), hub.
    GoTo(game::rm_lighthouse);
    EXPECT_EQ(Global("last_room").Real(), game::rm_biome_1);
    EXPECT_EQ(Get(player_var_x), 2400);
    EXPECT_EQ(Get(player_var_y), 975);
    GoTo(game::rm_skill_tree);
    EXPECT_EQ(Global("last_room").Real(), game::rm_lighthouse);
    MakePlayer(100, 100);
    GoTo(game::rm_lighthouse);
    EXPECT_EQ(Get(player_var_x), 1220);
    EXPECT_EQ(Get(player_var_y), 1200);
    // Any other room left, such as none in a new game.
    // (The tree's controller notes its room on leaving: without it.)
    GoTo(game::rm_skill_tree);
    Call(vnl_fn_instance_destroy, {game::AssetRef(game::AssetType::Object, game::obj_skill_tree)});
    SetGlobal("last_room", -1);
    GoTo(game::rm_lighthouse);
    EXPECT_EQ(Get(player_var_x), 1080);
    EXPECT_EQ(Get(player_var_y), 600);
}

TEST_F(PlayerPlacement, TheHandsSwapDepthsOnTheStepTheKeeperTurns) {
    // Without the lantern the depths stay, though the facing is followed.
    const double netDepth = HandDepth(game::obj_hand_net);
    Press(kLeft);
    Step();
    Release(kLeft);
    EXPECT_EQ(Get(player_var_last_dir_sign), -1);
    EXPECT_EQ(HandDepth(game::obj_hand_net), netDepth);

    SetGlobal("has_light", true);
    GoTo(game::rm_biome_1);
    Step();
    const double depth = Get(player_var_depth);
    EXPECT_EQ(HandDepth(game::obj_hand_laser), depth - 1);
    EXPECT_EQ(HandDepth(game::obj_hand_net), depth + 1);
    Press(kLeft);
    Step();
    EXPECT_EQ(Get(player_var_facing), -1);
    EXPECT_EQ(HandDepth(game::obj_hand_laser), depth + 1);
    EXPECT_EQ(HandDepth(game::obj_hand_net), depth - 1);
    Release(kLeft);
    Press(kRight);
    Step();
    Release(kRight);
    EXPECT_EQ(HandDepth(game::obj_hand_laser), depth - 1);
    EXPECT_EQ(HandDepth(game::obj_hand_net), depth + 1);
}

TEST_F(PlayerPlacement, TheKeeperIsSquashedMidTurnAndDrawnAtItsHover) {
    // draw_xscale -0.25 eases to 0 in the Step: the keeper's thinnest.
    Put(player_var_draw_xscale, -0.25);
    Put(player_var_visual_y_offset, -11);
    Recorded().clear();
    Step();
    const std::vector<RecordedCall> draws = CallsOf("draw_sprite_ext");
    ASSERT_FALSE(draws.empty());
    const RecordedCall& draw = draws[0];
    EXPECT_EQ(AssetIndex(draw.args[0]), game::spr_player_stand);
    EXPECT_EQ(draw.Arg(2), Get(player_var_x));
    EXPECT_NEAR(draw.Arg(3), Get(player_var_y) + Get(player_var_visual_y_offset), 1e-9);
    EXPECT_NEAR(draw.Arg(4), 0, 1e-9);
    EXPECT_NEAR(draw.Arg(5), 1.2, 1e-9);
}

TEST_F(PlayerPlacement, TheFlyBarFadesInWhileEnergyIsSpentAndOutWhenFull) {
    // Locked flight: no bar, whatever the energy.
    Put(player_var_fly_energy, 50);
    Recorded().clear();
    Step();
    EXPECT_TRUE(CallsOf("draw_healthbar").empty());

    SetGlobal("can_fly", true);
    Put(player_var_fly_energy, 50);
    double alpha = Get(player_var_fly_bar_alpha);
    for (int32_t step = 0; step < 30; ++step) {
        Recorded().clear();
        Step();
        const size_t drawsThisStep = CallsOf("draw_sprite_ext").size();
        ASSERT_GT(drawsThisStep, 0u);
        // Eased once per drawn view, toward 0.7 while not full.
        const bool full = Get(player_var_fly_energy) >= 100;
        for (size_t i = 0; i < drawsThisStep; ++i) alpha += ((full ? 0 : 0.7) - alpha) * 0.1;
        EXPECT_NEAR(Get(player_var_fly_bar_alpha), alpha, 1e-9);
        const std::vector<RecordedCall> bars = CallsOf("draw_healthbar");
        ASSERT_EQ(bars.size(), alpha > 0.01 ? drawsThisStep : 0u);
        if (bars.empty()) continue;
        const double x = Get(player_var_x), y = Get(player_var_y);
        const std::vector<double> expected = {x - 33, y - 30, x - 27, y - 6, Get(player_var_fly_energy), 0, 128,
                                              16777215, 3};
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(bars[0].Arg(i), expected[i], 1e-9) << i;
        EXPECT_FALSE(bars[0].args[9].Bool());
        EXPECT_FALSE(bars[0].args[10].Bool());
        const std::vector<RecordedCall> alphas = CallsOf("draw_set_alpha");
        ASSERT_EQ(alphas.size(), 2 * drawsThisStep);
        EXPECT_NEAR(alphas[0].Arg(0), alpha, 1e-9);
        EXPECT_EQ(alphas[1].Arg(0), 1);
    }
    // Full again: the bar fades out and stops being drawn at 0.01.
    Put(player_var_fly_energy, 100);
    const int32_t gone = StepUntil(200, [&] { return Get(player_var_fly_bar_alpha) <= 0.01; });
    ASSERT_GT(gone, 0);
    Recorded().clear();
    Step();
    EXPECT_TRUE(CallsOf("draw_healthbar").empty());
}

}  // namespace player_placement_test
