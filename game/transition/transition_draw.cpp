// The transition controller's Draw GUI: the live picture of the new room,
// the one capture of the room being left, and the kind's blend of the two
// through its shader, fed from its row of the kinds' tables. Both pictures
// are the room's picture (the camera's view surface, else the application
// surface) stretched to the GUI, with the Draw GUI of the objects in
// gui_objects run again over it and the alpha forced to 1.
#include <cmath>
#include <string>

#include "game/game_code.h"
#include "game/transition/transition_draw.h"
#include "game/transition/transition_kinds.h"

VNL_GLOBAL(gui_objects);
VNL_VAR(target_room);
VNL_VAR(type);
VNL_VAR(progress);
VNL_VAR(surf_screenshot);
VNL_VAR(capture_gui);
VNL_VAR(surf_live);
VNL_VAR(live_w);
VNL_VAR(live_h);
VNL_VAR(room);
VNL_VAR(view_surf);
VNL_VAR(application_surface);
VNL_VAR(current_time);
VNL_VAR(visible);
VNL_VAR(depth);
VNL_FUNC(instance_exists);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(instance_find);
VNL_FUNC(array_length);
VNL_FUNC(event_perform);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(surface_create);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_get_texture);
VNL_FUNC(surface_get_target);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_surface_stretched);
VNL_FUNC(draw_surface_stretched_ext);
VNL_FUNC(draw_rectangle_color);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(gpu_set_blendenable);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_set_blendmode_ext);
VNL_FUNC(gpu_set_colorwriteenable);
VNL_FUNC(gpu_get_ztestenable);
VNL_FUNC(gpu_get_zwriteenable);
VNL_FUNC(gpu_set_ztestenable);
VNL_FUNC(gpu_set_zwriteenable);
VNL_FUNC(gpu_set_texrepeat_ext);
VNL_FUNC(gpu_set_tex_filter_ext);
VNL_FUNC(shader_set);
VNL_FUNC(shader_is_compiled);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_i);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(shader_get_sampler_index);
VNL_FUNC(texture_set_stage);
VNL_FUNC(degtorad);
VNL_FUNC(max);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(application_get_position);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);

