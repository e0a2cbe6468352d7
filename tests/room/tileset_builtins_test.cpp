// tileset_get_texture and tileset_get_uvs over tile sets read from a written
// game-data file: the texture value of a set is the handle of its page entry,
// whose coordinates texture_get_uvs gives exactly as tileset_get_uvs does; a
// set without an image answers no texture; a set that does not exist raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/builtins_texture.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "runner/room/builtins_layers.h"
#include "runner/sprite/background.h"
#include "runner/vm/function_registry.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/support/call_registered.h"

namespace tileset_builtins_tests {

namespace {

using Reals = std::vector<double>;
// What tileset_get_uvs must answer for a set without an image: the whole 0 to 1 range in place of
// page coordinates, with the same last four values as a set that has one.
const Reals kNoTexture = {0, 0, 1, 1, 0, 0, 1, 1};

class TilesetBuiltins : public NullDeviceTest {
protected:
    // Static because the hook lambda captures nothing and so cannot reach a fixture object; the
    // list outlives each test, hence the clear in SetUp.
    static inline std::vector<std::string> raised;

    void SetUp() override {
        NullDeviceTest::SetUp();
        raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
        Function_FreeAll();
        Builtins_TilesetTexture_Register();
        for (const BuiltinRow& row : Builtins_TextureRows()) Function_Add(row.name, row.function, row.argc);

        // Slots: 0 a 24 x 8 image on a 64 x 64 page, 1 empty, 2 without an image.
        databuild::Description d;
        d.texturePageSize = 64;
        std::vector<databuild::TilesetDescription> sets(3);
        sets[0].name = "ts_ground";
        sets[0].source = databuild::Image{24, 8, std::vector<uint8_t>(24 * 8 * 4, 255)};
        sets[0].tileWidth = sets[0].tileHeight = 8;
        sets[0].columns = 3;
        // The absent set still takes up a slot, which keeps ts_bare at index 2.
        sets[1].present = false;
        sets[2].name = "ts_bare";
        sets[2].withImage = false;
        d.tilesets = sets;
        file_ = databuild::Build(d);
        std::string error;
        // A failed load ends SetUp here and the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(LoadTilesetData(file_, &error)) << error;
    }
    // Queued vertices are flushed first, while the backgrounds and the device still exist; the
    // base fixture is torn down last, the reverse of SetUp.
    void TearDown() override {
        GR_FlushVerts();
        Background_Shutdown();
        UnloadSpriteData();
        TextureValue_ForgetAll();
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        NullDeviceTest::TearDown();
    }

    // Takes over the value and frees it, so a caller must not use it afterwards. Anything but an
    // array gives an empty list, which fails a comparison with eight numbers.
    static Reals ToReals(RValue value) {
        Reals out;
        if (RValue_Kind(&value) == VALUE_ARRAY) {
            for (int32_t i = 0; i < Array_Length(&value); ++i) out.push_back(RValue_AsReal(Array_GetElement(&value, i)));
        }
        RValue_Free(&value);
        return out;
    }

    std::vector<uint8_t> file_;
};

TEST_F(TilesetBuiltins, ATileSetsTextureIsItsPageEntrysHandle) {
    const CBackground* set = Background_Get(0);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->tpe, nullptr);
    std::vector<RValue> args = RealArguments({0});
    RValue texture = CallRegistered("tileset_get_texture", args);
    ASSERT_EQ(RValue_Kind(&texture), VALUE_PTR);
    EXPECT_EQ(TextureValue_PageEntry(texture.v64), set->tpe);
    EXPECT_GT(texture.v64, TEXTURE_VALUE_BOUND) << "a handle, never an address";

    // The coordinates on the page, as texture_get_uvs gives them for the value.
    const Reals uvs = ToReals(CallRegistered("tileset_get_uvs", args));
    std::vector<RValue> value{texture};
    EXPECT_EQ(ToReals(CallRegistered("texture_get_uvs", value)), uvs);
    const TexturePageEntry& e = *set->tpe;
    // The entry's position is read back, not assumed, so the check holds wherever the image was
    // packed. An entry at (2, 2) would give 2/64 = 0.03125 for left and top, 26/64 = 0.40625 for
    // right and 10/64 = 0.15625 for bottom. Dividing by a power of two is exact, so plain equality
    // works.
    const Reals want = {e.sourceX / 64.0, e.sourceY / 64.0, (e.sourceX + 24) / 64.0, (e.sourceY + 8) / 64.0, 0, 0, 1, 1};
    EXPECT_EQ(uvs, want);

    // A tile-set reference is read as its index.
    std::vector<RValue> reference(1);
    RValue_InitRef(&reference[0], 0x100000D, 0);
    EXPECT_EQ(ToReals(CallRegistered("tileset_get_uvs", reference)), uvs);
    EXPECT_TRUE(raised.empty());
}

TEST_F(TilesetBuiltins, ASetWithoutAnImageHasNoTextureAndMissingSetsRaise) {
    std::vector<RValue> bare = RealArguments({2});
    RValue texture = CallRegistered("tileset_get_texture", bare);
    EXPECT_EQ(RValue_Kind(&texture), VALUE_PTR);
    EXPECT_EQ(texture.v64, -1);
    EXPECT_EQ(ToReals(CallRegistered("tileset_get_uvs", bare)), kNoTexture);
    EXPECT_TRUE(raised.empty());

    // The absent slot inside the list, the first index past its end, a negative one, and one too
    // large for 32 bits.
    for (double index : {1.0, 3.0, -1.0, 1e12}) {
        for (const char* name : {"tileset_get_texture", "tileset_get_uvs"}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(index));
            // Emptied before each call, so the comparison below also proves that one call raises
            // exactly one message.
            raised.clear();
            std::vector<RValue> args = RealArguments({index});
            RValue result = CallRegistered(name, args);
            // The hook returns instead of stopping the run, so the built-in still has to hand back
            // a result.
            EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
            EXPECT_EQ(raised, std::vector<std::string>{"Trying to get texture from non-existing tileset."});
        }
    }
}

}  // namespace

}  // namespace tileset_builtins_tests
