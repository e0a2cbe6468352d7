// The registry of materials and its front doors: one material per key
// (texture and render settings as text), sprite images through a per-sprite
// array of texture ids and a per-texture material, surfaces and textures
// given directly; beside them whether a texture group may be measured now
// and the animation speed of an in-line sprite. Nothing is ever removed
// from the three maps, so the records and arrays handed out stay valid.
#include <cmath>

#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_get_material);
VNL_GLOBAL(__ruzovazo_make_material_key);
VNL_GLOBAL(__ruzovazo_sprite_get_material);
VNL_GLOBAL(__ruzovazo_sprite_get_texture_index);
VNL_GLOBAL(__ruzovazo_surface_get_material);
VNL_GLOBAL(__ruzovazo_texture_get_material);
VNL_GLOBAL(__ruzovazo_texture_group_get_ready);
VNL_VAR(__material_map);
VNL_VAR(__sprite_texture_index_map);
VNL_VAR(__sprite_texture_material_map);
VNL_VAR(_material_map);
VNL_VAR(_sprite_texture_index_map);
VNL_VAR(_sprite_texture_material_map);
VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(game_get_speed);
VNL_FUNC(is_array);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_info);
VNL_FUNC(sprite_get_name);
VNL_FUNC(sprite_get_number);
VNL_FUNC(sprite_get_speed);
VNL_FUNC(sprite_get_speed_type);
VNL_FUNC(string_join);
VNL_FUNC(surface_get_texture);
VNL_FUNC(texturegroup_get_status);
VNL_FUNC(variable_struct_get);

namespace ruzovazo_materials {

// The texture ids of the sprite's images, one per image (-1 each when its
// information has no per-image frames array).
vnl::Value BuildTextureIds(vnl::Frame& f, const vnl::Value& sprite, int32_t count) {
    const vnl::Value ids = vnl::Call(f, vnl_fn_array_create, count, -1);
    const vnl::Value info = vnl::Call(f, vnl_fn_sprite_get_info, sprite);
    const vnl::Value frames = vnl::Call(f, vnl_fn_variable_struct_get, info, "frames");
    if (!vnl::Call(f, vnl_fn_is_array, frames).Bool()) return ids;
    const int32_t known = vnl::Call(f, vnl_fn_array_length, frames).Int();
    for (int32_t i = 0; i < count && i < known; ++i) {
        textlib::SetIndex(f, ids, i, vnl::Call(f, vnl_fn_variable_struct_get, vnl::Index(frames, i), "texture"));
    }
    return ids;
}

}  // namespace ruzovazo_materials

// function __ruzovazo_make_material_key(texture, render_type, sdf_pxrange,
// sdf_thickness_offset, bilinear): their text forms joined with ":".
RValue* vnl_Script___ruzovazo_make_material_key(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_make_material_key", self, other, result, argc, argv);
    return f.Return(
        vnl::Call(f, vnl_fn_string_join, ":", f.Arg(0), f.Arg(1), f.Arg(2), f.Arg(3), f.Arg(4)));
}

// function __ruzovazo_get_material(debug_name, texture, render_type,
// sdf_pxrange, sdf_thickness_offset, bilinear): the material of the key of
// the last five, made and registered on the first request.
RValue* vnl_Script___ruzovazo_get_material(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_get_material", self, other, result, argc, argv);
    const vnl::Value materials = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_get_material,
                                                       vnl_var__material_map, vnl_var___material_map);
    f.Line(1);
    const vnl::Value key = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_make_material_key, f.Arg(1), f.Arg(2),
                                     f.Arg(3), f.Arg(4), f.Arg(5));
    f.Line(2);
    const vnl::Value found = vnl::Call(f, vnl_fn_ds_map_find_value, materials, key);
    if (!found.IsUndefined()) return f.Return(found);
    f.Line(3);
    const vnl::Value material = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_material, key, f.Arg(0), f.Arg(1),
                                         f.Arg(2), f.Arg(3), f.Arg(4), f.Arg(5));
    vnl::Call(f, vnl_fn_ds_map_set, materials, key, material);
    return f.Return(material);
}