namespace {

// Whether what a covering kind hides is left out (the tests turn it off to
// compare the two pictures).
bool g_leaveOutHidden = true;

constexpr int32_t kEventDrawGui = 8;
constexpr int32_t kDrawGuiNumber = 64;
constexpr int32_t kWhite = 16777215;
constexpr int32_t kBlendNormal = 0;
constexpr int32_t kFactorZero = 1;
constexpr int32_t kFactorOne = 2;

struct GuiSize {
    double w;
    double h;
};

GuiSize GuiNow(vnl::Frame& f) {
    return {vnl::Call(f, vnl_fn_display_get_gui_width).Real(), vnl::Call(f, vnl_fn_display_get_gui_height).Real()};
}

bool SurfaceExists(vnl::Frame& f, const vnl::Value& surface) {
    return vnl::Call(f, vnl_fn_surface_exists, surface).Bool();
}

void Stretched(vnl::Frame& f, const vnl::Value& surface, const GuiSize& size) {
    vnl::Call(f, vnl_fn_draw_surface_stretched, surface, 0, 0, size.w, size.h);
}

// The kind named by the controller's type, or null.
const game::TransitionKind* CurrentKind(vnl::Frame& f) {
    const vnl::Value type = vnl::Get(f, vnl_var_type);
    if (type.Kind() != VALUE_STRING) return nullptr;
    const std::string name = type.Text();
    return game::FindTransitionKind(name.data(), name.size());
}

// One picture into surface: the source copied as it is, the listed objects'
// Draw GUI over it (in the normal blend mode for the live picture), then
// only the alpha channel written to 1 (left out for a live picture whose
// alpha the kind never reads). Either way the blend mode is the normal one
// at the end.
// Nothing is drawn, and no target popped, when the surface cannot become
// the target (no graphics device).
void BuildPicture(vnl::Frame& f, const vnl::Value& surface, const vnl::Value& source, const GuiSize& size, bool live,
                  bool forceAlpha) {
    if (!vnl::Call(f, vnl_fn_surface_set_target, surface).Bool()) return;
    vnl::Call(f, vnl_fn_draw_clear_alpha, 0, 0);
    vnl::Call(f, vnl_fn_gpu_set_blendenable, false);
    if (SurfaceExists(f, source)) Stretched(f, source, size);
    vnl::Call(f, vnl_fn_gpu_set_blendenable, true);
    if (live) vnl::Call(f, vnl_fn_gpu_set_blendmode, kBlendNormal);
    // The list is read again on every pass: the events run may change it.
    for (int32_t i = 0;; ++i) {
        const vnl::Value list = vnl::GetGlobal(vnl_global_gui_objects);
        const int32_t count = list.Kind() == VALUE_ARRAY ? vnl::Call(f, vnl_fn_array_length, list).Int() : 0;
        if (i >= count) break;
        const vnl::Value entry = vnl::Index(list, i);
        if (!vnl::Call(f, vnl_fn_instance_exists, entry).Bool()) continue;
        vnl::With(f, entry, [&] { vnl::Call(f, vnl_fn_event_perform, kEventDrawGui, kDrawGuiNumber); });
    }
    vnl::Call(f, vnl_fn_gpu_set_colorwriteenable, false, false, false, true);
    vnl::Call(f, vnl_fn_gpu_set_blendmode_ext, kFactorOne, kFactorZero);
    vnl::Call(f, vnl_fn_draw_set_alpha, 1);
    if (forceAlpha) {
        vnl::Call(f, vnl_fn_draw_rectangle_color, 0, 0, size.w, size.h, kWhite, kWhite, kWhite, kWhite, false);
    }
    vnl::Call(f, vnl_fn_gpu_set_blendmode, kBlendNormal);
    vnl::Call(f, vnl_fn_gpu_set_colorwriteenable, true, true, true, true);
    vnl::Call(f, vnl_fn_surface_reset_target);
}

// Whether a gated uniform or texture takes part in this frame, by its
// parameter compared as the runtime compares a value with a real.
bool Open(vnl::Frame& f, game::Gate gate, const LinkRecord* by) {
    if (gate == game::Gate::Always) return true;
    const double value = vnl::Get(f, *by).Real();
    switch (gate) {
    case game::Gate::Zero:
        return game::Equal(value, 0);
    case game::Gate::NonZero:
        return !game::Equal(value, 0);
    case game::Gate::One:
        return game::Equal(value, 1);
    case game::Gate::AboveHalf:
        return !game::LessEqual(value, 0.5);
    case game::Gate::Always:
        break;
    }
    return true;
}

vnl::Value Radians(vnl::Frame& f, const vnl::Value& degrees) { return vnl::Call(f, vnl_fn_degtorad, degrees); }

void FeedUniform(vnl::Frame& f, const game::KindUniform& uniform, const GuiSize& size) {
    if (!Open(f, uniform.gate, uniform.gateBy)) return;
    const vnl::Value handle = vnl::Get(f, *uniform.handle);
    const auto parameter = [&] { return vnl::Get(f, *uniform.parameter); };
    switch (uniform.feed) {
    case game::Feed::Progress:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, vnl::Get(f, vnl_var_progress));
        break;
    case game::Feed::ProgressInverse:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, 1 - vnl::Get(f, vnl_var_progress).Real());
        break;
    case game::Feed::Resolution:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, size.w, size.h);
        break;
    case game::Feed::Time:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, vnl::Get(f, vnl_var_current_time).Real() / 1000);
        break;
    case game::Feed::TimeMs:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, vnl::Get(f, vnl_var_current_time).Real() * 0.001);
        break;
    case game::Feed::Value:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, parameter());
        break;
    case game::Feed::Radians:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, Radians(f, parameter()));
        break;
    case game::Feed::Negated:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, -parameter().Real());
        break;
    case game::Feed::AtLeastThree:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, vnl::Call(f, vnl_fn_max, 3, parameter()));
        break;
    case game::Feed::Truth:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, parameter().Bool() ? 1 : 0);
        break;
    case game::Feed::NonZero:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, game::Equal(parameter().Real(), 0) ? 0 : 1);
        break;
    case game::Feed::Array:
        vnl::Call(f, vnl_fn_shader_set_uniform_f_array, handle, parameter());
        break;
    case game::Feed::Int:
        vnl::Call(f, vnl_fn_shader_set_uniform_i, handle, parameter());
        break;
    case game::Feed::Pair:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, parameter(), vnl::Get(f, *uniform.second));
        break;
    case game::Feed::RadiansPair:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, Radians(f, parameter()),
                  Radians(f, vnl::Get(f, *uniform.second)));
        break;
    case game::Feed::Triple:
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, parameter(), vnl::Get(f, *uniform.second),
                  vnl::Get(f, *uniform.third));
        break;
    case game::Feed::FirstTwo: {
        const vnl::Value array = parameter();
        vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, vnl::Index(array, 0), vnl::Index(array, 1));
        break;
    }
    }
}

