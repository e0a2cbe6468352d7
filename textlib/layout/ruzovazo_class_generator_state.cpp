// __ruzovazo_class_generator_state: the generator's shared scratch state,
// which the library state holds from start-up. Its grids come with the
// generator; until then the state is an empty struct of the class.
#include "textlib/textlib.h"

RValue* vnl_Script___ruzovazo_class_generator_state(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                    RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_generator_state", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_generator_state);
    return f.Return();
}
