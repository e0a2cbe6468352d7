// The font record __ruzovazo_class_font: one font's glyph grid (17
// properties a glyph, one column each), its glyph index map, its kerning
// pairs and its font-wide metrics and settings, registered in the font
// registry under its name. The class operations (copy, clear, texture
// fetch, texel conversion, destroy) live on the constructor's static struct.
//
// Ownership: a record owns its grid and glyph index map. The kerning map and
// the source sprite may be shared by copies; they are freed with the last
// live record that holds them, and a record that a new registration
// displaces is destroyed unless another registry name still holds it.
#include <string>

#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"

VNL_GLOBAL(__ruzovazo_class_font);
VNL_VAR(__font_data_map);
VNL_VAR(_font_data_map);
VNL_VAR(__name);
VNL_VAR(__render_type);
VNL_VAR(__from_bundle);
VNL_VAR(__texels_valid);
VNL_VAR(__glyph_data_grid);
VNL_VAR(__glyphs_map);
VNL_VAR(__kerning_map);
VNL_VAR(__is_krutidev);
VNL_VAR(__bilinear);
VNL_VAR(__superfont);
VNL_VAR(__runtime);
VNL_VAR(__source_sprite);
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
VNL_VAR(__texture);
VNL_VAR(__copy_to);
VNL_VAR(__clear);
VNL_VAR(__ensure_material_textures_fetched);
VNL_VAR(__ensure_texel_data);
VNL_VAR(__destroy);
VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(ds_grid_copy);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_grid_destroy);
VNL_FUNC(ds_grid_value_exists);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_clear);
VNL_FUNC(ds_map_copy);
VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_delete);
VNL_FUNC(ds_map_destroy);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_keys_to_array);
VNL_FUNC(ds_map_set);
VNL_FUNC(ds_map_values_to_array);
VNL_FUNC(is_struct);
VNL_FUNC(sprite_delete);
VNL_FUNC(texture_get_texel_height);
VNL_FUNC(texture_get_texel_width);
VNL_FUNC(texture_is_ready);
VNL_FUNC(texture_prefetch);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_get_names);
VNL_FUNC(variable_struct_set);

namespace {

using textlib::GlyphProperty;

vnl::Value Registry(vnl::Frame& f) {
    return textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_class_font, vnl_var__font_data_map,
                                 vnl_var___font_data_map);
}

bool Same(const vnl::Value& a, const vnl::Value& b) { return RValue_Equal(a.Raw(), b.Raw()); }

// How many registered records other than `except` hold `value` in
// `member`.
int32_t OtherHolders(vnl::Frame& f, const LinkRecord& member, const vnl::Value& value, const vnl::Value& except) {
    const vnl::Value records = vnl::Call(f, vnl_fn_ds_map_values_to_array, Registry(f));
    const int32_t count = vnl::Call(f, vnl_fn_array_length, records).Int();
    int32_t holders = 0;
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value record = vnl::Index(records, i);
        if (record.Object() == nullptr || record.Object() == except.Object()) continue;
        if (Same(vnl::Member(record, member), value)) ++holders;
    }
    return holders;
}

// Lets go of a shared kerning map or source sprite that `holder` no longer
// keeps: freed when no other registered record holds it.
void Release(vnl::Frame& f, const LinkRecord& member, const vnl::Value& value, const vnl::Value& holder) {
    if (value.IsUndefined() || OtherHolders(f, member, value, holder) > 0) return;
    if (&member == &vnl_var___kerning_map) {
        vnl::Call(f, vnl_fn_ds_map_destroy, value);
    } else {
        vnl::Call(f, vnl_fn_sprite_delete, value);
    }
}

}  // namespace

namespace textlib {

vnl::Value SelfValue(const vnl::Frame& frame) {
    RValue own{};
    RValue_InitObject(&own, frame.SelfObject());
    return vnl::Value::Copy(&own);
}

vnl::Value OtherValue(const vnl::Frame& frame) {
    if (frame.other == nullptr) return vnl::Value();
    RValue caller{};
    RValue_InitObject(&caller, reinterpret_cast<ZQObjectBase*>(frame.other));
    return vnl::Value::Copy(&caller);
}

int32_t RegisteredNames(vnl::Frame& frame, const vnl::Value& record) {
    const vnl::Value records = vnl::Call(frame, vnl_fn_ds_map_values_to_array, Registry(frame));
    const int32_t count = vnl::Call(frame, vnl_fn_array_length, records).Int();
    int32_t names = 0;
    for (int32_t i = 0; i < count; ++i) names += vnl::Index(records, i).Object() == record.Object() ? 1 : 0;
    return names;
}

vnl::Value CallOn(vnl::Frame& frame, const vnl::Value& object, const LinkRecord& method,
                  std::initializer_list<vnl::Value> args) {
    vnl::Frame inner("textlib::CallOn", reinterpret_cast<CInstance*>(object.Object()), frame.self);
    return vnl::CallMethodArgs(inner, vnl::Member(object, method), args);
}

}  // namespace textlib