void BindTexture(vnl::Frame& f, const game::KindTexture& texture, const vnl::Value& shader, const vnl::Value& shot,
                 const vnl::Value& live) {
    if (!Open(f, texture.gate, texture.gateBy)) return;
    const vnl::Value sampler = texture.handle ? vnl::Get(f, *texture.handle)
                                              : vnl::Call(f, vnl_fn_shader_get_sampler_index, shader,
                                                          texture.samplerName);
    vnl::Value picture;
    switch (texture.picture) {
    case game::Picture::Live:
        picture = vnl::Call(f, vnl_fn_surface_get_texture, live);
        break;
    case game::Picture::LiveElseCapture:
        picture = vnl::Call(f, vnl_fn_surface_get_texture, SurfaceExists(f, live) ? live : shot);
        break;
    case game::Picture::Capture:
        picture = vnl::Call(f, vnl_fn_surface_get_texture, shot);
        break;
    case game::Picture::Parameter:
        picture = vnl::Get(f, *texture.parameter);
        break;
    case game::Picture::SpriteOf:
        picture = vnl::Call(f, vnl_fn_sprite_get_texture, vnl::Get(f, *texture.parameter), 0);
        break;
    }
    if (texture.filter) vnl::Call(f, vnl_fn_gpu_set_tex_filter_ext, sampler, true);
    if (texture.repeat) vnl::Call(f, vnl_fn_gpu_set_texrepeat_ext, sampler, true);
    vnl::Call(f, vnl_fn_texture_set_stage, sampler, picture);
}

// The fade-in alpha of the live picture over the second half of "zoom_blur",
// in this order of operations: 0 at P = 0.5, 0.5 at 0.75, towards 1 at 1.
double FadeIn(double p) {
    const double turn = (p - 0.5) * 2 * 3.141592653589793;
    return 0.5 - std::cos(turn) * 0.5;
}

// The kind's own draw with its shader set.
void DrawWithShader(vnl::Frame& f, const game::TransitionKind& kind, const vnl::Value& source, const GuiSize& size,
                    const vnl::Value& shot, const vnl::Value& live) {
    const auto ext = [&](const vnl::Value& surface, double alpha) {
        vnl::Call(f, vnl_fn_draw_surface_stretched_ext, surface, 0, 0, size.w, size.h, kWhite, alpha);
    };
    const double p = vnl::Get(f, vnl_var_progress).Real();
    switch (kind.draw) {
    case game::KindDraw::Capture:
        Stretched(f, shot, size);
        break;
    case game::KindDraw::CaptureThenLive:
        if (game::Less(p, 0.5)) {
            Stretched(f, shot, size);
        } else if (SurfaceExists(f, live)) {
            // From half-way the new room is drawn: the live picture, else the
            // room's own picture, else nothing.
            Stretched(f, live, size);
        } else if (SurfaceExists(f, source)) {
            Stretched(f, source, size);
        }
        break;
    case game::KindDraw::CaptureThenFadeInLive:
        Stretched(f, shot, size);
        if (!game::Less(p, 0.5) && SurfaceExists(f, live)) ext(live, FadeIn(p));
        break;
    case game::KindDraw::CaptureExt:
        ext(shot, 1);
        break;
    case game::KindDraw::LiveExt:
        ext(live, 1);
        break;
    }
}

