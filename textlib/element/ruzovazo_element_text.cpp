// The element's methods on what it says: `overwrite` (a new text, and
// perhaps a new unique id, moving the element to its new cache name),
// `template` (a bundle of settings given as functions, run with the
// element as self), `preprocessor` (the element's own text rewriter) and
// `get_events` (the typist events a page recorded at a character or line).
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_element_method.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_VAR(__text);
VNL_VAR(__unique_id);
VNL_VAR(__cache_name);
VNL_VAR(__flushed);
VNL_VAR(__model_cache_name_dirty);
VNL_VAR(__template);
VNL_VAR(__preprocessorFunc);
VNL_VAR(__page);
VNL_VAR(__pages_array);
VNL_VAR(__char_events);
VNL_VAR(__line_events);
VNL_VAR(__ecache_dict);
VNL_VAR(__ecache_array);
VNL_VAR(__ecache_name_array);
VNL_VAR(__get_model);
VNL_VAR(flush);
VNL_FUNC(array_copy);
VNL_FUNC(array_equals);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(array_create);
VNL_FUNC(is_array);
VNL_FUNC(is_struct);
VNL_FUNC(method);
VNL_FUNC(script_exists);
VNL_FUNC(string);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);
VNL_FUNC(weak_ref_alive);
VNL_FUNC(weak_ref_create);

namespace ruzovazo_element_text {

// The cache name of a text and id: "default:" without an id, else the id's
// text form and ":"; then the text by the runtime's +, which refuses a text
// that is no string.
vnl::Value CacheName(vnl::Frame& f, const vnl::Value& text, const vnl::Value& id) {
    vnl::Value prefix("default:");
    if (!id.IsUndefined()) {
        prefix = vnl::Call(f, vnl_fn_string, id);
        RValue_AddAssign(prefix.Raw(), vnl::Value(":").Raw());
    }
    return vnl::Value::Adopt(RValue_Add(prefix.Raw(), text.Raw()));
}

// Calls `function` with the element as self and no arguments.
void CallBound(vnl::Frame& f, const vnl::Value& element, const vnl::Value& function) {
    vnl::CallMethodArgs(f, vnl::Call(f, vnl_fn_method, element, function), {});
}

}  // namespace ruzovazo_element_text

// overwrite(text, [unique_id]): a new text (and id); when the cache name
// changes the element leaves its old name, becomes live again if it was
// flushed, flushes a live element that holds the new name, and takes it.
RUZOVAZO_ELEMENT_METHOD(overwrite) {
    using namespace ruzovazo_element_text;
    RUZOVAZO_METHOD_SCOPE(overwrite);
    const vnl::Value element = textlib::SelfValue(f);
    const vnl::Value text = f.Arg(0);
    f.Line(1);
    const vnl::Value id = f.Arg(1).IsUndefined() ? vnl::Get(f, vnl_var___unique_id) : f.Arg(1);
    f.Line(2);
    vnl::Set(f, vnl_var___text, text);
    vnl::Set(f, vnl_var___unique_id, id);
    f.Line(3);
    const vnl::Value name = CacheName(f, text, id);
    f.Line(4);
    if (RValue_Equal(name.Raw(), vnl::Get(f, vnl_var___cache_name).Raw())) return f.Return(element);

    f.Line(5);
    textlib::CallOn(f, element, vnl_var_flush);
    vnl::Set(f, vnl_var___flushed, false);
    vnl::Set(f, vnl_var___model_cache_name_dirty, true);
    vnl::Set(f, vnl_var___cache_name, name);
    f.Line(6);
    const vnl::Value weak =
        vnl::Call(f, vnl_fn_variable_struct_get, vnl::Get(f, vnl_var___ecache_dict), name);
    if (!weak.IsUndefined() && vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) {
        const vnl::Value holder = vnl::Call(f, vnl_fn_variable_struct_get, weak, "ref");
        if (!vnl::Member(holder, vnl_var___flushed).Bool()) {
            textlib::Trace(f,
                           {"Warning! Flushing element \"", name,
                            "\" due to cache name collision (try choosing a different unique ID)"});
            textlib::CallOn(f, holder, vnl_var_flush);
        }
    }
    f.Line(7);
    // Read afresh: the other element's flush ran in between.
    vnl::Call(f, vnl_fn_variable_struct_set, vnl::Get(f, vnl_var___ecache_dict), name,
              vnl::Call(f, vnl_fn_weak_ref_create, element));
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___ecache_array), element);
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___ecache_name_array), name);
    return f.Return(element);
}

