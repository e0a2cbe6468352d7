// Room changes through a transition controller: the global script
// scr_transition binds room_goto_transition, which creates one obj_transition
// for the target room; the controller asks for the room change one step
// later and, in the target room, runs its progress from 0 to 1 and then
// destroys itself; a room change to another room than its target ends it.
// Its Draw GUI captures the room being left, keeps a live picture of the new
// room and blends the two through the shader of its kind
// (game/transition/transition_kinds.h); its Clean Up frees both surfaces.
#include <string>

#include "game/game_code.h"
#include "game/transition/transition_kinds.h"

VNL_GLOBAL(room_goto_transition);
VNL_VAR(target_room);
VNL_VAR(type);
VNL_VAR(progress);
VNL_VAR(fade_speed);
VNL_VAR(surf_screenshot);
VNL_VAR(capture_gui);
VNL_VAR(surf_live);
VNL_VAR(live_w);
VNL_VAR(live_h);
VNL_VAR(alarm);
VNL_VAR(room);
VNL_VAR(step_room);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(struct_get_names);
VNL_FUNC(struct_get);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(variable_instance_set);
VNL_FUNC(array_length);
VNL_FUNC(room_exists);
VNL_FUNC(room_goto);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_get_sampler_index);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(show_debug_message);
VNL_FUNC(string);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_free);

namespace {

constexpr int32_t kControllerDepth = -9999;

}  // namespace

// function room_goto_transition(target, type, duration, params)
RValue* vnl_Script_room_goto_transition(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_Script_room_goto_transition", self, other, result, argc, argv);
    vnl::Value params = f.Arg(3);
    if (params.IsUndefined()) params = vnl::Struct();
    f.Line(1);
    const vnl::Value object = game::AssetRef(game::AssetType::Object, game::obj_transition);
    if (vnl::Call(f, vnl_fn_instance_exists, object).Bool()) return f.Return();
    f.Line(2);
    const vnl::Value controller = vnl::Call(f, vnl_fn_instance_create_depth, 0, 0, kControllerDepth, object);
    f.Line(3);
    vnl::SetOn(f, controller, vnl_var_target_room, f.Arg(0));
    vnl::SetOn(f, controller, vnl_var_type, f.Arg(1));
    vnl::SetOn(f, controller, vnl_var_fade_speed, 1 / f.Arg(2).Real());
    f.Line(4);
    const vnl::Value names = vnl::Call(f, vnl_fn_struct_get_names, params);
    const int32_t count = vnl::Call(f, vnl_fn_array_length, names).Int();
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value name = vnl::Index(names, i);
        if (vnl::Call(f, vnl_fn_variable_instance_exists, controller, name).Bool()) {
            vnl::Call(f, vnl_fn_variable_instance_set, controller, name,
                      vnl::Call(f, vnl_fn_struct_get, params, name));
        }
    }
    return f.Return();
}

// room_goto_transition = function (...) { ... } as a global method value.
RValue* vnl_GlobalScript_scr_transition(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                        RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript_scr_transition", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global_room_goto_transition, vnl::Method(f, vnl_Script_room_goto_transition));
    return f.Return();
}

