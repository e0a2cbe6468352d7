// Generator steps 3, 5 and 10 as far as they go today: each is called by
// every model build, in order, with the model as self, and does nothing yet
// but what keeps a build whole. The Devanagari, direction and vertex-writing
// steps replace their bodies here.
#include "textlib/layout/ruzovazo_generator.h"

VNL_VAR(__has_r2l);
VNL_VAR(_generator_state);
VNL_VAR(__element);
VNL_VAR(__freeze);
VNL_VAR(__finalize_vertex_buffers);

#define RUZOVAZO_PENDING_STEP(name)                                                                            \
    RValue* vnl_Script_##name(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) { \
        vnl::ScriptScope f("vnl_Script_" #name, self, other, result, argc, argv);                              \
        return f.Return();                                                                                     \
    }

RUZOVAZO_PENDING_STEP(__ruzovazo_gen_3_devanagari)

// Step 5: the word order follows the overall direction only in a text with
// right-to-left glyphs.
RValue* vnl_Script___ruzovazo_gen_5_finalize_bidi(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_5_finalize_bidi", self, other, result, argc, argv);
    f.Line(1);
    if (!vnl::Get(f, vnl_var___has_r2l).Bool()) return f.Return();
    return f.Return();
}

// Step 10 ends by finalising the pages' vertex buffers with the element's
// freeze setting.
RValue* vnl_Script___ruzovazo_gen_10_write_vbuffs(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_10_write_vbuffs", self, other, result, argc, argv);
    f.Line(1);
    const vnl::Value element = vnl::Member(vnl::Get(f, vnl_var__generator_state), vnl_var___element);
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var___finalize_vertex_buffers, {vnl::Member(element, vnl_var___freeze)});
    return f.Return();
}
