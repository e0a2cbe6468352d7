// The texture built-ins that change state: texture_global_scale takes only
// a whole power of two and keeps its setting otherwise; texture_preload and
// texture_set_priority make a texture of the table resident and pass over
// values that name none (a script number is never an address).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/rvalue.h"
#include "runner/gfx/builtins_texture.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "runner/sprite/image_decode.h"
#include "runner/vm/function_registry.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild_images.h"

namespace builtins_texture_tests {

namespace {

constexpr const char* kScaleText =
    "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)";

class TextureBuiltins : public NullDeviceTest {
protected:
    static inline std::vector<std::string> raised;

    void SetUp() override {
        NullDeviceTest::SetUp();
        raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
        Function_FreeAll();
        for (const BuiltinRow& row : Builtins_TextureRows()) Function_Add(row.name, row.function, row.argc);
    }
    void TearDown() override {
        Image_ResetGlobalScale();
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        GR_Texture_FreeAll();
        NullDeviceTest::TearDown();
    }
    static void Call(const char* name, std::vector<RValue> args) {
        RValue result = CallRegistered(name, args);
        RValue_Free(&result);
    }
};

TEST_F(TextureBuiltins, GlobalScaleTakesOnlyWholePowersOfTwo) {
    Call("texture_global_scale", RealArguments({4}));
    EXPECT_EQ(g_TextureGlobalScale.load(), 4);
    EXPECT_TRUE(raised.empty());

    // Each refusal raises the text and keeps 4.
    for (double scale : {3.0, 0.0, -2.0, -4.0, 2.5, 0.5, 6.0, 2147483648.0, 4294967300.0, double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(scale);
        raised.clear();
        Call("texture_global_scale", RealArguments({scale}));
        EXPECT_EQ(raised, std::vector<std::string>{kScaleText});
        EXPECT_EQ(g_TextureGlobalScale.load(), 4);
    }
    raised.clear();
    for (double scale : {1.0, 2.0, 1073741824.0}) {
        Call("texture_global_scale", RealArguments({scale}));
        EXPECT_EQ(g_TextureGlobalScale.load(), int32_t(scale));
    }
    EXPECT_TRUE(raised.empty());
}

// A texture made from an encoded image is decoded when first made resident:
// either built-in does that; values that name no texture touch nothing.
TEST_F(TextureBuiltins, PreloadAndPriorityMakeATextureResidentAndPassOverNone) {
    databuild::Image image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
    const std::vector<uint8_t> png = databuild::EncodePng(image);
    for (const char* name : {"texture_preload", "texture_set_priority"}) {
        SCOPED_TRACE(name);
        const int32_t id = GR_Texture_CreateFromBlob(png.data(), png.size());
        ASSERT_GE(id, 0);
        const TextureEntry* e = GR_Texture_GetEntry(id);
        ASSERT_EQ(e->texture, nullptr);
        for (double value : {-1.0, 9999.0, double(TEXTURE_VALUE_BOUND + 77), 1e300, double(NAN)}) {
            Call(name, RealArguments({value, 0}));
        }
        EXPECT_EQ(e->texture, nullptr);
        Call(name, RealArguments({double(id), 3}));
        EXPECT_TRUE(e->texture != nullptr && !e->placeholder);
    }
    EXPECT_TRUE(raised.empty());
}

}  // namespace

}  // namespace builtins_texture_tests
