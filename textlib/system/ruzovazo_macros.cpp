// Macros and preprocessors: ruzovazo_add_macro binds a command-tag name to a
// function whose result the parser puts in the tag's place, and the
// library-wide default preprocessor, which rewrites the text of every
// element without one of its own before it is parsed.
//
// Both kinds of function run in the middle of a parse: the parser, the
// model key, the markdown formatter and vertex writing all borrow the
// library's two scratch buffers, and every model build uses the one
// generator state. A macro or preprocessor must therefore never format,
// measure, build or draw text itself (no ruzovazo_markdown_format, no
// string_width_ruzovazo, no draw or build of an element): that would
// overwrite the buffers and the generator state under the running build.
// It may compute and return any text.
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo_add_macro);
VNL_GLOBAL(ruzovazo_default_preprocessor_set);
VNL_GLOBAL(ruzovazo_default_preprocessor_get);
VNL_VAR(_effects_map);
VNL_VAR(_macros_map);
VNL_VAR(_typewriter_events_map);
VNL_VAR(__effects_map);
VNL_VAR(__macros_map);
VNL_VAR(__typewriter_events_map);
VNL_VAR(__defaultPreprocessorFunc);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(is_method);
VNL_FUNC(is_string);
VNL_FUNC(script_exists);
VNL_FUNC(script_get_name);
VNL_FUNC(string);
VNL_FUNC(typeof);
VNL_FUNC(variable_struct_exists);

// function ruzovazo_add_macro(name, function): registers or replaces a
// macro; refused with a warning when the name is a colour, an effect or a
// typist event. Returns undefined.
RValue* vnl_Script_ruzovazo_add_macro(CInstance* self, CInstance* other, RValue* result,
                                      int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_add_macro", self, other, result, argc, argv);
    const LinkRecord& script = vnl_self_vnl_Script_ruzovazo_add_macro;
    const vnl::Value effects =
        textlib::SystemStatic(f, script, vnl_var__effects_map, vnl_var___effects_map);
    const vnl::Value macros =
        textlib::SystemStatic(f, script, vnl_var__macros_map, vnl_var___macros_map);
    const vnl::Value events = textlib::SystemStatic(f, script, vnl_var__typewriter_events_map,
                                                    vnl_var___typewriter_events_map);
    const vnl::Value name = f.Arg(0);
    const vnl::Value function = f.Arg(1);

    f.Line(1);
    if (!vnl::Call(f, vnl_fn_is_string, name).Bool()) {
        textlib::Error(f, {"Macro names should be strings.\n(Input to script was \"", name, "\")"});
        return f.Return();
    }
    f.Line(2);
    if (function.IsUndefined() || (!vnl::Call(f, vnl_fn_is_method, function).Bool() &&
                                   !vnl::Call(f, vnl_fn_script_exists, function).Bool())) {
        textlib::Error(f, {"Invalid function provided\n(Input datatype was \"",
                           vnl::Call(f, vnl_fn_typeof, function), "\")"});
        return f.Return();
    }
    f.Line(3);
    const vnl::Value colours = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_config_colours);
    if (vnl::Call(f, vnl_fn_variable_struct_exists, colours, name).Bool()) {
        textlib::Trace(f,
                       {"Warning! Macro name \"", name, "\" has already been defined as a colour"});
        return f.Return();
    }
    f.Line(4);
    if (vnl::Call(f, vnl_fn_ds_map_exists, effects, name).Bool()) {
        textlib::Trace(
            f, {"Warning! Macro name \"", name, "\" has already been defined as an effect"});
        return f.Return();
    }
    f.Line(5);
    if (vnl::Call(f, vnl_fn_ds_map_exists, events, name).Bool()) {
        textlib::Trace(
            f, {"Warning! Macro name \"", name, "\" has already been defined as a typist event"});
        return f.Return();
    }
    f.Line(6);
    const vnl::Value previous = vnl::Call(f, vnl_fn_ds_map_find_value, macros, name);
    if (!previous.IsUndefined()) {
        const vnl::Value description = vnl::Call(f, vnl_fn_is_method, previous).Bool()
                                           ? vnl::Call(f, vnl_fn_string, previous)
                                           : vnl::Call(f, vnl_fn_script_get_name, previous);
        textlib::Trace(f,
                       {"Warning! Overwriting event [", name, "] tied to \"", description, "\""});
    }
    f.Line(7);
    vnl::Call(f, vnl_fn_ds_map_set, macros, name, function);
    return f.Return();
}

// function ruzovazo_default_preprocessor_set(function): stores any value,
// unchecked; elements already parsed keep their result until rebuilt.
RValue* vnl_Script_ruzovazo_default_preprocessor_set(CInstance* self, CInstance* other,
                                                     RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_default_preprocessor_set", self, other, result, argc,
                       argv);
    vnl::SetMember(textlib::System(f), vnl_var___defaultPreprocessorFunc, f.Arg(0));
    return f.Return();
}

// function ruzovazo_default_preprocessor_get(): the default preprocessor.
RValue* vnl_Script_ruzovazo_default_preprocessor_get(CInstance* self, CInstance* other,
                                                     RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_default_preprocessor_get", self, other, result, argc,
                       argv);
    return f.Return(vnl::Member(textlib::System(f), vnl_var___defaultPreprocessorFunc));
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_add_macro)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_default_preprocessor_set)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_default_preprocessor_get)
