// Reading and changing one property of a font's glyphs by name: one glyph,
// or every glyph at once with one grid region operation. The space glyph's
// paired properties (width with separation, height with font height) are
// kept in step, and a change of its heights sets the font height of every
// glyph and the font's own. Text built earlier keeps what it copied.
#include <cstdint>
#include <string>

#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"

VNL_GLOBAL(ruzovazo_glyph_get);
VNL_GLOBAL(ruzovazo_glyph_set);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_VAR(__height);
VNL_FUNC(ds_grid_add_region);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_set);
VNL_FUNC(ds_grid_set_region);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ord);
VNL_FUNC(string);

namespace ruzovazo_glyph {

constexpr int64_t kSpace = 32;
constexpr int64_t kAllInstances = -3;

// The glyph index map's key for a character argument: a real number as it
// is, anything else (an integer kind included) through ord.
vnl::Value Key(vnl::Frame& f, const vnl::Value& character) {
    return character.Kind() == VALUE_REAL ? character : vnl::Call(f, vnl_fn_ord, character);
}

// The property argument as the grid row: truncated by the runtime's
// integer conversion (a non-finite number is 0 or saturates), then left to
// the grid's own bounds.
int64_t Row(const vnl::Value& property) { return RValue_ToInt64(property.Raw()); }

// The glyph's column, after the fatal error for a character the font lacks
// (undefined then).
vnl::Value Column(vnl::Frame& f, const vnl::Value& glyphs, const vnl::Value& key, const vnl::Value& character,
                  const vnl::Value& font) {
    const vnl::Value index = vnl::Call(f, vnl_fn_ds_map_find_value, glyphs, key);
    if (index.IsUndefined()) {
        textlib::Error(f, {"Character \"" + vnl::Call(f, vnl_fn_string, character).Text() + "\" not found for font \"" +
                           vnl::Call(f, vnl_fn_string, font).Text() + "\""});
    }
    return index;
}

vnl::Value Cell(vnl::Frame& f, const vnl::Value& grid, const vnl::Value& column, int64_t row) {
    return vnl::Call(f, vnl_fn_ds_grid_get, grid, column, double(row));
}
void SetCell(vnl::Frame& f, const vnl::Value& grid, const vnl::Value& column, int64_t row, const vnl::Value& value) {
    vnl::Call(f, vnl_fn_ds_grid_set, grid, column, double(row), value);
}

// Every glyph's font height, and the font's height, set to `height`.
void SetFontHeight(vnl::Frame& f, const vnl::Value& record, const vnl::Value& grid, int32_t width,
                   const vnl::Value& height) {
    if (width > 0) {
        vnl::Call(f, vnl_fn_ds_grid_set_region, grid, 0, int32_t(textlib::GLYPH_FONT_HEIGHT), width - 1,
                  int32_t(textlib::GLYPH_FONT_HEIGHT), height);
    }
    vnl::SetMember(record, vnl_var___height, height);
}

}  // namespace ruzovazo_glyph

namespace glyph = ruzovazo_glyph;

// function ruzovazo_glyph_get(font, character, property): the glyph's cell.
RValue* vnl_Script_ruzovazo_glyph_get(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                      RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_glyph_get", self, other, result, argc, argv);
    const vnl::Value font = f.Arg(0), character = f.Arg(1);
    const vnl::Value record = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, font);
    const vnl::Value grid = vnl::Member(record, vnl_var___glyph_data_grid);
    f.Line(1);
    const vnl::Value column =
        glyph::Column(f, vnl::Member(record, vnl_var___glyphs_map), glyph::Key(f, character), character, font);
    if (column.IsUndefined()) return f.Return();
    f.Line(2);
    return f.Return(glyph::Cell(f, grid, column, glyph::Row(f.Arg(2))));
}

