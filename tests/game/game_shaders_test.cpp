// The game's shaders from GLSL: the include expansion with the origin of
// every line, the reflection tables a fixture shader of every uniform form
// gets (read back by the runner's record reader), the placeholders that
// fill the rest of SHDR, and the faults of sources, each with its file: the
// reader's refusals with their line, the check's findings against the
// code's uses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/game_shaders.h"
#include "runner/gfx/shader_blob.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/game_shaders_fixture.h"
#include "tools/databuild/databuild_glsl.h"

namespace game_shaders_tests {

namespace {

using vnl::AssetKind;

// A failed parse is reported without ending the test, so the caller gets the blob as the parser
// left it. That is why callers assert on a list's size before they index into it.
ShaderBlob Parse(const std::vector<uint8_t>& record) {
    ShaderBlob blob;
    std::string why;
    EXPECT_TRUE(ShaderBlob_Parse(record.data(), record.size(), &blob, &why)) << why;
    return blob;
}

// Puts a newline after each entry, the last one included. It serves failure messages and also
// gives the refusal test one text to search for an expected error.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The two files include each other. a.glsl gives its comment, then b.glsl gives "float B;" and
// asks for a.glsl again, which is dropped because it is already in. Then a.glsl goes on with
// "float A;", and the stage's own include of b.glsl adds nothing.
TEST(GameShaders, IncludesExpandOnceWithTheOriginOfEveryLine) {
    const std::map<std::string, std::string> files = {
        {"a.glsl", "// a\n#include \"b.glsl\"\nfloat A;\n"},
        {"b.glsl", "float B;\n#include \"a.glsl\"\n"},
    };
    // Returning false is how a reader says that there is no such file. The refusal cases below
    // rely on it for missing.glsl.
    const databuild::GlslFileReader read = [&](const std::string& name, std::string* text) {
        const auto found = files.find(name);
        if (found == files.end()) return false;
        *text = found->second;
        return true;
    };
    databuild::GlslSource out;
    std::vector<std::string> errors;
    // The "inc/" argument is put in front of included names when an origin or an error is
    // reported. The reader is still asked for the bare name, and top.fsh keeps its name as given.
    ASSERT_TRUE(databuild::ExpandGlsl("top.fsh", "#version 330 core\n#include \"a.glsl\"\n#include \"b.glsl\"\nvoid main() {}\n",
                                      read, "inc/", &out, &errors))
        << Joined(errors);
    EXPECT_EQ(out.text, "#version 330 core\n// a\nfloat B;\nfloat A;\nvoid main() {}\n");
    const std::vector<std::pair<std::string, int32_t>> origins = {
        {"top.fsh", 1}, {"inc/a.glsl", 1}, {"inc/b.glsl", 1}, {"inc/a.glsl", 3}, {"top.fsh", 4}};
    // This must be fatal, since the loop indexes out.lines by the expected count.
    ASSERT_EQ(out.lines.size(), origins.size());
    for (size_t i = 0; i < origins.size(); ++i) {
        EXPECT_EQ(out.lines[i].file, origins[i].first) << i;
        EXPECT_EQ(out.lines[i].line, origins[i].second) << i;
    }

    // Refusals, each at its file and line.
    std::map<std::string, std::string> chain;
    // Each file includes only the next, c0 to c19, so the chain is longer than the limit. With
    // top.fsh as the first file, c14 is the sixteenth, and its request for c15 is the one refused.
    // The expansion therefore never reaches c20, which the map lacks.
    for (int i = 0; i < 20; ++i) chain["c" + std::to_string(i)] = "#include \"c" + std::to_string(i + 1) + "\"\n";
    const databuild::GlslFileReader chained = [&](const std::string& name, std::string* text) {
        const auto found = chain.find(name);
        if (found == chain.end()) return false;
        *text = found->second;
        return true;
    };
    const struct {
        const char* text;
        // Holds the start of the expected message, so a case may leave off the rest of the
        // wording.
        const char* error;
    } cases[] = {
        {"void main() {}\n", "top.fsh:1: a stage starts with \"#version 330 core\""},
        {"#version 330 core\n#include \"missing.glsl\"\n", "top.fsh:2: #include \"missing.glsl\": no such file"},
        {"#version 330 core\n#include \"../secret\"\n", "top.fsh:2: #include \"../secret\": a name is a relative path"},
        {"#version 330 core\n#include \"/etc/passwd\"\n", "top.fsh:2: #include \"/etc/passwd\": a name is a relative"},
        {"#version 330 core\n#include <c0>\n", "top.fsh:2: #include takes one name in double quotes"},
        {"#version 330 core\n#version 330 core\n", "top.fsh:2: #version belongs on the first line"},
        {"#version 330 core\n#include \"c0\"\n", "inc/c14:1: #include \"c15\" nests deeper than 16 files"},
    };
    for (const auto& c : cases) {
        // The list is shared by the cases and the successful expansion above, so it is emptied to
        // make errors[0] belong to this case.
        errors.clear();
        EXPECT_FALSE(databuild::ExpandGlsl("top.fsh", c.text, chained, "inc/", &out, &errors)) << c.text;
        ASSERT_FALSE(errors.empty()) << c.text;
        // Compares only as many characters as the expected text has, which makes this a test for a
        // prefix.
        EXPECT_EQ(errors[0].compare(0, std::string(c.error).size(), c.error), 0) << errors[0];
    }
}

// The table has two rows: index 3 with no source and index 16 with the fixture's pixel stage and
// "-" for the vertex stage. That one table covers a real program, a row without a source and the
// gaps between them.
TEST(GameShaders, EveryUniformFormIsLaidOutAsTheRunnerReadsIt) {
    const std::string folder = ShaderFixtureFolder(
        "game_shaders_forms", "3 shd_three - -\n16 shd_forms shaders/shd_forms.fsh -\n",
        {{"shaders/shd_forms.fsh", kFormsShader}});
    const game::GameData data = MakeFixtureData(folder);
    ASSERT_TRUE(data.description.shaders);
    const std::vector<databuild::ShaderDescription>& shaders = *data.description.shaders;
    // The highest index is 16, hence 17 entries. The assertion also guards the access to
    // shaders[16] below.
    ASSERT_EQ(shaders.size(), 17u) << "every index up to the highest has an entry";

    const databuild::ShaderDescription& forms = shaders[16];
    EXPECT_EQ(forms.name, "shd_forms");
    EXPECT_EQ(forms.type, 0);
    // The row names no vertex stage, so these are the inputs of the standard one, in the order in
    // which the vertex reflection below lists them.
    EXPECT_EQ(forms.attributes, (std::vector<std::string>{"in_Position", "in_Colour", "in_TextureCoord"}));
    const ShaderBlob pixel = Parse(forms.pixel);
    // The reflection records hold the type as a plain number, so the enum values are converted
    // once for the tables below.
    const uint32_t kF = uint32_t(GfxShaderVarType::Float), kI = uint32_t(GfxShaderVarType::Int),
                   kM = uint32_t(GfxShaderVarType::Matrix);
    // name, type, columns, rows, elements, offset, size
    const std::vector<GfxShaderVariableInfo> expected = {
        {"u_f", 0, 0, 4, kF, 1, 1, 0},       {"u_v2", 0, 16, 8, kF, 2, 1, 0},    {"u_v3", 0, 32, 12, kF, 3, 1, 0},
        {"u_v4", 0, 48, 16, kF, 4, 1, 0},    {"u_count", 0, 64, 4, kI, 1, 1, 0}, {"u_m", 0, 80, 64, kM, 4, 4, 0},
        {"u_fa", 0, 144, 36, kF, 1, 1, 3},   {"_u_va", 0, 192, 64, kF, 4, 1, 4},
    };
    // Each variable starts on a multiple of 16 bytes, and array elements are 16 bytes apart with
    // no padding after the last. So u_fa[3] takes 2 * 16 + 4 = 36 bytes from 144 and ends at 180,
    // and _u_va starts at 192. A variable that is not an array has 0 elements.
    ASSERT_EQ(pixel.reflection.variables.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const GfxShaderVariableInfo& v = pixel.reflection.variables[i];
        const GfxShaderVariableInfo& e = expected[i];
        EXPECT_EQ(v.name, e.name);
        // The numbers are compared as one vector so that a mismatch prints the whole row, not just
        // the first field that differs.
        EXPECT_EQ(std::vector<uint32_t>({v.buffer, v.offset, v.size, v.type, v.columns, v.rows, v.elements}),
                  std::vector<uint32_t>({e.buffer, e.offset, e.size, e.type, e.columns, e.rows, e.elements}))
            << e.name;
    }
    ASSERT_EQ(pixel.reflection.constantBuffers.size(), 1u);
    // The last variable, _u_va, starts at 192 and takes 4 * 16 = 64 bytes, which gives 256.
    EXPECT_EQ(pixel.reflection.constantBuffers[0].size, 256u);
    ASSERT_EQ(pixel.reflection.samplers.size(), 3u);
    // The fixture's own text declares two samplers, and vn_BaseTexture comes before them in slot
    // 0. The "sampler__" prefix stays in the recorded name.
    const char* const samplers[] = {"vn_BaseTexture", "u_tex1", "sampler__u_tex2"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pixel.reflection.samplers[i].name, samplers[i]);
        EXPECT_EQ(pixel.reflection.samplers[i].slot, i);
    }
    // The stage's code is stored as bytes, and a string is made of them so that it can be
    // searched.
    const std::string code(pixel.code.begin(), pixel.code.end());
    EXPECT_EQ(code.find("#include"), std::string::npos) << "the prelude is expanded";
    // The fixture never mentions PAL_INK, so finding it shows that the prelude's text reached the
    // code. The components are 13, 11 and 20 divided by 255, written with six decimals.
    EXPECT_NE(code.find("const vec4 PAL_INK = vec4(0.050980, 0.043137, 0.078431, 1.000000);"), std::string::npos);

