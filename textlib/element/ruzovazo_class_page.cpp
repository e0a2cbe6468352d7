// __ruzovazo_class_page: one page of a model. For now a page holds nothing
// of its own: its glyph ranges, glyph grid and vertex buffers come with the
// page builder, and finalising its vertex buffers has nothing to do yet.
#include "textlib/layout/ruzovazo_generator.h"

VNL_VAR(__finalize_vertex_buffers);

// static __finalize_vertex_buffers(freeze): nothing to finalise yet.
RValue* vnl_Script___ruzovazo_class_page___finalize_vertex_buffers(CInstance* self, CInstance* other, RValue* result,
                                                                   int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page___finalize_vertex_buffers", self, other, result, argc, argv);
    return f.Return();
}

// function __ruzovazo_class_page() constructor.
RValue* vnl_Script___ruzovazo_class_page(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_page", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_page);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_page);
    if (!vnl::HasMember(statics, vnl_var___finalize_vertex_buffers)) {
        vnl::SetMember(statics, vnl_var___finalize_vertex_buffers,
                       vnl::Method(f, vnl_Script___ruzovazo_class_page___finalize_vertex_buffers, false));
    }
    return f.Return();
}
