// The sprite information and texture query built-ins through the registry:
// the coordinates and trim of frames on their pages, the texture values
// sprite_get_texture hands out and the texture queries resolve, the struct
// sprite_get_info builds, and the refusals with their texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/gfx/builtins_shader.h"
#include "runner/gfx/builtins_texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "runner/sprite/bitmap32.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/nine_slice.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/function_registry.h"
#include "tests/sprite/sprite_draw_support.h"
#include "tests/support/call_registered.h"

namespace {

using Eight = std::vector<double>;
// The answer of the coordinate queries when no page entry stands behind them: corners 0, 0 and 1,
// 1 for the whole texture, then a trim offset of 0, 0 and a share of 1, 1 of the original size.
const Eight kDefaultUVs = {0, 0, 1, 1, 0, 0, 1, 1};

// Each test starts from an emptied registry filled with the information, texture and shader rows,
// and calls the built-ins by name as a script would. Sprites are put together from page entries
// made by hand, so a test knows every number that goes into an answer. Raised errors are collected
// instead of ending the run, which lets a test check both the text and the result of a refused
// call.
class SpriteInfoTest : public SpriteNullDeviceTest {
protected:
    // Static because the hook is a lambda without captures and can reach no fixture object. It
    // therefore outlives a test, and SetUp has to clear it.
    static inline std::vector<std::string> raised;

    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
        raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
        // The registry is shared by the whole process, so rows left by another test go before the
        // new ones are added.
        Function_FreeAll();
        Builtins_SpriteInfo_Register();
        for (const BuiltinRow& row : Builtins_TextureRows()) Function_Add(row.name, row.function, row.argc);
        Builtins_Shader_Register();
        // A placeholder that does nothing. The row must exist before the install call below, which
        // points it at the real function; the argument check tested at the end of this file comes
        // from that function.
        Function_Add("sprite_get_tpe", [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 2);
        Builtins_SpriteResource_Install();
    }

    void TearDown() override {
        // The rows, the hook and the texture handles set up for this fixture go first, and the
        // base fixture's teardown runs last, the reverse of SetUp.
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        TextureValue_ForgetAll();
        SpriteNullDeviceTest::TearDown();
    }

    // A white page of a size; its texture id.
    static int32_t Page(int32_t width, int32_t height) {
        // Four bytes a pixel, all 255, which is opaque white in RGBA8. The casts make the product
        // a size_t before it can overflow an int32_t.
        const std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
        return GR_Texture_Create(width, height, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
    }

    // A bitmap sprite whose frames are the given entries (null: none).
    static int32_t AddSprite(const std::vector<TexturePageEntry*>& frames, int32_t frameCount) {
        // The entry list and the frame count are set apart from each other, so a test can make
        // them disagree, for example two entries under a count of three. The index returned is the
        // one Sprite_Get and the built-ins take.
        auto* s = new CSprite;
        s->frames = frames;
        s->frameCount = frameCount;
        return Sprite_Add(s, nullptr);
    }

    // Every argument becomes a real, so a texture value cannot go through here without losing its
    // pointer kind; those tests call CallRegistered themselves. With self left null, the call is
    // made from no instance.
    static RValue Call(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        std::vector<RValue> args = RealArguments(numbers);
        return CallRegistered(name, args, self);
    }

    // Copies the elements out and then frees the array, so a result is handed straight in and must
    // not be used afterwards.
    static Eight Reals(RValue value) {
        Eight out;
        for (int32_t i = 0; i < Array_Length(&value); ++i) out.push_back(RValue_AsReal(Array_GetElement(&value, i)));
        RValue_Free(&value);
        return out;
    }

    // Gives null both for a value without an object and for a member that is not there. The kind
    // is not looked at, so tests check for VALUE_OBJECT first. The pointer leads into the struct
    // and is good only until that is freed.
    static RValue* Member(const RValue& object, const char* key) {
        return object.obj != nullptr ? object.obj->FindMember(Variable_FindOrAddName(key)) : nullptr;
    }
    // NaN equals nothing, so a missing member fails a comparison even where 0 is expected.
    static double Real(const RValue& object, const char* key) {
        const RValue* m = Member(object, key);
        return m != nullptr ? RValue_AsReal(m) : NAN;
    }
    // VALUE_UNSET tells a missing member from one that is present and holds undefined, as
    // "nineslice" does for a sprite without one.
    static uint32_t Kind(const RValue& object, const char* key) {
        const RValue* m = Member(object, key);
        return m != nullptr ? RValue_Kind(m) : VALUE_UNSET;
    }
};

void ExpectUVs(const Eight& got, const Eight& want) {
    // Stops before the loop could index past a shorter answer. The assertion leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "value " << i;
}

TEST_F(SpriteInfoTest, UVsPlaceTheFrameOnItsPageWithItsTrim) {
    const int32_t page = Page(256, 128);
    // In order: position 10, 20 on the page, size 30 x 40, trim offset 2, 3, cropped size 30 x 40,
    // original size 34 x 46, and the page.
    TexturePageEntry* entry = TexturePage_New({10, 20, 30, 40, 2, 3, 30, 40, 34, 46, int16_t(page)});
    TexturePageEntry* other = TexturePage_New({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)});
    // The entry under test sits only at index 1. The other slots hold an entry with different
    // coordinates, so picking a wrong frame shows.
    const int32_t sprite = AddSprite({other, entry, other, other}, 4);
    // Left 10 / 256, top 20 / 128, right (10 + 30) / 256, bottom (20 + 40) / 128. The trim offset
    // stays in pixels, and the last two are the kept shares of the original width and height.
    const Eight want = {0.0390625, 0.15625, 0.15625, 0.46875, 2, 3, 30.0 / 34.0, 40.0 / 46.0};

