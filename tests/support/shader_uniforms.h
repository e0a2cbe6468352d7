// A shader program's uniforms written as a table (name, values, form) and set
// on the current shader through the runner's script functions: the form the
// OpenGL tests and benchmarks of the game's programs share to draw each
// program with fixed uniforms.
#pragma once

#include <cstdint>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"

namespace shader_uniforms {

VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_i);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(array_push);

// A uniform's values: one to four floats, one int, or a float array.
struct Uniform {
    const char* name;
    std::vector<double> values;
    enum Form { Floats, Int, Array } form = Floats;
};

// Sets the table's uniforms on the game's shader of that index, which must be
// the current shader; the name of the first one the program does not have
// (nothing set from it on), or nullptr when every one was found.
inline const char* SetUniforms(int32_t shader, const std::vector<Uniform>& uniforms) {
    const vnl::Value program = game::AssetRef(game::AssetType::Shader, shader);
    for (const Uniform& u : uniforms) {
        vnl::Frame f("shader_uniforms", nullptr, nullptr);
        const vnl::Value handle = vnl::Call(f, vnl_fn_shader_get_uniform, program, u.name);
        if (handle.Real() < 0) return u.name;
        if (u.form == Uniform::Array) {
            const vnl::Value items = vnl::Array(f, {});
            for (double v : u.values) vnl::Call(f, vnl_fn_array_push, items, v);
            vnl::Call(f, vnl_fn_shader_set_uniform_f_array, handle, items);
        } else if (u.form == Uniform::Int) {
            vnl::Call(f, vnl_fn_shader_set_uniform_i, handle, u.values.at(0));
        } else {
            const std::vector<double>& v = u.values;
            if (v.size() == 1) vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, v[0]);
            if (v.size() == 2) vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, v[0], v[1]);
            if (v.size() == 3) vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, v[0], v[1], v[2]);
            if (v.size() == 4) vnl::Call(f, vnl_fn_shader_set_uniform_f, handle, v[0], v[1], v[2], v[3]);
        }
    }
    return nullptr;
}

}  // namespace shader_uniforms
