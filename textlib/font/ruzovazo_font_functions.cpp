// The public operations on whole fonts, by name: existence, the default
// font, delete, rename, duplicate, the vertical metrics, scaling, the code
// point ranges, the texture filter, remapping one font name to another,
// style families and the per-alignment offsets. Each keeps the registry (or
// the settings struct) in a static of its own from its first call.
#include <cstdint>
#include <cstdio>
#include <string>

#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"

VNL_GLOBAL(ruzovazo_font_exists);
VNL_GLOBAL(ruzovazo_font_get_default);
VNL_GLOBAL(ruzovazo_font_set_default);
VNL_GLOBAL(ruzovazo_font_delete);
VNL_GLOBAL(ruzovazo_font_rename);
VNL_GLOBAL(ruzovazo_font_duplicate);
VNL_GLOBAL(ruzovazo_font_get_ascender);
VNL_GLOBAL(ruzovazo_font_set_ascender);
VNL_GLOBAL(ruzovazo_font_get_ascender_offset);
VNL_GLOBAL(ruzovazo_font_set_ascender_offset);
VNL_GLOBAL(ruzovazo_font_scale);
VNL_GLOBAL(ruzovazo_font_has_character);
VNL_GLOBAL(ruzovazo_font_get_glyph_ranges);
VNL_GLOBAL(ruzovazo_font_force_bilinear_filtering);
VNL_GLOBAL(ruzovazo_font_get_remap);
VNL_GLOBAL(ruzovazo_font_set_remap);
VNL_GLOBAL(ruzovazo_font_set_style_family);
VNL_GLOBAL(ruzovazo_font_set_halign_offset);
VNL_GLOBAL(ruzovazo_font_set_valign_offset);
VNL_VAR(__font_data_map);
VNL_VAR(_font_data_map);
VNL_VAR(__state);
VNL_VAR(_state);
VNL_VAR(__default_font);
VNL_VAR(__name);
VNL_VAR(__render_type);
VNL_VAR(__texels_valid);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_VAR(__bilinear);
VNL_VAR(__remap);
VNL_VAR(__scale);
VNL_VAR(__height);
VNL_VAR(__ascender);
VNL_VAR(__ascender_offset);
VNL_VAR(__halign_offset_array);
VNL_VAR(__valign_offset_array);
VNL_VAR(__style_regular);
VNL_VAR(__style_bold);
VNL_VAR(__style_italic);
VNL_VAR(__style_bold_italic);
VNL_VAR(__copy_to);
VNL_VAR(__destroy);
VNL_VAR(__duplicate_material_with_new_bilinear);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(array_sort);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_multiply_region);
VNL_FUNC(ds_grid_set);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_delete);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_keys_to_array);
VNL_FUNC(ds_map_set);
VNL_FUNC(is_string);
VNL_FUNC(is_struct);
VNL_FUNC(ord);
VNL_FUNC(ptr);
VNL_FUNC(string);

namespace ruzovazo_font_functions {

// The registry as the operation's own static holds it.
vnl::Value Registry(vnl::Frame& f, const LinkRecord& script) {
    return textlib::SystemStatic(f, script, vnl_var__font_data_map, vnl_var___font_data_map);
}

vnl::Value Lookup(vnl::Frame& f, const vnl::Value& name) {
    return vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, name);
}

vnl::Value Product(const vnl::Value& a, const vnl::Value& b) { return vnl::Value::Adopt(RValue_Mul(a.Raw(), b.Raw())); }

bool Same(const vnl::Value& a, const vnl::Value& b) { return RValue_Equal(a.Raw(), b.Raw()); }

// A code point of a range: the number, or when hex is set its text as a
// pointer value reads on the library's home platform: sixteen upper-case
// hexadecimal digits, "null" for 0 (the runtime's own pointer text here is
// the C library's shorter form).
vnl::Value RangeEnd(vnl::Frame& f, const vnl::Value& code, bool hex) {
    if (!hex) return code;
    const vnl::Value pointer = vnl::Call(f, vnl_fn_ptr, code);
    const uint64_t bits = uint64_t(RValue_ToPointer(pointer.Raw()));
    if (bits == 0) return "null";
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(bits));
    return text;
}

