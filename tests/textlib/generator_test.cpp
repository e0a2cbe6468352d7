// The generator's shared state: its grids and members as made and as reset,
// the routine that makes room in a grid, and step 1, which turns an
// element's box, curve, line heights and line spacing into the limits the
// later steps read.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "tests/textlib/plain_element.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/layout/ruzovazo_generator.h"

namespace generator_test {

VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_grid_height);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_set);
VNL_FUNC(variable_struct_set);
VNL_VAR(__generator_state);
VNL_VAR(__Reset);
VNL_GLOBAL(__ruzovazo_class_generator_state);

using textlib_fixture::TextlibRun;

// Step 1's value for no limit: the tests expect it when a wrap size is unset, when a maximum line
// height is negative, and when padding exceeds the box.
constexpr double kInf = std::numeric_limits<double>::infinity();

class GeneratorTest : public TextlibRun {
protected:
    // The start-up has to succeed before a test body runs, since Shared() reads the state it made;
    // a fatal failure here makes gtest skip the body.
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start());
    }
    // Looked up through System() at each call, so it can only be used after Start().
    vnl::Value Shared() { return vnl::Member(System(), vnl_var___generator_state); }
    double Width(const vnl::Value& grid) { return Call(vnl_fn_ds_grid_width, {grid}).Real(); }
    double Height(const vnl::Value& grid) { return Call(vnl_fn_ds_grid_height, {grid}).Real(); }
    void Set(const vnl::Value& s, const char* name, const vnl::Value& v) {
        Call(vnl_fn_variable_struct_set, {s, name, v});
    }
    void Reset(const vnl::Value& state) {
        vnl::Frame f("generator_test", nullptr, nullptr);
        textlib::CallOn(f, state, vnl_var___Reset);
    }
    // Step 1 for an element, on the shared state: the error raised ("" for none).
    std::string Step1(const vnl::Value& element) {
        // The step takes no arguments and finds its element in the shared state. The reset must
        // come before the element is set, because it puts __element back to undefined; it also
        // clears what the previous case left behind.
        const vnl::Value state = Shared();
        Reset(state);
        Set(state, "__element", element);
        return CallCaught(vnl_self_vnl_Script___ruzovazo_gen_1_model_limits_and_bezier_curves);
    }
    // Reset values are blanks, not usable defaults: the spacing multiplier and both line heights
    // are 0 here, while step 1 turns a plain element into multiplier 1, minimum height 1 and an
    // infinite maximum.
    void ExpectResetMembers(const vnl::Value& state) {
        for (const char* zero : {"__glyph_count", "__control_count", "__word_count", "__line_count",
                                 "__line_height_min", "__line_height_max", "__model_max_width", "__model_max_height",
                                 "__line_spacing_add", "__line_spacing_multiply"}) {
            EXPECT_TRUE(HasField(state, zero)) << zero;
            EXPECT_EQ(Field(state, zero).Real(), 0) << zero;
        }
        for (const char* flag : {"__uses_halign_left", "__uses_halign_center", "__uses_halign_right"}) {
            // The kind is checked as well as the value, so a numeric 0 in place of false fails.
            EXPECT_EQ(Field(state, flag).Kind(), uint32_t(VALUE_BOOL)) << flag;
            EXPECT_FALSE(Field(state, flag).Bool()) << flag;
        }
        for (const char* unset : {"__element", "__overall_bidi", "__bezier_lengths_array"}) {
            // Presence is asked for separately, so the member must exist and hold undefined rather
            // than merely be absent.
            EXPECT_TRUE(HasField(state, unset)) << unset;
            EXPECT_TRUE(Field(state, unset).IsUndefined()) << unset;
        }
    }
};

