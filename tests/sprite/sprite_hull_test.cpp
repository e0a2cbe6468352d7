// sprite_get_convex_hull through the registry: outlines of small frames
// drawn as text (the farthest point of a line through the pivot kept, the
// origin subtracted), the reduction by shortest edges down to one point
// (the closing edge's own case among them), the cases that give no outline,
// the argument rules with their texts, and frames read back from the game
// data's page once and kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/sprite/bitmap32.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"
#include "tests/sprite/sprite_draw_support.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/support/call_registered.h"

namespace sprite_hull_tests {

namespace {

using Reals = std::vector<double>;

// A frame drawn as rows of text: '#' visible, anything else clear.
CBitmap32* Frame(const std::vector<std::string>& rows) {
    const auto width = int32_t(rows[0].size()), height = int32_t(rows.size());
    auto* bitmap = new CBitmap32(width, height, 0xFFFFFF);
    auto* bytes = reinterpret_cast<uint8_t*>(bitmap->pixels.pixels);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) bytes[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = rows[size_t(y)][size_t(x)] == '#' ? 255 : 0;
    }
    return bitmap;
}

const std::vector<std::string> kSquare = {"####", "####", "####", "####"};
// A 6 x 4 block whose bottom row is two pixels wide: its closing (bottom)
// edge is the shortest.
const std::vector<std::string> kNarrowFoot = {"######", "######", "######", "..##.."};

class SpriteHullTest : public SpriteNullDeviceTest {
protected:
    static inline std::vector<std::string> raised;

    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
        raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
        Function_FreeAll();
        Builtins_SpriteInfo_Register();
    }
    void TearDown() override {
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        UnloadSpriteData();
        SpriteNullDeviceTest::TearDown();
    }

    // A bitmap sprite holding the frames as bitmaps; its index.
    static int32_t AddSprite(const std::vector<CBitmap32*>& frames, int32_t originX = 0, int32_t originY = 0) {
        auto* s = new CSprite;
        s->bitmaps = frames;
        s->frameCount = int32_t(frames.size());
        s->originX = originX;
        s->originY = originY;
        return Sprite_Add(s, nullptr);
    }

    static Reals HullOfValues(std::vector<RValue> args) {
        RValue result = CallRegistered("sprite_get_convex_hull", args);
        Reals out;
        if (RValue_Kind(&result) != VALUE_ARRAY) {
            out.push_back(-12345);
        } else {
            for (int32_t i = 0; i < Array_Length(&result); ++i) out.push_back(RValue_AsReal(Array_GetElement(&result, i)));
        }
        RValue_Free(&result);
        return out;
    }
    static Reals Hull(const std::vector<double>& numbers) { return HullOfValues(RealArguments(numbers)); }
};

