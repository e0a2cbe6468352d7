// A page's vertex buffers: one per material, in the library's one vertex
// format (position, normal, colour, texture coordinate and two floats that
// the shader reads as its second colour input, 44 bytes a vertex), each
// entered in the cache state so that the tick can delete the buffers of a
// page that is gone. Ending and freezing them after the build, submitting
// them through the text shader with the uniforms each render type needs
// (and a second pass for baked and distance-field fonts), and freeing them.
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"

VNL_VAR(_vertex_format);
VNL_VAR(_u_vTexel);
VNL_VAR(_u_fSDFRange);
VNL_VAR(_u_fSDFThicknessOffset);
VNL_VAR(_u_fSecondDraw);
VNL_VAR(_u_fRenderType);
VNL_VAR(__ruzovazo_state);
VNL_VAR(__frames);
VNL_VAR(__sdf_thickness_offset);
VNL_VAR(__gc_vbuff_refs);
VNL_VAR(__gc_vbuff_ids);
VNL_VAR(__gc_grid_refs);
VNL_VAR(__gc_grid_ids);
VNL_VAR(__freeze);
VNL_VAR(__frozen);
VNL_VAR(__created_frame);
VNL_VAR(__glyph_grid);
VNL_VAR(__vertex_buffer_array);
VNL_VAR(__texture_to_vertex_buffer_dict);
VNL_VAR(__vertex_buffer);
VNL_VAR(__material);
VNL_VAR(__key);
VNL_VAR(__texture);
VNL_VAR(__texel_width);
VNL_VAR(__texel_height);
VNL_VAR(__render_type);
VNL_VAR(__sdf_pxrange);
VNL_VAR(__bilinear);
VNL_FUNC(array_delete);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(array_resize);
VNL_FUNC(ds_grid_destroy);
VNL_FUNC(gpu_get_tex_filter);
VNL_FUNC(gpu_set_tex_filter);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_set);
VNL_FUNC(vertex_begin);
VNL_FUNC(vertex_create_buffer);
VNL_FUNC(vertex_delete_buffer);
VNL_FUNC(vertex_end);
VNL_FUNC(vertex_format_add_colour);
VNL_FUNC(vertex_format_add_custom);
VNL_FUNC(vertex_format_add_normal);
VNL_FUNC(vertex_format_add_position_3d);
VNL_FUNC(vertex_format_add_texcoord);
VNL_FUNC(vertex_format_begin);
VNL_FUNC(vertex_format_end);
VNL_FUNC(vertex_freeze);
VNL_FUNC(vertex_submit);
VNL_FUNC(weak_ref_create);

namespace page_vertex_buffers {

constexpr int32_t kTriangleList = 4;
constexpr int32_t kCustomFloat2 = 2;
constexpr int32_t kUsageColour = 2;

// A material's optional number: 0 when it is undefined or a null pointer.
double OptionalNumber(const vnl::Value& value) {
    if (value.IsUndefined()) return 0;
    if (value.Kind() == VALUE_PTR && value.Raw()->ptr == nullptr) return 0;
    return value.Real();
}

// The page's entries, one per buffer, in order of creation.
vnl::Value Entries(vnl::Frame& f) { return vnl::Get(f, vnl_var___vertex_buffer_array); }
int32_t Length(vnl::Frame& f, const vnl::Value& array) { return vnl::Call(f, vnl_fn_array_length, array).Int(); }

// Removes index `index` from a pair of cache-state arrays (the page
// references and the resources), when the resource is still listed.
void Unlist(vnl::Frame& f, const LinkRecord& refs, const LinkRecord& ids, const vnl::Value& resource) {
    const vnl::Value index =
        vnl::Call(f, vnl_self_vnl_Script___ruzovazo_array_find_index, vnl::Get(f, ids), resource);
    if (index.Real() < 0) return;
    vnl::Call(f, vnl_fn_array_delete, vnl::Get(f, refs), index, 1);
    vnl::Call(f, vnl_fn_array_delete, vnl::Get(f, ids), index, 1);
}

}  // namespace page_vertex_buffers

