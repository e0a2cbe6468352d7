// The math family after the real runner's start-up (no fake services): every
// numeric and array built-in is found with its argument count, the alias
// pairs share one function, the random and choose rows are still in place,
// calls through the registry reach the built-ins, and the whole family of
// type, conversion, string and weak-reference runs keeps its order.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "runner/app/run_services.h"
#include "runner/core/log.h"
#include "runner/app/test_harness.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"

namespace {

// The fixture starts the real runner for a test on a small game built in memory, so lookups by
// name see the registry as start-up filled it. Services are reset both before the start and after
// the stop, which keeps one test's registrations and state from reaching the next.
class MathRegistryTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, yet TearDown still runs; that is why
    // TearDown asks whether the harness has started.
    void SetUp() override {
        Run_ResetServices();
        databuild::Description game;
        // The room order gets a single entry, index 0; the rest of the description stays as
        // databuild sets it up.
        game.header->roomOrder = {0};
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options));
    }
    void TearDown() override {
        // Stop comes before the resets, so the runner shuts down while its services are still
        // registered.
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::ResetState();
    }

    // Looks a built-in up in two steps, name to registry index and index to function and count.
    // For an unknown name it returns nullptr and leaves argc untouched, so callers that check the
    // count preset it to a value no row uses.
    static BuiltinFunction FunctionOf(const char* name, int32_t* argc) {
        int32_t index = -1;
        if (!Function_FindByName(name, &index)) return nullptr;
        // Function_GetInfo hands back the name as well; it is received here and not used.
        const char* found = nullptr;
        BuiltinFunction function = nullptr;
        Function_GetInfo(index, &found, &function, argc);
        return function;
    }

    RunnerHarness harness_;
};

// Checks a part of the family, so indices must rise from row to row but may leave gaps: "random"
// is followed directly by "randomize", although five other names sit between them in the full
// table of the last test.
TEST_F(MathRegistryTest, StartUpRegistersTheNumericAndArrayRunsWithTheirCounts) {
    // Rows must stay in registry order, because the loop compares neighbours. A count of -1 stands
    // for a built-in without a fixed number of arguments, such as min, max or choose.
    const struct {
        const char* name;
        int32_t argc;
    } rows[] = {
        {"array_length", 1}, {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1},
        {"@@array_get@@", 2}, {"array_get", 2}, {"array_set", 3}, {"array_set_pre", 3}, {"array_set_post", 3},
        {"@@array_get_2D@@", 2}, {"array_set_2D", 3}, {"array_set_2D_pre", 3}, {"array_set_2D_post", 3},
        {"array_equals", 2}, {"array_create", -1}, {"array_copy", 5}, {"array_resize", 2}, {"array_push", -1},
        {"array_pop", 1}, {"array_shift", 1}, {"array_insert", -1}, {"array_delete", 3}, {"array_sort", 2},
        {"array_shuffle", -1}, {"array_shuffle_ext", -1}, {"array_first", 1}, {"array_last", 1},
        {"array_create_ext", 2}, {"array_find_index", -1}, {"array_get_index", -1}, {"array_contains", -1},
        {"array_contains_ext", -1}, {"array_any", -1}, {"array_all", -1}, {"array_foreach", -1},
        {"array_reduce", -1}, {"array_filter", -1}, {"array_filter_ext", -1}, {"array_map", -1},
        {"array_map_ext", -1}, {"array_copy_while", -1}, {"array_unique", -1}, {"array_unique_ext", -1},
        {"array_reverse", -1}, {"array_reverse_ext", -1}, {"array_concat", -1}, {"array_union", -1},
        {"array_intersection", -1}, {"@@array_set_owner@@", 1},
        {"random", 1}, {"randomize", 0}, {"randomise", 0},
        {"abs", 1}, {"round", 1}, {"floor", 1}, {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1},
        {"exp", 1}, {"ln", 1}, {"log2", 1}, {"log10", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1},
        {"arccos", 1}, {"arctan", 1}, {"arctan2", 2}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1}, {"darcsin", 1},
        {"darccos", 1}, {"darctan", 1}, {"darctan2", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"power", 2},
        {"logn", 2}, {"min", -1}, {"max", -1}, {"mean", -1}, {"median", -1},
        {"choose", -1}, {"clamp", 3}, {"lerp", 3},
        {"point_distance", 4}, {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2},
        {"point_distance_3d", 6}, {"dot_product", 4}, {"dot_product_normalised", 4},
        {"dot_product_normalized", 4}, {"dot_product_3d", 6}, {"dot_product_3d_normalised", 6},
        {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1}, {"math_get_epsilon", 0},
        {"angle_difference", 2},
    };
    // Starts below the lowest valid index, so a first row at index 0 would still pass.
    int32_t previous = -1;
    for (const auto& row : rows) {
        // -99 matches no row, so a lookup that never writes the count fails the comparison instead
        // of passing by chance.
        int32_t argc = -99;
        EXPECT_NE(FunctionOf(row.name, &argc), nullptr) << row.name;
        EXPECT_EQ(argc, row.argc) << row.name;
        // The runs keep the family's order.
        int32_t index = -1;
        // The result is not checked again, since FunctionOf above has already reported a name that
        // is missing.
        Function_FindByName(row.name, &index);
        EXPECT_GT(index, previous) << row.name;
        previous = index;
    }
    // Two names that both failed to resolve would compare equal as nullptr; the loop above rules
    // that out, as it requires a function for all of these names.
    const char* const aliases[][2] = {
        {"array_length", "array_length_1d"},
        {"dot_product_normalised", "dot_product_normalized"},
        {"dot_product_3d_normalised", "dot_product_3d_normalized"},
        {"randomize", "randomise"},
    };
    for (const auto& pair : aliases) {
        // Needed as a place for FunctionOf to write; the counts themselves were compared in the
        // loop above.
        int32_t argc = 0;
        EXPECT_EQ(FunctionOf(pair[0], &argc), FunctionOf(pair[1], &argc)) << pair[0];
    }
}

