// __ruzovazo_class_null_element: what `draw` and `build` answer. It carries
// every public method name of the text element, and each of them stops with
// the fatal error that shows how to chain element methods instead, so that
// a method called on the result of `draw` fails with a helpful message.
#include <iterator>

#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_class_null_element);
VNL_VAR(__error);
VNL_FUNC(variable_struct_set);

namespace ruzovazo_class_null_element {

// The method names in binding order after __error: the element's public
// methods as the draw result has always listed them, then the element's
// other public methods, so that no element method slips past the error.
const char* const kNames[] = {
    "draw",
    "starting_format",
    "align",
    "blend",
    "gradient",
    "fog",
    "flash",
    "origin",
    "transform",
    "skew",
    "scale_to_box",
    "wrap",
    "fit_to_box",
    "pin_guide_width",
    "line_height",
    "line_spacing",
    "padding",
    "bezier",
    "right_to_left",
    "region_detect",
    "region_set_active",
    "region_get_active",
    "__update_bbox_matrix",
    "get_left",
    "get_top",
    "get_right",
    "get_bottom",
    "get_width",
    "get_height",
    "get_bbox",
    "get_bbox_revealed",
    "page",
    "get_page",
    "get_pages",
    "get_page_count",
    "on_last_page",
    "get_wrapped",
    "get_text",
    "get_glyph_data",
    "get_glyph_count",
    "get_line_count",
    "reveal",
    "get_reveal",
    "animation_tick_speed",
    "animation_speed",
    "get_animation_speed",
    "is_animated",
    "animation_sync",
    "animation_wave",
    "animation_shake",
    "animation_rainbow",
    "animation_wobble",
    "animation_pulse",
    "animation_wheel",
    "animation_cycle",
    "animation_jitter",
    "animation_blink",
    "sdf_shadow",
    "sdf_outline",
    "sdf_feather",
    "build",
    "flush",
    "get_events",
    "template",
    "ignore_command_tags",
    "z",
    "get_z",
    "overwrite",
    "debug_draw_bbox",
    "typewriter_off",
    "typewriter_reset",
    "typewriter_in",
    "typewriter_out",
    "typewriter_skip",
    "typewriter_sound",
    "typewriter_sound_per_char",
    "typewriter_function",
    "typewriter_pause",
    "typewriter_unpause",
    "typewriter_ease",
    "get_typewriter_state",
    "get_typewriter_paused",
    "get_typewriter_pos",
    // The element's further public methods.
    "scale",
    "visual_bboxes",
    "region_clear",
    "region_get_bboxes",
    "get_line_data",
    "pre_update_typist",
    "set_animation_time",
    "get_animation_time",
    "shadow",
    "outline",
    "sdf_border",
    "msdf_shadow",
    "msdf_border",
    "msdf_feather",
    "refresh",
    "preprocessor",
    "randomize_animation",
    "allow_text_getter",
    "allow_glyph_data_getter",
    "allow_line_data_getter",
};
static_assert(std::size(kNames) == 83 + 20);

}  // namespace ruzovazo_class_null_element

// static __error(): the fatal error of every null element method.
RValue* vnl_Script___ruzovazo_class_null_element___error(CInstance* self, CInstance* other,
                                                         RValue* result, int32_t argc,
                                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_null_element___error", self, other, result,
                       argc, argv);
    textlib::Error(
        f,
        {"Cannot call text element methods using the result from .draw()\nThis can occur in two "
         "situations:\n  1. ruzovazo().draw().method();\n  2. t = ruzovazo().draw(); t.method()\n\n"
         "Instead use:\n  1. ruzovazo().method().draw();\n  2. t = ruzovazo(); t.method(); "
         "t.draw();"});
    return f.Return();
}

// Every public method: arguments ignored, __error called, undefined answered.
RValue* vnl_Script___ruzovazo_class_null_element_refuse(CInstance* self, CInstance* other,
                                                        RValue* result, int32_t argc,
                                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_null_element_refuse", self, other, result, argc,
                       argv);
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var___error);
    return f.Return();
}

// function __ruzovazo_class_null_element() constructor.
RValue* vnl_Script___ruzovazo_class_null_element(CInstance* self, CInstance* other, RValue* result,
                                                 int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_null_element", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_null_element);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_null_element);
    if (!vnl::HasMember(statics, vnl_var___error)) {
        vnl::SetMember(statics, vnl_var___error,
                       vnl::Method(f, vnl_Script___ruzovazo_class_null_element___error, false));
        const vnl::Value refuse =
            vnl::Method(f, vnl_Script___ruzovazo_class_null_element_refuse, false);
        for (const char* name : ruzovazo_class_null_element::kNames)
            vnl::Call(f, vnl_fn_variable_struct_set, statics, name, refuse);
    }
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_null_element(CInstance* self, CInstance* other,
                                                       RValue* result, int32_t argc,
                                                       RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_null_element", self, other, result, argc,
                       argv);
    vnl::SetGlobal(vnl_global___ruzovazo_class_null_element,
                   vnl::Method(f, vnl_Script___ruzovazo_class_null_element, false));
    return f.Return();
}
