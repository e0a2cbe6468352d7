// Shared by the shader tests of the game's data: a fixture shader that
// declares one uniform of every form and two samplers over the prelude, and
// a copy of assets/ whose shader table and sources a test gives.
#pragma once

#include <map>
#include <string>

#include "tests/game/game_images_fixture.h"

// One uniform of every form the reader takes, one of them and one sampler
// under the names a cross-compiler gives ("_" and "sampler__" in front).
// The colour is element u_count of _u_va, its green raised by u_fa[2].
inline const char* const kFormsShader = R"(#version 330 core
#include "common/pixel.glsl"
uniform float u_f;
uniform vec2 u_v2;
uniform vec3 u_v3;
uniform vec4 u_v4;
uniform int u_count;
uniform mat4 u_m;
uniform float u_fa[3];
uniform vec4 _u_va[4];
uniform sampler2D u_tex1;
uniform sampler2D sampler__u_tex2; // found as u_tex2
void main() {
    vec4 c = _u_va[u_count];
    o_colour = vec4(c.r, c.g + u_fa[2], c.b, 1.0);
}
)";

// A copy of assets/ with the shader table replaced and files added.
inline std::string ShaderFixtureFolder(const std::string& name, const std::string& table,
                                       std::map<std::string, std::string> files) {
    files["index/shaders.txt"] = table;
    files.merge(FixtureMaps());
    return FixtureFolder(name, kFixtureSprites, kFixtureTilesets, files);
}