TEST_F(GeneratorTest, AFreshStateHasItsEightGridsAndResetMembers) {
    // Every grid starts with the same 1000 columns and differs only in its rows; making room later
    // adds columns and leaves the rows alone.
    const struct {
        const char* grid;
        double rows;
    } grids[] = {{"__glyph_grid", 20}, {"__control_grid", 2}, {"__word_grid", 6},   {"__line_grid", 10},
                 {"__stretch_grid", 3}, {"__temp_grid", 6},   {"__temp2_grid", 20}, {"__vbuff_pos_grid", 4}};
    vnl::Frame f("generator_test", nullptr, nullptr);
    const vnl::Value fresh = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_generator_state);
    // The start-up's state is the real one too.
    for (const vnl::Value& state : {fresh, Shared()}) {
        for (const auto& g : grids) {
            const vnl::Value grid = Field(state, g.grid);
            EXPECT_EQ(Width(grid), 1000) << g.grid;
            EXPECT_EQ(Height(grid), g.rows) << g.grid;
        }
        ExpectResetMembers(state);
    }
    EXPECT_EQ(vnl::GetGlobal(vnl_global___ruzovazo_class_generator_state).Kind(), uint32_t(VALUE_OBJECT))
        << "the class's global name is bound";
}

TEST_F(GeneratorTest, ResetPutsBackEverySettingButKeepsTheGrids) {
    vnl::Frame f("generator_test", nullptr, nullptr);
    const vnl::Value state = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_generator_state);
    const vnl::Value glyphs = Field(state, "__glyph_grid");
    // Written before both the widening and the reset, so the read at the end shows that the cell
    // survived the two.
    Call(vnl_fn_ds_grid_set, {glyphs, 3, 2, 7.5});
    // Any value other than 0 would do: a reset that skipped one of these members would leave the 5
    // to be found.
    for (const char* name : {"__glyph_count", "__control_count", "__word_count", "__line_count",
                             "__line_height_min", "__line_height_max", "__model_max_width", "__model_max_height",
                             "__line_spacing_add", "__line_spacing_multiply"}) {
        Set(state, name, 5.0);
    }
    for (const char* name : {"__uses_halign_left", "__uses_halign_center", "__uses_halign_right"}) Set(state, name, true);
    Set(state, "__element", plain_element::Make(f));
    Set(state, "__overall_bidi", 6.0);
    Set(state, "__bezier_lengths_array", vnl::Array(f, {1.0}));
    // Column 1500 lies past the last one, 999, and a single doubling to 2000 covers it.
    textlib::EnsureGridColumn(f, glyphs, 1500);

    Reset(state);
    ExpectResetMembers(state);
    // The handle itself must be unchanged: a reset that made a new grid would lose the added width
    // and the cells.
    EXPECT_EQ(Field(state, "__glyph_grid").Real(), glyphs.Real());
    EXPECT_EQ(Width(glyphs), 2000) << "a widened grid keeps its width";
    EXPECT_EQ(Call(vnl_fn_ds_grid_get, {glyphs, 3, 2}).Real(), 7.5) << "cells are left as they were";
}

TEST_F(GeneratorTest, MakingRoomWidensByDoublingAndKeepsEveryCell) {
    vnl::Frame f("generator_test", nullptr, nullptr);
    const vnl::Value grid = Call(vnl_fn_ds_grid_create, {1000, 2});
    // First, middle and last column, with a number in one row and a string in the other, so both
    // kinds of cell are carried over. The x + 1 gives column 0 a value other than 0.
    for (int32_t x : {0, 500, 999}) {
        Call(vnl_fn_ds_grid_set, {grid, x, 0, double(x + 1)});
        Call(vnl_fn_ds_grid_set, {grid, x, 1, std::to_string(x)});
    }
    // The steps share one grid, so their order matters. Columns -1, 0 and 999 need no room; 1000
    // is the first that does. Column 9000 takes two doublings in one call, 4000 to 8000 to 16000,
    // as 8000 is still too few. Column 3 at the end shows that the grid never shrinks back.
    const struct {
        int32_t column;
        double width;
    } steps[] = {{-1, 1000}, {0, 1000}, {999, 1000}, {1000, 2000}, {1999, 2000}, {2000, 4000}, {9000, 16000}, {3, 16000}};
    for (const auto& s : steps) {
        textlib::EnsureGridColumn(f, grid, s.column);
        EXPECT_EQ(Width(grid), s.width) << "column " << s.column;
        EXPECT_EQ(Height(grid), 2) << "column " << s.column;
    }
    // Read after three calls that widened the grid, those for columns 1000, 2000 and 9000.
    for (int32_t x : {0, 500, 999}) {
        EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, x, 0}).Real(), x + 1);
        EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, x, 1}).Text(), std::to_string(x));
    }
    // The new column takes a write.
    Call(vnl_fn_ds_grid_set, {grid, 9000, 1, 4.0});
    EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, 9000, 1}).Real(), 4);
}

