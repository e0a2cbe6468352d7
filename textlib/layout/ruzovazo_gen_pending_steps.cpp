// Generator step 5 as far as it goes today: called by every model build,
// in order, with the model as self, it does nothing yet but what keeps a
// build whole. The direction step replaces its body here.
#include "textlib/layout/ruzovazo_generator.h"

VNL_VAR(__has_r2l);

// Step 5: the word order follows the overall direction only in a text with
// right-to-left glyphs.
RValue* vnl_Script___ruzovazo_gen_5_finalize_bidi(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_gen_5_finalize_bidi", self, other, result, argc, argv);
    f.Line(1);
    if (!vnl::Get(f, vnl_var___has_r2l).Bool()) return f.Return();
    return f.Return();
}
