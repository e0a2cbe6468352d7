// The import of the game's font assets into the library's font registry,
// the last step of building the library state: every font asset that is
// not tagged "ruzovazo skip" and not made at run time becomes a font record
// under its name, read through the runtime's font information. The
// conversion from font information to a record is also the way in for
// fonts the game describes itself, so it takes everything as arguments.
//
// The game's fonts hold each glyph as a tight image with its own offset
// from the line's top, and a line spacing of the font's own. Every glyph
// keeps its offset, so that all of them sit on the line's baseline as
// draw_text draws them, and counts the font's line spacing as its part of
// the line's height (a blank line is as tall as any other).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

VNL_GLOBAL(__ruzovazo_font_add_all_from_bundle);
VNL_GLOBAL(__ruzovazo_font_add_from_bundle);
VNL_GLOBAL(__ruzovazo_font_add_from_info);
VNL_VAR(__font_data_map);
VNL_VAR(_font_data_map);
VNL_VAR(__font_to_texture_group_map);
VNL_VAR(_font_to_texture_group_map);
VNL_VAR(__state);
VNL_VAR(_state);
VNL_VAR(__glyph_data);
VNL_VAR(_glyph_data);
VNL_VAR(__bidi_map);
VNL_VAR(__default_font);
VNL_VAR(__is_krutidev);
VNL_VAR(__bilinear);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_VAR(__kerning_map);
VNL_VAR(__height);
VNL_VAR(__ascender);
VNL_VAR(__ascender_offset);
VNL_VAR(__destroy);
VNL_FUNC(array_length);
VNL_FUNC(asset_get_ids);
VNL_FUNC(asset_get_index);
VNL_FUNC(asset_get_tags);
VNL_FUNC(chr);
VNL_FUNC(draw_get_font);
VNL_FUNC(draw_set_font);
VNL_FUNC(ds_grid_set_region);
VNL_FUNC(ds_map_delete);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(font_exists);
VNL_FUNC(font_get_info);
VNL_FUNC(font_get_name);
VNL_FUNC(font_get_uvs);
VNL_FUNC(is_array);
VNL_FUNC(is_struct);
VNL_FUNC(real);
VNL_FUNC(string);
VNL_FUNC(string_copy);
VNL_FUNC(string_height);
VNL_FUNC(string_lower);
VNL_FUNC(texture_get_height);
VNL_FUNC(texture_get_texel_height);
VNL_FUNC(texture_get_texel_width);
VNL_FUNC(texture_get_width);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_get_names);

