// The element's drawing and the life of its built text: `draw` (the model
// fetched or built, the animation clock advanced once per library frame,
// the blink phase, the text shader with the element's uniforms, the world
// matrix composed with the element's own and restored, the model's current
// page submitted), `build` ahead of drawing, and `refresh`, which builds the
// cached model again. `flush` lives with the class.
#include "runner/core/value_ops.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/variable_access.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_VAR(_ruzovazo_state);
VNL_VAR(_null);
VNL_VAR(__state);
VNL_VAR(__frames);
VNL_VAR(__shader_anim_disabled);
VNL_VAR(__blink_on_duration);
VNL_VAR(__blink_off_duration);
VNL_VAR(__blink_time_offset);
VNL_VAR(__get_model);
VNL_VAR(__set_standard_uniforms);
VNL_VAR(__update_matrix);
VNL_VAR(__submit);
VNL_VAR(__flush);
VNL_VAR(__last_drawn);
VNL_VAR(__animation_time);
VNL_VAR(__animation_speed);
VNL_VAR(__animation_blink_state);
VNL_VAR(__page);
VNL_VAR(__sdf_outline_thickness);
VNL_VAR(__sdf_shadow_alpha);
VNL_VAR(__freeze);
VNL_VAR(__model_cache_name_dirty);
VNL_VAR(__matrix_dirty);
VNL_VAR(__bbox_dirty);
VNL_VAR(__scale_to_box_dirty);
VNL_VAR(delta_time);
VNL_FUNC(is_struct);
VNL_FUNC(matrix_get);
VNL_FUNC(matrix_multiply);
VNL_FUNC(matrix_set);
VNL_FUNC(min);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set);

namespace ruzovazo_element_draw {

constexpr int32_t kMatrixWorld = 2;
constexpr double kMicrosecondsPerUnit = 16666;
constexpr double kClockWrap = 16383;

vnl::Value Op(RValue (*op)(const RValue*, const RValue*), const vnl::Value& a,
              const vnl::Value& b) {
    return vnl::Value::Adopt(op(a.Raw(), b.Raw()));
}

// A script's static null element, made on its first call.
vnl::Value NullElement(vnl::Frame& f, const vnl::Value& statics) {
    if (!vnl::HasMember(statics, vnl_var__null))
        vnl::SetMember(statics, vnl_var__null,
                       vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_null_element));
    return vnl::Member(statics, vnl_var__null);
}

// The frame time in microseconds. delta_time sits in the range of built-ins
// that the runtime reads only on instances, and draw runs with the element,
// a struct, as self; so it is read by index, as compiled code reads a
// built-in, through its getter (which needs no instance).
vnl::Value DeltaTime(const vnl::Frame& f) {
    vnl::Value microseconds;
    Variable_GetBuiltIn(f.SelfObject(), vnl_var_delta_time.id, ARRAY_NO_INDEX, microseconds.Raw());
    return microseconds;
}

}  // namespace ruzovazo_element_draw

