// The event record: a point in a text where the typist is to do something
// (a typist event, a sound setting, an in-line sound or a pause). The
// class's global script binds its global name to the constructor.
#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_class_event);
VNL_VAR(name);
VNL_VAR(data);
VNL_VAR(position);
VNL_VAR(character_index);
VNL_VAR(line_index);

// function __ruzovazo_class_event(name, data) constructor: the position
// fields stay undefined until the layout places the event.
RValue* vnl_Script___ruzovazo_class_event(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                          RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_event", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_event);
    vnl::Set(f, vnl_var_name, f.Arg(0));
    vnl::Set(f, vnl_var_data, f.Arg(1));
    vnl::Set(f, vnl_var_position, vnl::Value());
    vnl::Set(f, vnl_var_character_index, vnl::Value());
    vnl::Set(f, vnl_var_line_index, vnl::Value());
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_event(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_event", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_class_event, vnl::Method(f, vnl_Script___ruzovazo_class_event, false));
    return f.Return();
}
