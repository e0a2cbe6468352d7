// Superfonts: fonts assembled at run time from glyphs of other fonts. A
// superfont starts empty; glyphs of any registered font are copied into it
// one code point at a time, each keeping its own material, so one font can
// draw from several textures. A copied code point takes a new column at the
// end of the glyph grid; columns are never removed, only map entries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/utf8.h"
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"

VNL_GLOBAL(ruzovazo_super_create);
VNL_GLOBAL(ruzovazo_super_clear);
VNL_GLOBAL(ruzovazo_super_glyph_copy_all);
VNL_GLOBAL(ruzovazo_super_glyph_copy);
VNL_GLOBAL(ruzovazo_super_glyph_delete);
VNL_GLOBAL(__ruzovazo_prepare_super_work_array);
VNL_GLOBAL(__ruzovazo_glyph_duplicate);
VNL_VAR(__font_data_map);
VNL_VAR(_font_data_map);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_VAR(__height);
VNL_VAR(__ascender);
VNL_VAR(__ascender_offset);
VNL_VAR(__runtime);
VNL_VAR(__superfont);
VNL_VAR(__clear);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(chr);
VNL_FUNC(ds_grid_resize);
VNL_FUNC(ds_grid_set_grid_region);
VNL_FUNC(ds_grid_set_region);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_delete);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_keys_to_array);
VNL_FUNC(ds_map_set);
VNL_FUNC(ds_map_size);
VNL_FUNC(is_array);
VNL_FUNC(is_numeric);
VNL_FUNC(is_string);
VNL_FUNC(is_struct);
VNL_FUNC(max);

namespace ruzovazo_superfont {

// The highest key a font's glyph index map can hold: the last code point
// moved above the Basic Multilingual Plane as a Krutidev glyph.
constexpr double kLastKey = 0x10FFFF + 0xFFFF;

vnl::Value Lookup(vnl::Frame& f, const vnl::Value& name) {
    return vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, name);
}

// The glyph arguments from `first` on, as the array of [first, last]
// ranges they stand for.
vnl::Value Ranges(vnl::ScriptScope& f, int32_t first) {
    const vnl::Value work = vnl::Array(f, {});
    for (int32_t i = first; i < f.ArgCount(); ++i) vnl::Call(f, vnl_fn_array_push, work, f.Arg(i));
    return vnl::Call(f, vnl_self_vnl_Script___ruzovazo_prepare_super_work_array, work);
}

// Runs `each` for every code point of every range, in order. A range is
// walked one step at a time from its first value while not past its last;
// the part of a range outside the keys a font can hold (no font has a
// glyph there) is left out with one trace line. A range wider than the
// glyph map `glyphs` walks the map's code points inside it instead, in
// ascending order (the code points it lacks have nothing to copy or
// delete), so that a range's cost is bounded by the glyphs that exist.
template <typename Each>
void ForEachCode(vnl::Frame& f, const vnl::Value& ranges, const vnl::Value& glyphs, Each&& each) {
    const int32_t count = vnl::Call(f, vnl_fn_array_length, ranges).Int();
    const double mapped = vnl::Call(f, vnl_fn_ds_map_size, glyphs).Real();
    std::vector<double> keys;  // the map's code points, ascending (read once, when needed)
    bool keysRead = false;
    for (int32_t r = 0; r < count; ++r) {
        const vnl::Value range = vnl::Index(ranges, r);
        double code = vnl::Index(range, 0).Real();
        double last = vnl::Index(range, 1).Real();
        if (std::isnan(code) || std::isnan(last) || code > last) continue;
        if (code < -kLastKey || last > kLastKey) {
            textlib::Trace(f, {"Warning! Glyph range ", vnl::Index(range, 0), " to ", vnl::Index(range, 1),
                               " reaches past the code points a font can hold; only those from ", -kLastKey,
                               " to ", kLastKey, " are used"});
            if (code < -kLastKey) code = -kLastKey;
            if (last > kLastKey) last = kLastKey;
        }
        if (last - code < mapped) {
            for (; code <= last; code += 1) each(code);
            continue;
        }
        if (!keysRead) {
            const vnl::Value all = vnl::Call(f, vnl_fn_ds_map_keys_to_array, glyphs);
            for (int32_t i = 0, n = vnl::Call(f, vnl_fn_array_length, all).Int(); i < n; ++i) {
                const vnl::Value key = vnl::Index(all, i);
                const uint32_t kind = key.Kind();
                if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) keys.push_back(key.Real());
            }
            std::sort(keys.begin(), keys.end());
            keysRead = true;
        }
        for (auto key = std::lower_bound(keys.begin(), keys.end(), code); key != keys.end() && *key <= last; ++key) {
            each(*key);
        }
    }
}

