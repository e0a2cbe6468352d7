// ruzovazo, the one way game code gets a text element: the cache name made
// from the unique id and the text's string form finds the live, unflushed
// element registered under it, or a new element is constructed (and
// registers itself). ruzovazo_is_text_element tests a value for the class.
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo);
VNL_GLOBAL(ruzovazo_is_text_element);
VNL_GLOBAL(__ruzovazo_class_element);
VNL_VAR(_ecache_dict);
VNL_VAR(__cache_state);
VNL_VAR(__ecache_dict);
VNL_VAR(__flushed);
VNL_FUNC(instanceof);
VNL_FUNC(is_instanceof);
VNL_FUNC(is_struct);
VNL_FUNC(string);
VNL_FUNC(variable_struct_get);
VNL_FUNC(weak_ref_alive);

// function ruzovazo(text, unique_id = undefined)
RValue* vnl_Script_ruzovazo(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                            RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo", self, other, result, argc, argv);
    f.Line(1);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script_ruzovazo);
    if (!vnl::HasMember(statics, vnl_var__ecache_dict)) {
        vnl::SetMember(statics, vnl_var__ecache_dict,
                       vnl::Member(vnl::Member(textlib::System(f), vnl_var___cache_state),
                                   vnl_var___ecache_dict));
    }

    f.Line(2);
    const vnl::Value given = f.Arg(0);
    const vnl::Value uniqueId = f.Arg(1);
    if (vnl::Call(f, vnl_fn_is_struct, given).Bool() &&
        vnl::Call(f, vnl_fn_instanceof, given).Text() == "__ruzovazo_class_element") {
        textlib::Error(
            f,
            {"ruzovazo() should not be used to access/draw text elements\nPlease instead call the "
             ".draw() method on a text element e.g. ruzovazo(\"text\").draw(x, y);"});
        return f.Return();
    }

    f.Line(3);
    const vnl::Value text = vnl::Call(f, vnl_fn_string, given);
    vnl::Value name("default:");
    if (!uniqueId.IsUndefined()) {
        name = vnl::Call(f, vnl_fn_string, uniqueId);
        RValue_AddAssign(name.Raw(), vnl::Value(":").Raw());
    }
    RValue_AddAssign(name.Raw(), text.Raw());

    // The three tests in order, each only when the one before passed.
    f.Line(4);
    const vnl::Value weak =
        vnl::Call(f, vnl_fn_variable_struct_get, vnl::Member(statics, vnl_var__ecache_dict), name);
    if (!weak.IsUndefined() && vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) {
        const vnl::Value element = vnl::Call(f, vnl_fn_variable_struct_get, weak, "ref");
        if (!vnl::Member(element, vnl_var___flushed).Bool()) return f.Return(element);
    }

    f.Line(5);
    return f.Return(vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_element, text, uniqueId));
}

// function ruzovazo_is_text_element(value)
RValue* vnl_Script_ruzovazo_is_text_element(CInstance* self, CInstance* other, RValue* result,
                                            int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_is_text_element", self, other, result, argc, argv);
    f.Line(1);
    return f.Return(vnl::Call(f, vnl_fn_is_instanceof, f.Arg(0),
                              vnl::GetGlobal(vnl_global___ruzovazo_class_element)));
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_is_text_element)
