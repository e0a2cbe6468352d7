// GLSL stages: include expansion, the declaration reader and the program.
#include "tools/databuild/databuild_glsl.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/gfx/gfx_device.h"

namespace databuild {

namespace {

// The stage's own file is depth 0 and counts as one of the 16, so includes can reach depth 15.
constexpr int kMaxIncludeDepth = 16;
// A constant buffer the runner accepts, and the longest array we write.
constexpr uint32_t kMaxBufferBytes = 65536;
constexpr uint32_t kMaxArray = 4096;

// Also strips a carriage return, so lines of a file with CRLF endings compare equal to plain ones.
// A blank line gives an empty string.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string At(const GlslOrigin& origin) { return origin.file + ":" + std::to_string(origin.line); }

// Checks the characters first, then the parts between slashes, which may not be empty, "." or
// "..".
bool SafeName(const std::string& name) {
    if (name.empty() || name.front() == '/') return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.' && c != '/') return false;
    }
    size_t start = 0;
    // The test is <= so that the empty part after a trailing slash is seen: "a/" has size 2 and is
    // refused when start is 2.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// Copies a stage line by line and recurses where an #include stands. out->text and out->lines grow
// together, one origin for each line written, and ReflectGlsl relies on that to name the right
// file and line. A bad line is reported and dropped but the walk goes on, so one run can report
// several errors.
struct Expander {
    const GlslFileReader& read;
    const std::string& folder;
    GlslSource* out;
    std::vector<std::string>* errors;
    // Names as the #include lines spell them, shared by the whole expansion: a file comes in at
    // its first mention only.
    std::set<std::string> seen;
    bool ok = true;

    void Fail(const std::string& file, int32_t line, const std::string& text) {
        if (errors) errors->push_back(file + ":" + std::to_string(line) + ": " + text);
        ok = false;
    }

    void Add(const std::string& file, const std::string& text, int depth) {
        int32_t line = 0;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            const std::string raw = text.substr(at, end - at);
            at = end + 1;
            ++line;
            const std::string trimmed = Trim(raw);
            // The first line of the stage's own file passes, since ExpandGlsl has already checked
            // it. Anywhere else the directive would land in the middle of the expanded text, where
            // GLSL does not allow it.
            if (trimmed.compare(0, 8, "#version") == 0 && (depth > 0 || line > 1)) {
                Fail(file, line, "#version belongs on the first line of a stage's own file only");
                continue;
            }
            if (trimmed.compare(0, 8, "#include") != 0) {
                out->text += raw;
                out->text += '\n';
                out->lines.push_back({file, line});
                continue;
            }
            const std::string rest = Trim(trimmed.substr(8));
            if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
                Fail(file, line, "#include takes one name in double quotes");
                continue;
            }
            const std::string name = rest.substr(1, rest.size() - 2);
            if (!SafeName(name)) {
                Fail(file, line, "#include \"" + name + "\": a name is a relative path without \"..\"");
                continue;
            }
            if (depth + 1 >= kMaxIncludeDepth) {
                Fail(file, line, "#include \"" + name + "\" nests deeper than 16 files");
                continue;
            }
            // The name is entered before the file is read, so files that include each other stop
            // at the second mention, and a missing file is reported once.
            if (!seen.insert(name).second) continue;
            std::string included;
            if (!read(name, &included)) {
                Fail(file, line, "#include \"" + name + "\": no such file");
                continue;
            }
            // The reader was given the bare name; the folder is joined on here for the origins, so
            // messages show where the included file lies.
            Add(folder + name, included, depth + 1);
        }
    }
};

}  // namespace

// Tests the first line before anything is expanded; without a newline the whole text is that line.
// After a false return, out may still hold the lines that were accepted.
bool ExpandGlsl(const std::string& file, const std::string& text, const GlslFileReader& read,
                const std::string& includeFolder, GlslSource* out, std::vector<std::string>* errors) {
    *out = GlslSource();
    const size_t firstEnd = text.find('\n');
    if (Trim(text.substr(0, firstEnd)) != "#version 330 core") {
        if (errors) errors->push_back(file + ":1: a stage starts with \"#version 330 core\"");
        return false;
    }
    Expander expander{read, includeFolder, out, errors, {}};
    expander.Add(file, text, 0);
    return expander.ok;
}

