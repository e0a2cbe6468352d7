// The shader built-ins: selection, uniform and sampler lookups, the uniform
// setters with their argument checks (made before the batch is flushed),
// texture_set_stage, and the direct calls of compiled code.
#include "runner/gfx/builtins_shader.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/builtins_texture.h"
#include "runner/gfx/texture_value.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/shader_table.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/vm/function_registry.h"

namespace {

// One constant serves both directions: shader_current packs it with the index and the argument
// readers ask for it, so a reference handed out here can be passed straight back to shader_set.
constexpr uint32_t kShaderRefType = 0x1000008;
// Buffer data type of a 32-bit float.
constexpr int32_t kBufferF32 = 8;

// A shader argument read with the table check (the reference error raised
// outside it); -1 then.
int32_t CheckedShader(RValue* args, int argc, int position) {
    return Arg_GetRefIndexChecked(args, argc, position, int32_t(kShaderRefType), Shader_Count(), nullptr, false,
                                  false);
}

// Flushes the batch and applies a pending selection before a uniform write.
void BeforeUniformWrite() {
    // Vertices queued so far belong to the old uniform values, so they are drawn before the value
    // changes. The selection is then brought up to date so that the write reaches the shader
    // chosen last.
    GR_FlushVerts();
    Shader_ApplyIfDirty();
}

void F_ShaderSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Shader_Select(int32_t(Arg_GetRef(args, argc, 0, int32_t(kShaderRefType), false)));
}

void F_ShaderGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set first, so the answer stays undefined when there is no such shader.
    RValue_InitUndefined(&result);
    const ShaderEntry* e = Shader_Get(CheckedShader(args, argc, 0));
    if (e) Value_SetString(&result, e->name.c_str());
}

void F_ShaderReset(RValue&, CInstance*, CInstance*, int, RValue*) { Shader_ResetCurrent(); }

void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const int32_t index = Shader_CurrentIndex();
    // With no shader selected the answer is the plain number -1, not a reference, so a script can
    // compare it with -1.
    if (index < 0) {
        RValue_InitReal(&result, -1.0);
        return;
    }
    result.v64 = RValue_MakeRef(kShaderRefType, uint32_t(index));
    result.kind = VALUE_REF;
}

void F_ShaderGetUniform(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const ShaderEntry* e = Shader_Get(CheckedShader(args, argc, 0));
    const char* name = Arg_GetString(args, argc, 1);
    RValue_InitReal(&result, e ? double(Shader_FindUniform(e, name)) : -1.0);
}

void F_ShaderGetSamplerIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const ShaderEntry* e = Shader_Get(CheckedShader(args, argc, 0));
    const char* name = Arg_GetString(args, argc, 1);
    RValue_InitReal(&result, e ? double(Shader_FindSampler(e, name)) : -1.0);
}

void F_ShaderSetUniformF(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Shader_SetUniformF(argc, args);
}

void F_ShaderSetUniformI(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Shader_SetUniformI(argc, args);
}

// The array argument's elements as numbers; false (raised) when it is no
// array or an empty one.
template <typename T>
bool ArrayValues(RValue* args, int argc, std::vector<T>* out) {
    // The count is tested first, as args[1] may only be read when two arguments were passed.
    if (argc < 2 || RValue_Kind(&args[1]) != VALUE_ARRAY) {
        Core_RaiseError("Illegal argument type");
        return false;
    }
    const int32_t n = Array_Length(&args[1]);
    // Refusing an empty array also means the setters get a real data pointer and a count of at
    // least 1.
    if (n <= 0) {
        Core_RaiseError("Illegal array count");
        return false;
    }
    out->resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        // Each element is read as though it were an argument list of its own: count 1, position 0.
        // An element that cannot be had counts as 0 and raises nothing.
        RValue* element = RValue_ArrayElement(&args[1], i);
        if constexpr (std::is_same_v<T, float>) {
            (*out)[size_t(i)] = element ? Arg_GetFloat(element, 1, 0) : 0.0f;
        } else {
            (*out)[size_t(i)] = element ? Arg_GetInt32(element, 1, 0) : 0;
        }
    }
    return true;
}

