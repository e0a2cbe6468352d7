// Tests of vertex formats: the type and usage tables, building a format and
// its input element descriptions, the registry and its ids, byte-order
// swapping, and the input layouts made (and cached) for a shader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx_test_support.h"
#include "runner/gfx/vertex_format.h"

namespace {

// Builds and registers a format of (type, usage) elements.
int32_t MakeFormat(std::initializer_list<std::pair<int32_t, int32_t>> elements) {
    // Begin fails while another format is still being built, so a test that left one open would
    // show up here.
    EXPECT_TRUE(VertexFormat_Begin());
    for (const auto& [type, usage] : elements) EXPECT_EQ(VertexFormat_AddElement(type, usage), VertexFormatAdd::Added);
    return VertexFormat_End();
}

TEST(VertexFormatTest, TypeAndUsageTables) {
    struct TypeCase {
        int32_t type, size, components, componentBytes;
        GfxFormat format;
    };
    // Types 0 and 7 lie just outside the valid range and give size 0 with the four-float format as
    // fallback. Types 5 and 6 count as one component of 4 bytes, not four of 1, which makes the
    // byte-order swap reverse them as whole words.
    const TypeCase types[] = {
        {0, 0, 0, 0, GfxFormat::R32G32B32A32_FLOAT},
        {1, 4, 1, 4, GfxFormat::R32_FLOAT},
        {2, 8, 2, 4, GfxFormat::R32G32_FLOAT},
        {3, 12, 3, 4, GfxFormat::R32G32B32_FLOAT},
        {4, 16, 4, 4, GfxFormat::R32G32B32A32_FLOAT},
        {5, 4, 1, 4, GfxFormat::R8G8B8A8_UNORM},
        {6, 4, 1, 4, GfxFormat::R8G8B8A8_UINT},
        {7, 0, 0, 0, GfxFormat::R32G32B32A32_FLOAT},
    };
    for (const TypeCase& c : types) {
        EXPECT_EQ(VertexType_Size(c.type), c.size) << c.type;
        EXPECT_EQ(VertexType_ComponentCount(c.type), c.components) << c.type;
        EXPECT_EQ(VertexType_ComponentBytes(c.type), c.componentBytes) << c.type;
        EXPECT_EQ(VertexType_GfxFormat(c.type), c.format) << c.type;
    }
    // 0 and 15 are the values on either side of the named usages.
    EXPECT_STREQ(VertexUsage_SemanticName(0), "INVALID");
    EXPECT_STREQ(VertexUsage_SemanticName(2), "COLOR");
    EXPECT_STREQ(VertexUsage_SemanticName(14), "SAMPLE");
    EXPECT_STREQ(VertexUsage_SemanticName(15), "INVALID");
    struct SemanticCase {
        const char* name;
        int32_t usage;
    };
    // Case does not matter, as "color" and "Normal" show. A name the table does not know, such as
    // "DEPTH" or "other", falls back to usage 4, the same as TEXCOORD.
    const SemanticCase semantics[] = {{"POSITION", 1}, {"color", 2}, {"Normal", 3}, {"TEXCOORD", 4}, {"blendweight", 5},
                                      {"BLENDINDICES", 6}, {"PSIZE", 7}, {"TANGENT", 8}, {"BINORMAL", 9},
                                      {"TESSFACTOR", 10}, {"POSITIONT", 11}, {"FOG", 12}, {"DEPTH", 4}, {"other", 4}};
    for (const SemanticCase& c : semantics) EXPECT_EQ(VertexUsage_FromSemantic(c.name), c.usage) << c.name;
}

TEST(VertexFormatTest, ElementsGetOffsetsStrideMasksAndSemanticIndices) {
    // Offsets add up in the order given: 12 bytes at 0, the colour's 4 at 12, then two pairs of
    // floats at 16 and 24, ending at a stride of 32.
    const int32_t id = MakeFormat({{3, 1}, {5, 2}, {2, 4}, {2, 4}});
    const VertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->stride, 32);
    // One bit per usage present, shifted by the usage number: 2 for usage 1, 4 for usage 2 and 16
    // for usage 4 make 22. The repeated texture coordinate adds nothing.
    EXPECT_EQ(format->usageMask, 22u);
    // One bit per element, unlike the usage mask: four elements give binary 1111.
    EXPECT_EQ(format->completeMask, 15u);
    const int32_t offsets[] = {0, 12, 16, 24};
    // The index counts earlier elements of the same usage, so only the second texture coordinate
    // gets 1.
    const uint32_t indices[] = {0, 0, 0, 1};
    const GfxFormat formats[] = {GfxFormat::R32G32B32_FLOAT, GfxFormat::R8G8B8A8_UNORM, GfxFormat::R32G32_FLOAT,
                                 GfxFormat::R32G32_FLOAT};
    ASSERT_EQ(format->inputElements.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(format->elements[i].offset, offsets[i]);
        EXPECT_EQ(format->elements[i].bit, 1u << i);
        EXPECT_EQ(format->inputElements[i].offset, static_cast<uint32_t>(offsets[i]));
        EXPECT_EQ(format->inputElements[i].semanticIndex, indices[i]);
        EXPECT_EQ(format->inputElements[i].format, formats[i]);
    }
    EXPECT_EQ(VertexFormat_Stride(id), 32);
    EXPECT_EQ(VertexFormat_UsageMask(id), 22u);
    VertexFormat_Delete(id);
}

