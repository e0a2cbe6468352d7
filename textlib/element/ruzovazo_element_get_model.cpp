// The element's model lookup: the model cache key (the text form of the 29
// settings that change the layout, each followed by its separator, written
// into the library's scratch buffer and read back as one string) rebuilt
// only when a key field changed, the look-up of a live, unflushed model
// under it, and the build of a new model when the caller allows it.
#include <iterator>

#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_VAR(__cache_state);
VNL_VAR(__mcache_dict);
VNL_VAR(__buffer_a);
VNL_VAR(_mcache_dict);
VNL_VAR(_buffer);
VNL_VAR(__flushed);
VNL_VAR(__text);
VNL_VAR(__model);
VNL_VAR(__model_cache_name);
VNL_VAR(__model_cache_name_dirty);
VNL_VAR(__bbox_dirty);
VNL_VAR(__scale_to_box_dirty);
VNL_VAR(__starting_font);
VNL_VAR(__starting_colour);
VNL_VAR(__starting_halign);
VNL_VAR(__starting_valign);
VNL_VAR(__pre_scale);
VNL_VAR(__line_height_min);
VNL_VAR(__line_height_max);
VNL_VAR(__line_spacing);
VNL_VAR(__wrap_apply);
VNL_VAR(__wrap_max_width);
VNL_VAR(__wrap_max_height);
VNL_VAR(__padding_l);
VNL_VAR(__padding_t);
VNL_VAR(__padding_r);
VNL_VAR(__padding_b);
VNL_VAR(__wrap_per_char);
VNL_VAR(__wrap_no_pages);
VNL_VAR(__wrap_max_scale);
VNL_VAR(__bezier_array);
VNL_VAR(__bidi_hint);
VNL_VAR(__ignore_command_tags);
VNL_VAR(__randomize_animation);
VNL_VAR(__allow_text_getter);
VNL_VAR(__allow_glyph_data_getter);
VNL_VAR(__allow_line_data_getter);
VNL_VAR(__visual_bboxes);
VNL_VAR(__preprocessorFunc);
VNL_VAR(pointer_null);
VNL_FUNC(buffer_read);
VNL_FUNC(buffer_seek);
VNL_FUNC(buffer_write);
VNL_FUNC(ptr);
VNL_FUNC(string);
VNL_FUNC(variable_struct_get);
VNL_FUNC(weak_ref_alive);

namespace ruzovazo_element_get_model {

constexpr int32_t kSeekStart = 0;
constexpr int32_t kBufferU8 = 1;
constexpr int32_t kBufferString = 11;
constexpr int32_t kBufferText = 13;
constexpr int32_t kColon = 58;
constexpr int32_t kComma = 44;

// The runtime's a - (b + c).
vnl::Value Less(const vnl::Value& a, const vnl::Value& b, const vnl::Value& c) {
    const vnl::Value sum = vnl::Value::Adopt(RValue_Add(b.Raw(), c.Raw()));
    return vnl::Value::Adopt(RValue_Sub(a.Raw(), sum.Raw()));
}

// The preprocessor's identity: the pointer form of the element's own
// function, or of the null pointer when it has none.
vnl::Value PreprocessorIdentity(vnl::Frame& f) {
    vnl::Value function = vnl::Get(f, vnl_var___preprocessorFunc);
    const vnl::Value none = vnl::Get(f, vnl_var_pointer_null);
    if (function.IsUndefined() || RValue_Equal(function.Raw(), none.Raw())) function = none;
    return vnl::Call(f, vnl_fn_ptr, function);
}

// Writes the 29 items with their separators and reads the key back.
vnl::Value BuildKey(vnl::Frame& f, const vnl::Value& buffer) {
    const vnl::Value bezier = vnl::Get(f, vnl_var___bezier_array);
    const struct {
        vnl::Value item;
        int32_t separator;
    } items[] = {
        {vnl::Get(f, vnl_var___text), kColon},
        {vnl::Get(f, vnl_var___starting_font), kColon},
        {vnl::Get(f, vnl_var___starting_colour), kColon},
        {vnl::Get(f, vnl_var___starting_halign), kColon},
        {vnl::Get(f, vnl_var___starting_valign), kColon},
        {vnl::Get(f, vnl_var___pre_scale), kColon},
        {vnl::Get(f, vnl_var___line_height_min), kColon},
        {vnl::Get(f, vnl_var___line_height_max), kColon},
        {vnl::Get(f, vnl_var___line_spacing), kColon},
        {vnl::Get(f, vnl_var___wrap_apply), kColon},
        {Less(vnl::Get(f, vnl_var___wrap_max_width), vnl::Get(f, vnl_var___padding_l),
              vnl::Get(f, vnl_var___padding_r)),
         kColon},
        {Less(vnl::Get(f, vnl_var___wrap_max_height), vnl::Get(f, vnl_var___padding_t),
              vnl::Get(f, vnl_var___padding_b)),
         kColon},
        {vnl::Get(f, vnl_var___wrap_per_char), kColon},
        {vnl::Get(f, vnl_var___wrap_no_pages), kColon},
        {vnl::Get(f, vnl_var___wrap_max_scale), kColon},
        {vnl::Index(bezier, 0), kComma},
        {vnl::Index(bezier, 1), kComma},
        {vnl::Index(bezier, 2), kComma},
        {vnl::Index(bezier, 3), kComma},
        {vnl::Index(bezier, 4), kComma},
        {vnl::Index(bezier, 5), kColon},
        {vnl::Get(f, vnl_var___bidi_hint), kColon},
        {vnl::Get(f, vnl_var___ignore_command_tags), kColon},
        {vnl::Get(f, vnl_var___randomize_animation), kColon},
        {vnl::Get(f, vnl_var___allow_text_getter), kColon},
        {vnl::Get(f, vnl_var___allow_glyph_data_getter), kColon},
        {vnl::Get(f, vnl_var___allow_line_data_getter), kColon},
        {vnl::Get(f, vnl_var___visual_bboxes), kColon},
        {PreprocessorIdentity(f), kColon},
    };
    static_assert(std::size(items) == 29);
    vnl::Call(f, vnl_fn_buffer_seek, buffer, kSeekStart, 0);
    for (const auto& [item, separator] : items) {
        vnl::Call(f, vnl_fn_buffer_write, buffer, kBufferText, vnl::Call(f, vnl_fn_string, item));
        vnl::Call(f, vnl_fn_buffer_write, buffer, kBufferU8, separator);
    }
    vnl::Call(f, vnl_fn_buffer_write, buffer, kBufferU8, 0);
    vnl::Call(f, vnl_fn_buffer_seek, buffer, kSeekStart, 0);
    return vnl::Call(f, vnl_fn_buffer_read, buffer, kBufferString);
}

}  // namespace ruzovazo_element_get_model

