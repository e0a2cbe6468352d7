// The boat in the real start-up on the game's data with the hub's instances
// (hub_objects_fixture.h): hidden and still without the boat, shown from
// the hub's next creation once unlocked, then bobbing within 5 pixels of
// its placed height and rocking within 3 degrees, the tilt a quarter period
// ahead of the bob.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/code/hub_objects_fixture.h"

namespace board_test {

VNL_VAR(visible);
VNL_VAR(y);
VNL_VAR(image_angle);
VNL_VAR(wave_timer);
VNL_FUNC(room_goto);

constexpr double kPlacedY = 1010;

class Board : public hub_objects_fixture::HubObjectsRun {
protected:
    vnl::Value Boat() { return First(game::obj_board); }
    double Boat(const LinkRecord& variable) { return Get(Boat(), variable); }
};

TEST_F(Board, WithoutTheBoatItIsHiddenAndStillAndAnUnlockShowsItOnlyFromTheNextVisit) {
    EXPECT_FALSE(Variable(Boat(), vnl_var_visible).Bool());
    SetGlobal("has_board", true);
    Step(50);
    EXPECT_FALSE(Variable(Boat(), vnl_var_visible).Bool());
    EXPECT_EQ(Boat(vnl_var_y), kPlacedY);
    EXPECT_EQ(Boat(vnl_var_image_angle), 0);
    EXPECT_EQ(Boat(vnl_var_wave_timer), 0);

    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_lighthouse)});
    Step();
    ASSERT_TRUE(Variable(Boat(), vnl_var_visible).Bool());
    Step();
    ASSERT_NEAR(Boat(vnl_var_wave_timer), 0.04, 1e-12) << "its first step";
    // y and the angle are the instance's single-precision built-ins.
    EXPECT_NEAR(Boat(vnl_var_y), kPlacedY + 5 * std::sin(0.04), 1e-4);
    EXPECT_NEAR(Boat(vnl_var_image_angle), 3 * std::cos(0.04), 1e-5);
    double highest = kPlacedY, lowest = kPlacedY, widest = 0;
    for (int32_t step = 0; step < 400; ++step) {
        Step();
        highest = std::min(highest, Boat(vnl_var_y));
        lowest = std::max(lowest, Boat(vnl_var_y));
        widest = std::max(widest, std::abs(Boat(vnl_var_image_angle)));
    }
    EXPECT_LE(lowest - kPlacedY, 5 + 1e-4);
    EXPECT_LE(kPlacedY - highest, 5 + 1e-4);
    EXPECT_GT(lowest - highest, 9.9) << "a full swell in 400 steps";
    EXPECT_LE(widest, 3 + 1e-5);
}

}  // namespace board_test
