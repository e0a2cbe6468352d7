// The built model's operations and queries: the submit that asks for the
// second draw only in Arabic or Thai text, freezing once, flush and reset
// and what each leaves; the size scaled by the fit scale, glyph counts
// without the closing glyph, the padding rule, the page-index and
// permission errors in their order, and the revealed-glyph boxes. Models
// are built from text through every step; a page's own methods are swapped
// for recorders where a test counts their calls.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/textlib/layout_test_support.h"

namespace model_operations_test {

// Calls the methods of built text models through textlib::CallOn and checks the values returned,
// the struct fields left behind and the messages raised. Tests overwrite fields of a finished
// model or page, so the expected numbers follow from values set here and not from measured text.
// Where page calls are counted, Record replaces a method on the existing pages, so it has to come
// after Build; RecordCall then appends to the global g_calls. That list is shared by the tests, so
// it is emptied in SetUp and again before a part that counts afresh.
VNL_FUNC(array_length);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_exists);
VNL_VAR(__submit);
VNL_VAR(__freeze);
VNL_VAR(__flush);
VNL_VAR(__reset);
VNL_VAR(__get_width);
VNL_VAR(__get_height);
VNL_VAR(__get_page_count);
VNL_VAR(__get_page_array);
VNL_VAR(__get_wrapped);
VNL_VAR(__get_text);
VNL_VAR(__get_line_data);
VNL_VAR(__get_glyph_data);
VNL_VAR(__get_glyph_data_grid);
VNL_VAR(__get_line_count);
VNL_VAR(__get_glyph_count);
VNL_VAR(__get_bbox);
VNL_VAR(__get_bbox_revealed);

using layout_test_support::Fields;
using layout_test_support::LayoutRun;
using layout_test_support::Wrap;

// Calls of the pages' swapped methods: the page and the first argument
// (-1 when absent).
struct PageCall {
    ZQObjectBase* page;
    double arg;
};
// In call order, so an index doubles as the position of the call. The object pointers are compared
// for identity and never followed.
std::vector<PageCall> g_calls;

// Stands in for a page method: self is the page it was called on, and the real work is not done.
// An absent argument becomes -1 so that it differs from an explicit false, which reads as 0.
RValue* RecordCall(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("model_operations_test_record", self, other, result, argc, argv);
    g_calls.push_back({f.SelfObject(), argc > 0 ? f.Arg(0).Real() : -1});
    return f.Return();
}

class ModelOperationsTest : public LayoutRun {
protected:
    void SetUp() override {
        LayoutRun::SetUp();
        g_calls.clear();
    }
    // Runs a model's method from a frame without self or other and passes its result on. The
    // arguments form an initializer list, so their number is fixed where the call is written.
    vnl::Value On(const vnl::Value& model, const LinkRecord& method,
                  std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("model_operations_test", nullptr, nullptr);
        return textlib::CallOn(f, model, method, args);
    }
    // The message of the error the call raises ("" when none).
    std::string Raised(const vnl::Value& model, const LinkRecord& method,
                       std::initializer_list<vnl::Value> args) {
        // The result of the call is dropped; the message is filled in by the handler alone, so a
        // call that succeeds leaves it empty.
        vnl::Frame f("model_operations_test", nullptr, nullptr);
        std::string message = "";
        vnl::Try([&] { textlib::CallOn(f, model, method, args); },
                 [&](const vnl::Value& error) {
                     message = vnl::Call(f, vnl_fn_variable_struct_get, error, "message").Text();
                 });
        return message;
    }
    // Reads the field anew on each call, because flush and reset change what the model holds. A
    // test that needs the former pages must take them beforehand.
    vnl::Value Pages(const vnl::Value& model) { return Field(model, "__pages_array"); }
    int32_t Length(const vnl::Value& array) { return Call(vnl_fn_array_length, {array}).Int(); }
    // Swaps method `name` of every page for the recorder.
    void Record(const vnl::Value& model, const char* name) {
        vnl::Frame f("model_operations_test", nullptr, nullptr);
        for (int32_t i = 0; i < Length(Pages(model)); ++i) {
            // The recorder is set on each page struct itself, so pages of other models keep their
            // own method.
            Set(vnl::Index(Pages(model), i), name, vnl::Method(f, RecordCall, false));
        }
    }
    // Three pages of one line each.
    vnl::Value ThreePages(Fields extra = {}) {
        // The text has three lines and each lands on its own page; tests that index pages 0 to 2
        // rely on this.
        Fields fields = Wrap(1000, 20);
        fields.insert(fields.end(), extra.begin(), extra.end());
        return Build("ab\ncd\nef", fields);
    }
    // The order is left, top, right, bottom, and the expected vectors must follow it.
    std::vector<double> Box(const vnl::Value& box) {
        return {Field(box, "left").Real(), Field(box, "top").Real(), Field(box, "right").Real(),
                Field(box, "bottom").Real()};
    }
};