// static __get_vertex_buffer(material): the page's buffer for the material's
// key, made and opened for writing when the page has none yet.
RValue* vnl_Script___ruzovazo_class_page___get_vertex_buffer(CInstance* self, CInstance* other, RValue* result,
                                                            int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___get_vertex_buffer", self, other, result, argc, argv);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_page___get_vertex_buffer);
    if (!vnl::HasMember(statics, vnl_var__vertex_format)) vnl::SetMember(statics, vnl_var__vertex_format, vnl::Value());
    const vnl::Value material = f.Arg(0);
    const vnl::Value key = vnl::Member(material, vnl_var___key);
    const vnl::Value dict = vnl::Get(f, vnl_var___texture_to_vertex_buffer_dict);
    f.Line(1);
    const vnl::Value found = vnl::Call(f, vnl_fn_variable_struct_get, dict, key);
    if (!found.IsUndefined()) return f.Return(vnl::Member(found, vnl_var___vertex_buffer));

    f.Line(2);
    if (vnl::Member(statics, vnl_var__vertex_format).IsUndefined()) {
        vnl::Call(f, vnl_fn_vertex_format_begin);
        vnl::Call(f, vnl_fn_vertex_format_add_position_3d);
        vnl::Call(f, vnl_fn_vertex_format_add_normal);
        vnl::Call(f, vnl_fn_vertex_format_add_colour);
        vnl::Call(f, vnl_fn_vertex_format_add_texcoord);
        vnl::Call(f, vnl_fn_vertex_format_add_custom, page_vertex_buffers::kCustomFloat2,
                  page_vertex_buffers::kUsageColour);
        vnl::SetMember(statics, vnl_var__vertex_format, vnl::Call(f, vnl_fn_vertex_format_end));
    }
    f.Line(3);
    const vnl::Value buffer = vnl::Call(f, vnl_fn_vertex_create_buffer);
    vnl::Call(f, vnl_fn_vertex_begin, buffer, vnl::Member(statics, vnl_var__vertex_format));
    f.Line(4);
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___gc_vbuff_refs),
              vnl::Call(f, vnl_fn_weak_ref_create, textlib::SelfValue(f)));
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___gc_vbuff_ids), buffer);
    f.Line(5);
    const vnl::Value entry = vnl::Struct();
    vnl::SetMember(entry, vnl_var___vertex_buffer, buffer);
    vnl::SetMember(entry, vnl_var___material, material);
    vnl::Call(f, vnl_fn_array_push, page_vertex_buffers::Entries(f), entry);
    vnl::Call(f, vnl_fn_variable_struct_set, dict, key, entry);
    return f.Return(buffer);
}

// static __finalize_vertex_buffers(freeze): ends every buffer, freezing each
// when asked; the page is frozen as the argument says.
RValue* vnl_Script___ruzovazo_class_page___finalize_vertex_buffers(CInstance* self, CInstance* other, RValue* result,
                                                                   int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___finalize_vertex_buffers", self, other, result, argc, argv);
    const vnl::Value freeze = f.Arg(0);
    const vnl::Value entries = page_vertex_buffers::Entries(f);
    f.Line(1);
    for (int32_t i = 0; i < page_vertex_buffers::Length(f, entries); ++i) {
        const vnl::Value buffer = vnl::Member(vnl::Index(entries, i), vnl_var___vertex_buffer);
        vnl::Call(f, vnl_fn_vertex_end, buffer);
        if (freeze.Bool()) vnl::Call(f, vnl_fn_vertex_freeze, buffer);
    }
    f.Line(2);
    vnl::Set(f, vnl_var___frozen, freeze);
    return f.Return();
}

// static __freeze(): freezes every buffer, once.
RValue* vnl_Script___ruzovazo_class_page___freeze(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___freeze", self, other, result, argc, argv);
    if (vnl::Get(f, vnl_var___frozen).Bool()) return f.Return();
    const vnl::Value entries = page_vertex_buffers::Entries(f);
    f.Line(1);
    for (int32_t i = 0; i < page_vertex_buffers::Length(f, entries); ++i) {
        vnl::Call(f, vnl_fn_vertex_freeze, vnl::Member(vnl::Index(entries, i), vnl_var___vertex_buffer));
    }
    f.Line(2);
    vnl::Set(f, vnl_var___frozen, true);
    return f.Return();
}

