// Shader objects: building them from their stage records, their tables of
// constant buffers, samplers, uniforms and inputs, name lookups, binding
// before a draw, and their life across device loss.
#include <cstring>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/shader.h"

namespace {

// Owns the built shader programs and ties them to the entries that use them. ShaderObject_Create
// parses both stage records, makes the CPU and device sides and appends the result; its position
// here is the objectIndex an entry stores, so objects are never removed singly, just cleared
// together. Shader_Prepare drives that for an entry and then resolves the built-in uniform
// handles. Across device loss Shader_ReleaseAll drops the device side while the parsed records and
// CPU copies stay, and Shader_RecreateAll rebuilds from them, keeping indices and handles as they
// were.
std::vector<std::unique_ptr<ShaderObject>> g_objects;

// The order must follow the SHADER_U_ constants: Shader_FindBuiltinUniforms stores the handle of
// name i in builtinUniforms[i], and the code that sends the values reads it back by constant.
const char* const kBuiltinNames[SHADER_U_COUNT] = {
    "vn_Matrices",      "vn_Lights_Direction", "vn_Lights_PosRange", "vn_Lights_Colour", "vn_AmbientColour",
    "vn_LightingEnabled", "vn_VS_FogEnabled",  "vn_PS_FogEnabled",   "vn_FogStart",      "vn_RcpFogRange",
    "vn_FogColour",     "vn_AlphaTestEnabled", "vn_AlphaRefValue",
};

// The constant buffers of both stages, vertex first; CPU copies already
// held (across device loss) are kept.
void BuildConstantBuffers(ShaderObject& object) {
    std::vector<ShaderConstantBuffer> old = std::move(object.constantBuffers);
    object.constantBuffers.clear();
    const ShaderBlob* stages[2] = {&object.vertexBlob, &object.pixelBlob};
    for (int stage = 0; stage < 2; ++stage) {
        for (const GfxShaderConstantBufferInfo& info : stages[stage]->reflection.constantBuffers) {
            ShaderConstantBuffer cb;
            cb.slot = info.slot;
            cb.size = info.size;
            cb.stage = stage;
            size_t at = object.constantBuffers.size();
            // An old copy is matched by position and size, not by name. Anything else starts
            // zero-filled, so a uniform that was never set reads as 0.
            if (at < old.size() && old[at].cpu.size() == info.size) {
                cb.cpu = std::move(old[at].cpu);
            } else {
                cb.cpu.assign(info.size, 0);
            }
            object.constantBuffers.push_back(std::move(cb));
        }
    }
}

// Samplers, uniforms and inputs. A variable whose buffer index or byte
// range lies outside its buffer is dropped, so the uniform count may be
// below the variable count.
void BuildTables(ShaderObject& object) {
    object.samplers.clear();
    object.uniforms.clear();
    const ShaderBlob* stages[2] = {&object.vertexBlob, &object.pixelBlob};
    // Variables number their buffers per stage, but the object keeps one list with the vertex
    // stage first. With two vertex buffers, pixel buffer 0 becomes index 2.
    int shift = int(object.vertexBlob.reflection.constantBuffers.size());
    for (int stage = 0; stage < 2; ++stage) {
        const GfxShaderReflection& refl = stages[stage]->reflection;
        for (const GfxShaderSamplerInfo& s : refl.samplers) object.samplers.push_back({s.name, int32_t(s.slot), stage});
    }
    for (int stage = 0; stage < 2; ++stage) {
        const GfxShaderReflection& refl = stages[stage]->reflection;
        for (const GfxShaderVariableInfo& v : refl.variables) {
            if (v.buffer >= refl.constantBuffers.size()) continue;
            int buffer = int(v.buffer) + (stage == 1 ? shift : 0);
            // Added in 64 bits so a huge offset cannot wrap round and pass the check: 0xFFFFFFF0 +
            // 32 would come out as 16 in 32 bits.
            uint64_t end = uint64_t(v.offset) + v.size;
            if (end > object.constantBuffers[buffer].size) {
                Log_Write(LogLevel::Warning, "gfx", "shader uniform %s lies outside its constant buffer",
                          v.name.c_str());
                continue;
            }
            // The position in this list is the handle that scripts and entries hold. A dropped
            // variable takes no position, so handles can differ from the order in the reflection.
            object.uniforms.push_back({v.name, buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements});
        }
    }
    object.inputs = ShaderInput_FromReflection(object.vertexBlob.reflection);
}

// Makes the stages and the constant buffers on the device: 0, or -1 / -2
// for the stage that was refused.
int MakeDeviceObjects(ShaderObject& object) {
    const ShaderBlob& v = object.vertexBlob;
    const ShaderBlob& p = object.pixelBlob;
    // A missing device is reported as a vertex stage failure. On a negative result some device
    // objects may already exist, so callers follow it with ReleaseDeviceObjects.
    if (!g_pDevice || v.code.empty() ||
        GfxFailed(g_pDevice->CreateVertexShader(v.code.data(), v.code.size(), v.reflection, &object.vertexShader)))
        return -1;
    if (p.code.empty() ||
        GfxFailed(g_pDevice->CreatePixelShader(p.code.data(), p.code.size(), p.reflection, &object.pixelShader)))
        return -2;
    // Stages that do not fit together can never draw: the pixel stage is
    // taken as the one that does not fit.
    if (GfxFailed(g_pDevice->PrepareShaderPair(object.vertexShader.get(), object.pixelShader.get()))) return -2;
    for (ShaderConstantBuffer& cb : object.constantBuffers) {
        GfxBufferDesc desc;
        desc.byteWidth = cb.size;
        desc.usage = GfxUsage::Default;
        desc.bindFlags = GFX_BIND_CONSTANT_BUFFER;
        GfxResult hr = g_pDevice->CreateBuffer(desc, nullptr, &cb.buffer);
        // A buffer that fails is reported, but the function still goes on to return 0;
        // BindConstantBuffers tests for a null buffer before uploading.
        if (GfxFailed(hr)) GR_ReportHResult(hr, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
        // The buffer was created without initial data, so the whole CPU copy has to be uploaded
        // before the next draw. This is also what brings uniform values back after device loss.
        cb.dirty = true;
    }
    return 0;
}

void ReleaseDeviceObjects(ShaderObject& object) {
    // The layouts are obtained against this vertex shader, so they go together with it. The CPU
    // copies and parsed records are left in place for a later rebuild.
    object.layouts.Clear();
    for (ShaderConstantBuffer& cb : object.constantBuffers) cb.buffer.reset();
    object.vertexShader.reset();
    object.pixelShader.reset();
}

bool BuffersWithinLimit(const ShaderBlob& blob) {
    for (const GfxShaderConstantBufferInfo& cb : blob.reflection.constantBuffers) {
        if (cb.size > SHADER_MAX_CONSTANT_BUFFER_BYTES) return false;
    }
    return true;
}

// Accepts the plain name or the name behind the prefix: with "_", both "vn_Matrices" and
// "_vn_Matrices" answer to "vn_Matrices". A candidate that is no longer than the prefix can match
// only as a whole.
bool NameMatches(const std::string& candidate, const char* name, const char* prefix) {
    if (candidate == name) return true;
    size_t n = std::strlen(prefix);
    return candidate.size() > n && candidate.compare(0, n, prefix) == 0 && candidate.compare(n, std::string::npos, name) == 0;
}

}  // namespace

uint8_t* ShaderObject::UniformBytes(const ShaderUniform& uniform) {
    // No checks here: BuildTables keeps only uniforms whose range lies inside their buffer, and
    // the CPU copy has that buffer's size.
    return constantBuffers[uniform.buffer].cpu.data() + uniform.offset;
}

// Uploading depends on the dirty flag, binding does not: another shader may have put its own
// buffers in the same slots since the last draw.
void ShaderObject::BindConstantBuffers() {
    for (ShaderConstantBuffer& cb : constantBuffers) {
        if (cb.dirty && cb.buffer) {
            g_pContext->UpdateSubresource(cb.buffer.get(), 0, nullptr, cb.cpu.data(), 0, 0);
            cb.dirty = false;
        }
        GfxBuffer* buffers[1] = {cb.buffer.get()};
        if (cb.stage == 0) {
            g_pContext->VSSetConstantBuffers(cb.slot, 1, buffers);
        } else {
            g_pContext->PSSetConstantBuffers(cb.slot, 1, buffers);
        }
    }
}

GfxInputLayout* ShaderObject::GetInputLayout(int32_t formatId) {
    return Shader_GetInputLayout(formatId, &layouts, inputs, vertexShader.get());
}

// Returns the new object's index, or -1 or -2 for a refused vertex or pixel stage. The order
// matters: the device step walks the constant buffer list, and BuildTables checks variables
// against it. The object is appended last, so a failure uses up no index.
int ShaderObject_Create(const uint8_t* vertexRecord, size_t vertexSize, const uint8_t* pixelRecord,
                        size_t pixelSize, int32_t value) {
    auto object = std::make_unique<ShaderObject>();
    object->value = value;
    std::string why;
    if (!ShaderBlob_Parse(vertexRecord, vertexSize, &object->vertexBlob, &why) ||
        !BuffersWithinLimit(object->vertexBlob)) {
        Log_Write(LogLevel::Warning, "gfx", "vertex shader record refused: %s", why.c_str());
        return -1;
    }
    if (!ShaderBlob_Parse(pixelRecord, pixelSize, &object->pixelBlob, &why) || !BuffersWithinLimit(object->pixelBlob)) {
        Log_Write(LogLevel::Warning, "gfx", "pixel shader record refused: %s", why.c_str());
        return -2;
    }
    BuildConstantBuffers(*object);
    int made = MakeDeviceObjects(*object);
    if (made < 0) {
        ReleaseDeviceObjects(*object);
        return made;
    }
    BuildTables(*object);
    g_objects.push_back(std::move(object));
    return int(g_objects.size()) - 1;
}

ShaderObject* Shader_GetObject(int index) {
    return index >= 0 && size_t(index) < g_objects.size() ? g_objects[size_t(index)].get() : nullptr;
}

int Shader_ObjectCount() { return int(g_objects.size()); }

// Two records build a program, one record is error text, and none leaves errorText empty, which is
// how Shader_PrepareAll recognises the case that needs its generic message.
bool Shader_Prepare(ShaderEntry* entry) {
    entry->objectIndex = -1;
    entry->errorText.clear();
    bool hasVertex = entry->vertexRecord && entry->vertexRecordSize > 0;
    bool hasPixel = entry->pixelRecord && entry->pixelRecordSize > 0;
    if (hasVertex && hasPixel) {
        int index = ShaderObject_Create(entry->vertexRecord, entry->vertexRecordSize, entry->pixelRecord,
                                        entry->pixelRecordSize, 0);
        if (index >= 0) {
            entry->objectIndex = index;
            // Needs objectIndex set first, since the lookups reach the object through it.
            // Resolving the handles once spares a string search on each apply.
            Shader_FindBuiltinUniforms(entry);
            return true;
        }
        entry->errorText = index == -1 ? "Vertex shader not compatible with this device"
                                       : "Pixel shader not compatible with this device";
        entry->errorStage = index == -1 ? 0 : 1;
        return false;
    }
    // A lone record holds the text of a failed offline compile.
    if (hasVertex) {
        entry->errorText = ShaderBlob_ErrorText(entry->vertexRecord, entry->vertexRecordSize);
        entry->errorStage = 0;
    } else if (hasPixel) {
        entry->errorText = ShaderBlob_ErrorText(entry->pixelRecord, entry->pixelRecordSize);
        entry->errorStage = 1;
    }
    return false;
}

void Shader_FindBuiltinUniforms(ShaderEntry* entry) {
    entry->baseTextureSampler = Shader_FindSampler(entry, "vn_BaseTexture");
    for (int i = 0; i < SHADER_U_COUNT; ++i) entry->builtinUniforms[i] = Shader_FindUniform(entry, kBuiltinNames[i]);
}

// Returns the first match or -1. Vertex uniforms come first in the list, so a name present in both
// stages yields the vertex handle, and Shader_WriteUniform passes the value on to the pixel one.
int Shader_FindUniform(const ShaderEntry* entry, const char* name) {
    if (!entry || !name) return -1;
    ShaderObject* object = Shader_GetObject(entry->objectIndex);
    if (!object) return -1;
    for (size_t i = 0; i < object->uniforms.size(); ++i) {
        if (NameMatches(object->uniforms[i].name, name, "_")) return int(i);
    }
    return -1;
}

// Unlike the uniform lookup, this returns the sampler's register rather than its position in the
// list.
int Shader_FindSampler(const ShaderEntry* entry, const char* name) {
    if (!entry || !name) return -1;
    ShaderObject* object = Shader_GetObject(entry->objectIndex);
    if (!object) return -1;
    for (const ShaderSampler& s : object->samplers) {
        if (NameMatches(s.name, name, "sampler__")) return s.reg;
    }
    return -1;
}

void Shader_ReportError(const ShaderEntry* entry) {
    if (!entry || entry->errorText.empty()) return;
    Core_RaiseError("%s", entry->errorText.c_str());
}

void Shader_ReleaseAll() {
    for (auto& object : g_objects) ReleaseDeviceObjects(*object);
}

void Shader_RecreateAll() {
    for (auto& object : g_objects) {
        ReleaseDeviceObjects(*object);
        if (MakeDeviceObjects(*object) < 0) {
            ReleaseDeviceObjects(*object);
            // The object stays in the list without shaders, so the indices of the others hold, and
            // GR_Shader_PrepareDraw gives it an empty draw. The loop carries on to rebuild the
            // rest.
            continue;
        }
        BuildTables(*object);
    }
}

void Shader_FreeAllObjects() {
    // Clearing the selection comes first because Shader_Apply flushes queued vertices, and those
    // may still need the objects about to be destroyed.
    Shader_SetPending(nullptr);
    Shader_Apply();
    g_objects.clear();
}
