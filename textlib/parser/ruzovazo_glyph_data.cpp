// The Unicode and Krutidev tables that the library state builds at start-up
// for the markup parser: the glyph property maps (bidirectional classes,
// mirroring, Arabic joining forms, Thai classes) and the two Krutidev
// lookups. The maps are made empty; their contents come with the parser's
// tables.
#include "textlib/textlib.h"

VNL_FUNC(ds_map_create);
VNL_FUNC(variable_struct_set);

namespace {

constexpr const char* kGlyphMaps[] = {
    "__bidi_map",           "__mirror_map",           "__arabic_isolated_map", "__arabic_initial_map",
    "__arabic_medial_map",  "__arabic_final_map",     "__arabic_join_prev_map", "__arabic_join_next_map",
    "__thai_base_map",      "__thai_base_descender_map", "__thai_base_ascender_map", "__thai_top_map",
    "__thai_lower_map",     "__thai_upper_map",
};

}  // namespace

// function __ruzovazo_glyph_data_initialize(): a new struct of the maps.
RValue* vnl_Script___ruzovazo_glyph_data_initialize(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                    RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_glyph_data_initialize", self, other, result, argc, argv);
    const vnl::Value data = vnl::Struct();
    for (const char* name : kGlyphMaps) {
        vnl::Call(f, vnl_fn_variable_struct_set, data, name, vnl::Call(f, vnl_fn_ds_map_create));
    }
    return f.Return(data);
}

RValue* vnl_Script___ruzovazo_krutidev_lookup_map_initialize(CInstance* self, CInstance* other, RValue* result,
                                                             int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_krutidev_lookup_map_initialize", self, other, result, argc, argv);
    return f.Return(vnl::Call(f, vnl_fn_ds_map_create));
}

RValue* vnl_Script___ruzovazo_krutidev_matra_lookup_map_initialize(CInstance* self, CInstance* other,
                                                                   RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_krutidev_matra_lookup_map_initialize", self, other, result, argc,
                       argv);
    return f.Return(vnl::Call(f, vnl_fn_ds_map_create));
}