// static __copy_to(target, copy_styles): every instance variable of this
// record into the target: the grid and glyph index map into the target's
// own, its name and from-bundle flag kept, the style links only when asked,
// everything else as it is (the kerning map, source sprite and offset
// arrays are then shared).
RValue* vnl_Script___ruzovazo_class_font___copy_to(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_font___copy_to", self, other, result, argc, argv);
    const vnl::Value target = f.Arg(0);
    const bool copyStyles = f.Arg(1).Bool();
    const vnl::Value own = textlib::SelfValue(f);
    f.Line(1);
    const vnl::Value names = vnl::Call(f, vnl_fn_variable_struct_get_names, own);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, names).Int();
    for (int32_t i = 0; i < count; ++i) {
        f.Line(2);
        const vnl::Value name = vnl::Index(names, i);
        const std::string text = name.Text();
        if (text == "__glyphs_map") {
            vnl::Call(f, vnl_fn_ds_map_copy, vnl::Member(target, vnl_var___glyphs_map), vnl::Get(f, vnl_var___glyphs_map));
        } else if (text == "__glyph_data_grid") {
            vnl::Call(f, vnl_fn_ds_grid_copy, vnl::Member(target, vnl_var___glyph_data_grid),
                      vnl::Get(f, vnl_var___glyph_data_grid));
        } else if (text == "__name" || text == "__from_bundle") {
            continue;
        } else if (text == "__style_regular" || text == "__style_bold" || text == "__style_italic" ||
                   text == "__style_bold_italic") {
            if (copyStyles) vnl::Call(f, vnl_fn_variable_struct_set, target, name, vnl::Call(f, vnl_fn_variable_struct_get, own, name));
        } else if (text == "__kerning_map" || text == "__source_sprite") {
            // The target's own map or sprite is let go of when the copy
            // replaces it and nothing else holds it.
            const LinkRecord& member = text == "__kerning_map" ? vnl_var___kerning_map : vnl_var___source_sprite;
            const vnl::Value incoming = vnl::Get(f, member);
            const vnl::Value previous = vnl::Member(target, member);
            vnl::SetMember(target, member, incoming);
            if (!Same(previous, incoming)) Release(f, member, previous, target);
        } else {
            vnl::Call(f, vnl_fn_variable_struct_set, target, name, vnl::Call(f, vnl_fn_variable_struct_get, own, name));
        }
    }
    return f.Return();
}

// static __clear(): empties a superfont's glyph index map; its grid and
// kerning map stay as they are.
RValue* vnl_Script___ruzovazo_class_font___clear(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_font___clear", self, other, result, argc, argv);
    if (!vnl::Get(f, vnl_var___superfont).Bool()) {
        f.Line(1);
        textlib::Error(f, {"Cannot clear non-superfont fonts"});
        return f.Return();
    }
    f.Line(2);
    vnl::Call(f, vnl_fn_ds_map_clear, vnl::Get(f, vnl_var___glyphs_map));
    vnl::Set(f, vnl_var___height, 0);
    vnl::Set(f, vnl_var___texels_valid, false);
    return f.Return();
}

// static __ensure_material_textures_fetched(): asks for every texture the
// glyphs' materials draw from.
RValue* vnl_Script___ruzovazo_class_font___ensure_material_textures_fetched(CInstance* self, CInstance* other,
                                                                            RValue* result, int32_t argc,
                                                                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_font___ensure_material_textures_fetched", self, other, result,
                       argc, argv);
    const vnl::Value gridValue = vnl::Get(f, vnl_var___glyph_data_grid);
    const int32_t grid = gridValue.Int();
    const int32_t count = vnl::Call(f, vnl_fn_ds_grid_width, gridValue).Int();
    f.Line(1);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value material = textlib::GridCell(grid, i, textlib::GLYPH_MATERIAL);
        if (!vnl::Call(f, vnl_fn_is_struct, material).Bool()) continue;
        const vnl::Value texture = vnl::Member(material, vnl_var___texture);
        if (!texture.IsUndefined()) vnl::Call(f, vnl_fn_texture_prefetch, texture);
    }
    return f.Return();
}

