// The model's answers about the laid-out text: its size (scaled by the fit
// scale), its pages, per page the text, line data, glyph data and glyph
// counts, and bounding boxes with padding (the whole model, a page, or the
// glyphs revealed so far). A page index is checked before any page is read;
// the text, line data and glyph data are handed out only when the element
// asked for them before the model was built.
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_model.h"
#include "textlib/font/ruzovazo_font.h"

// Answers queries by reading members of the model, which is self, or of one of its pages; the code
// here changes neither. Each query is a plain function in model_queries, which MODEL_QUERY wraps
// as a script function and SetModelQueryMethods puts on the class's statics under its script name.
// Per-page queries first turn an index into a page through CheckedPage, and those that hand out
// text, line or glyph data then ask Permitted. Both box queries end in PaddedBox, and the revealed
// box gets its grid by calling the model's own grid query.
VNL_VAR(__fit_scale);
VNL_VAR(__width);
VNL_VAR(__height);
VNL_VAR(__pages);
VNL_VAR(__pages_array);
VNL_VAR(__wrapped);
VNL_VAR(__text);
VNL_VAR(__glyph_grid);
VNL_VAR(__line_count);
VNL_VAR(__glyph_count);
VNL_VAR(__min_x);
VNL_VAR(__min_y);
VNL_VAR(__max_x);
VNL_VAR(__max_y);
VNL_VAR(__pad_bbox_l);
VNL_VAR(__pad_bbox_t);
VNL_VAR(__pad_bbox_r);
VNL_VAR(__pad_bbox_b);
VNL_VAR(__allow_text_getter);
VNL_VAR(__allow_line_data_getter);
VNL_VAR(__allow_glyph_data_getter);
VNL_VAR(__get_width);
VNL_VAR(__get_height);
VNL_VAR(__get_page_array);
VNL_VAR(__get_page_count);
VNL_VAR(__get_wrapped);
VNL_VAR(__get_text);
VNL_VAR(__get_line_data);
VNL_VAR(__get_glyph_data);
VNL_VAR(__get_glyph_data_grid);
VNL_VAR(__get_line_count);
VNL_VAR(__get_glyph_count);
VNL_VAR(__get_bbox);
VNL_VAR(__get_bbox_revealed);
VNL_VAR(left);
VNL_VAR(top);
VNL_VAR(right);
VNL_VAR(bottom);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_get_min);
VNL_FUNC(ds_grid_get_max);