// static __submit(double_draw): draws every buffer in order through the
// current shader (the library's text shader), with the uniforms of its
// material's render type; a page not yet frozen is frozen first from the
// frame after the one that built it.
RValue* vnl_Script___ruzovazo_class_page___submit(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___submit", self, other, result, argc, argv);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_page___submit);
    if (!vnl::HasMember(statics, vnl_var__u_fRenderType)) {
        const struct {
            const LinkRecord* handle;
            const char* name;
        } uniforms[] = {{&vnl_var__u_vTexel, "u_vTexel"},
                        {&vnl_var__u_fSDFRange, "u_fSDFRange"},
                        {&vnl_var__u_fSDFThicknessOffset, "u_fSDFThicknessOffset"},
                        {&vnl_var__u_fSecondDraw, "u_fSecondDraw"},
                        {&vnl_var__u_fRenderType, "u_fRenderType"}};
        for (const auto& uniform : uniforms) {
            vnl::SetMember(statics, *uniform.handle,
                           vnl::Call(f, vnl_fn_shader_get_uniform, textlib::TextShader(), uniform.name));
        }
    }
    const auto handle = [&](const LinkRecord& name) { return vnl::Member(statics, name); };
    const bool doubleDraw = f.Arg(0).Bool();
    const vnl::Value state = vnl::Get(f, vnl_var___ruzovazo_state);

    f.Line(1);
    if (!vnl::Get(f, vnl_var___frozen).Bool() &&
        RValue_Less(vnl::Get(f, vnl_var___created_frame).Raw(), vnl::Member(state, vnl_var___frames).Raw())) {
        textlib::CallOn(f, textlib::SelfValue(f), vnl_var___freeze);
    }

    f.Line(2);
    const vnl::Value entries = page_vertex_buffers::Entries(f);
    const int32_t count = page_vertex_buffers::Length(f, entries);
    for (int32_t i = 0; i < count; ++i) {
        f.Line(3);
        const vnl::Value entry = vnl::Index(entries, i);
        const vnl::Value buffer = vnl::Member(entry, vnl_var___vertex_buffer);
        const vnl::Value material = vnl::Member(entry, vnl_var___material);
        const vnl::Value bilinear = vnl::Member(material, vnl_var___bilinear);
        vnl::Value filter;
        if (!bilinear.IsUndefined()) {
            filter = vnl::Call(f, vnl_fn_gpu_get_tex_filter);
            vnl::Call(f, vnl_fn_gpu_set_tex_filter, bilinear);
        }
        const vnl::Value texture = vnl::Member(material, vnl_var___texture);
        const auto submit = [&] {
            vnl::Call(f, vnl_fn_vertex_submit, buffer, page_vertex_buffers::kTriangleList, texture);
        };
        const auto secondPass = [&] {
            if (!doubleDraw) return;
            vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fSecondDraw), 1);
            submit();
            vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fSecondDraw), 0);
        };
        const vnl::Value renderType = vnl::Member(material, vnl_var___render_type);
        f.Line(4);
        if (RValue_EqualInt(renderType.Raw(), 0)) {
            vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fRenderType), 0);
            submit();
        } else if (RValue_EqualInt(renderType.Raw(), 2)) {
            vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fRenderType), 2);
            vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_vTexel),
                      vnl::Member(material, vnl_var___texel_width), vnl::Member(material, vnl_var___texel_height));
            vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fSDFRange),
                      page_vertex_buffers::OptionalNumber(vnl::Member(material, vnl_var___sdf_pxrange)));
            vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fSDFThicknessOffset),
                      vnl::Member(state, vnl_var___sdf_thickness_offset).Real() +
                          page_vertex_buffers::OptionalNumber(vnl::Member(material, vnl_var___sdf_thickness_offset)));
            submit();
            secondPass();
        } else if (RValue_EqualInt(renderType.Raw(), 1)) {
            vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fRenderType), 1);
            submit();
            secondPass();
        }
        f.Line(5);
        if (!bilinear.IsUndefined()) vnl::Call(f, vnl_fn_gpu_set_tex_filter, filter);
    }
    return f.Return();
}

// static __flush(): deletes the page's buffers and destroys its glyph grid,
// taking both out of the cache state; the page then draws nothing.
RValue* vnl_Script___ruzovazo_class_page___flush(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___flush", self, other, result, argc, argv);
    const vnl::Value entries = page_vertex_buffers::Entries(f);
    f.Line(1);
    for (int32_t i = 0; i < page_vertex_buffers::Length(f, entries); ++i) {
        const vnl::Value buffer = vnl::Member(vnl::Index(entries, i), vnl_var___vertex_buffer);
        vnl::Call(f, vnl_fn_vertex_delete_buffer, buffer);
        page_vertex_buffers::Unlist(f, vnl_var___gc_vbuff_refs, vnl_var___gc_vbuff_ids, buffer);
    }
    f.Line(2);
    vnl::Set(f, vnl_var___texture_to_vertex_buffer_dict, vnl::Struct());
    vnl::Call(f, vnl_fn_array_resize, entries, 0);
    f.Line(3);
    const vnl::Value grid = vnl::Get(f, vnl_var___glyph_grid);
    if (!grid.IsUndefined()) {
        page_vertex_buffers::Unlist(f, vnl_var___gc_grid_refs, vnl_var___gc_grid_ids, grid);
        vnl::Call(f, vnl_fn_ds_grid_destroy, grid);
        vnl::Set(f, vnl_var___glyph_grid, vnl::Value());
    }
    return f.Return();
}