// template(template, [execute_only_on_change = true]): runs one function,
// or each function of an array in order, with the element as self; with
// change detection a template equal to the last one runs nothing (an array
// is compared against the copy kept of it).
RUZOVAZO_ELEMENT_METHOD(template) {
    using namespace ruzovazo_element_text;
    RUZOVAZO_METHOD_SCOPE(template);
    const vnl::Value element = textlib::SelfValue(f);
    const vnl::Value given = f.Arg(0);
    f.Line(1);
    const bool onChange = f.Arg(1).IsUndefined() ? true : f.Arg(1).Bool();
    const vnl::Value stored = vnl::Get(f, vnl_var___template);
    f.Line(2);
    if (vnl::Call(f, vnl_fn_is_array, given).Bool()) {
        if (onChange && vnl::Call(f, vnl_fn_is_array, stored).Bool() &&
            vnl::Call(f, vnl_fn_array_equals, stored, given).Bool()) {
            return f.Return(element);
        }
        if (onChange) {
            const int32_t length = vnl::Call(f, vnl_fn_array_length, given).Int();
            const vnl::Value copy = vnl::Call(f, vnl_fn_array_create, length);
            vnl::Call(f, vnl_fn_array_copy, copy, 0, given, 0, length);
            vnl::Set(f, vnl_var___template, copy);
        } else {
            vnl::Set(f, vnl_var___template, given);
        }
        // The template functions may change the array under the walk: its
        // length is read again before every call.
        for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, given).Int(); ++i)
            CallBound(f, element, vnl::Index(given, i));
        return f.Return(element);
    }
    f.Line(3);
    if (onChange && !vnl::Call(f, vnl_fn_is_array, stored).Bool() &&
        RValue_Equal(stored.Raw(), given.Raw()))
        return f.Return(element);
    vnl::Set(f, vnl_var___template, given);
    CallBound(f, element, given);
    return f.Return(element);
}

// preprocessor(function): the element's own preprocessor, a global script
// function, or undefined for the library-wide default. It runs in the middle
// of a parse, so it must not format, measure, build or draw text itself
// (the scratch buffers and the generator state are in use; see the macros
// unit, system/ruzovazo_macros.cpp).
RUZOVAZO_ELEMENT_METHOD(preprocessor) {
    RUZOVAZO_METHOD_SCOPE(preprocessor);
    const vnl::Value element = textlib::SelfValue(f);
    const vnl::Value function = f.Arg(0);
    f.Line(1);
    if (RValue_Equal(function.Raw(), vnl::Get(f, vnl_var___preprocessorFunc).Raw()))
        return f.Return(element);
    f.Line(2);
    if (!function.IsUndefined() && !vnl::Call(f, vnl_fn_script_exists, function).Bool()) {
        textlib::Error(f, {"Preprocessor functions must be stored in scripts in global scope"});
        return f.Return();
    }
    f.Line(3);
    vnl::Set(f, vnl_var___model_cache_name_dirty, true);
    vnl::Set(f, vnl_var___preprocessorFunc, function);
    return f.Return(element);
}

// get_events(position, [page], [use_lines = false]): the events recorded at
// a character (or line) of a page: the page's own array, or a new empty
// array when there are none, so that one caller's push reaches no other.
RUZOVAZO_ELEMENT_METHOD(get_events) {
    RUZOVAZO_METHOD_SCOPE(get_events);
    const vnl::Value position = f.Arg(0);
    f.Line(1);
    const vnl::Value page = f.Arg(1).IsUndefined() ? vnl::Get(f, vnl_var___page) : f.Arg(1);
    const bool useLines = f.Arg(2).IsUndefined() ? false : f.Arg(2).Bool();
    f.Line(2);
    const vnl::Value model = textlib::CallOn(f, textlib::SelfValue(f), vnl_var___get_model, {true});
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) return f.Return(vnl::Array(f, {}));
    f.Line(3);
    // A page that is no number, or outside the pages, fails the array read.
    const vnl::Value record =
        vnl::Index(vnl::Member(model, vnl_var___pages_array), Real_TruncateToInt32(page.Real()));
    f.Line(4);
    const vnl::Value events =
        vnl::Member(record, useLines ? vnl_var___line_events : vnl_var___char_events);
    const vnl::Value entry = vnl::Call(f, vnl_fn_variable_struct_get, events, position);
    f.Line(5);
    return f.Return(vnl::Call(f, vnl_fn_is_array, entry).Bool() ? entry : vnl::Array(f, {}));
}