void F_ShaderSetUniformFArray(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int handle = Arg_GetInt32(args, argc, 0);
    std::vector<float> values;
    // The values are gathered in a local copy before the batch is touched, so a refused array
    // causes no flush and leaves the uniform as it was.
    if (!ArrayValues(args, argc, &values)) return;
    BeforeUniformWrite();
    shader_set_uniform_f_array(handle, int(values.size()), values.data());
}

void F_ShaderSetUniformIArray(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int handle = Arg_GetInt32(args, argc, 0);
    std::vector<int32_t> values;
    if (!ArrayValues(args, argc, &values)) return;
    BeforeUniformWrite();
    shader_set_uniform_i_array(handle, int(values.size()), values.data());
}

void F_ShaderSetUniformFBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int handle = Arg_GetInt32(args, argc, 0);
    const int32_t bufferIndex = Arg_GetInt32(args, argc, 1);
    const int32_t offset = Arg_GetInt32(args, argc, 2);
    const int32_t count = Arg_GetInt32(args, argc, 3);
    IBuffer* buffer = Buffer_FromIndex(bufferIndex);
    if (!buffer) {
        Core_RaiseError("Illegal Buffer Index %d", bufferIndex);
        return;
    }
    if (offset < 0) {
        Core_RaiseError("Illegal Buffer Offset %d", offset);
        return;
    }
    // Worked out in 64 bits, since 4 * count can pass the 32-bit range. The end may touch the
    // buffer's size: in a 20-byte buffer, offset 8 with 3 floats ends at 20 and is accepted, while
    // 4 floats would end at 24 and are refused.
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > int64_t(buffer->size)) {
        Core_RaiseError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RValue v{};
        // The value starts undefined, so a read that leaves no real number in it counts as 0.
        RValue_InitUndefined(&v);
        buffer->Peek(offset + 4 * i, kBufferF32, &v);
        values[size_t(i)] = float(RValue_Kind(&v) == VALUE_REAL ? v.real : 0.0);
        RValue_Free(&v);
    }
    BeforeUniformWrite();
    shader_set_uniform_f_array(handle, count, values.data());
}

void F_ShaderSetUniformMatrix(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int handle = Arg_GetInt32(args, argc, 0);
    BeforeUniformWrite();
    // The script passes only the handle; what is sent is the current world matrix, as one matrix
    // read from its first element.
    Shader_SetUniformMatrices(handle, 1, &GR_GetMatrixPtr(MATRIX_WORLD)->m[0][0]);
}

void F_ShaderSetUniformMatrixArray(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int handle = Arg_GetInt32(args, argc, 0);
    std::vector<float> values;
    if (!ArrayValues(args, argc, &values)) return;
    if (values.size() < 16) {
        Core_RaiseError("Illegal array count");
        return;
    }
    BeforeUniformWrite();
    // The division drops an incomplete last matrix: 40 values send 2 matrices, and the last 8
    // values are left out.
    Shader_SetUniformMatrices(handle, int(values.size() / 16), values.data());
}

void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const ShaderEntry* e = Shader_Get(CheckedShader(args, argc, 0));
    RValue_InitBool(&result, e != nullptr && e->errorText.empty());
}

void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 1.0); }

void F_TextureSetStage(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Tested before any conversion, so a reference is refused before the flush and the stage keeps
    // its texture.
    if (argc >= 2 && RValue_Kind(&args[1]) == VALUE_REF) {
        Core_RaiseError("texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
        return;
    }
    const int32_t stage = Arg_GetInt32(args, argc, 0);
    // A pointer's 64 bits are taken as they are, because a double holds whole numbers exactly only
    // up to 2^53 and a handle could lose its low bits on the way.
    const int64_t value = argc >= 2 && RValue_Kind(&args[1]) == VALUE_PTR
                              ? args[1].v64
                              : Real_TruncateToInt64(Arg_GetReal(args, argc, 1));
    Texture_SetStage(stage, value);
}

}  // namespace

