// The butterflies' and fish's own movement on the game's data in the real
// start-up: a butterfly turns away from a tile 12 pixels ahead (never from
// the cell it is in), wanders without wall tests in a room without the
// cave's tile map and steers back toward the centre from beyond the
// margins; a fish swims through walls, turns at the side margins and ends
// every step inside the vertical margins.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/code/creatures_fixture.h"

namespace creature_movement_test {

// These tests drive single creatures through real game frames and compare their variables before
// and after. Each test starts a fresh game, places a creature, overwrites the variables that fix
// its heading, then steps a chosen number of frames. Tile edits and live creatures persist within
// one test, so loops over cases undo both before the next case.
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(fly_angle);
VNL_VAR(change_dir_timer);
VNL_VAR(move_dir);
VNL_VAR(image_xscale);
VNL_VAR(tilemap_id);
VNL_VAR(is_dying);
VNL_VAR(hp);
VNL_VAR(fly_speed);
VNL_VAR(room_height);

class CreatureMovement : public creatures_fixture::CreatureRun {
protected:
    // The base set-up must run before the cave starts. StartCave also seeds the random generator
    // with 150, so random turns repeat between runs.
    void SetUp() override {
        CreatureRun::SetUp();
        StartCave();
    }
    // A butterfly heading at angle that makes no random turn soon.
    vnl::Value Butterfly(double x, double y, double angle) {
        const vnl::Value creature = Create(game::obj_butterfly, x, y);
        Put(creature, vnl_var_fly_angle, angle);
        Put(creature, vnl_var_change_dir_timer, 1000);
        return creature;
    }
    vnl::Value Fish(double x, double y, double dir) {
        const vnl::Value creature = Create(game::obj_fish, x, y);
        Put(creature, vnl_var_move_dir, dir);
        return creature;
    }
    // Reads the room that is current at the time of the call, so the game must already be running.
    // No instance is needed for this, hence the frame without self or other.
    double RoomHeight() {
        vnl::Frame f("creatures_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room_height).Real();
    }
};

TEST_F(CreatureMovement, AButterflyTurnsAwayOnlyFromATileAhead) {
    // At (5000, 808) the butterfly is in cell (312, 50); 12 pixels ahead of
    // any heading within 15 degrees of 0 lies in cell (313, 50).
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> walls;
        bool turns;
    };
    const Case cases[] = {
        {"a wall ahead", {{313, 49}, {313, 50}, {313, 51}}, true},
        {"a wall in its own cell", {{312, 50}}, false},
        {"open cave", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& wall : c.walls) SetCell(wall.first, wall.second, 1);
        const vnl::Value creature = Butterfly(5000, 808, 0);
        // The start is read back from the instance, so the comparison does not depend on where
        // creation left it.
        const double x = Get(creature, vnl_var_x);
        Step();
        // Adding 360 before the remainder brings a negative angle into range: -170 becomes 190,
        // and 370 becomes 10.
        const double angle = std::fmod(Get(creature, vnl_var_fly_angle) + 360, 360);
        if (c.turns) {
            // The turn may miss the exact reverse, 180, by up to 30 degrees either way.
            EXPECT_GE(angle, 150);
            EXPECT_LE(angle, 210);
            EXPECT_LT(Get(creature, vnl_var_x), x) << "this step already moves along the new heading";
        } else {
            EXPECT_EQ(angle, 0);
            EXPECT_GT(Get(creature, vnl_var_x), x);
            EXPECT_EQ(Get(creature, vnl_var_image_xscale), 0.5);
        }
        Call(creatures_fixture::vnl_fn_instance_destroy, {creature});
        // A wall left in column 313 would make the following cases turn as well.
        for (const auto& wall : c.walls) SetCell(wall.first, wall.second, 0);
    }
}

TEST_F(CreatureMovement, AButterflyWandersWithoutWallTestsWhereTheRoomHasNoCaveMap) {
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_skill_tree)});
    // The room change takes effect only once the frame runs, so the butterfly is created after
    // this step.
    Step();
    ASSERT_EQ(Room(), game::rm_skill_tree);
    const vnl::Value creature = Butterfly(800, 960, 0);
    EXPECT_EQ(Get(creature, vnl_var_tilemap_id), -1);
    Step(10);
    EXPECT_EQ(Get(creature, vnl_var_fly_angle), 0);
    EXPECT_GT(Get(creature, vnl_var_x), 810);
}