// The kind's drawing; false when it took the plain fallback that ends the
// event (depth states then stay off).
bool DrawKind(vnl::Frame& f, const game::TransitionKind& kind, const vnl::Value& source, const GuiSize& size) {
    const vnl::Value shot = vnl::Get(f, vnl_var_surf_screenshot);
    const vnl::Value live = vnl::Get(f, vnl_var_surf_live);
    if (kind.needs != game::Needs::Nothing && !SurfaceExists(f, live)) {
        Stretched(f, shot, size);
        return kind.needs == game::Needs::Live;
    }
    switch (kind.underlay) {
    case game::Underlay::None:
        break;
    case game::Underlay::LiveElseSource:
        if (SurfaceExists(f, live)) {
            Stretched(f, live, size);
        } else if (SurfaceExists(f, source)) {
            Stretched(f, source, size);
        }
        break;
    case game::Underlay::LiveOpaque:
        vnl::Call(f, vnl_fn_gpu_set_blendenable, false);
        Stretched(f, live, size);
        vnl::Call(f, vnl_fn_gpu_set_blendenable, true);
        break;
    }
    const vnl::Value shader = game::AssetRef(game::AssetType::Shader, kind.shader);
    // A program that could not be built (or no graphics device) would make
    // shader_set end the game: the captured picture is drawn plainly instead.
    if (!vnl::Call(f, vnl_fn_shader_is_compiled, shader).Bool()) {
        Stretched(f, shot, size);
        return true;
    }
    vnl::Call(f, vnl_fn_shader_set, shader);
    for (const game::KindUniform& uniform : kind.uniforms) FeedUniform(f, uniform, size);
    if (kind.normalBlend) vnl::Call(f, vnl_fn_gpu_set_blendmode, kBlendNormal);
    for (const game::KindTexture& texture : kind.textures) BindTexture(f, texture, shader, shot, live);
    DrawWithShader(f, kind, source, size, shot, live);
    vnl::Call(f, vnl_fn_shader_reset);
    for (const game::KindTexture& texture : kind.textures) {
        if (texture.repeatOffAfter) vnl::Call(f, vnl_fn_gpu_set_texrepeat_ext, vnl::Get(f, *texture.handle), false);
    }
    return true;
}

}  // namespace

void vnl_Object_obj_transition_Draw_64(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_transition_Draw_64", self, other);
    // The camera's view surface when a camera exists (none while the camera
    // has not made its view_surf yet), else the application surface.
    const vnl::Value camera = game::AssetRef(game::AssetType::Object, game::obj_camera);
    vnl::Value source = -1;
    if (!vnl::Call(f, vnl_fn_instance_exists, camera).Bool()) {
        source = vnl::Get(f, vnl_var_application_surface);
    } else {
        const vnl::Value instance = vnl::Call(f, vnl_fn_instance_find, camera, 0);
        if (vnl::Call(f, vnl_fn_variable_instance_exists, instance, "view_surf").Bool()) {
            source = vnl::GetOn(f, instance, vnl_var_view_surf);
        }
    }

    // Live picture: in the target room, kept at the GUI's size.
    f.Line(1);
    if (RValue_Equal(vnl::Get(f, vnl_var_room).Raw(), vnl::Get(f, vnl_var_target_room).Raw())) {
        const GuiSize size = GuiNow(f);
        const vnl::Value live = vnl::Get(f, vnl_var_surf_live);
        const bool exists = SurfaceExists(f, live);
        if (!exists || !game::Equal(vnl::Get(f, vnl_var_live_w).Real(), size.w) ||
            !game::Equal(vnl::Get(f, vnl_var_live_h).Real(), size.h)) {
            if (exists) vnl::Call(f, vnl_fn_surface_free, live);
            vnl::Set(f, vnl_var_surf_live, vnl::Call(f, vnl_fn_surface_create, size.w, size.h));
            vnl::Set(f, vnl_var_live_w, size.w);
            vnl::Set(f, vnl_var_live_h, size.h);
        }
        const vnl::Value current = vnl::Get(f, vnl_var_surf_live);
        const game::TransitionKind* kind = CurrentKind(f);
        const bool forceAlpha = kind == nullptr || !kind->liveColourOnly;
        if (SurfaceExists(f, current)) BuildPicture(f, current, source, size, true, forceAlpha);
    }

    // Capture: once, of whatever room is current at the first run.
    f.Line(2);
    if (vnl::Get(f, vnl_var_capture_gui).Bool()) {
        vnl::Set(f, vnl_var_capture_gui, false);
        const GuiSize size = GuiNow(f);
        vnl::Set(f, vnl_var_surf_screenshot, vnl::Call(f, vnl_fn_surface_create, size.w, size.h));
        const vnl::Value shot = vnl::Get(f, vnl_var_surf_screenshot);
        if (SurfaceExists(f, shot)) BuildPicture(f, shot, source, size, false, true);
    }

    // The kind's blend, with depth test and writes off meanwhile.
    f.Line(3);
    if (!SurfaceExists(f, vnl::Get(f, vnl_var_surf_screenshot))) return;
    const vnl::Value ztest = vnl::Call(f, vnl_fn_gpu_get_ztestenable);
    const vnl::Value zwrite = vnl::Call(f, vnl_fn_gpu_get_zwriteenable);
    vnl::Call(f, vnl_fn_gpu_set_ztestenable, false);
    vnl::Call(f, vnl_fn_gpu_set_zwriteenable, false);
    const GuiSize size = GuiNow(f);
    const game::TransitionKind* kind = CurrentKind(f);
    if (kind && !DrawKind(f, *kind, source, size)) return;
    vnl::Call(f, vnl_fn_gpu_set_ztestenable, ztest);
    vnl::Call(f, vnl_fn_gpu_set_zwriteenable, zwrite);
}

