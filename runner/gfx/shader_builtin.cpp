// The four built-in shader pairs that draw when no game shader is applied:
// lit and unlit pairs for position-normal-colour-texture vertices, an
// untextured pair for position-colour vertices and a textured pair for
// position-colour-texture vertices. All transform by world-view-projection,
// take vertex fog from the view-space depth and apply it and the alpha test
// in the pixel stage; each pair also has a plain pixel stage for draws with
// both off. Matrices arrive as the runner's row-major bytes, so
// `M * v` in GLSL is the runner's v x M.
#include <string>

#include "runner/gfx/gfx_globals.h"

namespace {

// Assembles GLSL source and matching reflection tables for the fallback shader pairs and hands out
// pointers to them. Each stage is a shared header string followed by a body: the vertex header
// supplies FogFactor, the pixel header supplies Finish, and v_colour, v_texcoord and v_fog carry
// values between the two. The reflection functions describe the same uniforms by buffer, byte
// offset and size, so a change to a uniform has to be made in both places. Pairs joins the strings
// once, on first use, and GR_GetBuiltinShaderCode exposes one element of that static table.
const char* const kVertexHeader = R"(#version 330 core
uniform mat4 worldmat;
uniform mat4 worldviewmat;
uniform mat4 worldviewprojmat;
uniform int vs_lightingenable;
uniform int vs_fogenable;
uniform float vs_fogstart;
uniform float vs_rcpfogrange;
out vec4 v_colour;
out vec2 v_texcoord;
out float v_fog;
float FogFactor(vec3 position) {
    if (vs_fogenable == 0) return 0.0;
    float z = (worldviewmat * vec4(position, 1.0)).z;
    return clamp((z - vs_fogstart) * vs_rcpfogrange, 0.0, 1.0);
}
)";

// The light arrays are interleaved: light i keeps its direction or position and range in element
// 2i and its colour in 2i + 1, so light 3 reads elements 6 and 7. The d > 0.0 test keeps a vertex
// sitting exactly on a point light from dividing by zero. Ambient is added after the product with
// the vertex colour, so the vertex colour does not tint it, and alpha bypasses lighting
// altogether.
const char* const kVertexLit = R"(
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_colour;
layout(location = 2) in vec3 in_normal;
layout(location = 3) in vec2 in_texcoord;
uniform vec4 ambientcol;
uniform vec4 m_dirlights[16];
uniform vec4 m_pointlights[16];
// The light reaching a vertex: directions are used as stored, and a point
// light lights fully inside its range and not at all beyond it.
vec3 Light(vec3 position, vec3 normal) {
    vec3 world = (worldmat * vec4(position, 1.0)).xyz;
    vec3 n = normalize(mat3(worldmat) * normal);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
        sum += max(dot(-n, m_dirlights[2 * i].xyz), 0.0) * m_dirlights[2 * i + 1].rgb;
        vec4 pr = m_pointlights[2 * i];
        vec3 away = world - pr.xyz;
        float d = length(away);
        if (d < pr.w && d > 0.0) sum += max(dot(-n, away / d), 0.0) * m_pointlights[2 * i + 1].rgb;
    }
    return sum;
}
void main() {
    gl_Position = worldviewprojmat * vec4(in_position, 1.0);
    v_colour = in_colour;
    if (vs_lightingenable != 0) {
        vec3 lit = Light(in_position, in_normal) * in_colour.rgb + ambientcol.rgb;
        v_colour = vec4(min(lit, vec3(1.0)), in_colour.a);
    }
    v_texcoord = in_texcoord;
    v_fog = FogFactor(in_position);
}
)";

const char* const kVertexUnlit = R"(
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_colour;
layout(location = 2) in vec3 in_normal;
layout(location = 3) in vec2 in_texcoord;
void main() {
    gl_Position = worldviewprojmat * vec4(in_position, 1.0);
    v_colour = in_colour;
    v_texcoord = in_texcoord;
    v_fog = FogFactor(in_position);
}
)";

