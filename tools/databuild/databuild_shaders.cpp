// The shader stage records and the SHDR chunk.
#include "tools/databuild/databuild_shaders.h"

#include <cstring>
#include <utility>

#include "runner/gfx/shader_blob.h"
#include "tools/databuild/databuild.h"

namespace databuild {

std::vector<uint8_t> ShaderRecord(const GfxShaderReflection& r, const std::string& code) {
    std::vector<uint8_t> out(SHADER_BLOB_HEADER_BYTES, 0);
    std::vector<std::pair<size_t, std::string>> names;  // where a name offset goes, and the name
    auto word = [&](uint32_t value) {
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &value, 4);
        return at;
    };
    auto name = [&](const std::string& text) { names.emplace_back(word(0), text); };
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
        const uint32_t offset = uint32_t(out.size());
        std::memcpy(out.data() + at, &offset, 4);
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

void WriteShaders(ChunkBuilder& c, const std::vector<ShaderDescription>& shaders) {
    c.U32(uint32_t(shaders.size()));
    std::vector<uint32_t> entrySlots;
    for (size_t i = 0; i < shaders.size(); ++i) entrySlots.push_back(c.Placeholder());
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderDescription& s = shaders[i];
        if (!s.present) continue;
        c.PointAt(entrySlots[i], c.Size());
        c.String(s.name);
        c.U32(uint32_t(s.type) | (s.version ? 0x80000000u : 0u));
        uint32_t records[8];
        for (uint32_t& r : records) r = c.Placeholder();
        c.U32(uint32_t(s.attributes.size()));
        for (const std::string& a : s.attributes) c.String(a);
        uint32_t blockSlots[4] = {};
        const bool withBlocks = s.version && *s.version >= 1;
        if (s.version) {
            c.S32(*s.version);
            if (withBlocks) {
                for (int b = 0; b < 4; ++b) {
                    blockSlots[b] = c.Placeholder();
                    c.U32(uint32_t(s.blocks[size_t(b)].size()));
                }
            }
        }
        // Records start on a word so their tables read aligned.
        auto place = [&c](uint32_t slot, const std::vector<uint8_t>& bytes) {
            if (bytes.empty()) return;
            c.PadTo((c.Size() + 3) & ~3u);
            c.PointAt(slot, c.Size());
            c.Bytes(bytes.data(), bytes.size());
        };
        place(records[6], s.vertex);
        place(records[7], s.pixel);
        if (withBlocks) {
            for (int b = 0; b < 4; ++b) place(blockSlots[b], s.blocks[size_t(b)]);
        }
    }
}

}  // namespace databuild
