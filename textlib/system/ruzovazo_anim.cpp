// The animation properties: the 21 numbers of __anim_properties that every
// element sends to the text shader as "u_aDataFields", the blink timings,
// and the flags that say when the numbers must be sent again. The setters
// compare before they write (numbers within the runtime's epsilon are
// equal) and ask for an upload only on a real change; while animation is
// switched off a change asks for none.
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(ruzovazo_anim_wave);
VNL_GLOBAL(ruzovazo_anim_shake);
VNL_GLOBAL(ruzovazo_anim_rainbow);
VNL_GLOBAL(ruzovazo_anim_wobble);
VNL_GLOBAL(ruzovazo_anim_pulse);
VNL_GLOBAL(ruzovazo_anim_wheel);
VNL_GLOBAL(ruzovazo_anim_cycle);
VNL_GLOBAL(ruzovazo_anim_jitter);
VNL_GLOBAL(ruzovazo_anim_blink);
VNL_GLOBAL(ruzovazo_anim_reset);
VNL_GLOBAL(ruzovazo_anim_disabled);
VNL_GLOBAL(ruzovazo_anim_get_disabled);
VNL_GLOBAL(ruzovazo_flush_shader_uniforms);
VNL_GLOBAL(ruzovazo_msdf_thickness_offset);
VNL_VAR(_ruzovazo_state);
VNL_VAR(_anim_properties);
VNL_VAR(__state);
VNL_VAR(__anim_properties);
VNL_VAR(__blink_on_duration);
VNL_VAR(__blink_off_duration);
VNL_VAR(__blink_time_offset);
VNL_VAR(__shader_anim_desync);
VNL_VAR(__shader_anim_desync_to_default);
VNL_VAR(__shader_anim_default);
VNL_VAR(__shader_anim_disabled);

namespace {

// The values ruzovazo_anim_reset writes, by index.
constexpr double kDefaults[21] = {4,   50,  0.2,  2,   0.4, 0.5, 0.01, 40,  0.15, 0.4, 0.1,
                                  1,   0.5, 0.2, 0.5, 180, 255, 0.7,  1.2, 0.4,  0.25};

vnl::Value State(vnl::Frame& f, const LinkRecord& script) {
    return textlib::SystemStatic(f, script, vnl_var__ruzovazo_state, vnl_var___state);
}

vnl::Value Properties(vnl::Frame& f, const LinkRecord& script) {
    return textlib::SystemStatic(f, script, vnl_var__anim_properties, vnl_var___anim_properties);
}

bool Flag(const vnl::Value& state, const LinkRecord& member) { return vnl::Member(state, member).Bool(); }

// A setter of `count` entries from `first`: nothing when every argument
// equals its entry; otherwise all are written unconverted and an upload is
// asked for unless animation is switched off.
RValue* SetProperties(vnl::ScriptScope& f, const LinkRecord& script, int32_t first, int32_t count) {
    const vnl::Value state = State(f, script);
    const vnl::Value properties = Properties(f, script);
    bool changed = false;
    for (int32_t i = 0; i < count && !changed; ++i) {
        changed = RValue_NotEqual(f.Arg(i).Raw(), vnl::Index(properties, first + i).Raw());
    }
    if (!changed) return f.Return();
    f.Line(1);
    for (int32_t i = 0; i < count; ++i) textlib::SetIndex(f, properties, first + i, f.Arg(i));
    f.Line(2);
    vnl::SetMember(state, vnl_var___shader_anim_desync, !Flag(state, vnl_var___shader_anim_disabled));
    vnl::SetMember(state, vnl_var___shader_anim_desync_to_default, false);
    return f.Return();
}

}  // namespace

