// The shader table on the null device: SHDR written by the data writer and
// read back, damaged chunks refused whole, programs built at graphics
// start, the selection rules (no flush or apply without a change), the
// built-in uniforms a shader is given (fog, lights), and the shader
// built-ins' argument checks.
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/builtins_shader.h"
#include "runner/gfx/light_table.h"
#include "runner/gfx/shader_table.h"
#include "runner/vm/function_registry.h"
#include "tests/gfx/device_test_support.h"
#include "tests/gfx/shader_blob_builder.h"
#include "tests/support/call_registered.h"
#include "tests/support/game_data_bytes.h"
#include "tools/databuild/databuild.h"

namespace shader_table_tests {

namespace {

// Builds whole game files in memory from shader descriptions, loads their SHDR chunk into the
// global shader table and drives that table through the registered built-ins, as a script would.
// Shader makes one description, Game wraps several into a file and LoadShaders feeds the chunk to
// the loader. LoadAndPrepare adds the device start and the program build, in that order, and tests
// that select a shader call it first. Errors arrive through a hook in g_raised, while effects are
// read back from the constant buffers' bytes or from the batch counter.
constexpr uint32_t kFloat = uint32_t(GfxShaderVarType::Float);
constexpr uint32_t kMatrix = uint32_t(GfxShaderVarType::Matrix);
const char* const kCode = "#version 330 core\nvoid main() {}\n";

// Messages from the raise hook, in the order they came. The tests share it, so SetUp empties it
// and tests clear it again between checks that count messages.
std::vector<std::string> g_raised;

// A vertex stage with the matrices, lights and fog the runner fills in, and
// a pixel stage with the base texture and a tint.
databuild::ShaderDescription Shader(const char* name) {
    GfxShaderReflection v;
    v.constantBuffers = {{"Globals", 0, 672}};
    // Offsets and sizes are in bytes, and an array takes 16 bytes per vector. Five 4x4 matrices
    // fill 5 * 64 = 320, so the eight light vectors start there and end at 320 + 8 * 16 = 448,
    // where the fog values begin. The last variable ends at 528 + 64 = 592, inside the buffer's
    // 672.
    v.variables = {
        {"vn_Matrices", 0, 0, 320, kMatrix, 4, 4, 5},
        {"vn_Lights_Direction", 0, 320, 128, kFloat, 4, 1, 8},
        {"vn_FogStart", 0, 448, 4, kFloat, 1, 1, 0},
        {"vn_RcpFogRange", 0, 452, 4, kFloat, 1, 1, 0},
        {"u_Matrix", 0, 464, 64, kMatrix, 4, 4, 0},
        {"u_Values", 0, 528, 64, kFloat, 4, 1, 4},
    };
    v.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    GfxShaderReflection p;
    p.constantBuffers = {{"PixelGlobals", 0, 16}};
    p.variables = {{"u_Tint", 0, 0, 16, kFloat, 4, 1, 0}};
    // u_Mask has slot 3 but position 1 in this list, so a lookup that answered the position would
    // be noticed.
    p.samplers = {{"vn_BaseTexture", 0}, {"u_Mask", 3}};
    databuild::ShaderDescription d;
    d.name = name;
    d.vertex = ShaderBlobBuilder::Build(v, kCode);
    d.pixel = ShaderBlobBuilder::Build(p, kCode);
    d.attributes = {"in_Position", "in_Colour"};
    return d;
}

std::vector<uint8_t> Game(const std::vector<databuild::ShaderDescription>& shaders) {
    databuild::Description d;
    d.shaders = shaders;
    return databuild::Build(d);
}

// Reads the file's SHDR chunk; false with the reason in error.
bool LoadShaders(const std::vector<uint8_t>& file, std::string* error) {
    // Tells a file without an SHDR chunk from a loaded one; in that case the result is false and
    // error stays as it was.
    bool found = false;
    const bool ok = ForEachChunk(file, [&](const std::string& tag, const uint8_t* data, uint32_t size) {
        if (tag != "SHDR") return true;
        found = true;
        // The whole file is passed beside the chunk because offsets stored in the chunk count from
        // the start of the file.
        return Shader_LoadChunk(file.data(), file.size(), data, size, error);
    });
    return ok && found;
}

// SetUp registers the built-ins but loads no shaders: the chunk tests need just the loader and do
// not start the device, and the other tests call LoadAndPrepare.
class ShaderTableTest : public RunnerDeviceTest {
protected:
    void SetUp() override {
        RunnerDeviceTest::SetUp();
        g_raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
        // The registry is emptied first, so that names called by a test resolve to the functions
        // registered on the next line.
        Function_FreeAll();
        Builtins_Shader_Register();
    }
    // The shader table, the function registry and the hook are global and would outlast the
    // fixture, so they are reset here, ahead of the base class's teardown.
    void TearDown() override {
        Shader_FreeAll();
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        RunnerDeviceTest::TearDown();
    }

