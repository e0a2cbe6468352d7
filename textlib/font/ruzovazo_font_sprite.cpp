// Sprite fonts: the engine makes a font that draws each character with one
// frame of a sprite, and the library builds a font record for it from the
// engine font's glyph list (each glyph names its frame) and the frames'
// geometry and texture coordinates. The record stands in the registry under
// the sprite's name and under the engine font's name, so text finds it by
// either; a second sprite font of the same sprite replaces the first.
#include <cstdint>
#include <string>

#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

VNL_GLOBAL(__ruzovazo_font_add_sprite);
VNL_GLOBAL(__ruzovazo_font_add_sprite_ext);
VNL_GLOBAL(__ruzovazo_font_add_sprite_common);
VNL_VAR(__font_data_map);
VNL_VAR(_font_data_map);
VNL_VAR(__state);
VNL_VAR(_state);
VNL_VAR(__glyph_data);
VNL_VAR(_glyph_data);
VNL_VAR(__bidi_map);
VNL_VAR(__default_font);
VNL_VAR(__is_krutidev);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_VAR(__height);
VNL_VAR(__ascender);
VNL_VAR(__ascender_offset);
VNL_VAR(__destroy);
VNL_FUNC(array_length);
VNL_FUNC(ds_grid_set_region);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(font_add_sprite);
VNL_FUNC(font_add_sprite_ext);
VNL_FUNC(font_get_info);
VNL_FUNC(font_get_name);
VNL_FUNC(is_struct);
VNL_FUNC(ord);
VNL_FUNC(sprite_get_bbox_left);
VNL_FUNC(sprite_get_bbox_right);
VNL_FUNC(sprite_get_height);
VNL_FUNC(sprite_get_info);
VNL_FUNC(sprite_get_name);
VNL_FUNC(sprite_get_number);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_xoffset);
VNL_FUNC(sprite_get_yoffset);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_get_names);

namespace ruzovazo_font_sprite {

using namespace textlib;

constexpr int32_t kAssetSprite = 1;
constexpr double kSpace = 32;
constexpr double kKrutidevShift = 0xFFFF;

vnl::Value Get(vnl::Frame& f, const vnl::Value& object, const char* member) {
    return vnl::Call(f, vnl_fn_variable_struct_get, object, member);
}

// Element `index` of an array, the index a script number: one that is not
// finite or not whole in range reads as a bad index (the runtime's
// out-of-bounds error), never as a wrapped one.
vnl::Value At(const vnl::Value& array, const vnl::Value& index) {
    return vnl::Index(array, Real_TruncateToInt32(index.Real()));
}

// What every glyph of one sprite font shares.
struct SpriteFont {
    vnl::Value sprite;
    bool proportional = false;
    double separation = 0;
    double width = 0, height = 0, xOrigin = 0, yOrigin = 0;
    double frameCount = 0;
    vnl::Value frames;
    bool krutidev = false;
};

void SetRow(int32_t grid, int32_t column, int32_t row, const vnl::Value& value) {
    SetGridCell(grid, column, row, value);
}

// The space glyph: its own width (see SpaceWidth), the sprite's height, the
// first frame's material and no texture area.
void WriteSpace(vnl::Frame& f, const SpriteFont& s, int32_t grid, int32_t column, const vnl::Value& name,
                const vnl::Value& frame) {
    double spaceWidth = s.width + s.separation;
    if (s.proportional) {
        if (frame.Real() < s.frameCount) {
            spaceWidth = Get(f, At(s.frames, frame), "crop_width").Real() + s.separation;
        } else {
            spaceWidth = vnl::Call(f, vnl_fn_sprite_get_bbox_right, s.sprite).Real() + 1 -
                         vnl::Call(f, vnl_fn_sprite_get_bbox_left, s.sprite).Real() + s.separation;
        }
    }
    SetRow(grid, column, GLYPH_CHARACTER, name);
    SetRow(grid, column, GLYPH_UNICODE, kSpace);
    SetRow(grid, column, GLYPH_BIDI, int32_t(BIDI_SPACE));
    SetRow(grid, column, GLYPH_X_OFFSET, -s.xOrigin);
    SetRow(grid, column, GLYPH_Y_OFFSET, -s.yOrigin);
    SetRow(grid, column, GLYPH_WIDTH, spaceWidth);
    SetRow(grid, column, GLYPH_HEIGHT, s.height);
    SetRow(grid, column, GLYPH_FONT_HEIGHT, s.height);
    SetRow(grid, column, GLYPH_SEPARATION, spaceWidth);
    SetRow(grid, column, GLYPH_LEFT_OFFSET, 0);
    SetRow(grid, column, GLYPH_MATERIAL,
           vnl::Call(f, vnl_self_vnl_Script___ruzovazo_sprite_get_material, s.sprite, 0));
    for (int32_t row : {GLYPH_U0, GLYPH_U1, GLYPH_V0, GLYPH_V1}) SetRow(grid, column, row, 0);
}

// An ordinary glyph drawn by `frame`; answers the code point it is stored
// under (shifted above the Basic Multilingual Plane in a Krutidev font).
vnl::Value WriteGlyph(vnl::Frame& f, const SpriteFont& s, const vnl::Value& bidiMap, int32_t grid, int32_t column,
                      const vnl::Value& name, const vnl::Value& code, const vnl::Value& frame,
                      const vnl::Value& uvs) {
    vnl::Value unicode = code;
    vnl::Value bidi = FontGlyphBidi(f, bidiMap, code);
    if (s.krutidev && !RValue_EqualInt(bidi.Raw(), BIDI_SPACE)) {
        bidi = int32_t(BIDI_DEVANAGARI);
        unicode = code.Real() + kKrutidevShift;
    }
    const vnl::Value info = At(s.frames, frame);
    const double frameX = Get(f, info, "x_offset").Real();
    const double cropWidth = Get(f, info, "crop_width").Real();
    SetRow(grid, column, GLYPH_CHARACTER, name);
    SetRow(grid, column, GLYPH_UNICODE, unicode);
    SetRow(grid, column, GLYPH_BIDI, bidi);
    SetRow(grid, column, GLYPH_X_OFFSET, s.proportional ? -s.xOrigin : frameX - s.xOrigin);
    SetRow(grid, column, GLYPH_Y_OFFSET, Get(f, info, "y_offset").Real() - s.yOrigin);
    SetRow(grid, column, GLYPH_WIDTH, cropWidth);
    SetRow(grid, column, GLYPH_HEIGHT, Get(f, info, "crop_height"));
    SetRow(grid, column, GLYPH_FONT_HEIGHT, s.height);
    SetRow(grid, column, GLYPH_SEPARATION, (s.proportional ? cropWidth : s.width) + s.separation);
    SetRow(grid, column, GLYPH_LEFT_OFFSET, s.proportional ? 0.0 : -frameX);
    SetRow(grid, column, GLYPH_MATERIAL,
           vnl::Call(f, vnl_self_vnl_Script___ruzovazo_sprite_get_material, s.sprite, frame));
    SetRow(grid, column, GLYPH_U0, vnl::Index(uvs, 0));
    SetRow(grid, column, GLYPH_U1, vnl::Index(uvs, 2));
    SetRow(grid, column, GLYPH_V0, vnl::Index(uvs, 1));
    SetRow(grid, column, GLYPH_V1, vnl::Index(uvs, 3));
    return unicode;
}

// The engine sprite font that `add` makes from the four arguments, and its
// library record; answers the engine font.
RValue* AddSprite(vnl::ScriptScope& f, const LinkRecord& add) {
    const vnl::Value font = vnl::Call(f, add, f.Arg(0), f.Arg(1), f.Arg(2), f.Arg(3));
    f.Line(1);
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_font_add_sprite_common, f.Arg(0), font, f.Arg(2), f.Arg(3));
    return f.Return(font);
}

}  // namespace ruzovazo_font_sprite

