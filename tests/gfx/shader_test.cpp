// Shader records and objects on the null device: parsing good and hostile
// records, preparing entries (and their error texts), uniform and sampler
// lookup by name, uniform writes into the constant buffers, the applied
// shader's built-in uniforms and its constant-buffer uploads.
#include <cstring>

#include "runner/gfx/matrix.h"
#include "tests/gfx/device_test_support.h"
#include "tests/gfx/shader_blob_builder.h"

namespace shader_tests {

namespace {

// Exercises shader records and objects one level below the script built-ins, on entries the tests
// fill in themselves. VertexReflection and PixelReflection describe two stages, ShaderBlobBuilder
// turns them into records, and PrepareAndApply takes those through Shader_Prepare,
// Shader_SetPending and Shader_Apply. After that, writes go by uniform handle into CPU copies of
// the constant buffers, which the tests inspect directly, and GR_Shader_PrepareDraw sends changed
// buffers to the device. The two parsing tests work on bytes alone and need no device.
constexpr uint32_t kFloat = uint32_t(GfxShaderVarType::Float);
constexpr uint32_t kMatrix = uint32_t(GfxShaderVarType::Matrix);
const char* const kCode = "#version 330 core\nvoid main() {}\n";

GfxShaderReflection VertexReflection() {
    GfxShaderReflection r;
    r.constantBuffers = {{"Globals", 0, 64}, {"Matrices", 1, 320}};
    // The order matters, since tests use handles as numbers: the first three variables become 0, 1
    // and 2. _u_Offsets takes 16 + 16 + 8 = 40 bytes because its last element is not padded to a
    // full register. u_Past would end at 60 + 16 = 76 in a buffer of 64.
    r.variables = {
        {"_u_Offsets", 0, 0, 40, kFloat, 2, 1, 3},   // float2[3]
        {"u_Tint", 0, 48, 16, kFloat, 4, 1, 0},
        {"vn_Matrices", 1, 0, 320, kMatrix, 4, 4, 5},
        {"u_Lost", 7, 0, 4, kFloat, 1, 1, 0},        // buffer out of range: dropped
        {"u_Past", 0, 60, 16, kFloat, 4, 1, 0},      // beyond its buffer: dropped
    };
    r.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    return r;
}

GfxShaderReflection PixelReflection() {
    GfxShaderReflection r;
    r.constantBuffers = {{"PixelGlobals", 0, 64}};
    // These follow the vertex stage's survivors as handles 3 and 4. u_Rot takes 16 + 16 + 12 = 44
    // bytes, as its third row has no padding.
    r.variables = {
        {"u_Tint", 0, 0, 16, kFloat, 4, 1, 0},
        {"u_Rot", 0, 16, 44, kMatrix, 3, 3, 0},
    };
    r.samplers = {{"sampler__vn_BaseTexture", 2}, {"u_Mask", 5}};
    return r;
}

// The entry keeps raw pointers into the vertex and pixel vectors, so a test must not resize them
// once PrepareAndApply has run.
class ShaderTest : public RunnerDeviceTest {
protected:
    std::vector<uint8_t> vertex = ShaderBlobBuilder::Build(VertexReflection(), kCode);
    std::vector<uint8_t> pixel = ShaderBlobBuilder::Build(PixelReflection(), kCode);
    ShaderEntry entry;

    void PrepareAndApply(int type = 0) {
        // The device has to be running before Shader_Prepare can create the program.
        Start();
        entry.type = type;
        entry.vertexRecord = vertex.data();
        entry.vertexRecordSize = vertex.size();
        entry.pixelRecord = pixel.data();
        entry.pixelRecordSize = pixel.size();
        ASSERT_TRUE(Shader_Prepare(&entry));
        // SetPending just records the choice; Shader_Apply makes it the applied shader that the
        // setters write to.
        Shader_SetPending(&entry);
        Shader_Apply();
    }