TEST(VertexFormatTest, IdsCountUpAndAreNeverReused) {
    const int32_t first = MakeFormat({{2, 1}});
    EXPECT_NE(first & VERTEX_FORMAT_CUSTOM_BIT, 0);
    // Counts are compared with this starting figure and not with fixed numbers, since the registry
    // is shared by the whole process.
    const int32_t count = VertexFormat_Count();
    VertexFormat_Delete(first);
    EXPECT_EQ(VertexFormat_Count(), count - 1);
    EXPECT_EQ(VertexFormat_Find(first), nullptr);
    const int32_t second = MakeFormat({{2, 1}});
    // The freed id is passed over, so an id kept after its deletion finds nothing instead of a
    // different format.
    EXPECT_EQ(second, first + 1);
    VertexFormat_Delete(second);
    VertexFormat_Delete(second);  // unknown now: nothing happens
    EXPECT_EQ(VertexFormat_Count(), count - 1);
}

// The shutdown frees every format and the next run numbers its formats from
// the start, as a fresh process does: a run started again in the process
// gives its game the same ids.
TEST(VertexFormatTest, FreeAllStartsTheIdsAgain) {
    // Ids used up by earlier tests must be forgotten first, so that the id stored below is the
    // first of a fresh run.
    VertexFormat_FreeAll();
    const int32_t first = MakeFormat({{2, 1}});
    // Moves the numbering on by a second id, so the last check passes only if the counter really
    // went back.
    MakeFormat({{2, 1}, {4, 4}});
    VertexFormat_FreeAll();
    EXPECT_EQ(VertexFormat_Count(), 0);
    EXPECT_EQ(VertexFormat_Find(first), nullptr);
    EXPECT_EQ(MakeFormat({{2, 1}}), first);
    VertexFormat_FreeAll();
}

TEST(VertexFormatTest, ConstructionStates) {
    // Needs no format under construction, which holds because MakeFormat ends each one it begins.
    EXPECT_EQ(VertexFormat_AddElement(2, 1), VertexFormatAdd::NotStarted);
    EXPECT_EQ(VertexFormat_End(), -1);
    ASSERT_TRUE(VertexFormat_Begin());
    // The refused second Begin leaves the first construction open, and the elements below are
    // added to it.
    EXPECT_FALSE(VertexFormat_Begin());
    // 32 is the limit because each element owns one bit of the 32-bit complete mask.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(VertexFormat_AddElement(1, 4), VertexFormatAdd::Added) << i;
    EXPECT_EQ(VertexFormat_AddElement(1, 4), VertexFormatAdd::TooManyElements);
    const int32_t id = VertexFormat_End();
    EXPECT_EQ(VertexFormat_Find(id)->completeMask, 0xFFFFFFFFu);
    // 32 floats of 4 bytes. The refused 33rd element would have made it 132.
    EXPECT_EQ(VertexFormat_Find(id)->stride, 128);
    EXPECT_FALSE(VertexFormat_IsBuilding());
    VertexFormat_Delete(id);
}

TEST(VertexFormatTest, EqualComparesEveryElement) {
    const int32_t a = MakeFormat({{3, 1}, {5, 2}});
    const int32_t b = MakeFormat({{3, 1}, {5, 2}});
    // Type 6 has the same size as type 5, so c matches a in stride and offsets and differs only in
    // an element's type. d is a shorter prefix of a, which tests the element count.
    const int32_t c = MakeFormat({{3, 1}, {6, 2}});
    const int32_t d = MakeFormat({{3, 1}});
    EXPECT_TRUE(VertexFormat_Equal(VertexFormat_Find(a), VertexFormat_Find(b)));
    EXPECT_FALSE(VertexFormat_Equal(VertexFormat_Find(a), VertexFormat_Find(c)));
    EXPECT_FALSE(VertexFormat_Equal(VertexFormat_Find(a), VertexFormat_Find(d)));
    for (int32_t id : {a, b, c, d}) VertexFormat_Delete(id);
}