struct AlignmentName {
    const char* name;
    int32_t code;
};
constexpr AlignmentName kHalignNames[] = {
    {"pin_left", 3}, {"pin_centre", 4}, {"pin_center", 4}, {"pin_right", 5}, {"fa_justify", 6}};
constexpr AlignmentName kValignNames[] = {{"pin_top", 3}, {"pin_middle", 4}, {"pin_bottom", 5}};

// Stores the offset at the alignment's entry of the record's array. A
// number outside the array is refused: the write would otherwise grow the
// array to that size.
template <size_t N>
void SetAlignOffset(vnl::ScriptScope& scope, const AlignmentName (&names)[N], const LinkRecord& arrayMember,
                    const char* what) {
    vnl::Frame& f = scope;
    vnl::Value alignment = scope.Arg(1);
    const std::string text = alignment.Text();
    if (alignment.Kind() == VALUE_STRING) {
        for (const AlignmentName& entry : names) {
            if (text == entry.name) {
                alignment = entry.code;
                break;
            }
        }
    }
    f.Line(1);
    const vnl::Value record = Lookup(f, scope.Arg(0));
    f.Line(2);
    const int32_t index = alignment.Int();
    const vnl::Value array = vnl::Member(record, arrayMember);
    const int32_t length = vnl::Call(f, vnl_fn_array_length, array).Int();
    if (index < 0 || index >= length) {
        textlib::Error(f, {std::string(what) + " alignment \"" + vnl::Call(f, vnl_fn_string, scope.Arg(1)).Text() +
                           "\" has no offset entry (0 to " + std::to_string(length - 1) + ")"});
        return;
    }
    textlib::SetIndex(f, array, index, scope.Arg(2));
}

}  // namespace ruzovazo_font_functions

namespace fonts = ruzovazo_font_functions;

// function ruzovazo_font_exists(name): whether the registry holds the name.
RValue* vnl_Script_ruzovazo_font_exists(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_exists", self, other, result, argc, argv);
    const vnl::Value registry = fonts::Registry(f, vnl_self_vnl_Script_ruzovazo_font_exists);
    return f.Return(vnl::Call(f, vnl_fn_ds_map_exists, registry, f.Arg(0)));
}

// function ruzovazo_font_get_default(): the default font's name.
RValue* vnl_Script_ruzovazo_font_get_default(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_get_default", self, other, result, argc, argv);
    const vnl::Value state =
        textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_font_get_default, vnl_var__state, vnl_var___state);
    return f.Return(vnl::Member(state, vnl_var___default_font));
}

// function ruzovazo_font_set_default(name): any string, registered or not.
RValue* vnl_Script_ruzovazo_font_set_default(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_set_default", self, other, result, argc, argv);
    const vnl::Value state =
        textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_font_set_default, vnl_var__state, vnl_var___state);
    const vnl::Value name = f.Arg(0);
    f.Line(1);
    if (!vnl::Call(f, vnl_fn_is_string, name).Bool()) {
        textlib::Error(f, {"The default font should be defined using its name as a string.\n"
                           "(Input was an invalid datatype)"});
        return f.Return();
    }
    f.Line(2);
    vnl::SetMember(state, vnl_var___default_font, name);
    return f.Return();
}

// function ruzovazo_font_delete(name): destroys the registered record and
// frees the name; an unknown name does nothing.
RValue* vnl_Script_ruzovazo_font_delete(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_delete", self, other, result, argc, argv);
    const vnl::Value registry = fonts::Registry(f, vnl_self_vnl_Script_ruzovazo_font_delete);
    const vnl::Value name = f.Arg(0);
    f.Line(1);
    if (!vnl::Call(f, vnl_fn_ds_map_exists, registry, name).Bool()) return f.Return();
    f.Line(2);
    textlib::CallOn(f, vnl::Call(f, vnl_fn_ds_map_find_value, registry, name), vnl_var___destroy);
    vnl::Call(f, vnl_fn_ds_map_delete, registry, name);
    return f.Return();
}