// draw(x, y, typist = undefined): the element's current page at (x, y);
// answers the null element, or undefined when there is nothing to draw.
RValue* vnl_Script___ruzovazo_class_element_draw(CInstance* self, CInstance* other, RValue* result,
                                                 int32_t argc, RValue** argv) {
    using namespace ruzovazo_element_draw;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_draw", self, other, result, argc, argv);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_element_draw);
    if (!vnl::HasMember(statics, vnl_var__ruzovazo_state))
        vnl::SetMember(statics, vnl_var__ruzovazo_state,
                       vnl::Member(textlib::System(f), vnl_var___state));
    const vnl::Value nullElement = NullElement(f, statics);
    const vnl::Value state = vnl::Member(statics, vnl_var__ruzovazo_state);
    const vnl::Value x = f.Arg(0);
    const vnl::Value y = f.Arg(1);
    const vnl::Value typist = f.Arg(2);
    const vnl::Value element = textlib::SelfValue(f);

    f.Line(1);
    const vnl::Value scope = textlib::OtherValue(f);
    f.Line(2);
    const vnl::Value model = textlib::CallOn(f, element, vnl_var___get_model, {true});
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) return f.Return();

    f.Line(3);
    const vnl::Value frames = vnl::Member(state, vnl_var___frames);
    if (RValue_Less(vnl::Get(f, vnl_var___last_drawn).Raw(), frames.Raw())) {
        const vnl::Value elapsed =
            vnl::Call(f, vnl_fn_min, 5,
                      vnl::Value::Adopt(RValue_DivReal(DeltaTime(f).Raw(), kMicrosecondsPerUnit)));
        const vnl::Value advanced =
            Op(RValue_Add, vnl::Get(f, vnl_var___animation_time),
               Op(RValue_Mul, vnl::Get(f, vnl_var___animation_speed), elapsed));
        vnl::Set(f, vnl_var___animation_time, Op(RValue_Mod, advanced, kClockWrap));
    }
    f.Line(4);
    vnl::Set(f, vnl_var___last_drawn, frames);

    f.Line(5);
    const vnl::Value period = Op(RValue_Add, vnl::Member(state, vnl_var___blink_on_duration),
                                 vnl::Member(state, vnl_var___blink_off_duration));
    bool blink = true;
    if (!vnl::Member(state, vnl_var___shader_anim_disabled).Bool() &&
        RValue_GreaterInt(period.Raw(), 0)) {
        const vnl::Value phase = Op(RValue_Mod,
                                    Op(RValue_Add, vnl::Get(f, vnl_var___animation_time),
                                       vnl::Member(state, vnl_var___blink_time_offset)),
                                    period);
        blink = RValue_Less(phase.Raw(), vnl::Member(state, vnl_var___blink_on_duration).Raw());
    }
    vnl::Set(f, vnl_var___animation_blink_state, blink);

    f.Line(6);
    vnl::Call(f, vnl_fn_shader_set, textlib::TextShader());
    f.Line(7);
    textlib::CallOn(f, element, vnl_var___set_standard_uniforms, {typist, scope});
    // A typist's tick is game code, which may flush the element, refresh its
    // model or flush everything (freeing the model's buffers): the model is
    // looked up again, and a draw that no longer has one submits nothing.
    vnl::Value current = model;
    if (!typist.IsUndefined()) current = textlib::CallOn(f, element, vnl_var___get_model, {false});
    if (vnl::Call(f, vnl_fn_is_struct, current).Bool()) {
        f.Line(8);
        const vnl::Value saved = vnl::Call(f, vnl_fn_matrix_get, kMatrixWorld);
        f.Line(9);
        const vnl::Value own =
            textlib::CallOn(f, element, vnl_var___update_matrix, {current, x, y});
        vnl::Call(f, vnl_fn_matrix_set, kMatrixWorld,
                  vnl::Call(f, vnl_fn_matrix_multiply, own, saved));
        f.Line(10);
        const bool secondPass =
            RValue_GreaterInt(vnl::Get(f, vnl_var___sdf_outline_thickness).Raw(), 0) ||
            RValue_GreaterInt(vnl::Get(f, vnl_var___sdf_shadow_alpha).Raw(), 0);
        textlib::CallOn(f, current, vnl_var___submit, {vnl::Get(f, vnl_var___page), secondPass});
        f.Line(11);
        vnl::Call(f, vnl_fn_matrix_set, kMatrixWorld, saved);
    }
    f.Line(12);
    vnl::Call(f, vnl_fn_shader_reset);
    f.Line(13);
    return f.Return(nullElement);
}

// build(freeze): builds the model now; answers build's own null element.
RValue* vnl_Script___ruzovazo_class_element_build(CInstance* self, CInstance* other, RValue* result,
                                                  int32_t argc, RValue** argv) {
    using namespace ruzovazo_element_draw;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_build", self, other, result, argc,
                       argv);
    const vnl::Value nullElement =
        NullElement(f, vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_element_build));
    f.Line(1);
    vnl::Set(f, vnl_var___freeze, f.Arg(0));
    f.Line(2);
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var___get_model, {true});
    f.Line(3);
    return f.Return(nullElement);
}

// refresh(): the cached model, when there is one, is flushed and built
// again under the same key; answers the element.
RValue* vnl_Script___ruzovazo_class_element_refresh(CInstance* self, CInstance* other,
                                                    RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_refresh", self, other, result, argc,
                       argv);
    const vnl::Value element = textlib::SelfValue(f);
    f.Line(1);
    const vnl::Value model = textlib::CallOn(f, element, vnl_var___get_model, {false});
    f.Line(2);
    if (vnl::Call(f, vnl_fn_is_struct, model).Bool()) {
        textlib::CallOn(f, model, vnl_var___flush);
        for (const LinkRecord* dirty : {&vnl_var___model_cache_name_dirty, &vnl_var___matrix_dirty,
                                        &vnl_var___bbox_dirty, &vnl_var___scale_to_box_dirty}) {
            vnl::Set(f, *dirty, true);
        }
        textlib::CallOn(f, element, vnl_var___get_model, {true});
    }
    f.Line(3);
    return f.Return(element);
}
