// The light controllers: obj_light_controller darkens a lit room at the end
// of the view's drawing, and obj_light_controller_intro does the same in the
// intro with a darkness that deepens with the night. Each frame the glowing
// effects are drawn into an effects surface the size of the view; a light
// surface is filled with the ambient darkness, a soft hole is cut into it
// for every light source and a weaker one wherever the effects are, and it
// is laid over the view; then a glow is added around every light and the
// effects on top. Both surfaces are made at the view's size when missing and
// kept (a later zoom does not resize them).
#include "game/game_code.h"
#include "game/view/light_bands.h"
#include "game/view/view_bands.h"

VNL_VAR(light_surface);
VNL_VAR(vfx_surface);
VNL_VAR(ambient_color);
VNL_VAR(ambient_alpha);
VNL_VAR(u_pos);
VNL_VAR(u_color);
VNL_VAR(u_intensity);
VNL_VAR(u_radius);
VNL_VAR(u_angle);
VNL_VAR(u_fov);
VNL_VAR(u_softness);
VNL_VAR(view_camera);
VNL_VAR(id);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(light_origin_x);
VNL_VAR(light_origin_y);
VNL_VAR(light_radius);
VNL_VAR(cutout_radius);
VNL_VAR(cutout_softness);
VNL_VAR(bloom_intensity);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_softness);
VNL_VAR(current_intensity);
VNL_VAR(light_intensity);
VNL_VAR(light_color);
VNL_VAR(light_angle);
VNL_VAR(light_fov);
VNL_VAR(state);
VNL_VAR(STATE_CHARGE);
VNL_VAR(STATE_SHOOT);
VNL_VAR(p_system);
VNL_VAR(night_factor);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_surface);
VNL_FUNC(draw_surface_ext);
VNL_FUNC(draw_rectangle);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_set_blendmode_ext);
VNL_FUNC(matrix_build);
VNL_FUNC(matrix_build_identity);
VNL_FUNC(matrix_set);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set);
VNL_FUNC(shader_reset);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(colour_get_red);
VNL_FUNC(colour_get_green);
VNL_FUNC(colour_get_blue);
VNL_FUNC(degtorad);
VNL_FUNC(lerp);
VNL_FUNC(instance_exists);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(event_user);
VNL_FUNC(part_system_drawit);

