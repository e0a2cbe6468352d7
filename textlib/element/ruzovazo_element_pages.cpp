// The element's page choice and the layout data read through it: the page
// count, whether the text wrapped, a page's text, line and glyph records
// and counts. Each getter builds the model when it is missing and answers
// its neutral value when there is none (empty text, a flushed element);
// `page` never builds.
#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_element_method.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

// Answers page and layout queries by fetching the model through __get_model on each call and
// passing the question on to it. The element itself holds only the selected page, __page, which
// also serves as the default for the getters that take an optional page. Selecting a page depends
// on a model that already exists, so a getter that builds one, such as get_page_count, has to run
// first if a page other than 0 is to stick. A changed selection marks the bounding box dirty.
VNL_VAR(__page);
VNL_VAR(__bbox_dirty);
VNL_VAR(__get_model);
VNL_VAR(__get_page_count);
VNL_VAR(__get_wrapped);
VNL_VAR(__get_text);
VNL_VAR(__get_line_data);
VNL_VAR(__get_glyph_data);
VNL_VAR(__get_glyph_count);
VNL_VAR(__get_line_count);
VNL_VAR(get_page);
VNL_VAR(get_page_count);
VNL_FUNC(is_struct);

namespace {

// The element's model, built when allowed; undefined when there is none.
vnl::Value Model(vnl::Frame& f, bool build) {
    // With build false this can still find a live model in the cache, including one made for
    // another element with the same key.
    const vnl::Value model =
        textlib::CallOn(f, textlib::SelfValue(f), vnl_var___get_model, {build});
    // Anything but a struct becomes undefined, so callers need just one test.
    return vnl::Call(f, vnl_fn_is_struct, model).Bool() ? model : vnl::Value();
}

// Only an omitted page falls back to the selected one; an explicit 0 means the first page. The
// number goes on to the model unclamped.
vnl::Value PageOr(vnl::Frame& f, const vnl::Value& page) {
    return page.IsUndefined() ? vnl::Get(f, vnl_var___page) : page;
}

}  // namespace

// page(number): selects the page drawn and measured, clamped to the
// model's pages with a warning; without a model the page is 0.
RUZOVAZO_ELEMENT_METHOD(page) {
    RUZOVAZO_METHOD_SCOPE(page);
    const vnl::Value wanted = f.Arg(0);
    f.Line(1);
    // Taken first, so the result can be compared once clamping is done.
    const vnl::Value before = vnl::Get(f, vnl_var___page);
    f.Line(2);
    const vnl::Value model = Model(f, false);
    f.Line(3);
    if (model.IsUndefined()) {
        vnl::Set(f, vnl_var___page, 0.0);
    } else {
        // Pages count from 0: with 3 pages the last is 2, so page(5) stores 2 and page(-1) stores
        // 0, each with a warning.
        const vnl::Value last = vnl::Value::Adopt(
            RValue_SubInt(textlib::CallOn(f, model, vnl_var___get_page_count).Raw(), 1));
        if (RValue_LessInt(wanted.Raw(), 0)) {
            textlib::Trace(f, {"Warning! Cannot set a text element's page to less than 0"});
            vnl::Set(f, vnl_var___page, 0.0);
        } else if (RValue_Greater(wanted.Raw(), last.Raw())) {
            vnl::Set(f, vnl_var___page, last);
            textlib::Trace(f, {"Warning! Page ", wanted, " is too big. Valid pages are from 0 to ",
                               last, " (pages are 0-indexed)"});
        } else {
            vnl::Set(f, vnl_var___page, wanted);
        }
    }
    f.Line(4);
    // Compares the stored page, not the requested one: page(5) while already on page 2 of 3 leaves
    // the box cached.
    if (RValue_NotEqual(vnl::Get(f, vnl_var___page).Raw(), before.Raw()))
        vnl::Set(f, vnl_var___bbox_dirty, true);
    return f.Return(textlib::SelfValue(f));
}

// Answers the stored number without building a model or checking it against the page count.
RUZOVAZO_ELEMENT_METHOD(get_page) {
    RUZOVAZO_METHOD_SCOPE(get_page);
    return f.Return(vnl::Get(f, vnl_var___page));
}

