// The element's own reveal, its link to a typist, its animation clock and
// speed, whether its text animates, and the per-element animation methods
// that were replaced by the library-wide ones: each of those only stops
// with a fatal error that names its replacement.
#include "runner/core/value_ops.h"
#include "textlib/element/ruzovazo_element_method.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/textlib.h"

VNL_VAR(__tick);
VNL_VAR(__get_model);
VNL_VAR(__has_animation);
VNL_VAR(__tw_reveal);
VNL_VAR(__tw_reveal_window_array);
VNL_VAR(__animation_time);
VNL_VAR(__animation_speed);
VNL_FUNC(is_struct);

// pre_update_typist(typist): runs the typist's frame step against this
// element, inside the typist, before the element is drawn.
RUZOVAZO_ELEMENT_METHOD(pre_update_typist) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_pre_update_typist", self, other, result,
                       argc, argv);
    const vnl::Value element = textlib::SelfValue(f);
    f.Line(1);
    const vnl::Value scope = textlib::OtherValue(f);
    f.Line(2);
    const vnl::Value typist = f.Arg(0);
    if (vnl::Call(f, vnl_fn_is_struct, typist).Bool()) {
        vnl::With(f, typist, [&] {
            textlib::CallOn(f, textlib::SelfValue(f), vnl_var___tick, {element, scope});
        });
    }
    f.Line(3);
    return f.Return(element);
}

// reveal(count): the element shows its first `count` glyphs when drawn
// without a typist; undefined shows the whole text again.
RUZOVAZO_ELEMENT_METHOD(reveal) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_reveal", self, other, result, argc,
                       argv);
    f.Line(1);
    const vnl::Value count = f.Arg(0);
    if (RValue_NotEqual(count.Raw(), vnl::Get(f, vnl_var___tw_reveal).Raw())) {
        vnl::Set(f, vnl_var___tw_reveal, count);
        textlib::SetIndex(f, vnl::Get(f, vnl_var___tw_reveal_window_array), 0, count);
    }
    f.Line(2);
    return f.Return(textlib::SelfValue(f));
}

RUZOVAZO_ELEMENT_METHOD(get_reveal) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_get_reveal", self, other, result, argc,
                       argv);
    return f.Return(vnl::Get(f, vnl_var___tw_reveal));
}

RUZOVAZO_ELEMENT_METHOD(set_animation_time) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_set_animation_time", self, other,
                       result, argc, argv);
    vnl::Set(f, vnl_var___animation_time, f.Arg(0));
    return f.Return(textlib::SelfValue(f));
}

RUZOVAZO_ELEMENT_METHOD(get_animation_time) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_get_animation_time", self, other,
                       result, argc, argv);
    return f.Return(vnl::Get(f, vnl_var___animation_time));
}

RUZOVAZO_ELEMENT_METHOD(animation_speed) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_animation_speed", self, other, result,
                       argc, argv);
    vnl::Set(f, vnl_var___animation_speed, f.Arg(0));
    return f.Return(textlib::SelfValue(f));
}

RUZOVAZO_ELEMENT_METHOD(get_animation_speed) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_get_animation_speed", self, other,
                       result, argc, argv);
    return f.Return(vnl::Get(f, vnl_var___animation_speed));
}

// is_animated(): whether the text uses an animated effect; builds the model
// when it is missing. Empty text and a flushed element answer false.
RUZOVAZO_ELEMENT_METHOD(is_animated) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_is_animated", self, other, result, argc,
                       argv);
    f.Line(1);
    const vnl::Value model = textlib::CallOn(f, textlib::SelfValue(f), vnl_var___get_model, {true});
    f.Line(2);
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) return f.Return(false);
    return f.Return(vnl::Member(model, vnl_var___has_animation));
}

// The replaced methods: arguments ignored, the fatal error of each.
#define RUZOVAZO_REMOVED_METHOD(name, message)                                                \
    RUZOVAZO_ELEMENT_METHOD(name) {                                                           \
        vnl::ScriptScope f("vnl_Script___ruzovazo_class_element_" #name, self, other, result, \
                           argc, argv);                                                       \
        textlib::Error(f, {message});                                                         \
        return f.Return();                                                                    \
    }

RUZOVAZO_REMOVED_METHOD(animation_tick_speed,
                        ".animation_tick_speed() has been replaced by .animation_speed()")
RUZOVAZO_REMOVED_METHOD(
    animation_sync,
    ".animation_sync() has been removed\nPlease get in touch if this feature is essential for "
    "your project")
RUZOVAZO_REMOVED_METHOD(animation_wave,
                        ".animation_wave() has been replaced by ruzovazo_anim_wave()")
RUZOVAZO_REMOVED_METHOD(animation_shake,
                        ".animation_shake() has been replaced by ruzovazo_anim_shake()")
RUZOVAZO_REMOVED_METHOD(animation_rainbow,
                        ".animation_rainbow() has been replaced by ruzovazo_anim_rainbow()")
RUZOVAZO_REMOVED_METHOD(animation_wobble,
                        ".animation_wobble() has been replaced by ruzovazo_anim_wobble()")
RUZOVAZO_REMOVED_METHOD(animation_pulse,
                        ".animation_pulse() has been replaced by ruzovazo_anim_pulse()")
RUZOVAZO_REMOVED_METHOD(animation_wheel,
                        ".animation_wheel() has been replaced by ruzovazo_anim_wheel()")
RUZOVAZO_REMOVED_METHOD(animation_cycle,
                        ".animation_cycle() has been replaced by ruzovazo_anim_cycle()")
RUZOVAZO_REMOVED_METHOD(animation_jitter,
                        ".animation_jitter() has been replaced by ruzovazo_anim_jitter()")
RUZOVAZO_REMOVED_METHOD(animation_blink,
                        ".animation_blink() has been replaced by ruzovazo_anim_blink()")