namespace {

constexpr double kChannel = 0.00392156862745098;
constexpr double kWorldMatrix = 2;
constexpr double kEffectsCut = 0.8;
constexpr double kWhite = 16777215;
constexpr double kHoleSoftness = 1.5;
constexpr double kGlowSoftness = 3.5;

vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
vnl::Value LightShader() { return game::AssetRef(game::AssetType::Shader, game::shd_light); }

// The uniform handles, read from the controller once before a pass.
struct Handles {
    vnl::Value pos, color, intensity, radius, angle, fov, softness;
};

bool Has(vnl::Frame& f, const char* name) {
    return vnl::Call(f, vnl_fn_variable_instance_exists, vnl::Get(f, vnl_var_id), name).Bool();
}

// The variable of self (the light) when it has it, else the fallback's value.
template <typename Fallback>
vnl::Value Either(vnl::Frame& f, const LinkRecord& variable, const char* name, Fallback fallback) {
    return Has(f, name) ? vnl::Get(f, variable) : fallback();
}

// Whether self carries what a pass reads without a fallback: its colour,
// direction and cone, a radius (the pass's own or light_radius) and, for the
// bloom pass, an intensity. A light whose variable definitions never ran has
// none of them; it is left out of the pass instead of stopping the game.
bool Readable(vnl::Frame& f, const char* radius, bool bloom) {
    if (!Has(f, "light_color") || !Has(f, "light_angle") || !Has(f, "light_fov")) return false;
    if (!Has(f, radius) && !Has(f, "light_radius")) return false;
    return !bloom || Has(f, "bloom_intensity") || Has(f, "current_intensity") || Has(f, "light_intensity");
}

double CentreX(vnl::Frame& f) {
    return Either(f, vnl_var_light_origin_x, "light_origin_x", [&] { return vnl::Get(f, vnl_var_x); }).Real();
}
double CentreY(vnl::Frame& f) {
    return Either(f, vnl_var_light_origin_y, "light_origin_y", [&] { return vnl::Get(f, vnl_var_y); }).Real();
}

// Whether the square of half side r around (px, py) lies wholly outside the
// rectangle from (left, top), w by h; the tests are strict, so a square that
// only touches an edge is kept.
bool Outside(double px, double py, double r, double left, double top, double w, double h) {
    return game::Less(px + r, left) || game::Less(left + w, px - r) || game::Less(py + r, top) ||
           game::Less(top + h, py - r);
}

// The light's uniforms, in the order the passes set them, and its square:
// only over the bands of the target it can change when pixels says how the
// target is drawn (else whole).
void DrawLight(vnl::Frame& f, const Handles& u, double px, double py, const vnl::Value& intensity, double radius,
               const vnl::Value& softness, const game::ViewPixels* pixels) {
    const vnl::Value colour = vnl::Get(f, vnl_var_light_color);
    const double red = vnl::Call(f, vnl_fn_colour_get_red, colour).Real() * kChannel;
    const double green = vnl::Call(f, vnl_fn_colour_get_green, colour).Real() * kChannel;
    const double blue = vnl::Call(f, vnl_fn_colour_get_blue, colour).Real() * kChannel;
    vnl::Call(f, vnl_fn_shader_set_uniform_f, u.pos, px, py);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, u.color, red, green, blue);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, u.intensity, intensity);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, u.radius, radius);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, u.softness, softness);
    const vnl::Value angle = vnl::Call(f, vnl_fn_degtorad, -vnl::Get(f, vnl_var_light_angle).Real());
    const vnl::Value fov = vnl::Call(f, vnl_fn_degtorad, vnl::Get(f, vnl_var_light_fov));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, u.angle, angle);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, u.fov, fov);
    const auto draw = [&] {
        vnl::Call(f, vnl_fn_draw_rectangle, px - radius, py - radius, px + radius, py + radius, false);
    };
    if (!pixels) {
        draw();
        return;
    }
    const game::LightShape shape{px, py, radius, angle.Real(), fov.Real()};
    const uint64_t banded = game::ViewBandedLayers();
    std::vector<game::PixelBand> bands = game::LightBands(*pixels, shape);
    game::MergeBands(&bands, game::kStripWaste, true);
    game::DrawInBands(f, *pixels, bands, draw);
    if (game::ViewBandedLayers() != banded) game::CountBandedLight();
}

void Create(vnl::Frame& f, double ambientAlpha) {
    vnl::Set(f, vnl_var_light_surface, -1);
    vnl::Set(f, vnl_var_vfx_surface, -1);
    vnl::Set(f, vnl_var_ambient_color, 0);
    vnl::Set(f, vnl_var_ambient_alpha, ambientAlpha);
    f.Line(5);
    const struct {
        const LinkRecord& handle;
        const char* name;
    } uniforms[] = {{vnl_var_u_pos, "u_lightPos"},           {vnl_var_u_color, "u_lightColor"},
                    {vnl_var_u_intensity, "u_lightIntensity"}, {vnl_var_u_radius, "u_lightRadius"},
                    {vnl_var_u_angle, "u_lightAngle"},         {vnl_var_u_fov, "u_lightFOV"},
                    {vnl_var_u_softness, "u_lightSoftness"}};
    for (const auto& uniform : uniforms) {
        vnl::Set(f, uniform.handle, vnl::Call(f, vnl_fn_shader_get_uniform, LightShader(), uniform.name));
    }
}

void EnsureSurface(vnl::Frame& f, const LinkRecord& surface, double w, double h) {
    if (!vnl::Call(f, vnl_fn_surface_exists, vnl::Get(f, surface)).Bool()) {
        vnl::Set(f, surface, vnl::Call(f, vnl_fn_surface_create, w, h));
    }
}

