// Shaders in the game-data file: stage records in the runner's layout
// (a 13-word header, reflection tables, names, then the code; GLSL on this
// runner) and the SHDR chunk writer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace databuild {

class ChunkBuilder;

// A stage record for a reflection and its code: the header, then the tables
// in the order constant buffers, variables, samplers, inputs, the code, and
// last the names.
std::vector<uint8_t> ShaderRecord(const GfxShaderReflection& reflection, const std::string& code);

// One SHDR entry; an absent one is written as offset 0.
struct ShaderDescription {
    bool present = true;
    std::optional<std::string> name;
    int32_t type = 0;
    // The vertex and pixel records (the seventh and eighth data records);
    // empty ones are written as offset 0. A lone record may hold the text of
    // a failed compile instead.
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> pixel;
    std::vector<std::string> attributes;
    // Written after the attribute names, with bit 31 of the type word, when
    // given; with version 1 or more the four blocks follow.
    std::optional<int32_t> version;
    std::array<std::vector<uint8_t>, 4> blocks;
};

// The vertex stage of the engine's shaders, in GLSL 330: position through
// the fifth of vn_Matrices, colour and texture coordinate passed on as
// v_colour and v_texcoord.
const char* EngineVertexGlsl();

// The runner's three distance-field text shaders ("__zq_sdf_shader",
// "__zq_sdf_effect_shader" and "__zq_sdf_blur_shader"), in GLSL 330 over
// position, colour and texture-coordinate vertices, reading the uniforms
// the runner sets for each pass.
std::vector<ShaderDescription> EngineSdfShaders();

// The SHDR chunk: the entry count, the entry offsets, then per entry the
// name, type word, eight data offsets, attribute list, optional version and
// blocks, followed by its records and blocks.
void WriteShaders(ChunkBuilder& chunk, const std::vector<ShaderDescription>& shaders);

}  // namespace databuild