// __get_model(allow_build): the element's model, found in the model cache
// under its key or (when allowed) built; undefined for a flushed element,
// empty text, or a key with no live, unflushed model and no build allowed.
// The result is kept in __model as well.
RValue* vnl_Script___ruzovazo_class_element___get_model(CInstance* self, CInstance* other,
                                                        RValue* result, int32_t argc,
                                                        RValue** argv) {
    using namespace ruzovazo_element_get_model;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element___get_model", self, other, result, argc,
                       argv);
    f.Line(1);
    const vnl::Value statics =
        vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_element___get_model);
    if (!vnl::HasMember(statics, vnl_var__buffer)) {
        const vnl::Value system = textlib::System(f);
        vnl::SetMember(
            statics, vnl_var__mcache_dict,
            vnl::Member(vnl::Member(system, vnl_var___cache_state), vnl_var___mcache_dict));
        vnl::SetMember(statics, vnl_var__buffer, vnl::Member(system, vnl_var___buffer_a));
    }

    f.Line(2);
    if (vnl::Get(f, vnl_var___flushed).Bool() ||
        RValue_Equal(vnl::Get(f, vnl_var___text).Raw(), vnl::Value("").Raw())) {
        vnl::Set(f, vnl_var___model, vnl::Value());
        return f.Return(vnl::Get(f, vnl_var___model));
    }

    f.Line(3);
    if (vnl::Get(f, vnl_var___model_cache_name_dirty).Bool()) {
        vnl::Set(f, vnl_var___model_cache_name_dirty, false);
        vnl::Set(f, vnl_var___bbox_dirty, true);
        vnl::Set(f, vnl_var___scale_to_box_dirty, true);
        vnl::Set(f, vnl_var___model_cache_name, BuildKey(f, vnl::Member(statics, vnl_var__buffer)));
    }

    f.Line(4);
    const vnl::Value key = vnl::Get(f, vnl_var___model_cache_name);
    const vnl::Value weak =
        vnl::Call(f, vnl_fn_variable_struct_get, vnl::Member(statics, vnl_var__mcache_dict), key);
    f.Line(5);
    if (!weak.IsUndefined() && vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) {
        const vnl::Value model = vnl::Call(f, vnl_fn_variable_struct_get, weak, "ref");
        if (!vnl::Member(model, vnl_var___flushed).Bool()) {
            vnl::Set(f, vnl_var___model, model);
            return f.Return(model);
        }
    }
    f.Line(6);
    if (f.Arg(0).Bool()) {
        // The constructor runs the generator, game code that may change
        // this element; the result is stored once it is done.
        const vnl::Value model =
            vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, textlib::SelfValue(f), key);
        vnl::Set(f, vnl_var___model, model);
        return f.Return(vnl::Get(f, vnl_var___model));
    }
    f.Line(7);
    vnl::Set(f, vnl_var___model, vnl::Value());
    return f.Return(vnl::Get(f, vnl_var___model));
}