void Texture_SetStage(int32_t stage, int64_t value) {
    // What is queued was meant for the old binding and has to be drawn with it before the stage
    // changes.
    GR_FlushVerts();
    if (value == -1) {
        GR_SetTexture(stage, nullptr);
        return;
    }
    // Values below the slot count are texture ids and the rest are tried as page entry handles.
    // With 12 slots, 5 is an id, while 12 goes on to the handle lookup. An id that cannot be
    // loaded empties the stage.
    if (value >= 0 && value < GR_Texture_SlotCount()) {
        const int32_t id = int32_t(value);
        const bool ready = GR_Texture_EnsureLoaded(id, false, false, false, true);
        GR_SetTexture(stage, ready ? GR_Texture_GetD3D(id) : nullptr);
        return;
    }
    // Here a load that fails, or a value without a page entry, leaves the stage's texture in
    // place.
    if (const TexturePageEntry* entry = TextureValue_PageEntry(value)) {
        if (GR_Texture_EnsureLoaded(entry->textureId, false, false, false, true)) {
            GR_SetTexture(stage, GR_Texture_GetD3D(entry->textureId));
        }
    }
}

namespace {

const BuiltinRow kShaderRows[] = {
    {"shader_set", 1, F_ShaderSet},
    {"shader_get_name", 1, F_ShaderGetName},
    {"shader_reset", 1, F_ShaderReset},
    {"shader_current", 0, F_ShaderCurrent},
    {"shader_get_uniform", 2, F_ShaderGetUniform},
    {"shader_get_sampler_index", 2, F_ShaderGetSamplerIndex},
    {"shader_set_uniform_i", -1, F_ShaderSetUniformI},
    {"shader_set_uniform_i_array", 2, F_ShaderSetUniformIArray},
    {"shader_set_uniform_f", -1, F_ShaderSetUniformF},
    {"shader_set_uniform_f_array", 2, F_ShaderSetUniformFArray},
    {"shader_set_uniform_f_buffer", 4, F_ShaderSetUniformFBuffer},
    {"shader_set_uniform_matrix", 1, F_ShaderSetUniformMatrix},
    {"shader_set_uniform_matrix_array", 2, F_ShaderSetUniformMatrixArray},
    {"shader_is_compiled", 1, F_ShaderIsCompiled},
    {"shaders_are_supported", 0, F_ShadersAreSupported},
    {"texture_set_stage", 2, F_TextureSetStage},
};

// The number of values after the handle that are used: at most four.
int ValueCount(int argc) { return std::clamp(argc - 1, 0, 4); }

}  // namespace

std::span<const BuiltinRow> Builtins_ShaderRows() { return kShaderRows; }

void Builtins_Shader_Register() {
    for (auto rows : {Builtins_ShaderRows(), Builtins_TexelRows()}) {
        for (const BuiltinRow& row : rows) Function_Add(row.name, row.function, row.argc);
    }
}

void Shader_SetUniformF(int argc, RValue* args) {
    // Without a handle nothing is done: no flush, no error.
    if (argc < 1) return;
    const int handle = Arg_GetInt32(args, argc, 0);
    const int n = ValueCount(argc);
    // Unused places stay 0. A handle followed by 1, 2, 3 gives n = 3 and v = {1, 2, 3, 0}; with
    // seven arguments n is held at 4 and the last two are not read.
    float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) v[i] = Arg_GetFloat(args, argc, i + 1);
    BeforeUniformWrite();
    // With a handle alone the batch is still flushed and the selection applied, but no uniform is
    // written.
    if (n > 0) Shader_SetUniformFloats(handle, n, v[0], v[1], v[2], v[3]);
}

void Shader_SetUniformI(int argc, RValue* args) {
    if (argc < 1) return;
    const int handle = Arg_GetInt32(args, argc, 0);
    const int n = ValueCount(argc);
    int32_t v[4] = {0, 0, 0, 0};
    // All values are converted before the flush, as in the float form.
    for (int i = 0; i < n; ++i) v[i] = Arg_GetInt32(args, argc, i + 1);
    BeforeUniformWrite();
    if (n > 0) Shader_SetUniformInts(handle, n, v[0], v[1], v[2], v[3]);
}
