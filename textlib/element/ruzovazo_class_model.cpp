// __ruzovazo_class_model: the laid-out, drawable form of a text element.
// Construction enters the model in the model cache (a weak reference under
// its cache key, the key appended to the cache's name list), flushes a live
// model that the key still names, resets and seeds the one generator state
// and runs the generator's eleven steps in their fixed order, each with the
// model as self. The class members are set on the first construction.
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_model.h"
#include "textlib/layout/ruzovazo_generator.h"

VNL_GLOBAL(__ruzovazo_class_model);
VNL_VAR(__ruzovazo_state);
VNL_VAR(__state);
VNL_VAR(__cache_state);
VNL_VAR(__mcache_dict);
VNL_VAR(__mcache_name_array);
VNL_VAR(__generator_state);
VNL_VAR(_generator_state);
VNL_VAR(__frames);
VNL_VAR(__flush);
VNL_VAR(__submit);
VNL_VAR(__freeze);
VNL_VAR(__reset);
VNL_VAR(__new_page);
VNL_VAR(__finalize_vertex_buffers);
VNL_VAR(__Reset);
VNL_VAR(__element);
VNL_VAR(__overall_bidi);
VNL_VAR(__bidi_hint);
VNL_VAR(__cache_name);
VNL_VAR(__last_drawn);
VNL_VAR(__frozen);
VNL_VAR(__flushed);
VNL_VAR(__allow_text_getter);
VNL_VAR(__allow_glyph_data_getter);
VNL_VAR(__allow_line_data_getter);
VNL_VAR(__pages);
VNL_VAR(__pages_array);
VNL_VAR(__width);
VNL_VAR(__height);
VNL_VAR(__min_x);
VNL_VAR(__min_y);
VNL_VAR(__max_x);
VNL_VAR(__max_y);
VNL_VAR(__valign);
VNL_VAR(__fit_scale);
VNL_VAR(__wrapped);
VNL_VAR(__pad_bbox_l);
VNL_VAR(__pad_bbox_t);
VNL_VAR(__pad_bbox_r);
VNL_VAR(__pad_bbox_b);
VNL_VAR(__has_r2l);
VNL_VAR(__has_arabic);
VNL_VAR(__has_thai);
VNL_VAR(__has_hebrew);
VNL_VAR(__has_devanagari);
VNL_VAR(__has_animation);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);
VNL_FUNC(variable_struct_remove);
VNL_FUNC(weak_ref_create);
VNL_FUNC(weak_ref_alive);

namespace {

// The model cache's entry for a key: the model a live weak reference names
// (undefined when the entry is absent or its model was collected).
vnl::Value CachedModel(vnl::Frame& f, const vnl::Value& cache, const vnl::Value& key) {
    const vnl::Value weak = vnl::Call(f, vnl_fn_variable_struct_get, cache, key);
    if (weak.IsUndefined() || !vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) return vnl::Value();
    return vnl::Call(f, vnl_fn_variable_struct_get, weak, "ref");
}

// The page count as a loop bound: the count truncated, never past the
// pages the array holds.
int32_t PageCount(vnl::Frame& f) {
    const double pages = vnl::Get(f, vnl_var___pages).Real();
    const int32_t held = vnl::Call(f, vnl_fn_array_length, vnl::Get(f, vnl_var___pages_array)).Int();
    if (!(pages > 0)) return 0;
    return pages >= double(held) ? held : int32_t(pages);
}

}  // namespace

// static __submit(page, double_draw): draws one page, unless the model is
// flushed. The second draw (the fill again over its neighbours' outlines)
// is asked for only in Arabic or Thai text and only when the caller draws a
// distance-field outline or shadow.
RValue* vnl_Script___ruzovazo_class_model___submit(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_model___submit", self, other, result, argc, argv);
    f.Line(1);
    if (vnl::Get(f, vnl_var___flushed).Bool()) return f.Return();
    f.Line(2);
    vnl::Set(f, vnl_var___last_drawn, vnl::Member(vnl::Get(f, vnl_var___ruzovazo_state), vnl_var___frames));
    f.Line(3);
    const vnl::Value page =
        vnl::Index(vnl::Get(f, vnl_var___pages_array), Real_TruncateToInt32(f.Arg(0).Real()));
    f.Line(4);
    const bool secondDraw =
        (vnl::Get(f, vnl_var___has_arabic).Bool() || vnl::Get(f, vnl_var___has_thai).Bool()) && f.Arg(1).Bool();
    textlib::CallOn(f, page, vnl_var___submit, {secondDraw});
    return f.Return();
}