namespace ruzovazo_font_import {

using namespace textlib;

constexpr int32_t kAssetFont = 6;
// The configuration switch of the scaling fix (fonts whose glyphs came out
// smaller than their size are scaled back up).
constexpr bool RUZOVAZO_ATTEMPT_FONT_SCALING_FIX = true;

vnl::Value Get(vnl::Frame& f, const vnl::Value& object, const char* member) {
    return vnl::Call(f, vnl_fn_variable_struct_get, object, member);
}

bool IsNumber(const vnl::Value& value) {
    const uint32_t kind = value.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// A glyph's offset from the line's top: fonts described without one (the
// glyph images as tall as the line) have none.
double GlyphYOffset(vnl::Frame& f, const vnl::Value& glyph) {
    const vnl::Value yoffset = Get(f, glyph, "yoffset");
    return IsNumber(yoffset) ? yoffset.Real() : 0.0;
}

// The arguments of one import.
struct Import {
    vnl::Value name, textureGroup, info, spaceHeight;
    bool krutidev = false;
    vnl::Value fromBundle;
};

// Steps 4 to 17: everything that reads the font information; any runtime
// error raised here ends the import.
void Read(vnl::Frame& f, const Import& in, const vnl::Value& bidiMap) {
    f.Line(4);
    const vnl::Value glyphs = Get(f, in.info, "glyphs");
    const vnl::Value names = vnl::Call(f, vnl_fn_variable_struct_get_names, glyphs);
    const int32_t listed = vnl::Call(f, vnl_fn_array_length, names).Int();
    std::vector<vnl::Value> kept;
    kept.reserve(size_t(listed > 0 ? listed : 0));
    for (int32_t i = 0; i < listed; ++i) {
        const vnl::Value member = vnl::Index(names, i);
        vnl::Value glyph = vnl::Call(f, vnl_fn_variable_struct_get, glyphs, member);
        if (vnl::Call(f, vnl_fn_is_struct, glyph).Bool()) {
            kept.push_back(std::move(glyph));
        } else {
            Trace(f, {vnl::Call(f, vnl_fn_string, "Warning! Failed to access glyph data for char \"{0}\" in font \"{1}\"",
                                member, in.name)});
        }
    }
    const int32_t count = int32_t(kept.size());

    f.Line(5);
    const vnl::Value texture = Get(f, in.info, "texture");
    bool ready = true;
    if (!in.textureGroup.IsUndefined() &&
        !vnl::Call(f, vnl_self_vnl_Script___ruzovazo_texture_group_get_ready, in.textureGroup).Bool()) {
        for (const LinkRecord* size : {&vnl_fn_texture_get_width, &vnl_fn_texture_get_height,
                                       &vnl_fn_texture_get_texel_width, &vnl_fn_texture_get_texel_height}) {
            if (RValue_EqualInt(vnl::Call(f, *size, texture).Raw(), 1)) ready = false;
        }
        if (!ready) Trace(f, {"Font \"", in.name, "\" texture not ready, possibly a dynamic texture"});
    }

    f.Line(6);
    const double tw = ready ? vnl::Call(f, vnl_fn_texture_get_texel_width, texture).Real() : 1.0;
    const double th = ready ? vnl::Call(f, vnl_fn_texture_get_texel_height, texture).Real() : 1.0;
    const bool sdf = Get(f, in.info, "sdfEnabled").Bool();
    const int32_t renderType = sdf ? kRenderSdf : kRenderRaster;
    const double pixelRange = sdf ? 2 * Get(f, in.info, "sdfSpread").Real() : 0.0;
    const double edgeShift = sdf ? -pixelRange : 0.0;

    f.Line(7);
    const vnl::Value record = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_font, in.name, count, renderType,
                                       in.fromBundle, ready);
    if (in.krutidev) vnl::SetMember(record, vnl_var___is_krutidev, true);

    f.Line(8);
    const vnl::Value material = vnl::Call(
        f, vnl_self_vnl_Script___ruzovazo_get_material, in.name, texture, renderType,
        sdf ? vnl::Value(pixelRange) : vnl::Value(), sdf ? vnl::Value(0) : vnl::Value(),
        vnl::Member(record, vnl_var___bilinear));

    f.Line(9);
    const vnl::Value gridValue = vnl::Member(record, vnl_var___glyph_data_grid);
    const int32_t grid = gridValue.Int();
    const struct {
        int32_t row;
        vnl::Value value;
    } fills[] = {{GLYPH_SCALE, 1}, {GLYPH_MATERIAL, material}, {GLYPH_UVS_VALID, ready}};
    for (const auto& fill : fills) {
        vnl::Call(f, vnl_fn_ds_grid_set_region, gridValue, 0, fill.row, count - 1, fill.row, fill.value);
    }

    f.Line(10);
    const vnl::Value glyphsMap = vnl::Member(record, vnl_var___glyphs_map);
    const vnl::Value kerningMap = vnl::Member(record, vnl_var___kerning_map);
    const double ascenderOffset = Get(f, in.info, "ascenderOffset").Real();
    // The line spacing as measured in the draw font or described. Without
    // one, the line reaches down to the space's lower edge (fonts whose
    // glyph images are as tall as the line), or to the lowest edge of any
    // glyph when the space has no image; a distance-field image carries the
    // spread on either side of its glyph.
    vnl::Value lineHeight = in.spaceHeight;
    if (!IsNumber(lineHeight)) {
        double spaceBottom = 0, lowest = 0;
        for (const vnl::Value& g : kept) {
            const double bottom = GlyphYOffset(f, g) + Get(f, g, "h").Real() + edgeShift;
            lowest = std::max(lowest, bottom);
            if (RValue_EqualInt(Get(f, g, "char").Raw(), 32)) spaceBottom = bottom;
        }
        lineHeight = spaceBottom > 0 ? spaceBottom : lowest;
    }
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value& g = kept[size_t(i)];
        vnl::Value code = Get(f, g, "char");
        vnl::Value bidi = textlib::FontGlyphBidi(f, bidiMap, code);
        if (in.krutidev && !RValue_EqualInt(bidi.Raw(), BIDI_SPACE)) {
            bidi = int32_t(BIDI_DEVANAGARI);
            code = vnl::Value::Adopt(RValue_AddInt(code.Raw(), 0xFFFF));
        }
        const vnl::Value kerning = Get(f, g, "kerning");
        if (vnl::Call(f, vnl_fn_is_array, kerning).Bool()) {
            const int32_t pairs = vnl::Call(f, vnl_fn_array_length, kerning).Int() / 2;
            const int64_t second = RValue_ToInt64(code.Raw());
            for (int32_t p = 0; p < pairs; ++p) {
                const vnl::Value first = vnl::Index(kerning, 2 * p);
                if (!RValue_GreaterInt(first.Raw(), 0)) continue;
                const int64_t key = KerningKey(RValue_ToInt64(first.Raw()), second);
                vnl::Call(f, vnl_fn_ds_map_set, kerningMap, vnl::Value::Adopt(RValue_MakeInt64(key)),
                          vnl::Index(kerning, 2 * p + 1));
            }
        }
        const double x = Get(f, g, "x").Real(), y = Get(f, g, "y").Real();
        const double w = Get(f, g, "w").Real(), h = Get(f, g, "h").Real();
        const double offset = Get(f, g, "offset").Real();
        const double yoffset = GlyphYOffset(f, g);
        textlib::SetGridCell(grid, i, GLYPH_CHARACTER, vnl::Call(f, vnl_fn_chr, code));
        textlib::SetGridCell(grid, i, GLYPH_UNICODE, code);
        textlib::SetGridCell(grid, i, GLYPH_BIDI, bidi);
        textlib::SetGridCell(grid, i, GLYPH_X_OFFSET, offset + edgeShift / 2);
        textlib::SetGridCell(grid, i, GLYPH_Y_OFFSET, yoffset + edgeShift / 2 - ascenderOffset);
        textlib::SetGridCell(grid, i, GLYPH_WIDTH, w);
        textlib::SetGridCell(grid, i, GLYPH_HEIGHT, h);
        textlib::SetGridCell(grid, i, GLYPH_FONT_HEIGHT, lineHeight);
        textlib::SetGridCell(grid, i, GLYPH_SEPARATION, Get(f, g, "shift").Real());
        textlib::SetGridCell(grid, i, GLYPH_LEFT_OFFSET, -offset);
        textlib::SetGridCell(grid, i, GLYPH_U0, x * tw);
        textlib::SetGridCell(grid, i, GLYPH_U1, x * tw + w * tw);
        textlib::SetGridCell(grid, i, GLYPH_V0, y * th);
        textlib::SetGridCell(grid, i, GLYPH_V1, y * th + h * th);
        vnl::Call(f, vnl_fn_ds_map_set, glyphsMap, code, i);
    }