    // Loads shaders 0 "sh_a", 1 (empty), 2 "sh_b" and 3 "sh_broken" (its
    // pixel stage a failed compile's text) and builds them on the device.
    void LoadAndPrepare() {
        databuild::ShaderDescription empty;
        // An absent shader still takes up its index, which is why "sh_b" lands at 2 and
        // "sh_broken" at 3.
        empty.present = false;
        // A stage that failed to compile offline holds its text alone.
        databuild::ShaderDescription broken;
        broken.name = "sh_broken";
        const std::string text = "pixel stage: syntax error";
        // The vertex stage stays empty on purpose: a stage's bytes are reported as error text when
        // it is the lone stage of its entry.
        broken.pixel.assign(text.begin(), text.end());
        broken.pixel.push_back(0);
        file_ = Game({Shader("sh_a"), empty, Shader("sh_b"), broken});
        std::string error;
        ASSERT_TRUE(LoadShaders(file_, &error)) << error;
        // Start comes between loading and Shader_PrepareAll, which needs a running device to build
        // the programs on.
        Start();
        Shader_PrepareAll();
    }

    // The bytes of a uniform of the applied shader.
    static const uint8_t* Bytes(const char* name) {
        // The answer is null when no shader is applied, when it has no object or when the name is
        // unknown, so a test can assert on the pointer before reading through it.
        const ShaderEntry* e = Shader_Applied();
        ShaderObject* object = e ? Shader_GetObject(e->objectIndex) : nullptr;
        const int h = e ? Shader_FindUniform(e, name) : -1;
        return object && h >= 0 ? object->UniformBytes(object->uniforms[size_t(h)]) : nullptr;
    }
    static float FloatAt(const uint8_t* bytes, int index) {
        float v = 0;
        // index counts floats, not bytes: index 3 reads bytes 12 to 15. Copying avoids reading a
        // float through a byte pointer.
        std::memcpy(&v, bytes + index * 4, 4);
        return v;
    }
    // A call with real arguments; a bool answer reads as 0 or 1.
    static double Call(const char* name, std::vector<double> values) {
        std::vector<RValue> args = RealArguments(values);
        RValue r = CallRegistered(name, args);
        // Any other kind reads as -12345, for example the reference shader_current gives while a
        // shader is selected. The number is taken out before RValue_Free releases the result.
        const double answer = r.kind == VALUE_BOOL || r.kind == VALUE_REAL ? r.real : -12345;
        RValue_Free(&r);
        return answer;
    }
    // A running total, so tests take a reading first and compare later ones with it.
    static uint64_t Batches() { return GR_GetBatchStats().batchesDrawn; }
    // Puts three vertices into the batch, so that a flush draws a batch.
    static void Pending() {
        void* at = GR_AllocVerts(PRIM_TRIANGLELIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 3);
        if (at) std::memset(at, 0, 3 * 16);
    }

    // A member, so the bytes handed to the loader stay alive until the test is over.
    std::vector<uint8_t> file_;
};

TEST_F(ShaderTableTest, ChunkRoundTripsThroughTheWriter) {
    databuild::ShaderDescription versioned = Shader("sh_versioned");
    versioned.type = 2;
    versioned.version = 1;
    // Blocks of 3, 0, 9 and 0 bytes: the empty ones between and after the filled ones show that
    // sizes and data stay with their own position.
    versioned.blocks = {std::vector<uint8_t>{1, 2, 3}, {}, std::vector<uint8_t>(9, 7), {}};
    databuild::ShaderDescription empty;
    empty.present = false;
    const std::vector<uint8_t> file = Game({Shader("sh_plain"), empty, versioned});
    std::string error;
    ASSERT_TRUE(LoadShaders(file, &error)) << error;
    ASSERT_EQ(Shader_Count(), 3);
    EXPECT_FALSE(Shader_Exists(1));
    EXPECT_STREQ(Shader_GetName(1), "<undefined>");
    EXPECT_EQ(Shader_FindByName("sh_versioned"), 2);
    EXPECT_EQ(Shader_FindByName("SH_VERSIONED"), -1) << "names match exactly";
    std::vector<int32_t> ids;
    Shader_ListIndices(&ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));