namespace font_sprite = ruzovazo_font_sprite;

// function __ruzovazo_font_add_sprite_common(sprite, font, proportional,
// separation): the library's record of an engine sprite font, registered
// under the sprite's name (replacing an earlier sprite font of that sprite)
// and under the engine font's name; answers the font.
RValue* vnl_Script___ruzovazo_font_add_sprite_common(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                     RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_font_add_sprite_common", self, other, result, argc, argv);
    const LinkRecord& script = vnl_self_vnl_Script___ruzovazo_font_add_sprite_common;
    const vnl::Value registry = textlib::SystemStatic(f, script, vnl_var__font_data_map, vnl_var___font_data_map);
    const vnl::Value font = f.Arg(1);
    font_sprite::SpriteFont s;
    s.sprite = f.Arg(0);
    s.proportional = f.Arg(2).Bool();
    s.separation = f.Arg(3).Real();

    f.Line(1);
    const vnl::Value info = vnl::Call(f, vnl_fn_font_get_info, font);
    const vnl::Value name = vnl::Call(f, vnl_fn_sprite_get_name, s.sprite);
    f.Line(2);
    const vnl::Value earlier = vnl::Call(f, vnl_fn_ds_map_find_value, registry, name);
    if (vnl::Call(f, vnl_fn_is_struct, earlier).Bool()) {
        textlib::Trace(f, {"Warning! A spritefont for \"", name,
                           "\" has already been added. Destroying the old spritefont and creating a new one"});
        textlib::CallOn(f, earlier, vnl_var___destroy);
    }
    f.Line(3);
    s.krutidev = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_asset_is_krutidev, s.sprite, font_sprite::kAssetSprite)
                     .Bool();
    const vnl::Value bidiMap = vnl::Member(
        textlib::SystemStatic(f, script, vnl_var__glyph_data, vnl_var___glyph_data), vnl_var___bidi_map);
    f.Line(4);
    const vnl::Value state = textlib::SystemStatic(f, script, vnl_var__state, vnl_var___state);
    if (vnl::Member(state, vnl_var___default_font).IsUndefined()) vnl::SetMember(state, vnl_var___default_font, name);

    f.Line(5);
    s.width = vnl::Call(f, vnl_fn_sprite_get_width, s.sprite).Real();
    s.height = vnl::Call(f, vnl_fn_sprite_get_height, s.sprite).Real();
    s.frames = font_sprite::Get(f, vnl::Call(f, vnl_fn_sprite_get_info, s.sprite), "frames");
    s.frameCount = vnl::Call(f, vnl_fn_sprite_get_number, s.sprite).Real();
    s.xOrigin = vnl::Call(f, vnl_fn_sprite_get_xoffset, s.sprite).Real();
    s.yOrigin = vnl::Call(f, vnl_fn_sprite_get_yoffset, s.sprite).Real();

    f.Line(6);
    const vnl::Value glyphs = font_sprite::Get(f, info, "glyphs");
    const vnl::Value names = vnl::Call(f, vnl_fn_variable_struct_get_names, glyphs);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, names).Int();
    f.Line(7);
    const vnl::Value record =
        vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_font, name, count, textlib::kRenderRaster, vnl::Value(), true);
    if (s.krutidev) vnl::SetMember(record, vnl_var___is_krutidev, true);
    const vnl::Value gridValue = vnl::Member(record, vnl_var___glyph_data_grid);
    const int32_t grid = gridValue.Int();
    const vnl::Value glyphsMap = vnl::Member(record, vnl_var___glyphs_map);
    f.Line(8);
    vnl::Call(f, vnl_fn_ds_grid_set_region, gridValue, 0, int32_t(textlib::GLYPH_SCALE), count - 1,
              int32_t(textlib::GLYPH_SCALE), 1);
    vnl::Call(f, vnl_fn_ds_grid_set_region, gridValue, 0, int32_t(textlib::GLYPH_UVS_VALID), count - 1,
              int32_t(textlib::GLYPH_UVS_VALID), true);

    f.Line(9);
    // The engine font's own name leads to the record too; a record that
    // name held before and no other name holds is reached no more.
    const vnl::Value engineName = vnl::Call(f, vnl_fn_font_get_name, font);
    const vnl::Value displaced = vnl::Call(f, vnl_fn_ds_map_find_value, registry, engineName);
    vnl::Call(f, vnl_fn_ds_map_set, registry, engineName, record);
    if (vnl::Call(f, vnl_fn_is_struct, displaced).Bool() && displaced.Object() != record.Object() &&
        textlib::RegisteredNames(f, displaced) == 0) {
        textlib::CallOn(f, displaced, vnl_var___destroy);
    }

    f.Line(10);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value member = vnl::Index(names, i);
        const vnl::Value code = vnl::Call(f, vnl_fn_ord, member);
        const vnl::Value frame = font_sprite::Get(f, vnl::Call(f, vnl_fn_variable_struct_get, glyphs, member), "char");
        vnl::Value unicode = code;
        if (RValue_EqualInt(code.Raw(), 32)) {
            font_sprite::WriteSpace(f, s, grid, i, member, frame);
        } else {
            const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, s.sprite, frame);
            unicode = font_sprite::WriteGlyph(f, s, bidiMap, grid, i, member, code, frame, uvs);
        }
        vnl::Call(f, vnl_fn_ds_map_set, glyphsMap, unicode, i);
    }

    f.Line(11);
    // An engine sprite font can lack a space (its character map held one
    // past the sprite's frames): the sprite's height stands in for it.
    const vnl::Value space = vnl::Call(f, vnl_fn_ds_map_find_value, glyphsMap, font_sprite::kSpace);
    const vnl::Value height =
        space.IsUndefined() ? vnl::Value(s.height) : textlib::GridCell(grid, space.Int(), textlib::GLYPH_HEIGHT);
    vnl::SetMember(record, vnl_var___height, height);
    vnl::SetMember(record, vnl_var___ascender, height);
    vnl::SetMember(record, vnl_var___ascender_offset, 0);
    return f.Return(font);
}

// function __ruzovazo_font_add_sprite(sprite, first, proportional,
// separation): an engine sprite font whose frame i draws code point first +
// i, and its library record; answers the engine font.
RValue* vnl_Script___ruzovazo_font_add_sprite(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_font_add_sprite", self, other, result, argc, argv);
    return font_sprite::AddSprite(f, vnl_fn_font_add_sprite);
}

// function __ruzovazo_font_add_sprite_ext(sprite, string_map, proportional,
// separation): the same with frame i drawing the map's i-th character.
RValue* vnl_Script___ruzovazo_font_add_sprite_ext(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_font_add_sprite_ext", self, other, result, argc, argv);
    return font_sprite::AddSprite(f, vnl_fn_font_add_sprite_ext);
}

// The global scripts, each binding its function's name.
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_font_add_sprite)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_font_add_sprite_ext)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_font_add_sprite_common)