TEST_F(CreatureMovement, AButterflyBeyondTheMarginsSteersBackTowardTheCentre) {
    struct Case {
        double x, y, heading, toCentre;
    };
    const Case cases[] = {{8, 5000, 180, 0}, {5000, 9990, 270, 90}, {9995, 5000, 0, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        const vnl::Value creature = Butterfly(c.x, c.y, c.heading);
        const double x = Get(creature, vnl_var_x), y = Get(creature, vnl_var_y);
        Step();
        // Wraps the difference into -180 to 180, so headings on either side of 0 compare
        // correctly: 350 against 0 gives 890, remainder 170, hence -10.
        double off = std::fmod(Get(creature, vnl_var_fly_angle) - c.toCentre + 540, 360) - 180;
        EXPECT_LE(std::fabs(off), 20);
        // This step still went the old way.
        const double moved = (Get(creature, vnl_var_x) - x) * std::cos(c.heading * M_PI / 180) -
                             (Get(creature, vnl_var_y) - y) * std::sin(c.heading * M_PI / 180);
        EXPECT_GT(moved, 1);
        Step();
        // Measured from the starting point again, not from the last step, so a smaller value means
        // the second step undid part of the first.
        const double back = (Get(creature, vnl_var_x) - x) * std::cos(c.heading * M_PI / 180) -
                            (Get(creature, vnl_var_y) - y) * std::sin(c.heading * M_PI / 180);
        EXPECT_LT(back, moved) << "the next step turns back";
        Call(creatures_fixture::vnl_fn_instance_destroy, {creature});
    }
}

TEST_F(CreatureMovement, ACaughtButterflyKeepsItsOwnMovement) {
    const vnl::Value creature = Butterfly(4000, 4000, 0);
    Put(creature, vnl_var_fly_speed, 0);
    Put(creature, vnl_var_hp, 0);
    Step(2);
    ASSERT_TRUE(Variable(creature, vnl_var_is_dying).Bool());
    // Taken after dying is confirmed, so the distance below comes from the dying state alone.
    const double x = Get(creature, vnl_var_x);
    Step(5);
    EXPECT_GT(Get(creature, vnl_var_x), x + 5);
}

TEST_F(CreatureMovement, AFishSwimsThroughWalls) {
    // The block spans x 4960 to 5135 and y 720 to 895, so the fish starts inside it and is still
    // inside after ten steps.
    for (int cx = 310; cx <= 320; ++cx) {
        for (int cy = 45; cy <= 55; ++cy) SetCell(cx, cy, 1);
    }
    const vnl::Value creature = Fish(5000, 808, 1);
    Step(10);
    // Ten steps of 0.5 make 5, and halves are exact in floating point, so equality is reliable.
    EXPECT_EQ(Get(creature, vnl_var_x), 5005);
    EXPECT_EQ(Get(creature, vnl_var_move_dir), 1);
    EXPECT_EQ(Get(creature, vnl_var_image_xscale), 0.5);
}

TEST_F(CreatureMovement, AFishTurnsAtTheSideMargins) {
    struct Case {
        double x, dir;
    };
    // Two steps of half a pixel bring each to its margin.
    const Case cases[] = {{17, -1}, {10000 - 17, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        const vnl::Value creature = Fish(c.x, 5000, c.dir);
        Step();
        EXPECT_EQ(Get(creature, vnl_var_move_dir), c.dir) << "not yet at the margin";
        Step();
        EXPECT_EQ(Get(creature, vnl_var_move_dir), -c.dir);
        EXPECT_EQ(Get(creature, vnl_var_image_xscale), 0.5 * c.dir) << "faces the way it swam this step";
        Step();
        EXPECT_EQ(Get(creature, vnl_var_image_xscale), -0.5 * c.dir);
        // From 17 heading left, x goes 16.5, 16, then back to 16.5; from 9983 heading right it
        // goes 9983.5, 9984, 9983.5.
        EXPECT_EQ(Get(creature, vnl_var_x), c.x + 0.5 * c.dir);
        Call(creatures_fixture::vnl_fn_instance_destroy, {creature});
    }
}

TEST_F(CreatureMovement, AFishEndsEveryStepInsideTheVerticalMargins) {
    const double height = RoomHeight();
    // Both fish start outside the 16-pixel margins, so the very first step has to bring them in.
    // At half a pixel a step, 200 steps cover 100 pixels, which keeps them far from the side
    // margins.
    const vnl::Value high = Fish(5000, 2, 1);
    const vnl::Value low = Fish(5000, height - 3, -1);
    for (int i = 0; i < 200; ++i) {
        Step();
        for (const vnl::Value& fish : {high, low}) {
            const double y = Get(fish, vnl_var_y);
            ASSERT_GE(y, 16) << "step " << i;
            ASSERT_LE(y, height - 16) << "step " << i;
        }
    }
}

}  // namespace creature_movement_test
