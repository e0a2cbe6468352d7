// The line record of the line-data getter: one laid-out line of a page.
// The class's global script binds its global name to the constructor.
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_class_line);
VNL_VAR(y);
VNL_VAR(height);
VNL_VAR(forced_break);
VNL_VAR(glyph_start);
VNL_VAR(glyph_end);
VNL_VAR(glyph_count);

// function __ruzovazo_class_line(y, height, forced_break, glyph_start,
// glyph_end) constructor: glyph_count = 1 + glyph_end - glyph_start.
RValue* vnl_Script___ruzovazo_class_line(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_line", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_line);
    vnl::Set(f, vnl_var_y, f.Arg(0));
    vnl::Set(f, vnl_var_height, f.Arg(1));
    vnl::Set(f, vnl_var_forced_break, f.Arg(2));
    vnl::Set(f, vnl_var_glyph_start, f.Arg(3));
    vnl::Set(f, vnl_var_glyph_end, f.Arg(4));
    f.Line(1);
    const vnl::Value end = f.Arg(4);
    const vnl::Value span = vnl::Value::Adopt(RValue_Sub(end.Raw(), f.Arg(3).Raw()));
    vnl::Set(f, vnl_var_glyph_count, vnl::Value::Adopt(RValue_IntAdd(1, span.Raw())));
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_class_line(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                               RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_line", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_class_line, vnl::Method(f, vnl_Script___ruzovazo_class_line, false));
    return f.Return();
}