    f.Line(11);
    const vnl::Value space = vnl::Call(f, vnl_fn_ds_map_find_value, glyphsMap, 32);
    if (space.IsUndefined()) vnl::Throw(vnl::Value("The font has no space glyph (U+0020)"));

    f.Line(13);
    const vnl::Value size = Get(f, in.info, "size");
    vnl::Value ascender = Get(f, in.info, "ascender");
    if (RValue_LessEqualInt(ascender.Raw(), 0)) {
        ascender = std::floor(size.Real() * 1.3333333333333333);
        Trace(f, {"Warning! Font \"", in.name,
                  "\" has an invalid ascender (value is less than or equal to 0). Estimated a value of ", ascender});
    }
    f.Line(14);
    vnl::SetMember(record, vnl_var___height, lineHeight);
    vnl::SetMember(record, vnl_var___ascender, ascender);
    vnl::SetMember(record, vnl_var___ascender_offset, ascenderOffset);

    f.Line(15);
    // The factor compares the size with the font's line spacing (this
    // runner's glyph records hold the height of each glyph's own image, not
    // of the line, so a space's own record says 0 or 1). A height of 0 says
    // nothing of the size the font was drawn at: such a font keeps its size
    // rather than being scaled by infinity.
    if (!RUZOVAZO_ATTEMPT_FONT_SCALING_FIX || !RValue_GreaterInt(lineHeight.Raw(), 0)) return;
    const vnl::Value factor = vnl::Value::Adopt(RValue_Div(size.Raw(), lineHeight.Raw()));
    if (!RValue_GreaterInt(factor.Raw(), 1)) return;
    f.Line(16);
    Trace(f, {"Warning! Font \"", in.name, "\" may have been scaled during compilation (font size = ", size,
              ", space height = ", lineHeight, ", scaling factor = ", factor,
              "). Check that the font is rendering correctly. If it is not, try setting "
              "RUZOVAZO_ATTEMPT_FONT_SCALING_FIX to <false>"});
    f.Line(17);
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_font_scale, in.name, std::ceil(factor.Real()));
}

}  // namespace ruzovazo_font_import