// function __ruzovazo_sprite_get_texture_index(sprite, image): the texture
// id of the image, the index wrapped into the sprite's images; -1 for a
// sprite that does not exist.
RValue* vnl_Script___ruzovazo_sprite_get_texture_index(CInstance* self, CInstance* other, RValue* result,
                                                       int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_sprite_get_texture_index", self, other, result, argc, argv);
    const vnl::Value sprite = f.Arg(0);
    if (!vnl::Call(f, vnl_fn_sprite_exists, sprite).Bool()) return f.Return(-1.0);
    const vnl::Value arrays =
        textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_sprite_get_texture_index,
                              vnl_var__sprite_texture_index_map, vnl_var___sprite_texture_index_map);
    f.Line(1);
    const int32_t count = vnl::Call(f, vnl_fn_sprite_get_number, sprite).Int();
    // A sprite without images has no texture to give.
    if (count <= 0) return f.Return(-1.0);
    f.Line(2);
    vnl::Value ids = vnl::Call(f, vnl_fn_ds_map_find_value, arrays, sprite);
    // Built on the first request, and again when the sprite's image count no
    // longer matches the array (images added at run time).
    if (!vnl::Call(f, vnl_fn_is_array, ids).Bool() || vnl::Call(f, vnl_fn_array_length, ids).Int() != count) {
        f.Line(3);
        ids = ruzovazo_materials::BuildTextureIds(f, sprite, count);
        vnl::Call(f, vnl_fn_ds_map_set, arrays, sprite, ids);
    }
    f.Line(4);
    const double index = f.Arg(1).Real();
    const double wrapped = index - count * std::floor(index / count);
    // A wrapped index lies in [0, count); NaN and infinities land outside
    // and raise the array's own range error.
    return f.Return(vnl::Index(ids, Real_TruncateToInt32(wrapped)));
}

// function __ruzovazo_sprite_get_material(sprite, image): the material of
// the image's texture, shared by every image on that texture.
RValue* vnl_Script___ruzovazo_sprite_get_material(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_sprite_get_material", self, other, result, argc, argv);
    const vnl::Value materials =
        textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_sprite_get_material,
                              vnl_var__sprite_texture_material_map, vnl_var___sprite_texture_material_map);
    const vnl::Value sprite = f.Arg(0);
    f.Line(1);
    const vnl::Value texture =
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_sprite_get_texture_index, sprite, f.Arg(1));
    f.Line(2);
    const vnl::Value found = vnl::Call(f, vnl_fn_ds_map_find_value, materials, texture);
    if (!found.IsUndefined()) return f.Return(found);
    f.Line(3);
    const vnl::Value material =
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_material, vnl::Call(f, vnl_fn_sprite_get_name, sprite),
                  texture, 0, vnl::Value(), vnl::Value(), vnl::Value());
    vnl::Call(f, vnl_fn_ds_map_set, materials, texture, material);
    return f.Return(material);
}

// function __ruzovazo_surface_get_material(surface): the material of the
// surface's texture, read afresh on every call.
RValue* vnl_Script___ruzovazo_surface_get_material(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_surface_get_material", self, other, result, argc, argv);
    const vnl::Value texture = vnl::Call(f, vnl_fn_surface_get_texture, f.Arg(0));
    f.Line(1);
    return f.Return(vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_material, "surface", texture, 0, vnl::Value(),
                              vnl::Value(), vnl::Value()));
}

// function __ruzovazo_texture_get_material(texture): the material of the
// texture as given.
RValue* vnl_Script___ruzovazo_texture_get_material(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_texture_get_material", self, other, result, argc, argv);
    return f.Return(vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_material, "texture", f.Arg(0), 0, vnl::Value(),
                              vnl::Value(), vnl::Value()));
}

// function __ruzovazo_texture_group_get_ready(group): true for undefined,
// else whether the group is loaded (2) or fetched (3).
RValue* vnl_Script___ruzovazo_texture_group_get_ready(CInstance* self, CInstance* other, RValue* result,
                                                      int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_texture_group_get_ready", self, other, result, argc, argv);
    const vnl::Value group = f.Arg(0);
    if (group.IsUndefined()) return f.Return(true);
    f.Line(1);
    const vnl::Value status = vnl::Call(f, vnl_fn_texturegroup_get_status, group);
    return f.Return(RValue_EqualInt(status.Raw(), 2) || RValue_EqualInt(status.Raw(), 3));
}

// function __ruzovazo_image_speed_get(sprite): images per game frame; a
// speed in images per second is divided by the game speed.
RValue* vnl_Script___ruzovazo_image_speed_get(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_image_speed_get", self, other, result, argc, argv);
    const vnl::Value sprite = f.Arg(0);
    const vnl::Value speed = vnl::Call(f, vnl_fn_sprite_get_speed, sprite);
    f.Line(1);
    if (RValue_EqualInt(vnl::Call(f, vnl_fn_sprite_get_speed_type, sprite).Raw(), 1)) return f.Return(speed);
    f.Line(2);
    const vnl::Value perSecond = vnl::Call(f, vnl_fn_game_get_speed, 0);
    return f.Return(vnl::Value::Adopt(RValue_Div(speed.Raw(), perSecond.Raw())));
}

// The global scripts of the seven registry functions, each binding its name.
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_get_material)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_make_material_key)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_sprite_get_material)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_sprite_get_texture_index)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_surface_get_material)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_texture_get_material)
RUZOVAZO_GLOBAL_BINDING(__ruzovazo_texture_group_get_ready)
