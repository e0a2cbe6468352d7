// Fuzz target for shader stage records: the input is one record. It is
// parsed; a record that parses is also built into a shader object on a null
// device (as both stages), every uniform is written with more bytes than it
// holds, and the constant buffers are bound, so the checks between the
// record's tables and the buffers they point into are exercised too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/core/log.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_blob.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

NullGfxDevice* Device() {
    static std::unique_ptr<NullGfxDevice> device = [] {
        Log_SetSink(DropLog, nullptr);
        Core_SetPrintHooks(DropPrint, DropPrint);
        return NullGfx_CreateDevice();
    }();
    g_pDevice = device.get();
    g_pContext = &device->ImmediateContext();
    return device.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The null device records every call: the record would grow from input
    // to input until it filled the memory.
    Device()->ClearRecord();
    ShaderBlob blob;
    if (!ShaderBlob_Parse(data, size, &blob)) {
        Check(blob.code.empty() && blob.reflection.variables.empty());
        ShaderBlob_ErrorText(data, size);
        return 0;
    }
    Check(blob.code.size() <= size);
    Check(blob.reflection.constantBuffers.size() * SHADER_BLOB_CBUFFER_ENTRY <= size);
    Check(blob.reflection.variables.size() * SHADER_BLOB_VARIABLE_ENTRY <= size);

    ShaderEntry entry;
    entry.vertexRecord = data;
    entry.vertexRecordSize = size;
    entry.pixelRecord = data;
    entry.pixelRecordSize = size;
    entry.type = size % 2 == 0 ? 1 : 0;
    if (Shader_Prepare(&entry)) {
        ShaderObject* object = Shader_GetObject(entry.objectIndex);
        Check(object != nullptr);
        // Applied, so that a type-1 shader's matrices take the transposing path.
        Shader_SetPending(&entry);
        Shader_Apply();
        std::vector<uint8_t> bytes(4096, 0x5A);
        for (size_t i = 0; i < object->uniforms.size(); ++i) {
            const ShaderUniform& u = object->uniforms[i];
            Check(uint64_t(u.offset) + u.size <= object->constantBuffers[size_t(u.buffer)].cpu.size());
            Shader_WriteUniform(object, int(i), bytes.data(), bytes.size());
        }
        object->BindConstantBuffers();
        Shader_FindUniform(&entry, "vn_Matrices");
        Shader_FindSampler(&entry, "vn_BaseTexture");
    }
    Shader_FreeAllObjects();
    return 0;
}