    const ShaderEntry& plain = *Shader_Get(0);
    EXPECT_EQ(plain.index, 0);
    EXPECT_EQ(plain.type, 0);
    EXPECT_EQ(plain.version, 0);
    EXPECT_EQ(plain.attributes, (std::vector<std::string>{"in_Position", "in_Colour"}));
    // Shader gives the same bytes for the same name, so a second build serves as the expected
    // record.
    const databuild::ShaderDescription original = Shader("sh_plain");
    ASSERT_NE(plain.vertexRecord, nullptr);
    EXPECT_EQ(std::memcmp(plain.vertexRecord, original.vertex.data(), original.vertex.size()), 0);
    EXPECT_EQ(std::memcmp(plain.pixelRecord, original.pixel.data(), original.pixel.size()), 0);
    EXPECT_EQ(plain.data[0], nullptr);

    const ShaderEntry& v = *Shader_Get(2);
    EXPECT_EQ(v.type, 2) << "bit 31 is the version flag, not the type";
    EXPECT_EQ(v.version, 1);
    EXPECT_EQ(v.blockSizes[0], 3);
    EXPECT_EQ(v.blockSizes[2], 9);
    // A block of no bytes reads back as a null pointer.
    EXPECT_EQ(v.blocks[1], nullptr);
    EXPECT_EQ(v.blocks[0][2], 3);
}

TEST_F(ShaderTableTest, DamagedChunksAreRefusedWhole) {
    const std::vector<uint8_t> good = Game({Shader("sh_a")});
    // The entry offset, then the fields of the entry.
    uint32_t chunkAt = 0;
    ForEachChunk(good, [&](const std::string& tag, const uint8_t* data, uint32_t) {
        if (tag == "SHDR") chunkAt = uint32_t(data - good.data());
        return true;
    });
    ASSERT_NE(chunkAt, 0u);
    uint32_t entry = 0;
    // The chunk starts with the shader count, and the word at byte 4 is the file offset of the
    // first entry.
    std::memcpy(&entry, good.data() + chunkAt + 4, 4);
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // Beyond the end of the file whatever it is measured against, yet far too small to wrap
    // around.
    const uint32_t huge = uint32_t(good.size()) + 100;
    // Each case overwrites one 32-bit word of a fresh copy. The attribute count 0x40000000 times 4
    // bytes per name offset is 2^32, which becomes 0 in 32-bit arithmetic, so a size check done in
    // 32 bits would let it pass.
    const Case cases[] = {
        {"count larger than the chunk", chunkAt, 1000},
        {"entry past the file", chunkAt + 4, huge},
        {"name past the file", entry, huge},
        {"vertex record past the file", entry + 32, huge},
        {"attribute count past the file", entry + 40, 0x40000000},
        {"attribute name past the file", entry + 44, huge},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        std::string error;
        EXPECT_FALSE(LoadShaders(bad, &error)) << c.what;
        // rfind with position 0 matches just at the start, so this checks the message's prefix.
        EXPECT_EQ(error.rfind("SHDR chunk: ", 0), 0u) << c.what << ": " << error;
        // A refused chunk leaves no entries behind, not even those read before the damage was met.
        EXPECT_EQ(Shader_Count(), 0) << c.what;
    }
    // A block past the file, in a versioned entry.
    databuild::ShaderDescription versioned = Shader("sh_v");
    versioned.version = 1;
    versioned.blocks[0] = {1, 2, 3, 4};
    std::vector<uint8_t> bad = Game({versioned});
    ForEachChunk(bad, [&](const std::string& tag, const uint8_t* data, uint32_t) {
        if (tag == "SHDR") chunkAt = uint32_t(data - bad.data());
        return true;
    });
    std::memcpy(&entry, bad.data() + chunkAt + 4, 4);
    // Still positive as a signed 32-bit number, so a test for negative sizes would not catch it.
    const uint32_t blockSize = 0x7FFFFFF0;
    // The attribute offsets start at entry + 44, the two of them take 4 * 2 bytes and two more
    // words follow, which puts the first block's size at entry + 60. Giving Shader another
    // attribute moves this place.
    std::memcpy(bad.data() + entry + 44 + 4 * 2 + 4 + 4, &blockSize, 4);
    std::string error;
    EXPECT_FALSE(LoadShaders(bad, &error));
    EXPECT_NE(error.find("block"), std::string::npos) << error;
}

TEST_F(ShaderTableTest, SelectionAppliesOnlyChangesAndFailedShadersRaiseTheirText) {
    LoadAndPrepare();
    EXPECT_EQ(Call("shader_is_compiled", {0}), 1);
    EXPECT_EQ(Call("shader_is_compiled", {3}), 0);
    EXPECT_EQ(Call("shaders_are_supported", {}), 1);

    // -1 with nothing current: no flush.
    Pending();
    // Read while the three vertices are still waiting, so they are not counted yet and the first
    // flush shows as before + 1.
    const uint64_t before = Batches();
    Call("shader_set", {-1});
    EXPECT_EQ(Batches(), before);
    EXPECT_EQ(Shader_CurrentIndex(), -1);
    EXPECT_EQ(Call("shader_current", {}), -1);

    // A change flushes and applies; the current shader again does neither.
    Call("shader_set", {0});
    EXPECT_EQ(Batches(), before + 1);
    EXPECT_EQ(Shader_Applied(), Shader_Get(0));
    std::vector<RValue> none;
    // Called directly because the answer is now a reference, which Call would turn into -12345.
    RValue current = CallRegistered("shader_current", none);
    EXPECT_EQ(current.kind, VALUE_REF);
    EXPECT_EQ(RValue_RefIndex(&current), 0);
    Pending();
    Call("shader_set", {0});
    EXPECT_EQ(Batches(), before + 1);
    // An empty slot changes nothing; an index outside the table raises.
    Call("shader_set", {1});
    EXPECT_EQ(Shader_CurrentIndex(), 0);
    Call("shader_set", {9});
    // One message in total, so the empty slot chosen just before raised nothing.
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "Illegal shader handle");
    // shader_reset always flushes.
    Call("shader_reset", {});
    // The second flush draws the vertices queued before the repeated shader_set, which had left
    // them waiting.
    EXPECT_EQ(Batches(), before + 2);
    EXPECT_EQ(Shader_Applied(), nullptr);