    // Sub-image 5 of four frames is frame 1; -1 from an instance at image
    // index 1.7 is frame 1 too.
    ExpectUVs(Reals(Call("sprite_get_uvs", {double(sprite), 1})), want);
    ExpectUVs(Reals(Call("sprite_get_uvs", {double(sprite), 5})), want);
    CInstance instance(0, 0, 100001, -1, false);
    // The fraction tells truncation from rounding: 1.7 cut to 1 is the wanted entry, while 2 would
    // be the other one.
    instance.imageIndex = 1.7f;
    ExpectUVs(Reals(Call("sprite_get_uvs", {double(sprite), -1}, &instance)), want);
    EXPECT_TRUE(raised.empty());

    // The texture value of the same frame gives the same coordinates.
    RValue texture = Call("sprite_get_texture", {double(sprite), 1});
    ASSERT_EQ(texture.kind, VALUE_PTR);
    std::vector<RValue> args{texture};
    ExpectUVs(Reals(CallRegistered("texture_get_uvs", args)), want);

    // A huge or NaN sub-image is converted, never undefined behaviour.
    Reals(Call("sprite_get_uvs", {double(sprite), 1e20}));
    Reals(Call("sprite_get_uvs", {double(sprite), NAN}));
}

TEST_F(SpriteInfoTest, UVsRefusalsAndDefaults) {
    const int32_t frameless = AddSprite({}, 0);
    // Having no frames is not a refusal: the query still returns an array of eight values.
    ExpectUVs(Reals(Call("sprite_get_uvs", {double(frameless), 0})), kDefaultUVs);

    struct Refusal {
        int32_t type;
        double subimg;
        const char* text;
    };
    const int32_t page = Page(16, 16);
    // The sprite has a good frame, so each refusal below comes from the index or the type and not
    // from an empty list.
    const int32_t sprite = AddSprite({TexturePage_New({0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page)})}, 1);
    for (const Refusal& r : {Refusal{SPRITE_TYPE_BITMAP, -1,
                                     "sprite_get_uvs() can only be called with a negative index from an instance\n"},
                             Refusal{SPRITE_TYPE_VECTOR, 0, "sprite_get_uvs: not supported for non-bitmap sprites"},
                             Refusal{SPRITE_TYPE_SKELETON, 0, "sprite_get_uvs: not supported for non-bitmap sprites"}}) {
        raised.clear();
        // Only the type changes between the cases. The first keeps the bitmap type and is refused
        // for its index of -1, as Call passes no instance.
        Sprite_Get(sprite)->type = r.type;
        RValue result = Call("sprite_get_uvs", {double(sprite), r.subimg});
        // A refused call leaves no array behind, not even the default one.
        EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0], r.text);
    }
}