TEST_F(MathRegistryTest, CallsThroughTheRegistryReachTheBuiltIns) {
    // 12 lies above the range 0 to 10 and comes back as its upper end.
    EXPECT_EQ(CallRegisteredReal("clamp", {12, 0, 10}), 10);
    // From (0,0) to (0,10) is straight down, as y grows downwards on screen; angles run
    // counter-clockwise from the right, so down is 270 and not 90.
    EXPECT_EQ(CallRegisteredReal("point_direction", {0, 0, 0, 10}), 270);
    std::vector<RValue> none;
    RValue created = CallRegistered("array_create", none);
    std::vector<RValue> one(1);
    // The copy is a second handle on the same array with its own release, so both one[0] and
    // created are freed at the end.
    RValue_CopyConstruct(&one[0], &created);
    // The push goes through push[0] and the length is read through one[0]; a length of 1 therefore
    // shows that both handles reach the same array, which was created empty. The elements of push
    // are not freed separately.
    std::vector<RValue> push = {one[0], RValue_MakeReal(4)};
    RValue pushed = CallRegistered("array_push", push);
    RValue length = CallRegistered("array_length", one);
    EXPECT_EQ(length.real, 1);
    RValue_Free(&pushed);
    RValue_Free(&one[0]);
    RValue_Free(&created);
}