    // A deferred selection is applied by the next setter.
    Shader_SetPending(Shader_Get(2));
    EXPECT_EQ(Shader_Applied(), nullptr);
    Call("shader_set_uniform_f", {0, 1});
    EXPECT_EQ(Shader_Applied(), Shader_Get(2));

    g_raised.clear();
    Call("shader_set", {3});
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "pixel stage: syntax error");
    Call("shader_reset", {});
}

TEST_F(ShaderTableTest, AppliedShadersGetFogAndLights) {
    LoadAndPrepare();
    RenderStateManager::SetRenderState(RS_FOGSTART, RenderState_FloatBits(10.0f));
    // Start and end are equal, so the range is 0 and its reciprocal does not exist. Both states
    // are set before shader_set, as the values are uploaded when the shader is applied.
    RenderStateManager::SetRenderState(RS_FOGEND, RenderState_FloatBits(10.0f));
    ASSERT_TRUE(Light_DefineDirection(2, 0, 0, 1, 0xFFFFFF));
    Light_Enable(2, true);
    Call("shader_set", {0});
    const uint8_t* fog = Bytes("vn_RcpFogRange");
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(FloatAt(fog, 0), 1.0f) << "an empty fog range uploads 1";
    const uint8_t* lights = Bytes("vn_Lights_Direction");
    ASSERT_NE(lights, nullptr);
    // Light 2's direction (minus the unit direction, w times enabled).
    EXPECT_EQ(FloatAt(lights, 2 * 4 + 2), Light_Table().direction[2][2]);
    EXPECT_EQ(FloatAt(lights, 2 * 4 + 3), 1.0f);
    EXPECT_EQ(FloatAt(lights, 3 * 4 + 3), 0.0f) << "a disabled light has w 0";
    Call("shader_reset", {});
    // The light table is global, so the light is switched off again for later tests.
    Light_Enable(2, false);
}

