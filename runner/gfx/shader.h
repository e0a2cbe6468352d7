// Shader objects: a game shader's vertex and pixel stage built from their
// records, one CPU copy and one device buffer per constant buffer, the
// uniforms (by name, also as "_" + name) pointing into those copies, the
// samplers (also as "sampler__" + name), the vertex-shader inputs and the
// input layouts made per vertex format. Uniform writes only touch the CPU
// copies; dirty buffers are uploaded right before the next draw. Also the
// shader the draws use (the applied one). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/shader_blob.h"
#include "runner/gfx/vertex_format.h"

// Largest constant buffer a record may declare (4096 registers).
constexpr uint32_t SHADER_MAX_CONSTANT_BUFFER_BYTES = 65536;

// The built-in uniforms a shader entry looks up, in handle-table order.
enum ShaderBuiltinUniform : int {
    SHADER_U_MATRICES,
    SHADER_U_LIGHTS_DIRECTION,
    SHADER_U_LIGHTS_POSRANGE,
    SHADER_U_LIGHTS_COLOUR,
    SHADER_U_AMBIENT_COLOUR,
    SHADER_U_LIGHTING_ENABLED,
    SHADER_U_VS_FOG_ENABLED,
    SHADER_U_PS_FOG_ENABLED,
    SHADER_U_FOG_START,
    SHADER_U_RCP_FOG_RANGE,
    SHADER_U_FOG_COLOUR,
    SHADER_U_ALPHA_TEST_ENABLED,
    SHADER_U_ALPHA_REF_VALUE,
    SHADER_U_COUNT,
};

// A game shader as the shader table keeps it: its stage records (each may
// instead hold the text of a failed offline compile), and what preparing it
// found.
struct ShaderEntry {
    int32_t index = -1;  // slot in the shader table
    std::string name;
    int32_t type = 0;  // 1: matrix uniforms are written transposed
    // The entry's eight data records and four extra blocks in the game data
    // (null when absent), kept as the file gives them; only the seventh and
    // eighth records (vertex and pixel) are built into a program.
    const uint8_t* data[8] = {};
    const uint8_t* blocks[4] = {};
    int32_t blockSizes[4] = {};
    int32_t version = 0;
    std::vector<std::string> attributes;
    const uint8_t* vertexRecord = nullptr;
    size_t vertexRecordSize = 0;
    const uint8_t* pixelRecord = nullptr;
    size_t pixelRecordSize = 0;
    std::string errorText;  // empty while usable
    int errorStage = 0;     // 0 vertex, 1 pixel
    int objectIndex = -1;
    int baseTextureSampler = -1;
    int builtinUniforms[SHADER_U_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// One constant buffer of a shader object.
struct ShaderConstantBuffer {
    uint32_t slot = 0;
    uint32_t size = 0;
    int stage = 0;  // 0 vertex, 1 pixel
    std::vector<uint8_t> cpu;
    std::unique_ptr<GfxBuffer> buffer;
    bool dirty = true;
};

// One sampler: its name, register and stage.
struct ShaderSampler {
    std::string name;
    int32_t reg = 0;
    int stage = 0;
};

// One uniform: a variable inside a constant buffer's CPU copy.
struct ShaderUniform {
    std::string name;
    int buffer = 0;  // index into the object's constant buffers
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t type = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t elements = 0;
};

class ShaderObject {
public:
    // Uploads the dirty constant buffers and binds every buffer at its
    // register. Called right before a draw with this shader.
    void BindConstantBuffers();
    // The input layout for a vertex format (cached; null when none fits).
    GfxInputLayout* GetInputLayout(int32_t formatId);
    // The bytes of a uniform in its buffer's CPU copy.
    uint8_t* UniformBytes(const ShaderUniform& uniform);

    std::unique_ptr<GfxVertexShader> vertexShader;
    std::unique_ptr<GfxPixelShader> pixelShader;
    ShaderBlob vertexBlob;
    ShaderBlob pixelBlob;
    int32_t value = 0;
    std::vector<ShaderConstantBuffer> constantBuffers;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderInputSlot> inputs;
    InputLayoutCache layouts;
};

// Builds an object from a vertex and a pixel record and appends it to the
// object table: its index, -1 when the vertex stage is refused, -2 when the
// pixel stage is (or the pair does not fit together). Needs a device.
int ShaderObject_Create(const uint8_t* vertexRecord, size_t vertexSize, const uint8_t* pixelRecord,
                        size_t pixelSize, int32_t value);
// The object of an index, or null.
ShaderObject* Shader_GetObject(int index);
// Number of objects in the table.
int Shader_ObjectCount();
// Builds the entry's object and its built-in handles; on failure records the
// error text and stage. True when the shader is usable.
bool Shader_Prepare(ShaderEntry* entry);
// Fills the entry's base-texture sampler and built-in uniform handles.
void Shader_FindBuiltinUniforms(ShaderEntry* entry);
// The handle of the first uniform named name or "_" + name; -1 when none.
int Shader_FindUniform(const ShaderEntry* entry, const char* name);
// The register of the first sampler named name or "sampler__" + name; -1.
int Shader_FindSampler(const ShaderEntry* entry, const char* name);

// Uniform setters of the applied shader; false on a bad handle or without
// an applied shader. count values 1 to 4; the rest of the vector is 0.
bool Shader_SetUniformFloats(int handle, int count, float x, float y, float z, float w);
bool Shader_SetUniformInts(int handle, int count, int x, int y, int z, int w);
// Array setters; more values than the uniform holds raise a runtime error.
bool shader_set_uniform_f_array(int handle, int count, const float* values);
bool shader_set_uniform_i_array(int handle, int count, const int32_t* values);
// Writes count matrices of 16 floats.
bool Shader_SetUniformMatrices(int handle, int count, const float* data);
// Writes bytes into a uniform of an object (vector arrays one element per
// 16-byte register; matrices of type-1 shaders transposed).
void Shader_WriteUniform(ShaderObject* object, int handle, const void* data, size_t bytes);
// Raises the entry's error text as a runtime error, if it has one.
void Shader_ReportError(const ShaderEntry* entry);

// Releases every object's device objects (uniform values are kept).
void Shader_ReleaseAll();
// Makes every object's device objects again on the current device.
void Shader_RecreateAll();
// Frees every object (a new shader table replaces the old one).
void Shader_FreeAllObjects();

// The shader to use from the next apply (null: the built-in pairs): the
// current shader, made current without applying it.
void Shader_SetPending(ShaderEntry* entry);
// The current shader (the one the next apply applies), or null.
ShaderEntry* Shader_Current();
// True while the current shader differs from the applied one.
bool Shader_IsDirty();
// Flushes the batch and makes the pending shader the applied one: reports
// its error, sets the base-texture stage and sends the built-in uniforms.
void Shader_Apply();
// The applied shader, or null.
ShaderEntry* Shader_Applied();