TEST_F(ModelOperationsTest, SubmitAsksForTheSecondDrawOnlyInArabicOrThaiText) {
    // The second draw needs both a script flag and the caller's request. With arabic true and {0,
    // true} the page receives 1; with both flags true but {0, false} it receives 0. The last row
    // leaves the request out, which counts as false.
    const struct {
        bool arabic, thai;
        std::vector<vnl::Value> args;
        double secondDraw;
    } cases[] = {
        {false, false, {0, true}, 0}, {true, false, {0, true}, 1}, {false, true, {0, true}, 1},
        {true, true, {0, false}, 0},  {true, false, {0}, 0},
    };
    for (const auto& c : cases) {
        const vnl::Value model = Build("ab");
        // The text is plain Latin, so the flags are set by hand to test submit apart from script
        // detection.
        Set(model, "__has_arabic", c.arabic);
        Set(model, "__has_thai", c.thai);
        // A chosen frame number shows that __last_drawn is taken from this counter when the model
        // is submitted.
        Set(State(), "__frames", 7);
        Record(model, "__submit");
        g_calls.clear();
        vnl::Frame f("model_operations_test", nullptr, nullptr);
        // The one-argument call is kept apart so that the second argument is really absent, not
        // passed as some value.
        if (c.args.size() == 1)
            textlib::CallOn(f, model, vnl_var___submit, {c.args[0]});
        else
            textlib::CallOn(f, model, vnl_var___submit, {c.args[0], c.args[1]});
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].page, vnl::Index(Pages(model), 0).Object());
        // The recorder would give -1 for a missing argument, so the 0 expected in the last row
        // also shows that the model passes the page an explicit false.
        EXPECT_EQ(g_calls[0].arg, c.secondDraw) << c.arabic << c.thai << c.args.size();
        EXPECT_EQ(Field(model, "__last_drawn").Real(), 7);
    }
    // A flushed model draws nothing and keeps its last frame drawn.
    const vnl::Value model = Build("ab");
    On(model, vnl_var___flush);
    const double last = Field(model, "__last_drawn").Real();
    // Moved past the stored frame, so that an update of __last_drawn would be noticed.
    Set(State(), "__frames", last + 5);
    g_calls.clear();
    // The flush has left no page 0, so submit must return before it reads the array. On has no
    // error handler of its own.
    On(model, vnl_var___submit, {0, true});
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Field(model, "__last_drawn").Real(), last);
    // A page that does not exist fails the array read.
    EXPECT_NE(Raised(Build("ab"), vnl_var___submit, {3}), "");
}