// function ruzovazo_font_rename(old_name, new_name): the record moves to
// the new name and takes it as its own; a record the move displaces and no
// other name holds is destroyed; the default font follows. The same name
// changes nothing.
RValue* vnl_Script_ruzovazo_font_rename(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_rename", self, other, result, argc, argv);
    const vnl::Value registry = fonts::Registry(f, vnl_self_vnl_Script_ruzovazo_font_rename);
    const vnl::Value oldName = f.Arg(0);
    const vnl::Value newName = f.Arg(1);
    f.Line(1);
    const vnl::Value record = fonts::Lookup(f, oldName);
    if (fonts::Same(oldName, newName)) return f.Return();
    f.Line(2);
    const vnl::Value displaced = vnl::Call(f, vnl_fn_ds_map_find_value, registry, newName);
    vnl::Call(f, vnl_fn_ds_map_set, registry, newName, record);
    f.Line(3);
    vnl::Call(f, vnl_fn_ds_map_delete, registry, oldName);
    vnl::SetMember(record, vnl_var___name, newName);
    if (vnl::Call(f, vnl_fn_is_struct, displaced).Bool() && displaced.Object() != record.Object() &&
        textlib::RegisteredNames(f, displaced) == 0) {
        textlib::CallOn(f, displaced, vnl_var___destroy);
    }
    f.Line(4);
    const vnl::Value state = vnl::Member(textlib::System(f), vnl_var___state);
    if (fonts::Same(vnl::Member(state, vnl_var___default_font), oldName)) {
        vnl::SetMember(state, vnl_var___default_font, newName);
    }
    return f.Return();
}

// function ruzovazo_font_duplicate(source_name, new_name): a new record
// under the new name with its own copy of the glyphs, sharing the source's
// kerning pairs, offsets and source sprite.
RValue* vnl_Script_ruzovazo_font_duplicate(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_duplicate", self, other, result, argc, argv);
    const vnl::Value registry = fonts::Registry(f, vnl_self_vnl_Script_ruzovazo_font_duplicate);
    const vnl::Value newName = f.Arg(1);
    f.Line(1);
    const vnl::Value source = fonts::Lookup(f, f.Arg(0));
    f.Line(2);
    if (vnl::Call(f, vnl_fn_ds_map_exists, registry, newName).Bool()) {
        textlib::Error(f, {"Font \"", newName, "\" already exists"});
        return f.Return();
    }
    f.Line(3);
    const vnl::Value count = vnl::Call(f, vnl_fn_ds_grid_width, vnl::Member(source, vnl_var___glyph_data_grid));
    const vnl::Value copy = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_font, newName, count,
                                     vnl::Member(source, vnl_var___render_type), false,
                                     vnl::Member(source, vnl_var___texels_valid));
    f.Line(4);
    textlib::CallOn(f, source, vnl_var___copy_to, {copy, true});
    return f.Return();
}

// The four metric getters and setters.
#define RUZOVAZO_FONT_METRIC(getter, setter, member)                                                                \
    RValue* vnl_Script_##getter(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {   \
        vnl::ScriptScope f("vnl_Script_" #getter, self, other, result, argc, argv);                                 \
        return f.Return(vnl::Member(fonts::Lookup(f, f.Arg(0)), member));                                           \
    }                                                                                                               \
    RValue* vnl_Script_##setter(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {   \
        vnl::ScriptScope f("vnl_Script_" #setter, self, other, result, argc, argv);                                 \
        vnl::SetMember(fonts::Lookup(f, f.Arg(0)), member, f.Arg(1));                                               \
        return f.Return();                                                                                          \
    }
RUZOVAZO_FONT_METRIC(ruzovazo_font_get_ascender, ruzovazo_font_set_ascender, vnl_var___ascender)
RUZOVAZO_FONT_METRIC(ruzovazo_font_get_ascender_offset, ruzovazo_font_set_ascender_offset, vnl_var___ascender_offset)
#undef RUZOVAZO_FONT_METRIC

