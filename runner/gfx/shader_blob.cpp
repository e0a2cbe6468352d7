// Reading of a shader stage record. Every read goes through a bounds check
// against the record's size; a record that fails any check is refused whole.
#include "runner/gfx/shader_blob.h"

#include <cstring>

namespace {

// Turns one shader stage record into reflection tables and a code copy, or refuses it with a
// reason. ShaderBlob_Parse reads the 13 header words, checks that each table it uses and the code
// fit, and only then walks the tables entry by entry, fetching words and names through BlobReader.
// Results gather in a local blob that reaches the caller only after the last check.
// ShaderBlob_ErrorText is separate and treats the bytes as plain text.
class BlobReader {
public:
    BlobReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // A word outside the record reads as 0.
    bool Word(size_t offset, uint32_t* value) const {
        *value = 0;
        // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids an
        // overflow in offset + 4. In a 52-byte record offset 48 passes and 49 fails.
        if (offset > size_ || size_ - offset < 4) return false;
        std::memcpy(value, data_ + offset, 4);
        return true;
    }

    // A table of count entries of entrySize bytes at offset must lie inside.
    bool Table(uint32_t offset, uint32_t count, size_t entrySize) const {
        // An empty table is never read, so its offset may be anything.
        if (count == 0) return true;
        if (offset == 0) return false;
        // Computed in 64 bits because a 32-bit count times the entry size could wrap to a small
        // number. Three 20-byte entries at 52 end at 112, so the record needs at least 112 bytes.
        uint64_t end = uint64_t(offset) + uint64_t(count) * entrySize;
        return end <= size_;
    }