TEST_F(SpriteInfoTest, TextureValuesOfSpritesAndTheirQueries) {
    const int32_t page = Page(256, 128);
    TexturePageEntry* entry = TexturePage_New({100, 20, 32, 30, 16, 18, 32, 30, 64, 64, int16_t(page)});
    const int32_t sprite = AddSprite({entry}, 1);

    // The page entry's handle, the same for the same frame.
    RValue texture = Call("sprite_get_texture", {double(sprite), 0});
    ASSERT_EQ(texture.kind, VALUE_PTR);
    EXPECT_EQ(TextureValue_PageEntry(texture.v64), entry);
    // Sub-image 3 of a single frame wraps to 0, so it reaches the same entry and must give the
    // same handle.
    RValue again = Call("sprite_get_texture", {double(sprite), 3});
    EXPECT_EQ(again.v64, texture.v64);

    // Width and height: the part of the texture the image covers; the texel
    // sizes of the page; 1 without a texture. A plain id names the page.
    struct Query {
        const char* builtin;
        int64_t value;
        double want;
    };
    const int64_t plain = page;
    // Lies 1000 above a handle just given out, so it has the size of a handle but no entry behind
    // it.
    const int64_t forged = texture.v64 + 1000;
    // The texel sizes follow the page, 1 / 256 and 1 / 128, even when the handle names a frame of
    // 32 x 30. Width and height follow the page too: the handle answers 1 and not 30 / 128,
    // because the page's image fills its texture.
    for (const Query& q : {Query{"texture_get_texel_width", texture.v64, 1.0 / 256},
                           Query{"texture_get_texel_height", texture.v64, 1.0 / 128},
                           Query{"texture_get_texel_width", plain, 1.0 / 256},
                           Query{"texture_get_texel_width", -1, 1}, Query{"texture_get_texel_height", forged, 1},
                           Query{"texture_get_width", plain, 1}, Query{"texture_get_height", texture.v64, 1},
                           Query{"texture_get_width", -1, 1}, Query{"texture_get_width", 9999, 1}}) {
        SCOPED_TRACE(std::string(q.builtin) + " " + std::to_string(q.value));
        std::vector<RValue> args(1);
        // The number is written as an integer with the pointer kind, so -1, a page id and a handle
        // all arrive in the form a script's texture value has.
        args[0].v64 = q.value;
        args[0].kind = VALUE_PTR;
        RValue result = CallRegistered(q.builtin, args);
        EXPECT_NEAR(RValue_AsReal(&result), q.want, 1e-9);
    }

    // Only a live handle gives coordinates: a plain id, -1 and a forged
    // number above the handles the defaults.
    for (int64_t value : {plain, int64_t(-1), forged}) {
        std::vector<RValue> args(1);
        args[0].v64 = value;
        args[0].kind = VALUE_PTR;
        ExpectUVs(Reals(CallRegistered("texture_get_uvs", args)), kDefaultUVs);
    }

    // A sprite without frames answers -1 in pointer form; vector and
    // skeleton sprites the real -1 with their texts.
    const int32_t frameless = AddSprite({}, 0);
    RValue none = Call("sprite_get_texture", {double(frameless), 0});
    // The field is read here and not through a conversion, since both forms of -1 would convert to
    // the same number.
    EXPECT_EQ(none.kind, VALUE_PTR);
    EXPECT_EQ(none.v64, -1);
    EXPECT_TRUE(raised.empty());
    struct Refusal {
        int32_t type;
        const char* text;
    };
    // The list is longer than that of sprite_get_uvs above: vector sprites of both types share one
    // text, and skeleton sprites have their own.
    for (const Refusal& r : {Refusal{SPRITE_TYPE_SWF, "sprite_get_texture: not supported for vector sprites"},
                             Refusal{SPRITE_TYPE_VECTOR, "sprite_get_texture: not supported for vector sprites"},
                             Refusal{SPRITE_TYPE_SKELETON,
                                     "sprite_get_texture: not supported for skeleton based sprites"}}) {
        // Cleared for each case, so the count below is of this call alone.
        raised.clear();
        Sprite_Get(sprite)->type = r.type;
        RValue result = Call("sprite_get_texture", {double(sprite), 0});
        EXPECT_EQ(RValue_AsReal(&result), -1);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0], r.text);
    }
}