#define RUZOVAZO_ANIM_SETTER(name, first, count)                                                        \
    RValue* vnl_Script_##name(CInstance* self, CInstance* other, RValue* result, int32_t argc,         \
                              RValue** argv) {                                                          \
        vnl::ScriptScope f("vnl_Script_" #name, self, other, result, argc, argv);                      \
        return SetProperties(f, vnl_self_vnl_Script_##name, first, count);                              \
    }

RUZOVAZO_ANIM_SETTER(ruzovazo_anim_wave, 0, 3)
RUZOVAZO_ANIM_SETTER(ruzovazo_anim_shake, 3, 2)
RUZOVAZO_ANIM_SETTER(ruzovazo_anim_rainbow, 5, 2)
RUZOVAZO_ANIM_SETTER(ruzovazo_anim_wobble, 7, 2)
RUZOVAZO_ANIM_SETTER(ruzovazo_anim_pulse, 9, 2)
RUZOVAZO_ANIM_SETTER(ruzovazo_anim_wheel, 11, 3)
RUZOVAZO_ANIM_SETTER(ruzovazo_anim_cycle, 14, 3)
RUZOVAZO_ANIM_SETTER(ruzovazo_anim_jitter, 17, 3)

// function ruzovazo_anim_blink(on, off, offset): stored as given; the blink
// phase is worked out at every draw, so nothing is sent again.
RValue* vnl_Script_ruzovazo_anim_blink(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_anim_blink", self, other, result, argc, argv);
    const vnl::Value state = State(f, vnl_self_vnl_Script_ruzovazo_anim_blink);
    vnl::SetMember(state, vnl_var___blink_on_duration, f.Arg(0));
    vnl::SetMember(state, vnl_var___blink_off_duration, f.Arg(1));
    vnl::SetMember(state, vnl_var___blink_time_offset, f.Arg(2));
    return f.Return();
}

// function ruzovazo_anim_reset(): the defaults, unless the shader already
// holds them; an upload is asked for unless one is pending.
RValue* vnl_Script_ruzovazo_anim_reset(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_anim_reset", self, other, result, argc, argv);
    const vnl::Value state = State(f, vnl_self_vnl_Script_ruzovazo_anim_reset);
    const vnl::Value properties = Properties(f, vnl_self_vnl_Script_ruzovazo_anim_reset);
    f.Line(1);
    if (!Flag(state, vnl_var___shader_anim_default)) {
        for (int32_t i = 0; i < 21; ++i) textlib::SetIndex(f, properties, i, kDefaults[i]);
        vnl::SetMember(state, vnl_var___blink_on_duration, 50);
        vnl::SetMember(state, vnl_var___blink_off_duration, 50);
        vnl::SetMember(state, vnl_var___blink_time_offset, 0);
    }
    f.Line(2);
    if (!Flag(state, vnl_var___shader_anim_desync)) {
        vnl::SetMember(state, vnl_var___shader_anim_desync, !Flag(state, vnl_var___shader_anim_disabled));
        vnl::SetMember(state, vnl_var___shader_anim_desync_to_default, true);
    }
    return f.Return();
}

// function ruzovazo_anim_disabled(state): stored unconverted when it differs.
RValue* vnl_Script_ruzovazo_anim_disabled(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                          RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_anim_disabled", self, other, result, argc, argv);
    const vnl::Value state = State(f, vnl_self_vnl_Script_ruzovazo_anim_disabled);
    const vnl::Value wanted = f.Arg(0);
    if (RValue_NotEqual(vnl::Member(state, vnl_var___shader_anim_disabled).Raw(), wanted.Raw())) {
        vnl::SetMember(state, vnl_var___shader_anim_disabled, wanted);
        vnl::SetMember(state, vnl_var___shader_anim_desync, true);
    }
    return f.Return();
}

RValue* vnl_Script_ruzovazo_anim_get_disabled(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                              RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_anim_get_disabled", self, other, result, argc, argv);
    const vnl::Value state = State(f, vnl_self_vnl_Script_ruzovazo_anim_get_disabled);
    return f.Return(vnl::Member(state, vnl_var___shader_anim_disabled));
}

// function ruzovazo_flush_shader_uniforms(): the next draw sends the
// properties again and records them as the defaults.
RValue* vnl_Script_ruzovazo_flush_shader_uniforms(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_flush_shader_uniforms", self, other, result, argc, argv);
    const vnl::Value state = State(f, vnl_self_vnl_Script_ruzovazo_flush_shader_uniforms);
    vnl::SetMember(state, vnl_var___shader_anim_desync, true);
    vnl::SetMember(state, vnl_var___shader_anim_desync_to_default, true);
    return f.Return();
}

// A removed feature: always the fatal error naming its replacement.
RValue* vnl_Script_ruzovazo_msdf_thickness_offset(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                  RValue** argv) {
    vnl::ScriptScope f("vnl_Script_ruzovazo_msdf_thickness_offset", self, other, result, argc, argv);
    textlib::Error(f, {"ruzovazo_msdf_thickness_offset(), and MSDF fonts as a whole, have been removed from "
                       "Ruzovazo\nInstead, please use Vandrel's native SDF fonts"});
    return f.Return();
}

// The animation file's global script: binds its fourteen scripts.
RValue* vnl_GlobalScript_ruzovazo_anim(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                       RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_ruzovazo_anim", self, other, result, argc, argv);
    const struct {
        const LinkRecord* global;
        ScriptFunction function;
    } bindings[] = {
        {&vnl_global_ruzovazo_anim_wave, vnl_Script_ruzovazo_anim_wave},
        {&vnl_global_ruzovazo_anim_shake, vnl_Script_ruzovazo_anim_shake},
        {&vnl_global_ruzovazo_anim_rainbow, vnl_Script_ruzovazo_anim_rainbow},
        {&vnl_global_ruzovazo_anim_wobble, vnl_Script_ruzovazo_anim_wobble},
        {&vnl_global_ruzovazo_anim_pulse, vnl_Script_ruzovazo_anim_pulse},
        {&vnl_global_ruzovazo_anim_wheel, vnl_Script_ruzovazo_anim_wheel},
        {&vnl_global_ruzovazo_anim_cycle, vnl_Script_ruzovazo_anim_cycle},
        {&vnl_global_ruzovazo_anim_jitter, vnl_Script_ruzovazo_anim_jitter},
        {&vnl_global_ruzovazo_anim_blink, vnl_Script_ruzovazo_anim_blink},
        {&vnl_global_ruzovazo_anim_reset, vnl_Script_ruzovazo_anim_reset},
        {&vnl_global_ruzovazo_anim_disabled, vnl_Script_ruzovazo_anim_disabled},
        {&vnl_global_ruzovazo_anim_get_disabled, vnl_Script_ruzovazo_anim_get_disabled},
        {&vnl_global_ruzovazo_flush_shader_uniforms, vnl_Script_ruzovazo_flush_shader_uniforms},
        {&vnl_global_ruzovazo_msdf_thickness_offset, vnl_Script_ruzovazo_msdf_thickness_offset},
    };
    for (const auto& binding : bindings) vnl::SetGlobal(*binding.global, vnl::Method(f, binding.function));
    return f.Return();
}
