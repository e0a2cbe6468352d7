// __ruzovazo_font_add_all_from_bundle: the import of the game's fonts into
// the library's font registry at the end of start-up. The font records come
// with the library's fonts; until then nothing is imported and the fallback
// font stays the default.
#include "textlib/textlib.h"

RValue* vnl_Script___ruzovazo_font_add_all_from_bundle(CInstance* self, CInstance* other, RValue* result,
                                                       int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_font_add_all_from_bundle", self, other, result, argc, argv);
    return f.Return();
}
