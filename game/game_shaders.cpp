// The game's shaders from their GLSL sources.
#include "game/game_shaders.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tools/databuild/databuild_glsl.h"

namespace game {

namespace {

using vnl::AssetKind;

// Stage matches this name exactly as an include, relative to shaders/, while the standard vertex
// path below is relative to the asset folder and so carries the shaders/ prefix itself.
constexpr const char* kPaletteInclude = "common/palette.glsl";
constexpr const char* kStandardVertex = "shaders/common/standard.vsh";

// The placeholder program: the engine's vertex stage (the same work as the
// standard one) and the base texture times the vertex colour.
constexpr const char* kPlaceholderPixel = R"(#version 330 core
uniform sampler2D vn_BaseTexture;
in vec4 v_colour;
in vec2 v_texcoord;
out vec4 o_colour;
void main() {
    o_colour = texture(vn_BaseTexture, v_texcoord) * v_colour;
}
)";

// One stage of a source file, its includes expanded.
bool Stage(const AssetFolder& folder, const std::string& file, const std::string& text, const std::string& palette,
           databuild::GlslSource* out, std::vector<std::string>* errors) {
    // The palette include is answered from memory, so a file of that name on disk is never opened.
    // Other names are read from the shaders folder of the assets, and a failed read is passed back
    // as false.
    const databuild::GlslFileReader read = [&](const std::string& name, std::string* included) {
        if (name == kPaletteInclude) {
            *included = palette;
            return true;
        }
        return ReadTextFile(folder.path + "/shaders/" + name, included);
    };
    return databuild::ExpandGlsl(file, text, read, "shaders/", out, errors);
}

// Builds the program through the same expand and make steps as a real shader, but with no error
// list, since a failure here can't come from the assets.
databuild::GlslProgram Placeholder() {
    databuild::GlslSource vertex, pixel;
    // Refuses every include, so both placeholder texts have to be complete in themselves.
    const databuild::GlslFileReader none = [](const std::string&, std::string*) { return false; };
    databuild::GlslProgram program;
    if (!databuild::ExpandGlsl("placeholder.vsh", databuild::EngineVertexGlsl(), none, "", &vertex, nullptr) ||
        !databuild::ExpandGlsl("placeholder.fsh", kPlaceholderPixel, none, "", &pixel, nullptr) ||
        !databuild::MakeGlslProgram("", vertex, pixel, &program, nullptr)) {
        std::abort();  // the placeholder is this file's own text
    }
    return program;
}

}  // namespace

std::string PaletteGlsl(const std::vector<PaletteColour>& palette) {
    std::string out = "// Written by the build from palette.txt.\n";
    std::string table;
    char line[160];
    for (const PaletteColour& c : palette) {
        std::string name;
        // The cast matters: toupper is undefined for a negative char, which a non-ASCII byte in a
        // name can be.
        for (char ch : c.name) name += char(std::toupper(static_cast<unsigned char>(ch)));
        // Channels go from 0..255 to 0..1, so 255 gives 1.000000 and 51 gives 0.200000. Dividing
        // by 255.0 keeps the fraction an integer division would drop.
        std::snprintf(line, sizeof line, "vec4(%.6f, %.6f, %.6f, %.6f)", c.r / 255.0, c.g / 255.0, c.b / 255.0,
                      c.a / 255.0);
        out += "const vec4 PAL_" + name + " = " + line + ";\n";
        // The separator goes before each entry except the first, which leaves no trailing comma.
        // Entries refer to the PAL_ constants, so those are written to out ahead of the table.
        table += (table.empty() ? "    " : ",\n    ") + std::string("PAL_") + name;
    }
    // An empty palette still gives a table, of one clear colour.
    if (table.empty()) table = "    vec4(0.0)";
    // At least 1, to match the single entry of the empty case; GLSL has no zero-sized arrays.
    const std::string size = std::to_string(std::max<size_t>(palette.size(), 1));
    out += "const int PALETTE_SIZE = " + size + ";\n";
    out += "const vec4 PALETTE[" + size + "] = vec4[" + size + "](\n" + table + ");\n";
    return out;
}

