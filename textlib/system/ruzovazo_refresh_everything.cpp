// ruzovazo_refresh_everything: refreshes every live element. Elements are
// not drawn by the library yet, so there is nothing to refresh; the element
// drawing replaces this body whole.
#include "textlib/textlib.h"

RValue* vnl_Script_ruzovazo_refresh_everything(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_refresh_everything", self, other, result, argc, argv);
    return f.Return();
}
