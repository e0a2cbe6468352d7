// The creature parent on the game's data in the real start-up: a creature
// whose hit points are gone turns dying, flies to the standing player and
// delivers its souls (the loot multiplier's whole part, with an effect per
// soul and at most three catch sounds), then waits in the pool, or lives on
// beside the player when the inventory took nothing; its tether is drawn
// only while it flies to a player, and its after-images come every six
// steps while it is out of the pool and has a sprite.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/code/creatures_fixture.h"

namespace creature_base_test {

// A name declared here is passed to Get, Put, Variable and Member below as vnl_var_ plus the name;
// the function after them is called as vnl_fn_ plus its name.
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hp);
VNL_VAR(max_hp);
VNL_VAR(in_pool);
VNL_VAR(is_dying);
VNL_VAR(visible);
VNL_VAR(move_speed);
VNL_VAR(sine_amplitude);
VNL_VAR(sprite_index);
VNL_VAR(image_angle);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(trail_timer);
VNL_VAR(fly_speed);
VNL_VAR(drop_item_id);
VNL_VAR(drop_item_name);
VNL_VAR(drop_item_icon);
VNL_VAR(drop_item_color);
VNL_VAR(drop_item_price);
VNL_VAR(drop_item_process_time);
VNL_VAR(light_color);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_radius);
VNL_VAR(tilemap_id);
VNL_VAR(count);
VNL_VAR(item_id);
VNL_VAR(inv_shake);
VNL_FUNC(point_distance);

using creatures_fixture::CallsOf;
using creatures_fixture::SoundsPlayed;

// Keeps the player's starting position in px_ and py_ as the reference for every distance and
// midpoint below, so the expected numbers hold as long as the player stands still. CallsOf and
// SoundsPlayed read a record of calls that grows until Calls() is cleared.
class CreatureBase : public creatures_fixture::CreatureRun {
protected:
    void SetUp() override {
        CreatureRun::SetUp();
        // The cave has to be started before the player is looked up, and the position is read
        // through that reference.
        StartCave();
        player_ = First(game::obj_player);
        px_ = Get(player_, vnl_var_x);
        py_ = Get(player_, vnl_var_y);
    }
    // A butterfly that does not move by itself, at (x, y).
    vnl::Value StillButterfly(double x, double y) {
        const vnl::Value creature = Create(game::obj_butterfly, x, y);
        // Set after Create, since a new butterfly starts with a speed of 1.2; at 0 a change of
        // distance comes from the flight to the player.
        Put(creature, vnl_var_move_speed, 0);
        return creature;
    }
    // A caught butterfly just above the player, delivered at its next step.
    vnl::Value CaughtAtThePlayer() {
        // Starts 14 pixels from the player. Setting is_dying by hand skips the step that would
        // turn hp 0 into dying, so a single Step() after this call delivers the creature.
        const vnl::Value creature = StillButterfly(px_, py_ - 14);
        Put(creature, vnl_var_is_dying, true);
        Put(creature, vnl_var_hp, 0);
        return creature;
    }
    // Measures to the position saved in SetUp, not to the player's current one.
    double Distance(const vnl::Value& creature) {
        return Call(vnl_fn_point_distance, {Get(creature, vnl_var_x), Get(creature, vnl_var_y), px_, py_}).Real();
    }
    int32_t Debug(const char* text) {
        int32_t n = 0;
        // Counts messages whose whole text matches, over everything recorded since the last clear.
        for (const auto& call : CallsOf("show_debug_message")) n += call.args[0].Text() == text ? 1 : 0;
        return n;
    }
    int32_t Stored() {
        int32_t n = 0;
        // Adds up the counts of all slots, so copies stacked in one slot are counted one by one
        // and an empty inventory gives 0.
        for (int32_t i = 0; i < Slots(); ++i) n += int32_t(vnl::Member(Slot(i), vnl_var_count).Real());
        return n;
    }

    vnl::Value player_;
    double px_ = 0, py_ = 0;
};

