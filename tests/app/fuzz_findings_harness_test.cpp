// Faults the built-in fuzzer found, each replayed in the real runner's
// start-up (no fake service) as the smallest sequence of calls that shows it;
// their fuzz inputs are in tests/fuzz/corpus/builtins too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostile_numbers_fixture.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/value_array.h"
#include "runner/vm/script_object.h"
#include "tests/fuzz/builtins_fuzz_guard.h"

namespace {

using FuzzFindings = HostileNumbers;

// The built-in fuzzer's guard let url_open, url_open_ext and url_open_full
// through, so fuzz text reached xdg-open in the fuzz runs and in their
// replay. Under the guard they start no program: with none to be found on
// the path they still answer as if a browser had started, since none is
// asked for.
TEST_F(FuzzFindings, TheFuzzersGuardStartsNoProgramForAUrl) {
    BuiltinsFuzz_InstallGuards();
    const char* path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    setenv("PATH", "/nonexistent-vandrel-path", 1);
    EXPECT_EQ(Real("url_open", {Text("https://example.com")}), 0.0);
    EXPECT_EQ(Real("url_open_ext", {Text("https://example.com"), Text("_blank")}), 0.0);
    EXPECT_EQ(Real("url_open_full", {Text("https://example.com"), Text("_blank"), Text("")}), 0.0);
    setenv("PATH", saved.c_str(), 1);
    OpenURL_SetLauncher(nullptr);
}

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

// surface_save called with one argument read a second that was never passed
// (past the end of its caller's values) when the call came through
// script_execute or a method value. The registry's dispatch gives every
// built-in at least its registered count of values, undefined where none
// was passed: surface_save then has no destination and saves nothing.
class FuzzFindingsDrawn : public HostileNumbers {
protected:
    FuzzFindingsDrawn() { nullGraphics_ = true; }
};

TEST_F(FuzzFindingsDrawn, BuiltinsCalledWithFewerArgumentsReadUndefinedForTheRest) {
    int32_t surfaceSave = -1;
    ASSERT_TRUE(Function_FindByName("surface_save", &surfaceSave));
    const double surface = Real("surface_create", {R(8), R(8)});
    ASSERT_GE(surface, 0);
    Raised("script_execute", {R(surfaceSave), R(surface)});
    RValue method{};
    RValue_InitUndefined(&method);
    Method_FromFunctionIndex(&method, surfaceSave);
    RValue result{};
    RValue_InitUndefined(&result);
    std::vector<RValue> one = {R(surface)};
    // An error for the missing destination is a fine answer.
    RaisedMessage([&] { Method_CallValue(nullptr, &result, &method, 1, one.data()); });
    RValue_Free(&result);
    RValue_Free(&method);
    EXPECT_EQ(Raised("surface_free", {R(surface)}), "");
}

}  // namespace