// A texture value kept after the sprite's own frame entries went (the sprite
// cleared, or its frames rebuilt) names nothing: every query answers as for
// no texture instead of reading the freed entry. A new entry in the freed
// slot gets a handle of its own.
TEST_F(SpriteInfoTest, ATextureValueKeptPastItsFrameNamesNothing) {
    // The two ways a frame entry can go while a script still holds its texture value. Neither
    // lambda captures anything, so both fit a plain function pointer.
    const struct {
        const char* what;
        void (*change)(CSprite*);
    } cases[] = {{"cleared", [](CSprite* s) { s->Clear(); }},
                 {"frames rebuilt", [](CSprite* s) { s->BuildFrameEntries(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This sprite builds its entries from its own bitmap, unlike those of AddSprite, so
        // changing the sprite also ends the entries.
        auto* own = new CSprite;
        own->bitmaps.push_back(new CBitmap32(4, 2, 0xFFFFFF));
        own->frameCount = 1;
        own->width = 4;
        own->height = 2;
        const int32_t sprite = Sprite_Add(own, nullptr);
        own->CreateFrameTextures(false, false);
        own->BuildFrameEntries();
        RValue texture = Call("sprite_get_texture", {double(sprite), 0});
        // Shows that the handle was live before the change; without this the null check after it
        // would prove nothing.
        ASSERT_NE(TextureValue_PageEntry(texture.v64), nullptr);
        c.change(own);
        EXPECT_EQ(TextureValue_PageEntry(texture.v64), nullptr);
        for (const char* query : {"texture_get_width", "texture_get_height", "texture_get_texel_width",
                                  "texture_get_texel_height"}) {
            std::vector<RValue> args{texture};
            RValue result = CallRegistered(query, args);
            EXPECT_EQ(RValue_AsReal(&result), 1) << query;
        }
        std::vector<RValue> args{texture};
        ExpectUVs(Reals(CallRegistered("texture_get_uvs", args)), kDefaultUVs);
        // A new handle can be asked for only where the change left the sprite with frames.
        if (!own->frames.empty()) {
            RValue fresh = Call("sprite_get_texture", {double(sprite), 0});
            // The new entry may lie at the old one's address. Handles that still differ show that
            // an address alone does not bring an old value back to life.
            EXPECT_NE(fresh.v64, texture.v64);
            EXPECT_EQ(TextureValue_PageEntry(fresh.v64), own->frames[0]);
        }
    }
    EXPECT_TRUE(raised.empty());
}

// The frame of a trimmed sprite on a large page (the texture query's own
// example).
TEST_F(SpriteInfoTest, TextureUVsOfATrimmedFrameOnALargePage) {
    const int32_t page = Page(1024, 1024);
    const int32_t sprite =
        AddSprite({TexturePage_New({100, 200, 32, 30, 16, 18, 32, 30, 64, 64, int16_t(page)})}, 1);
    std::vector<RValue> args{Call("sprite_get_texture", {double(sprite), 0})};
    // On a page of 1024 the edges are 100, 200, 132 and 230 over 1024. The trim offset is 16, 18,
    // and 32 and 30 of 64 pixels are kept, giving 0.5 and 0.46875.
    ExpectUVs(Reals(CallRegistered("texture_get_uvs", args)),
              {0.09765625, 0.1953125, 0.12890625, 0.224609375, 16, 18, 0.5, 0.46875});
}

TEST_F(SpriteInfoTest, InfoDescribesTheSpriteAndItsFrames) {
    int32_t pages[4];
    std::vector<TexturePageEntry*> entries;
    // Every frame gets a page of its own and its index as x, so frames listed out of order or
    // sharing a texture would show below.
    for (int i = 0; i < 4; ++i) {
        pages[i] = Page(32, 32);
        entries.push_back(TexturePage_New({int16_t(i), 1, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(pages[i])}));
    }
    const int32_t sprite = AddSprite(entries, 4);
    CSprite* s = Sprite_Get(sprite);
    s->width = 8;
    s->height = 8;
    s->originX = 4;
    s->playbackSpeed = 15;
    // Kind 1 is the one that sets "use_mask" and leaves "rotated_bounds" at 0.
    s->collisionKind = 1;
    s->dataMaskCount = 1;

    RValue info = Call("sprite_get_info", {double(sprite)});
    ASSERT_EQ(RValue_Kind(&info), VALUE_OBJECT);
    EXPECT_EQ(Real(info, "width"), 8);
    EXPECT_EQ(Real(info, "xoffset"), 4);
    EXPECT_EQ(Real(info, "num_subimages"), 4);
    EXPECT_EQ(Real(info, "frame_speed"), 15);
    // The kind is checked as well as the value, because a real 1 would pass the next line too.
    EXPECT_EQ(Kind(info, "use_mask"), VALUE_BOOL);
    EXPECT_EQ(Real(info, "use_mask"), 1);
    EXPECT_EQ(Real(info, "rotated_bounds"), 0);
    EXPECT_EQ(Real(info, "num_masks"), 1);
    EXPECT_EQ(Kind(info, "name"), VALUE_STRING);
    // These three members are present and undefined. If they were left out, Kind would give
    // VALUE_UNSET.
    EXPECT_EQ(Kind(info, "nineslice"), VALUE_UNDEFINED);
    EXPECT_EQ(Kind(info, "messages"), VALUE_UNDEFINED);
    EXPECT_EQ(Kind(info, "frame_info"), VALUE_UNDEFINED);
    const RValue* frames = Member(info, "frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(Array_Length(frames), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const RValue* frame = Array_GetElement(frames, i);
        ASSERT_EQ(RValue_Kind(frame), VALUE_OBJECT);
        // A frame's "texture" is the plain page id and not a handle such as sprite_get_texture
        // returns.
        EXPECT_EQ(Real(*frame, "texture"), pages[i]);
        EXPECT_EQ(Real(*frame, "x"), i);
        EXPECT_EQ(Real(*frame, "original_width"), 8);
    }
    // The frames array and its structs belong to this value, so it is freed after the last look at
    // them.
    RValue_Free(&info);

    // Collision kinds 0 and 3 set neither flag; the nine-slice member is the
    // sprite's own object.
    for (int32_t kind : {0, 3}) {
        s->collisionKind = kind;
        RValue again = Call("sprite_get_info", {double(sprite)});
        EXPECT_EQ(Real(again, "use_mask"), 0);
        EXPECT_EQ(Real(again, "rotated_bounds"), 0);
        RValue_Free(&again);
    }
    s->SetNineSlice(new CNineSliceData());
    RValue sliced = Call("sprite_get_info", {double(sprite)});
    const RValue* nineSlice = Member(sliced, "nineslice");
    ASSERT_NE(nineSlice, nullptr);
    // Compares the pointers: the struct refers to the object the sprite holds, not to a copy with
    // equal values.
    EXPECT_EQ(nineSlice->obj, s->nineSlice);
    RValue_Free(&sliced);
}

TEST_F(SpriteInfoTest, InfoWithoutFramesAndOfOtherKinds) {
    struct Case {
        int32_t type;
        std::vector<TexturePageEntry*> frames;
        int32_t frameCount;
        double subimages;
        uint32_t framesKind;  // VALUE_UNSET: no "frames" member
    };
    TexturePageEntry* entry = TexturePage_New({0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(Page(4, 4))});
    // Without a usable frame 0 a bitmap sprite reports no sub-images, even with a frame count of
    // 2, and "frames" is the real 0 instead of an array. The vector kinds report their frame count
    // of 3 and leave "frames" out.
    const Case cases[] = {
        {SPRITE_TYPE_BITMAP, {}, 0, 0, VALUE_REAL},
        // Frame 0 without an entry: no sub-images at all.
        {SPRITE_TYPE_BITMAP, {nullptr, entry}, 2, 0, VALUE_REAL},
        {SPRITE_TYPE_VECTOR, {}, 3, 3, VALUE_UNSET},
        {SPRITE_TYPE_SWF, {}, 3, 3, VALUE_UNSET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int32_t sprite = AddSprite(c.frames, c.frameCount);
        Sprite_Get(sprite)->type = c.type;
        RValue info = Call("sprite_get_info", {double(sprite)});
        EXPECT_EQ(Real(info, "num_subimages"), c.subimages);
        EXPECT_EQ(Kind(info, "frames"), c.framesKind);
        if (c.framesKind == VALUE_REAL) {
            EXPECT_EQ(Real(info, "frames"), 0);
        }
        RValue_Free(&info);
    }
}

// Frames past the entry list, or missing entries after frame 0, give
// structs of zeros instead of reading through nothing.
TEST_F(SpriteInfoTest, MissingFrameEntriesGiveZeroStructs) {
    TexturePageEntry* entry = TexturePage_New({5, 6, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(Page(16, 16))});
    // Index 1 is an empty slot and index 2 lies past the two entries, so both ways of lacking an
    // entry are met. The array still has all three elements of the frame count.
    const int32_t sprite = AddSprite({entry, nullptr}, 3);
    RValue info = Call("sprite_get_info", {double(sprite)});
    const RValue* frames = Member(info, "frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(Array_Length(frames), 3);
    EXPECT_EQ(Real(*Array_GetElement(frames, 0), "x"), 5);
    for (int32_t i : {1, 2}) {
        const RValue* frame = Array_GetElement(frames, i);
        // Missing members would read as NaN, so this also shows that the zero structs carry the
        // keys. The texture is 0 as well, not -1.
        for (const char* key : {"x", "w", "crop_width", "original_height", "texture"}) {
            EXPECT_EQ(Real(*frame, key), 0) << i << " " << key;
        }
    }
    RValue_Free(&info);
}

// sprite_get_tpe checks its sub-image and answers 0; with a missing sprite
// (errors not thrown) the texture queries raise their own text and set no
// result, and sprite_get_info sets none.
TEST_F(SpriteInfoTest, TpeAndMissingSprites) {
    const int32_t sprite = AddSprite({}, 0);
    std::vector<RValue> args(2);
    RValue_InitReal(&args[0], sprite);
    // A text is refused even when it reads as a number. The test owns the string and frees it
    // after the call.
    args[1] = TextArgument("1");
    RValue tpe = CallRegistered("sprite_get_tpe", args);
    EXPECT_EQ(RValue_AsReal(&tpe), 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], "sprite_get_tpe argument 1 should be a Real!");
    RValue_Free(&args[1]);
    raised.clear();
    RValue fine = Call("sprite_get_tpe", {double(sprite), 1});
    EXPECT_EQ(RValue_AsReal(&fine), 0);
    EXPECT_TRUE(raised.empty());

    for (const char* builtin : {"sprite_get_uvs", "sprite_get_texture"}) {
        raised.clear();
        // No sprite 42 was added. The reference check raises first, the call goes on because the
        // hook returns, and the built-in then adds its own text.
        RValue result = Call(builtin, {42, 0});
        EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED) << builtin;
        ASSERT_EQ(raised.size(), 2u) << builtin;
        EXPECT_NE(raised[0].find("invalid reference to (sprite)"), std::string::npos) << raised[0];
        EXPECT_EQ(raised[1], "Trying to get texture from non-existing sprite.");
    }
    raised.clear();
    RValue info = Call("sprite_get_info", {42});
    EXPECT_EQ(RValue_Kind(&info), VALUE_UNDEFINED);
    // Only one error here, where the two queries above raise a second of their own.
    EXPECT_EQ(raised.size(), 1u);
}

}  // namespace
