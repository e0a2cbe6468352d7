// obj_parallax_manager: the decor of the layers "Decor_fg", "Decor_fg_1" and
// "Decor_bg" moves around the view's centre by a factor from the layer's
// depth, so that foreground decor scrolls faster than the room and
// background decor slower. The records are made once, at creation: sprite
// elements are scaled by the same factor then, and each record keeps the
// element's room position, from which every end step places it again while
// its circle meets the view.
#include <cmath>

#include "game/game_code.h"

VNL_VAR(focal_length);
VNL_VAR(camera_id);
VNL_VAR(parallax_elements);
VNL_VAR(ParallaxAsset);
VNL_VAR(element_id);
VNL_VAR(z);
VNL_VAR(scale_factor);
VNL_VAR(is_particle);
VNL_VAR(base_x);
VNL_VAR(base_y);
VNL_VAR(cull_radius);
VNL_VAR(view_camera);
VNL_FUNC(struct_get_names);
VNL_FUNC(variable_struct_get);
VNL_FUNC(struct_set);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_get_all_elements);
VNL_FUNC(layer_get_element_type);
VNL_FUNC(layer_sprite_get_x);
VNL_FUNC(layer_sprite_get_y);
VNL_FUNC(layer_sprite_get_xscale);
VNL_FUNC(layer_sprite_get_yscale);
VNL_FUNC(layer_sprite_xscale);
VNL_FUNC(layer_sprite_yscale);
VNL_FUNC(layer_sprite_get_sprite);
VNL_FUNC(layer_sprite_x);
VNL_FUNC(layer_sprite_y);
VNL_FUNC(layer_particle_get_x);
VNL_FUNC(layer_particle_get_y);
VNL_FUNC(layer_particle_x);
VNL_FUNC(layer_particle_y);
VNL_FUNC(sprite_get_width);
VNL_FUNC(sprite_get_height);
VNL_FUNC(point_distance);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(rectangle_in_circle);

namespace {

constexpr double kFocalLength = 300;
// Layer element kinds.
constexpr double kSpriteElement = 4;
constexpr double kParticleElement = 6;
// A particle system's extent is unknown: it is moved while the view is
// within this distance of it.
constexpr double kParticleCullRadius = 512;
// Added to half a sprite's diagonal.
constexpr double kCullMargin = 64;

// The decor layers and their depths, in pixels (negative: in front of the
// focal plane).
vnl::Value DepthTable(vnl::Frame& f) {
    const vnl::Value table = vnl::Struct();
    vnl::Call(f, vnl_fn_struct_set, table, "Decor_fg", -25);
    vnl::Call(f, vnl_fn_struct_set, table, "Decor_fg_1", -100);
    vnl::Call(f, vnl_fn_struct_set, table, "Decor_bg", 25);
    return table;
}

int32_t Length(vnl::Frame& f, const vnl::Value& array) {
    return vnl::Call(f, vnl_fn_array_length, array).Int();
}

}  // namespace

// ParallaxAsset(element, z, focal, type) constructor: one decor element
// with its factor, its room position and its cull radius; a sprite element
// is scaled here, once, its mirroring kept.
RValue* vnl_Script_obj_parallax_manager_ParallaxAsset(CInstance* self, CInstance* other, RValue* result,
                                                      int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_obj_parallax_manager_ParallaxAsset", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_obj_parallax_manager_ParallaxAsset);
    const vnl::Value element = f.Arg(0);
    const double z = f.Arg(1).Real();
    const double focal = f.Arg(2).Real();
    vnl::Set(f, vnl_var_element_id, element);
    vnl::Set(f, vnl_var_z, z);
    f.Line(1);
    const double factor = focal / (focal + z);
    vnl::Set(f, vnl_var_scale_factor, factor);
    const bool particle = game::Equal(f.Arg(3).Real(), kParticleElement);
    vnl::Set(f, vnl_var_is_particle, particle);
    f.Line(2);
    if (particle) {
        vnl::Set(f, vnl_var_base_x, vnl::Call(f, vnl_fn_layer_particle_get_x, element));
        vnl::Set(f, vnl_var_base_y, vnl::Call(f, vnl_fn_layer_particle_get_y, element));
        vnl::Set(f, vnl_var_cull_radius, kParticleCullRadius);
        return f.Return();
    }
    f.Line(3);
    vnl::Set(f, vnl_var_base_x, vnl::Call(f, vnl_fn_layer_sprite_get_x, element));
    vnl::Set(f, vnl_var_base_y, vnl::Call(f, vnl_fn_layer_sprite_get_y, element));
    const double xscale = vnl::Call(f, vnl_fn_layer_sprite_get_xscale, element).Real() * factor;
    const double yscale = vnl::Call(f, vnl_fn_layer_sprite_get_yscale, element).Real() * factor;
    vnl::Call(f, vnl_fn_layer_sprite_xscale, element, xscale);
    vnl::Call(f, vnl_fn_layer_sprite_yscale, element, yscale);
    f.Line(4);
    const vnl::Value sprite = vnl::Call(f, vnl_fn_layer_sprite_get_sprite, element);
    const double width = vnl::Call(f, vnl_fn_sprite_get_width, sprite).Real() * std::fabs(xscale);
    const double height = vnl::Call(f, vnl_fn_sprite_get_height, sprite).Real() * std::fabs(yscale);
    const double diagonal = vnl::Call(f, vnl_fn_point_distance, 0, 0, width, height).Real();
    vnl::Set(f, vnl_var_cull_radius, diagonal / 2 + kCullMargin);
    return f.Return();
}

