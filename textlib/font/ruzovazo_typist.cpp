// The typist's two public functions: `ruzovazo_typist`, which makes one, and
// `ruzovazo_typists_add_event`, which binds a function of the game to a
// typist event name in the registry that every typist and the markup
// parser share. A name already taken by a colour, an effect or a macro is
// refused with a warning; the built-in event names may be bound, but their
// built-in handling always comes first.
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_typist.h"

VNL_GLOBAL(ruzovazo_typist);
VNL_GLOBAL(ruzovazo_typists_add_event);
VNL_VAR(_effects_map);
VNL_VAR(_macros_map);
VNL_VAR(_typewriter_events_map);
VNL_VAR(__effects_map);
VNL_VAR(__macros_map);
VNL_VAR(__typewriter_events_map);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_set);
VNL_FUNC(is_method);
VNL_FUNC(is_numeric);
VNL_FUNC(is_string);
VNL_FUNC(script_get_name);
VNL_FUNC(string);
VNL_FUNC(typeof);
VNL_FUNC(variable_struct_exists);

// function ruzovazo_typist(per_line = false): a new typist.
RValue* vnl_Script_ruzovazo_typist(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_typist", self, other, result, argc, argv);
    const vnl::Value perLine = f.Arg(0).IsUndefined() ? vnl::Value(false) : f.Arg(0);
    f.Line(1);
    return f.Return(vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_typist, perLine));
}

// function ruzovazo_typists_add_event(name, function): binds the function
// (a method or a script) to the event name, replacing an earlier binding
// with a warning. Returns undefined.
RValue* vnl_Script_ruzovazo_typists_add_event(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_typists_add_event", self, other, result, argc, argv);
    const LinkRecord& script = vnl_self_vnl_Script_ruzovazo_typists_add_event;
    const vnl::Value effects = textlib::SystemStatic(f, script, vnl_var__effects_map, vnl_var___effects_map);
    const vnl::Value macros = textlib::SystemStatic(f, script, vnl_var__macros_map, vnl_var___macros_map);
    const vnl::Value events =
        textlib::SystemStatic(f, script, vnl_var__typewriter_events_map, vnl_var___typewriter_events_map);
    const vnl::Value name = f.Arg(0);
    const vnl::Value function = f.Arg(1);

    f.Line(1);
    if (!vnl::Call(f, vnl_fn_is_string, name).Bool()) {
        textlib::Error(f, {"Event names should be strings.\n(Input to script was \"", name, "\")"});
        return f.Return();
    }
    f.Line(2);
    // Only numbers and references are asked of script_exists, which raises
    // for other kinds: a string or a struct is no function either.
    if (function.IsUndefined() ||
        (!vnl::Call(f, vnl_fn_is_method, function).Bool() && !textlib::typist::IsScript(f, function))) {
        textlib::Error(f, {"Invalid function provided\n(Input datatype was \"", vnl::Call(f, vnl_fn_typeof, function),
                           "\")"});
        return f.Return();
    }
    f.Line(3);
    const vnl::Value colours = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_config_colours);
    if (vnl::Call(f, vnl_fn_variable_struct_exists, colours, name).Bool()) {
        textlib::Trace(f, {"Warning! Event name \"", name, "\" has already been defined as a colour"});
        return f.Return();
    }
    f.Line(4);
    if (vnl::Call(f, vnl_fn_ds_map_exists, effects, name).Bool()) {
        textlib::Trace(f, {"Warning! Event name \"", name, "\" has already been defined as an effect"});
        return f.Return();
    }
    f.Line(5);
    if (vnl::Call(f, vnl_fn_ds_map_exists, macros, name).Bool()) {
        textlib::Trace(f, {"Warning! Macro name \"", name, "\" has already been defined as a macro"});
        return f.Return();
    }
    f.Line(6);
    const vnl::Value previous = vnl::Call(f, vnl_fn_ds_map_find_value, events, name);
    if (!previous.IsUndefined()) {
        if (vnl::Call(f, vnl_fn_is_numeric, previous).Bool() && RValue_Less(previous.Raw(), vnl::Value(0).Raw())) {
            textlib::Trace(f, {"Warning! Overwriting event [", name, "] tied to <invalid script>"});
        } else {
            const vnl::Value description = vnl::Call(f, vnl_fn_is_method, previous).Bool()
                                               ? vnl::Call(f, vnl_fn_string, previous)
                                               : vnl::Call(f, vnl_fn_script_get_name, previous);
            textlib::Trace(f, {"Warning! Overwriting event [", name, "] tied to \"", description, "\""});
        }
    }
    f.Line(7);
    vnl::Call(f, vnl_fn_ds_map_set, events, name, function);
    return f.Return();
}

RUZOVAZO_GLOBAL_BINDING(ruzovazo_typist)
RUZOVAZO_GLOBAL_BINDING(ruzovazo_typists_add_event)