// static __ensure_texel_data(): turns the texel positions of the glyphs
// whose textures are ready into normalised coordinates, each glyph once;
// the font counts as converted when none is left.
RValue* vnl_Script___ruzovazo_class_font___ensure_texel_data(CInstance* self, CInstance* other, RValue* result,
                                                             int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_font___ensure_texel_data", self, other, result, argc, argv);
    if (vnl::Get(f, vnl_var___texels_valid).Bool()) return f.Return();
    f.Line(1);
    const vnl::Value gridValue = vnl::Get(f, vnl_var___glyph_data_grid);
    const int32_t grid = gridValue.Int();
    const int32_t count = vnl::Call(f, vnl_fn_ds_grid_width, gridValue).Int();
    if (!vnl::Call(f, vnl_fn_ds_grid_value_exists, gridValue, 0, textlib::GLYPH_UVS_VALID, count - 1,
                   textlib::GLYPH_UVS_VALID, false)
             .Bool()) {
        vnl::Set(f, vnl_var___texels_valid, true);
        return f.Return();
    }
    f.Line(2);
    bool allValid = true;
    for (int32_t i = 0; i < count; ++i) {
        if (textlib::GridCell(grid, i, textlib::GLYPH_UVS_VALID).Bool()) continue;
        const vnl::Value material = textlib::GridCell(grid, i, textlib::GLYPH_MATERIAL);
        const vnl::Value texture = vnl::Call(f, vnl_fn_is_struct, material).Bool()
                                       ? vnl::Member(material, vnl_var___texture)
                                       : vnl::Value();
        if (texture.IsUndefined() || !vnl::Call(f, vnl_fn_texture_is_ready, texture).Bool()) {
            allValid = false;
            continue;
        }
        f.Line(3);
        textlib::SetGridCell(grid, i, textlib::GLYPH_UVS_VALID, true);
        const double tw = vnl::Call(f, vnl_fn_texture_get_texel_width, texture).Real();
        const double th = vnl::Call(f, vnl_fn_texture_get_texel_height, texture).Real();
        const struct {
            int32_t row;
            double factor;
        } edges[] = {{textlib::GLYPH_U0, tw}, {textlib::GLYPH_V0, th}, {textlib::GLYPH_U1, tw}, {textlib::GLYPH_V1, th}};
        for (const auto& edge : edges) {
            const vnl::Value factor = edge.factor;
            const vnl::Value cell = textlib::GridCell(grid, i, edge.row);
            textlib::SetGridCell(grid, i, edge.row, vnl::Value::Adopt(RValue_Mul(cell.Raw(), factor.Raw())));
        }
    }
    if (allValid) vnl::Set(f, vnl_var___texels_valid, true);
    return f.Return();
}

// static __destroy(): frees the grid and glyph index map, leaves the
// registry under every name that holds it, and lets go of the kerning map
// and source sprite (freed when no other registered record holds them).
RValue* vnl_Script___ruzovazo_class_font___destroy(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_font___destroy", self, other, result, argc, argv);
    const vnl::Value own = textlib::SelfValue(f);
    f.Line(1);
    vnl::Call(f, vnl_fn_ds_map_destroy, vnl::Get(f, vnl_var___glyphs_map));
    f.Line(2);
    vnl::Call(f, vnl_fn_ds_grid_destroy, vnl::Get(f, vnl_var___glyph_data_grid));
    f.Line(3);
    // Every name that leads to this record leaves the registry (a sprite
    // font stands under two, a renamed font under its new one), so no name
    // leads to freed handles that a later record may be given; a name that
    // now holds another record keeps it.
    const vnl::Value registry = Registry(f);
    const vnl::Value keys = vnl::Call(f, vnl_fn_ds_map_keys_to_array, registry);
    const int32_t keyCount = vnl::Call(f, vnl_fn_array_length, keys).Int();
    for (int32_t i = 0; i < keyCount; ++i) {
        const vnl::Value key = vnl::Index(keys, i);
        if (vnl::Call(f, vnl_fn_ds_map_find_value, registry, key).Object() == own.Object()) {
            vnl::Call(f, vnl_fn_ds_map_delete, registry, key);
        }
    }
    f.Line(4);
    Release(f, vnl_var___kerning_map, vnl::Get(f, vnl_var___kerning_map), own);
    f.Line(5);
    const vnl::Value sprite = vnl::Get(f, vnl_var___source_sprite);
    if (!sprite.IsUndefined()) {
        Release(f, vnl_var___source_sprite, sprite, own);
        vnl::Set(f, vnl_var___source_sprite, vnl::Value());
    }
    return f.Return();
}