// The glowing effects, drawn by their owners in room coordinates; the
// runtime's `with` walks stay valid when a user event destroys an instance.
void DrawEffects(vnl::Frame& f) {
    vnl::Call(f, vnl_self_vnl_Script_scr_draw_tile_flashes);
    vnl::Call(f, vnl_self_vnl_Script_scr_draw_chain_lightnings);
    f.Line(30);
    vnl::With(f, Object(game::obj_hand_laser), [&] {
        const vnl::Value state = vnl::Get(f, vnl_var_state);
        if (RValue_Equal(state.Raw(), vnl::Get(f, vnl_var_STATE_CHARGE).Raw()) ||
            RValue_Equal(state.Raw(), vnl::Get(f, vnl_var_STATE_SHOOT).Raw())) {
            vnl::Call(f, vnl_fn_event_user, 0);
        }
    });
    f.Line(36);
    if (vnl::Call(f, vnl_fn_instance_exists, Object(game::obj_hand_laser)).Bool()) {
        vnl::Call(f, vnl_fn_part_system_drawit, vnl::GetOn(f, Object(game::obj_hand_laser), vnl_var_p_system));
    }
    f.Line(40);
    vnl::With(f, Object(game::obj_orbital_laser_effect), [&] { vnl::Call(f, vnl_fn_event_user, 0); });
    vnl::With(f, Object(game::obj_net_projectile), [&] { vnl::Call(f, vnl_fn_event_user, 0); });
}

void DrawEnd(vnl::Frame& f) {
    const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
    const double cx = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double cy = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double cw = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double ch = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    f.Line(8);
    EnsureSurface(f, vnl_var_light_surface, cw, ch);
    EnsureSurface(f, vnl_var_vfx_surface, cw, ch);
    const vnl::Value lightSurface = vnl::Get(f, vnl_var_light_surface);
    const vnl::Value vfxSurface = vnl::Get(f, vnl_var_vfx_surface);
    f.Line(18);
    vnl::Call(f, vnl_fn_surface_set_target, vfxSurface);
    vnl::Call(f, vnl_fn_draw_clear_alpha, 0, 0);
    vnl::Call(f, vnl_fn_matrix_set, kWorldMatrix, vnl::Call(f, vnl_fn_matrix_build, -cx, -cy, 0, 0, 0, 0, 1, 1, 1));
    DrawEffects(f);
    f.Line(60);
    vnl::Call(f, vnl_fn_matrix_set, kWorldMatrix, vnl::Call(f, vnl_fn_matrix_build_identity));
    vnl::Call(f, vnl_fn_surface_reset_target);

    f.Line(64);
    vnl::Call(f, vnl_fn_surface_set_target, lightSurface);
    vnl::Call(f, vnl_fn_draw_clear_alpha, vnl::Get(f, vnl_var_ambient_color), vnl::Get(f, vnl_var_ambient_alpha));
    vnl::Call(f, vnl_fn_gpu_set_blendmode_ext, 1, 6);
    vnl::Call(f, vnl_fn_shader_set, LightShader());
    const Handles u{vnl::Get(f, vnl_var_u_pos),    vnl::Get(f, vnl_var_u_color), vnl::Get(f, vnl_var_u_intensity),
                    vnl::Get(f, vnl_var_u_radius), vnl::Get(f, vnl_var_u_angle), vnl::Get(f, vnl_var_u_fov),
                    vnl::Get(f, vnl_var_u_softness)};
    f.Line(70);
    game::ViewPixels lightPixels;
    const bool lightBanded = game::SurfaceOneToOne(f, lightSurface, &lightPixels) && game::ZeroAlphaKeepsTarget(f);
    // Inside the walks the light is self and the controller other.
    vnl::With(f, Object(game::obj_light_source), [&] {
        if (!Readable(f, "cutout_radius", false)) return;
        const double lx = CentreX(f), ly = CentreY(f);
        const double r = Either(f, vnl_var_cutout_radius, "cutout_radius", [&] {
                             return vnl::Get(f, vnl_var_light_radius);
                         }).Real();
        const vnl::Value s =
            Either(f, vnl_var_cutout_softness, "cutout_softness", [] { return vnl::Value(kHoleSoftness); });
        const double dx = lx - cx, dy = ly - cy;
        if (Outside(dx, dy, r, 0, 0, cw, ch)) return;
        DrawLight(f, u, dx, dy, vnl::Value(1), r, s, lightBanded ? &lightPixels : nullptr);
    });
    f.Line(100);
    vnl::Call(f, vnl_fn_shader_reset);
    vnl::Call(f, vnl_fn_draw_surface_ext, vfxSurface, 0, 0, 1, 1, 0, kWhite, kEffectsCut);
    f.Line(103);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
    vnl::Call(f, vnl_fn_surface_reset_target);
    vnl::Call(f, vnl_fn_draw_surface, lightSurface, cx, cy);

    f.Line(108);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 1);
    vnl::Call(f, vnl_fn_shader_set, LightShader());
    game::ViewPixels viewPixels;
    const bool viewBanded = game::ViewOneToOne(f, cx, cy, cw, ch, &viewPixels) && game::ZeroAlphaKeepsTarget(f);
    vnl::With(f, Object(game::obj_light_source), [&] {
        if (!Readable(f, "bloom_radius", true)) return;
        const vnl::Value i = Either(f, vnl_var_bloom_intensity, "bloom_intensity", [&] {
            return Has(f, "current_intensity") ? vnl::Get(f, vnl_var_current_intensity)
                                                : vnl::Get(f, vnl_var_light_intensity);
        });
        if (game::LessEqual(i.Real(), 0)) return;
        const double radius =
            Either(f, vnl_var_bloom_radius, "bloom_radius", [&] { return vnl::Get(f, vnl_var_light_radius); }).Real();
        const vnl::Value softness =
            Either(f, vnl_var_bloom_softness, "bloom_softness", [] { return vnl::Value(kGlowSoftness); });
        const double lx = CentreX(f), ly = CentreY(f);
        if (Outside(lx, ly, radius, cx, cy, cw, ch)) return;
        DrawLight(f, u, lx, ly, i, radius, softness, viewBanded ? &viewPixels : nullptr);
    });
    f.Line(140);
    vnl::Call(f, vnl_fn_shader_reset);
    vnl::Call(f, vnl_fn_draw_surface, vfxSurface, cx, cy);
    vnl::Call(f, vnl_fn_gpu_set_blendmode, 0);
}