// The target and source of a copy, looked up in that order, with their
// glyph maps and grids.
struct CopyFonts {
    vnl::Value target, source, targetMap, targetGrid, sourceMap, sourceGrid;
};
CopyFonts LookupCopy(vnl::Frame& f, const vnl::Value& targetName, const vnl::Value& sourceName) {
    CopyFonts fonts;
    fonts.target = Lookup(f, targetName);
    fonts.source = Lookup(f, sourceName);
    fonts.targetMap = vnl::Member(fonts.target, vnl_var___glyphs_map);
    fonts.targetGrid = vnl::Member(fonts.target, vnl_var___glyph_data_grid);
    fonts.sourceMap = vnl::Member(fonts.source, vnl_var___glyphs_map);
    fonts.sourceGrid = vnl::Member(fonts.source, vnl_var___glyph_data_grid);
    return fonts;
}

void Duplicate(vnl::Frame& f, const CopyFonts& fonts, const vnl::Value& code, const vnl::Value& overwrite) {
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_glyph_duplicate, fonts.sourceMap, fonts.sourceGrid, fonts.targetMap,
              fonts.targetGrid, code, overwrite);
}

// Every column's font height (the grid's existing columns, deleted glyphs'
// included) set to `height`.
void SetFontHeights(vnl::Frame& f, const vnl::Value& grid, const vnl::Value& height) {
    const int32_t width = vnl::Call(f, vnl_fn_ds_grid_width, grid).Int();
    if (width <= 0) return;
    vnl::Call(f, vnl_fn_ds_grid_set_region, grid, 0, int32_t(textlib::GLYPH_FONT_HEIGHT), width - 1,
              int32_t(textlib::GLYPH_FONT_HEIGHT), height);
}

vnl::Value Overwrite(const vnl::Value& argument) {
    return argument.IsUndefined() ? vnl::Value(false) : vnl::Value(argument.Bool());
}

}  // namespace ruzovazo_superfont

namespace superfont = ruzovazo_superfont;

// function ruzovazo_super_create(name): an empty superfont registered
// under the name; a font the name held alone is destroyed.
RValue* vnl_Script_ruzovazo_super_create(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_super_create", self, other, result, argc, argv);
    const vnl::Value record =
        vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_font, f.Arg(0), 0, vnl::Value(), false, false);
    f.Line(1);
    vnl::SetMember(record, vnl_var___runtime, true);
    vnl::SetMember(record, vnl_var___superfont, true);
    return f.Return();
}

// function ruzovazo_super_clear(name): empties a superfont's glyph map.
RValue* vnl_Script_ruzovazo_super_clear(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_super_clear", self, other, result, argc, argv);
    textlib::CallOn(f, superfont::Lookup(f, f.Arg(0)), vnl_var___clear);
    return f.Return();
}

// function __ruzovazo_glyph_duplicate(source_map, source_grid, target_map,
// target_grid, code, overwrite): one glyph's 17 properties into the target,
// in a new last column when the target lacks the code point, in its own
// column when overwrite is set, not at all otherwise.
RValue* vnl_Script___ruzovazo_glyph_duplicate(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_glyph_duplicate", self, other, result, argc, argv);
    const vnl::Value sourceMap = f.Arg(0), sourceGrid = f.Arg(1), targetMap = f.Arg(2), targetGrid = f.Arg(3);
    const vnl::Value code = f.Arg(4);
    const bool overwrite = f.Arg(5).IsUndefined() ? false : f.Arg(5).Bool();
    f.Line(1);
    const vnl::Value sourceColumn = vnl::Call(f, vnl_fn_ds_map_find_value, sourceMap, code);
    if (sourceColumn.IsUndefined()) {
        textlib::Trace(f, {"Warning! Glyph ", code, " (", vnl::Call(f, vnl_fn_chr, code), ") not found in source font"});
        return f.Return();
    }
    f.Line(2);
    vnl::Value targetColumn = vnl::Call(f, vnl_fn_ds_map_find_value, targetMap, code);
    if (targetColumn.IsUndefined()) {
        const int32_t width = vnl::Call(f, vnl_fn_ds_grid_width, targetGrid).Int();
        targetColumn = width;
        vnl::Call(f, vnl_fn_ds_map_set, targetMap, code, targetColumn);
        vnl::Call(f, vnl_fn_ds_grid_resize, targetGrid, width + 1, int32_t(textlib::GLYPH_PROPERTY_COUNT));
    } else if (!overwrite) {
        return f.Return();
    }
    f.Line(3);
    vnl::Call(f, vnl_fn_ds_grid_set_grid_region, targetGrid, sourceGrid, sourceColumn, 0, sourceColumn,
              int32_t(textlib::GLYPH_PROPERTY_COUNT - 1), targetColumn, 0);
    return f.Return();
}