// function __ruzovazo_class_font(name, glyph_count, render_type,
// from_bundle, texels_valid) constructor: registers the record under its
// name; a record that stood there alone is destroyed first.
RValue* vnl_Script___ruzovazo_class_font(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_font", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_font);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_font);
    if (!vnl::HasMember(statics, vnl_var___destroy)) {
        const struct {
            const LinkRecord* name;
            ScriptFunction function;
        } methods[] = {
            {&vnl_var___copy_to, vnl_Script___ruzovazo_class_font___copy_to},
            {&vnl_var___clear, vnl_Script___ruzovazo_class_font___clear},
            {&vnl_var___ensure_material_textures_fetched,
             vnl_Script___ruzovazo_class_font___ensure_material_textures_fetched},
            {&vnl_var___ensure_texel_data, vnl_Script___ruzovazo_class_font___ensure_texel_data},
            {&vnl_var___destroy, vnl_Script___ruzovazo_class_font___destroy},
        };
        for (const auto& method : methods) vnl::SetMember(statics, *method.name, vnl::Method(f, method.function, false));
    }
    const vnl::Value own = textlib::SelfValue(f);
    const vnl::Value name = f.Arg(0);
    const vnl::Value renderType = f.Arg(2);
    f.Line(1);
    vnl::Set(f, vnl_var___name, name);
    vnl::Set(f, vnl_var___render_type, renderType);
    vnl::Set(f, vnl_var___from_bundle, f.Arg(3));
    vnl::Set(f, vnl_var___texels_valid, f.Arg(4));
    f.Line(2);
    const vnl::Value registry = Registry(f);
    const vnl::Value displaced = vnl::Call(f, vnl_fn_ds_map_find_value, registry, name);
    // A record that stood under no other name would be reached no more.
    if (vnl::Call(f, vnl_fn_is_struct, displaced).Bool() && displaced.Object() != own.Object() &&
        textlib::RegisteredNames(f, displaced) == 1) {
        textlib::CallOn(f, displaced, vnl_var___destroy);
    }
    vnl::Call(f, vnl_fn_ds_map_set, registry, name, own);
    f.Line(3);
    vnl::Set(f, vnl_var___glyph_data_grid,
             vnl::Call(f, vnl_fn_ds_grid_create, f.Arg(1), int32_t(textlib::GLYPH_PROPERTY_COUNT)));
    vnl::Set(f, vnl_var___glyphs_map, vnl::Call(f, vnl_fn_ds_map_create));
    vnl::Set(f, vnl_var___kerning_map, vnl::Call(f, vnl_fn_ds_map_create));
    f.Line(4);
    vnl::Set(f, vnl_var___is_krutidev, false);
    const RValue sdf = RValue_MakeReal(textlib::kRenderSdf);
    vnl::Set(f, vnl_var___bilinear, RValue_Equal(renderType.Raw(), &sdf) ? vnl::Value(true) : vnl::Value());
    vnl::Set(f, vnl_var___superfont, false);
    vnl::Set(f, vnl_var___runtime, false);
    vnl::Set(f, vnl_var___source_sprite, vnl::Value());
    vnl::Set(f, vnl_var___remap, vnl::Value());
    vnl::Set(f, vnl_var___scale, 1);
    vnl::Set(f, vnl_var___height, 0);
    vnl::Set(f, vnl_var___ascender, 0);
    vnl::Set(f, vnl_var___ascender_offset, 0);
    vnl::Set(f, vnl_var___halign_offset_array, vnl::Call(f, vnl_fn_array_create, 7, 0));
    vnl::Set(f, vnl_var___valign_offset_array, vnl::Call(f, vnl_fn_array_create, 6, 0));
    for (const LinkRecord* style : {&vnl_var___style_regular, &vnl_var___style_bold, &vnl_var___style_italic,
                                    &vnl_var___style_bold_italic}) {
        vnl::Set(f, *style, vnl::Value());
    }
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_font(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_font", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_class_font, vnl::Method(f, vnl_Script___ruzovazo_class_font, false));
    return f.Return();
}