void CleanUp(vnl::Frame& f) {
    for (const LinkRecord* surface : {&vnl_var_light_surface, &vnl_var_vfx_surface}) {
        if (vnl::Call(f, vnl_fn_surface_exists, vnl::Get(f, *surface)).Bool()) {
            vnl::Call(f, vnl_fn_surface_free, vnl::Get(f, *surface));
        }
    }
}

}  // namespace

void vnl_Object_obj_light_controller_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_controller_Create_0", self, other);
    Create(f, 0.99);
}
void vnl_Object_obj_light_controller_Draw_73(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_controller_Draw_73", self, other);
    DrawEnd(f);
}
void vnl_Object_obj_light_controller_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_controller_CleanUp_0", self, other);
    CleanUp(f);
}

void vnl_Object_obj_light_controller_intro_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_controller_intro_Create_0", self, other);
    Create(f, 0.3);
}
// The darkness follows the night of the intro controller's first instance;
// without one the runner raises its own error.
void vnl_Object_obj_light_controller_intro_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_controller_intro_Step_0", self, other);
    vnl::Set(f, vnl_var_ambient_alpha,
             vnl::Call(f, vnl_fn_lerp, 0.3, 0.7,
                       vnl::GetOn(f, Object(game::obj_intro_controller), vnl_var_night_factor)));
}
void vnl_Object_obj_light_controller_intro_Draw_73(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_controller_intro_Draw_73", self, other);
    DrawEnd(f);
}
void vnl_Object_obj_light_controller_intro_CleanUp_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_light_controller_intro_CleanUp_0", self, other);
    CleanUp(f);
}
