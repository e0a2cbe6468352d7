// The shader stage records and the SHDR chunk.
#include "tools/databuild/databuild_shaders.h"

#include <cstring>
#include <utility>

#include "runner/gfx/shader_blob.h"
#include "tools/databuild/databuild.h"

namespace databuild {

// Builds the record front to back in one growing buffer. Table offsets are known when each table
// starts, but name offsets are not, so those words are written as 0 and patched at the end.
// Offsets count from the start of the record, and an empty table gets offset 0. With a 13-word
// header, one constant buffer, one variable and three inputs, the tables start at 52, 72 and 104
// and the code at 164.
std::vector<uint8_t> ShaderRecord(const GfxShaderReflection& r, const std::string& code) {
    std::vector<uint8_t> out(SHADER_BLOB_HEADER_BYTES, 0);
    std::vector<std::pair<size_t, std::string>> names;  // where a name offset goes, and the name
    // Appends one word and returns its position. Positions are kept rather than pointers because
    // the buffer may move as it grows.
    auto word = [&](uint32_t value) {
        const size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &value, 4);
        return at;
    };
    auto name = [&](const std::string& text) { names.emplace_back(word(0), text); };
    // The index counts words, not bytes, and the header space must already exist in the buffer.
    auto header = [&](int index, uint32_t value) { std::memcpy(out.data() + index * 4, &value, 4); };

    header(SHADER_BLOB_FIRST_WORD, 0x44584243);
    header(SHADER_BLOB_CBUFFER_COUNT, uint32_t(r.constantBuffers.size()));
    header(SHADER_BLOB_CBUFFER_OFFSET, r.constantBuffers.empty() ? 0 : uint32_t(out.size()));
    // An entry is five words, the name offset first. The zero words hold places in the layout and
    // must stay, or later fields would shift.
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
        // With the name offset this makes eight words an entry, in exactly this order.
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
    // The code goes in without a terminator, so its end is known only from the size in the header.
    out.insert(out.end(), code.begin(), code.end());
    // Names go last because their lengths vary and nothing after them needs aligning. Each is
    // zero-terminated, and a name used twice is stored twice.
    for (const auto& [at, text] : names) {
        const uint32_t offset = uint32_t(out.size());
        std::memcpy(out.data() + at, &offset, 4);
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

namespace {

// Attribute locations are 0, 1 and 3, with 2 left unused. The names must agree with the attribute
// list and the matrix variable that SdfShader describes.
const char* const kSdfVertex = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 3) in vec2 in_TextureCoord;
uniform mat4 vn_Matrices[5];
out vec4 v_colour;
out vec2 v_texcoord;
void main() {
    gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0);
    v_colour = in_Colour;
    v_texcoord = in_TextureCoord;
}
)";

// The field's alpha is 0.5 on the edge and grows inward; w is half the
// change of the field across one screen pixel, so edges stay one pixel
// wide at any scale.
const char* const kSdfPixelHead = R"(#version 330 core
uniform sampler2D vn_BaseTexture;
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 o_colour;
float Field() { return texture(vn_BaseTexture, v_texcoord).a; }
)";

// Has no #version line because SdfShader puts kSdfPixelHead in front, and GLSL wants that
// directive first. As an example, a w of 0.1 ramps coverage from 0 at a field value of 0.4 to 1 at
// 0.6, passing 0.5 on the edge.
const char* const kSdfPixel = R"(uniform vec2 vn_SDF_Dist_UV;
void main() {
    float w = 0.5 * length(fwidth(v_texcoord) * vn_SDF_Dist_UV);
    float a = smoothstep(0.5 - w, 0.5 + w, Field());
    o_colour = vec4(v_colour.rgb, v_colour.a * a);
}
)";

const char* const kSdfEffectPixel = R"(uniform vec2 vn_SDF_Dist_UV;
uniform float vn_SDF_DrawGlow;
uniform vec2 vn_SDF_Glow_MinMax;
uniform vec4 vn_SDF_Glow_Col;
uniform float vn_SDF_DrawOutline;
uniform float vn_SDF_Outline_Thresh;
uniform vec4 vn_SDF_Outline_Col;
uniform float vn_SDF_Core_Thresh;
uniform vec4 vn_SDF_Core_Col;
// A layer of colour c and coverage k over what lies below.
vec4 Over(vec4 below, vec4 c, float k) {
    float a = c.a * k;
    float out_a = a + below.a * (1.0 - a);
    vec3 rgb = out_a > 0.0 ? (c.rgb * a + below.rgb * below.a * (1.0 - a)) / out_a : vec3(0.0);
    return vec4(rgb, out_a);
}
void main() {
    float d = Field();
    float w = 0.5 * length(fwidth(v_texcoord) * vn_SDF_Dist_UV);
    vec4 colour = vec4(0.0);
    if (vn_SDF_DrawGlow > 0.5) {
        float high = max(vn_SDF_Glow_MinMax.y, vn_SDF_Glow_MinMax.x + 0.0001);
        colour = Over(colour, vn_SDF_Glow_Col, smoothstep(vn_SDF_Glow_MinMax.x, high, d));
    }
    if (vn_SDF_DrawOutline > 0.5) {
        colour = Over(colour, vn_SDF_Outline_Col, smoothstep(vn_SDF_Outline_Thresh - w, vn_SDF_Outline_Thresh + w, d));
    }
    colour = Over(colour, vn_SDF_Core_Col, smoothstep(vn_SDF_Core_Thresh - w, vn_SDF_Core_Thresh + w, d));
    o_colour = colour * v_colour;
}
)";