void vnl_Object_obj_transition_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_transition_Create_0", self, other);
    vnl::Set(f, vnl_var_target_room, -4);
    vnl::Set(f, vnl_var_type, "wave");
    vnl::Set(f, vnl_var_progress, 0);
    vnl::Set(f, vnl_var_fade_speed, 0.015);
    f.Line(1);
    vnl::Set(f, vnl_var_surf_screenshot, -1);
    vnl::Set(f, vnl_var_capture_gui, true);
    vnl::Set(f, vnl_var_surf_live, -1);
    vnl::Set(f, vnl_var_live_w, 0);
    vnl::Set(f, vnl_var_live_h, 0);
    vnl::Set(f, vnl_var_step_room, vnl::Get(f, vnl_var_room));
    f.Line(2);
    vnl::SetElement(f, vnl_var_alarm, 0, 1);
    // Every kind's handles, then every kind's parameters, in the kinds' order.
    f.Line(3);
    for (const game::TransitionKind& kind : game::TransitionKinds()) {
        const vnl::Value shader = game::AssetRef(game::AssetType::Shader, kind.shader);
        for (const game::KindHandle& handle : kind.handles) {
            const LinkRecord& lookup = handle.sampler ? vnl_fn_shader_get_sampler_index : vnl_fn_shader_get_uniform;
            vnl::Set(f, *handle.variable, vnl::Call(f, lookup, shader, handle.name));
        }
    }
    f.Line(4);
    for (const game::TransitionKind& kind : game::TransitionKinds()) {
        for (const game::KindParameter& parameter : kind.parameters) {
            vnl::Value value;
            switch (parameter.form) {
            case game::DefaultForm::Number:
                value = parameter.values[0];
                break;
            case game::DefaultForm::Array: {
                const double* v = parameter.values;
                value = parameter.count == 4   ? vnl::Array(f, {v[0], v[1], v[2], v[3]})
                        : parameter.count == 3 ? vnl::Array(f, {v[0], v[1], v[2]})
                                               : vnl::Array(f, {v[0], v[1]});
                break;
            }
            case game::DefaultForm::HalfGuiWidth:
                value = vnl::Call(f, vnl_fn_display_get_gui_width).Real() / 2;
                break;
            case game::DefaultForm::HalfGuiHeight:
                value = vnl::Call(f, vnl_fn_display_get_gui_height).Real() / 2;
                break;
            case game::DefaultForm::SpriteAsset:
                value = game::AssetRef(game::AssetType::Sprite, parameter.count);
                break;
            case game::DefaultForm::SpriteTexture:
                value = vnl::Call(f, vnl_fn_sprite_get_texture, game::AssetRef(game::AssetType::Sprite, parameter.count),
                                  0);
                break;
            }
            vnl::Set(f, *parameter.variable, value);
        }
    }
}

// if (room_exists(target_room)) room_goto(target_room);
// A target that names no room would leave the controller waiting for ever
// and every later request dropped: it is reported and the controller ends.
void vnl_Object_obj_transition_Alarm_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_transition_Alarm_0", self, other);
    const vnl::Value target = vnl::Get(f, vnl_var_target_room);
    if (vnl::Call(f, vnl_fn_room_exists, target).Bool()) {
        vnl::Call(f, vnl_fn_room_goto, target);
        return;
    }
    f.Line(1);
    const std::string named = vnl::Call(f, vnl_fn_string, target).Text();
    vnl::Call(f, vnl_fn_show_debug_message, "room_goto_transition: no room " + named + ", the transition ends");
    vnl::Call(f, vnl_fn_instance_destroy);
}

// In the target room: progress += fade_speed; at 1 the controller ends.
// Moved to another room than its target (the pause menu goes to the main
// menu by room_goto, during a blend too), the persistent controller would
// never reach its target, keep drawing its frozen blend and drop every
// later request: it ends there, before it draws.
void vnl_Object_obj_transition_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_transition_Step_0", self, other);
    const vnl::Value here = vnl::Get(f, vnl_var_room);
    const vnl::Value target = vnl::Get(f, vnl_var_target_room);
    const vnl::Value before = vnl::Get(f, vnl_var_step_room);
    vnl::Set(f, vnl_var_step_room, here);
    if (!RValue_Equal(here.Raw(), target.Raw())) {
        if (!RValue_Equal(here.Raw(), before.Raw())) vnl::Call(f, vnl_fn_instance_destroy);
        return;
    }
    f.Line(1);
    const double progress = vnl::Get(f, vnl_var_progress).Real() + vnl::Get(f, vnl_var_fade_speed).Real();
    vnl::Set(f, vnl_var_progress, progress);
    f.Line(2);
    if (!game::Less(progress, 1)) vnl::Call(f, vnl_fn_instance_destroy);
}

// Clean Up: the captured and the live picture, where they exist.
void vnl_Object_obj_transition_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_transition_CleanUp_0", self, other);
    const vnl::Value shot = vnl::Get(f, vnl_var_surf_screenshot);
    if (vnl::Call(f, vnl_fn_surface_exists, shot).Bool()) vnl::Call(f, vnl_fn_surface_free, shot);
    f.Line(1);
    const vnl::Value live = vnl::Get(f, vnl_var_surf_live);
    if (vnl::Call(f, vnl_fn_surface_exists, live).Bool()) vnl::Call(f, vnl_fn_surface_free, live);
}