// function ruzovazo_super_glyph_copy_all(target, source, overwrite): every
// glyph of the source; the target's height, ascender and ascender offset
// rise to the source's, and every glyph takes the target's height.
RValue* vnl_Script_ruzovazo_super_glyph_copy_all(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_super_glyph_copy_all", self, other, result, argc, argv);
    const vnl::Value overwrite = superfont::Overwrite(f.Arg(2));
    const superfont::CopyFonts fonts = superfont::LookupCopy(f, f.Arg(0), f.Arg(1));
    f.Line(1);
    const vnl::Value keys = vnl::Call(f, vnl_fn_ds_map_keys_to_array, fonts.sourceMap);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, keys).Int();
    for (int32_t i = 0; i < count; ++i) superfont::Duplicate(f, fonts, vnl::Index(keys, i), overwrite);
    f.Line(2);
    for (const LinkRecord* metric : {&vnl_var___height, &vnl_var___ascender, &vnl_var___ascender_offset}) {
        vnl::SetMember(fonts.target, *metric,
                       vnl::Call(f, vnl_fn_max, vnl::Member(fonts.target, *metric), vnl::Member(fonts.source, *metric)));
    }
    f.Line(3);
    superfont::SetFontHeights(f, fonts.targetGrid, vnl::Member(fonts.target, vnl_var___height));
    return f.Return();
}

// function ruzovazo_super_glyph_copy(target, source, overwrite, glyphs...):
// the chosen glyphs (characters of strings, numbers, [first, last] arrays);
// every glyph of the target takes the larger of the two fonts' heights,
// while the target's own metrics stay as they are.
RValue* vnl_Script_ruzovazo_super_glyph_copy(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_super_glyph_copy", self, other, result, argc, argv);
    const vnl::Value overwrite = superfont::Overwrite(f.Arg(2));
    const superfont::CopyFonts fonts = superfont::LookupCopy(f, f.Arg(0), f.Arg(1));
    f.Line(1);
    const vnl::Value ranges = superfont::Ranges(f, 3);
    f.Line(2);
    superfont::ForEachCode(f, ranges, fonts.sourceMap,
                           [&](double code) { superfont::Duplicate(f, fonts, code, overwrite); });
    f.Line(3);
    superfont::SetFontHeights(f, fonts.targetGrid,
                              vnl::Call(f, vnl_fn_max, vnl::Member(fonts.target, vnl_var___height),
                                        vnl::Member(fonts.source, vnl_var___height)));
    return f.Return();
}

// function ruzovazo_super_glyph_delete(name, glyphs...): the chosen code
// points leave the font's glyph map; grid columns and metrics stay.
RValue* vnl_Script_ruzovazo_super_glyph_delete(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_super_glyph_delete", self, other, result, argc, argv);
    const vnl::Value registry = textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_super_glyph_delete,
                                                      vnl_var__font_data_map, vnl_var___font_data_map);
    const vnl::Value name = f.Arg(0);
    f.Line(1);
    const vnl::Value record = vnl::Call(f, vnl_fn_ds_map_find_value, registry, name);
    if (!vnl::Call(f, vnl_fn_is_struct, record).Bool()) {
        textlib::Error(f, {"Font \"", name, "\" not found"});
        return f.Return();
    }
    f.Line(2);
    const vnl::Value ranges = superfont::Ranges(f, 1);
    const vnl::Value glyphs = vnl::Member(record, vnl_var___glyphs_map);
    f.Line(3);
    superfont::ForEachCode(f, ranges, glyphs, [&](double code) { vnl::Call(f, vnl_fn_ds_map_delete, glyphs, code); });
    return f.Return();
}

// function __ruzovazo_prepare_super_work_array(arguments): the glyph
// arguments as [first, last] ranges in order: one a character for a
// string, [n, n] for a number, an array as it is; anything else adds none.
RValue* vnl_Script___ruzovazo_prepare_super_work_array(CInstance* self, CInstance* other, RValue* result,
                                                       int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_prepare_super_work_array", self, other, result, argc, argv);
    const vnl::Value input = f.Arg(0);
    const vnl::Value ranges = vnl::Array(f, {});
    const int32_t count = vnl::Call(f, vnl_fn_array_length, input).Int();
    for (int32_t i = 0; i < count; ++i) {
        f.Line(1);
        const vnl::Value item = vnl::Index(input, i);
        if (vnl::Call(f, vnl_fn_is_string, item).Bool()) {
            // One pass over the text (the characters decoded as ord decodes
            // them), not a search from the start for each one.
            const std::string text = item.Text();
            for (const char* p = text.c_str(); *p != '\0';) {
                const vnl::Value code = double(UTF8_DecodeChar(&p));
                vnl::Call(f, vnl_fn_array_push, ranges, vnl::Array(f, {code, code}));
            }
        } else if (vnl::Call(f, vnl_fn_is_numeric, item).Bool()) {
            vnl::Call(f, vnl_fn_array_push, ranges, vnl::Array(f, {item, item}));
        } else if (vnl::Call(f, vnl_fn_is_array, item).Bool()) {
            vnl::Call(f, vnl_fn_array_push, ranges, item);
        }
    }
    return f.Return(ranges);
}

// The global scripts, each binding its function's name.
RUZOVAZO_GLOBAL_BINDING(ruzovazo_super_create)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_super_clear)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_super_glyph_copy_all)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_super_glyph_copy)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_super_glyph_delete)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_prepare_super_work_array)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_glyph_duplicate)
