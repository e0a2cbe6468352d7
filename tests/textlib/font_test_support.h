// Shared by the tests of the library's fonts: a run of the fixture with
// reads of the font registry and its records, font information made by
// hand for the import, and counts of the live grids and maps.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "runner/data/ds_table.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

namespace font_test_support {

VNL_FUNC(array_create);
VNL_FUNC(ds_exists);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_height);
VNL_FUNC(ds_grid_set);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_set);
VNL_FUNC(font_get_info);
VNL_FUNC(string_height);
VNL_FUNC(texture_get_texel_height);
VNL_FUNC(texture_get_texel_width);
VNL_FUNC(variable_struct_set);
VNL_VAR(__font_data_map);

// One glyph of hand-made font information.
struct MadeGlyph {
    int32_t code;
    double x = 1, y = 2, w = 8, h = 14, shift = 10, offset = 1;
    std::vector<double> kerning = {};  // other, amount, ...; none when empty
    std::optional<double> yoffset = {};  // no member when empty
};

// Hand-made font information: the fields the import reads (by default a
// size equal to the glyphs' height, so that no scaling fix applies).
struct MadeInfo {
    double size = 14, ascender = 16, ascenderOffset = 0;
    bool sdf = false;
    double spread = 0;
    vnl::Value texture;  // undefined: the fallback font's texture
    std::vector<MadeGlyph> glyphs;
};

// Live structures of a table.
template <typename T>
int32_t Live(const DsHandleTable<T>& table) {
    int32_t live = 0;
    for (int32_t i = 0; i < table.Count(); ++i) live += table.Get(i) != nullptr ? 1 : 0;
    return live;
}
inline int32_t LiveMaps() { return Live(DsMap_GetTable()); }
inline int32_t LiveGrids() { return Live(DsGrid_GetTable()); }

class FontRun : public textlib_fixture::TextlibRun {
protected:
    vnl::Value Registry() { return vnl::Member(System(), vnl_var___font_data_map); }
    vnl::Value Record(const char* name) { return Call(vnl_fn_ds_map_find_value, {Registry(), name}); }
    bool Registered(const char* name) { return Call(vnl_fn_ds_map_exists, {Registry(), name}).Bool(); }
    bool Exists(const vnl::Value& handle, int32_t kind) { return Call(vnl_fn_ds_exists, {handle, kind}).Bool(); }
    vnl::Value Grid(const vnl::Value& record) { return Field(record, "__glyph_data_grid"); }
    // Glyph property `row` of the glyph the record maps `code` to.
    vnl::Value Glyph(const vnl::Value& record, double code, int32_t row) {
        const vnl::Value index = Call(vnl_fn_ds_map_find_value, {Field(record, "__glyphs_map"), code});
        EXPECT_FALSE(index.IsUndefined()) << "no glyph " << code;
        return Call(vnl_fn_ds_grid_get, {Grid(record), index, row});
    }
    vnl::Value Kerning(const vnl::Value& record, int64_t first, int64_t second) {
        vnl::Value key;
        RValue_InitInt64(key.Raw(), textlib::KerningKey(first, second));
        return Call(vnl_fn_ds_map_find_value, {Field(record, "__kerning_map"), key});
    }
    // A class operation of the record, called with the record as self.
    vnl::Value Method(const vnl::Value& record, const LinkRecord& method, std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("font_test", nullptr, nullptr);
        return textlib::CallOn(f, record, method, args);
    }
    std::string MethodCaught(const vnl::Value& record, const LinkRecord& method,
                             std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("font_test", nullptr, nullptr);
        std::string message;
        vnl::Try([&] { textlib::CallOn(f, record, method, args); },
                 [&](const vnl::Value& error) { message = Field(error, "message").Text(); });
        return message;
    }
    vnl::Value NewFont(const char* name, int32_t count, const vnl::Value& renderType = 0.0,
                       const vnl::Value& fromBundle = false, const vnl::Value& texelsValid = true) {
        vnl::Frame f("font_test", nullptr, nullptr);
        return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_font, name, count, renderType, fromBundle, texelsValid);
    }
    vnl::Value Set(const vnl::Value& object, const char* name, const vnl::Value& value) {
        Call(vnl_fn_variable_struct_set, {object, name, value});
        return value;
    }
    vnl::Value FallbackTexture() {
        return Field(Call(vnl_fn_font_get_info, {Call(vnl_fn_asset_get_index, {"ruzovazo_fallback_font"})}),
                     "texture");
    }
    vnl::Value Info(const MadeInfo& made) {
        vnl::Frame f("font_test", nullptr, nullptr);
        const vnl::Value info = vnl::Struct();
        Set(info, "size", made.size);
        Set(info, "ascender", made.ascender);
        Set(info, "ascenderOffset", made.ascenderOffset);
        Set(info, "sdfEnabled", made.sdf);
        Set(info, "sdfSpread", made.spread);
        Set(info, "texture", made.texture.IsUndefined() ? FallbackTexture() : made.texture);
        Set(info, "yoffset", 99.0);  // read by nothing
        const vnl::Value glyphs = Set(info, "glyphs", vnl::Struct());
        for (const MadeGlyph& g : made.glyphs) {
            const vnl::Value glyph = vnl::Struct();
            Set(glyph, "char", g.code);
            Set(glyph, "x", g.x);
            Set(glyph, "y", g.y);
            Set(glyph, "w", g.w);
            Set(glyph, "h", g.h);
            Set(glyph, "shift", g.shift);
            Set(glyph, "offset", g.offset);
            if (g.yoffset) Set(glyph, "yoffset", *g.yoffset);
            if (!g.kerning.empty()) {
                const vnl::Value pairs = Call(vnl_fn_array_create, {int32_t(g.kerning.size()), 0.0});
                for (size_t i = 0; i < g.kerning.size(); ++i) textlib::SetIndex(f, pairs, int32_t(i), g.kerning[i]);
                Set(glyph, "kerning", pairs);
            }
            Set(glyphs, ("g" + std::to_string(g.code)).c_str(), glyph);
        }
        return info;
    }
    // __ruzovazo_font_add_from_info(name, group, [0, 0, 1, 1], info, space
    // height, Krutidev, false), answering the caught message ("" none).
    std::string AddFromInfo(const char* name, const vnl::Value& info, const vnl::Value& spaceHeight = vnl::Value(),
                            bool krutidev = false, const vnl::Value& group = vnl::Value()) {
        vnl::Frame f("font_test", nullptr, nullptr);
        const vnl::Value rectangle = vnl::Array(f, {0.0, 0.0, 1.0, 1.0});
        return CallCaught(vnl_self_vnl_Script___ruzovazo_font_add_from_info,
                          {name, group, rectangle, info, spaceHeight, krutidev, false});
    }
    // A glyph list of the codes with the default metrics.
    static std::vector<MadeGlyph> Codes(std::initializer_list<int32_t> codes) {
        std::vector<MadeGlyph> glyphs;
        for (int32_t code : codes) glyphs.push_back(MadeGlyph{code});
        return glyphs;
    }
};

// The message the library's fatal errors raise.
inline std::string Fatal(const std::string& message) { return " \nZeroruru Zavuri 9.7.3.3:\n" + message + "\n "; }

}  // namespace font_test_support