TEST(VertexFormatTest, SwapByteOrderReversesEachComponent) {
    const int32_t id = MakeFormat({{2, 1}, {5, 2}});  // 12-byte vertices: two floats and a colour
    const VertexFormat* format = VertexFormat_Find(id);
    struct SwapCase {
        const char* name;
        int32_t count, start, size;
        bool wrap;
        std::vector<int> swappedWords;  // 4-byte words of a 9-word block that end up reversed
    };
    // The block is 36 bytes, three vertices of three words. Five vertices from byte 12 would end
    // at 72, so the swap stops at 36 and covers words 3 to 8. With wrapping, the vertex at byte 24
    // is words 6 to 8 and the next continues at word 0. A size of -1 means no limit, but wrapping
    // then has no point to return from and nothing is swapped.
    const SwapCase cases[] = {
        {"whole vertices", 2, 0, 36, false, {0, 1, 2, 3, 4, 5}},
        {"cut to the size", 5, 12, 36, false, {3, 4, 5, 6, 7, 8}},
        {"no limit", 1, 24, -1, false, {6, 7, 8}},
        {"wrapping", 2, 24, 36, true, {6, 7, 8, 0, 1, 2}},
        {"wrap needs a size", 2, 0, -1, true, {}},
    };
    for (const SwapCase& c : cases) {
        std::vector<uint8_t> data(36);
        // Each byte holds its own index, so word w starts with 4w as it was and with 4w + 3 once
        // reversed. Word 2 starts with 8 or 11.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
        VertexData_SwapByteOrder(format, data.data(), c.count, c.start, c.size, c.wrap);
        for (int word = 0; word < 9; ++word) {
            const bool swapped = std::find(c.swappedWords.begin(), c.swappedWords.end(), word) != c.swappedWords.end();
            const uint8_t first = static_cast<uint8_t>(word * 4);
            EXPECT_EQ(data[static_cast<size_t>(word * 4)], swapped ? first + 3 : first) << c.name << " word " << word;
        }
    }
    VertexFormat_Delete(id);
}

using InputLayoutTest = NullDeviceTest;

GfxShaderReflection Inputs(std::initializer_list<std::pair<const char*, uint32_t>> inputs) {
    GfxShaderReflection reflection;
    for (const auto& [semantic, index] : inputs) reflection.inputs.push_back({semantic, index});
    return reflection;
}

std::unique_ptr<GfxVertexShader> MakeShader(GfxDevice* device, const GfxShaderReflection& reflection) {
    std::unique_ptr<GfxVertexShader> shader;
    const char code[] = "void main() {}";
    // sizeof counts the string's terminating zero, which is not part of the code passed on.
    EXPECT_EQ(device->CreateVertexShader(code, sizeof code - 1, reflection, &shader), GFX_OK);
    return shader;
}

TEST_F(InputLayoutTest, LayoutsAreCachedPerFormatAlsoWhenRefused) {
    // The shader asks for the second texture coordinate, index 1, so a format needs two of them to
    // feed it.
    const GfxShaderReflection reflection = Inputs({{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 1}});
    std::unique_ptr<GfxVertexShader> shader = MakeShader(device.get(), reflection);
    const std::vector<ShaderInputSlot> inputs = ShaderInput_FromReflection(reflection);
    InputLayoutCache cache;
    const int32_t twoTexcoords = MakeFormat({{3, 1}, {5, 2}, {2, 4}, {2, 4}});
    const int32_t noTexcoord = MakeFormat({{3, 1}, {5, 2}});
    // A lone normal, which the shader does not read.
    const int32_t nothingFits = MakeFormat({{3, 3}});

    GfxInputLayout* layout = Shader_GetInputLayout(twoTexcoords, &cache, inputs, shader.get());
    EXPECT_NE(layout, nullptr);
    // The same pointer and a call count still at 1 show that the second request came from the
    // cache.
    EXPECT_EQ(Shader_GetInputLayout(twoTexcoords, &cache, inputs, shader.get()), layout);
    EXPECT_EQ(device->CountOf(NullGfxCall::CreateInputLayout), 1u);

    // The format lacks TEXCOORD1: a layout of what it has is asked for and
    // refused, once, with one message.
    EXPECT_EQ(Shader_GetInputLayout(noTexcoord, &cache, inputs, shader.get()), nullptr);
    // The null result is stored as well. Without that, a draw loop using this format would call
    // the device and log the message again on each draw.
    EXPECT_EQ(Shader_GetInputLayout(noTexcoord, &cache, inputs, shader.get()), nullptr);
    EXPECT_EQ(device->CountOf(NullGfxCall::CreateInputLayout), 2u);
    int messages = 0;
    for (const std::string& line : lines) messages += line.find("Could not generate input layout") != std::string::npos;
    EXPECT_EQ(messages, 1);

    // Nothing feeds the shader: no layout, no call and no message.
    lines.clear();
    EXPECT_EQ(Shader_GetInputLayout(nothingFits, &cache, inputs, shader.get()), nullptr);
    EXPECT_EQ(device->CountOf(NullGfxCall::CreateInputLayout), 2u);
    EXPECT_TRUE(lines.empty());

    // Back to the first format: found in the cache.
    EXPECT_EQ(Shader_GetInputLayout(twoTexcoords, &cache, inputs, shader.get()), layout);
    // One entry for each format asked for, including the two that gave no layout.
    EXPECT_EQ(cache.entries.size(), 3u);
    cache.Clear();
    for (int32_t id : {twoTexcoords, noTexcoord, nothingFits}) VertexFormat_Delete(id);
}

