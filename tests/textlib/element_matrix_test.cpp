// The element's placement of its model on the fixture's run, against
// stand-in models of chosen sizes, fit scales and padding flags: the fast
// path, origin and padding, rotation, post scales, the scale-to-box factor
// with and without maximise, the matrix kept until something changes, and
// the elements of the matrix it never writes.
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "tests/textlib/element_test_support.h"

namespace element_matrix_test {

using element_test_support::ElementRun;

// The tests set the element's private fields directly, call its private update methods through On,
// and read the results back from the same fields and from the flat array of sixteen numbers that
// the update returns.
class ElementMatrixTest : public ElementRun {
protected:
    // The model goes in as an argument here and is also given to the element through UseModel
    // beforehand, so a test has to use the same model for both.
    vnl::Value Update(const vnl::Value& element, const vnl::Value& model, double x, double y) {
        return On(element, "__update_matrix", {model, x, y});
    }
    // The matrix is a flat array, with the translation in elements 12, 13 and 14.
    static double M(const vnl::Value& matrix, int32_t i) { return vnl::Index(matrix, i).Real(); }
};

TEST_F(ElementMatrixTest, InitialSettingsTakeTheFastPath) {
    const vnl::Value element = New("Hi");
    const vnl::Value model = StandInModel(80, 20);
    UseModel(element, model);
    // Lowered by hand so that the raised flag expected below can only come from the update itself.
    SetField(element, "__bbox_dirty", false);
    const vnl::Value matrix = Update(element, model, 100, 50);
    EXPECT_EQ(Field(element, "__scale_to_box_scale").Real(), 1);
    EXPECT_TRUE(Field(element, "__bbox_dirty").Bool()) << "the factor was undefined before";
    EXPECT_FALSE(Field(element, "__matrix_dirty").Bool());
    EXPECT_FALSE(Field(element, "__scale_to_box_dirty").Bool());
    EXPECT_EQ(Field(element, "__matrix_x").Real(), 100);
    EXPECT_EQ(Field(element, "__matrix_y").Real(), 50);
    const double expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(M(matrix, i), expected[i]) << i;
}

TEST_F(ElementMatrixTest, OriginPaddingAngleAndScales) {
    // The expected elements 0, 1, 4, 5, 12, 13 and 14.
    // clang-format off
    const struct {
        // Shown by SCOPED_TRACE, so a failing element can be tied to its row.
        const char* label;
        std::vector<std::pair<const char*, vnl::Value>> element;
        // Goes into the model's __pad_bbox_l. When false, the element's left padding is added
        // back: 100 - 20 + 5 = 85. When true, only the origin counts: 100 - 20 = 80.
        bool padLeft;
        double x, y;
        // Origins are scaled before they are taken off the position. With post scales 2 and 3, x
        // is 100 - 2 * 10 = 80 and y is 50 - 3 * 4 = 38.
        double m[7];
    } cases[] = {
        {"origin less the unpadded left side", {{"__origin_x", 20.0}, {"__padding_l", 5.0}}, false, 100, 0,
         {1, 0, 0, 1, 85, 0, 0}},
        {"a padded left side moves nothing", {{"__origin_x", 20.0}, {"__padding_l", 5.0}}, true, 100, 0,
         {1, 0, 0, 1, 80, 0, 0}},
        {"post scales take the general path",
         {{"__post_xscale", 2.0}, {"__post_yscale", 3.0}, {"__origin_x", 10.0}, {"__origin_y", 4.0}}, true, 100, 50,
         {2, 0, 0, 3, 80, 38, 0}},
        {"z", {{"__z", -7.0}}, true, 1, 2, {1, 0, 0, 1, 1, 2, -7}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const vnl::Value element = New("Hi");
        const vnl::Value model = StandInModel(80, 20, {{"__pad_bbox_l", c.padLeft}});
        UseModel(element, model);
        // The fields have to be set before the update, since that one call works out the whole
        // matrix.
        for (const auto& [name, value] : c.element) SetField(element, name, value);
        const vnl::Value matrix = Update(element, model, c.x, c.y);
        // This order must match the order of m in the table, because both are read with the same
        // i.
        const int32_t written[] = {0, 1, 4, 5, 12, 13, 14};
        for (size_t i = 0; i < std::size(written); ++i) {
            // The magnitude and the sign are checked apart, so a wrong sign fails on its own line.
            // A negative zero is not below 0, so it passes where 0 is expected.
            EXPECT_DOUBLE_EQ(std::abs(M(matrix, written[i])), std::abs(c.m[i])) << written[i];
            EXPECT_EQ(M(matrix, written[i]) < 0, c.m[i] < 0) << written[i];
        }
    }

    // A quarter turn: (1, 0) of the model goes up the screen.
    const vnl::Value element = New("Hi");
    const vnl::Value model = StandInModel(80, 20);
    UseModel(element, model);
    // The angle is in degrees, and y grows downwards on the screen, so a positive quarter turn
    // takes the model's x axis to negative y.
    SetField(element, "__post_angle", 90.0);
    const vnl::Value matrix = Update(element, model, 0, 0);
    EXPECT_EQ(M(matrix, 1), -1);
    EXPECT_EQ(M(matrix, 4), 1);
    // The cosine of 90 degrees worked out in doubles is about 6e-17 and not exactly 0, hence a
    // bound here and an exact comparison for the two sines.
    EXPECT_LT(std::abs(M(matrix, 0)), 1e-16);
    EXPECT_NE(M(matrix, 0), 0) << "the cosine is not forced to 0";
    EXPECT_LT(std::abs(M(matrix, 5)), 1e-16);
    // A point maps as x * m[0] + y * m[4] + m[12] and x * m[1] + y * m[5] + m[13]. For (1, 0) the
    // y terms drop out, which leaves (0, -1).
    EXPECT_NEAR(1 * M(matrix, 0) + M(matrix, 12), 0, 1e-12);
    EXPECT_NEAR(1 * M(matrix, 1) + M(matrix, 13), -1, 1e-12);
}

TEST_F(ElementMatrixTest, ScaleToBoxFactor) {
    // The factor is the smaller of box over model size on each limited side: for 200 x 100 and a
    // 400 x 100 model, min(0.5, 1) = 0.5. A side of zero or less sets no limit, and without
    // maximise the result is capped at 1.
    const struct {
        double boxWidth, boxHeight;
        bool maximise;
        double modelWidth, modelHeight;
        // The fit scale is kept out of __scale_to_box_scale and enters only the matrix. In the
        // last row the factor stays 0.5 while elements 0 and 5 become 0.5 * 0.5 = 0.25.
        double fit;
        double factor;
    } cases[] = {
        {200, 100, false, 400, 100, 1, 0.5},    // the width decides
        {200, 100, false, 100, 50, 1, 1},       // 2 and 2, capped
        {200, 100, true, 100, 50, 1, 2},        // 2 and 2 allowed
        {0, 100, false, 400, 400, 1, 0.25},     // no width limit
        {-5, 0, true, 400, 400, 1, 1},          // no limit at all
        {200, 0, false, 0, 50, 1, 1},           // an empty model: the cap decides
        {200, 100, false, 400, 100, 0.5, 0.5},  // the model's fit scale multiplies
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.boxWidth << " x " << c.boxHeight << " for " << c.modelWidth << " x "
                     << c.modelHeight << (c.maximise ? " maximised" : ""));
        const vnl::Value element = New("Hi");
        const vnl::Value model =
            StandInModel(c.modelWidth, c.modelHeight, {{"__fit_scale", c.fit}});
        UseModel(element, model);
        SetFields(element, {{"__scale_to_box_width", c.boxWidth},
                            {"__scale_to_box_height", c.boxHeight},
                            {"__scale_to_box_maximise", c.maximise}});
        const vnl::Value matrix = Update(element, model, 10, 20);
        EXPECT_DOUBLE_EQ(Field(element, "__scale_to_box_scale").Real(), c.factor);
        // Both axes get the same factor, so the text keeps its proportions even when only one side
        // of the box decided it.
        EXPECT_DOUBLE_EQ(M(matrix, 0), c.factor * c.fit);
        EXPECT_DOUBLE_EQ(M(matrix, 5), c.factor * c.fit);
    }

    // The padding counts with the model's size; a new factor marks the
    // matrix and box, the same factor neither.
    const vnl::Value element = New("Hi");
    // With 10 of padding on either side the width is 180 + 10 + 10 = 200, and a box 100 wide gives
    // 100 / 200 = 0.5. Without the padding it would be about 0.56.
    UseModel(element, StandInModel(180, 10));
    SetFields(element,
              {{"__scale_to_box_width", 100.0}, {"__padding_l", 10.0}, {"__padding_r", 10.0}});
    On(element, "__update_scale_to_box_scale");
    EXPECT_DOUBLE_EQ(Field(element, "__scale_to_box_scale").Real(), 0.5);
    // The two result flags go down and the factor's own flag goes up, so the next call has work to
    // do and any flag it raises would show.
    SetFields(element,
              {{"__matrix_dirty", false}, {"__bbox_dirty", false}, {"__scale_to_box_dirty", true}});
    On(element, "__update_scale_to_box_scale");
    EXPECT_FALSE(Field(element, "__matrix_dirty").Bool());
    EXPECT_FALSE(Field(element, "__bbox_dirty").Bool());
    // Now 50 / 200 = 0.25, which differs from the stored 0.5, so the matrix and the box are both
    // out of date.
    SetFields(element, {{"__scale_to_box_width", 50.0}, {"__scale_to_box_dirty", true}});
    On(element, "__update_scale_to_box_scale");
    EXPECT_TRUE(Field(element, "__matrix_dirty").Bool());
    EXPECT_TRUE(Field(element, "__bbox_dirty").Bool());
}

// Empty text gives the element no model to measure. The call still lowers its own dirty flag, so
// an undefined factor can go together with a clean flag.
TEST_F(ElementMatrixTest, WithoutAModelTheFactorStaysAsItWas) {
    const vnl::Value element = New("");
    On(element, "__update_scale_to_box_scale");
    EXPECT_FALSE(Field(element, "__scale_to_box_dirty").Bool());
    EXPECT_TRUE(Field(element, "__scale_to_box_scale").IsUndefined());
    EXPECT_TRUE(Field(element, "__matrix_dirty").Bool());
}

TEST_F(ElementMatrixTest, TheSameArrayIsKeptUntilSomethingChanges) {
    const vnl::Value element = New("Hi");
    const vnl::Value model = StandInModel(80, 20);
    UseModel(element, model);
    // Taken before the first update, so that the later comparisons of the raw array pointer show
    // the matrix being written in place.
    const vnl::Value own = Field(element, "__matrix");
    // Marks in the elements the matrix never writes, and in one it does.
    vnl::Frame f("element_matrix_test", nullptr, nullptr);
    // These nine and the seven elements listed as written in the table test make up all sixteen.
    const int32_t untouched[] = {2, 3, 6, 7, 8, 9, 10, 11, 15};
    // The marks differ from each other and from an identity matrix, so a rebuild that filled the
    // whole array would be noticed, even at 10 and 15.
    for (int32_t i : untouched) textlib::SetIndex(f, own, i, 100.0 + i);

    const vnl::Value first = Update(element, model, 100, 50);
    EXPECT_EQ(first.Raw()->arr, own.Raw()->arr) << "the element's own array";
    // A deliberately wrong x. A rebuild would put 100 back, so finding -1 after the next call
    // proves that the call wrote nothing.
    textlib::SetIndex(f, own, 12, -1.0);
    const vnl::Value again = Update(element, model, 100, 50);
    EXPECT_EQ(again.Raw()->arr, own.Raw()->arr);
    EXPECT_EQ(M(again, 12), -1) << "not rebuilt at the same position";

    // A change of position needs no dirty flag, since the update compares x and y with the ones it
    // stored last time.
    const vnl::Value moved = Update(element, model, 101, 50);
    EXPECT_EQ(moved.Raw()->arr, own.Raw()->arr);
    EXPECT_EQ(M(moved, 12), 101);
    // The scale is set as a bare field, so the flag has to be raised by hand. The 5.0 stands for
    // an old inverse, which a rebuild must discard because it no longer fits the matrix.
    SetFields(element,
              {{"__post_xscale", 2.0}, {"__matrix_dirty", true}, {"__matrix_inverse", 5.0}});
    const vnl::Value scaled = Update(element, model, 101, 50);
    EXPECT_EQ(M(scaled, 0), 2);
    EXPECT_TRUE(Field(element, "__matrix_inverse").IsUndefined());
    // By now the matrix has been rebuilt on both the fast path and the general one, and the marks
    // have survived them all.
    for (int32_t i : untouched) EXPECT_EQ(M(scaled, i), 100.0 + i) << i;
}

}  // namespace element_matrix_test
