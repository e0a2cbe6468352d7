// Shader stage records for the shader tests, written by the game-data
// writer, and the header word access tests use to corrupt chosen fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "runner/gfx/shader_blob.h"
#include "tools/databuild/databuild_shaders.h"

class ShaderBlobBuilder {
public:
    // Writes the record for a reflection and code; table offsets follow the
    // header in the order constant buffers, variables, samplers, inputs, code,
    // then the names.
    static std::vector<uint8_t> Build(const GfxShaderReflection& r, const std::string& code) {
        return databuild::ShaderRecord(r, code);
    }

    // Reads or replaces one header word of a record.
    static uint32_t Header(const std::vector<uint8_t>& blob, int index) {
        uint32_t value = 0;
        std::memcpy(&value, blob.data() + index * 4, 4);
        return value;
    }
    static void SetHeader(std::vector<uint8_t>* blob, int index, uint32_t value) {
        std::memcpy(blob->data() + index * 4, &value, 4);
    }
    // Replaces a word anywhere in the record.
    static void SetWord(std::vector<uint8_t>* blob, size_t offset, uint32_t value) {
        std::memcpy(blob->data() + offset, &value, 4);
    }
};