// function ruzovazo_font_scale(name, factor): the geometric glyph
// properties (3 to 10) and the font's scale, height, ascender and ascender
// offset multiplied by the factor.
RValue* vnl_Script_ruzovazo_font_scale(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_scale", self, other, result, argc, argv);
    const vnl::Value factor = f.Arg(1);
    const vnl::Value record = fonts::Lookup(f, f.Arg(0));
    const vnl::Value grid = vnl::Member(record, vnl_var___glyph_data_grid);
    f.Line(1);
    const int32_t width = vnl::Call(f, vnl_fn_ds_grid_width, grid).Int();
    vnl::Call(f, vnl_fn_ds_grid_multiply_region, grid, 0, int32_t(textlib::GLYPH_X_OFFSET), width - 1,
              int32_t(textlib::GLYPH_SCALE), factor);
    f.Line(2);
    for (const LinkRecord* member : {&vnl_var___scale, &vnl_var___height, &vnl_var___ascender,
                                     &vnl_var___ascender_offset}) {
        vnl::SetMember(record, *member, fonts::Product(vnl::Member(record, *member), factor));
    }
    return f.Return();
}

// function ruzovazo_font_has_character(name, character): whether the font
// has a glyph for the string's first character.
RValue* vnl_Script_ruzovazo_font_has_character(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_has_character", self, other, result, argc, argv);
    const vnl::Value record = fonts::Lookup(f, f.Arg(0));
    f.Line(1);
    return f.Return(vnl::Call(f, vnl_fn_ds_map_exists, vnl::Member(record, vnl_var___glyphs_map),
                              vnl::Call(f, vnl_fn_ord, f.Arg(1))));
}

// function ruzovazo_font_get_glyph_ranges(name, hex = false): the font's
// code points as ranges [first, last] of consecutive code points, in
// ascending order; empty for a font without glyphs.
RValue* vnl_Script_ruzovazo_font_get_glyph_ranges(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_get_glyph_ranges", self, other, result, argc, argv);
    const vnl::Value hexArg = f.Arg(1);
    const bool hex = hexArg.IsUndefined() ? false : hexArg.Bool();
    f.Line(1);
    const vnl::Value record = fonts::Lookup(f, f.Arg(0));
    const vnl::Value keys = vnl::Call(f, vnl_fn_ds_map_keys_to_array, vnl::Member(record, vnl_var___glyphs_map));
    vnl::Call(f, vnl_fn_array_sort, keys, true);
    const vnl::Value ranges = vnl::Array(f, {});
    const int32_t count = vnl::Call(f, vnl_fn_array_length, keys).Int();
    if (count == 0) return f.Return(ranges);
    f.Line(2);
    vnl::Value start = vnl::Index(keys, 0);
    vnl::Value last = start;
    const vnl::Value one = 1;
    for (int32_t i = 1; i < count; ++i) {
        const vnl::Value key = vnl::Index(keys, i);
        const vnl::Value next = vnl::Value::Adopt(RValue_Add(last.Raw(), one.Raw()));
        if (RValue_Greater(key.Raw(), next.Raw())) {
            vnl::Call(f, vnl_fn_array_push, ranges,
                      vnl::Array(f, {fonts::RangeEnd(f, start, hex), fonts::RangeEnd(f, last, hex)}));
            start = key;
        }
        last = key;
    }
    f.Line(3);
    vnl::Call(f, vnl_fn_array_push, ranges,
              vnl::Array(f, {fonts::RangeEnd(f, start, hex), fonts::RangeEnd(f, last, hex)}));
    return f.Return(ranges);
}

// function ruzovazo_font_force_bilinear_filtering(name, state): the font's
// filter (true, false or undefined), every glyph moved to the twin of its
// material with that filter.
RValue* vnl_Script_ruzovazo_font_force_bilinear_filtering(CInstance* self, CInstance* other, RValue* result,
                                                          int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_force_bilinear_filtering", self, other, result, argc, argv);
    const vnl::Value state = f.Arg(1);
    const vnl::Value record = fonts::Lookup(f, f.Arg(0));
    f.Line(1);
    if (fonts::Same(vnl::Member(record, vnl_var___bilinear), state)) return f.Return();
    vnl::SetMember(record, vnl_var___bilinear, state);
    f.Line(2);
    const vnl::Value grid = vnl::Member(record, vnl_var___glyph_data_grid);
    const int32_t width = vnl::Call(f, vnl_fn_ds_grid_width, grid).Int();
    for (int32_t i = 0; i < width; ++i) {
        const vnl::Value material = vnl::Call(f, vnl_fn_ds_grid_get, grid, i, int32_t(textlib::GLYPH_MATERIAL));
        if (!vnl::Call(f, vnl_fn_is_struct, material).Bool()) continue;
        vnl::Call(f, vnl_fn_ds_grid_set, grid, i, int32_t(textlib::GLYPH_MATERIAL),
                  textlib::CallOn(f, material, vnl_var___duplicate_material_with_new_bilinear, {state}));
    }
    return f.Return();
}

