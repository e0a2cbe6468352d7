// Input layouts: which vertex bytes feed which vertex-shader input, made per
// shader and format and cached, a refusal included.
#include <utility>

#include "runner/core/log.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/vertex_format.h"

namespace {

// Besides describing the fixed tables, this carries an element found in a built format, so
// ElementForInput fills the description in one place for both kinds.
struct FixedElement {
    int32_t usage;
    GfxFormat format;
    uint32_t offset;
};

// The elements of the fixed formats, by usage.
constexpr FixedElement kFormat16[] = {
    {VERTEX_USAGE_POSITION, GfxFormat::R32G32B32_FLOAT, 0},
    {VERTEX_USAGE_COLOUR, GfxFormat::R8G8B8A8_UNORM, 12},
};
// The offsets must agree with VertexTexColourPos: texture coordinates at 0, colour at 8, position
// at 12. The order of the rows does not matter, because the search is by usage.
constexpr FixedElement kFormat24[] = {
    {VERTEX_USAGE_POSITION, GfxFormat::R32G32B32_FLOAT, 12},
    {VERTEX_USAGE_COLOUR, GfxFormat::R8G8B8A8_UNORM, 8},
    {VERTEX_USAGE_TEXCOORD, GfxFormat::R32G32_FLOAT, 0},
};
// The last element starts at 28 and takes 8 bytes, which gives the stride of 36.
constexpr FixedElement kFormat36[] = {
    {VERTEX_USAGE_POSITION, GfxFormat::R32G32B32_FLOAT, 0},
    {VERTEX_USAGE_NORMAL, GfxFormat::R32G32B32_FLOAT, 12},
    {VERTEX_USAGE_COLOUR, GfxFormat::R8G8B8A8_UNORM, 24},
    {VERTEX_USAGE_TEXCOORD, GfxFormat::R32G32_FLOAT, 28},
};

// The array reference lets N follow each table's length. On a miss, out is left as it was.
template <size_t N>
bool FindFixed(const FixedElement (&table)[N], int32_t usage, FixedElement* out) {
    for (const FixedElement& element : table) {
        if (element.usage == usage) {
            *out = element;
            return true;
        }
    }
    return false;
}

// The element of a format that feeds one shader input; false when none does.
bool ElementForInput(int32_t formatId, const ShaderInputSlot& input, GfxInputElementDesc* out) {
    FixedElement fixed{};
    bool found = false;
    switch (formatId) {
        // Fixed formats are matched by usage without regard to the semantic index, so inputs
        // TEXCOORD0 and TEXCOORD1 both read the one texture coordinate of format 24.
        case VERTEX_FORMAT_POS_COLOUR: found = FindFixed(kFormat16, input.usage, &fixed); break;
        case VERTEX_FORMAT_TEX_COLOUR_POS: found = FindFixed(kFormat24, input.usage, &fixed); break;
        case VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX: found = FindFixed(kFormat36, input.usage, &fixed); break;
        default: {
            if ((formatId & VERTEX_FORMAT_CUSTOM_BIT) == 0) return false;
            const VertexFormat* format = VertexFormat_Find(formatId);
            if (format == nullptr) return false;
            for (const VertexInputElement& element : format->inputElements) {
                // A built format must match the index too: its second TEXCOORD element feeds
                // TEXCOORD1, and TEXCOORD2 finds nothing.
                if (element.usage == input.usage && element.semanticIndex == input.index) {
                    fixed = FixedElement{element.usage, element.format, element.offset};
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found) return false;
    *out = GfxInputElementDesc{};
    out->semanticName = VertexUsage_SemanticName(fixed.usage);
    // The index is the shader's own, so that the description names the input it is meant to feed.
    out->semanticIndex = input.index;
    out->format = fixed.format;
    out->alignedByteOffset = fixed.offset;
    return true;
}

}  // namespace

std::vector<ShaderInputSlot> ShaderInput_FromReflection(const GfxShaderReflection& reflection) {
    std::vector<ShaderInputSlot> inputs;
    inputs.reserve(reflection.inputs.size());
    for (const GfxShaderInputInfo& input : reflection.inputs) {
        // Semantics missing from the usage table arrive here as TEXCOORD with their index kept,
        // and are matched as such afterwards.
        inputs.push_back(ShaderInputSlot{VertexUsage_FromSemantic(input.semantic.c_str()), input.index});
    }
    return inputs;
}

void InputLayoutCache::Clear() {
    entries.clear();
    lastUsed = -1;
}

// Tries the entry used last, then the others, then builds a new one. The cache owns the result, so
// callers must not keep the pointer past Clear. Entries are keyed by format id alone, so a cache
// serves one shader and has to be cleared before ids are numbered afresh.
GfxInputLayout* Shader_GetInputLayout(int32_t formatId, InputLayoutCache* cache,
                                      const std::vector<ShaderInputSlot>& inputs,
                                      const GfxVertexShader* shader) {
    const int count = static_cast<int>(cache->entries.size());
    if (cache->lastUsed >= 0 && cache->lastUsed < count &&
        cache->entries[cache->lastUsed].formatId == formatId) {
        // This may be null: a remembered failure is answered like any other hit.
        return cache->entries[cache->lastUsed].layout.get();
    }
    for (int i = 0; i < count; ++i) {
        if (cache->entries[i].formatId == formatId) {
            cache->lastUsed = i;
            return cache->entries[i].layout.get();
        }
    }

    std::vector<GfxInputElementDesc> descriptions;
    descriptions.reserve(inputs.size());
    for (const ShaderInputSlot& input : inputs) {
        GfxInputElementDesc description;
        // Inputs the format cannot feed are dropped here, and the device decides whether the rest
        // will do. A shader with POSITION, NORMAL and TEXCOORD sends two descriptions for format
        // 24.
        if (ElementForInput(formatId, input, &description)) descriptions.push_back(description);
    }

    InputLayoutCache::Entry entry;
    entry.formatId = formatId;
    // With no descriptions, device or shader, a null layout is cached without a log line. It stays
    // until Clear, which is why the device has to exist before the first request.
    if (!descriptions.empty() && g_pDevice != nullptr && shader != nullptr) {
        GfxResult result = g_pDevice->CreateInputLayout(
            descriptions.data(), static_cast<uint32_t>(descriptions.size()), shader, &entry.layout);
        if (GfxFailed(result)) {
            entry.layout.reset();
            Core_OutputPrintf(
                "Could not generate input layout (is there a mismatch between your shader and vertex "
                "format?)\n");
        }
    }
    // Storing the entry even when its layout is null is what keeps a refusal from being retried
    // and logged at each draw.
    cache->entries.push_back(std::move(entry));
    cache->lastUsed = static_cast<int>(cache->entries.size()) - 1;
    return cache->entries.back().layout.get();
}