namespace model_queries {

constexpr const char* kTextPermission =
    "Getting element text requires either:\n- Call `.allow_text_getter()` on the element\n- Set "
    "`RUZOVAZO_FORCE_TEXT_GETTER` to `true`";
constexpr const char* kLineDataPermission =
    "Getting line data requires either:\n- Call `.allow_line_data_getter()` on the element\n- Set "
    "`RUZOVAZO_FORCE_LINE_DATA_GETTER` to `true`";
constexpr const char* kGlyphDataPermission =
    "Getting glyph data requires either:\n- Call `.allow_glyph_data_getter()` on the element\n- "
    "Set "
    "`RUZOVAZO_FORCE_GLYPH_DATA_GETTER` to `true`";
// Depends on the same flag as the glyph data message; the separate wording lets the error name the
// bounding box call that the game made.
constexpr const char* kRevealedPermission =
    "Getting the revealed glyph bounding box requires either:\n- Call `.allow_glyph_data_getter()` "
    "on the "
    "element\n- Set `RUZOVAZO_FORCE_GLYPH_DATA_GETTER` to `true`";

// The page at `index` after the index check: below 0 and from the page
// count on stop with the library's error. The index is truncated for the
// read; what is no number fails the array read's own check.
vnl::Value CheckedPage(vnl::Frame& f, const vnl::Value& index) {
    // Held as a script value because RValue_Less compares two of them.
    const vnl::Value zero = 0;
    const vnl::Value pages = vnl::Get(f, vnl_var___pages);
    if (RValue_Less(index.Raw(), zero.Raw())) {
        textlib::Error(f, {"Page index ", index, " doesn't exist. Minimum page index is 0"});
        return vnl::Value();
    }
    // An index equal to the page count is refused too. With three pages, 0 to 2 pass, and 3 is
    // reported with a maximum of 2; with no pages, index 0 is reported with a maximum of -1.
    if (!RValue_Less(index.Raw(), pages.Raw())) {
        textlib::Error(
            f, {"Page index ", index, " doesn't exist. Maximum page index is ", pages.Real() - 1});
        return vnl::Value();
    }
    // The fraction is dropped only after both checks: with three pages 2.7 reads page 2, while
    // -0.5 has already been refused instead of becoming page 0.
    return vnl::Index(vnl::Get(f, vnl_var___pages_array), Real_TruncateToInt32(index.Real()));
}

// Reads the flag from the model and reports the message when it is off. Callers have to return at
// once on false, before they touch the data.
bool Permitted(vnl::Frame& f, const LinkRecord& permission, const char* message) {
    if (vnl::Get(f, permission).Bool()) return true;
    textlib::Error(f, {message});
    return false;
}

// Moves one edge outwards per padding; the model's flags choose which.
vnl::Value PaddedBox(vnl::Frame& f, double left, double top, double right, double bottom,
                     const vnl::Value& padLeft, const vnl::Value& padTop,
                     const vnl::Value& padRight, const vnl::Value& padBottom) {
    // The padding widens the box by the same amount either way, and the flag only picks the side.
    // For a box from 10 to 50 with a left padding of 4, the result is 6 to 50 with the flag on and
    // 10 to 54 with it off.
    if (vnl::Get(f, vnl_var___pad_bbox_l).Bool())
        left -= padLeft.Real();
    else
        right += padLeft.Real();
    // The same rule vertically, with y growing downwards: moving the top outwards means
    // subtracting.
    if (vnl::Get(f, vnl_var___pad_bbox_t).Bool())
        top -= padTop.Real();
    else
        bottom += padTop.Real();
    // Adds to what the left padding did. With both horizontal flags off, paddings of 4 and 6 turn
    // 10 to 50 into 4 to 54, which is still wider by their sum of 10.
    if (vnl::Get(f, vnl_var___pad_bbox_r).Bool())
        right += padRight.Real();
    else
        left -= padRight.Real();
    if (vnl::Get(f, vnl_var___pad_bbox_b).Bool())
        bottom += padBottom.Real();
    else
        top -= padBottom.Real();
    // A new struct for each call, so a caller may alter the box without touching the model.
    const vnl::Value box = vnl::Struct();
    vnl::SetMember(box, vnl_var_left, left);
    vnl::SetMember(box, vnl_var_top, top);
    vnl::SetMember(box, vnl_var_right, right);
    vnl::SetMember(box, vnl_var_bottom, bottom);
    return box;
}

}  // namespace model_queries

// Defines the script function for one query: it opens the scope, which gives access to self and
// the arguments, and passes the query's value to the script result. The query must already be
// declared in model_queries where the macro is used, and the same name forms the script function's
// name.
#define MODEL_QUERY(method)                                                                     \
    RValue* vnl_Script___ruzovazo_class_model___##method(                                       \
        CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {       \
        vnl::ScriptScope f("vnl_Script___ruzovazo_class_model___" #method, self, other, result, \
                           argc, argv);                                                         \
        f.Line(1);                                                                              \
        return f.Return(model_queries::method(f));                                              \
    }

