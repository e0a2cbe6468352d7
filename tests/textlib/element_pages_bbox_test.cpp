// The element's pages and layout data and its bounding boxes on the
// fixture's run: page clamping with its warnings and no building, the
// getters' answers without a model and the model's errors passed through;
// the box of a stand-in model's 100 x 20 layout box moved, turned and
// scaled, computed once between changes, empty text, the revealed box
// without a reveal, and the debug outline leaving the draw colour.
#include <string>
#include <vector>

#include "tests/textlib/element_test_support.h"

namespace element_pages_bbox_test {

VNL_FUNC(draw_get_colour);
VNL_FUNC(draw_set_colour);
VNL_FUNC(string);

using element_test_support::ElementRun;

// The frame that the library puts around its error messages, version included, for tests that
// compare a message as a whole.
std::string Raised(const std::string& message) {
    return std::string(" \nZeroruru Zavuri ") + textlib::kVersion + ":\n" + message + "\n ";
}

int g_bboxCalls = 0;

// The stand-in model's layout box: left 0, top 0, right 99, bottom 19.
RValue* StandInBox(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                   RValue** argv) {
    // Answers in place of the model's own __get_bbox. The edges are inclusive, so the width is 99
    // - 0 + 1 = 100 and the height 19 - 0 + 1 = 20.
    vnl::ScriptScope f("element_pages_bbox_test::StandInBox", self, other, result, argc, argv);
    ++g_bboxCalls;
    const vnl::Value box = vnl::Struct();
    for (const auto& [name, value] : {std::pair<const char*, double>{"left", 0},
                                      {"top", 0},
                                      {"right", 99},
                                      {"bottom", 19}}) {
        vnl::Frame g("element_pages_bbox_test", nullptr, nullptr);
        vnl::Call(g, element_test_support::vnl_fn_variable_struct_set, box, name, value);
    }
    return f.Return(box);
}

// Page tests use real text built by the generator, while box tests use a model whose box is fixed,
// so their numbers do not depend on a font.
class ElementPagesTest : public ElementRun {
protected:
    std::string Caught(const vnl::Value& element, const char* method,
                       std::initializer_list<vnl::Value> args) {
        // Stays empty if the method raises nothing, so a test can compare with "" to tell whether
        // there was an error at all.
        std::string message;
        // The element is made self for the call, as the method is called from outside the
        // element's own code.
        vnl::Frame f("element_pages_bbox_test", reinterpret_cast<CInstance*>(element.Object()),
                     nullptr);
        vnl::Try([&] { vnl::CallMethodArgs(f, Field(element, method), args); },
                 [&](const vnl::Value& caught) { message = Field(caught, "message").Text(); });
        return message;
    }
    // Three pages of one line each.
    vnl::Value ThreePages() {
        // A wrap height of 20 leaves room for one line on a page, so the three lines become pages
        // 0, 1 and 2.
        const vnl::Value element = New("ab\ncd\nef");
        On(element, "wrap", {1000.0, 20.0});
        return element;
    }
    std::vector<std::string> Warnings() {
        // Lines are grouped by kind and not by time: warnings about a page that is too big come
        // before those about a negative one. An index into the result follows that order.
        std::vector<std::string> lines = LogLines("RedoveruVA: Warning! Page");
        for (const std::string& line : LogLines("RedoveruVA: Warning! Cannot set"))
            lines.push_back(line);
        return lines;
    }
    size_t PageWarnings() { return Warnings().size(); }
    // Gives the values in the order of the names asked for, so a whole box can be compared with
    // one list.
    std::vector<double> Numbers(const vnl::Value& record, std::vector<const char*> names) {
        std::vector<double> out;
        for (const char* name : names) out.push_back(Field(record, name).Real());
        return out;
    }
    // A fresh element on the stand-in model of the 100 x 20 box.
    vnl::Value Boxed() {
        const vnl::Value element = New("Boxed");
        vnl::Frame f("element_pages_bbox_test", nullptr, nullptr);
        const vnl::Value model =
            StandInModel(100, 20, {{"__get_bbox", vnl::Method(f, StandInBox, false)}});
        UseModel(element, model);
        return element;
    }
};

TEST_F(ElementPagesTest, PageIsClampedWithWarningsAndNeverBuilds) {
    const vnl::Value fresh = ThreePages();
    // The setter returns the element itself, so calls can be chained.
    EXPECT_EQ(On(fresh, "page", {2.0}).Object(), fresh.Object());
    EXPECT_EQ(On(fresh, "get_page").Real(), 0) << "no model yet: page 0, silently";
    EXPECT_EQ(PageWarnings(), 0u);
    EXPECT_TRUE(Field(fresh, "__model").IsUndefined()) << "page builds nothing";

    const vnl::Value element = ThreePages();
    // The limit for clamping is known only once a model exists, so it has to be built before page
    // can correct a number.
    ASSERT_EQ(On(element, "get_page_count").Real(), 3) << "the getter builds the model";
    EXPECT_FALSE(On(element, "on_last_page").Bool());
    // Lowered after the model is built, so that the checks which follow start from a known state.
    SetField(element, "__bbox_dirty", false);
    // With three pages the last index is 3 - 1 = 2, so 5 becomes 2 and one warning is logged.
    On(element, "page", {5.0});
    EXPECT_EQ(On(element, "get_page").Real(), 2);
    EXPECT_TRUE(On(element, "on_last_page").Bool());
    ASSERT_EQ(PageWarnings(), 1u);
    EXPECT_EQ(Warnings()[0],
              "RedoveruVA: Warning! Page 5 is too big. Valid pages are from 0 to 2 (pages are "
              "0-indexed)");
    On(element, "page", {-1.0});
    EXPECT_EQ(On(element, "get_page").Real(), 0);
    ASSERT_EQ(PageWarnings(), 2u);
    EXPECT_EQ(Warnings()[1],
              "RedoveruVA: Warning! Cannot set a text element's page to less than 0");
    // A move from page 0 to page 1 must mark the box, since another page can have another size.
    // Setting page 1 again changes nothing and leaves the flag down.
    SetField(element, "__bbox_dirty", false);
    On(element, "page", {1.0});
    EXPECT_EQ(On(element, "get_page").Real(), 1);
    EXPECT_TRUE(Field(element, "__bbox_dirty").Bool());
    SetField(element, "__bbox_dirty", false);
    On(element, "page", {1.0});
    EXPECT_FALSE(Field(element, "__bbox_dirty").Bool()) << "same page again";
    // The two valid calls added no warnings to the earlier two.
    EXPECT_EQ(PageWarnings(), 2u);
}

TEST_F(ElementPagesTest, GettersAnswerNeutrallyWithoutAModelAndPassTheModelsErrorsThrough) {
    // Empty text never gets a model, so every getter here has to answer by itself.
    const vnl::Value empty = New("");
    EXPECT_EQ(On(empty, "get_page_count").Real(), 0);
    EXPECT_TRUE(On(empty, "on_last_page").Bool());
    EXPECT_FALSE(On(empty, "get_wrapped").Bool());
    EXPECT_EQ(On(empty, "get_text").Text(), "") << "no permission check";
    EXPECT_TRUE(On(empty, "get_line_data", {0.0}).IsUndefined());
    EXPECT_TRUE(On(empty, "get_glyph_data", {0.0}).IsUndefined());
    EXPECT_EQ(On(empty, "get_glyph_count").Real(), 0);
    EXPECT_EQ(On(empty, "get_line_count").Real(), 0);
    // This getter raises whether or not there is a model, and the message names its replacement.
    EXPECT_EQ(Caught(empty, "get_pages", {}),
              Raised(".get_pages() has been replaced by .get_page_count()"));

    const vnl::Value single = New("ab");
    EXPECT_EQ(On(single, "get_line_count").Real(), 1) << "built on demand";
    EXPECT_TRUE(On(single, "on_last_page").Bool());
    EXPECT_EQ(On(single, "get_glyph_count").Real(), 2);
    // The element passes the call on, and the model refuses it because the element never asked for
    // text access.
    EXPECT_NE(Caught(single, "get_text", {}), "") << "text access not allowed";
    EXPECT_NE(Caught(single, "get_line_data", {0.0}), "") << "line data not allowed";
    EXPECT_NE(Caught(single, "get_glyph_data", {0.0}), "") << "glyph data not allowed";
    // Only a part of the message is compared, so the text around it may vary.
    EXPECT_NE(Caught(single, "get_line_count", {3.0}).find("Page index 3 doesn't exist"),
              std::string::npos);

    const vnl::Value allowed = ThreePages();
    // Both permissions are given before the first getter that builds the model.
    On(allowed, "allow_text_getter");
    On(allowed, "allow_line_data_getter");
    ASSERT_EQ(On(allowed, "get_page_count").Real(), 3);
    On(allowed, "page", {1.0});
    EXPECT_EQ(On(allowed, "get_text").Text(), On(allowed, "get_text", {1.0}).Text())
        << "the current page by default";
    // Page 0 holds "ab" and page 1 holds "cd", so equal texts would mean that the page argument
    // was ignored.
    EXPECT_NE(On(allowed, "get_text", {0.0}).Text(), On(allowed, "get_text").Text());
    const vnl::Value line = On(allowed, "get_line_data", {0.0});
    EXPECT_GE(Field(line, "glyph_count").Real(), 2) << "the page's one line";
}

TEST_F(ElementPagesTest, TheBoxMovesTurnsAndScalesAboutTheOrigin) {
    const vnl::Value plain = Boxed();
    EXPECT_EQ(On(plain, "get_width").Real(), 100);
    EXPECT_EQ(On(plain, "get_height").Real(), 20);
    const std::vector<const char*> names = {"x",  "y",  "left", "top", "right", "bottom",
                                            "width", "height", "x0", "y0", "x1", "y1",
                                            "x2", "y2", "x3", "y3"};
    // At (10, 20) the right edge is 10 + 99 = 109 and the bottom 20 + 19 = 39. The corners run top
    // left, top right, bottom left, bottom right.
    EXPECT_EQ(Numbers(On(plain, "get_bbox", {10.0, 20.0}), names),
              (std::vector<double>{10, 20, 10, 20, 109, 39, 100, 20, 10, 20, 109, 20, 10, 39, 109,
                                   39}));

    const vnl::Value moved = Boxed();
    // The origin is taken off the position: the left edge is 0 - 50 = -50, and drawn at x 50 the
    // right edge is 50 - 50 + 99 = 99.
    On(moved, "origin", {50.0, 10.0});
    EXPECT_EQ(On(moved, "get_left").Real(), -50);
    EXPECT_EQ(On(moved, "get_top").Real(), -10);
    EXPECT_EQ(On(moved, "get_right", {50.0}).Real(), 99);

    const vnl::Value turned = Boxed();
    // A quarter turn takes (x, y) to (y, -x), so the top right corner (99, 0) lands on (0, -99)
    // and the bottom right (99, 19) on (19, -99).
    On(turned, "transform", {1.0, 1.0, 90.0});
    const std::vector<double> corners =
        Numbers(On(turned, "get_bbox"), {"x0", "y0", "x1", "y1", "x2", "y2", "x3", "y3"});
    const double expected[] = {0, 0, 0, -99, 19, 0, 19, -99};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(corners[i], expected[i], 1e-9) << i;
    // The edges are the least and greatest of the turned corners, so width and height change
    // places: 19 - 0 + 1 = 20 and 0 + 99 + 1 = 100.
    const std::vector<double> edges = Numbers(
        On(turned, "get_bbox"), {"left", "top", "right", "bottom", "width", "height"});
    const double expectedEdges[] = {0, -99, 19, 0, 20, 100};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(edges[i], expectedEdges[i], 1e-9) << i;
    EXPECT_EQ(On(turned, "get_width").Real(), 100) << "untransformed";

    const vnl::Value wide = Boxed();
    On(wide, "transform", {2.0, 1.0});
    // The corners are scaled and the inclusive 1 is added afterwards: 2 * 99 + 1 = 199, not 200.
    EXPECT_NEAR(Field(On(wide, "get_bbox"), "width").Real(), 199, 1e-9);
}

TEST_F(ElementPagesTest, TheBoxIsComputedOnceBetweenChanges) {
    const vnl::Value element = Boxed();
    g_bboxCalls = 0;
    On(element, "get_left");
    // Another position does not ask the model again, so the kept box must be independent of where
    // the element is drawn.
    On(element, "get_bbox", {3.0, 4.0});
    EXPECT_EQ(g_bboxCalls, 1);
    On(element, "origin", {1.0, 1.0});
    On(element, "get_top");
    EXPECT_EQ(g_bboxCalls, 2);
}

TEST_F(ElementPagesTest, EmptyTextAndTheRevealedBoxWithoutAReveal) {
    const vnl::Value empty = New("");
    // All corners fall on the position itself. Inclusive edges still give a size of 5 - 5 + 1 = 1,
    // so an empty element is never 0 wide.
    EXPECT_EQ(Numbers(On(empty, "get_bbox", {5.0, 7.0}),
                      {"left", "right", "top", "bottom", "width", "height", "x0", "y0", "x3",
                       "y3"}),
              (std::vector<double>{5, 5, 7, 7, 1, 1, 5, 7, 5, 7}));
    EXPECT_EQ(On(empty, "get_width").Real(), 1);
    EXPECT_EQ(On(empty, "get_height").Real(), 1);
    // With a reveal set, get_bbox_revealed makes its own box and no longer passes on the one from
    // get_bbox. The missing x field shows which of the two came back.
    SetField(empty, "__tw_reveal", 3.0);
    const vnl::Value revealed = On(empty, "get_bbox_revealed", {5.0, 7.0});
    EXPECT_FALSE(HasField(revealed, "x"));
    EXPECT_EQ(Numbers(revealed, {"left", "top", "right", "bottom", "width", "height"}),
              (std::vector<double>{5, 7, 5, 7, 1, 1}));

    const vnl::Value element = Boxed();
    const vnl::Value full = On(element, "get_bbox", {10.0, 20.0});
    const vnl::Value same = On(element, "get_bbox_revealed", {10.0, 20.0});
    // Comparing the text forms covers all the fields of both boxes at once.
    EXPECT_EQ(Call(vnl_fn_string, {same}).Text(), Call(vnl_fn_string, {full}).Text());
}

TEST_F(ElementPagesTest, DebugOutlineRestoresTheDrawColour) {
    const vnl::Value element = New("Outlined");
    // The draw colour is shared by everything that draws, so an outline that left its own colour
    // behind would tint whatever is drawn next.
    Call(vnl_fn_draw_set_colour, {65280.0});
    EXPECT_EQ(On(element, "debug_draw_bbox", {10.0, 10.0}).Object(), element.Object());
    EXPECT_EQ(Call(vnl_fn_draw_get_colour).Real(), 65280);
}

}  // namespace element_pages_bbox_test
