// ruzovazo_refresh_everything: every live element builds its model again
// (what a change of a global setting that models bake in needs). The walk
// over the weak references of every element ever made drops the dead ones
// on the way and refreshes each live one once.
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo_refresh_everything);
VNL_VAR(__cache_state);
VNL_VAR(__ecache_weak_array);
VNL_VAR(refresh);
VNL_FUNC(array_delete);
VNL_FUNC(array_length);
VNL_FUNC(variable_struct_get);
VNL_FUNC(weak_ref_alive);

// function ruzovazo_refresh_everything()
RValue* vnl_Script_ruzovazo_refresh_everything(CInstance* self, CInstance* other, RValue* result,
                                               int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_refresh_everything", self, other, result, argc, argv);
    const vnl::Value weaks = vnl::Member(vnl::Member(textlib::System(f), vnl_var___cache_state),
                                         vnl_var___ecache_weak_array);
    f.Line(1);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, weaks).Int();
    int32_t at = 0;
    // A refresh runs the generator, game code that may add elements (and so
    // weak references) or empty the array: the walk stays inside it.
    for (int32_t step = 0; step < count && at < vnl::Call(f, vnl_fn_array_length, weaks).Int();
         ++step) {
        const vnl::Value weak = vnl::Index(weaks, at);
        if (vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) {
            textlib::CallOn(f, vnl::Call(f, vnl_fn_variable_struct_get, weak, "ref"),
                            vnl_var_refresh);
            ++at;
        } else {
            vnl::Call(f, vnl_fn_array_delete, weaks, at, 1);
        }
    }
    return f.Return();
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_refresh_everything)
