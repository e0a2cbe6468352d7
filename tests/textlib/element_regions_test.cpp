// The element's regions on the fixture's run (null device): hit tests
// against a stand-in page's region boxes (edges inside, the later region
// winning, the gap beside a shorter line), the cached inverse matrix (a new
// position rebuilds it, a later world matrix alone is not seen), the
// highlight's setters, the answers without a model, and a region of a real
// model.
#include <string>

#include "runner/core/value_ops.h"
#include "tests/textlib/element_test_support.h"

namespace element_regions_test {

VNL_FUNC(array_push);
VNL_FUNC(matrix_build);
VNL_FUNC(matrix_build_identity);
VNL_FUNC(matrix_set);

constexpr int32_t kMatrixWorld = 2;

// Most tests build regions by hand from plain structs, so the hits follow from known boxes. Only
// the last one takes its regions from real text.
class ElementRegionsTest : public element_test_support::ElementRun {
protected:
    // One test moves the world matrix, which is not part of any element. Put back here, it cannot
    // shift the hit tests that run afterwards, even if that test fails.
    void TearDown() override {
        Call(vnl_fn_matrix_set, {kMatrixWorld, Call(vnl_fn_matrix_build_identity)});
        ElementRun::TearDown();
    }
    // Two opposite corners in the model's own coordinates. A point on either edge counts as
    // inside.
    vnl::Value Box(double x1, double y1, double x2, double y2) {
        const vnl::Value box = vnl::Struct();
        SetFields(box, {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}});
        return box;
    }
    vnl::Value Region(const char* name, std::initializer_list<vnl::Value> boxes, double start,
                      double end) {
        vnl::Frame f("element_regions_test", nullptr, nullptr);
        // A region has a list of boxes because its text may run over several lines, with one box
        // for each.
        const vnl::Value region = vnl::Struct();
        SetFields(region, {{"name", name},
                           {"bbox_array", vnl::Array(f, boxes)},
                           {"start_glyph", start},
                           {"end_glyph", end}});
        return region;
    }
    // An element whose model is a stand-in with one page of these regions.
    vnl::Value WithRegions(std::initializer_list<vnl::Value> regions) {
        vnl::Frame f("element_regions_test", nullptr, nullptr);
        const vnl::Value element = New("stand-in");
        const vnl::Value page = vnl::Struct();
        SetField(page, "__region_array", vnl::Array(f, regions));
        // The element finds its regions through the current page of the model, so a single page at
        // index 0 is enough.
        UseModel(element, StandInModel(200, 100, {{"__pages_array", vnl::Array(f, {page})}}));
        return element;
    }
    // The element's position comes first and the point to test second, both in the same space.
    vnl::Value Detect(const vnl::Value& element, double ex, double ey, double px, double py) {
        return On(element, "region_detect", {ex, ey, px, py});
    }
    std::string Name(const vnl::Value& value) {
        // Gives a miss a printable form for the tables. A region really named "undefined" could
        // not be told from a miss.
        return value.IsUndefined() ? "undefined" : value.Text();
    }
};

