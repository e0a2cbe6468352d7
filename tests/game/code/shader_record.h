// Reading the null graphics device's record by shader: the draws made through
// a shader's program and the floats a uniform held in a draw's constants.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>
#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"

namespace shader_record {

inline const ShaderObject* ProgramOf(int32_t shader) {
    const ShaderEntry* entry = Shader_Get(shader);
    return entry ? Shader_GetObject(entry->objectIndex) : nullptr;
}

// `count` floats of the uniform in the draw's constants, `stride` bytes
// apart; empty when the shader, the uniform or enough bytes are missing.
inline std::vector<float> UniformFloats(int32_t shader, const NullGfxDraw& draw, const char* name, int count,
                                        size_t stride) {
    const ShaderObject* object = ProgramOf(shader);
    if (object == nullptr || count < 0) return {};
    for (const ShaderUniform& uniform : object->uniforms) {
        if (uniform.name != name) continue;
        const ShaderConstantBuffer& buffer = object->constantBuffers[size_t(uniform.buffer)];
        const std::vector<uint8_t>& bytes =
            buffer.stage == 1 ? draw.psConstants[buffer.slot] : draw.vsConstants[buffer.slot];
        std::vector<float> values(static_cast<size_t>(count));
        for (size_t i = 0; i < values.size(); ++i) {
            const size_t at = uniform.offset + stride * i;
            if (bytes.size() < at + sizeof(float)) return {};
            std::memcpy(&values[i], bytes.data() + at, sizeof(float));
        }
        return values;
    }
    return {};
}

// The uniform's first `count` floats, packed (a vector's components).
inline std::vector<float> Uniform(int32_t shader, const NullGfxDraw& draw, const char* name, int count) {
    return UniformFloats(shader, draw, name, count, sizeof(float));
}

// A float array uniform's first `count` elements, each on its own 16-byte
// row as the constant buffer lays arrays out.
inline std::vector<float> ArrayUniform(int32_t shader, const NullGfxDraw& draw, const char* name, int count) {
    return UniformFloats(shader, draw, name, count, 16);
}

// The draws of `draws` made through the shader's pixel stage, in order.
inline std::vector<NullGfxDraw> DrawsThrough(int32_t shader, const std::vector<NullGfxDraw>& draws) {
    std::vector<NullGfxDraw> found;
    const ShaderObject* object = ProgramOf(shader);
    if (object == nullptr) return found;
    const uint64_t pixel = NullGfxDevice::IdOf(object->pixelShader.get());
    for (const NullGfxDraw& draw : draws) {
        if (draw.pixelShader == pixel) found.push_back(draw);
    }
    return found;
}

}  // namespace shader_record