bool CompileShaders(const AssetFolder& folder, std::vector<databuild::CheckedAsset>* checked,
                    std::optional<std::vector<databuild::ShaderDescription>>* out, std::vector<std::string>* errors) {
    // Rows are keyed by index, which is the position in checked. If two rows share an index, the
    // later one replaces the earlier.
    std::map<int32_t, const TableRow*> rows;
    for (const TableRow& row : folder.tables[size_t(AssetKind::Shader)]) rows[row.index] = &row;
    const std::string palette = PaletteGlsl(folder.palette);
    const databuild::GlslProgram placeholder = Placeholder();
    // Loaded when the first shader without its own vertex stage needs it, then reused. Unset means
    // not tried yet; an empty string means the read failed or the file was empty, and each shader
    // that needs it then reports the error.
    std::optional<std::string> standardVertex;
    std::vector<databuild::ShaderDescription> shaders;
    bool ok = true;
    for (size_t i = 0; i < checked->size(); ++i) {
        databuild::CheckedAsset& entry = (*checked)[i];
        const auto row = rows.find(int32_t(i));
        if (row == rows.end() || row->second->source.empty()) {
            // Every entry that doesn't fail adds one description, so shaders[i] stays in step with
            // checked[i]. A failed entry adds none, which is harmless because the list is then
            // dropped.
            shaders.push_back(placeholder.description);
            shaders.back().name = entry.name;
            continue;
        }
        const std::string& source = row->second->source;
        const std::string where = std::string(TableFile(AssetKind::Shader)) + ":" + std::to_string(row->second->line);
        // Records the problem without ending the loop, so one run reports the problems of all
        // rows.
        const auto fail = [&](const std::string& text) {
            if (errors) errors->push_back(text);
            ok = false;
        };
        std::string pixelText, vertexText;
        if (!EndsWith(source, ".fsh")) {
            fail(where + ": a shader's source is its pixel stage, a .fsh file; " + source + " is not");
            continue;
        }
        if (!ReadTextFile(folder.path + "/" + source, &pixelText)) {
            fail(source + ": cannot be read (" + where + ")");
            continue;
        }
        // The suffix check above guarantees the four characters cut here: "shaders/glow.fsh"
        // becomes "shaders/glow.vsh".
        std::string vertexFile = source.substr(0, source.size() - 4) + ".vsh";
        if (!std::filesystem::is_regular_file(folder.path + "/" + vertexFile)) {
            vertexFile = kStandardVertex;
            if (!standardVertex) {
                standardVertex.emplace();
                if (!ReadTextFile(folder.path + "/" + vertexFile, &*standardVertex)) standardVertex->clear();
            }
            vertexText = *standardVertex;
            if (vertexText.empty()) {
                fail(vertexFile + ": cannot be read, and " + source + " has no vertex stage of its own");
                continue;
            }
        } else if (!ReadTextFile(folder.path + "/" + vertexFile, &vertexText)) {
            fail(vertexFile + ": cannot be read");
            continue;
        }
        databuild::GlslSource vertex, pixel;
        databuild::GlslProgram program;
        // Both stages are expanded before either result is tested, so mistakes in both are
        // reported together.
        const bool vertexRead = Stage(folder, vertexFile, vertexText, palette, &vertex, errors);
        const bool pixelRead = Stage(folder, source, pixelText, palette, &pixel, errors);
        if (!vertexRead || !pixelRead || !databuild::MakeGlslProgram(row->second->name, vertex, pixel, &program, errors)) {
            ok = false;
            continue;
        }
        // Reached only once the whole program is made. Entries changed here keep their changes
        // even if a later row fails.
        entry.placeholder = false;
        entry.where = source;
        entry.uniforms = program.uniforms;
        entry.samplers = program.samplers;
        shaders.push_back(std::move(program.description));
    }
    // On failure out is left as it was, so a partial list never reaches the caller.
    if (ok) *out = std::move(shaders);
    return ok;
}

}  // namespace game
