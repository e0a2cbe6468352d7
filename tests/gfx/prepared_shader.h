// A shader entry of a test's own, prepared on the current device: a vertex
// stage taking position, colour and one texture coordinate with the five
// matrices, a pixel stage with one float4 uniform of a chosen name and the
// base texture. Applying it makes it the game's current shader; the
// destructor leaves no draw using it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/shader.h"
#include "tests/gfx/shader_blob_builder.h"

class PreparedShader {
public:
    explicit PreparedShader(const std::string& pixelUniform) {
        const uint32_t kFloat = uint32_t(GfxShaderVarType::Float);
        const uint32_t kMatrix = uint32_t(GfxShaderVarType::Matrix);
        GfxShaderReflection v;
        v.constantBuffers = {{"Matrices", 0, 320}};
        v.variables = {{"vn_Matrices", 0, 0, 320, kMatrix, 4, 4, 5}};
        v.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
        GfxShaderReflection p;
        p.constantBuffers = {{"Globals", 0, 16}};
        p.variables = {{pixelUniform, 0, 0, 16, kFloat, 4, 1, 0}};
        p.samplers = {{"vn_BaseTexture", 0}};
        vertex_ = ShaderBlobBuilder::Build(v, "void main() {}");
        pixel_ = ShaderBlobBuilder::Build(p, "void main() {}");
        entry.vertexRecord = vertex_.data();
        entry.vertexRecordSize = vertex_.size();
        entry.pixelRecord = pixel_.data();
        entry.pixelRecordSize = pixel_.size();
        ok = Shader_Prepare(&entry);
    }
    ~PreparedShader() {
        GR_FlushVerts();
        Shader_SetPending(nullptr);
        Shader_Apply();
        Shader_FreeAllObjects();
    }
    PreparedShader(const PreparedShader&) = delete;
    PreparedShader& operator=(const PreparedShader&) = delete;

    // Makes the entry the current and applied shader.
    void Apply() {
        Shader_SetPending(&entry);
        Shader_Apply();
    }

    ShaderEntry entry;
    bool ok = false;

private:
    std::vector<uint8_t> vertex_, pixel_;
};
