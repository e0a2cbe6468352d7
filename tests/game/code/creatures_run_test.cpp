// The creatures end to end on the game's data in the real start-up (no
// service faked): generation, then rm_biome_1 with its player and its
// spawner; for 600 frames the live creatures of each kind stay within the
// biome's limit, and a creature whose hit points are set to 0 flies to the
// player and its soul lands in the inventory.
#include <gtest/gtest.h>

#include "tests/game/code/creatures_fixture.h"

namespace creatures_run_test {

VNL_VAR(in_pool);
VNL_VAR(hp);
VNL_VAR(item_id);

class CreaturesEndToEnd : public creatures_fixture::CreatureRun {
protected:
    std::vector<vnl::Value> Live(const char* pool) {
        std::vector<vnl::Value> live;
        for (const vnl::Value& creature : Pool(pool)) {
            if (!Variable(creature, vnl_var_in_pool).Bool()) live.push_back(creature);
        }
        return live;
    }
};

TEST_F(CreaturesEndToEnd, CreaturesStayWithinTheLimitAndACaughtOneDeliversItsSoul) {
    HarnessOptions options;
    options.gameData = creatures_fixture::GameBytesWithSolidCreatures();
    options.nullGraphics = true;
    ASSERT_TRUE(harness_.Start(options)) << AllText();
    ASSERT_GT(StepUntil(3000, [this] {
                  return Room() == game::rm_biome_1 &&
                         Call(vnl_fn_instance_exists, {ObjectRef(game::obj_player)}).Bool();
              }),
              0)
        << AllText();
    ASSERT_EQ(Pool("butterfly_pool").size(), 10u);
    ASSERT_EQ(Pool("fish_pool").size(), 10u);
    // Both kinds of rm_biome_1 allow two near the view.
    size_t most = 0;
    for (int frame = 0; frame < 600; ++frame) {
        Step();
        const size_t butterflies = Live("butterfly_pool").size(), fish = Live("fish_pool").size();
        ASSERT_LE(butterflies, 2u) << "frame " << frame;
        ASSERT_LE(fish, 2u) << "frame " << frame;
        most = std::max(most, butterflies + fish);
    }
    EXPECT_EQ(most, 4u);
    ASSERT_EQ(Slots(), 0);
    std::vector<vnl::Value> live = Live("butterfly_pool");
    if (live.empty()) live = Live("fish_pool");
    ASSERT_FALSE(live.empty());
    Put(live[0], vnl_var_hp, 0);
    ASSERT_GT(StepUntil(600, [this] { return Slots() > 0; }), 0) << "the soul reaches the inventory";
    EXPECT_TRUE(Variable(live[0], vnl_var_in_pool).Bool());
    const std::string id = vnl::Member(Slot(0), vnl_var_item_id).Text();
    EXPECT_TRUE(id == "butterfly_purpl" || id == "fish_green") << id;
}

}  // namespace creatures_run_test