    // A NUL-terminated name inside the record; offset 0 is the empty name.
    bool Name(uint32_t offset, std::string* name) const {
        name->clear();
        if (offset == 0) return true;
        if (offset >= size_) return false;
        // The search stops at the record's end, so a name without a terminator is refused instead
        // of being read past it.
        const void* nul = std::memchr(data_ + offset, 0, size_ - offset);
        if (!nul) return false;
        name->assign(reinterpret_cast<const char*>(data_ + offset),
                     static_cast<const uint8_t*>(nul) - (data_ + offset));
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

}  // namespace

bool ShaderBlob_Parse(const uint8_t* data, size_t size, ShaderBlob* out, std::string* why) {
    *out = ShaderBlob{};
    if (!data || size < SHADER_BLOB_HEADER_BYTES) return Fail(why, "record shorter than its header");
    BlobReader r(data, size);
    uint32_t h[SHADER_BLOB_HEADER_WORDS];
    // The results can be ignored: the size check above guarantees all 52 header bytes.
    for (size_t i = 0; i < SHADER_BLOB_HEADER_WORDS; ++i) r.Word(i * 4, &h[i]);

    if (!r.Table(h[SHADER_BLOB_CBUFFER_OFFSET], h[SHADER_BLOB_CBUFFER_COUNT], SHADER_BLOB_CBUFFER_ENTRY))
        return Fail(why, "constant buffer table outside the record");
    if (!r.Table(h[SHADER_BLOB_VARIABLE_OFFSET], h[SHADER_BLOB_VARIABLE_COUNT], SHADER_BLOB_VARIABLE_ENTRY))
        return Fail(why, "variable table outside the record");
    if (!r.Table(h[SHADER_BLOB_SAMPLER_OFFSET], h[SHADER_BLOB_SAMPLER_COUNT], SHADER_BLOB_SAMPLER_ENTRY))
        return Fail(why, "sampler table outside the record");
    if (!r.Table(h[SHADER_BLOB_INPUT_OFFSET], h[SHADER_BLOB_INPUT_COUNT], SHADER_BLOB_INPUT_ENTRY))
        return Fail(why, "input table outside the record");
    // Code is checked as a table of one-byte entries, so a size of 0 passes and leaves the code
    // empty.
    if (!r.Table(h[SHADER_BLOB_CODE_OFFSET], h[SHADER_BLOB_CODE_SIZE], 1))
        return Fail(why, "code outside the record");

    ShaderBlob blob;
    blob.firstWord = h[SHADER_BLOB_FIRST_WORD];
    GfxShaderReflection& refl = blob.reflection;
    // Sized for the widest entry, a variable's 8 words.
    uint32_t w[8];

    // The table check has to come before this: it limits the count to what fits in the record, and
    // so limits the allocation.
    refl.constantBuffers.resize(h[SHADER_BLOB_CBUFFER_COUNT]);
    for (uint32_t i = 0; i < h[SHADER_BLOB_CBUFFER_COUNT]; ++i) {
        // Entry 2 of a table at 52 starts at 52 + 2 * 20 = 92. Name offsets inside entries count
        // from the start of the record, not from the entry.
        size_t at = h[SHADER_BLOB_CBUFFER_OFFSET] + size_t(i) * SHADER_BLOB_CBUFFER_ENTRY;
        for (int k = 0; k < 5; ++k) r.Word(at + k * 4, &w[k]);
        GfxShaderConstantBufferInfo& cb = refl.constantBuffers[i];
        if (!r.Name(w[0], &cb.name)) return Fail(why, "constant buffer name outside the record");
        cb.slot = w[1];
        cb.size = w[4];
    }

    refl.variables.resize(h[SHADER_BLOB_VARIABLE_COUNT]);
    for (uint32_t i = 0; i < h[SHADER_BLOB_VARIABLE_COUNT]; ++i) {
        size_t at = h[SHADER_BLOB_VARIABLE_OFFSET] + size_t(i) * SHADER_BLOB_VARIABLE_ENTRY;
        for (int k = 0; k < 8; ++k) r.Word(at + k * 4, &w[k]);
        GfxShaderVariableInfo& v = refl.variables[i];
        if (!r.Name(w[0], &v.name)) return Fail(why, "variable name outside the record");
        // These numbers describe the constant buffer, not places in the record, and are copied as
        // read.
        v.buffer = w[1];
        v.offset = w[2];
        v.size = w[3];
        v.type = w[4];
        v.columns = w[5];
        v.rows = w[6];
        v.elements = w[7];
    }

    refl.samplers.resize(h[SHADER_BLOB_SAMPLER_COUNT]);
    for (uint32_t i = 0; i < h[SHADER_BLOB_SAMPLER_COUNT]; ++i) {
        size_t at = h[SHADER_BLOB_SAMPLER_OFFSET] + size_t(i) * SHADER_BLOB_SAMPLER_ENTRY;
        // Only the first two words are used, but the step between entries stays the full 12 bytes.
        for (int k = 0; k < 2; ++k) r.Word(at + k * 4, &w[k]);
        GfxShaderSamplerInfo& s = refl.samplers[i];
        if (!r.Name(w[0], &s.name)) return Fail(why, "sampler name outside the record");
        s.slot = w[1];
    }

    refl.inputs.resize(h[SHADER_BLOB_INPUT_COUNT]);
    for (uint32_t i = 0; i < h[SHADER_BLOB_INPUT_COUNT]; ++i) {
        size_t at = h[SHADER_BLOB_INPUT_OFFSET] + size_t(i) * SHADER_BLOB_INPUT_ENTRY;
        for (int k = 0; k < 2; ++k) r.Word(at + k * 4, &w[k]);
        GfxShaderInputInfo& in = refl.inputs[i];
        if (!r.Name(w[0], &in.semantic)) return Fail(why, "input name outside the record");
        in.index = w[1];
    }

    if (h[SHADER_BLOB_CODE_SIZE] > 0) {
        const uint8_t* code = data + h[SHADER_BLOB_CODE_OFFSET];
        blob.code.assign(code, code + h[SHADER_BLOB_CODE_SIZE]);
    }
    *out = std::move(blob);
    return true;
}

std::string ShaderBlob_ErrorText(const uint8_t* data, size_t size) {
    if (!data || size == 0) return {};
    const void* nul = std::memchr(data, 0, size);
    // Without a NUL the whole record is the text; the explicit length keeps the string from
    // running past it.
    size_t length = nul ? static_cast<const uint8_t*>(nul) - data : size;
    return std::string(reinterpret_cast<const char*>(data), length);
}
