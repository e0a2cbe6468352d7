// ruzovazo_initialize: lets the game build the library state at a moment of
// its choosing; after start-up it changes nothing.
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo_initialize);

// function ruzovazo_initialize() { __ruzovazo_system(); }
RValue* vnl_Script_ruzovazo_initialize(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_initialize", self, other, result, argc, argv);
    textlib::System(f);
    return f.Return();
}

RValue* vnl_GlobalScript_ruzovazo_initialize(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_ruzovazo_initialize", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_ruzovazo_initialize, vnl::Method(f, vnl_Script_ruzovazo_initialize));
    return f.Return();
}