// function ruzovazo_glyph_set(font, character, property, value, relative =
// false): one glyph (answering the value stored) or, for "all" or -3,
// every glyph (answering undefined).
RValue* vnl_Script_ruzovazo_glyph_set(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                      RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_glyph_set", self, other, result, argc, argv);
    const vnl::Value font = f.Arg(0), character = f.Arg(1), value = f.Arg(3);
    const int64_t row = glyph::Row(f.Arg(2));
    const bool relative = f.Arg(4).IsUndefined() ? false : f.Arg(4).Bool();
    const vnl::Value record = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_font_data, font);
    const vnl::Value grid = vnl::Member(record, vnl_var___glyph_data_grid);
    const vnl::Value glyphs = vnl::Member(record, vnl_var___glyphs_map);
    const int32_t width = vnl::Call(f, vnl_fn_ds_grid_width, grid).Int();

    const bool all = (character.Kind() == VALUE_STRING && character.Text() == "all") ||
                     (character.Kind() != VALUE_STRING && character.Kind() != VALUE_UNDEFINED &&
                      RValue_EqualInt64(character.Raw(), glyph::kAllInstances));
    if (all) {
        f.Line(1);
        if (width > 0) {
            vnl::Call(f, relative ? vnl_fn_ds_grid_add_region : vnl_fn_ds_grid_set_region, grid, 0, double(row),
                      width - 1, double(row), value);
        }
        f.Line(2);
        const vnl::Value space = vnl::Call(f, vnl_fn_ds_map_find_value, glyphs, double(glyph::kSpace));
        if (space.IsUndefined()) {
            textlib::Error(f, {"Space character not found for font \"" + vnl::Call(f, vnl_fn_string, font).Text() +
                               "\""});
            return f.Return();
        }
        f.Line(3);
        const auto copy = [&](int32_t to, int32_t from) {
            glyph::SetCell(f, grid, space, to, glyph::Cell(f, grid, space, from));
        };
        if (row == textlib::GLYPH_SEPARATION) copy(textlib::GLYPH_WIDTH, textlib::GLYPH_SEPARATION);
        if (row == textlib::GLYPH_WIDTH) copy(textlib::GLYPH_SEPARATION, textlib::GLYPH_WIDTH);
        if (row == textlib::GLYPH_HEIGHT) copy(textlib::GLYPH_FONT_HEIGHT, textlib::GLYPH_HEIGHT);
        if (row == textlib::GLYPH_FONT_HEIGHT) copy(textlib::GLYPH_HEIGHT, textlib::GLYPH_FONT_HEIGHT);
        if (row == textlib::GLYPH_HEIGHT || row == textlib::GLYPH_FONT_HEIGHT) {
            glyph::SetFontHeight(f, record, grid, width,
                                 glyph::Cell(f, grid, space, textlib::GLYPH_FONT_HEIGHT));
        }
        return f.Return();
    }

    f.Line(4);
    const vnl::Value key = glyph::Key(f, character);
    const vnl::Value column = glyph::Column(f, glyphs, key, character, font);
    if (column.IsUndefined()) return f.Return();
    f.Line(5);
    const vnl::Value stored =
        relative ? vnl::Value::Adopt(RValue_Add(glyph::Cell(f, grid, column, row).Raw(), value.Raw())) : value;
    glyph::SetCell(f, grid, column, row, stored);
    if (RValue_EqualInt64(key.Raw(), glyph::kSpace)) {
        f.Line(6);
        if (row == textlib::GLYPH_SEPARATION) glyph::SetCell(f, grid, column, textlib::GLYPH_WIDTH, stored);
        if (row == textlib::GLYPH_WIDTH) glyph::SetCell(f, grid, column, textlib::GLYPH_SEPARATION, stored);
        if (row == textlib::GLYPH_HEIGHT) glyph::SetCell(f, grid, column, textlib::GLYPH_FONT_HEIGHT, stored);
        if (row == textlib::GLYPH_FONT_HEIGHT) glyph::SetCell(f, grid, column, textlib::GLYPH_HEIGHT, stored);
        if (row == textlib::GLYPH_HEIGHT || row == textlib::GLYPH_FONT_HEIGHT) {
            glyph::SetFontHeight(f, record, grid, width, stored);
        }
    }
    return f.Return(stored);
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_glyph_get)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_glyph_set)