    const ShaderBlob vertex = Parse(forms.vertex);
    ASSERT_EQ(vertex.reflection.variables.size(), 1u);
    const GfxShaderVariableInfo& matrices = vertex.reflection.variables[0];
    EXPECT_EQ(matrices.name, "vn_Matrices");
    // Five matrices of 16 floats are 5 * 64 = 320 bytes, starting at offset 0.
    EXPECT_EQ(std::vector<uint32_t>({matrices.offset, matrices.size, matrices.type, matrices.elements}),
              std::vector<uint32_t>({0, 320, kM, 5}));
    // The semantic and its index are separate fields, so in_TextureCoord appears as TEXCOORD with
    // index 0 and not as one joined name.
    ASSERT_EQ(vertex.reflection.inputs.size(), 3u);
    const char* const semantics[] = {"POSITION", "COLOR", "TEXCOORD"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(vertex.reflection.inputs[i].semantic, semantics[i]);
        EXPECT_EQ(vertex.reflection.inputs[i].index, 0u);
    }

    // The check sees the forms the code's uses are written in.
    const databuild::CheckedAsset& checked = data.checked[AssetKind::Shader][16];
    EXPECT_FALSE(checked.placeholder);
    EXPECT_EQ(checked.where, "shaders/shd_forms.fsh");
    // The check describes a uniform by its shape: a number of floats, "i" for an int, or a
    // bracketed count for a float array. That count is in floats, so _u_va, four vec4s, is [16],
    // while the matrices are counted whole as mat4[5].
    EXPECT_EQ(checked.uniforms,
              (std::vector<std::string>{"vn_Matrices:mat4[5]", "u_f:1", "u_v2:2", "u_v3:3", "u_v4:4", "u_count:i",
                                        "u_m:mat4", "u_fa:[3]", "_u_va:[16]"}));
    EXPECT_EQ(checked.samplers, (std::vector<std::string>{"vn_BaseTexture", "u_tex1", "sampler__u_tex2"}));

