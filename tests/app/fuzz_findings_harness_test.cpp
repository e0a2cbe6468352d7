// Faults the built-in fuzzer found, each replayed in the real runner's
// start-up (no fake service) as the smallest sequence of calls that shows it;
// their fuzz inputs are in tests/fuzz/corpus/builtins too.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hostile_numbers_fixture.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/value_array.h"
#include "runner/vm/script_object.h"

namespace {

using FuzzFindings = HostileNumbers;

// A thrown value that nothing caught used to stay referenced as the pending
// exception after its error was raised; the collector freed it, and the next
// throw released it again (a use after free).
TEST_F(FuzzFindings, AThrownValueIsNotKeptPastItsError) {
    const double kThree[] = {1, 2, 3};
    const struct {
        const char* name;
        bool array;
    } throws[] = {{"@@throw@@", true}, {"@@throw@@", false}, {"@@throw@@", true}};
    for (const auto& t : throws) {
        RValue value = R(7);
        if (t.array) Array_FromReals(&value, kThree, 3);
        EXPECT_NE(Raised(t.name, {value}), "") << "an uncaught throw raises";
        GC_CollectAll();
    }
    // instanceof with an unset side throws an error struct of its own (whose
    // text it cannot make, so the call goes on to its own error).
    RValue unset{};
    RValue_InitUnset(&unset);
    EXPECT_EQ(Raised("@@instanceof@@", {R(1), unset}),
              "Trying to look for instances of something which isn't an object");
    // That error stays pending, and alive, across a collection.
    GC_CollectAll();
    ASSERT_TRUE(Exception_IsPending());
    ASSERT_EQ(RValue_Kind(Exception_PendingValue()), VALUE_OBJECT);
    EXPECT_STREQ(Exception_PendingValue()->obj->className, "Error");
    EXPECT_NE(Raised("@@throw@@", {R(1)}), "");
}

// A callable id below the script ids went through "id - first script id",
// which overflowed for the most negative ids.
TEST_F(FuzzFindings, ScriptExecuteOfAnyNegativeIdNamesNoScript) {
    for (double id : {-1.0, -100000.0, -2147483648.0}) {
        EXPECT_EQ(Raised("script_execute", {R(id)}), "Trying to execute non-existing script.") << id;
    }
}

// Instances whose boxes have NaN or infinite sides, enough of them to split
// the spatial index's nodes: the split picked no entry (a NaN growth loses
// every comparison) and wrote before its table.
TEST_F(FuzzFindings, TheSpatialIndexSplitsNodesOfBoxesWithNaNSides) {
    const double sides[] = {kNaN, kInf, -kInf, 1e38, -1e38, 0, 5};
    for (int i = 0; i < 40; ++i) {
        const double x = sides[i % 7], y = sides[(i / 7) % 7];
        EXPECT_EQ(Raised("instance_create_depth", {R(x), R(y), R(0), R(0)}), "") << i;
    }
    for (double x : {kNaN, 0.0, -kInf}) {
        EXPECT_EQ(Raised("collision_rectangle", {R(x), R(0), R(100), R(100), R(0), R(0), R(0)}), "");
        EXPECT_EQ(Raised("instance_place", {R(x), R(0), R(0)}), "");
    }
}

// The room's instance with an 8 x 8 sprite, so that move_random works from
// its box.
class FuzzFindingsWithSprite : public HostileNumbers {
protected:
    FuzzFindingsWithSprite() {
        describe_ = [](databuild::Description& game) {
            databuild::Sprite sprite;
            sprite.name = "spr_box";
            sprite.frames = {databuild::Image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)}};
            game.sprites = std::vector<databuild::Sprite>{sprite};
            (*game.objects)[0].spriteWord = 0;
        };
    }
};

// move_random cast the free range of its box to int32 unchecked (the fuzzer
// reached it with a NaN range) and drew over a range wider than int32. A
// position that is not finite is refused by the box update; any other
// position, however far, moves or stays without an error.
TEST_F(FuzzFindingsWithSprite, MoveRandomHoldsTheRangesOfAnyBox) {
    for (double x : {kNaN, kInf, -kInf, 1e38, -1e38, 3e9, 10.0}) {
        for (double y : {10.0, kNaN, 1e38}) {
            CInstance* self = Self();
            ASSERT_NE(self, nullptr);
            self->SetPosition(float(x), float(y));
            const std::string raised = Raised("move_random", {R(1), R(1)});
            const bool finite = std::isfinite(float(x)) && std::isfinite(float(y));
            if (finite) EXPECT_EQ(raised, "") << x << " " << y;
            else EXPECT_NE(raised.find("invalid bound"), std::string::npos) << x << " " << y;
        }
    }
}

}  // namespace
