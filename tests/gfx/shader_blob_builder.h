// Builds shader stage records in memory in the game data's layout (13-word
// header, tables, names, code) for the shader tests, and offers the header
// word offsets so tests can corrupt chosen fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "runner/gfx/shader_blob.h"

class ShaderBlobBuilder {
public:
    // Writes the record for a reflection and code; table offsets follow the
    // header in the order constant buffers, variables, samplers, inputs, code,
    // then the names.
    static std::vector<uint8_t> Build(const GfxShaderReflection& r, const std::string& code) {
        std::vector<uint8_t> out(SHADER_BLOB_HEADER_BYTES, 0);
        std::vector<std::pair<size_t, std::string>> names;  // where a name offset goes, and the name
        auto word = [&](uint32_t value) {
            size_t at = out.size();
            out.resize(at + 4);
            std::memcpy(out.data() + at, &value, 4);
            return at;
        };
        auto name = [&](const std::string& text) { names.push_back({word(0), text}); };
        auto header = [&](int index, uint32_t value) { std::memcpy(out.data() + index * 4, &value, 4); };

        header(SHADER_BLOB_FIRST_WORD, 0x44584243);
        header(SHADER_BLOB_CBUFFER_COUNT, uint32_t(r.constantBuffers.size()));
        header(SHADER_BLOB_CBUFFER_OFFSET, r.constantBuffers.empty() ? 0 : uint32_t(out.size()));
        for (const auto& cb : r.constantBuffers) {
            name(cb.name);
            word(cb.slot);
            word(0);
            word(0);
            word(cb.size);
        }
        header(SHADER_BLOB_VARIABLE_COUNT, uint32_t(r.variables.size()));
        header(SHADER_BLOB_VARIABLE_OFFSET, r.variables.empty() ? 0 : uint32_t(out.size()));
        for (const auto& v : r.variables) {
            name(v.name);
            for (uint32_t w : {v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements}) word(w);
        }
        header(SHADER_BLOB_SAMPLER_COUNT, uint32_t(r.samplers.size()));
        header(SHADER_BLOB_SAMPLER_OFFSET, r.samplers.empty() ? 0 : uint32_t(out.size()));
        for (const auto& s : r.samplers) {
            name(s.name);
            word(s.slot);
            word(0);
        }
        header(SHADER_BLOB_INPUT_COUNT, uint32_t(r.inputs.size()));
        header(SHADER_BLOB_INPUT_OFFSET, r.inputs.empty() ? 0 : uint32_t(out.size()));
        for (const auto& in : r.inputs) {
            name(in.semantic);
            word(in.index);
            word(0);
            word(0);
            word(0);
        }
        header(SHADER_BLOB_CODE_SIZE, uint32_t(code.size()));
        header(SHADER_BLOB_CODE_OFFSET, code.empty() ? 0 : uint32_t(out.size()));
        out.insert(out.end(), code.begin(), code.end());
        for (const auto& [at, text] : names) {
            uint32_t offset = uint32_t(out.size());
            std::memcpy(out.data() + at, &offset, 4);
            out.insert(out.end(), text.begin(), text.end());
            out.push_back(0);
        }
        return out;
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