// The table holds what differs between the two children; the checks against plain numbers in the
// loop are the values both must share.
TEST_F(CreatureBase, ChildrenStartWithTheirSoulsAndLight) {
    struct Case {
        int32_t object;
        const char* id;
        const char* name;
        int32_t icon;
        double colour, price, time, speed;
    };
    const Case cases[] = {
        {game::obj_butterfly, "butterfly", "бабочка", game::spr_icon_soul_butterfly, 16776960, 15, 120, 1.2},
        {game::obj_fish, "fish", "рыбка", game::spr_icon_soul_fish, 255, 25, 320, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const vnl::Value creature = Create(c.object, 4000, 4000);
        EXPECT_EQ(Variable(creature, vnl_var_drop_item_id).Text(), c.id);
        EXPECT_EQ(Variable(creature, vnl_var_drop_item_name).Text(), c.name);
        EXPECT_EQ(creatures_fixture::AssetIndex(Variable(creature, vnl_var_drop_item_icon)), c.icon);
        EXPECT_EQ(Get(creature, vnl_var_drop_item_color), c.colour);
        EXPECT_EQ(Get(creature, vnl_var_drop_item_price), c.price);
        EXPECT_EQ(Get(creature, vnl_var_drop_item_process_time), c.time);
        EXPECT_NEAR(Get(creature, vnl_var_move_speed), c.speed, 1e-9);
        EXPECT_EQ(Get(creature, vnl_var_hp), 1);
        EXPECT_EQ(Get(creature, vnl_var_max_hp), 1);
        EXPECT_FALSE(Variable(creature, vnl_var_in_pool).Bool());
        EXPECT_FALSE(Variable(creature, vnl_var_is_dying).Bool());
        EXPECT_EQ(Get(creature, vnl_var_image_yscale), 0.5);
        EXPECT_EQ(Get(creature, vnl_var_fly_speed), 8);
        EXPECT_NE(Get(creature, vnl_var_tilemap_id), -1) << "the cave's tile map";
        // The parent's light with the creatures' own hole and bloom.
        EXPECT_EQ(Get(creature, vnl_var_cutout_radius), 100);
        EXPECT_EQ(Get(creature, vnl_var_cutout_softness), 2);
        EXPECT_NEAR(Get(creature, vnl_var_bloom_intensity), 1.1, 1e-9);
        EXPECT_EQ(Get(creature, vnl_var_bloom_radius), 100);
        EXPECT_EQ(Get(creature, vnl_var_light_color), 4294967295.0);
    }
}

// Traces the distance step by step: start, start again in the step that finds hp at 0, then start
// - 8 and start - 16. The start is read after a first step, so whatever that step does to the
// position is left out.
TEST_F(CreatureBase, AHitToZeroTurnsDyingAtTheNextStepAndFliesOneStepLater) {
    const vnl::Value creature = StillButterfly(px_, py_ - 94);
    Step();
    Put(creature, vnl_var_hp, 0);
    const double start = Distance(creature);
    Step();
    EXPECT_TRUE(Variable(creature, vnl_var_is_dying).Bool());
    EXPECT_NEAR(Distance(creature), start, 1e-3) << "no flight in the step that finds hp at 0";
    Step();
    EXPECT_NEAR(Distance(creature), start - 8, 0.01) << "8 pixels toward the player";
    // A dying creature hit again changes nothing.
    Put(creature, vnl_var_hp, -10);
    Step();
    EXPECT_TRUE(Variable(creature, vnl_var_is_dying).Bool());
    EXPECT_NEAR(Distance(creature), start - 16, 0.01);
    // It reaches the player and is delivered into the pool.
    for (int i = 0; i < 60 && !Variable(creature, vnl_var_in_pool).Bool(); ++i) Step();
    // About 78 pixels are left after the two flight steps, some ten more at 8 a step. The limit of
    // 60 keeps the loop from hanging if the creature is never delivered, and this check then
    // fails.
    EXPECT_TRUE(Variable(creature, vnl_var_in_pool).Bool());
    EXPECT_FALSE(Variable(creature, vnl_var_visible).Bool());
    EXPECT_FALSE(Variable(creature, vnl_var_is_dying).Bool());
    EXPECT_EQ(Get(creature, vnl_var_x), -1000);
    EXPECT_EQ(Get(creature, vnl_var_y), -1000);
    EXPECT_EQ(Get(creature, vnl_var_hp), -10) << "hp waits for the next activation";
    // An assertion, because Slot(0) is read next and needs a filled slot.
    ASSERT_EQ(Slots(), 1);
    EXPECT_EQ(vnl::Member(Slot(0), vnl_var_item_id).Text(), "butterfly");
}

TEST_F(CreatureBase, TheLootMultipliersWholePartGivesTheCopies) {
    struct Case {
        double multiplier;
        int32_t copies;
        int32_t sounds;
    };
    // 2.7 gives 2 copies; 0.5 has a whole part of 0 but still gives 1; 5 gives 5 copies with the
    // sounds stopping at 3.
    const Case cases[] = {{2.7, 2, 2}, {0.5, 1, 1}, {5, 5, 3}, {1, 1, 1}};
    // The four cases store 2 + 1 + 5 + 1 = 9 souls in the same inventory, so a stack of 100 keeps
    // it from filling up midway.
    SetGlobal("inv_max_stack", 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiplier);
        // Cleared for each case so effects and sounds do not add up; the stored souls do carry
        // over, hence the difference from the count taken before.
        creatures_fixture::Calls().clear();
        SetGlobal("loot_multiplier", c.multiplier);
        const int32_t before = Stored();
        const vnl::Value creature = CaughtAtThePlayer();
        Step();
        EXPECT_TRUE(Variable(creature, vnl_var_in_pool).Bool());
        EXPECT_EQ(Stored() - before, c.copies);
        const auto effects = CallsOf("effect_create_depth");
        ASSERT_EQ(int32_t(effects.size()), c.copies);
        EXPECT_EQ(effects[0].args[1].Real(), 3) << "kind";
        EXPECT_EQ(effects[0].args[4].Real(), 0) << "small";
        EXPECT_EQ(effects[0].args[5].Real(), 16776960) << "the soul's colour";
        // Compares the whole list, so a further sound of another kind fails too. The parentheses
        // make a vector of c.sounds equal entries; braces would make a list of two.
        EXPECT_EQ(SoundsPlayed(), std::vector<int32_t>(size_t(c.sounds), game::snd_catch));
        EXPECT_EQ(CallsOf("audio_play_sound")[0].args[1].Real(), 10) << "priority";
    }
}