namespace {

// The form of a declared type: components, rows and the variable type.
struct TypeInfo {
    // For vectors, columns holds the component count and rows is 1, so vec3 is 3 by 1.
    const char* name;
    uint32_t columns, rows;
    GfxShaderVarType type;
};
// The value types a uniform may have. sampler2D is not among them: ReflectGlsl deals with samplers
// by name before it treats an unknown type as an error.
constexpr TypeInfo kTypes[] = {
    {"float", 1, 1, GfxShaderVarType::Float}, {"vec2", 2, 1, GfxShaderVarType::Float},
    {"vec3", 3, 1, GfxShaderVarType::Float},  {"vec4", 4, 1, GfxShaderVarType::Float},
    {"int", 1, 1, GfxShaderVarType::Int},     {"mat4", 4, 4, GfxShaderVarType::Matrix},
};

const TypeInfo* FindType(const std::string& name) {
    for (const TypeInfo& t : kTypes) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

// A cursor over one line with comments removed.
struct Line {
    std::string text;
    size_t at = 0;

    void Space() {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    }
    // Gives an empty string when the next character cannot be part of a word, and then moves past
    // blanks only. Callers find malformed lines by that empty result.
    std::string Word() {
        Space();
        const size_t start = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
        return text.substr(start, at - start);
    }
    bool Take(char c) {
        Space();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // A decimal count below 100000, or -1.
    int64_t Number() {
        // Five digits at most keep stoll within range. A sign, a hexadecimal number or a
        // constant's name gives -1, so sizes and locations have to be plain numbers.
        const std::string word = Word();
        if (word.empty() || word.size() > 5) return -1;
        for (char c : word) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        }
        return std::stoll(word);
    }
    bool AtEnd() {
        Space();
        return at == text.size();
    }
};

// Refuses the gl_ prefix, which GLSL reserves for its own names.
bool Identifier(const std::string& word) {
    return !word.empty() && !std::isdigit(static_cast<unsigned char>(word[0])) && word.compare(0, 3, "gl_") != 0;
}

// The semantic and index the device feeds at a location, if any.
bool SemanticAt(int64_t location, GfxShaderInputInfo* out) {
    static const char* const kSemantics[] = {"POSITION", "COLOR", "NORMAL", "TEXCOORD", "TANGENT",
                                             "BINORMAL", "BLENDWEIGHT", "BLENDINDICES"};
    // Inverts the device's own mapping by trying 64 combinations, so no second table of locations
    // has to be kept in step with it. The first match wins.
    for (const char* semantic : kSemantics) {
        for (uint32_t index = 0; index < 8; ++index) {
            if (Gfx_SemanticLocation(semantic, index) == location) {
                *out = {semantic, index};
                return true;
            }
        }
    }
    return false;
}

// The text that stands for a type in "name:form" and that MakeGlslProgram compares between stages.
// A vec3 gives "3", vec3[4] gives "[12]" (its floats in total), int[2] gives "i[2]" and mat4[2]
// gives "mat4[2]".
std::string FormOf(const TypeInfo& type, int64_t count) {
    if (type.type == GfxShaderVarType::Matrix) return count > 0 ? "mat4[" + std::to_string(count) + "]" : "mat4";
    if (type.type == GfxShaderVarType::Int) return count > 0 ? "i[" + std::to_string(count) + "]" : "i";
    if (count > 0) return "[" + std::to_string(int64_t(type.columns) * count) + "]";
    return std::to_string(type.columns);
}

// Removes comments from each line; a block comment may span lines.
std::vector<std::string> WithoutComments(const std::string& text) {
    // A newline starts a new entry even inside a block comment, so entry n still belongs to source
    // line n, as ReflectGlsl needs.
    std::vector<std::string> lines(1);
    bool block = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\n') {
            lines.emplace_back();
        } else if (block) {
            if (c == '*' && next == '/') block = false, ++i;
        } else if (c == '/' && next == '*') {
            block = true;
            lines.back() += ' ';
            ++i;
        } else if (c == '/' && next == '/') {
            while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

}  // namespace

// Reads declarations one line at a time, so each must be complete on its line; lines that start
// with anything but layout, a qualifier, uniform or in are passed over. An error skips its line
// and the loop carries on. firstSampler is the slot of this stage's first sampler.
bool ReflectGlsl(const GlslSource& source, GlslStage stage, uint32_t firstSampler, GlslStageInfo* out,
                 std::vector<std::string>* errors) {
    *out = GlslStageInfo();
    bool ok = true;
    uint32_t bytes = 0;  // the buffer so far, on 16-byte registers
    std::set<int64_t> locations;
    std::set<std::string> names;  // the stage's uniforms and samplers
    const std::vector<std::string> lines = WithoutComments(source.text);
    // The expanded text ends with a newline, so splitting it gives one empty entry more than there
    // are origins; the second bound stops before it.
    for (size_t n = 0; n < lines.size() && n < source.lines.size(); ++n) {
        const std::string where = At(source.lines[n]);
        const auto fail = [&](const std::string& text) {
            if (errors) errors->push_back(where + ": " + text);
            ok = false;
        };
        Line line{lines[n]};
        std::string first = line.Word();
        int64_t location = -1;
        if (first == "layout") {
            const size_t after = line.at;
            // The calls move the cursor in turn and stop at the first mismatch, so their order is
            // the grammar: for layout(location = 3), location becomes 3.
            if (!line.Take('(') || line.Word() != "location" || !line.Take('=') ||
                (location = line.Number()) < 0 || !line.Take(')')) {
                line.at = after;
                // Other layouts (outputs and the like) are not declarations we read.
                if (line.text.find(" in ") != std::string::npos) fail("an input's layout is layout(location = N)");
                continue;
            }
            first = line.Word();
            if (first != "in") continue;  // a located output
        }
        if (first == "flat" || first == "smooth" || first == "noperspective") {
            // A qualified output, such as flat out, is not read here.
            if (line.Word() != "in") continue;
            if (stage == GlslStage::Vertex) {
                fail("a vertex input takes no interpolation qualifier");
                continue;
            }
            first = "in";
        }
        if (first != "uniform" && first != "in") continue;
        const std::string typeName = line.Word();
        const TypeInfo* type = FindType(typeName);
        const bool sampler = first == "uniform" && typeName == "sampler2D";
        const std::string name = line.Word();
        // 0 means no brackets were given, which differs from [1]: the count is passed on as
        // elements and decides the form text.
        int64_t count = 0;
        if (line.Take('[')) {
            count = line.Number();
            if (count < 1 || uint64_t(count) > kMaxArray || !line.Take(']')) {
                fail("an array size is a number from 1 to " + std::to_string(kMaxArray));
                continue;
            }
        }
        // A uniform block ends up here: in "uniform Block {" the brace cannot start a name, so the
        // name is empty.
        if (!Identifier(name)) {
            fail("a declaration is `" + first + " <type> <name>;`");
            continue;
        }
        // Initialisers and lists of names stop here, because after "uniform float a" the next
        // character is "=" or ",". So does a precision word, which would be taken for the type and
        // the type for the name.
        if (!line.Take(';')) {
            fail("a declaration is `" + first + " <type> <name>;`, or `<name>[N];`");
            continue;
        }
        if (!line.AtEnd()) {
            fail("one declaration per line");
            continue;
        }
        if (first == "in" && stage == GlslStage::Pixel) continue;  // the vertex stage's outputs
        // Uniforms and samplers share this set, so a sampler cannot repeat a uniform's name within
        // a stage.
        if (first == "uniform" && !names.insert(name).second) {
            fail(name + " is declared twice");
            continue;
        }
        if (first == "in") {
            // Still -1 when the line had no layout; the next check needs a real number to look up.
            if (location < 0) {
                fail("input " + name + " needs layout(location = N)");
                continue;
            }
            GfxShaderInputInfo input;
            if (!SemanticAt(location, &input)) {
                fail("input " + name + " at location " + std::to_string(location) +
                     " would never be fed: the device feeds no attribute there");
                continue;
            }
            if (!type || type->type != GfxShaderVarType::Float || type->rows != 1 || count > 0) {
                fail("input " + name + " is a float or vec2 to vec4");
                continue;
            }
            if (!locations.insert(location).second) {
                fail("input " + name + " takes location " + std::to_string(location) + " a second time");
                continue;
            }
            // inputs and attributes grow together, so entry i of both describes the same input.
            out->reflection.inputs.push_back(input);
            out->attributes.push_back(name);
            continue;
        }
        if (sampler) {
            if (count > 0) {
                fail("sampler " + name + ": sampler arrays are not supported");
                continue;
            }
            // Slots follow the order of declaration: with firstSampler 2, the stage's third
            // sampler gets slot 4.
            out->reflection.samplers.push_back({name, firstSampler + uint32_t(out->reflection.samplers.size())});
            out->samplers.push_back(name);
            continue;
        }
        if (!type) {
            fail("uniform " + name + ": type " + typeName +
                 " is not supported (float, vec2, vec3, vec4, int, mat4, sampler2D)");
            continue;
        }
        GfxShaderVariableInfo v;
        v.name = name;
        v.offset = bytes;
        v.type = uint32_t(type->type);
        v.columns = type->columns;
        v.rows = type->rows;
        v.elements = uint32_t(count);
        // Each element starts on a 16-byte register of its own, even a float, and a mat4 takes
        // four. For float a; vec3 b[2]; mat4 c; the offsets are 0, 16 and 48, the size of b is 16
        // + 12 = 28, and the buffer ends at 112.
        const uint32_t registers = type->type == GfxShaderVarType::Matrix ? 4u : 1u;
        const uint32_t elements = uint32_t(std::max<int64_t>(count, 1));
        // The last element of a vector array ends with its components, as
        // the runner's array writes measure it.
        v.size = type->type == GfxShaderVarType::Matrix ? 64u * elements : (elements - 1) * 16u + type->columns * 4u;
        const uint64_t end = uint64_t(bytes) + uint64_t(registers) * elements * 16u;
        // Checked before bytes moves on, so a uniform that does not fit takes no room and later
        // ones are still measured. Ending exactly at the limit is accepted.
        if (end > kMaxBufferBytes) {
            fail("uniform " + name + " takes the stage's uniforms past " + std::to_string(kMaxBufferBytes) + " bytes");
            continue;
        }
        bytes = uint32_t(end);
        out->reflection.variables.push_back(v);
        // A name holds letters, digits and underscores only, so the first colon marks its end for
        // NameOf.
        out->uniforms.push_back(name + ":" + FormOf(*type, count));
    }
    // The buffer is declared even for a stage without uniforms, with one register as its smallest
    // size.
    out->reflection.constantBuffers = {{"Globals", 0, std::max<uint32_t>(bytes, 16)}};
    return ok;
}

namespace {

std::string NameOf(const std::string& declared) { return declared.substr(0, declared.find(':')); }

}  // namespace

// Reads both stages, merges their uniforms and samplers, checks for name clashes, and fills the
// description only if everything passed. The uniform and sampler lists may be partly filled after
// a false return.
bool MakeGlslProgram(const std::string& name, const GlslSource& vertex, const GlslSource& pixel, GlslProgram* out,
                     std::vector<std::string>* errors) {
    *out = GlslProgram();
    GlslStageInfo v, p;
    bool ok = ReflectGlsl(vertex, GlslStage::Vertex, 0, &v, errors);
    // The vertex stage is read first because its sampler count is the pixel stage's first slot.
    // Placing ok after the call makes the pixel stage run even when the vertex stage failed, so
    // errors of both are reported.
    ok = ReflectGlsl(pixel, GlslStage::Pixel, uint32_t(v.samplers.size()), &p, errors) && ok;
    if (!ok) return false;
    // A clash between stages has no single line, so it is reported against the file of the pixel
    // stage's first line.
    const std::string file = pixel.lines.empty() ? name : pixel.lines.front().file;
    const auto fail = [&](const std::string& text) {
        if (errors) errors->push_back(file + ": " + text);
        ok = false;
    };
    // Both stages' uniforms, each name once; one name, one form.
    std::map<std::string, std::string> forms;
    // Vertex uniforms come first, in their order, then those that only the pixel stage declares.
    for (const std::vector<std::string>* list : {&v.uniforms, &p.uniforms}) {
        for (const std::string& declared : *list) {
            // emplace keeps the first form it met, so a different second one shows up in the
            // comparison below.
            const auto [at, added] = forms.emplace(NameOf(declared), declared);
            if (added) {
                out->uniforms.push_back(declared);
            } else if (at->second != declared) {
                fail("uniform " + NameOf(declared) + " is declared differently in the two stages");
            }
        }
    }
    std::set<std::string> samplers;
    for (const std::vector<std::string>* list : {&v.samplers, &p.samplers}) {
        for (const std::string& s : *list) {
            // Unlike a uniform, a sampler may not appear in both stages, as it would then have two
            // slots. In a program that passes, entry i of out->samplers is therefore slot i.
            if (!samplers.insert(s).second) fail("sampler " + s + " is declared twice");
            out->samplers.push_back(s);
        }
    }
    // Runs after both stages are merged, so a clash is found whichever stage declares which name.
    for (const auto& [uniform, form] : forms) {
        if (forms.count("_" + uniform)) fail("uniforms _" + uniform + " and " + uniform + " are one name to a lookup");
        if (samplers.count(uniform)) fail(uniform + " is both a uniform and a sampler");
    }
    for (const std::string& s : samplers) {
        if (samplers.count("sampler__" + s)) fail("samplers sampler__" + s + " and " + s + " are one name to a lookup");
    }
    if (!ok) return false;
    out->description.name = name;
    out->description.type = 0;
    // The record takes the expanded text, with its includes already in place.
    out->description.vertex = ShaderRecord(v.reflection, vertex.text);
    out->description.pixel = ShaderRecord(p.reflection, pixel.text);
    out->description.attributes = std::move(v.attributes);
    return true;
}

}  // namespace databuild