    // Needs a successful Shader_Prepare, since objectIndex is not a valid index before that.
    ShaderObject& Object() { return *Shader_GetObject(entry.objectIndex); }
    const uint8_t* Bytes(const char* name) {
        // For a name found in both stages, such as u_Tint, this gives the vertex stage's bytes, as
        // its handle comes first.
        int h = Shader_FindUniform(&entry, name);
        return h < 0 ? nullptr : Object().UniformBytes(Object().uniforms[size_t(h)]);
    }
};

TEST(ShaderBlobTest, ParsesEveryTable) {
    std::vector<uint8_t> blob = ShaderBlobBuilder::Build(PixelReflection(), kCode);
    ShaderBlob parsed;
    ASSERT_TRUE(ShaderBlob_Parse(blob.data(), blob.size(), &parsed));
    const GfxShaderReflection& r = parsed.reflection;
    ASSERT_EQ(r.constantBuffers.size(), 1u);
    EXPECT_EQ(r.constantBuffers[0].name, "PixelGlobals");
    EXPECT_EQ(r.constantBuffers[0].size, 64u);
    ASSERT_EQ(r.variables.size(), 2u);
    EXPECT_EQ(r.variables[1].name, "u_Rot");
    EXPECT_EQ(r.variables[1].offset, 16u);
    EXPECT_EQ(r.variables[1].columns, 3u);
    ASSERT_EQ(r.samplers.size(), 2u);
    EXPECT_EQ(r.samplers[1].slot, 5u);
    // The strings compare by length too, so the code comes back without a terminator or padding.
    EXPECT_EQ(std::string(parsed.code.begin(), parsed.code.end()), kCode);
}

TEST(ShaderBlobTest, HostileRecordsAreRefusedWhole) {
    const std::vector<uint8_t> good = ShaderBlobBuilder::Build(VertexReflection(), kCode);
    const size_t size = good.size();
    uint32_t firstName = 0;
    std::memcpy(&firstName, good.data() + ShaderBlobBuilder::Header(good, SHADER_BLOB_CBUFFER_OFFSET), 4);
    struct Case {
        const char* name;
        int word;  // header word to replace, or -1 for a whole-record change
        uint32_t value;
    };
    // Each case damages one thing in a copy of the good record. The wrapping code offset is 16
    // below 2^32, so adding the 33 bytes of code gives 17 in 32-bit arithmetic, which would look
    // like a valid end.
    const Case cases[] = {
        {"table past the end", SHADER_BLOB_CBUFFER_OFFSET, uint32_t(size - 4)},
        {"count past the end", SHADER_BLOB_VARIABLE_COUNT, 1000},
        {"count that overflows", SHADER_BLOB_INPUT_COUNT, 0xFFFFFFFFu},
        {"absent table with entries", SHADER_BLOB_SAMPLER_OFFSET, 0},
        {"code past the end", SHADER_BLOB_CODE_SIZE, uint32_t(size)},
        {"code offset that wraps", SHADER_BLOB_CODE_OFFSET, 0xFFFFFFF0u},
        {"short header", -1, 40},
        {"name without its end", -1, 0},
        {"name past the end", -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blob = good;
        // The vertex record has no samplers, and an offset of 0 is fine for a table of no entries.
        // The count is raised to 1 so that the missing table becomes an error.
        if (c.word == SHADER_BLOB_SAMPLER_OFFSET) ShaderBlobBuilder::SetHeader(&blob, SHADER_BLOB_SAMPLER_COUNT, 1);
        if (c.word >= 0) {
            ShaderBlobBuilder::SetHeader(&blob, c.word, c.value);
        } else if (std::string(c.name) == "short header") {
            blob.resize(c.value);
        } else if (c.value == 0) {
            blob.resize(blob.size() - 1);  // the last name loses its terminator
        } else {
            uint32_t at = ShaderBlobBuilder::Header(blob, SHADER_BLOB_CBUFFER_OFFSET);
            // The first word of a constant buffer entry is its name's offset. The record's size is
            // the smallest offset outside it, one past the last byte.
            ShaderBlobBuilder::SetWord(&blob, at, uint32_t(blob.size()));
        }
        ShaderBlob parsed;
        std::string why;
        EXPECT_FALSE(ShaderBlob_Parse(blob.data(), blob.size(), &parsed, &why));
        EXPECT_FALSE(why.empty());
        // A refused record leaves the output empty, so a caller can't pick up tables read before
        // the damage was met.
        EXPECT_TRUE(parsed.code.empty());
        EXPECT_TRUE(parsed.reflection.constantBuffers.empty());
    }
    ShaderBlob none;
    // No data at all is refused too, and the reason argument may be left out.
    EXPECT_FALSE(ShaderBlob_Parse(nullptr, 0, &none));
}

TEST_F(ShaderTest, PrepareReportsWhichStageFailed) {
    Start();
    // The text ends at the zero; the 'x' behind it must not show up in errorText.
    std::vector<uint8_t> text = {'b', 'a', 'd', ' ', 'c', 'o', 'd', 'e', 0, 'x'};
    // The record itself is well formed, but its constant buffer of 0x100000 bytes, 1 MiB, is more
    // than the device accepts, so this fails at creation and not in parsing.
    std::vector<uint8_t> huge = ShaderBlobBuilder::Build({{{"Huge", 0, 0x100000}}, {}, {}, {}}, kCode);
    struct Case {
        const char* name;
        const std::vector<uint8_t>* v;
        const std::vector<uint8_t>* p;
        bool ok;
        const char* error;
        int stage;
    };
    // With both stages present, a bad one is named in a fixed message. With one stage alone, its
    // unreadable bytes are taken as the offline compiler's text. With neither, preparing fails and
    // the text stays empty.
    const Case cases[] = {
        {"both good", &vertex, &pixel, true, "", 0},
        {"vertex record unreadable", &text, &pixel, false, "Vertex shader not compatible with this device", 0},
        {"pixel record unreadable", &vertex, &text, false, "Pixel shader not compatible with this device", 1},
        {"buffer too large", &vertex, &huge, false, "Pixel shader not compatible with this device", 1},
        {"only a vertex text", &text, nullptr, false, "bad code", 0},
        {"only a pixel text", nullptr, &text, false, "bad code", 1},
        {"nothing", nullptr, nullptr, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShaderEntry e;
        e.vertexRecord = c.v ? c.v->data() : nullptr;
        e.vertexRecordSize = c.v ? c.v->size() : 0;
        e.pixelRecord = c.p ? c.p->data() : nullptr;
        e.pixelRecordSize = c.p ? c.p->size() : 0;
        EXPECT_EQ(Shader_Prepare(&e), c.ok);
        EXPECT_EQ(e.errorText, c.error);
        EXPECT_EQ(e.errorStage, c.stage);
        // An object index is handed out just when preparing succeeded.
        EXPECT_EQ(e.objectIndex >= 0, c.ok);
    }
    // A pair the device cannot link is refused as the pixel stage.
    Device().FailNext(NullGfxCall::PrepareShaderPair, GFX_E_FAIL);
    EXPECT_EQ(ShaderObject_Create(vertex.data(), vertex.size(), pixel.data(), pixel.size(), 0), -2);
}

TEST_F(ShaderTest, NamesAreFoundWithTheirCrossCompiledPrefixes) {
    PrepareAndApply();
    // Two variables were dropped: out-of-range buffer and out-of-range bytes.
    EXPECT_EQ(Object().uniforms.size(), 5u);
    EXPECT_EQ(Shader_FindUniform(&entry, "u_Offsets"), 0);
    EXPECT_EQ(Shader_FindUniform(&entry, "_u_Offsets"), 0);
    // Both stages have a u_Tint, and the vertex stage's is found first.
    EXPECT_EQ(Shader_FindUniform(&entry, "u_Tint"), 1);
    EXPECT_EQ(Shader_FindUniform(&entry, "u_Lost"), -1);
    // The prefix has to match as a whole: "_u_Offsets" answers to "u_Offsets", not to any ending
    // of its name.
    EXPECT_EQ(Shader_FindUniform(&entry, "Offsets"), -1);
    EXPECT_EQ(Shader_FindUniform(nullptr, "u_Tint"), -1);
    EXPECT_EQ(Shader_FindUniform(&entry, nullptr), -1);
    // Stored as "sampler__vn_BaseTexture"; the result is its slot 2, not its position 0.
    EXPECT_EQ(Shader_FindSampler(&entry, "vn_BaseTexture"), 2);
    EXPECT_EQ(Shader_FindSampler(&entry, "u_Mask"), 5);
    EXPECT_EQ(Shader_FindSampler(&entry, "Mask"), -1);
    EXPECT_EQ(entry.baseTextureSampler, 2);
    // Applying the shader copies the base texture's slot into this global.
    EXPECT_EQ(g_BaseTextureStage, 2);
    EXPECT_EQ(entry.builtinUniforms[SHADER_U_MATRICES], 2);
    // A built-in uniform the shader doesn't declare has handle -1.
    EXPECT_EQ(entry.builtinUniforms[SHADER_U_FOG_START], -1);
    // Pixel-stage uniforms name buffers after the vertex stage's two.
    EXPECT_EQ(Object().uniforms[4].buffer, 2);
}

TEST_F(ShaderTest, VectorArraysTakeOneRegisterPerElement) {
    PrepareAndApply();
    int h = Shader_FindUniform(&entry, "u_Offsets");
    struct Case {
        int floats;
        std::vector<float> want;  // the 12 floats of the three registers
        const char* line;
    };
    const float x = -1.0f;  // untouched
    // Source floats are packed two per element, and each element goes to the start of its own
    // four-float register. The limit is 3 * 2 = 6 floats, so 8 are refused although their 32 bytes
    // would fit in the uniform's 40. A single float is less than one element and is refused too.
    const Case cases[] = {
        {6, {1, 2, x, x, 3, 4, x, x, 5, 6, x, x}, nullptr},
        {5, {1, 2, x, x, 3, 4, x, x, 5, x, x, x}, nullptr},
        {8, {x, x, x, x, x, x, x, x, x, x, x, x}, "Trying to set too much data for shader uniform _u_Offsets..."},
        {1, {x, x, x, x, x, x, x, x, x, x, x, x}, "Trying to set too little data for shader uniform _u_Offsets..."},
    };
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floats);
        std::vector<float> fill(16, x);
        // The whole 64-byte buffer is filled with -1, so any float the write should have left
        // alone shows up as changed.
        std::memcpy(Object().constantBuffers[0].cpu.data(), fill.data(), 64);
        lines.clear();
        Shader_WriteUniform(&Object(), h, values, size_t(c.floats) * 4);
        std::vector<float> got(12);
        // 48 bytes take in the 8 bytes after the uniform, so a write past its end would be seen.
        std::memcpy(got.data(), Object().constantBuffers[0].cpu.data(), 48);
        EXPECT_EQ(got, c.want);
        if (c.line) {
            EXPECT_TRUE(Logged(c.line));
        }
    }
}

TEST_F(ShaderTest, MatricesOfEngineShadersAreTransposed) {
    // Type 1 makes this an engine shader, whose matrices are turned over on the way in; the
    // default type 0 stores them as given.
    PrepareAndApply(1);
    float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The nine source floats are packed without padding. The second, 2, belongs to row 0 and
    // column 1, and ends up at the start of the second register.
    Shader_WriteUniform(&Object(), Shader_FindUniform(&entry, "u_Rot"), m, sizeof m);
    float got[11];
    std::memcpy(got, Object().UniformBytes(Object().uniforms[4]), 44);
    // Rows of 16 bytes; the last row is cut where the uniform's 44 bytes end.
    const float want[11] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(got[i], want[i]) << i;

    float four[16];
    for (int i = 0; i < 16; ++i) four[i] = float(i);
    // One matrix is written out of the five in the array. Source float 4 lands at 1 and float 1 at
    // 4.
    ASSERT_TRUE(Shader_SetUniformMatrices(Shader_FindUniform(&entry, "vn_Matrices"), 1, four));
    float out[16];
    std::memcpy(out, Bytes("vn_Matrices"), 64);
    EXPECT_EQ(out[1], 4.0f);
    EXPECT_EQ(out[4], 1.0f);
}

TEST_F(ShaderTest, SettersNeedAnAppliedShaderAndAValidHandle) {
    PrepareAndApply();
    int tint = Shader_FindUniform(&entry, "u_Tint");
    // The count of 2 decides what is written; the two 9s are ignored and the third component keeps
    // its 0.
    ASSERT_TRUE(Shader_SetUniformFloats(tint, 2, 0.5f, 0.25f, 9, 9));
    float v[4];
    std::memcpy(v, Bytes("u_Tint"), 16);
    EXPECT_EQ(v[0], 0.5f);
    EXPECT_EQ(v[1], 0.25f);
    EXPECT_EQ(v[2], 0.0f);
    // The pixel stage's u_Tint is the same uniform on this device layer.
    std::memcpy(v, Object().UniformBytes(Object().uniforms[3]), 16);
    EXPECT_EQ(v[1], 0.25f);
    ASSERT_TRUE(Shader_SetUniformInts(tint, 1, 7, 0, 0, 0));
    int32_t i0 = 0;
    std::memcpy(&i0, Bytes("u_Tint"), 4);
    // The integer's bits are stored unchanged, even though the uniform is declared as float.
    EXPECT_EQ(i0, 7);

    EXPECT_FALSE(Shader_SetUniformFloats(-1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(Shader_SetUniformFloats(99, 1, 0, 0, 0, 0));
    const float six[6] = {};
    // Six floats fill the three two-component elements exactly, and seven values are one too many.
    EXPECT_TRUE(shader_set_uniform_f_array(Shader_FindUniform(&entry, "u_Offsets"), 6, six));
    const int32_t many[7] = {};
    lines.clear();
    EXPECT_FALSE(shader_set_uniform_i_array(Shader_FindUniform(&entry, "u_Offsets"), 7, many));
    EXPECT_TRUE(Logged("shader_set_uniform_i_array: Array too large for shader"));

    Shader_SetPending(nullptr);
    Shader_Apply();
    // The handle is still a valid number, but with no shader applied there is nothing to write to.
    EXPECT_FALSE(Shader_SetUniformFloats(tint, 1, 0, 0, 0, 0));
    EXPECT_EQ(g_BaseTextureStage, 0);
}

TEST_F(ShaderTest, ApplySendsMatricesAndDrawUploadsDirtyBuffersOnce) {
    PrepareAndApply();
    const float* table = &GR_GetMatrixPtr(0)->m[0][0];
    // Five matrices of 64 bytes, compared in one go with the renderer's own table, which holds
    // them one after another.
    EXPECT_EQ(std::memcmp(Bytes("vn_Matrices"), table, 320), 0);
    GfxUserShaderDraw draw;
    Device().ClearRecord();
    ASSERT_TRUE(GR_Shader_PrepareDraw(VERTEX_FORMAT_POS_COLOUR, &draw));
    EXPECT_NE(draw.vertexShader, nullptr);
    EXPECT_NE(draw.layout, nullptr);
    // One upload for each of the two vertex buffers and the pixel buffer; a new buffer counts as
    // changed even if no test wrote to it.
    EXPECT_EQ(Device().CountOf(NullGfxCall::UpdateSubresource), 3u);
    EXPECT_EQ(Device().CountOf(NullGfxCall::SetVSConstantBuffer) + Device().CountOf(NullGfxCall::SetPSConstantBuffer),
              3u);
    Device().ClearRecord();
    GR_Shader_PrepareDraw(VERTEX_FORMAT_POS_COLOUR, &draw);
    // Nothing was written since the last draw, so no buffer is sent again.
    EXPECT_EQ(Device().CountOf(NullGfxCall::UpdateSubresource), 0u);
    // Each format gets its own layout, made once.
    GR_Shader_PrepareDraw(VERTEX_FORMAT_TEX_COLOUR_POS, &draw);
    GR_Shader_PrepareDraw(VERTEX_FORMAT_TEX_COLOUR_POS, &draw);
    EXPECT_NE(draw.layout, nullptr);
    // The record was cleared after the first format's layout was made, so this counts the second
    // format alone: two draws, one layout.
    EXPECT_EQ(Device().CountOf(NullGfxCall::CreateInputLayout), 1u);

    // A new world matrix reaches the applied shader's vn_Matrices.
    Matrix4 world = Matrix_Identity();
    world.m[3][0] = 12.0f;
    GR_SetMatrix(MATRIX_WORLD, world);
    float stored[16];
    // The world matrix is the third in the array, at byte 2 * 64 = 128. Its m[3][0] is float 3 * 4
    // + 0 = 12.
    std::memcpy(stored, Bytes("vn_Matrices") + 2 * 64, 64);
    EXPECT_EQ(stored[12], 12.0f);
}

// A clear smaller than its target draws a quad under identity matrices; the
// applied shader neither sees them nor loses the game's matrices.
TEST_F(ShaderTest, ClearQuadLeavesTheShadersMatricesAsTheGameSetThem) {
    PrepareAndApply();
    Matrix4 world = Matrix_Identity();
    world.m[3][0] = 7.0f;
    GR_SetMatrix(MATRIX_WORLD, world);
    // A copy, because Bytes points into the live buffer that the clear might change.
    std::vector<uint8_t> before(Bytes("vn_Matrices"), Bytes("vn_Matrices") + 320);
    // An 8 by 8 viewport makes the clear cover part of the target, which is what forces the quad.
    g_RememberedViewport = GfxIntRect{0, 0, 8, 8};
    Device().ClearRecord();
    GR_Clear(0xFF0000FFu, 1.0f, 0, 1);
    ASSERT_FALSE(Device().Draws().empty()) << "the clear drew a quad";
    // One point is drawn with the game's shader after the clear, so that the comparison also
    // covers the matrices a following draw uses.
    void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 1);
    std::memset(at, 0, 16);
    GR_FlushVerts();
    EXPECT_EQ(std::memcmp(Bytes("vn_Matrices"), before.data(), before.size()), 0);
    float stored[16];
    std::memcpy(stored, Bytes("vn_Matrices") + 2 * 64, 64);
    EXPECT_EQ(stored[12], 7.0f);
}

TEST_F(ShaderTest, ErrorTextIsRaisedWhenApplied) {
    Start();
    std::vector<uint8_t> text = {'o', 'o', 'p', 's', 0};
    ShaderEntry e;
    e.vertexRecord = text.data();
    e.vertexRecordSize = text.size();
    EXPECT_FALSE(Shader_Prepare(&e));
    lines.clear();
    Shader_SetPending(&e);
    Shader_Apply();
    EXPECT_TRUE(Logged("oops"));
    GfxUserShaderDraw draw;
    // The entry never got a program, so there is nothing to draw with.
    EXPECT_FALSE(GR_Shader_PrepareDraw(VERTEX_FORMAT_POS_COLOUR, &draw));
    // The entry is a local variable, so the renderer must let go of its pointer before the test
    // returns.
    Shader_SetPending(nullptr);
    Shader_Apply();
}

}  // namespace

}  // namespace shader_tests
