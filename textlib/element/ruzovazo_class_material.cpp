// The material: one texture with the settings the text shader samples it
// with. Materials are shared through the registry (one per key) and never
// change after construction; a changed filter is another material.
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

// Turns seven arguments into a material record, asking the runtime only for the texel size and
// keeping the other values as given. The first construction also puts the filter-switching method
// on the static struct, where later materials find it. That method reads the record's fields back
// and passes them to the registry getter, so a field altered after construction would carry over
// into the twin it asks for.
VNL_GLOBAL(__ruzovazo_class_material);
VNL_GLOBAL(__ruzovazo_get_material);
VNL_VAR(__key);
VNL_VAR(__debug_font_name);
VNL_VAR(__texture);
VNL_VAR(__texel_width);
VNL_VAR(__texel_height);
VNL_VAR(__render_type);
VNL_VAR(__sdf_pxrange);
VNL_VAR(__sdf_thickness_offset);
VNL_VAR(__bilinear);
VNL_VAR(__duplicate_material_with_new_bilinear);
VNL_FUNC(texture_get_texel_height);
VNL_FUNC(texture_get_texel_width);

// static __duplicate_material_with_new_bilinear(bilinear): this material
// when its filter already equals the argument, else the registry's twin
// with the new filter (this one is not changed).
RValue* vnl_Script___ruzovazo_class_material___duplicate_material_with_new_bilinear(
    CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_material___duplicate_material_with_new_bilinear", self, other,
                       result, argc, argv);
    const vnl::Value bilinear = f.Arg(0);
    // Asking for the filter already in use ends here with the same instance, so no registry call
    // is made.
    if (RValue_Equal(vnl::Get(f, vnl_var___bilinear).Raw(), bilinear.Raw())) {
        RValue own{};
        RValue_InitObject(&own, f.SelfObject());
        return f.Return(vnl::Value::Copy(&own));
    }
    f.Line(1);
    // The key is left out, since it belongs to this material's own filter setting. With __bilinear
    // false and an argument of true, the getter receives the same name, texture, render type and
    // two sdf values, then true in last place.
    return f.Return(vnl::Call(f, vnl_self_vnl_Script___ruzovazo_get_material, vnl::Get(f, vnl_var___debug_font_name),
                              vnl::Get(f, vnl_var___texture), vnl::Get(f, vnl_var___render_type),
                              vnl::Get(f, vnl_var___sdf_pxrange), vnl::Get(f, vnl_var___sdf_thickness_offset),
                              bilinear));
}

// function __ruzovazo_class_material(key, debug_font_name, texture,
// render_type, sdf_pxrange, sdf_thickness_offset, bilinear) constructor.
RValue* vnl_Script___ruzovazo_class_material(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_material", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_material);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_material);
    // The static struct outlives a single construction, so this test lets the method be bound once
    // and skipped from the second material on.
    if (!vnl::HasMember(statics, vnl_var___duplicate_material_with_new_bilinear)) {
        vnl::SetMember(statics, vnl_var___duplicate_material_with_new_bilinear,
                       vnl::Method(f, vnl_Script___ruzovazo_class_material___duplicate_material_with_new_bilinear,
                                   false));
    }
    f.Line(1);
    const vnl::Value texture = f.Arg(2);
    vnl::Set(f, vnl_var___key, f.Arg(0));
    vnl::Set(f, vnl_var___debug_font_name, f.Arg(1));
    vnl::Set(f, vnl_var___texture, texture);
    f.Line(2);
    // Texel sizes are fractions of the texture: one 1024 wide and 512 high gives 1/1024 and 1/512.
    // They are read once, here, and not refreshed later.
    vnl::Set(f, vnl_var___texel_width, vnl::Call(f, vnl_fn_texture_get_texel_width, texture));
    vnl::Set(f, vnl_var___texel_height, vnl::Call(f, vnl_fn_texture_get_texel_height, texture));
    f.Line(3);
    // These four are stored without conversion or range check; __bilinear is the value the
    // duplicate method later compares against.
    vnl::Set(f, vnl_var___render_type, f.Arg(3));
    vnl::Set(f, vnl_var___sdf_pxrange, f.Arg(4));
    vnl::Set(f, vnl_var___sdf_thickness_offset, f.Arg(5));
    vnl::Set(f, vnl_var___bilinear, f.Arg(6));
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_material(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_material", self, other, result, argc, argv);
    // Binding the name constructs nothing, so the static struct gets its method only when the
    // first material is built.
    vnl::SetGlobal(vnl_global___ruzovazo_class_material,
                   vnl::Method(f, vnl_Script___ruzovazo_class_material, false));
    return f.Return();
}