// There is no texture coordinate to pass on, but the shared header still declares the output, so
// it is given a defined value.
const char* const kVertexColour = R"(
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_colour;
void main() {
    gl_Position = worldviewprojmat * vec4(in_position, 1.0);
    v_colour = in_colour;
    v_texcoord = vec2(0.0);
    v_fog = FogFactor(in_position);
}
)";

// Location 2 is left unused rather than renumbered, because attribute locations mean the same
// thing in each vertex body: 0 position, 1 colour, 2 normal, 3 texture coordinate.
const char* const kVertexTextured = R"(
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_colour;
layout(location = 3) in vec2 in_texcoord;
void main() {
    gl_Position = worldviewprojmat * vec4(in_position, 1.0);
    v_colour = in_colour;
    v_texcoord = in_texcoord;
    v_fog = FogFactor(in_position);
}
)";

// Finish tests alpha before it mixes in fog, and the test drops a pixel whose alpha equals the
// reference as well as those below it. Fog changes rgb and leaves alpha alone. With vs_fogstart
// 100 and vs_rcpfogrange 0.005, a view depth of 200 arrives here as v_fog 0.5, an even mix of
// colour and fog.
const char* const kPixelHeader = R"(#version 330 core
uniform int ps_fogenable;
uniform vec3 ps_fogcol;
uniform int ps_alphatestenable;
uniform float ps_alpharef;
in vec4 v_colour;
in vec2 v_texcoord;
in float v_fog;
out vec4 o_colour;
void Finish(vec4 colour) {
    if (ps_alphatestenable != 0 && colour.a <= ps_alpharef) discard;
    if (ps_fogenable != 0) colour.rgb = mix(colour.rgb, ps_fogcol, v_fog);
    o_colour = colour;
}
)";

const char* const kPixelTextured = R"(
uniform sampler2D simpleTexture;
void main() { Finish(texture(simpleTexture, v_texcoord) * v_colour); }
)";

const char* const kPixelColour = R"(
void main() { Finish(v_colour); }
)";

// The plain stages: Finish with the alpha test and fog off is the colour as
// it stands.
const char* const kPixelTexturedPlain = R"(
uniform sampler2D simpleTexture;
void main() { o_colour = texture(simpleTexture, v_texcoord) * v_colour; }
)";

const char* const kPixelColourPlain = R"(
void main() { o_colour = v_colour; }
)";

constexpr uint32_t kInt = uint32_t(GfxShaderVarType::Int);
constexpr uint32_t kFloat = uint32_t(GfxShaderVarType::Float);
constexpr uint32_t kMatrix = uint32_t(GfxShaderVarType::Matrix);

// The second number of a variable is an index into constantBuffers and the next two are its byte
// offset and size, so three 64-byte matrices fill the 192 bytes of buffer 0 and four 4-byte
// scalars the 16 bytes of buffer 1.
GfxShaderReflection VertexReflection(bool lit, bool normal, bool texcoord) {
    GfxShaderReflection r;
    r.constantBuffers = {{"ModelViewProjectionConstantBuffer", 0, 192}, {"MaterialConstantBuffer", 1, 16}};
    r.variables = {
        {"worldmat", 0, 0, 64, kMatrix, 4, 4, 0},       {"worldviewmat", 0, 64, 64, kMatrix, 4, 4, 0},
        {"worldviewprojmat", 0, 128, 64, kMatrix, 4, 4, 0}, {"vs_lightingenable", 1, 0, 4, kInt, 1, 1, 0},
        {"vs_fogenable", 1, 4, 4, kInt, 1, 1, 0},        {"vs_fogstart", 1, 8, 4, kFloat, 1, 1, 0},
        {"vs_rcpfogrange", 1, 12, 4, kFloat, 1, 1, 0},
    };
    if (lit) {
        // The size is 16 bytes of ambient colour plus two arrays of sixteen 16-byte vectors: 16 +
        // 256 + 256 = 528, which puts m_pointlights at 272.
        r.constantBuffers.push_back({"LightingConstantBuffer", 2, 528});
        r.variables.push_back({"ambientcol", 2, 0, 16, kFloat, 4, 1, 0});
        r.variables.push_back({"m_dirlights", 2, 16, 256, kFloat, 4, 1, 16});
        r.variables.push_back({"m_pointlights", 2, 272, 256, kFloat, 4, 1, 16});
    }
    // The inputs are listed with NORMAL ahead of COLOR, which differs from the attribute locations
    // in the GLSL, where colour is 1 and normal is 2.
    r.inputs.push_back({"POSITION", 0});
    if (normal) r.inputs.push_back({"NORMAL", 0});
    r.inputs.push_back({"COLOR", 0});
    if (texcoord) r.inputs.push_back({"TEXCOORD", 0});
    return r;
}