// static __freeze(): freezes every page's buffers, once.
RValue* vnl_Script___ruzovazo_class_model___freeze(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_model___freeze", self, other, result, argc, argv);
    f.Line(1);
    if (vnl::Get(f, vnl_var___frozen).Bool()) return f.Return();
    f.Line(2);
    const vnl::Value pages = vnl::Get(f, vnl_var___pages_array);
    const int32_t count = PageCount(f);
    for (int32_t i = 0; i < count; ++i) textlib::CallOn(f, vnl::Index(pages, i), vnl_var___freeze);
    f.Line(3);
    vnl::Set(f, vnl_var___frozen, true);
    return f.Return();
}

// static __reset(): flushes every page and empties the model; the flags,
// permissions and cache entry stay.
RValue* vnl_Script___ruzovazo_class_model___reset(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_model___reset", self, other, result, argc, argv);
    f.Line(1);
    const vnl::Value pages = vnl::Get(f, vnl_var___pages_array);
    const int32_t count = PageCount(f);
    for (int32_t i = 0; i < count; ++i) textlib::CallOn(f, vnl::Index(pages, i), vnl_var___flush);
    f.Line(2);
    for (const LinkRecord* zero : {&vnl_var___pages, &vnl_var___width, &vnl_var___height, &vnl_var___min_x,
                                   &vnl_var___min_y, &vnl_var___max_x, &vnl_var___max_y}) {
        vnl::Set(f, *zero, 0);
    }
    vnl::Set(f, vnl_var___valign, vnl::Value());
    vnl::Set(f, vnl_var___fit_scale, 1);
    vnl::Set(f, vnl_var___pages_array, vnl::Array(f, {}));
    return f.Return();
}

// static __flush(): releases the model for good: its pages are flushed, it
// leaves the model cache and is marked flushed (a second call does nothing).
RValue* vnl_Script___ruzovazo_class_model___flush(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_model___flush", self, other, result, argc, argv);
    if (vnl::Get(f, vnl_var___flushed).Bool()) return f.Return();
    f.Line(1);
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var___reset);
    f.Line(2);
    vnl::Call(f, vnl_fn_variable_struct_remove, vnl::Get(f, vnl_var___mcache_dict), vnl::Get(f, vnl_var___cache_name));
    f.Line(3);
    vnl::Set(f, vnl_var___flushed, true);
    return f.Return();
}

// static __new_page(): a new page appended to the model's pages.
RValue* vnl_Script___ruzovazo_class_model___new_page(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                     RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_model___new_page", self, other, result, argc, argv);
    f.Line(1);
    const vnl::Value page = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_page);
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___pages_array), page);
    vnl::Set(f, vnl_var___pages, vnl::Get(f, vnl_var___pages).Real() + 1);
    return f.Return(page);
}

// static __finalize_vertex_buffers(freeze): every page's own, in page order.
RValue* vnl_Script___ruzovazo_class_model___finalize_vertex_buffers(CInstance* self, CInstance* other,
                                                                    RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_model___finalize_vertex_buffers", self, other, result, argc, argv);
    const vnl::Value freeze = f.Arg(0);
    const vnl::Value pages = vnl::Get(f, vnl_var___pages_array);
    // The length is read again each time round: a page's finalising never
    // adds pages, but the walk must not run past the array if it did not.
    for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, pages).Int(); ++i) {
        f.Line(2);
        textlib::CallOn(f, vnl::Index(pages, i), vnl_var___finalize_vertex_buffers, {freeze});
    }
    return f.Return();
}