TEST_F(ModelOperationsTest, FreezeFreezesEveryPageOnce) {
    const vnl::Value model = ThreePages();
    ASSERT_EQ(Field(model, "__pages").Real(), 3);
    Record(model, "__freeze");
    On(model, vnl_var___freeze);
    On(model, vnl_var___freeze);
    // Three pages and two freezes: without the check for an already frozen model there would be
    // six calls.
    ASSERT_EQ(g_calls.size(), 3u);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_calls[size_t(i)].page, vnl::Index(Pages(model), i).Object());
    EXPECT_TRUE(Field(model, "__frozen").Bool());
}

TEST_F(ModelOperationsTest, FlushEmptiesTheModelAndLeavesTheCacheOnce) {
    const vnl::Value model = ThreePages();
    // Taken before the flush and indexed after it to identify the former pages, so flush must give
    // the model another array and not shorten this one.
    const vnl::Value pages = Pages(model);
    // These three fields get values unlike a new model's, so that the checks below can tell what
    // the reset restores from what it leaves alone.
    Set(model, "__fit_scale", 0.5);
    Set(model, "__wrapped", true);
    Set(model, "__has_arabic", true);
    Record(model, "__flush");
    const vnl::Value cache = Field(Field(System(), "__cache_state"), "__mcache_dict");
    const std::string key = Field(model, "__cache_name").Text();
    // The entry has to be there first, or its absence after the flush would prove nothing.
    ASSERT_TRUE(Call(vnl_fn_variable_struct_exists, {cache, key}).Bool());

    On(model, vnl_var___flush);
    EXPECT_TRUE(Field(model, "__flushed").Bool());
    EXPECT_EQ(Field(model, "__pages").Real(), 0);
    EXPECT_EQ(Length(Pages(model)), 0);
    ASSERT_EQ(g_calls.size(), 3u) << "every former page flushed";
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(g_calls[size_t(i)].page, vnl::Index(pages, i).Object());
    EXPECT_FALSE(Call(vnl_fn_variable_struct_exists, {cache, key}).Bool());
    // What the reset leaves and what it restores.
    EXPECT_EQ(Field(model, "__fit_scale").Real(), 1);
    EXPECT_TRUE(Field(model, "__valign").IsUndefined());
    for (const char* zero : {"__width", "__height", "__min_x", "__min_y", "__max_x", "__max_y"}) {
        EXPECT_EQ(Field(model, zero).Real(), 0) << zero;
    }
    // Both were set to true above and stay so: the reset restores sizes, bounds and fit scale but
    // not what was learned about the text.
    EXPECT_TRUE(Field(model, "__wrapped").Bool());
    EXPECT_TRUE(Field(model, "__has_arabic").Bool());

    g_calls.clear();
    On(model, vnl_var___flush);
    EXPECT_TRUE(g_calls.empty()) << "a second flush does nothing";
}

// The pages' own flush runs here, unlike in the flush test, and is seen through the emptied buffer
// array. The page is fetched first because the model drops it. Unlike a flush, a reset leaves
// __flushed false and the cache entry in place.
TEST_F(ModelOperationsTest, ResetFlushesThePagesButKeepsTheModelInTheCache) {
    const vnl::Value model = ThreePages();
    const vnl::Value page = vnl::Index(Pages(model), 0);
    On(model, vnl_var___reset);
    EXPECT_EQ(Length(Field(page, "__vertex_buffer_array")), 0) << "the page's buffers are gone";
    EXPECT_EQ(Length(Pages(model)), 0);
    EXPECT_FALSE(Field(model, "__flushed").Bool());
    const vnl::Value cache = Field(Field(System(), "__cache_state"), "__mcache_dict");
    EXPECT_TRUE(Call(vnl_fn_variable_struct_exists, {cache, Field(model, "__cache_name")}).Bool());
}