TEST_F(InputLayoutTest, FixedFormatsFeedTheirOwnOffsets) {
    const GfxShaderReflection reflection = Inputs({{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}});
    std::unique_ptr<GfxVertexShader> shader = MakeShader(device.get(), reflection);
    // One cache serves several formats of the same shader. The fixed formats have constant ids, so
    // nothing is built or deleted here.
    InputLayoutCache cache;
    EXPECT_NE(Shader_GetInputLayout(VERTEX_FORMAT_TEX_COLOUR_POS, &cache, ShaderInput_FromReflection(reflection),
                                    shader.get()),
              nullptr);
    EXPECT_NE(Shader_GetInputLayout(VERTEX_FORMAT_POS_NORMAL_COLOUR_TEX, &cache, ShaderInput_FromReflection(reflection),
                                    shader.get()),
              nullptr);
    // Format 16 has no texture coordinate for the shader: refused.
    EXPECT_EQ(Shader_GetInputLayout(VERTEX_FORMAT_POS_COLOUR, &cache, ShaderInput_FromReflection(reflection),
                                    shader.get()),
              nullptr);
    cache.Clear();
}

TEST_F(InputLayoutTest, BuiltFormatsDrawWithTheMatchingBuiltinPair) {
    const int32_t texturedId = MakeFormat({{3, 1}, {5, 2}, {2, 4}});
    const int32_t plainId = MakeFormat({{2, 1}, {5, 2}});
    const int32_t tangentId = MakeFormat({{2, 1}, {5, 2}, {4, 8}});
    struct DrawCase {
        int32_t format;
        int32_t sameShaderAs;  // fixed format drawn with the same pair
    };
    const DrawCase cases[] = {
        {texturedId, VERTEX_FORMAT_TEX_COLOUR_POS},
        {plainId, VERTEX_FORMAT_POS_COLOUR},
        {tangentId, VERTEX_FORMAT_POS_COLOUR},  // no pair of its own: position and colour
    };
    for (const DrawCase& c : cases) {
        // Empties the record so that draw 0 is the built format's and draw 1 the fixed format's.
        device->ClearRecord();
        for (int32_t format : {c.format, c.sameShaderAs}) {
            void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, format, 1);
            std::memset(at, 0, static_cast<size_t>(VertexFormat_Stride(format)));
            // Flushing inside the loop makes each format a draw of its own.
            GR_FlushVerts();
        }
        ASSERT_EQ(device->Draws().size(), 2u) << c.format;
        EXPECT_EQ(device->Draws()[0].vertexShader, device->Draws()[1].vertexShader);
        // The pair of shaders is shared, but a layout belongs to one format, so the two draws must
        // not use the same one.
        EXPECT_NE(device->Draws()[0].inputLayout, device->Draws()[1].inputLayout);
        EXPECT_EQ(device->Draws()[0].stride, static_cast<uint32_t>(VertexFormat_Stride(c.format)));
    }
    for (int32_t id : {texturedId, plainId, tangentId}) VertexFormat_Delete(id);
}

TEST_F(InputLayoutTest, DeletingAFormatDrawsItsPendingVerticesFirst) {
    const int32_t id = MakeFormat({{2, 1}, {5, 2}});
    void* at = GR_AllocVerts(PRIM_TRIANGLELIST, nullptr, id, 3);
    // Three vertices of 8 + 4 = 12 bytes.
    std::memset(at, 0, 36);
    // The test never flushes, so the draw recorded below can only come from the deletion. It has
    // to happen before the format goes, because the pending vertices need its stride and layout.
    VertexFormat_Delete(id);
    ASSERT_EQ(device->Draws().size(), 1u);
    EXPECT_EQ(device->Draws()[0].vertexCount, 3u);
    EXPECT_EQ(device->Draws()[0].stride, 12u);
}

}  // namespace