GfxShaderReflection PixelReflection(bool textured) {
    GfxShaderReflection r;
    // The fog colour occupies bytes 4 to 15, right behind the 4-byte switch, so the alpha test
    // values start on the next 16-byte boundary. They end at byte 24 and the rest of the 32 is
    // padding.
    r.constantBuffers = {{"MaterialConstantBuffer", 0, 32}};
    r.variables = {
        {"ps_fogenable", 0, 0, 4, kInt, 1, 1, 0},
        {"ps_fogcol", 0, 4, 12, kFloat, 3, 1, 0},
        {"ps_alphatestenable", 0, 16, 4, kInt, 1, 1, 0},
        {"ps_alpharef", 0, 20, 4, kFloat, 1, 1, 0},
    };
    if (textured) r.samplers.push_back({"simpleTexture", 0});
    return r;
}

struct BuiltinPair {
    std::string vertexCode;
    std::string pixelCode;
    GfxShaderReflection vertex;
    GfxShaderReflection pixel;
    // No reflection of its own: it is built on the same pixel header and therefore declares the
    // same uniforms as pixelCode.
    std::string plainPixelCode;
};

const BuiltinPair* Pairs() {
    // The order fixes the public numbering: pair 1 is unlit, 2 lit, 3 colour only and 4 textured
    // without a normal. The flags passed to VertexReflection have to agree with the inputs the
    // chosen body declares.
    static const BuiltinPair pairs[4] = {
        {std::string(kVertexHeader) + kVertexUnlit, std::string(kPixelHeader) + kPixelTextured,
         VertexReflection(false, true, true), PixelReflection(true),
         std::string(kPixelHeader) + kPixelTexturedPlain},
        {std::string(kVertexHeader) + kVertexLit, std::string(kPixelHeader) + kPixelTextured,
         VertexReflection(true, true, true), PixelReflection(true),
         std::string(kPixelHeader) + kPixelTexturedPlain},
        {std::string(kVertexHeader) + kVertexColour, std::string(kPixelHeader) + kPixelColour,
         VertexReflection(false, false, false), PixelReflection(false),
         std::string(kPixelHeader) + kPixelColourPlain},
        {std::string(kVertexHeader) + kVertexTextured, std::string(kPixelHeader) + kPixelTextured,
         VertexReflection(false, false, true), PixelReflection(true),
         std::string(kPixelHeader) + kPixelTexturedPlain},
    };
    return pairs;
}

}  // namespace

// Pair numbers start at 1. A number outside 1 to 4 or a null target returns false and writes
// nothing. The pointers filled in refer to the static table, so the caller must neither free them
// nor expect a private copy.
bool GR_GetBuiltinShaderCode(int pair, GfxBuiltinShaderCode* code) {
    if (pair < 1 || pair > 4 || !code) return false;
    const BuiltinPair& p = Pairs()[pair - 1];
    code->vertexCode = p.vertexCode.c_str();
    code->pixelCode = p.pixelCode.c_str();
    code->vertexReflection = &p.vertex;
    code->pixelReflection = &p.pixel;
    code->plainPixelCode = p.plainPixelCode.c_str();
    return true;
}