namespace model_queries {

using namespace textlib;

// The stored width is the unscaled one: 200 at a fit scale of 0.5 is reported as 100. The box
// queries below apply no such scale, so their numbers can't be compared directly with this one.
vnl::Value get_width(vnl::ScriptScope& f) {
    return vnl::Get(f, vnl_var___fit_scale).Real() * vnl::Get(f, vnl_var___width).Real();
}
vnl::Value get_height(vnl::ScriptScope& f) {
    return vnl::Get(f, vnl_var___fit_scale).Real() * vnl::Get(f, vnl_var___height).Real();
}
vnl::Value get_page_array(vnl::ScriptScope& f) {
    return vnl::Get(f, vnl_var___pages_array);
}
// The same count that CheckedPage uses as its limit, so valid page indices end one below it.
vnl::Value get_page_count(vnl::ScriptScope& f) {
    return vnl::Get(f, vnl_var___pages);
}
vnl::Value get_wrapped(vnl::ScriptScope& f) {
    return vnl::Get(f, vnl_var___wrapped);
}

// The index is checked before the permission, so a call that fails on both counts reports the page
// index.
vnl::Value get_text(vnl::ScriptScope& f) {
    const vnl::Value page = CheckedPage(f, f.Arg(0));
    if (!Permitted(f, vnl_var___allow_text_getter, kTextPermission)) return vnl::Value();
    return vnl::Member(page, vnl_var___text);
}
// The page index is the second argument here; the first is handed to the page's own method without
// being checked in this function.
vnl::Value get_line_data(vnl::ScriptScope& f) {
    const vnl::Value page = CheckedPage(f, f.Arg(1));
    if (!Permitted(f, vnl_var___allow_line_data_getter, kLineDataPermission)) return vnl::Value();
    return CallOn(f, page, vnl_var___get_line_data, {f.Arg(0)});
}
// Takes its arguments in the same order as get_line_data, the glyph first and the page second.
vnl::Value get_glyph_data(vnl::ScriptScope& f) {
    const vnl::Value page = CheckedPage(f, f.Arg(1));
    if (!Permitted(f, vnl_var___allow_glyph_data_getter, kGlyphDataPermission)) return vnl::Value();
    return CallOn(f, page, vnl_var___get_glyph_data, {f.Arg(0)});
}
// Returns the page's own grid and not a copy made for the caller. The page's __flush destroys that
// grid and sets the member to undefined, so a result must not be used beyond a flush.
vnl::Value get_glyph_data_grid(vnl::ScriptScope& f) {
    const vnl::Value page = CheckedPage(f, f.Arg(0));
    if (!Permitted(f, vnl_var___allow_glyph_data_getter, kGlyphDataPermission)) return vnl::Value();
    return vnl::Member(page, vnl_var___glyph_grid);
}
// The two counts need no permission, only a valid page index.
vnl::Value get_line_count(vnl::ScriptScope& f) {
    return vnl::Member(CheckedPage(f, f.Arg(0)), vnl_var___line_count);
}
// The page's glyphs without its closing one.
vnl::Value get_glyph_count(vnl::ScriptScope& f) {
    // A stored count of 11 is returned as 10.
    return vnl::Member(CheckedPage(f, f.Arg(0)), vnl_var___glyph_count).Real() - 1;
}

// get_bbox(page, pad left, pad top, pad right, pad bottom): a page's box, or
// the model's for an undefined page.
vnl::Value get_bbox(vnl::ScriptScope& f) {
    // Model and page keep their extents under the same four member names, so the code below reads
    // either one without knowing which it has.
    vnl::Value from = SelfValue(f);
    if (!f.Arg(0).IsUndefined()) from = CheckedPage(f, f.Arg(0));
    return PaddedBox(
        f, vnl::Member(from, vnl_var___min_x).Real(), vnl::Member(from, vnl_var___min_y).Real(),
        vnl::Member(from, vnl_var___max_x).Real(), vnl::Member(from, vnl_var___max_y).Real(),
        f.Arg(1), f.Arg(2), f.Arg(3), f.Arg(4));
}

// get_bbox_revealed(page, start, end, pads...): the box of glyph positions
// start to end (counting from 1); before the first is revealed, a box of no
// width at the first glyph's left edge.
vnl::Value get_bbox_revealed(vnl::ScriptScope& f) {
    // Checked here first, although the grid query checks the same flag again, so that the error
    // speaks of the bounding box.
    if (!Permitted(f, vnl_var___allow_glyph_data_getter, kRevealedPermission)) return vnl::Value();
    // Goes through the model's method, which also checks the page index.
    const vnl::Value grid = CallOn(f, SelfValue(f), vnl_var___get_glyph_data_grid, {f.Arg(0)});
    // Positions count from 1 and grid columns from 0: a start of 1 and an end of 5 cover columns 0
    // to 4.
    const double first = f.Arg(1).Real() - 1;
    const double last = f.Arg(2).Real() - 1;
    // A column of the grid is one glyph; rows 1 to 4 hold its left, top, right and bottom edges.
    const auto cell = [&](double x, int32_t row) {
        return vnl::Call(f, vnl_fn_ds_grid_get, grid, x, row).Real();
    };
    double left, top, right, bottom;
    // An end of 0 gives -1 here, meaning nothing is revealed. The box then takes the first glyph's
    // top and bottom but no width; the paddings are still added to it afterwards.
    if (last < 0) {
        left = cell(0, 1);
        top = cell(0, 2);
        right = left;
        bottom = cell(0, 4);
    } else {
        // Searches a single row from the first to the last column. The minimum and maximum are
        // needed because the text may run over several lines, where a later glyph can lie further
        // left than the first one.
        const auto over = [&](const LinkRecord& fn, int32_t row) {
            return vnl::Call(f, fn, grid, first, row, last, row).Real();
        };
        left = over(vnl_fn_ds_grid_get_min, 1);
        top = over(vnl_fn_ds_grid_get_min, 2);
        right = over(vnl_fn_ds_grid_get_max, 3);
        bottom = over(vnl_fn_ds_grid_get_max, 4);
    }
    // The paddings begin at argument 3, after the page, start and end; in get_bbox they begin at
    // 1.
    return PaddedBox(f, left, top, right, bottom, f.Arg(3), f.Arg(4), f.Arg(5), f.Arg(6));
}

}  // namespace model_queries