namespace font_import = ruzovazo_font_import;

namespace textlib {

// Code point ranges whose class the importers decide before the table: CJK
// punctuation and full-width forms (1), kana and ideographs (3).
vnl::Value FontGlyphBidi(vnl::Frame& frame, const vnl::Value& bidiMap, const vnl::Value& code) {
    struct ClassRange {
        double first, last;
        int32_t bidi;
    };
    static constexpr ClassRange kClassRanges[] = {
        {0x3000, 0x303F, BIDI_NEUTRAL}, {0x3040, 0x30FF, BIDI_CJK},     {0x4E00, 0x9FFF, BIDI_CJK},
        {0xFF00, 0xFF0F, BIDI_NEUTRAL}, {0xFF1A, 0xFF1F, BIDI_NEUTRAL}, {0xFF5B, 0xFF64, BIDI_NEUTRAL},
    };
    const double c = code.Real();
    for (const ClassRange& range : kClassRanges) {
        if (c >= range.first && c <= range.last) return range.bidi;
    }
    const vnl::Value found = vnl::Call(frame, vnl_fn_ds_map_find_value, bidiMap, code);
    return found.IsUndefined() ? vnl::Value(int32_t(BIDI_LTR)) : found;
}

}  // namespace textlib

// function __ruzovazo_font_add_from_info(name, texture_group, rectangle,
// info, space_height = undefined, is_krutidev, from_bundle): a font record
// from font information, replacing a record of that name; a font that cannot
// be read ends the game.
RValue* vnl_Script___ruzovazo_font_add_from_info(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_font_add_from_info", self, other, result, argc, argv);
    const vnl::Value registry = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_font_add_from_info,
                                                      vnl_var__font_data_map, vnl_var___font_data_map);
    const vnl::Value state = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_font_add_from_info,
                                                   vnl_var__state, vnl_var___state);
    const vnl::Value glyphData = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_font_add_from_info,
                                                       vnl_var__glyph_data, vnl_var___glyph_data);
    font_import::Import in;
    in.name = f.Arg(0);
    in.textureGroup = f.Arg(1);
    in.info = f.Arg(3);
    in.spaceHeight = f.Arg(4);
    const vnl::Value krutidev = f.Arg(5);
    in.krutidev = !krutidev.IsUndefined() && krutidev.Bool();
    in.fromBundle = f.Arg(6);
    f.Line(1);
    if (vnl::Call(f, vnl_fn_ds_map_exists, registry, in.name).Bool()) {
        textlib::Trace(f, {"Warning! A font for \"", in.name,
                           "\" has already been added. Destroying the old font and creating a new one"});
        textlib::CallOn(f, vnl::Call(f, vnl_fn_ds_map_find_value, registry, in.name), vnl_var___destroy);
        vnl::Call(f, vnl_fn_ds_map_delete, registry, in.name);
    }
    f.Line(2);
    if (vnl::Member(state, vnl_var___default_font).IsUndefined()) vnl::SetMember(state, vnl_var___default_font, in.name);
    f.Line(3);
    bool failed = false;
    vnl::Try([&] { font_import::Read(f, in, vnl::Member(glyphData, vnl_var___bidi_map)); },
             [&](const vnl::Value& error) {
                 textlib::Trace(f, {error});
                 failed = true;
             });
    if (failed) {
        f.Line(18);
        textlib::Error(f, {"There was an error whilst reading \"", in.name,
                           "\"\nPlease reimport the font into Vandrel and reset character ranges\n"
                           "If this issue persists, please report it"});
    }
    return f.Return();
}