TEST_F(CreatureBase, AFullInventoryRevivesTheCreatureBesideThePlayer) {
    // With no slots not even one copy fits, which is what separates this case from a partly stored
    // catch.
    SetGlobal("inv_max_slots", 0);
    const vnl::Value creature = CaughtAtThePlayer();
    Step();
    EXPECT_FALSE(Variable(creature, vnl_var_in_pool).Bool());
    EXPECT_FALSE(Variable(creature, vnl_var_is_dying).Bool());
    EXPECT_TRUE(Variable(creature, vnl_var_visible).Bool());
    // The hit points must come back along with the cleared flag, or the next step would find hp at
    // 0 and turn the creature dying again.
    EXPECT_EQ(Get(creature, vnl_var_hp), 1);
    EXPECT_LT(Distance(creature), 16);
    EXPECT_EQ(Debug("Инвентарь переполнен!"), 1);
    EXPECT_EQ(SoundsPlayed(), std::vector<int32_t>{game::snd_inventory_full});
    EXPECT_EQ(Get(First(game::obj_ui), vnl_var_inv_shake), 10);
    EXPECT_TRUE(CallsOf("effect_create_depth").empty());
    // It can be caught again.
    Put(creature, vnl_var_hp, 0);
    // One step turns it dying without delivering it; the inventory still has no room, so a
    // delivery would revive it again.
    Step();
    EXPECT_TRUE(Variable(creature, vnl_var_is_dying).Bool());
}

// Three copies meet one slot with a stack of 2: two are stored, each with its effect and catch
// sound, and the third brings the message and the full sound. Since something was taken, the
// creature is pooled, not revived.
TEST_F(CreatureBase, RoomForFewerCopiesStoresWhatFitsAndPoolsTheCreature) {
    SetGlobal("loot_multiplier", 3);
    SetGlobal("inv_max_slots", 1);
    SetGlobal("inv_max_stack", 2);
    const vnl::Value creature = CaughtAtThePlayer();
    Step();
    EXPECT_EQ(Stored(), 2);
    EXPECT_EQ(Debug("Инвентарь переполнен!"), 1);
    EXPECT_TRUE(Variable(creature, vnl_var_in_pool).Bool());
    EXPECT_EQ(CallsOf("effect_create_depth").size(), 2u);
    EXPECT_EQ(SoundsPlayed(), (std::vector<int32_t>{game::snd_catch, game::snd_catch, game::snd_inventory_full}));
}