// Used outside the namespace so that the script functions are global, under the names the table
// below refers to.
MODEL_QUERY(get_width)
MODEL_QUERY(get_height)
MODEL_QUERY(get_page_array)
MODEL_QUERY(get_page_count)
MODEL_QUERY(get_wrapped)
MODEL_QUERY(get_text)
MODEL_QUERY(get_line_data)
MODEL_QUERY(get_glyph_data)
MODEL_QUERY(get_glyph_data_grid)
MODEL_QUERY(get_line_count)
MODEL_QUERY(get_glyph_count)
MODEL_QUERY(get_bbox)
MODEL_QUERY(get_bbox_revealed)

void textlib::SetModelQueryMethods(vnl::Frame& f, const vnl::Value& statics) {
    // A new query needs its function, a MODEL_QUERY line and a row here. The row also matters
    // inside this unit: get_bbox_revealed finds __get_glyph_data_grid by name on the model, so
    // removing that row would break it.
    const struct {
        const LinkRecord* name;
        ScriptFunction function;
    } methods[] = {
        {&vnl_var___get_width, vnl_Script___ruzovazo_class_model___get_width},
        {&vnl_var___get_height, vnl_Script___ruzovazo_class_model___get_height},
        {&vnl_var___get_page_array, vnl_Script___ruzovazo_class_model___get_page_array},
        {&vnl_var___get_page_count, vnl_Script___ruzovazo_class_model___get_page_count},
        {&vnl_var___get_wrapped, vnl_Script___ruzovazo_class_model___get_wrapped},
        {&vnl_var___get_text, vnl_Script___ruzovazo_class_model___get_text},
        {&vnl_var___get_line_data, vnl_Script___ruzovazo_class_model___get_line_data},
        {&vnl_var___get_glyph_data, vnl_Script___ruzovazo_class_model___get_glyph_data},
        {&vnl_var___get_glyph_data_grid, vnl_Script___ruzovazo_class_model___get_glyph_data_grid},
        {&vnl_var___get_line_count, vnl_Script___ruzovazo_class_model___get_line_count},
        {&vnl_var___get_glyph_count, vnl_Script___ruzovazo_class_model___get_glyph_count},
        {&vnl_var___get_bbox, vnl_Script___ruzovazo_class_model___get_bbox},
        {&vnl_var___get_bbox_revealed, vnl_Script___ruzovazo_class_model___get_bbox_revealed},
    };
    for (const auto& method : methods)
        vnl::SetMember(statics, *method.name, vnl::Method(f, method.function, false));
}