// The whole family after start-up: 180 names, each once, in one unbroken run
// of registry indices in the family's order, with their argument counts.
TEST_F(MathRegistryTest, TheFamilyHoldsItsNamesInOrderWithTheirCounts) {
    // Here the position of a row is its expected distance from the first name: 22 type and method
    // rows come first, so array_length must sit at first + 22. Adding, removing or moving a
    // built-in inside the family means changing this table, the size below and perhaps the count
    // of distinct functions.
    const struct {
        const char* name;
        int32_t argc;
    } family[] = {
        {"is_bool", 1}, {"is_real", 1}, {"is_numeric", 1}, {"is_string", 1}, {"is_array", 1},
        {"is_undefined", 1}, {"is_int32", 1}, {"is_int64", 1}, {"is_ptr", 1}, {"is_struct", 1},
        {"is_callable", 1}, {"is_handle", 1}, {"method", 2}, {"method_get_index", 1}, {"method_get_self", 1},
        {"method_call", -1}, {"is_method", 1}, {"is_nan", 1}, {"is_infinity", 1}, {"typeof", 1},
        {"instanceof", 1}, {"is_instanceof", 2},
        {"array_length", 1}, {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1},
        {"@@array_get@@", 2}, {"array_get", 2}, {"array_set", 3}, {"array_set_pre", 3}, {"array_set_post", 3},
        {"@@array_get_2D@@", 2}, {"array_set_2D", 3}, {"array_set_2D_pre", 3}, {"array_set_2D_post", 3},
        {"array_equals", 2}, {"array_create", -1}, {"array_copy", 5}, {"array_resize", 2}, {"array_push", -1},
        {"array_pop", 1}, {"array_shift", 1}, {"array_insert", -1}, {"array_delete", 3}, {"array_sort", 2},
        {"array_shuffle", -1}, {"array_shuffle_ext", -1}, {"array_first", 1}, {"array_last", 1},
        {"array_create_ext", 2}, {"array_find_index", -1}, {"array_get_index", -1}, {"array_contains", -1},
        {"array_contains_ext", -1}, {"array_any", -1}, {"array_all", -1}, {"array_foreach", -1},
        {"array_reduce", -1}, {"array_filter", -1}, {"array_filter_ext", -1}, {"array_map", -1},
        {"array_map_ext", -1}, {"array_copy_while", -1}, {"array_unique", -1}, {"array_unique_ext", -1},
        {"array_reverse", -1}, {"array_reverse_ext", -1}, {"array_concat", -1}, {"array_union", -1},
        {"array_intersection", -1}, {"@@array_set_owner@@", 1},
        {"random", 1}, {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1},
        {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0},
        {"abs", 1}, {"round", 1}, {"floor", 1}, {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1},
        {"exp", 1}, {"ln", 1}, {"log2", 1}, {"log10", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1},
        {"arccos", 1}, {"arctan", 1}, {"arctan2", 2}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1}, {"darcsin", 1},
        {"darccos", 1}, {"darctan", 1}, {"darctan2", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"power", 2},
        {"logn", 2}, {"min", -1}, {"max", -1}, {"mean", -1}, {"median", -1},
        {"choose", -1},
        {"clamp", 3}, {"lerp", 3},
        {"real", 1}, {"bool", 1},
        {"string", -1}, {"@@string@@", -1},
        {"int64", 1}, {"ptr", 1}, {"handle_parse", 1},
        {"string_format", 3}, {"chr", 1}, {"ansi_char", 1}, {"ord", 1}, {"string_length", 1}, {"string_pos", 2},
        {"string_pos_ext", 3}, {"string_last_pos", 2}, {"string_last_pos_ext", 3}, {"string_copy", 3},
        {"string_char_at", 2}, {"string_ord_at", 2}, {"string_byte_length", 1}, {"string_byte_at", 2},
        {"string_set_byte_at", 3}, {"string_delete", 3}, {"string_insert", 3}, {"string_lower", 1},
        {"string_upper", 1}, {"string_repeat", 2}, {"string_letters", 1}, {"string_digits", 1},
        {"string_lettersdigits", 1}, {"string_replace", 3}, {"string_replace_all", 3}, {"string_count", 2},
        {"string_hash_to_newline", 1}, {"string_ext", 2}, {"string_trim_start", 1}, {"string_trim_end", 1},
        {"string_trim", 1}, {"string_starts_with", 2}, {"string_ends_with", 2}, {"string_split", -1},
        {"string_split_ext", -1}, {"string_join", -1}, {"string_join_ext", -1}, {"string_concat", -1},
        {"string_concat_ext", -1}, {"string_foreach", -1},
        {"point_distance", 4}, {"point_direction", 4}, {"lengthdir_x", 2}, {"lengthdir_y", 2},
        {"point_distance_3d", 6}, {"dot_product", 4}, {"dot_product_normalised", 4},
        {"dot_product_normalized", 4}, {"dot_product_3d", 6}, {"dot_product_3d_normalised", 6},
        {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1}, {"math_get_epsilon", 0},
        {"angle_difference", 2},
        {"weak_ref_create", 1}, {"weak_ref_alive", 1}, {"weak_ref_any_alive", -1},
    };
    // Guards the table itself: a row lost in an edit stops the test here rather than showing up as
    // a string of shifted indices.
    ASSERT_EQ(std::size(family), 180u);
    int32_t first = -1;
    // Fatal on failure, because the index checks below are all offsets from this one.
    ASSERT_TRUE(Function_FindByName(family[0].name, &first));
    // Collects distinct function pointers, so names that share a function collapse into one entry.
    std::set<BuiltinFunction> functions;
    for (size_t i = 0; i < std::size(family); ++i) {
        int32_t index = -1;
        EXPECT_TRUE(Function_FindByName(family[i].name, &index)) << family[i].name;
        // Equality with first + i is stricter than a rising order: a foreign name registered in
        // the middle of the family would shift the rows after it and fail them.
        EXPECT_EQ(index, first + int32_t(i)) << family[i].name;
        int32_t argc = -99;
        functions.insert(FunctionOf(family[i].name, &argc));
        EXPECT_EQ(argc, family[i].argc) << family[i].name;
    }
    // The four alias pairs share their functions.
    EXPECT_EQ(functions.size(), 176u);

    std::vector<RValue> none;
    // With no arguments to pick from, choose answers the real 0; the kind is checked first, so an
    // undefined result cannot pass as 0.
    RValue chosen = CallRegistered("choose", none);
    EXPECT_EQ(RValue_Kind(&chosen), VALUE_REAL);
    EXPECT_EQ(chosen.real, 0);
    std::string logged;
    // The lambda captures nothing and reaches the string through the user pointer, so logged has
    // to outlive the time the sink is installed.
    Log_SetSink([](LogLevel, const char* area, const char* text, void* user) {
        *static_cast<std::string*>(user) += std::string(area) + ": " + text + "\n";
    }, &logged);
    // The complaint may be raised as an error or written to the log, and both are collected. The
    // check for an undefined result is reached when the call returns instead of throwing.
    const std::string thrown = RaisedMessage([&] {
        RValue concatenated = CallRegistered("string_concat", none);
        EXPECT_EQ(RValue_Kind(&concatenated), VALUE_UNDEFINED);
    });
    // Must happen before the test returns: logged is a local, and a line logged while TearDown
    // stops the runner would otherwise be appended to a destroyed string.
    Log_SetSink(nullptr, nullptr);
    // Searching the joined text accepts the message from either route.
    EXPECT_NE((thrown + logged).find("string_concat :: needs at least 1 argument to operate on"), std::string::npos)
        << thrown << logged;
}

}  // namespace
