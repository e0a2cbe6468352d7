// Shaders in the OpenGL backend: compiling GLSL stages (every vertex stage
// with its epilogue: points to their pixel's centre, and y and z converted when clip
// control is missing), linking and caching one program per (vertex, pixel)
// pair, binding samplers to their registers, and sending constant-buffer
// bytes to the uniforms the reflection names.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/gl/gl_context.h"
#include "runner/core/log.h"

namespace {

// Renames the shader's own main and appends one that runs it, then, while
// the context draws points (vn_point_grid holds the viewport's size, zero
// otherwise), moves each point to the centre of the pixel it covers and,
// without clip control, converts Direct3D clip coordinates (y towards row 0,
// z in 0..1) to OpenGL's.
std::string WithEpilogue(const std::string& source, bool convertClip) {
    // GLSL wants #version ahead of everything else, so the additions go after the first line.
    // Source of a single line comes back unchanged.
    size_t lineEnd = source.find('\n');
    if (lineEnd == std::string::npos) return source;
    std::string out = source.substr(0, lineEnd + 1);
    // The define turns the shader's own main into a plain function that the appended main can
    // call. #line restarts the count, so that lines named in a compile log match the caller's
    // source and not the extended text.
    out += "#define main vn_user_main\n#line 2\n";
    out += source.substr(lineEnd + 1);
    // The #undef lets the appended main be the real entry point. With a grid 640 wide, ndc.x 0
    // gives at.x 320, which becomes 320.5 and goes back as ndc 0.0015625. The added 1/1024 keeps a
    // position that rounding left just below a whole number, such as 319.9995, in pixel 320.
    // Multiplying by w at the end undoes the division, since the hardware divides again.
    out +=
        "\n#undef main\n"
        "uniform vec2 vn_point_grid;\n"
        "void main() {\n"
        "    vn_user_main();\n"
        "    if (vn_point_grid.x > 0.0 && gl_Position.w > 0.0) {\n"
        "        vec2 ndc = gl_Position.xy / gl_Position.w;\n"
        "        vec2 at = vec2(ndc.x + 1.0, 1.0 - ndc.y) * 0.5 * vn_point_grid;\n"
        "        at = floor(at + 1.0 / 1024.0) + 0.5;\n"
        "        ndc = vec2(at.x / vn_point_grid.x * 2.0 - 1.0, 1.0 - at.y / vn_point_grid.y * 2.0);\n"
        "        gl_Position.xy = ndc * gl_Position.w;\n"
        "    }\n";
    // Comes after the point step, which reads y in Direct3D's direction. Depth goes from 0..w to
    // -w..w: with w 2, z 0 becomes -2, z 1 becomes 0 and z 2 stays 2.
    if (convertClip) {
        out +=
            "    gl_Position.y = -gl_Position.y;\n"
            "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    }
    out += "}\n";
    return out;
}

void LogInfo(const char* what, const std::string& text) {
    // The precision cuts the text at 1500 characters, so a long compiler log cannot flood the log
    // file.
    Log_Write(LogLevel::Warning, "gfx", "%s: %.1500s", what, text.c_str());
}

float ReadFloat(const std::vector<uint8_t>& bytes, size_t offset) {
    float value = 0.0f;
    // A read that would pass the buffer's end gives 0. memcpy is used because the bytes carry no
    // promise of float alignment.
    if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

int32_t ReadInt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value = 0;
    if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void PushMatrix(const GfxShaderVariableInfo& v, GLint location, const std::vector<uint8_t>& bytes) {
    // GLSL matrices have 2 to 4 columns and rows, so the reflected counts are forced into that
    // range.
    uint32_t cols = std::clamp<uint32_t>(v.columns, 2, 4);
    uint32_t rows = std::clamp<uint32_t>(v.rows, 2, 4);
    GLsizei count = static_cast<GLsizei>(std::max<uint32_t>(v.elements, 1));
    std::vector<float> values;
    values.reserve(static_cast<size_t>(count) * cols * rows);
    for (GLsizei e = 0; e < count; ++e) {
        for (uint32_t c = 0; c < cols; ++c) {
            for (uint32_t r = 0; r < rows; ++r) {
                // In the buffer each column fills 16 bytes whatever its number of rows, while
                // glUniformMatrix wants the values packed. For a 4x4 array, element 1, column 2,
                // row 3 is read at offset + (4 + 2) * 16 + 12 = offset + 108.
                size_t at = v.offset + (static_cast<size_t>(e) * cols + c) * 16 + r * 4;
                values.push_back(at + 4 <= v.offset + std::max<size_t>(v.size, 4) ? ReadFloat(bytes, at) : 0.0f);
            }
        }
    }
    const float* p = values.data();
    // The key is columns, then rows, in the order of OpenGL's function names: 3 columns of 4 rows
    // give 34 and glUniformMatrix3x4fv. 44 takes the default.
    switch (cols * 10 + rows) {
        case 22: glUniformMatrix2fv(location, count, GL_FALSE, p); break;
        case 23: glUniformMatrix2x3fv(location, count, GL_FALSE, p); break;
        case 24: glUniformMatrix2x4fv(location, count, GL_FALSE, p); break;
        case 32: glUniformMatrix3x2fv(location, count, GL_FALSE, p); break;
        case 33: glUniformMatrix3fv(location, count, GL_FALSE, p); break;
        case 34: glUniformMatrix3x4fv(location, count, GL_FALSE, p); break;
        case 42: glUniformMatrix4x2fv(location, count, GL_FALSE, p); break;
        case 43: glUniformMatrix4x3fv(location, count, GL_FALSE, p); break;
        default: glUniformMatrix4fv(location, count, GL_FALSE, p); break;
    }
}

// Sends one variable. Array elements sit 16 bytes apart; reads past the
// variable's size or the buffer's end give zeros.
void PushUniform(const GfxShaderVariableInfo& v, GLint location, const std::vector<uint8_t>& bytes) {
    if (v.type == static_cast<uint32_t>(GfxShaderVarType::Matrix) || v.rows > 1) {
        PushMatrix(v, location, bytes);
        return;
    }
    uint32_t n = std::clamp<uint32_t>(v.columns, 1, 4);
    GLsizei count = static_cast<GLsizei>(std::max<uint32_t>(v.elements, 1));
    // elements is 0 for a variable that is not an array; count is then 1 and the stride does not
    // matter.
    size_t stride = v.elements > 0 ? 16 : n * 4;
    // The last array element need not be padded to 16 bytes. A three-component array of 2 at
    // offset 32 with size 28 ends at 60; the z of element 1 is at 56 and just fits.
    size_t end = v.offset + std::max<size_t>(v.size, n * 4);
    // Type 0 is sent as floats too.
    bool isFloat = v.type == static_cast<uint32_t>(GfxShaderVarType::Float) || v.type == 0;
    std::vector<float> floats;
    std::vector<int32_t> ints;
    for (GLsizei e = 0; e < count; ++e) {
        for (uint32_t i = 0; i < n; ++i) {
            size_t at = v.offset + e * stride + i * 4;
            bool inside = at + 4 <= end;
            if (isFloat) {
                floats.push_back(inside ? ReadFloat(bytes, at) : 0.0f);
            } else {
                int32_t value = inside ? ReadInt(bytes, at) : 0;
                // Any bit pattern other than 0 counts as true and is sent as 1. Bools then share
                // the signed integer calls below.
                if (v.type == static_cast<uint32_t>(GfxShaderVarType::Bool)) value = value != 0;
                ints.push_back(value);
            }
        }
    }
    if (isFloat) {
        const float* p = floats.data();
        switch (n) {
            case 1: glUniform1fv(location, count, p); break;
            case 2: glUniform2fv(location, count, p); break;
            case 3: glUniform3fv(location, count, p); break;
            default: glUniform4fv(location, count, p); break;
        }
    } else if (v.type == static_cast<uint32_t>(GfxShaderVarType::UInt)) {
        // Only the type of the pointer changes, not the bits. OpenGL refuses the signed calls for
        // unsigned uniforms, so these need their own branch.
        const GLuint* p = reinterpret_cast<const GLuint*>(ints.data());
        switch (n) {
            case 1: glUniform1uiv(location, count, p); break;
            case 2: glUniform2uiv(location, count, p); break;
            case 3: glUniform3uiv(location, count, p); break;
            default: glUniform4uiv(location, count, p); break;
        }
    } else {
        const GLint* p = ints.data();
        switch (n) {
            case 1: glUniform1iv(location, count, p); break;
            case 2: glUniform2iv(location, count, p); break;
            case 3: glUniform3iv(location, count, p); break;
            default: glUniform4iv(location, count, p); break;
        }
    }
}

// The program must be linked and current, because glUniform1i writes to the current program. The
// uniforms keep pointers into the shader's reflection; they stay good because a shader's
// destructor drops the programs that use it.
void CollectStage(GlProgram& program, int stage, const GfxShaderReflection& reflection) {
    std::vector<GlProgram::Buffer>& buffers = program.stages[stage];
    buffers.resize(reflection.constantBuffers.size());
    for (size_t i = 0; i < buffers.size(); ++i) buffers[i].slot = reflection.constantBuffers[i].slot;
    for (const GfxShaderVariableInfo& v : reflection.variables) {
        // buffer is an index into the reflection's constant buffers, not a register; a variable
        // pointing past the list is left out.
        if (v.buffer >= buffers.size()) continue;
        GLint location = glGetUniformLocation(program.name, v.name.c_str());
        // A variable the compiler dropped has no location and needs nothing.
        if (location >= 0) buffers[v.buffer].uniforms.push_back({&v, location});
    }
    for (const GfxShaderSamplerInfo& s : reflection.samplers) {
        GLint location = glGetUniformLocation(program.name, s.name.c_str());
        // Set once here, as a program keeps its uniform values: from then on a sampler reads the
        // texture unit with the number of its register.
        if (location >= 0) glUniform1i(location, static_cast<GLint>(s.slot));
    }
}

}  // namespace

GfxResult Gl_CompileShader(GlCore& core, GLenum stage, const void* code, size_t size,
                           GLuint* shader) {
    *shader = 0;
    if (!code || size == 0) return GFX_E_INVALIDARG;
    const char* text = static_cast<const char*>(code);
    // The text ends at the first zero byte or at size, so code works with or without a terminator.
    std::string source(text, strnlen(text, size));
    size_t start = source.find_first_not_of(" \t\r\n");
    // Turns away anything that does not start as GLSL, such as compiled bytecode, before the
    // driver sees it.
    if (start == std::string::npos || source.compare(start, 8, "#version") != 0) {
        Log_Write(LogLevel::Warning, "gfx", "shader code is not GLSL text");
        return GFX_E_FAIL;
    }
    // Every vertex shader gets the point step; core.epilogue decides only whether y and z are
    // converted as well.
    if (stage == GL_VERTEX_SHADER) source = WithEpilogue(source, core.epilogue);
    GLuint name = glCreateShader(stage);
    const char* sources[1] = {source.c_str()};
    glShaderSource(name, 1, sources, nullptr);
    glCompileShader(name);
    GLint ok = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
        // The driver may report a length of 0, and the string still needs room for one character.
        std::string log(std::max(length, 1), '\0');
        glGetShaderInfoLog(name, length, nullptr, log.data());
        LogInfo(stage == GL_VERTEX_SHADER ? "vertex shader does not compile"
                                          : "pixel shader does not compile",
                log);
        glDeleteShader(name);
        return GFX_E_FAIL;
    }
    *shader = name;
    return GFX_OK;
}

GlProgram* Gl_ProgramFor(GlCore& core, GlVertexShader& vs, GlPixelShader& ps) {
    // Serials and not addresses, since a new shader may be given the address of a deleted one and
    // would then find the wrong program.
    auto key = std::make_pair(vs.serial, ps.serial);
    auto found = core.programs.find(key);
    // A pair that failed before gives null at once, without another link or log line.
    if (found != core.programs.end()) return found->second->linked ? found->second.get() : nullptr;
    auto program = std::make_unique<GlProgram>();
    program->name = glCreateProgram();
    glAttachShader(program->name, vs.name);
    glAttachShader(program->name, ps.name);
    glLinkProgram(program->name);
    GLint ok = GL_FALSE;
    glGetProgramiv(program->name, GL_LINK_STATUS, &ok);
    program->linked = ok == GL_TRUE;
    if (!program->linked) {
        GLint length = 0;
        glGetProgramiv(program->name, GL_INFO_LOG_LENGTH, &length);
        std::string log(std::max(length, 1), '\0');
        glGetProgramInfoLog(program->name, length, nullptr, log.data());
        LogInfo("shader pair does not link", log);
    } else {
        // CollectStage sets sampler units through the current program, so this one has to be made
        // current first.
        glUseProgram(program->name);
        // Stays -1 if the linker dropped the uniform.
        program->pointGridLocation = glGetUniformLocation(program->name, "vn_point_grid");
        CollectStage(*program, 0, vs.reflection_);
        CollectStage(*program, 1, ps.reflection_);
    }
    // The link and the sampler setup changed the current program.
    if (core.context) core.context->InvalidateState();
    // Taken before the move below empties the pointer. The program itself stays at its address in
    // the cache, so the result is good until one of its two shaders is destroyed.
    GlProgram* result = program->linked ? program.get() : nullptr;
    // A failed pair is kept too, so it is reported once.
    core.programs.emplace(key, std::move(program));
    return result;
}

// The program must be current, since the uniform calls write to the current one. buffers has to
// cover slots 0 to 13.
void Gl_PushConstants(GlProgram& program, int stage, GfxBuffer* const* buffers) {
    for (GlProgram::Buffer& b : program.stages[stage]) {
        if (b.slot >= 14) continue;
        auto* buffer = dynamic_cast<GlBuffer*>(buffers[b.slot]);
        // A slot with no constant buffer is passed over, and its uniforms keep the values last
        // sent.
        if (!buffer || !buffer->IsConstant()) continue;
        // Both numbers are needed: a rewrite of the same buffer raises only the version, while
        // another buffer may happen to have the same version. The record is kept per program, as
        // OpenGL keeps uniform values, so returning to a program resends nothing that is
        // unchanged.
        if (b.pushedSerial == buffer->serial && b.pushedVersion == buffer->version) continue;
        for (const GlProgram::Uniform& u : b.uniforms) PushUniform(*u.variable, u.location, buffer->bytes);
        b.pushedSerial = buffer->serial;
        b.pushedVersion = buffer->version;
    }
}