TEST_F(ModelOperationsTest, SizesAndCounts) {
    const vnl::Value model = ThreePages();
    Set(model, "__width", 200);
    Set(model, "__height", 60);
    // Stored sizes are unscaled and the getters multiply: 200 * 0.5 gives 100 and 60 * 0.5 gives
    // 30.
    Set(model, "__fit_scale", 0.5);
    EXPECT_EQ(On(model, vnl_var___get_width).Real(), 100);
    EXPECT_EQ(On(model, vnl_var___get_height).Real(), 30);
    EXPECT_EQ(On(model, vnl_var___get_page_count).Real(), 3);
    // The caller gets the model's own array, not a copy, so changing it changes the model.
    EXPECT_EQ(On(model, vnl_var___get_page_array).Object(), Pages(model).Object())
        << "the array itself";
    // The lines come from newlines in the text, which do not count as wrapping.
    EXPECT_FALSE(On(model, vnl_var___get_wrapped).Bool());
    const vnl::Value page = vnl::Index(Pages(model), 1);
    // The stored count includes the closing glyph, so 10 is reported as 9.
    Set(page, "__glyph_count", 10);
    EXPECT_EQ(On(model, vnl_var___get_glyph_count, {1}).Real(), 9);
    EXPECT_EQ(On(model, vnl_var___get_line_count, {1}).Real(), Field(page, "__line_count").Real());
    // 1.7 becomes page 1, whose count was set above; rounding would pick page 2, which was left as
    // built.
    EXPECT_EQ(On(model, vnl_var___get_glyph_count, {1.7}).Real(), 9) << "the index truncated";
}

// For the text, line and glyph getters the page index is checked before the permission: page 5 of
// a model without permissions raises the index message, and the permission message appears only
// for a page that exists. The revealed box works the other way round, so page 5 raises its
// permission message.
TEST_F(ModelOperationsTest, PageIndexAndPermissionErrorsComeInTheirOrder) {
    const std::string minimum = "Page index -1 doesn't exist. Minimum page index is 0";
    const std::string maximum = "Page index 2 doesn't exist. Maximum page index is 1";
    const std::string text =
        "Getting element text requires either:\n- Call `.allow_text_getter()` on the element\n"
        "- Set `RUZOVAZO_FORCE_TEXT_GETTER` to `true`";
    const std::string lines =
        "Getting line data requires either:\n- Call `.allow_line_data_getter()` on the "
        "element\n- Set `RUZOVAZO_FORCE_LINE_DATA_GETTER` to `true`";
    const std::string glyphs =
        "Getting glyph data requires either:\n- Call `.allow_glyph_data_getter()` on the "
        "element\n- Set `RUZOVAZO_FORCE_GLYPH_DATA_GETTER` to `true`";
    const std::string revealed =
        "Getting the revealed glyph bounding box requires either:\n- Call "
        "`.allow_glyph_data_getter()` on the element\n- Set "
        "`RUZOVAZO_FORCE_GLYPH_DATA_GETTER` to `true`";
    const vnl::Value model = Build("ab\ncd", Wrap(1000, 20));  // two pages, no permissions
    ASSERT_EQ(Field(model, "__pages").Real(), 2);
    // The page index is the first argument of the text, grid, count and box methods but the second
    // of line and glyph data, so {0, 2} there means item 0 of page 2. With two pages the highest
    // index is 1.
    const struct {
        const LinkRecord* method;
        std::vector<vnl::Value> args;
        std::string message;
    } cases[] = {
        {&vnl_var___get_text, {0}, text},
        {&vnl_var___get_text, {5}, "Page index 5 doesn't exist. Maximum page index is 1"},
        {&vnl_var___get_text, {-1}, minimum},
        {&vnl_var___get_line_data, {0, 0}, lines},
        {&vnl_var___get_line_data, {0, 2}, maximum},
        {&vnl_var___get_glyph_data, {0, 0}, glyphs},
        {&vnl_var___get_glyph_data, {0, -1}, minimum},
        {&vnl_var___get_glyph_data_grid, {0}, glyphs},
        {&vnl_var___get_line_count, {2}, maximum},
        {&vnl_var___get_glyph_count, {-1}, minimum},
        {&vnl_var___get_bbox, {-1, 0, 0, 0, 0}, minimum},
        {&vnl_var___get_bbox, {2, 0, 0, 0, 0}, maximum},
        {&vnl_var___get_bbox_revealed, {5, 0, 1, 0, 0, 0, 0}, revealed},
    };
    for (const auto& c : cases) {
        vnl::Frame f("model_operations_test", nullptr, nullptr);
        std::string message;
        const auto args = c.args;
        vnl::Try(
            [&] {
                // Spells out each argument count the table uses. The default branch reads seven
                // elements, so a row with a new count needs its own case.
                switch (args.size()) {
                    case 1:
                        textlib::CallOn(f, model, *c.method, {args[0]});
                        break;
                    case 2:
                        textlib::CallOn(f, model, *c.method, {args[0], args[1]});
                        break;
                    case 5:
                        textlib::CallOn(f, model, *c.method,
                                        {args[0], args[1], args[2], args[3], args[4]});
                        break;
                    default:
                        textlib::CallOn(
                            f, model, *c.method,
                            {args[0], args[1], args[2], args[3], args[4], args[5], args[6]});
                }
            },
            [&](const vnl::Value& error) {
                message = vnl::Call(f, vnl_fn_variable_struct_get, error, "message").Text();
            });
        // A search within the message, so text around the expected part is accepted. If nothing
        // was raised the message is empty and the search fails.
        EXPECT_NE(message.find(c.message), std::string::npos)
            << "expected: " << c.message << "\nraised: " << message;
    }
    // With the permissions the same calls answer.
    const vnl::Value open = Build("ab\ncd", [] {
        // The same layout fields as above, so the pages match and only the permissions differ.
        Fields fields = Wrap(1000, 20);
        fields.push_back({"__allow_text_getter", true});
        fields.push_back({"__allow_line_data_getter", true});
        fields.push_back({"__allow_glyph_data_getter", true});
        return fields;
    }());
    EXPECT_EQ(On(open, vnl_var___get_text, {1}).Text(), "cd");
    EXPECT_FALSE(On(open, vnl_var___get_glyph_data_grid, {0}).IsUndefined());
    // Glyph 1 of page 0, the second letter of "ab"; both indices count from 0.
    EXPECT_EQ(Field(On(open, vnl_var___get_glyph_data, {1, 0}), "unicode").Real(), 'b');
    EXPECT_FALSE(On(open, vnl_var___get_line_data, {0, 1}).IsUndefined());
}