TEST_F(ElementRegionsTest, APointHitsTheLastRegionWhoseBoxHoldsItEdgesIncluded) {
    const vnl::Value element = WithRegions({
        Region("a", {Box(0, 0, 10, 10)}, 0, 1),
        Region("b", {Box(5, 5, 20, 20)}, 2, 3),
        // Two lines, the second shorter.
        Region("two", {Box(0, 30, 100, 40), Box(0, 40, 30, 50)}, 4, 9),
    });
    // Boxes a and b overlap from 5 to 10 on both axes, so (7, 7) and (10, 10) give the later b,
    // while (10, 0) lies in a alone. The point (50, 45) is beside the shorter second line, which
    // ends at x 30.
    const struct {
        double x, y;
        const char* name;
    } cases[] = {
        {0, 0, "a"},
        {10, 0, "a"},
        {4, 4, "a"},
        {7, 7, "b"},
        {10, 10, "b"},
        {20, 20, "b"},
        {20.01, 20, "undefined"},
        {-0.01, 0, "undefined"},
        {50, 35, "two"},
        {25, 45, "two"},
        {50, 45, "undefined"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Name(Detect(element, 0, 0, c.x, c.y)), c.name) << c.x << "," << c.y;
}

TEST_F(ElementRegionsTest, TheInverseIsKeptUntilTheElementMatrixIsRebuilt) {
    const vnl::Value element = WithRegions({Region("a", {Box(0, 0, 10, 10)}, 0, 1)});
    // This first hit test works out the inverse and keeps it in the element.
    EXPECT_EQ(Name(Detect(element, 0, 0, 1, 1)), "a");
    EXPECT_FALSE(Field(element, "__matrix_inverse").IsUndefined());
    // A new position rebuilds the element matrix and the inverse.
    EXPECT_EQ(Name(Detect(element, 100, 0, 1, 1)), "undefined");
    EXPECT_EQ(Name(Detect(element, 100, 0, 101, 1)), "a");
    // A world matrix set afterwards is not seen while the element is unchanged.
    Call(vnl_fn_matrix_set,
         {kMatrixWorld, Call(vnl_fn_matrix_build, {1000, 0, 0, 0, 0, 0, 1, 1, 1})});
    // The world has moved by 1000, but the element's matrix is still current, so the old inverse
    // answers: 101 hits and 1101 does not.
    EXPECT_EQ(Name(Detect(element, 100, 0, 101, 1)), "a");
    EXPECT_EQ(Name(Detect(element, 100, 0, 1101, 1)), "undefined");
    // Once the position changes the new world matrix takes part.
    EXPECT_EQ(Name(Detect(element, 0, 0, 1001, 1)), "a");
}

TEST_F(ElementRegionsTest, TheHighlightIsSetReadAndCleared) {
    // Two regions share the name "b". Setting it active takes the first, with glyphs 2 to 5, and
    // not the one from 7 to 8.
    const vnl::Value element =
        WithRegions({Region("a", {Box(0, 0, 10, 10)}, 0, 1), Region("b", {Box(0, 0, 10, 10)}, 2, 5),
                     Region("b", {Box(0, 0, 10, 10)}, 7, 8)});
    // This setter returns undefined and not the element, so unlike region_clear it cannot be
    // chained.
    EXPECT_EQ(On(element, "region_set_active", {"b", 255.0, 0.5}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(On(element, "region_get_active").Text(), "b");
    const struct {
        const char* field;
        double value;
    } set[] = {{"__region_glyph_start", 2},
               {"__region_glyph_end", 5},
               {"__region_colour", 255},
               {"__region_blend", 0.5}};
    for (const auto& c : set) EXPECT_EQ(Field(element, c.field).Real(), c.value) << c.field;

    EXPECT_EQ(On(element, "region_clear").Object(), element.Object());
    EXPECT_TRUE(On(element, "region_get_active").IsUndefined());
    for (const auto& c : set) EXPECT_EQ(Field(element, c.field).Real(), 0) << c.field;

    // The element is made self here, because the call goes straight to the method so that the
    // error can be caught.
    vnl::Frame f("element_regions_test", reinterpret_cast<CInstance*>(element.Object()), nullptr);
    std::string message;
    vnl::Try(
        [&] {
            vnl::CallMethodArgs(f, Field(element, "region_set_active"), {"nope", 0.0, 0.0});
        },
        [&](const vnl::Value& error) { message = Field(error, "message").Text(); });
    // With a model present, an unknown name is an error and not a silent miss.
    EXPECT_NE(message.find("Region \"nope\" not found"), std::string::npos) << message;
}

TEST_F(ElementRegionsTest, WithoutAModelNothingIsFoundAndEmptyAnswersAreFresh) {
    const vnl::Value element = New("");
    // Written straight into the fields as the remains of an earlier highlight, since empty text
    // cannot set one by name.
    SetFields(element,
              {{"__region_active", "old"}, {"__region_glyph_end", 4.0}, {"__region_blend", 1.0}});
    EXPECT_TRUE(Detect(element, 0, 0, 0, 0).IsUndefined());
    EXPECT_TRUE(On(element, "region_set_active", {"a", 1.0, 1.0}).IsUndefined());
    EXPECT_EQ(Field(element, "__region_active").Text(), "old")
        << "a name without a model changes nothing";
    // An undefined name means clear and needs no region to be looked up, so it works without a
    // model too.
    On(element, "region_set_active", {vnl::Value(), 1.0, 1.0});
    EXPECT_TRUE(Field(element, "__region_active").IsUndefined())
        << "no name clears even without a model";
    EXPECT_EQ(Field(element, "__region_glyph_end").Real(), 0);
    EXPECT_EQ(Field(element, "__region_blend").Real(), 0);

    const vnl::Value first = On(element, "region_get_bboxes");
    ASSERT_EQ(Length(first), 0);
    // Changes the array that was handed out. If the element returned one shared empty array, the
    // next call would find the 42 in it.
    Call(vnl_fn_array_push, {first, 42.0});
    EXPECT_EQ(Length(On(element, "region_get_bboxes")), 0) << "one caller's push reaches no other";

    // A page without regions: nothing found, and the page's own array.
    const vnl::Value bare = WithRegions({});
    EXPECT_TRUE(Detect(bare, 0, 0, 0, 0).IsUndefined());
    EXPECT_EQ(On(bare, "region_get_bboxes").Object(), On(bare, "region_get_bboxes").Object());
}

TEST_F(ElementRegionsTest, ARegionTagOfARealTextIsFoundWhereItsGlyphsLie) {
    const vnl::Value element = Call(vnl_self_vnl_Script_ruzovazo, {"[region,r]Hi[/region] there"});
    // Nothing has built the model yet, so this getter has to do it.
    const vnl::Value regions = On(element, "region_get_bboxes");
    ASSERT_EQ(Length(regions), 1);
    const vnl::Value region = vnl::Index(regions, 0);
    EXPECT_EQ(Field(region, "name").Text(), "r");
    // Glyphs count from 0 and the end is included, so the two letters of "Hi" are 0 and 1.
    EXPECT_EQ(Field(region, "start_glyph").Real(), 0);
    EXPECT_EQ(Field(region, "end_glyph").Real(), 1);
    const vnl::Value box = vnl::Index(Field(region, "bbox_array"), 0);
    const double x1 = Field(box, "x1").Real(), y1 = Field(box, "y1").Real();
    const double x2 = Field(box, "x2").Real(), y2 = Field(box, "y2").Real();
    // A box without any extent would make the midpoint test below meaningless, so the test stops
    // here if it finds one.
    ASSERT_LT(x1, x2);
    ASSERT_LT(y1, y2);
    // The box is relative to the element, so its midpoint is moved by the position (50, 60) before
    // the test.
    EXPECT_EQ(Name(Detect(element, 50, 60, 50 + (x1 + x2) / 2, 60 + (y1 + y2) / 2)), "r");
    // A point 15 to the right of the box is level with the text but past the tagged part.
    EXPECT_EQ(Name(Detect(element, 50, 60, 50 + x2 + 15, 60 + (y1 + y2) / 2)), "undefined");
}

}  // namespace element_regions_test
