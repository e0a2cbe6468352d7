// Hostile sizes from script numbers reaching the built-ins that make arrays,
// grids and repeated texts in the real runner's start-up (no fake service):
// past the caps each is refused with an error naming the built-in and the
// size, before anything big is allocated, and what it was given is left as
// it was. Also an error that the room draw raises outside any script, which
// the harness hands to the fatal-error path as the main loop does.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hostile_numbers_fixture.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/ds_grid.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/vm_error.h"
#include "tests/support/heap_peak.h"

namespace hostile_sizes_harness_tests {

namespace {

// A refusal allocates next to nothing; the sizes refused ask for gigabytes.
constexpr int64_t kSmallHeap = int64_t(1) << 20;

class HostileSizes : public HostileNumbers {
protected:
    // The message the call raised and the most heap it held at once.
    struct Outcome {
        std::string message;
        int64_t peak;
    };
    static Outcome Measured(const std::function<std::string()>& call) {
        Outcome outcome;
        outcome.peak = heap_peak::Measure([&] { outcome.message = call(); }).peakBytes;
        return outcome;
    }
};

TEST_F(HostileSizes, ArrayGrowthPastTheLargestArrayIsRefusedBeforeAnyAllocation) {
    int32_t abs = -1;
    ASSERT_TRUE(Function_FindByName("abs", &abs));
    const double kThree[] = {1, 2, 3};
    const struct {
        const char* name;
        std::function<std::vector<RValue>(const RValue& array)> args;
        const char* message;
    } cases[] = {
        {"array_create", [](const RValue&) { return std::vector<RValue>{R(2147483647.0)}; },
         "array_create :: length 2147483647 is past the largest array (67108864 elements)"},
        {"array_create", [](const RValue&) { return std::vector<RValue>{R(67108865.0), R(7)}; },
         "array_create :: length 67108865 is past the largest array (67108864 elements)"},
        {"array_create_ext", [&](const RValue&) { return std::vector<RValue>{R(1e9), R(abs)}; },
         "array_create_ext :: length 1000000000 is past the largest array (67108864 elements)"},
        {"array_resize", [](const RValue& a) { return std::vector<RValue>{Shared(a), R(2147483647.0)}; },
         "array_resize :: length 2147483647 is past the largest array (67108864 elements)"},
        {"array_resize", [](const RValue& a) { return std::vector<RValue>{Shared(a), R(67108865.0)}; },
         "array_resize :: length 67108865 is past the largest array (67108864 elements)"},
        {"array_set", [](const RValue& a) { return std::vector<RValue>{Shared(a), R(2147483000.0), R(1)}; },
         "array_set :: length 2147483001 is past the largest array (67108864 elements)"},
        {"array_insert", [](const RValue& a) { return std::vector<RValue>{Shared(a), R(67108864.0), R(1)}; },
         "array_insert :: length 67108865 is past the largest array (67108864 elements)"},
        {"array_copy",
         [](const RValue& a) { return std::vector<RValue>{Shared(a), R(2147483000.0), Shared(a), R(0), R(1)}; },
         "array_copy :: length 2147483001 is past the largest array (67108864 elements)"},
        {"array_set_2D",
         [](const RValue& a) { return std::vector<RValue>{Shared(a), R(1e9), R(0), R(1)}; },
         "array_set_2d :: length 1000000001 is past the largest array (67108864 elements)"},
        // Within the cap the same calls work.
        {"array_set", [](const RValue& a) { return std::vector<RValue>{Shared(a), R(1000), R(1)}; }, ""},
        {"array_create", [](const RValue&) { return std::vector<RValue>{R(kNaN)}; }, ""},
    };
    for (const auto& c : cases) {
        RValue array{};
        Array_FromReals(&array, kThree, 3);
        const Outcome outcome = Measured([&] { return Raised(c.name, c.args(array)); });
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_LT(outcome.peak, kSmallHeap) << c.name;
        if (*c.message != 0) {
            EXPECT_EQ(Array_Length(&array), 3) << c.name << ": a refused growth leaves the array as it was";
        }
        RValue_Free(&array);
    }
}

TEST_F(HostileSizes, AnArrayWriteOfCompiledCodePastTheLargestArrayIsRefused) {
    // a[2147483000] = 1 and a[67108864] = 1 on the instance, as compiled
    // code writes a variable's element.
    const int32_t slot = Variable_FindOrAddName("hostile_array");
    const RValue one = R(1);
    ASSERT_TRUE(Variable_SetOnObject(Self(), slot, 0, &one));
    const struct {
        int32_t index;
        const char* message;
    } cases[] = {
        {2147483000, "array :: length 2147483001 is past the largest array (67108864 elements)"},
        {ARRAY_MAX_LENGTH, "array :: length 67108865 is past the largest array (67108864 elements)"},
        {2147483647, "array :: length 2147483648 is past the largest array (67108864 elements)"},
    };
    for (const auto& c : cases) {
        const Outcome outcome =
            Measured([&] { return RaisedMessage([&] { Variable_SetOnObject(Self(), slot, c.index, &one); }); });
        EXPECT_EQ(outcome.message, c.message) << c.index;
        EXPECT_LT(outcome.peak, kSmallHeap) << c.index;
    }
    RValue kept{};
    RValue_InitUndefined(&kept);
    ASSERT_TRUE(Variable_GetFromObject(Self(), slot, ARRAY_NO_INDEX, &kept, false, false));
    EXPECT_EQ(Array_Length(&kept), 1);
    RValue_Free(&kept);
}

TEST_F(HostileSizes, GridsPastTheLargestGridAreRefusedBeforeAnyAllocation) {
    const double grid = Real("ds_grid_create", {R(4), R(3)});
    const struct {
        const char* name;
        std::vector<double> numbers;
        const char* message;
    } cases[] = {
        {"ds_grid_create", {65536, 65536}, "ds_grid_create :: size 65536 x 65536 is more than the 67108864 cells a grid can hold"},
        {"ds_grid_create", {8193, 8192}, "ds_grid_create :: size 8193 x 8192 is more than the 67108864 cells a grid can hold"},
        {"ds_grid_create", {2147483647, 2147483647},
         "ds_grid_create :: size 2147483647 x 2147483647 is more than the 67108864 cells a grid can hold"},
        {"ds_grid_resize", {grid, 65536, 65536}, "ds_grid_resize :: size 65536 x 65536 is more than the 67108864 cells a grid can hold"},
        {"ds_grid_resize", {grid, 2147483647, 1e18}, ""},  // a height past int32 is no height: no cells
        {"ds_grid_create", {2147483647, 0}, ""},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Measured([&] { return Raised(c.name, RealArguments(c.numbers)); });
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_LT(outcome.peak, kSmallHeap) << c.name;
        if (*c.message != 0 && c.numbers.size() == 3) {
            EXPECT_EQ(Real("ds_grid_width", {R(grid)}), 4) << "a refused resize leaves the grid as it was";
            EXPECT_EQ(Real("ds_grid_height", {R(grid)}), 3);
        }
    }
}

TEST_F(HostileSizes, RepeatedTextsPastTheLongestRepetitionAreRefused) {
    const struct {
        const char* text;
        double count;
        const char* message;
        int64_t length;
    } cases[] = {
        {"ab", 2147483647.0,
         "string_repeat :: 2147483647 copies of a text of 2 bytes are more than the 268435456 bytes a repeated "
         "text can hold",
         -1},
        {"x", 268435457.0,
         "string_repeat :: 268435457 copies of a text of 1 bytes are more than the 268435456 bytes a repeated text "
         "can hold",
         -1},
        // Nothing repeated is nothing, at once, however many times.
        {"", 2147483647.0, "", 0},
        {"ab", 3, "", 6},
        {"ab", kNaN, "", 0},
    };
    for (const auto& c : cases) {
        RValue result{};
        RValue_InitUndefined(&result);
        const Outcome outcome = Measured([&] { return Raised("string_repeat", {Text(c.text), R(c.count)}, &result); });
        EXPECT_EQ(outcome.message, c.message) << c.text << " " << c.count;
        EXPECT_LT(outcome.peak, kSmallHeap) << c.count;
        if (c.length >= 0) {
            ASSERT_EQ(RValue_Kind(&result), VALUE_STRING) << c.count;
            EXPECT_EQ(SharedString_Length(result.str), c.length);
        }
        RValue_Free(&result);
    }
    // The number-times-text operator repeats through the same cap.
    RValue count = R(2147483647.0);
    RValue text = Text("ab");
    EXPECT_EQ(RaisedMessage([&] { RValue_RepeatString(&count, &text); }),
              "string repeat :: 2147483647 copies of a text of 2 bytes are more than the 268435456 bytes a repeated "
              "text can hold");
    EXPECT_EQ(RValue_Kind(&count), VALUE_REAL) << "a refused repetition leaves the value as it was";
    RValue_Free(&text);
}

class DrawnRoom : public HostileNumbers {
protected:
    DrawnRoom() { nullGraphics_ = true; }
};

TEST_F(DrawnRoom, AnErrorOfTheRoomDrawEndsTheGameThroughTheFatalErrorPath) {
    // layer_shader keeps any number; the layer's draw selects the shader and
    // raises, outside any script, while the application surface is the
    // target. A text file the game left open is written at the shutdown.
    const double file = Real("file_text_open_write", {Text("left_open.txt")});
    EXPECT_EQ(Raised("file_text_write_string", {R(file), Text("kept")}), "");
    EXPECT_EQ(Raised("layer_create", {R(0), Text("hostile_layer")}), "");
    EXPECT_EQ(Raised("layer_shader", {Text("hostile_layer"), R(99)}), "");
    EXPECT_EQ(harness_.StepFrames(3), 1);
    EXPECT_FALSE(harness_.Running());
    EXPECT_NE(VM_LastErrorText().find("Illegal shader handle"), std::string::npos) << VM_LastErrorText();
    EXPECT_EQ(harness_.Stop(), 1);

    // The shutdown went on past the surfaces still set as targets: the file
    // is there for the next run.
    AppTest::ResetState();
    SetUp();
    const double again = Real("file_text_open_read", {Text("left_open.txt")});
    RValue line{};
    RValue_InitUndefined(&line);
    EXPECT_EQ(Raised("file_text_read_string", {R(again)}, &line), "");
    ASSERT_EQ(RValue_Kind(&line), VALUE_STRING);
    EXPECT_STREQ(line.str->text, "kept");
    RValue_Free(&line);
    Raised("file_text_close", {R(again)});
}

}  // namespace

}  // namespace hostile_sizes_harness_tests
