// Reading of one shader stage's record from the game data: a 13-word header
// followed by reflection tables (constant buffers, variables, samplers,
// inputs) and the stage's code. The record is outside data, so every offset
// and count is checked against the record's size before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

// Layout constants of the record (all words little-endian, 32-bit).
constexpr size_t SHADER_BLOB_HEADER_WORDS = 13;
constexpr size_t SHADER_BLOB_HEADER_BYTES = SHADER_BLOB_HEADER_WORDS * 4;
constexpr size_t SHADER_BLOB_CBUFFER_ENTRY = 20;
constexpr size_t SHADER_BLOB_VARIABLE_ENTRY = 32;
constexpr size_t SHADER_BLOB_SAMPLER_ENTRY = 12;
constexpr size_t SHADER_BLOB_INPUT_ENTRY = 20;

// Header word indices.
enum ShaderBlobWord : uint32_t {
    SHADER_BLOB_FIRST_WORD = 0,
    SHADER_BLOB_CBUFFER_COUNT = 1,
    SHADER_BLOB_VARIABLE_COUNT = 2,
    SHADER_BLOB_SAMPLER_COUNT = 3,
    SHADER_BLOB_TEXTURE_COUNT = 4,
    SHADER_BLOB_INPUT_COUNT = 5,
    SHADER_BLOB_CODE_SIZE = 6,
    SHADER_BLOB_CBUFFER_OFFSET = 7,
    SHADER_BLOB_VARIABLE_OFFSET = 8,
    SHADER_BLOB_SAMPLER_OFFSET = 9,
    SHADER_BLOB_TEXTURE_OFFSET = 10,
    SHADER_BLOB_INPUT_OFFSET = 11,
    SHADER_BLOB_CODE_OFFSET = 12,
};

// One parsed stage: the reflection tables with their names copied, and a
// copy of the code (GLSL text on this runner).
struct ShaderBlob {
    uint32_t firstWord = 0;
    GfxShaderReflection reflection;
    std::vector<uint8_t> code;
};

// Parses a record of `size` bytes. False, with the reason in `why` when
// given, when any header field, table, name or the code lies outside the
// record; `out` is then left empty. Any thread (pure function).
bool ShaderBlob_Parse(const uint8_t* data, size_t size, ShaderBlob* out, std::string* why = nullptr);

// The error text held by a record that failed to compile offline: the bytes
// up to the first NUL or the end of the record. Empty for no record.
std::string ShaderBlob_ErrorText(const uint8_t* data, size_t size);