void game::SetLeaveOutHidden(bool on) { g_leaveOutHidden = on; }

bool game::TransitionCoversWindow(vnl::Frame& f) {
    if (!g_leaveOutHidden) return false;
    // The caller draws to the window, not into a surface of its own (the
    // live picture's building runs the Draw GUI events with its surface the
    // target).
    if (vnl::Call(f, vnl_fn_surface_get_target).Real() != -1) return false;
    const vnl::Value object = game::AssetRef(game::AssetType::Object, game::obj_transition);
    if (!vnl::Call(f, vnl_fn_instance_exists, object).Bool()) return false;
    const vnl::Value controller = vnl::Call(f, vnl_fn_instance_find, object, 0);
    // Its Draw GUI runs this frame, after the caller's.
    if (!vnl::GetOn(f, controller, vnl_var_visible).Bool()) return false;
    if (!game::Less(vnl::GetOn(f, controller, vnl_var_depth).Real(), vnl::Get(f, vnl_var_depth).Real())) return false;
    bool covers = false;
    vnl::With(f, controller, [&] {
        const game::TransitionKind* kind = CurrentKind(f);
        if (kind == nullptr || !kind->coversWindow) return;
        // In the target room, both pictures there and the live one kept at
        // the GUI's size: its building ends in the normal blend mode and the
        // kind draws through its own program.
        if (!RValue_Equal(vnl::Get(f, vnl_var_room).Raw(), vnl::Get(f, vnl_var_target_room).Raw())) return;
        if (!SurfaceExists(f, vnl::Get(f, vnl_var_surf_screenshot))) return;
        if (!SurfaceExists(f, vnl::Get(f, vnl_var_surf_live))) return;
        const GuiSize size = GuiNow(f);
        if (!game::Equal(vnl::Get(f, vnl_var_live_w).Real(), size.w) ||
            !game::Equal(vnl::Get(f, vnl_var_live_h).Real(), size.h)) {
            return;
        }
        const vnl::Value shader = game::AssetRef(game::AssetType::Shader, kind->shader);
        if (!vnl::Call(f, vnl_fn_shader_is_compiled, shader).Bool()) return;
        // The GUI laid over the whole window, with no bars beside it.
        const vnl::Value place = vnl::Call(f, vnl_fn_application_get_position);
        const double edges[4] = {0, 0, vnl::Call(f, vnl_fn_window_get_width).Real(),
                                 vnl::Call(f, vnl_fn_window_get_height).Real()};
        covers = true;
        for (int32_t i = 0; i < 4; ++i) covers = covers && game::Equal(vnl::Index(place, i).Real(), edges[i]);
    });
    return covers;
}
