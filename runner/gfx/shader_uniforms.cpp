// Uniform values and the applied shader: the setters that write into the
// constant buffers' CPU copies, the selection of the shader the draws use
// with the built-in uniforms it is given, and what a draw asks of it.
#include <algorithm>
#include <cstring>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/light_table.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"

namespace {

// Tracks which shader the draws use and writes uniform values into its constant buffers' CPU
// copies. g_pending is what was selected and g_applied what is in force; Shader_Apply flushes
// queued vertices, makes them equal and sends the built-in values. Setters resolve their handle
// against g_applied, so a shader has to be applied before it can take values. They change memory
// and mark buffers dirty, and GR_Shader_PrepareDraw has the object upload them just before a draw.
// Suspension sets g_applied aside for a while without touching g_pending.
ShaderEntry* g_pending = nullptr;
ShaderEntry* g_applied = nullptr;
ShaderEntry* g_suspended = nullptr;
int g_suspendedStage = 0;
int g_suspendDepth = 0;

// The applied shader's object when handle names one of its uniforms.
ShaderObject* ObjectFor(int handle) {
    // A handle of -1, meaning the shader lacks the uniform, ends here quietly, which is why the
    // built-in values can be sent without checking for each one.
    if (handle < 0 || !g_applied) return nullptr;
    ShaderObject* object = Shader_GetObject(g_applied->objectIndex);
    if (!object || size_t(handle) >= object->uniforms.size()) return nullptr;
    return object;
}

// The flag covers the whole buffer, so changing one uniform uploads all of that buffer at the next
// bind.
void MarkDirty(ShaderObject* object, const ShaderUniform& u) { object->constantBuffers[u.buffer].dirty = true; }

// Copies bytes into one uniform, marking its buffer dirty.
void WriteOne(ShaderObject* object, const ShaderUniform& u, const void* data, size_t bytes) {
    if (u.size == 0 || bytes == 0) return;
    uint8_t* dst = object->UniformBytes(u);
    const auto* src = static_cast<const uint8_t*>(data);
    uint32_t C = u.columns, R = u.rows, E = u.elements, S = u.size;
    bool transposed = g_applied && g_applied->type == 1 && u.type == uint32_t(GfxShaderVarType::Matrix) && C == R &&
                      C >= 2 && C <= 4;
    // Zero elements marks a uniform that is not an array. In an array narrower than four columns
    // each element starts a new 16-byte register, so packed source values must be spread out.
    if (C != 4 && E != 0 && R == 1) {
        size_t element = size_t(C) * 4;
        size_t n = element ? bytes / element : 0;
        if (n == 0) {
            Core_OutputPrintf("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        // The last element has no padding behind it, so n elements need (n - 1) * 16 + element
        // bytes; adding 16 to both sides avoids the subtraction. A vec3 array of 3 has size 44:
        // three elements compare 60 with 60 and fit, four compare 60 with 76 and are refused.
        if (uint64_t(S) + 16 < uint64_t(n) * 16 + element) {
            Core_OutputPrintf("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return;
        }
        for (size_t i = 0; i < n; ++i) std::memcpy(dst + i * 16, src + i * element, element);
        // For a vec2 array, 12 source bytes make one whole element and a rest of 4, which lands at
        // offset 16.
        size_t rest = bytes - n * element;
        // A partial element goes into the next register while it fits.
        if (rest > 0 && n * 16 + rest <= S) std::memcpy(dst + n * 16, src + n * element, rest);
    } else if (transposed) {
        // Each matrix of C x C floats becomes C rows of 16 bytes, cut where
        // the uniform ends.
        size_t inBytes = size_t(C) * C * 4;
        for (size_t m = 0; m < bytes / inBytes; ++m) {
            for (uint32_t r = 0; r < C; ++r) {
                size_t at = (m * C + r) * 16;
                // Rows already written still have to be uploaded, hence the mark before leaving
                // early.
                if (at >= S) return MarkDirty(object, u);
                float row[4] = {0, 0, 0, 0};
                // Output row r gathers every C-th float starting at r. For a 3 x 3 matrix, row 1
                // takes source floats 1, 4 and 7, and the fourth float stays 0.
                for (uint32_t c = 0; c < C; ++c) std::memcpy(&row[c], src + m * inBytes + (size_t(c) * C + r) * 4, 4);
                std::memcpy(dst + at, row, std::min<size_t>(16, S - at));
            }
        }
    } else {
        // Clipped at both ends: surplus source bytes are dropped, and a short source leaves the
        // tail of the uniform unchanged.
        std::memcpy(dst, src, std::min(bytes, size_t(S)));
    }
    MarkDirty(object, u);
}

bool CheckArray(int handle, int count, const char* builtin) {
    ShaderObject* object = ObjectFor(handle);
    if (!object) return false;
    const ShaderUniform& u = object->uniforms[size_t(handle)];
    // Counts single values, not elements: a vec3 array of 4 takes up to 12. A plain uniform has 0
    // elements and counts as one.
    uint64_t capacity = uint64_t(u.rows) * u.columns * std::max<uint32_t>(u.elements, 1);
    if (count < 0 || uint64_t(count) > capacity) {
        Core_RaiseError("%s: Array too large for shader", builtin);
        return false;
    }
    return true;
}

void SetFloat(int handle, float value) { Shader_SetUniformFloats(handle, 1, value, 0, 0, 0); }
void SetInt(int handle, int value) { Shader_SetUniformInts(handle, 1, value, 0, 0, 0); }

// The built-in values every user shader is given when it is applied.
void SendBuiltinUniforms(const ShaderEntry* entry) {
    const int* h = entry->builtinUniforms;
    // Sends the whole matrix table in one copy starting at matrix 0, so the matrices must lie one
    // after another in memory.
    Shader_SetUniformMatrices(h[SHADER_U_MATRICES], MATRIX_TABLE_COUNT, &GR_GetMatrixPtr(0)->m[0][0]);
    uint32_t fog = RenderStateManager::GetRenderState(RS_FOGENABLE) != 0;
    float start = RenderState_BitsFloat(RenderStateManager::GetRenderState(RS_FOGSTART));
    float end = RenderState_BitsFloat(RenderStateManager::GetRenderState(RS_FOGEND));
    uint32_t colour = RenderStateManager::GetRenderState(RS_FOGCOLOR);
    // The eight lights, each scaled by its enabled factor, and the ambient
    // colour, as the built-in lit shader sees them.
    const LightTable& lights = Light_Table();
    float direction[LIGHT_COUNT][4], posRange[LIGHT_COUNT][4];
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        const float e = lights.enabled[i];
        for (int k = 0; k < 3; ++k) {
            direction[i][k] = lights.direction[i][k];
            posRange[i][k] = lights.position[i][k];
        }
        // The enabled factor goes into the fourth component alone; the first three are sent
        // unchanged, so a light with factor 0 is recognised by a fourth component of 0.
        direction[i][3] = lights.direction[i][3] * e;
        posRange[i][3] = lights.position[i][3] * e;
    }
    // Written directly because the float setter carries at most four values. An absent uniform
    // gives a null object, which Shader_WriteUniform ignores.
    Shader_WriteUniform(ObjectFor(h[SHADER_U_LIGHTS_DIRECTION]), h[SHADER_U_LIGHTS_DIRECTION], direction,
                        sizeof direction);
    Shader_WriteUniform(ObjectFor(h[SHADER_U_LIGHTS_POSRANGE]), h[SHADER_U_LIGHTS_POSRANGE], posRange,
                        sizeof posRange);
    Shader_WriteUniform(ObjectFor(h[SHADER_U_LIGHTS_COLOUR]), h[SHADER_U_LIGHTS_COLOUR], lights.colour,
                        sizeof lights.colour);
    const uint32_t ambient = lights.ambient;
    // The lowest byte becomes the first component: 0xFF0000FF turns into 1, 0, 0, 1.
    Shader_SetUniformFloats(h[SHADER_U_AMBIENT_COLOUR], 4, float(ambient & 0xFF) / 255.0f,
                            float((ambient >> 8) & 0xFF) / 255.0f, float((ambient >> 16) & 0xFF) / 255.0f,
                            float((ambient >> 24) & 0xFF) / 255.0f);
    SetInt(h[SHADER_U_LIGHTING_ENABLED], RenderStateManager::GetRenderState(RS_LIGHTING) != 0);
    SetInt(h[SHADER_U_VS_FOG_ENABLED], int(fog));
    SetInt(h[SHADER_U_PS_FOG_ENABLED], int(fog));
    SetFloat(h[SHADER_U_FOG_START], start);
    // The reciprocal lets the shader multiply instead of divide: fog from 100 to 300 gives 0.005.
    // An empty or reversed range falls back to 1 so there is no division by zero or negative
    // factor.
    SetFloat(h[SHADER_U_RCP_FOG_RANGE], end - start > 0 ? 1.0f / (end - start) : 1.0f);
    Shader_SetUniformFloats(h[SHADER_U_FOG_COLOUR], 4, float(colour & 0xFF) / 255.0f,
                            float((colour >> 8) & 0xFF) / 255.0f, float((colour >> 16) & 0xFF) / 255.0f,
                            float((colour >> 24) & 0xFF) / 255.0f);
    SetInt(h[SHADER_U_ALPHA_TEST_ENABLED], RenderStateManager::GetRenderState(RS_ALPHATESTENABLE) != 0);
    SetFloat(h[SHADER_U_ALPHA_REF_VALUE], float(RenderStateManager::GetRenderState(RS_ALPHATESTREF)) / 255.0f);
}

}  // namespace

void Shader_WriteUniform(ShaderObject* object, int handle, const void* data, size_t bytes) {
    if (!object || handle < 0 || size_t(handle) >= object->uniforms.size() || !data) return;
    const ShaderUniform& u = object->uniforms[size_t(handle)];
    WriteOne(object, u, data, bytes);
    // Both stages read one uniform of a name on this device layer, so a
    // same-named uniform of the other stage takes the value too.
    for (const ShaderUniform& other : object->uniforms) {
        // The stage comparison confines the copy to the other stage. Each write uses that
        // uniform's own layout, since size and offset may differ between the two.
        if (&other != &u && other.name == u.name && object->constantBuffers[other.buffer].stage !=
                                                         object->constantBuffers[u.buffer].stage)
            WriteOne(object, other, data, bytes);
    }
}

bool Shader_SetUniformFloats(int handle, int count, float x, float y, float z, float w) {
    ShaderObject* object = ObjectFor(handle);
    if (!object) return false;
    // Count is forced into 1 to 4, and just that many components are written, so the rest of a
    // wider uniform keeps its value. The result says that the handle was valid, not that the data
    // fitted.
    count = std::clamp(count, 1, 4);
    float v[4] = {x, y, z, w};
    for (int i = count; i < 4; ++i) v[i] = 0.0f;
    Shader_WriteUniform(object, handle, v, size_t(count) * 4);
    return true;
}

bool Shader_SetUniformInts(int handle, int count, int x, int y, int z, int w) {
    ShaderObject* object = ObjectFor(handle);
    if (!object) return false;
    count = std::clamp(count, 1, 4);
    // The integers are copied bit for bit, with no conversion to the uniform's declared type.
    int32_t v[4] = {x, y, z, w};
    for (int i = count; i < 4; ++i) v[i] = 0;
    Shader_WriteUniform(object, handle, v, size_t(count) * 4);
    return true;
}

bool shader_set_uniform_f_array(int handle, int count, const float* values) {
    // The check runs before the byte count is formed, which keeps a negative count from becoming a
    // huge size. A count of 0 passes and writes nothing.
    if (!CheckArray(handle, count, "shader_set_uniform_f_array")) return false;
    Shader_WriteUniform(ObjectFor(handle), handle, values, size_t(count) * 4);
    return true;
}

bool shader_set_uniform_i_array(int handle, int count, const int32_t* values) {
    if (!CheckArray(handle, count, "shader_set_uniform_i_array")) return false;
    Shader_WriteUniform(ObjectFor(handle), handle, values, size_t(count) * 4);
    return true;
}

bool Shader_SetUniformMatrices(int handle, int count, const float* data) {
    ShaderObject* object = ObjectFor(handle);
    if (!object || count <= 0) return false;
    // A matrix is 16 floats, or 64 bytes, in the source regardless of the uniform's own shape.
    Shader_WriteUniform(object, handle, data, size_t(count) * 64);
    return true;
}

void Shader_SetPending(ShaderEntry* entry) { g_pending = entry; }
ShaderEntry* Shader_Current() { return g_pending; }
bool Shader_IsDirty() { return g_pending != g_applied; }

void Shader_Apply() {
    // The flush has to come before g_applied changes, because queued vertices belong to the shader
    // that was in force when they were submitted.
    GR_FlushVerts();
    g_applied = g_pending;
    if (!g_applied) {
        g_BaseTextureStage = 0;
        return;
    }
    g_BaseTextureStage = 0;
    Shader_ReportError(g_applied);
    // A broken shader stays applied, so Shader_IsDirty turns false and selecting it again does not
    // raise the error each time. It has no object, so it receives no values.
    if (!g_applied->errorText.empty()) return;
    // A shader without the base texture sampler has -1 here, which becomes stage 0.
    g_BaseTextureStage = std::max(g_applied->baseTextureSampler, 0);
    // Comes after g_applied is set, as the setters write to the applied shader.
    SendBuiltinUniforms(g_applied);
}

ShaderEntry* Shader_Applied() { return g_applied; }

// False means there is no user program to draw with. True with an empty draw is the separate case
// of an object that lost its stages.
bool GR_Shader_PrepareDraw(int formatId, GfxUserShaderDraw* draw) {
    *draw = GfxUserShaderDraw{};
    if (!g_applied) return false;
    ShaderObject* object = Shader_GetObject(g_applied->objectIndex);
    if (!object) return false;
    // An object whose stages could not be made again draws nothing rather
    // than drawing with the wrong shaders.
    if (!object->vertexShader || !object->pixelShader) return true;
    object->BindConstantBuffers();
    draw->vertexShader = object->vertexShader.get();
    draw->pixelShader = object->pixelShader.get();
    draw->layout = object->GetInputLayout(formatId);
    return true;
}

// Refreshes the matrices alone, without the flush and the other values of a full apply. Nothing
// happens while the user shader is suspended, because g_applied is null then.
void GR_Shader_SetMatrices(const float* matrices) {
    if (!g_applied) return;
    Shader_SetUniformMatrices(g_applied->builtinUniforms[SHADER_U_MATRICES], MATRIX_TABLE_COUNT, matrices);
}

void GR_Shader_SuspendUser(bool suspend) {
    if (suspend) {
        // Calls nest: only the outermost suspend saves the state, as an inner one would overwrite
        // it with the null shader already in place.
        if (g_suspendDepth++ > 0) return;
        g_suspended = g_applied;
        g_suspendedStage = g_BaseTextureStage;
        g_applied = nullptr;
        g_BaseTextureStage = 0;
    } else {
        // A resume without a matching suspend is ignored, and the shader returns when the depth
        // reaches 0: after two suspends, the second resume restores it.
        if (g_suspendDepth == 0 || --g_suspendDepth > 0) return;
        g_applied = g_suspended;
        g_BaseTextureStage = g_suspendedStage;
        g_suspended = nullptr;
    }
}
