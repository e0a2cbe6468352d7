// ruzovazo_flush_everything: drops every cached text so that each is built
// again when next drawn. Nothing caches built text yet (text elements and
// their models come with the element drawing), so there is nothing to drop.
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo_flush_everything);

RValue* vnl_Script_ruzovazo_flush_everything(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                             RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_flush_everything", self, other, result, argc, argv);
    return f.Return();
}

RValue* vnl_GlobalScript_ruzovazo_flush_everything(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                   RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_ruzovazo_flush_everything", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_ruzovazo_flush_everything, vnl::Method(f, vnl_Script_ruzovazo_flush_everything));
    return f.Return();
}