// function __ruzovazo_font_add_from_bundle(font): one font asset, with its
// texture group, its space height measured in the draw font (which is put
// back) and its Krutidev tag.
RValue* vnl_Script___ruzovazo_font_add_from_bundle(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_font_add_from_bundle", self, other, result, argc, argv);
    const vnl::Value groups =
        textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_font_add_from_bundle,
                              vnl_var__font_to_texture_group_map, vnl_var___font_to_texture_group_map);
    const vnl::Value font = f.Arg(0);
    f.Line(1);
    const vnl::Value group = vnl::Call(f, vnl_fn_ds_map_find_value, groups, vnl::Call(f, vnl_fn_real, font));
    f.Line(2);
    const vnl::Value name = vnl::Call(f, vnl_fn_font_get_name, font);
    const vnl::Value rectangle = vnl::Call(f, vnl_fn_font_get_uvs, vnl::Call(f, vnl_fn_asset_get_index, name));
    const vnl::Value info = vnl::Call(f, vnl_fn_font_get_info, font);
    f.Line(3);
    const vnl::Value krutidev =
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_asset_is_krutidev, font, font_import::kAssetFont);
    f.Line(4);
    const vnl::Value drawFont = vnl::Call(f, vnl_fn_draw_get_font);
    vnl::Call(f, vnl_fn_draw_set_font, font);
    const vnl::Value spaceHeight = vnl::Call(f, vnl_fn_string_height, " ");
    vnl::Call(f, vnl_fn_draw_set_font, drawFont);
    f.Line(5);
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_font_add_from_info, name, group, rectangle, info, spaceHeight,
              krutidev, true);
    return f.Return();
}

// function __ruzovazo_font_add_all_from_bundle(): every font asset in asset
// order, but those tagged "ruzovazo skip" (any letter case) and those made
// at run time ("__newfont...").
RValue* vnl_Script___ruzovazo_font_add_all_from_bundle(CInstance* self, CInstance* other, RValue* result,
                                                       int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_font_add_all_from_bundle", self, other, result, argc, argv);
    const vnl::Value fonts = vnl::Call(f, vnl_fn_asset_get_ids, font_import::kAssetFont);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, fonts).Int();
    for (int32_t i = 0; i < count; ++i) {
        f.Line(1);
        const vnl::Value font = vnl::Index(fonts, i);
        if (!vnl::Call(f, vnl_fn_font_exists, font).Bool()) continue;
        f.Line(2);
        const vnl::Value tags = vnl::Call(f, vnl_fn_asset_get_tags, font, font_import::kAssetFont);
        const int32_t tagCount = vnl::Call(f, vnl_fn_array_length, tags).Int();
        bool skip = false;
        for (int32_t t = 0; t < tagCount && !skip; ++t) {
            skip = vnl::Call(f, vnl_fn_string_lower, vnl::Index(tags, t)).Text() == "ruzovazo skip";
        }
        if (skip) continue;
        f.Line(3);
        const vnl::Value name = vnl::Call(f, vnl_fn_font_get_name, font);
        if (vnl::Call(f, vnl_fn_string_copy, name, 1, 9).Text() == "__newfont") continue;
        f.Line(4);
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_font_add_from_bundle, font);
    }
    return f.Return();
}

// The global scripts of the three import functions, each binding its name.
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_font_add_all_from_bundle)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_font_add_from_bundle)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_font_add_from_info)