// function ruzovazo_font_get_remap(name): the font text asking for this
// one is drawn with (the name itself when none is set).
RValue* vnl_Script_ruzovazo_font_get_remap(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_get_remap", self, other, result, argc, argv);
    const vnl::Value name = f.Arg(0);
    const vnl::Value remap = vnl::Member(fonts::Lookup(f, name), vnl_var___remap);
    f.Line(1);
    const bool none = remap.IsUndefined() || (remap.Kind() == VALUE_PTR && remap.Raw()->v64 == 0);
    return f.Return(none ? name : remap);
}

// function ruzovazo_font_set_remap(name, target): a change flushes every
// cached text so that it is built again with the new mapping.
RValue* vnl_Script_ruzovazo_font_set_remap(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_set_remap", self, other, result, argc, argv);
    const vnl::Value target = f.Arg(1);
    const vnl::Value record = fonts::Lookup(f, f.Arg(0));
    f.Line(1);
    if (fonts::Same(vnl::Member(record, vnl_var___remap), target)) return f.Return();
    f.Line(2);
    vnl::SetMember(record, vnl_var___remap, target);
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_flush_everything);
    return f.Return();
}

// function ruzovazo_font_set_style_family(regular, bold, italic,
// bold_italic): every registered member of the family links to all four
// (an argument that is not a string links as undefined).
RValue* vnl_Script_ruzovazo_font_set_style_family(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_set_style_family", self, other, result, argc, argv);
    const vnl::Value registry = fonts::Registry(f, vnl_self_vnl_Script_ruzovazo_font_set_style_family);
    vnl::Value family[4];
    for (int32_t i = 0; i < 4; ++i) {
        const vnl::Value name = f.Arg(i);
        if (vnl::Call(f, vnl_fn_is_string, name).Bool()) family[i] = name;
    }
    f.Line(1);
    const LinkRecord* const links[4] = {&vnl_var___style_regular, &vnl_var___style_bold, &vnl_var___style_italic,
                                        &vnl_var___style_bold_italic};
    for (const vnl::Value& member : family) {
        const vnl::Value record = vnl::Call(f, vnl_fn_ds_map_find_value, registry, member);
        if (!vnl::Call(f, vnl_fn_is_struct, record).Bool()) continue;
        for (int32_t i = 0; i < 4; ++i) vnl::SetMember(record, *links[i], family[i]);
    }
    return f.Return();
}

// function ruzovazo_font_set_halign_offset(name, halign, offset).
RValue* vnl_Script_ruzovazo_font_set_halign_offset(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_set_halign_offset", self, other, result, argc, argv);
    fonts::SetAlignOffset(f, fonts::kHalignNames, vnl_var___halign_offset_array, "Horizontal");
    return f.Return();
}

// function ruzovazo_font_set_valign_offset(name, valign, offset).
RValue* vnl_Script_ruzovazo_font_set_valign_offset(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_font_set_valign_offset", self, other, result, argc, argv);
    fonts::SetAlignOffset(f, fonts::kValignNames, vnl_var___valign_offset_array, "Vertical");
    return f.Return();
}

// The global scripts, each binding its function's name.
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_exists)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_get_default)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_set_default)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_delete)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_rename)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_duplicate)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_get_ascender)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_set_ascender)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_get_ascender_offset)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_set_ascender_offset)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_scale)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_has_character)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_get_glyph_ranges)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_force_bilinear_filtering)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_get_remap)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_set_remap)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_set_style_family)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_set_halign_offset)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_font_set_valign_offset)
