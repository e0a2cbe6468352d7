// What the renderers that shade the whole view share: uniform and sampler
// handles looked up into instance variables, a uniform set from the handle a
// variable holds, and the view as one untextured four-vertex strip whose
// texture coordinates run from 0 to 1 across it.
#pragma once

#include <cstdint>

#include "game/game_code.h"

namespace game {

namespace view_quad_links {
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_get_sampler_index);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(draw_primitive_begin_texture);
VNL_FUNC(draw_vertex_texture);
VNL_FUNC(draw_primitive_end);
}  // namespace view_quad_links

// handle = shader_get_uniform(shader, name).
inline void LookupUniform(vnl::Frame& f, const LinkRecord& handle, int32_t shader, const char* name) {
    using namespace view_quad_links;
    vnl::Set(f, handle, vnl::Call(f, vnl_fn_shader_get_uniform, AssetRef(AssetType::Shader, shader), name));
}

// handle = shader_get_sampler_index(shader, name).
inline void LookupSampler(vnl::Frame& f, const LinkRecord& handle, int32_t shader, const char* name) {
    using namespace view_quad_links;
    vnl::Set(f, handle, vnl::Call(f, vnl_fn_shader_get_sampler_index, AssetRef(AssetType::Shader, shader), name));
}

// shader_set_uniform_f with the handle the variable holds.
template <typename... Values>
void SetUniform(vnl::Frame& f, const LinkRecord& handle, const Values&... values) {
    using namespace view_quad_links;
    vnl::Call(f, vnl_fn_shader_set_uniform_f, vnl::Get(f, handle), vnl::Value(values)...);
}

// The rectangle (x0, y0) to (x0 + w, y0 + h) as one triangle strip without a
// texture, corners in the order top left, top right, bottom left, bottom right.
inline void DrawViewQuad(vnl::Frame& f, double x0, double y0, double w, double h) {
    using namespace view_quad_links;
    vnl::Call(f, vnl_fn_draw_primitive_begin_texture, 5, -1);
    vnl::Call(f, vnl_fn_draw_vertex_texture, x0, y0, 0, 0);
    vnl::Call(f, vnl_fn_draw_vertex_texture, x0 + w, y0, 1, 0);
    vnl::Call(f, vnl_fn_draw_vertex_texture, x0, y0 + h, 0, 1);
    vnl::Call(f, vnl_fn_draw_vertex_texture, x0 + w, y0 + h, 1, 1);
    vnl::Call(f, vnl_fn_draw_primitive_end);
}

}  // namespace game