// A single ramp between two field values, so its softness follows the given range and not the
// screen scale as in the other two shaders.
const char* const kSdfBlurPixel = R"(uniform vec2 vn_SDF_Blur_MinMax;
uniform vec4 vn_SDF_Blur_Col;
void main() {
    float high = max(vn_SDF_Blur_MinMax.y, vn_SDF_Blur_MinMax.x + 0.0001);
    float a = smoothstep(vn_SDF_Blur_MinMax.x, high, Field());
    o_colour = vec4(vn_SDF_Blur_Col.rgb, vn_SDF_Blur_Col.a * a) * v_colour;
}
)";

// Describes by hand what the GLSL above declares, so a uniform changed in a shader string must be
// changed in its list too. The vertex side is the same for each shader: five 4 by 4 float matrices
// of 64 bytes make the 320.
ShaderDescription SdfShader(const char* name, const char* pixel, std::vector<GfxShaderVariableInfo> uniforms) {
    const uint32_t kMatrix = uint32_t(GfxShaderVarType::Matrix);
    GfxShaderReflection v;
    v.constantBuffers = {{"Matrices", 0, 320}};
    v.variables = {{"vn_Matrices", 0, 0, 320, kMatrix, 4, 4, 5}};
    v.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    GfxShaderReflection p;
    // Takes the last uniform's slot as the end of the buffer, so the list must be in ascending
    // offset order. The effect shader ends at slot 8, giving 128 + 16 = 144 bytes. This has to be
    // read before the list is moved from below.
    const uint32_t size = uniforms.empty() ? 16 : uniforms.back().offset + 16;
    p.constantBuffers = {{"SdfGlobals", 0, size}};
    p.variables = std::move(uniforms);
    p.samplers = {{"vn_BaseTexture", 0}};
    ShaderDescription d;
    d.name = name;
    d.vertex = ShaderRecord(v, kSdfVertex);
    d.pixel = ShaderRecord(p, std::string(kSdfPixelHead) + pixel);
    d.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return d;
}

// A float vector of n components at a 16-byte slot.
GfxShaderVariableInfo Vec(const char* name, uint32_t slot, uint32_t n) {
    // Slot 2 with two components gives offset 32 and size 8. One vector per slot means no vector
    // crosses a 16-byte boundary; the final 0 marks it as not an array.
    return {name, 0, slot * 16, n * 4, uint32_t(GfxShaderVarType::Float), n, 1, 0};
}

}  // namespace

const char* EngineVertexGlsl() { return kSdfVertex; }

std::vector<ShaderDescription> EngineSdfShaders() {
    return {
        SdfShader("__zq_sdf_shader", kSdfPixel, {Vec("vn_SDF_Dist_UV", 0, 2)}),
        SdfShader("__zq_sdf_effect_shader", kSdfEffectPixel,
                  {Vec("vn_SDF_Dist_UV", 0, 2), Vec("vn_SDF_DrawGlow", 1, 1), Vec("vn_SDF_Glow_MinMax", 2, 2),
                   Vec("vn_SDF_Glow_Col", 3, 4), Vec("vn_SDF_DrawOutline", 4, 1), Vec("vn_SDF_Outline_Thresh", 5, 1),
                   Vec("vn_SDF_Outline_Col", 6, 4), Vec("vn_SDF_Core_Thresh", 7, 1), Vec("vn_SDF_Core_Col", 8, 4)}),
        SdfShader("__zq_sdf_blur_shader", kSdfBlurPixel,
                  {Vec("vn_SDF_Blur_MinMax", 0, 2), Vec("vn_SDF_Blur_Col", 1, 4)}),
    };
}

// Works in two passes like an index: slots for all entries first, then each entry with its own
// data right behind it. An absent shader keeps its slot, so the positions of later shaders do not
// change.
void WriteShaders(ChunkBuilder& c, const std::vector<ShaderDescription>& shaders) {
    c.U32(uint32_t(shaders.size()));
    std::vector<uint32_t> entrySlots;
    for (size_t i = 0; i < shaders.size(); ++i) entrySlots.push_back(c.Placeholder());
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderDescription& s = shaders[i];
        if (!s.present) continue;
        c.PointAt(entrySlots[i], c.Size());
        c.String(s.name);
        // Bit 31 announces the version word that comes after the attribute names, so the flag and
        // that word must be written under the same condition.
        c.U32(uint32_t(s.type) | (s.version ? 0x80000000u : 0u));
        uint32_t records[8];
        // Only the seventh and eighth of these are ever filled; the first six stay 0.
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
                    // The size is written even for an empty block, whose offset then stays 0. A
                    // version below 1 is written without this table.
                    c.U32(uint32_t(s.blocks[size_t(b)].size()));
                }
            }
        }
        // Records start on a word so their tables read aligned.
        auto place = [&c](uint32_t slot, const std::vector<uint8_t>& bytes) {
            if (bytes.empty()) return;
            // Rounds up to the next multiple of 4, so 13 becomes 16 and 16 stays. PointAt comes
            // after the padding so that the offset names the first data byte.
            c.PadTo((c.Size() + 3) & ~3u);
            c.PointAt(slot, c.Size());
            c.Bytes(bytes.data(), bytes.size());
        };
        // Data may be placed only now, once the entry's fixed part is complete, because bytes put
        // in earlier would split it.
        place(records[6], s.vertex);
        place(records[7], s.pixel);
        if (withBlocks) {
            for (int b = 0; b < 4; ++b) place(blockSlots[b], s.blocks[size_t(b)]);
        }
    }
}

}  // namespace databuild