// Each padding widens the box, and its flag decides at which edge. A left padding of 5 moves the
// right edge from 110 to 115 without __pad_bbox_l and the left edge from 10 to 5 with it. Top,
// right and bottom follow the same pattern: unflagged, the opposite edge moves; flagged, the edge
// of that name.
TEST_F(ModelOperationsTest, EachPaddingMovesOneEdgeOutwardsAsItsFlagSays) {
    const vnl::Value model = Build("ab");
    Set(model, "__min_x", 10);
    Set(model, "__min_y", 20);
    Set(model, "__max_x", 110);
    Set(model, "__max_y", 220);
    const struct {
        const char* flag;  // set true; the others false
        std::vector<double> pads;
        std::vector<double> box;
    } cases[] = {
        {nullptr, {0, 0, 0, 0}, {10, 20, 110, 220}},
        {nullptr, {5, 0, 0, 0}, {10, 20, 115, 220}},
        {"__pad_bbox_l", {5, 0, 0, 0}, {5, 20, 110, 220}},
        {nullptr, {0, 5, 0, 0}, {10, 20, 110, 225}},
        {"__pad_bbox_t", {0, 5, 0, 0}, {10, 15, 110, 220}},
        {nullptr, {0, 0, 5, 0}, {5, 20, 110, 220}},
        {"__pad_bbox_r", {0, 0, 5, 0}, {10, 20, 115, 220}},
        {nullptr, {0, 0, 0, 5}, {10, 15, 110, 220}},
        {"__pad_bbox_b", {0, 0, 0, 5}, {10, 20, 110, 225}},
    };
    for (const auto& c : cases) {
        for (const char* flag : {"__pad_bbox_l", "__pad_bbox_t", "__pad_bbox_r", "__pad_bbox_b"}) {
            // All four flags are written for each case because the model is reused. The null check
            // comes first, since a std::string must not be made from a null pointer.
            Set(model, flag, c.flag != nullptr && std::string(c.flag) == flag);
        }
        // An undefined page index selects the model's own bounds; the paddings follow as left,
        // top, right, bottom.
        const vnl::Value box = On(model, vnl_var___get_bbox,
                                  {vnl::Value(), c.pads[0], c.pads[1], c.pads[2], c.pads[3]});
        EXPECT_EQ(Box(box), c.box) << (c.flag ? c.flag : "no flag");
    }
    // A page's own bounds.
    const vnl::Value page = vnl::Index(Pages(model), 0);
    // Bounds unlike the model's show that page index 0 reads the page. With all flags set and
    // paddings of 1, the box 1, 2, 3, 4 becomes 0, 1, 4, 5.
    Set(page, "__min_x", 1);
    Set(page, "__min_y", 2);
    Set(page, "__max_x", 3);
    Set(page, "__max_y", 4);
    for (const char* flag : {"__pad_bbox_l", "__pad_bbox_t", "__pad_bbox_r", "__pad_bbox_b"})
        Set(model, flag, true);
    EXPECT_EQ(Box(On(model, vnl_var___get_bbox, {0, 1, 1, 1, 1})),
              (std::vector<double>{0, 1, 4, 5}));
}

