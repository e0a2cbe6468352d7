// Shader stages from GLSL 330 text: the build-time #include expansion that
// remembers where each line came from, the strict reader of the `uniform`
// and `in` declarations that makes a stage's reflection tables in the
// runner's layout, and a program made of two such stages with the uniforms
// and samplers the check against the code sees.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"
#include "tools/databuild/databuild_shaders.h"

namespace databuild {

// Where a line of an expanded source came from.
struct GlslOrigin {
    std::string file;
    int32_t line = 0;
};

// A stage's text with every #include expanded, one origin per line.
struct GlslSource {
    std::string text;
    std::vector<GlslOrigin> lines;
};

// Reads an included file by its name (relative to the shader folder);
// false when there is none.
using GlslFileReader = std::function<bool(const std::string& name, std::string* text)>;

// Expands the `#include "name"` lines of text (the file file), each file at
// most once per stage (a second include of it adds nothing) and at most 16
// deep. The first line must be "#version 330 core" and no included file may
// have one. Names are plain relative paths: letters, digits and "_-./", no
// ".." part. An included file is named includeFolder + its name in the
// origins and messages. False with each problem as "file:line: text" in
// errors.
bool ExpandGlsl(const std::string& file, const std::string& text, const GlslFileReader& read,
                const std::string& includeFolder, GlslSource* out, std::vector<std::string>* errors);

enum class GlslStage { Vertex, Pixel };

// What a stage declares, read line by line from its expanded text.
struct GlslStageInfo {
    GfxShaderReflection reflection;  // one constant buffer; variables on 16-byte registers
    std::vector<std::string> attributes;  // the vertex stage's `in` names, in order
    std::vector<std::string> uniforms;    // "name:form", forms as the code's uses write them
    std::vector<std::string> samplers;
};

// The strict reader. A line whose first word is `uniform`, `in` or
// `layout(...)` followed by `in` must be one declaration: `uniform T name;`
// or `uniform T name[N];` with T one of float, vec2, vec3, vec4, int, mat4
// (sampler2D without an array), and in the vertex stage
// `layout(location = N) in T name;` with T float or vec2 to vec4 and a
// location the device feeds; the pixel stage's `in` lines are the vertex
// stage's outputs and are only checked for form. Samplers take registers in
// declaration order from firstSampler. False with each refusal as
// "file:line: text".
bool ReflectGlsl(const GlslSource& source, GlslStage stage, uint32_t firstSampler, GlslStageInfo* out,
                 std::vector<std::string>* errors);

// A program of two expanded stages.
struct GlslProgram {
    ShaderDescription description;    // type 0, both records, the attribute names
    std::vector<std::string> uniforms;  // both stages', each name once
    std::vector<std::string> samplers;
};

// Reflects both stages and makes the SHDR entry. Beside each stage's own
// refusals: a name declared in both stages with different forms, and names
// that the runner's lookups would confuse (a uniform equal to another with
// "_" in front, a sampler equal to another with "sampler__" in front, a
// uniform and a sampler of one name).
bool MakeGlslProgram(const std::string& name, const GlslSource& vertex, const GlslSource& pixel, GlslProgram* out,
                     std::vector<std::string>* errors);

}  // namespace databuild