TEST_F(GeneratorTest, StepOneLimitsCurveAndLineSpacing) {
    vnl::Frame f("generator_test", nullptr, nullptr);
    const vnl::Value straight = vnl::Call(f, plain_element::vnl_fn_array_create, 6, 0);
    // Three x, y pairs for a curve that starts at 0, 0. With the points at even thirds of 190 on a
    // flat line, distance grows evenly along the curve, so the expected lengths are round numbers.
    const vnl::Value line = vnl::Array(f, {190.0 / 3, 0.0, 380.0 / 3, 0.0, 190.0, 0.0});
    // The first and last pairs are both 10, 20, which step 1 treats as no curve, even though the
    // middle point lies elsewhere: the wrap width of 300 stands and no length table is made.
    const vnl::Value closed = vnl::Array(f, {10.0, 20.0, 50.0, 60.0, 10.0, 20.0});
    const struct {
        const char* name;
        std::initializer_list<std::pair<const char*, vnl::Value>> element;
        double maxWidth, maxHeight, heightMin, heightMax, add, multiply;
        bool curve;
    } cases[] = {
        {"defaults", {}, kInf, kInf, 1, kInf, 0, 1, false},
        {"box less padding",
         {{"__wrap_max_width", 300.0}, {"__wrap_max_height", 100.0}, {"__padding_l", 10.0}, {"__padding_r", 20.0},
          {"__padding_t", 5.0}, {"__padding_b", 15.0}},
         270, 80, 1, kInf, 0, 1, false},
        {"padding wider than the box", {{"__wrap_max_width", 100.0}, {"__padding_l", 60.0}, {"__padding_r", 60.0}},
         kInf, kInf, 1, kInf, 0, 1, false},
        {"padding exactly the box", {{"__wrap_max_width", 120.0}, {"__padding_l", 60.0}, {"__padding_r", 60.0}},
         0, kInf, 1, kInf, 0, 1, false},
        {"first control point on the end point", {{"__wrap_max_width", 300.0}, {"__bezier_array", closed}},
         300, kInf, 1, kInf, 0, 1, false},
        {"curve, no wrap width", {{"__bezier_array", line}}, 190, kInf, 1, kInf, 0, 1, true},
        {"curve over a wrap width", {{"__wrap_max_width", 300.0}, {"__bezier_array", line}}, 190, kInf, 1, kInf, 0, 1,
         true},
        {"line heights and a number spacing",
         {{"__line_height_min", -5.0}, {"__line_height_max", -1.0}, {"__line_spacing", 12.0}}, kInf, kInf, 1, kInf,
         12, 0, false},
        {"line heights kept", {{"__line_height_min", 0.0}, {"__line_height_max", 30.0}, {"__line_spacing", "150%"}},
         kInf, kInf, 0, 30, 0, 1.5, false},
    };
    for (const auto& c : cases) {
        // The log runs on across the cases, so each one compares the count before and after.
        const size_t warningsBefore = LogLines("RedoveruVA: Warning! Maximum width").size();
        const vnl::Value element = plain_element::Make(f, c.element);
        EXPECT_EQ(Step1(element), "") << c.name;
        const vnl::Value state = Shared();
        if (c.curve) {
            // A curve's length is computed in small parts and needs a tolerance. The other widths
            // are compared exactly, also because infinity minus infinity is not a number and would
            // fail a nearness check.
            EXPECT_NEAR(Field(state, "__model_max_width").Real(), c.maxWidth, 1e-9) << c.name;
        } else {
            // Wrap width less left and right padding: 300 - 10 - 20 = 270. A result of 0, from 120
            // - 60 - 60, is kept as a limit, but 100 - 60 - 60 = -20 becomes no limit.
            EXPECT_EQ(Field(state, "__model_max_width").Real(), c.maxWidth) << c.name;
        }
        // The same sum with top and bottom padding: 100 - 5 - 15 = 80.
        EXPECT_EQ(Field(state, "__model_max_height").Real(), c.maxHeight) << c.name;
        // A negative minimum becomes 1, while an explicit 0 is kept.
        EXPECT_EQ(Field(state, "__line_height_min").Real(), c.heightMin) << c.name;
        EXPECT_EQ(Field(state, "__line_height_max").Real(), c.heightMax) << c.name;
        // A number spacing is a fixed amount and zeroes the multiplier: 12 gives add 12, multiply
        // 0. A percentage does the reverse: "150%" gives add 0, multiply 1.5.
        EXPECT_EQ(Field(state, "__line_spacing_add").Real(), c.add) << c.name;
        EXPECT_EQ(Field(state, "__line_spacing_multiply").Real(), c.multiply) << c.name;
        const vnl::Value table = Field(state, "__bezier_lengths_array");
        EXPECT_EQ(table.IsUndefined(), !c.curve) << c.name;
        const std::vector<std::string> warnings = LogLines("RedoveruVA: Warning! Maximum width");
        // A curve's length replaces any wrap width, but the warning comes only when there was one
        // to replace, that is, 0 or more.
        const bool warned = c.curve && Field(element, "__wrap_max_width").Real() >= 0;
        // Fatal on a mismatch, so back() below is not called on an empty list.
        ASSERT_EQ(warnings.size(), warningsBefore + (warned ? 1 : 0)) << c.name;
        if (warned) {
            EXPECT_EQ(warnings.back(),
                      "RedoveruVA: Warning! Maximum width (300) has been replaced with Bezier curve length (190.00). Use "
                      "-1 as the maximum width to turn off this warning");
        }
        if (!c.curve) continue;
        // Twenty entries span nineteen equal steps of 10, from 0 at the start to 190, the full
        // length, which is also the model's maximum width.
        ASSERT_EQ(Call(vnl_fn_array_length, {table}).Int(), 20) << c.name;
        for (int32_t k = 0; k < 20; ++k) EXPECT_NEAR(vnl::Index(table, k).Real(), 10.0 * k, 1e-9) << k;
    }
}

TEST_F(GeneratorTest, StepOneStopsOnALineSpacingItCannotRead) {
    vnl::Frame f("generator_test", nullptr, nullptr);
    const std::string fatal = "Could not parse line spacing \"";
    const std::string rest = "\"\nLine spacing must be number or percentage strings e.g. \"200%\"";
    // "abc%" has the percent sign, so its number part is tried and the failed conversion logs one
    // line before the error. "150" is a string without the sign and is refused with nothing
    // logged, although its digits would read as a number.
    const struct {
        const char* spacing;
        bool conversionLogged;
    } cases[] = {{"abc%", true}, {"150", false}};
    for (const auto& c : cases) {
        const size_t traces = LogLines("RedoveruVA: ").size();
        const std::string message = Step1(plain_element::Make(f, {{"__line_spacing", c.spacing}}));
        // Searched for as a part of the caught message, so other text around it does not matter.
        EXPECT_NE(message.find(fatal + c.spacing + rest), std::string::npos) << c.spacing << ": " << message;
        const std::vector<std::string> lines = LogLines("RedoveruVA: ");
        EXPECT_EQ(lines.size(), traces + (c.conversionLogged ? 1 : 0)) << c.spacing;
    }
}

}  // namespace generator_test
