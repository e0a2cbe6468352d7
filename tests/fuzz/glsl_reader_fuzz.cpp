// Fuzz target for the GLSL stage reader: the input is a stage's text, which
// may include itself and two small files; it is expanded and read as both
// stages and as a program. Whatever is accepted must have tables that fit
// the runner's limits and record that the runner's reader takes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/gfx/shader_blob.h"
#include "tools/databuild/databuild_glsl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const databuild::GlslFileReader read = [&](const std::string& name, std::string* out) {
        if (name == "self.glsl") *out = text;
        else if (name == "a.glsl") *out = "uniform float u_a;\n#include \"b.glsl\"\n";
        else if (name == "b.glsl") *out = "uniform vec4 u_b[2];\n#include \"a.glsl\"\n";
        else return false;
        return true;
    };
    databuild::GlslSource source;
    std::vector<std::string> errors;
    if (!databuild::ExpandGlsl("fuzz.fsh", text, read, "", &source, &errors)) {
        if (errors.empty()) std::abort();
        return 0;
    }
    if (source.lines.size() > 2 * (size + 8)) std::abort();  // each file at most once
    databuild::GlslProgram program;
    errors.clear();
    if (!databuild::MakeGlslProgram("fuzz", source, source, &program, &errors)) {
        if (errors.empty()) std::abort();
        return 0;
    }
    for (const std::vector<uint8_t>* record : {&program.description.vertex, &program.description.pixel}) {
        ShaderBlob blob;
        if (!ShaderBlob_Parse(record->data(), record->size(), &blob, nullptr)) std::abort();
        for (const GfxShaderVariableInfo& v : blob.reflection.variables) {
            if (uint64_t(v.offset) + v.size > blob.reflection.constantBuffers[0].size) std::abort();
        }
        if (blob.reflection.constantBuffers[0].size > 65536) std::abort();
    }
    return 0;
}
