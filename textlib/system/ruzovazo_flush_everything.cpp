// ruzovazo_flush_everything: throws every cached text away. Cached elements
// are marked flushed (they draw nothing more), every vertex buffer and glyph
// grid that pages registered is freed at once, and the element and model
// caches are emptied in place (the tick and the constructors hold the same
// arrays and dictionaries), so that the next ruzovazo call for any text
// builds a new element and a new model.
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo_flush_everything);
VNL_VAR(__cache_state);
VNL_VAR(__ecache_array);
VNL_VAR(__ecache_dict);
VNL_VAR(__ecache_name_array);
VNL_VAR(__mcache_dict);
VNL_VAR(__mcache_name_array);
VNL_VAR(__gc_vbuff_refs);
VNL_VAR(__gc_vbuff_ids);
VNL_VAR(__gc_grid_refs);
VNL_VAR(__gc_grid_ids);
VNL_VAR(__flushed);
VNL_FUNC(array_length);
VNL_FUNC(array_resize);
VNL_FUNC(ds_grid_destroy);
VNL_FUNC(variable_struct_get_names);
VNL_FUNC(variable_struct_remove);
VNL_FUNC(vertex_delete_buffer);

namespace ruzovazo_flush_everything {

int32_t Length(vnl::Frame& f, const vnl::Value& array) {
    return vnl::Call(f, vnl_fn_array_length, array).Int();
}

// Every member of a dictionary struct removed, one by one.
void Empty(vnl::Frame& f, const vnl::Value& dict) {
    const vnl::Value names = vnl::Call(f, vnl_fn_variable_struct_get_names, dict);
    const int32_t count = Length(f, names);
    for (int32_t i = 0; i < count; ++i)
        vnl::Call(f, vnl_fn_variable_struct_remove, dict, vnl::Index(names, i));
}

// Frees each resource of the ids array, then empties both parallel arrays.
void Release(vnl::Frame& f, const vnl::Value& cache, const LinkRecord& refs, const LinkRecord& ids,
             const LinkRecord& release) {
    const vnl::Value held = vnl::Member(cache, ids);
    const int32_t count = Length(f, held);
    for (int32_t i = 0; i < count; ++i) vnl::Call(f, release, vnl::Index(held, i));
    vnl::Call(f, vnl_fn_array_resize, vnl::Member(cache, refs), 0);
    vnl::Call(f, vnl_fn_array_resize, held, 0);
}

}  // namespace ruzovazo_flush_everything

// function ruzovazo_flush_everything()
RValue* vnl_Script_ruzovazo_flush_everything(CInstance* self, CInstance* other, RValue* result,
                                             int32_t argc, RValue** argv) {
    using namespace ruzovazo_flush_everything;
    vnl::ScriptScope f("vnl_Script_ruzovazo_flush_everything", self, other, result, argc, argv);
    const vnl::Value cache = vnl::Member(textlib::System(f), vnl_var___cache_state);
    f.Line(1);
    const vnl::Value elements = vnl::Member(cache, vnl_var___ecache_array);
    const int32_t count = Length(f, elements);
    for (int32_t i = 0; i < count; ++i)
        vnl::SetMember(vnl::Index(elements, i), vnl_var___flushed, true);
    f.Line(2);
    Release(f, cache, vnl_var___gc_vbuff_refs, vnl_var___gc_vbuff_ids, vnl_fn_vertex_delete_buffer);
    f.Line(3);
    Release(f, cache, vnl_var___gc_grid_refs, vnl_var___gc_grid_ids, vnl_fn_ds_grid_destroy);
    f.Line(4);
    Empty(f, vnl::Member(cache, vnl_var___ecache_dict));
    f.Line(5);
    vnl::Call(f, vnl_fn_array_resize, vnl::Member(cache, vnl_var___ecache_name_array), 0);
    vnl::Call(f, vnl_fn_array_resize, elements, 0);
    f.Line(6);
    Empty(f, vnl::Member(cache, vnl_var___mcache_dict));
    f.Line(7);
    vnl::Call(f, vnl_fn_array_resize, vnl::Member(cache, vnl_var___mcache_name_array), 0);
    return f.Return();
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_flush_everything)