    // Rows without a source and gaps hold the placeholder program under
    // their names, and stay placeholders for the check.
    for (size_t i : {size_t(0), size_t(3), size_t(15)}) {
        EXPECT_EQ(shaders[i].name, data.checked[AssetKind::Shader][i].name);
        EXPECT_TRUE(data.checked[AssetKind::Shader][i].placeholder);
        // A placeholder is still a complete record: it must parse, and it has the one base sampler
        // and the three standard attributes.
        EXPECT_EQ(Parse(shaders[i].pixel).reflection.samplers.size(), 1u);
        EXPECT_EQ(shaders[i].attributes.size(), 3u);
    }
    EXPECT_EQ(shaders[3].name, "shd_three");
    // A gap has no name in the table, so it gets one made from its index.
    EXPECT_EQ(shaders[0].name, "shd_unused_0");
}

// A fixture source over the prelude with the given declarations.
std::string Source(const std::string& declarations) {
    return "#version 330 core\n#include \"common/pixel.glsl\"\n" + declarations +
           "void main() { o_colour = v_colour; }\n";
}

TEST(GameShaders, TheReaderRefusesWhatTheRunnerCouldNotUseWithFileAndLine) {
    const struct {
        // These files are added to the fixture folder under their paths in assets/. The row below
        // has "-" for its vertex stage, yet the errors expected for shd_bad.vsh show that a file
        // of that name beside the pixel stage is read.
        std::map<std::string, std::string> files;
        // Null means that the data must build. Otherwise this text must occur somewhere in the
        // errors. The two clashes of lookup names are expected with the file alone, without a
        // line.
        const char* error;
    } cases[] = {
        {{{"shaders/shd_bad.fsh", Source("uniform float u_a; uniform float u_b;\n")}},
         "shaders/shd_bad.fsh:3: one declaration per line"},
        {{{"shaders/shd_bad.fsh", Source("uniform float u_a, u_b;\n")}}, "shaders/shd_bad.fsh:3: a declaration is"},
        {{{"shaders/shd_bad.fsh", Source("\nuniform mat3 u_m;\n")}},
         "shaders/shd_bad.fsh:4: uniform u_m: type mat3 is not supported"},
        {{{"shaders/shd_bad.fsh", Source("uniform vec2 u_a[0];\n")}},
         "shaders/shd_bad.fsh:3: an array size is a number from 1 to 4096"},
        {{{"shaders/shd_bad.fsh", Source("uniform float u_a;\nuniform vec2 u_a;\n")}},
         "shaders/shd_bad.fsh:4: u_a is declared twice"},
        {{{"shaders/shd_bad.fsh", Source("uniform float _u_x;\nuniform float u_x;\n")}},
         "shaders/shd_bad.fsh: uniforms _u_x and u_x are one name to a lookup"},
        {{{"shaders/shd_bad.fsh", Source("uniform sampler2D u_t;\nuniform sampler2D sampler__u_t;\n")}},
         "shaders/shd_bad.fsh: samplers sampler__u_t and u_t are one name to a lookup"},
        {{{"shaders/shd_bad.fsh", Source("")}, {"shaders/shd_bad.vsh", "#version 330 core\nin vec3 in_Position;\n"}},
         "shaders/shd_bad.vsh:2: input in_Position needs layout(location = N)"},
        {{{"shaders/shd_bad.fsh", Source("")},
          {"shaders/shd_bad.vsh", "#version 330 core\nlayout(location = 16) in vec3 in_P;\n"}},
         "shaders/shd_bad.vsh:2: input in_P at location 16 would never be fed"},
        {{{"shaders/shd_bad.fsh", Source("")},
          {"shaders/shd_bad.vsh", "#version 330 core\nuniform float u_a;\n"}},
         nullptr},
        {{{"shaders/shd_bad.fsh", "#version 330 core\n#include \"common/broken.glsl\"\n"},
          {"shaders/common/broken.glsl", "// broken\nuniform bool u_b;\n"}},
         "shaders/common/broken.glsl:2: uniform u_b: type bool is not supported"},
    };
    for (const auto& c : cases) {
        const std::string folder = ShaderFixtureFolder("game_shaders_bad", "16 shd_bad shaders/shd_bad.fsh -\n", c.files);
        game::AssetFolder assets;
        std::vector<std::string> errors;
        // Reading the folder must succeed even for a bad shader, because the refusal under test
        // has to come from MakeGameData.
        ASSERT_TRUE(game::ReadAssetFolder(folder, &assets, &errors)) << Joined(errors);
        game::GameData data;
        const bool made = game::MakeGameData(assets, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches());
        if (!c.error) {
            // A vertex stage of its own, without the standard one's inputs:
            // the pair is fine as far as reflection goes.
            EXPECT_TRUE(made) << Joined(errors);
            continue;
        }
        EXPECT_FALSE(made) << c.error;
        // All errors are searched together, so a case holds even if other errors come before or
        // after the expected one.
        const std::string all = Joined(errors);
        EXPECT_NE(all.find(c.error), std::string::npos) << "expected " << c.error << "\ngot " << all;
    }
}

TEST(GameShaders, TheCheckFindsSourcesThatDoNotMatchTheCodesUsesAtTheirFile) {
    // shd_wing_glow (17) takes u_uvs:4 u_texel:2 u_glow_color:4 u_time:1;
    // shd_biome1_bg (19) three vec4s and the samplers u_texSprite1 to 3.
    const char* const kWing = "uniform vec4 u_uvs;\nuniform vec2 u_texel;\nuniform vec4 u_glow_color;\nuniform float u_time;\n";
    // Declares only the first two of the three sprite samplers, so it gives its finding without
    // any replacement.
    const char* const kBiome =
        "uniform float iTime;\nuniform vec2 u_camPos;\nuniform float u_stretch_int;\nuniform vec3 u_pixelSettings;\n"
        "uniform vec4 u_uvSprite1;\nuniform vec4 u_uvSprite2;\nuniform vec4 u_uvSprite3;\n"
        "uniform sampler2D u_texSprite1;\nuniform sampler2D u_texSprite2;\n";
    const char* const kNet =
        "uniform vec4 u_bbox;\nuniform float u_nodes[26];\nuniform vec4 u_trail_nodes[104];\n"
        "uniform float u_mesh_width;\nuniform float u_time;\nuniform float u_intensity;\nuniform vec3 u_net_color;\n"
        "uniform vec3 u_glow_color;\nuniform vec2 u_cell_count;\nuniform float u_speed;\nuniform float u_seed;\n"
        "uniform int u_trail_head;\nuniform float u_pixelate_enable;\nuniform float u_pixel_size;\n"
        "uniform float u_dither_enable;\n";
    // The text to replace must be present: if it is not, find returns npos and replace throws
    // std::out_of_range. Only the first occurrence changes.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const struct {
        int32_t index;
        const char* name;
        std::string declarations;
        const char* finding;  // null: no fault for this shader
    } cases[] = {
        {17, "shd_wing_glow", kWing, nullptr},
        {17, "shd_wing_glow", replaced(kWing, "u_texel", "u_texle"), "has no uniform u_texel (the code passes 2 floats)"},
        {17, "shd_wing_glow", replaced(kWing, "vec2 u_texel", "vec3 u_texel"),
         "declares uniform u_texel as 3 floats, the code passes 2 floats"},
        {17, "shd_wing_glow", replaced(kWing, "float u_time", "int u_time"),
         "declares uniform u_time as an int, the code passes 1 float"},
        {19, "shd_biome1_bg", kBiome, "has no sampler u_texSprite3"},
        {60, "shd_net_mesh", kNet, nullptr},
        // The mesh's cells along and across are two values, as its drawing sends them.
        {60, "shd_net_mesh", replaced(kNet, "vec2 u_cell_count", "float u_cell_count"),
         "declares uniform u_cell_count as 1 float, the code passes 2 floats"},
    };
    for (const auto& c : cases) {
        // The same path is the row's source, the name of the added file and the prefix expected on
        // the fault, so it is built once.
        const std::string file = std::string("shaders/") + c.name + ".fsh";
        const std::string folder = ShaderFixtureFolder("game_shaders_check",
                                                       std::to_string(c.index) + " " + c.name + " " + file + " -\n",
                                                       {{file, Source(c.declarations)}});
        const game::GameData data = MakeFixtureData(folder);
        std::vector<std::string> faults;
        for (const databuild::Finding& f : databuild::CheckAgainstCode(game::GameCodeUses(), data.checked)) {
            // The fixture holds one real shader, and findings may concern other assets as well.
            // Only faults whose text names this shader are kept.
            if (f.level == databuild::FindingLevel::Fault && f.text.find(c.name) != std::string::npos)
                faults.push_back(f.where + ": " + f.text);
        }
        if (!c.finding) {
            EXPECT_TRUE(faults.empty()) << c.name << ": " << Joined(faults);
            continue;
        }
        // Exactly one fault is allowed, so a wrong declaration must not set off further ones. The
        // assertion also guards faults[0].
        ASSERT_EQ(faults.size(), 1u) << c.finding << "\n" << Joined(faults);
        // The two extra characters are the ": " that the loop above put between the file and the
        // text.
        EXPECT_EQ(faults[0].compare(0, file.size() + 2, file + ": "), 0) << faults[0];
        EXPECT_NE(faults[0].find(c.finding), std::string::npos) << faults[0];
    }
}