TEST_F(SpriteHullTest, OutlinesOfFramesRelativeToTheOrigin) {
    std::vector<std::string> dot(8, "........");
    dot[7][5] = '#';
    const int32_t single = AddSprite({Frame(dot)});
    const int32_t square = AddSprite({Frame(kSquare)});
    const int32_t shifted = AddSprite({Frame(kSquare)}, 1, 2);
    const int32_t foot = AddSprite({Frame(kNarrowFoot)});
    struct Case {
        const char* what;
        std::vector<double> args;
        Reals want;
    };
    const Case cases[] = {
        {"one visible pixel", {double(single)}, {5, 7}},
        {"a full square keeps its corners", {double(square)}, {3, 3, 3, 0, 0, 0, 0, 3}},
        {"the origin is subtracted", {double(shifted)}, {2, 1, 2, -2, -1, -2, -1, 1}},
        {"collinear points go", {double(foot)}, {3, 3, 5, 2, 5, 0, 0, 0, 0, 2, 2, 3}},
        // Reductions: the first of equal edges merges; then the closing edge,
        // the shortest, whose midpoint takes the last place.
        {"square to 3", {double(square), 3}, {3, 1.5, 0, 0, 0, 3}},
        {"foot to 5", {double(foot), 5}, {5, 2, 5, 0, 0, 0, 0, 2, 2.5, 3}},
        {"foot to 4", {double(foot), 4}, {5, 1, 0, 0, 0, 2, 2.5, 3}},
        {"foot to 3", {double(foot), 3}, {5, 1, 0, 1, 2.5, 3}},
        {"foot to 2", {double(foot), 2}, {5, 1, 1.25, 2}},
        {"foot to 1", {double(foot), 1}, {3.125, 1.5}},
        // No limit, or one the outline already keeps.
        {"maxPoints 0", {double(square), 0}, {3, 3, 3, 0, 0, 0, 0, 3}},
        {"maxPoints -5", {double(square), -5}, {3, 3, 3, 0, 0, 0, 0, 3}},
        {"maxPoints 4", {double(square), 4}, {3, 3, 3, 0, 0, 0, 0, 3}},
        {"maxPoints 9", {double(square), 9}, {3, 3, 3, 0, 0, 0, 0, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(Hull(c.args), c.want) << c.what;

    // maxPoints and frame left undefined take their defaults.
    std::vector<RValue> args = RealArguments({double(square)});
    args.resize(3);
    RValue_InitUndefined(&args[1]);
    RValue_InitUndefined(&args[2]);
    EXPECT_EQ(HullOfValues(args), (Reals{3, 3, 3, 0, 0, 0, 0, 3}));
    EXPECT_TRUE(raised.empty());
}

TEST_F(SpriteHullTest, NoOutlineWithoutAVisibleFrame) {
    const int32_t sprite = AddSprite({Frame({"...", "..."}), Frame(kSquare)});
    // Frames whose page entry names no texture cannot be read back.
    auto* unreadable = new CSprite;
    unreadable->frames = {TexturePage_New({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 77})};
    unreadable->frameCount = 1;
    const int32_t unread = Sprite_Add(unreadable, nullptr);
    const int32_t vector = AddSprite({Frame(kSquare)});
    Sprite_Get(vector)->type = SPRITE_TYPE_VECTOR;
    const int32_t emptySlot = AddSprite({Frame(kSquare)});
    Sprite_Delete(emptySlot);

    EXPECT_EQ(Hull({double(sprite), -1, 1}), (Reals{3, 3, 3, 0, 0, 0, 0, 3})) << "the second frame has one";
    struct Case {
        const char* what;
        std::vector<double> args;
    };
    const Case cases[] = {
        {"no visible pixel", {double(sprite)}},
        {"a frame that could not be read back", {double(unread)}},
        {"an index naming no sprite", {9999}},
        {"a deleted sprite", {double(emptySlot)}},
        {"a negative index", {-3}},
        {"a negative frame", {double(sprite), -1, -1}},
        {"a frame past the bitmaps", {double(sprite), -1, 2}},
        {"a vector sprite", {double(vector)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Hull(c.args), Reals{}) << c.what;
    EXPECT_TRUE(raised.empty()) << raised[0];
}

TEST_F(SpriteHullTest, ArgumentCountAndSpriteTypeErrors) {
    const int32_t square = AddSprite({Frame(kSquare)});
    EXPECT_EQ(Hull({}), Reals{-12345});
    EXPECT_EQ(Hull({double(square), 1, 0, 0}), Reals{-12345});
    EXPECT_EQ(raised, (std::vector<std::string>{"sprite_get_convex_hull takes 1,2 or 3 parameters, called with 0\n",
                                                "sprite_get_convex_hull takes 1,2 or 3 parameters, called with 4\n"}));

    // Undefined, a struct and a reference of another type are refused with
    // the type text; a sprite reference is read as its index.
    std::vector<RValue> bad(3);
    RValue_InitUndefined(&bad[0]);
    RValue_InitObject(&bad[1], ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT));
    RValue_InitRef(&bad[2], 0x1000003, 0);
    for (RValue& value : bad) {
        raised.clear();
        EXPECT_EQ(HullOfValues({value}), Reals{});
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_NE(raised[0].find("argument 1 incorrect type"), std::string::npos) << raised[0];
    }
    raised.clear();
    RValue reference{};
    RValue_InitRef(&reference, 0x1000001, square);
    EXPECT_EQ(HullOfValues({reference}), (Reals{3, 3, 3, 0, 0, 0, 0, 3}));
    EXPECT_TRUE(raised.empty());
}

// A sprite of the game data holds no bitmaps: its frame is read back from
// its page on the first call, and the bitmaps are kept for the next.
TEST_F(SpriteHullTest, AGameDataFrameIsReadBackOnceAndKept) {
    databuild::Sprite sprite;
    sprite.name = "spr_ring";
    sprite.originX = 2;
    sprite.originY = 1;
    databuild::Image image{6, 5, std::vector<uint8_t>(6 * 5 * 4, 0)};
    for (int y = 1; y < 4; ++y) {
        for (int x = 1; x < 5; ++x) image.rgba[size_t(y * 6 + x) * 4 + 3] = 200;
    }
    sprite.frames = {image};
    std::vector<uint8_t> file;
    CSprite* s = LoadOneSprite(sprite, 0, &file);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->bitmaps.empty());
    const Reals want = {2, 2, 2, 0, -1, 0, -1, 2};
    EXPECT_EQ(Hull({0}), want);
    ASSERT_EQ(s->bitmaps.size(), 1u);
    const CBitmap32* kept = s->bitmaps[0];
    EXPECT_EQ(Hull({0}), want);
    EXPECT_EQ(s->bitmaps[0], kept);
    EXPECT_TRUE(raised.empty());
}

}  // namespace

}  // namespace sprite_hull_tests