TEST_F(ModelOperationsTest, RevealedBoxesSpanTheRevealedGlyphs) {
    // The permission is needed twice, for reading the grid and for the revealed box.
    const vnl::Value model = Build("abcd", {{"__allow_glyph_data_getter", true}});
    const vnl::Value grid = On(model, vnl_var___get_glyph_data_grid, {0});
    ASSERT_FALSE(grid.IsUndefined());
    // Reads the glyph grid with one column per glyph. In the rows used here, 1 is the left edge, 2
    // the top, 3 the right and 4 the bottom.
    const auto cell = [&](int32_t x, int32_t row) {
        vnl::Frame f("model_operations_test", nullptr, nullptr);
        return vnl::Call(f, layout_test_support::vnl_fn_ds_grid_get, grid, x, row).Real();
    };
    // Nothing revealed: no width, at the first glyph's left edge.
    EXPECT_EQ(Box(On(model, vnl_var___get_bbox_revealed, {0, 1, 0, 0, 0, 0, 0})),
              (std::vector<double>{cell(0, 1), cell(0, 2), cell(0, 1), cell(0, 4)}));
    // Left comes from the first glyph and right from the third, while top and bottom are the
    // extremes over all three, as glyphs may differ in height.
    const std::vector<double> three = {cell(0, 1), std::min({cell(0, 2), cell(1, 2), cell(2, 2)}),
                                       cell(2, 3), std::max({cell(0, 4), cell(1, 4), cell(2, 4)})};
    // Start and end count from 1 and both are included, so 1 to 3 covers grid columns 0 to 2. An
    // end of 0 lies before the start and gave the box without width above.
    EXPECT_EQ(Box(On(model, vnl_var___get_bbox_revealed, {0, 1, 3, 0, 0, 0, 0})), three);
    EXPECT_EQ(Box(On(model, vnl_var___get_bbox_revealed, {0, 0, 3, 0, 0, 0, 0})), three)
        << "start 0 counts from 1";
    // The fourth glyph reaches further right, so a box that wrongly took in all four would not
    // have matched.
    EXPECT_LT(cell(2, 3), cell(3, 3));
}

}  // namespace model_operations_test
