// A plain struct with the text element's fields and their defaults, as the
// generator reads them, for tests that build models before the element
// class exists; fields can be overridden by name.
#pragma once

#include <initializer_list>
#include <utility>

#include "textlib/textlib.h"

namespace plain_element {

VNL_FUNC(array_create);
VNL_FUNC(variable_struct_set);

inline vnl::Value Make(vnl::Frame& f, std::initializer_list<std::pair<const char*, vnl::Value>> overrides = {}) {
    const vnl::Value element = vnl::Struct();
    const std::pair<const char*, vnl::Value> defaults[] = {
        {"__freeze", false},           {"__allow_text_getter", false}, {"__allow_glyph_data_getter", false},
        {"__allow_line_data_getter", false}, {"__wrap_max_width", -1.0}, {"__wrap_max_height", -1.0},
        {"__line_height_min", -1.0},   {"__line_height_max", -1.0},    {"__line_spacing", "100%"},
        {"__padding_l", 0.0},          {"__padding_t", 0.0},           {"__padding_r", 0.0},
        {"__padding_b", 0.0},          {"__bidi_hint", vnl::Value()},
        // What word and line building read.
        {"__wrap_per_char", false},    {"__wrap_apply", false},        {"__wrap_no_pages", false},
        {"__wrap_max_scale", 1.0},
        // What page building and glyph positions read.
        {"__randomize_animation", false}, {"__visual_bboxes", false},
        // What the parser reads.
        {"__text", ""},                {"__preprocessorFunc", vnl::Value()},
        {"__starting_font", "ruzovazo_fallback_font"}, {"__starting_colour", 16777215.0},
        {"__starting_halign", 0.0},    {"__starting_valign", 0.0},     {"__pre_scale", 1.0},
        {"__ignore_command_tags", false},
    };
    for (const auto& [name, value] : defaults) vnl::Call(f, vnl_fn_variable_struct_set, element, name, value);
    vnl::Call(f, vnl_fn_variable_struct_set, element, "__bezier_array", vnl::Call(f, vnl_fn_array_create, 6, 0));
    for (const auto& [name, value] : overrides) vnl::Call(f, vnl_fn_variable_struct_set, element, name, value);
    return element;
}

}  // namespace plain_element
