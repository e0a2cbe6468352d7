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

// The uniform's first `count` floats in the draw's constants; empty when the
// shader, the uniform or enough bytes are missing.
inline std::vector<float> Uniform(int32_t shader, const NullGfxDraw& draw, const char* name, int count) {
    const ShaderObject* object = ProgramOf(shader);
    if (object == nullptr || count < 0) return {};
    for (const ShaderUniform& uniform : object->uniforms) {
        if (uniform.name != name) continue;
        const ShaderConstantBuffer& buffer = object->constantBuffers[size_t(uniform.buffer)];
        const std::vector<uint8_t>& bytes =
            buffer.stage == 1 ? draw.psConstants[buffer.slot] : draw.vsConstants[buffer.slot];
        std::vector<float> values(static_cast<size_t>(count));
        if (bytes.size() < uniform.offset + sizeof(float) * size_t(count)) return {};
        std::memcpy(values.data(), bytes.data() + uniform.offset, sizeof(float) * size_t(count));
        return values;
    }
    return {};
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
