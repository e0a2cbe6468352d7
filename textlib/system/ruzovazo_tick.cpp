// __ruzovazo_tick, the library's per-frame upkeep, called by the state's time
// source at the time-source step of each update, before the frame's draws:
// it counts the library frame and asks for the animation properties to be
// sent again whenever the operating system's pause flag changes.
#include "runner/core/value_ops.h"
#include "textlib/textlib.h"

VNL_GLOBAL(__ruzovazo_tick);
VNL_VAR(_ruzovazo_state);
VNL_VAR(_os_is_paused);
VNL_VAR(__state);
VNL_VAR(__frames);
VNL_VAR(__shader_anim_desync);
VNL_VAR(__shader_anim_desync_to_default);
VNL_FUNC(os_is_paused);

// function __ruzovazo_tick()
RValue* vnl_Script___ruzovazo_tick(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                   RValue** argv) {
    vnl::ScriptScope f("vnl_Script___ruzovazo_tick", self, other, result, argc, argv);
    const vnl::Value state =
        textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_tick, vnl_var__ruzovazo_state, vnl_var___state);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_tick);
    if (!vnl::HasMember(statics, vnl_var__os_is_paused)) vnl::SetMember(statics, vnl_var__os_is_paused, vnl::Value());

    f.Line(1);
    vnl::Value frames = vnl::Member(state, vnl_var___frames);
    RValue_AddAssignReal(frames.Raw(), 1);
    vnl::SetMember(state, vnl_var___frames, frames);

    // An undefined last value differs from both answers, so the first tick
    // always asks for the upload.
    f.Line(2);
    const vnl::Value paused = vnl::Call(f, vnl_fn_os_is_paused);
    if (RValue_NotEqual(paused.Raw(), vnl::Member(statics, vnl_var__os_is_paused).Raw())) {
        vnl::SetMember(statics, vnl_var__os_is_paused, paused);
        vnl::SetMember(state, vnl_var___shader_anim_desync, true);
        vnl::SetMember(state, vnl_var___shader_anim_desync_to_default, true);
    }
    return f.Return();
}

RValue* vnl_GlobalScript___ruzovazo_tick(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                         RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_tick", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_tick, vnl::Method(f, vnl_Script___ruzovazo_tick));
    return f.Return();
}