// function __ruzovazo_class_model(element, cache_name) constructor.
RValue* vnl_Script___ruzovazo_class_model(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                          RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_model", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_model);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_model);
    if (!vnl::HasMember(statics, vnl_var___ruzovazo_state)) {
        const vnl::Value system = textlib::System(f);
        const vnl::Value cache = vnl::Member(system, vnl_var___cache_state);
        vnl::SetMember(statics, vnl_var___ruzovazo_state, vnl::Member(system, vnl_var___state));
        vnl::SetMember(statics, vnl_var___mcache_dict, vnl::Member(cache, vnl_var___mcache_dict));
        vnl::SetMember(statics, vnl_var___mcache_name_array, vnl::Member(cache, vnl_var___mcache_name_array));
        const struct {
            const LinkRecord* name;
            ScriptFunction function;
        } methods[] = {
            {&vnl_var___submit, vnl_Script___ruzovazo_class_model___submit},
            {&vnl_var___freeze, vnl_Script___ruzovazo_class_model___freeze},
            {&vnl_var___flush, vnl_Script___ruzovazo_class_model___flush},
            {&vnl_var___reset, vnl_Script___ruzovazo_class_model___reset},
        };
        for (const auto& method : methods) vnl::SetMember(statics, *method.name, vnl::Method(f, method.function, false));
        textlib::SetModelQueryMethods(f, statics);
        vnl::SetMember(statics, vnl_var___new_page, vnl::Method(f, vnl_Script___ruzovazo_class_model___new_page, false));
        vnl::SetMember(statics, vnl_var___finalize_vertex_buffers,
                       vnl::Method(f, vnl_Script___ruzovazo_class_model___finalize_vertex_buffers, false));
        vnl::SetMember(statics, vnl_var__generator_state, vnl::Member(system, vnl_var___generator_state));
    }
    const vnl::Value element = f.Arg(0);
    const vnl::Value model = textlib::SelfValue(f);

    f.Line(2);
    const vnl::Value key = f.Arg(1);
    vnl::Set(f, vnl_var___cache_name, key);

    // A live model that the key still names is built over: say so and flush
    // it; a collected or flushed one is replaced without a word.
    f.Line(3);
    const vnl::Value cache = vnl::Get(f, vnl_var___mcache_dict);
    const vnl::Value old = CachedModel(f, cache, key);
    if (old.Object() != nullptr && !vnl::Member(old, vnl_var___flushed).Bool()) {
        textlib::Trace(f, {"Warning! Rebuilding model \"", key, "\""});
        textlib::CallOn(f, old, vnl_var___flush);
    }

    f.Line(4);
    vnl::Call(f, vnl_fn_variable_struct_set, cache, key, vnl::Call(f, vnl_fn_weak_ref_create, model));
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___mcache_name_array), key);

    f.Line(5);
    vnl::Set(f, vnl_var___last_drawn, vnl::Member(vnl::Get(f, vnl_var___ruzovazo_state), vnl_var___frames));
    vnl::Set(f, vnl_var___frozen, vnl::Value());
    vnl::Set(f, vnl_var___flushed, false);
    vnl::Set(f, vnl_var___allow_text_getter, vnl::Member(element, vnl_var___allow_text_getter));
    vnl::Set(f, vnl_var___allow_glyph_data_getter, vnl::Member(element, vnl_var___allow_glyph_data_getter));
    vnl::Set(f, vnl_var___allow_line_data_getter, vnl::Member(element, vnl_var___allow_line_data_getter));
    for (const LinkRecord* zero : {&vnl_var___pages, &vnl_var___width, &vnl_var___height, &vnl_var___min_x,
                                   &vnl_var___min_y, &vnl_var___max_x, &vnl_var___max_y}) {
        vnl::Set(f, *zero, 0);
    }
    vnl::Set(f, vnl_var___valign, vnl::Value());
    vnl::Set(f, vnl_var___fit_scale, 1);
    vnl::Set(f, vnl_var___wrapped, false);
    for (const LinkRecord* flag : {&vnl_var___pad_bbox_l, &vnl_var___pad_bbox_t, &vnl_var___pad_bbox_r,
                                   &vnl_var___pad_bbox_b, &vnl_var___has_r2l, &vnl_var___has_arabic,
                                   &vnl_var___has_thai, &vnl_var___has_hebrew, &vnl_var___has_devanagari,
                                   &vnl_var___has_animation}) {
        vnl::Set(f, *flag, false);
    }
    vnl::Set(f, vnl_var___pages_array, vnl::Array(f, {}));

    f.Line(6);
    const vnl::Value state = vnl::Get(f, vnl_var__generator_state);
    vnl::With(f, state, [&] {
        textlib::CallOn(f, state, vnl_var___Reset);
        vnl::Set(f, vnl_var___element, element);
        vnl::Set(f, vnl_var___overall_bidi, vnl::Member(element, vnl_var___bidi_hint));
    });

    const LinkRecord* const steps[] = {
        &vnl_self_vnl_Script___ruzovazo_gen_1_model_limits_and_bezier_curves,
        &vnl_self_vnl_Script___ruzovazo_gen_2_parser,
        &vnl_self_vnl_Script___ruzovazo_gen_3_devanagari,
        &vnl_self_vnl_Script___ruzovazo_gen_4_build_words,
        &vnl_self_vnl_Script___ruzovazo_gen_5_finalize_bidi,
        &vnl_self_vnl_Script___ruzovazo_gen_6_build_lines,
        &vnl_self_vnl_Script___ruzovazo_gen_7_build_pages,
        &vnl_self_vnl_Script___ruzovazo_gen_8_position_glyphs,
        &vnl_self_vnl_Script___ruzovazo_gen_9_build_vbuff_grids,
        &vnl_self_vnl_Script___ruzovazo_gen_10_write_vbuffs,
        &vnl_self_vnl_Script___ruzovazo_gen_11_set_padding_flags,
    };
    int32_t line = 7;
    for (const LinkRecord* step : steps) {
        f.Line(line++);
        vnl::Call(f, *step);
    }
    // The build is over: the shared generator state lets go of the element,
    // so that it holds nothing alive between builds (an element no longer
    // drawn is then collected with its model, and the tick frees its pages'
    // buffers and grids).
    f.Line(line);
    vnl::SetMember(state, vnl_var___element, vnl::Value());
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_model(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_model", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_class_model, vnl::Method(f, vnl_Script___ruzovazo_class_model, false));
    return f.Return();
}
