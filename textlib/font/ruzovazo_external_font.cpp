// External fonts: a font whose glyphs sit in one frame of a sprite (an atlas
// the game provides) and whose metrics come from a description struct the
// game writes. The description is turned into the runtime's font
// information and goes through the import of the game's own fonts, not from
// the bundle. Fonts added at run time (external, sprite, baked and the
// like) can be asked for and removed by name; the atlas sprite stays the
// game's.
#include <cstdint>

#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"

VNL_GLOBAL(ruzovazo_external_font_add);
VNL_GLOBAL(ruzovazo_external_font_exists);
VNL_GLOBAL(ruzovazo_external_font_remove);
VNL_VAR(__font_data_map);
VNL_VAR(_font_data_map);
VNL_VAR(__from_bundle);
VNL_VAR(__destroy);
VNL_FUNC(array_length);
VNL_FUNC(chr);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(is_struct);
VNL_FUNC(sprite_get_info);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(string);
VNL_FUNC(texture_prefetch);
VNL_FUNC(variable_clone);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_get_names);
VNL_FUNC(variable_struct_remove);
VNL_FUNC(variable_struct_set);

namespace ruzovazo_external_font {

vnl::Value Get(vnl::Frame& f, const vnl::Value& object, const char* member) {
    return vnl::Call(f, vnl_fn_variable_struct_get, object, member);
}
void Put(vnl::Frame& f, const vnl::Value& object, const vnl::Value& member, const vnl::Value& value) {
    vnl::Call(f, vnl_fn_variable_struct_set, object, member, value);
}

// The registered record under `name`, or undefined.
vnl::Value Registered(vnl::Frame& f, const vnl::Value& registry, const vnl::Value& name) {
    if (!vnl::Call(f, vnl_fn_ds_map_exists, registry, name).Bool()) return vnl::Value();
    return vnl::Call(f, vnl_fn_ds_map_find_value, registry, name);
}

// Added at run time: anything but a font imported from the game's assets.
bool AddedAtRunTime(const vnl::Value& record) {
    const vnl::Value fromBundle = vnl::Member(record, vnl_var___from_bundle);
    const vnl::Value yes = true;
    return !RValue_Equal(fromBundle.Raw(), yes.Raw());
}

}  // namespace ruzovazo_external_font

namespace external_font = ruzovazo_external_font;

// function ruzovazo_external_font_add(sprite, image, description, name =
// description.name, is_krutidev = false): the font described, drawn from
// the atlas in that frame of the sprite, under the name; answers the name.
RValue* vnl_Script_ruzovazo_external_font_add(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_font_add", self, other, result, argc, argv);
    const vnl::Value sprite = f.Arg(0), image = f.Arg(1), description = f.Arg(2);
    vnl::Value name = f.Arg(3);
    const vnl::Value krutidev = f.Arg(4).IsUndefined() ? vnl::Value(false) : f.Arg(4);

    f.Line(1);
    const vnl::Value frames = external_font::Get(f, vnl::Call(f, vnl_fn_sprite_get_info, sprite), "frames");
    // The image is a script number: one that is not finite or not in range
    // reads as a bad index, never as a wrapped one.
    const vnl::Value frame = vnl::Index(frames, Real_TruncateToInt32(image.Real()));
    const vnl::Value texture = external_font::Get(f, frame, "texture");
    f.Line(2);
    vnl::Call(f, vnl_fn_texture_prefetch, texture);
    f.Line(3);
    const vnl::Value uvs = vnl::Call(f, vnl_fn_sprite_get_uvs, sprite, image);
    const vnl::Value rectangle =
        vnl::Array(f, {vnl::Index(uvs, 0), vnl::Index(uvs, 1), vnl::Index(uvs, 2), vnl::Index(uvs, 3)});
    f.Line(4);
    if (name.IsUndefined()) name = external_font::Get(f, description, "name");

    f.Line(5);
    const vnl::Value info = vnl::Struct();
    external_font::Put(f, info, "texture", texture);
    const vnl::Value glyphs = vnl::Struct();
    external_font::Put(f, info, "glyphs", glyphs);
    const struct {
        const char* member;
        const char* from;
    } metrics[] = {{"ascender", "ascender"},
                   {"ascenderOffset", "ascenderOffset"},
                   {"sdfEnabled", "usesSDF"},
                   {"sdfSpread", "sdfSpread"},
                   {"size", "size"}};
    for (const auto& metric : metrics) {
        external_font::Put(f, info, metric.member, external_font::Get(f, description, metric.from));
    }

    f.Line(6);
    // Each glyph under the character its code point spells, `character`
    // renamed `char`; a later glyph of the same character wins.
    const vnl::Value described = external_font::Get(f, description, "glyphs");
    const vnl::Value names = vnl::Call(f, vnl_fn_variable_struct_get_names, described);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, names).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value glyph =
            vnl::Call(f, vnl_fn_variable_clone, vnl::Call(f, vnl_fn_variable_struct_get, described, vnl::Index(names, i)));
        const vnl::Value code = external_font::Get(f, glyph, "character");
        vnl::Call(f, vnl_fn_variable_struct_remove, glyph, "character");
        external_font::Put(f, glyph, "char", code);
        external_font::Put(f, glyphs, vnl::Call(f, vnl_fn_chr, code), glyph);
    }

    f.Line(7);
    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_font_add_from_info, name, vnl::Value(), rectangle, info,
              external_font::Get(f, description, "lineHeight"), krutidev, false);
    return f.Return(name);
}

// function ruzovazo_external_font_exists(name): whether a font added at run
// time stands under the name.
RValue* vnl_Script_ruzovazo_external_font_exists(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_font_exists", self, other, result, argc, argv);
    const vnl::Value registry = textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_external_font_exists,
                                                      vnl_var__font_data_map, vnl_var___font_data_map);
    const vnl::Value record = external_font::Registered(f, registry, f.Arg(0));
    f.Line(1);
    return f.Return(vnl::Call(f, vnl_fn_is_struct, record).Bool() && external_font::AddedAtRunTime(record));
}

// function ruzovazo_external_font_remove(name): destroys a font added at
// run time and has every text element rebuild; a font of the game's own
// assets cannot be removed.
RValue* vnl_Script_ruzovazo_external_font_remove(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_external_font_remove", self, other, result, argc, argv);
    const vnl::Value registry = textlib::SystemStatic(f, vnl_self_vnl_Script_ruzovazo_external_font_remove,
                                                      vnl_var__font_data_map, vnl_var___font_data_map);
    const vnl::Value name = f.Arg(0);
    const vnl::Value record = external_font::Registered(f, registry, name);
    f.Line(1);
    if (!vnl::Call(f, vnl_fn_is_struct, record).Bool()) {
        textlib::Trace(f, {"Warning! Font \"" + vnl::Call(f, vnl_fn_string, name).Text() + "\" has already been removed"});
        return f.Return();
    }
    f.Line(2);
    if (!external_font::AddedAtRunTime(record)) {
        textlib::Error(f, {"Cannot remove font \"" + vnl::Call(f, vnl_fn_string, name).Text() +
                           "\"\nIt was not added using `ruzovazo_external_font_add()`"});
        return f.Return();
    }
    f.Line(3);
    textlib::CallOn(f, record, vnl_var___destroy);
    f.Line(4);
    vnl::Call(f, vnl_self_vnl_Script_ruzovazo_refresh_everything);
    return f.Return();
}

// The global scripts, each binding its function's name.
RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_font_add)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_font_exists)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_external_font_remove)