TEST_F(ShaderTableTest, UniformSettersCheckTheirArgumentsFirst) {
    LoadAndPrepare();
    Call("shader_set", {0});
    std::vector<RValue> lookup(2);
    RValue_InitReal(&lookup[0], 0);
    RValue_InitUndefined(&lookup[1]);
    Value_SetString(&lookup[1], "u_Values");
    RValue found = CallRegistered("shader_get_uniform", lookup);
    const double values = found.real;
    Value_SetString(&lookup[1], "u_Matrix");
    found = CallRegistered("shader_get_uniform", lookup);
    const double matrix = found.real;
    Value_SetString(&lookup[1], "u_Mask");
    found = CallRegistered("shader_get_sampler_index", lookup);
    // The answer is the sampler's slot.
    EXPECT_EQ(found.real, 3);
    // The same argument held all three names, so one free at the end covers them.
    RValue_Free(&lookup[1]);
    ASSERT_GE(values, 0);
    ASSERT_GE(matrix, 0);

    // Four floats from byte 4 of a 16-byte buffer would end at 20: refused.
    const int32_t buffer = Buffer_Create(16, 0, 1);
    const float stored[4] = {1, 2, 3, 4};
    Buffer_WriteBytes(buffer, stored, 16);
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* raised;  // "" for none
    };
    // Each case starts with a handle, then gives what the setter takes. With offset 4, three
    // floats end at 4 + 3 * 4 = 16, exactly the buffer's size. The six-value case must stay last,
    // because the checks after the loop read what it wrote.
    const Case cases[] = {
        {"shader_set_uniform_f_buffer", {values, double(buffer), 4, 3}, ""},
        {"shader_set_uniform_f_buffer", {values, double(buffer), 4, 4},
         "Illegal Buffer Count 4. Trying to read outside of the buffer."},
        {"shader_set_uniform_f_buffer", {values, double(buffer), -1, 1}, "Illegal Buffer Offset -1"},
        {"shader_set_uniform_f_buffer", {values, 99, 0, 1}, "Illegal Buffer Index 99"},
        {"shader_set_uniform_f_array", {values, 5}, "Illegal argument type"},
        {"shader_set_uniform_matrix_array", {matrix, 5}, "Illegal argument type"},
        // More than four values: the first four are used.
        {"shader_set_uniform_f", {values, 1, 2, 3, 4, 5, 6}, ""},
    };
    for (const Case& c : cases) {
        g_raised.clear();
        Call(c.name, c.args);
        if (*c.raised) {
            ASSERT_EQ(g_raised.size(), 1u) << c.name;
            EXPECT_EQ(g_raised[0], c.raised) << c.name;
        } else {
            // The streamed text is evaluated just when the check fails, and then g_raised holds a
            // message for front() to return.
            EXPECT_TRUE(g_raised.empty()) << c.name << ": " << g_raised.front();
        }
    }
    const uint8_t* bytes = Bytes("u_Values");
    ASSERT_NE(bytes, nullptr);
    // The buffer case wrote 2, 3, 4 from byte 4, so a 1 here shows that the later call replaced
    // it.
    EXPECT_EQ(FloatAt(bytes, 0), 1.0f) << "the last write: the first four of six";
    EXPECT_EQ(FloatAt(bytes, 3), 4.0f);

    // Matrix arrays: 20 elements make one matrix, 15 raise; empty arrays raise.
    auto arrayCall = [&](const char* name, double handle, int count) {
        std::vector<RValue> args(2);
        RValue_InitReal(&args[0], handle);
        std::vector<double> elements(static_cast<size_t>(count));
        // Values count from 1, so element 15 holds 16.
        for (int i = 0; i < count; ++i) elements[size_t(i)] = i + 1;
        Array_FromReals(&args[1], elements.data(), count);
        g_raised.clear();
        RValue r = CallRegistered(name, args);
        RValue_Free(&r);
        RValue_Free(&args[1]);
    };
    // Whole matrices are counted by 16 elements: 20 / 16 gives 1 and the four left over are
    // ignored, while 15 / 16 gives 0.
    arrayCall("shader_set_uniform_matrix_array", matrix, 20);
    EXPECT_TRUE(g_raised.empty());
    EXPECT_EQ(FloatAt(Bytes("u_Matrix"), 15), 16.0f);
    arrayCall("shader_set_uniform_matrix_array", matrix, 15);
    EXPECT_EQ(g_raised, std::vector<std::string>{"Illegal array count"});
    arrayCall("shader_set_uniform_f_array", values, 0);
    EXPECT_EQ(g_raised, std::vector<std::string>{"Illegal array count"});

    // texture_set_stage refuses a reference whatever the stage.
    std::vector<RValue> stage(2);
    RValue_InitReal(&stage[0], 0);
    stage[1].kind = VALUE_REF;
    // The reference is put together by hand from its kind and packed value, as no built-in is
    // called to make one.
    stage[1].v64 = RValue_MakeRef(0x1000001, 0);
    g_raised.clear();
    CallRegistered("texture_set_stage", stage);
    EXPECT_EQ(g_raised,
              std::vector<std::string>{"texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer"});
    Buffer_Free(buffer);
    Call("shader_reset", {});
}

}  // namespace

}  // namespace shader_table_tests
