// __ruzovazo_no_preprocessing: the default text preprocessor of new
// elements, which hands the text back unchanged.
#include "textlib/textlib.h"

// function __ruzovazo_no_preprocessing(text) { return text; }
RValue* vnl_Script___ruzovazo_no_preprocessing(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_no_preprocessing", self, other, result, argc, argv);
    return f.Return(f.Arg(0));
}
