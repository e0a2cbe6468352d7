// Generator steps 3 and 5 as far as they go today: each is called by every
// model build, in order, with the model as self, and does nothing yet but
// what keeps a build whole. The Devanagari and direction steps replace their
// bodies here.
#include "textlib/layout/ruzovazo_generator.h"

VNL_VAR(__has_r2l);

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