void vnl_Object_obj_parallax_manager_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_parallax_manager_Create_0", self, other);
    vnl::Set(f, vnl_var_focal_length, kFocalLength);
    vnl::Set(f, vnl_var_camera_id, vnl::GetElement(f, vnl_var_view_camera, 0));
    vnl::Set(f, vnl_var_parallax_elements, vnl::Array(f, {}));
    f.Line(1);
    const vnl::Value depths = DepthTable(f);
    vnl::Set(f, vnl_var_ParallaxAsset, vnl::Method(f, vnl_Script_obj_parallax_manager_ParallaxAsset));
    f.Line(2);
    const vnl::Value names = vnl::Call(f, vnl_fn_struct_get_names, depths);
    for (int32_t i = 0; i < Length(f, names); ++i) {
        f.Line(3);
        const vnl::Value name = vnl::Index(names, i);
        const vnl::Value z = vnl::Call(f, vnl_fn_variable_struct_get, depths, name);
        const vnl::Value layer = vnl::Call(f, vnl_fn_layer_get_id, name);
        if (game::Equal(layer.Real(), -1)) continue;
        f.Line(4);
        const vnl::Value elements = vnl::Call(f, vnl_fn_layer_get_all_elements, layer);
        for (int32_t j = 0; j < Length(f, elements); ++j) {
            f.Line(5);
            const vnl::Value element = vnl::Index(elements, j);
            const double type = vnl::Call(f, vnl_fn_layer_get_element_type, element).Real();
            if (!game::Equal(type, kSpriteElement) && !game::Equal(type, kParticleElement)) continue;
            f.Line(6);
            const vnl::Value record = vnl::New(f, vnl_self_vnl_Script_obj_parallax_manager_ParallaxAsset, element, z,
                                               vnl::Get(f, vnl_var_focal_length), type);
            vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var_parallax_elements), record);
        }
    }
}

void vnl_Object_obj_parallax_manager_Step_2(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_parallax_manager_Step_2", self, other);
    const vnl::Value camera = vnl::Get(f, vnl_var_camera_id);
    const double left = vnl::Call(f, vnl_fn_camera_get_view_x, camera).Real();
    const double top = vnl::Call(f, vnl_fn_camera_get_view_y, camera).Real();
    const double width = vnl::Call(f, vnl_fn_camera_get_view_width, camera).Real();
    const double height = vnl::Call(f, vnl_fn_camera_get_view_height, camera).Real();
    f.Line(1);
    const double cx = left + width / 2;
    const double cy = top + height / 2;
    // The array is read afresh each turn: a setter runs no game code, but
    // nothing is kept across the calls either.
    for (int32_t i = 0; i < Length(f, vnl::Get(f, vnl_var_parallax_elements)); ++i) {
        f.Line(2);
        const vnl::Value record = vnl::Index(vnl::Get(f, vnl_var_parallax_elements), i);
        const double factor = vnl::Member(record, vnl_var_scale_factor).Real();
        const double px = cx + (vnl::Member(record, vnl_var_base_x).Real() - cx) * factor;
        const double py = cy + (vnl::Member(record, vnl_var_base_y).Real() - cy) * factor;
        f.Line(3);
        const double meets = vnl::Call(f, vnl_fn_rectangle_in_circle, left, top, left + width, top + height, px, py,
                                       vnl::Member(record, vnl_var_cull_radius))
                                 .Real();
        if (game::Equal(meets, 0)) continue;
        f.Line(4);
        const vnl::Value element = vnl::Member(record, vnl_var_element_id);
        if (vnl::Member(record, vnl_var_is_particle).Bool()) {
            vnl::Call(f, vnl_fn_layer_particle_x, element, px);
            vnl::Call(f, vnl_fn_layer_particle_y, element, py);
        } else {
            vnl::Call(f, vnl_fn_layer_sprite_x, element, px);
            vnl::Call(f, vnl_fn_layer_sprite_y, element, py);
        }
    }
}