// The library's text shader from its own two stages: the check finds every
// uniform of the manifest's row declared in the row's form, and a vector
// declared a component short is the one fault.
TEST(GameShaders, TheTextShadersSourcesPassTheCheckAgainstItsRow) {
    const std::string pixelFile = "shaders/ruzovazo/__shd_ruzovazo_text.fsh";
    std::string pixel;
    // Fatal, because both cases below are made from this text.
    ASSERT_TRUE(game::ReadTextFile(std::string(GAME_ASSETS_DIR) + "/" + pixelFile, &pixel));
    // Here a missing text is a reported failure and the source comes back unchanged, since this
    // source is read from the game's assets and its wording may change apart from the test.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        std::string pixel;
        const char* finding;  // null: no fault
    } cases[] = {
        {pixel, nullptr},
        {replaced(pixel, "uniform vec4 u_vColourBlend;", "uniform vec3 u_vColourBlend;"),
         "declares uniform u_vColourBlend as 3 floats, the code passes 4 floats"},
    };
    for (const auto& c : cases) {
        const std::string folder = ShaderFixtureFolder(
            "game_shaders_text", "15 __shd_ruzovazo_text " + pixelFile + " -\n", {{pixelFile, c.pixel}});
        const game::GameData data = MakeFixtureData(folder);
        const auto& shaders = data.checked[AssetKind::Shader];
        // Guards the access to index 15, the row this shader is given in the table below its own
        // name.
        ASSERT_GT(shaders.size(), 15u);
        EXPECT_FALSE(shaders[15].placeholder);
        // Both cases must give 29, because the altered source changes a uniform's type and not the
        // number of uniforms. The number has to follow the shader when a uniform is added or
        // removed.
        EXPECT_EQ(shaders[15].uniforms.size(), 29u) << "the 28 uniforms the library sets and the matrices";
        std::vector<std::string> faults;
        for (const databuild::Finding& f : databuild::CheckAgainstCode(game::GameCodeUses(), data.checked)) {
            if (f.level == databuild::FindingLevel::Fault && f.text.find("__shd_ruzovazo_text") != std::string::npos)
                faults.push_back(f.where + ": " + f.text);
        }
        if (!c.finding) {
            EXPECT_TRUE(faults.empty()) << Joined(faults);
            continue;
        }
        ASSERT_EQ(faults.size(), 1u) << Joined(faults);
        EXPECT_NE(faults[0].find(c.finding), std::string::npos) << faults[0];
    }
}

}  // namespace

}  // namespace game_shaders_tests