TEST_F(CreatureBase, TheTetherIsDrawnOnlyWhileDyingWithAPlayer) {
    const vnl::Value creature = StillButterfly(px_ + 100, py_ + 300);
    // Without flight speed the creature stays at its place while dying, so the midpoints worked
    // out below hold over several steps.
    Put(creature, vnl_var_fly_speed, 0);
    Step();
    EXPECT_TRUE(CallsOf("draw_line_width").empty()) << "alive";
    Put(creature, vnl_var_hp, 0);
    // The first step turns it dying and the second is its first in flight; clearing the record
    // afterwards leaves the lines of one step to count.
    Step(2);
    creatures_fixture::Calls().clear();
    Step();
    auto lines = CallsOf("draw_line_width");
    ASSERT_EQ(lines.size(), 5u) << "one straight line and four bent ones";
    const double x = Get(creature, vnl_var_x), y = Get(creature, vnl_var_y);
    EXPECT_EQ(lines[0].args[4].Real(), 2);
    EXPECT_EQ(lines[1].args[4].Real(), 1);
    // The strands bend 20 pixels across the creature's own angle (0: up).
    EXPECT_NEAR(lines[1].args[2].Real(), (x + px_) / 2, 0.01);
    // The creature is 100 right of and 300 below the player, so the midpoint is (px_ + 50, py_ +
    // 150) and the bent line ends at (px_ + 50, py_ + 130). At an angle of 90 the same bend goes
    // left, to (px_ + 30, py_ + 150).
    EXPECT_NEAR(lines[1].args[3].Real(), (y + py_) / 2 - 20, 0.01);
    Put(creature, vnl_var_image_angle, 90);
    creatures_fixture::Calls().clear();
    Step();
    lines = CallsOf("draw_line_width");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NEAR(lines[1].args[2].Real(), (x + px_) / 2 - 20, 0.01);
    EXPECT_NEAR(lines[1].args[3].Real(), (y + py_) / 2, 0.01);
    // Without a player the creature stays and draws no tether.
    Call(creatures_fixture::vnl_fn_instance_destroy, {player_});
    // Cleared after the player is destroyed, so any line found next was drawn without one.
    creatures_fixture::Calls().clear();
    Step();
    EXPECT_TRUE(CallsOf("draw_line_width").empty());
    EXPECT_TRUE(Variable(creature, vnl_var_is_dying).Bool());
}

TEST_F(CreatureBase, AfterImagesComeEverySixStepsOutOfThePoolWithASprite) {
    const vnl::Value creature = StillButterfly(4000, 4000);
    creatures_fixture::Calls().clear();
    Step(18);
    // 18 steps at one image every six give 3, each a single particle.
    const auto images = CallsOf("part_particles_create");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].args[4].Real(), 1);
    // Pooled: none, and the countdown waits for the next activation.
    Step(2);
    // Read two steps after the third image, in the middle of a countdown, so a timer that went on
    // counting in the pool would show as a difference.
    const double timer = Get(creature, vnl_var_trail_timer);
    Put(creature, vnl_var_in_pool, true);
    creatures_fixture::Calls().clear();
    Step(12);
    EXPECT_TRUE(CallsOf("part_particles_create").empty());
    EXPECT_EQ(Get(creature, vnl_var_trail_timer), timer);
    Put(creature, vnl_var_in_pool, false);
    // Without a sprite: none.
    Put(creature, vnl_var_sprite_index, -1);
    // Twelve steps would bring two images if the creature had a sprite. It is out of the pool
    // again by now, so the missing sprite is the one thing holding them back.
    Step(12);
    EXPECT_TRUE(CallsOf("part_particles_create").empty());
}

}  // namespace creature_base_test