RUZOVAZO_ELEMENT_METHOD(get_pages) {
    RUZOVAZO_METHOD_SCOPE(get_pages);
    textlib::Error(f, {".get_pages() has been replaced by .get_page_count()"});
    return f.Return();
}

// The first call after a layout change may build the whole model.
RUZOVAZO_ELEMENT_METHOD(get_page_count) {
    RUZOVAZO_METHOD_SCOPE(get_page_count);
    const vnl::Value model = Model(f, true);
    if (model.IsUndefined()) return f.Return(0.0);
    return f.Return(textlib::CallOn(f, model, vnl_var___get_page_count));
}

RUZOVAZO_ELEMENT_METHOD(on_last_page) {
    RUZOVAZO_METHOD_SCOPE(on_last_page);
    const vnl::Value element = textlib::SelfValue(f);
    // The count comes first because it may build the model, which runs game code that could change
    // the page; the page is read after that.
    const vnl::Value count = textlib::CallOn(f, element, vnl_var_get_page_count);
    const vnl::Value page = textlib::CallOn(f, element, vnl_var_get_page);
    const vnl::Value last = vnl::Value::Adopt(RValue_SubInt(count.Raw(), 1));
    // At or beyond the last page counts as last, which covers a page left over from a longer text.
    // Without a model the count is 0 and last is -1, so page 0 answers true.
    return f.Return(RValue_GreaterEqual(page.Raw(), last.Raw()));
}

RUZOVAZO_ELEMENT_METHOD(get_wrapped) {
    RUZOVAZO_METHOD_SCOPE(get_wrapped);
    const vnl::Value model = Model(f, true);
    if (model.IsUndefined()) return f.Return(false);
    return f.Return(textlib::CallOn(f, model, vnl_var___get_wrapped));
}

RUZOVAZO_ELEMENT_METHOD(get_text) {
    RUZOVAZO_METHOD_SCOPE(get_text);
    // The page is settled before the model is fetched, so game code run by a build cannot change
    // which page this call asks for.
    const vnl::Value page = PageOr(f, f.Arg(0));
    const vnl::Value model = Model(f, true);
    if (model.IsUndefined()) return f.Return("");
    return f.Return(textlib::CallOn(f, model, vnl_var___get_text, {page}));
}

RUZOVAZO_ELEMENT_METHOD(get_line_data) {
    RUZOVAZO_METHOD_SCOPE(get_line_data);
    const vnl::Value line = f.Arg(0);
    const vnl::Value page = PageOr(f, f.Arg(1));
    const vnl::Value model = Model(f, true);
    // Undefined, not an empty record, so callers test the result before reading its fields.
    if (model.IsUndefined()) return f.Return();
    return f.Return(textlib::CallOn(f, model, vnl_var___get_line_data, {line, page}));
}

RUZOVAZO_ELEMENT_METHOD(get_glyph_data) {
    RUZOVAZO_METHOD_SCOPE(get_glyph_data);
    const vnl::Value glyph = f.Arg(0);
    const vnl::Value page = PageOr(f, f.Arg(1));
    const vnl::Value model = Model(f, true);
    // As with line records, there is no glyph to describe without a model, and the answer is
    // undefined.
    if (model.IsUndefined()) return f.Return();
    return f.Return(textlib::CallOn(f, model, vnl_var___get_glyph_data, {glyph, page}));
}

RUZOVAZO_ELEMENT_METHOD(get_glyph_count) {
    RUZOVAZO_METHOD_SCOPE(get_glyph_count);
    const vnl::Value page = PageOr(f, f.Arg(0));
    const vnl::Value model = Model(f, true);
    // A count of 0 lets a loop over the glyphs end before it asks for a record.
    if (model.IsUndefined()) return f.Return(0.0);
    return f.Return(textlib::CallOn(f, model, vnl_var___get_glyph_count, {page}));
}

RUZOVAZO_ELEMENT_METHOD(get_line_count) {
    RUZOVAZO_METHOD_SCOPE(get_line_count);
    const vnl::Value page = PageOr(f, f.Arg(0));
    const vnl::Value model = Model(f, true);
    // The count is for one page, not the whole text, so line numbers for get_line_data go with the
    // same page.
    if (model.IsUndefined()) return f.Return(0.0);
    return f.Return(textlib::CallOn(f, model, vnl_var___get_line_count, {page}));
}
