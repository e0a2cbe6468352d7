// The sprite built-ins that change, copy, save and load sprites: their
// refusals and log lines by sprite kind, the box and mask rules, nine-slice
// attachment, the saved PNGs, and the answers while errors are suppressed
// (the raise hook here records and returns, as suppression does).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "runner/core/base64.h"
#include "runner/core/memory_manager.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_load.h"
#include "runner/vm/function_registry.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace builtins_sprite_edit_tests {

namespace {

using namespace image_test;

// The hooks are lambdas without captures, so what they record has to live in globals. SetUp clears
// both, and g_output joins all printed text into one string.
std::vector<std::string> g_raised;
std::string g_output;

// What a call takes: reals, a string or an array of reals.
struct Arg {
    // Says which of the fields below holds the value; the others stay at their defaults.
    enum Kind { Real, Text, Reals } kind = Real;
    double real = 0;
    std::string text;
    std::vector<double> reals;
    // Implicit, so a table can write {1, 0, "x.png"}. The int constructor is needed beside the
    // double one: a literal 0 converts equally well to double and to a null const char*, and would
    // be ambiguous without it.
    Arg(double v) : real(v) {}  // NOLINT: tables read better without the name
    Arg(int v) : real(v) {}     // NOLINT
    Arg(const char* t) : kind(Text), text(t) {}  // NOLINT
    static Arg Array(std::vector<double> values) {
        // Arg has no default constructor, so the array starts as a real and then changes its kind.
        Arg a(0.0);
        a.kind = Reals;
        a.reals = std::move(values);
        return a;
    }
};

// SetUp and TearDown run around each test, so every test finds sprites 0 to 3 as described below
// and the next sprite made gets index 4.
class SpriteEditBuiltinsTest : public ::testing::Test {
protected:
    // Sprite 0 from the game data (4 x 2, white); 1 a run-time bitmap sprite
    // of two 3 x 2 frames; 2 a vector sprite; 3 a skeleton sprite.
    void SetUp() override {
        g_raised.clear();
        g_output.clear();
        // The hook returns, so a built-in runs on after raising. Tests can therefore look at both
        // the message and the answer that follows it.
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
        Core_SetPrintHooks([](const char* text) { g_output += text; }, nullptr);
        Function_FreeAll();
        for (const char* name :
             {"sprite_exists", "sprite_get_width", "sprite_get_height", "sprite_get_number", "sprite_delete",
              "sprite_set_offset", "sprite_get_name", "sprite_get_speed", "sprite_set_speed", "sprite_prefetch",
              "sprite_flush", "sprite_set_bbox_mode", "sprite_set_bbox", "sprite_collision_mask",
              "sprite_set_alpha_from_sprite", "sprite_nineslice_create", "sprite_get_nineslice",
              "sprite_set_nineslice", "sprite_add", "sprite_add_ext", "sprite_replace", "sprite_duplicate",
              "sprite_assign", "sprite_merge", "sprite_save", "sprite_save_strip", "sprite_prefetch_multi",
              "sprite_flush_multi"}) {
            // Each name gets a function that does nothing. The install below comes after this
            // loop, so that calls by name reach the real built-ins and not these stubs.
            Function_Add(name, [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 1);
        }
        Builtins_SpriteResource_Install();

        databuild::Sprite written;
        written.name = "spr_data";
        written.frames = {databuild::Image{4, 2, std::vector<uint8_t>(4 * 2 * 4, 255)}};
        databuild::Description d;
        d.sprites = std::vector<databuild::Sprite>{written};
        std::string error;
        // The bytes go into a member because a local vector would be gone before the tests use the
        // sprite.
        file_ = databuild::Build(d);
        ASSERT_TRUE(LoadSpriteData(file_, &error)) << error;

        // A 6 x 2 image that is cut into two 3 x 2 frames. Its first pixel is clear, so frame 0
        // has a transparent corner and frame 1 has none, and a mix-up of the frames shows.
        std::vector<RGBA> pixels(12, RGBA{0, 0, 255, 255});
        pixels[0] = RGBA{0, 0, 0, 0};
        const Bytes png = MakeRGBAPNG(6, 2, pixels);
        SpriteLoadParams p;
        p.imageCount = 2;
        ASSERT_EQ(Sprite_CreateEmpty("spr_bitmap"), 1);
        ASSERT_TRUE(Sprite_Get(1)->LoadFromImageData(png.data(), png.size(), p));
        Sprite_SetIdentity(1);
        ASSERT_EQ(Sprite_CreateEmpty("spr_vector"), 2);
        // Only the type and frame count are set, with no vector data behind them, so a refusal has
        // to come from the type.
        Sprite_Get(2)->type = SPRITE_TYPE_VECTOR;
        Sprite_Get(2)->frameCount = 1;
        ASSERT_EQ(Sprite_CreateEmpty("spr_skeleton"), 3);
        // Likewise there is no skeleton behind this sprite; the sprite_flush case that logs a
        // missing skeleton depends on that.
        Sprite_Get(3)->type = SPRITE_TYPE_SKELETON;
        Sprite_Get(3)->frameCount = SPRITE_SKELETON_FRAME_COUNT;

        // A writable array, because mkdtemp replaces the X characters in place to make a unique
        // folder name.
        char folder[] = "/tmp/vandrel_sprite_edit_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }

    void TearDown() override {
        // One test installs this hook. It is removed before the sprites are freed, so that nothing
        // calls into a finished test.
        Sprite_SetMaskChangedHook(nullptr);
        // The sprites go while file_ still exists: members are destroyed only after TearDown, and
        // the tables point into those bytes.
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        Core_SetPrintHooks(nullptr, nullptr);
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal cannot fail the
        // test.
        std::filesystem::remove_all(folder_, ignored);
    }

    // Turns each Arg into an RValue, calls the registered built-in and frees the arguments. The
    // result belongs to the caller, who has to free it.
    static RValue Call(const char* name, const std::vector<Arg>& values) {
        std::vector<RValue> args(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const Arg& a = values[i];
            if (a.kind == Arg::Real) {
                RValue_InitReal(&args[i], a.real);
            } else if (a.kind == Arg::Text) {
                RValue_InitUndefined(&args[i]);
                Value_SetString(&args[i], a.text.c_str());
            } else {
                Array_FromReals(&args[i], a.reals.data(), int32_t(a.reals.size()));
            }
        }
        RValue result = CallRegistered(name, args);
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }

    // Reduces an answer to a number: the index for a reference, otherwise the real field. The kind
    // is lost on the way, so tests that care whether a reference came back use Call. The value is
    // read before the result is freed.
    static double Real(const char* name, const std::vector<Arg>& values) {
        RValue r = Call(name, values);
        const double v = r.kind == VALUE_REF ? double(RValue_RefIndex(&r)) : r.real;
        RValue_Free(&r);
        return v;
    }

    std::string folder_;
    std::vector<uint8_t> file_;  // the game data the tables point into
};

TEST_F(SpriteEditBuiltinsTest, RefusalsByKindRaiseTheirTextsInOrder) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* raised;
    };
    // The order of checks shows in the mixed pairs. For sprite_assign, {2, 3} and {3, 2} each join
    // a vector and a skeleton sprite, and both raise the vector text, so both sprites are checked
    // for vectors before either is checked for skeletons. Sprite 0 is refused as a merge or alpha
    // destination because it came from the game data.
    const Case cases[] = {
        {"sprite_duplicate", {2}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {3}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_assign", {2, 3}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", {3, 2}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", {3, 1}, "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign", {1, 3}, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {2, 1}, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", {1, 3}, "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {0, 1}, "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically"},
        {"sprite_set_bbox_mode", {3, 0}, "sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)"},
        // Skeletons: the mode is checked before the kind.
        {"sprite_collision_mask", {3, 0, 0, 0, 0, 1, 1, 0, 0}, "sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites"},
        {"sprite_collision_mask", {3, 0, 1, 0, 0, 1, 1, 0, 0}, "sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites"},
        {"sprite_collision_mask", {1, 0, 0, 0, 0, 1, 1, 4, 0}, "sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites"},
        {"sprite_collision_mask", {2, 0, 0, 0, 0, 1, 1, 0, 0}, "sprite_collision_mask: not supported for this sprite type"},
        {"sprite_set_alpha_from_sprite", {2, 1}, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {1, 3}, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite"},
        {"sprite_set_alpha_from_sprite", {0, 1}, "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", {1, 0}, "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
        {"sprite_save", {3, 0, "x.png"}, "sprite_save: not supported for vector sprites"},
        {"sprite_save_strip", {2, "x.png"}, "sprite_save_strip: not supported for vector sprites"},
        {"sprite_get_nineslice", {1, 1}, "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument"},
        {"sprite_set_nineslice", {1}, "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments"},
        // A missing sprite: the reference error, then the built-in's own.
        {"sprite_assign", {1, 40}, "Cannot assign to or from non-existing sprite"},
        {"sprite_merge", {40, 1}, "Cannot merge to or from non-existing sprite"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a message left by the one before cannot satisfy the
        // check.
        g_raised.clear();
        RValue r = Call(c.name, c.args);
        RValue_Free(&r);
        ASSERT_FALSE(g_raised.empty()) << c.name;
        // Only the last message is compared, since a missing sprite raises twice.
        EXPECT_EQ(g_raised.back(), c.raised) << c.name;
    }
    // Several cases name sprite 1 as their destination, so this shows that each check ran before
    // any frame was touched.
    EXPECT_EQ(Sprite_Get(1)->frameCount, 2) << "no refusal changed the bitmap sprite";
}

TEST_F(SpriteEditBuiltinsTest, LoggedRefusalsAndTheAnswersForMissingSprites) {
    struct Case {
        const char* name;
        std::vector<Arg> args;
        double result;
        const char* logged;
    };
    // The answers differ by failure. A vector sprite in a list gives -1, while a missing one is
    // logged and still gives 0. Frame 5 of a two-frame sprite has no bitmap to save, and sprite 0
    // keeps no bitmaps of its own, so both saves answer 0.
    const Case cases[] = {
        {"sprite_prefetch", {2}, -1, "sprite_prefetch: not supported for vector sprites (sprite id 2)\n"},
        {"sprite_flush", {3}, -1, "sprite_flush: spine sprite does not have skeleton (sprite id 3)\n"},
        {"sprite_prefetch_multi", {"1"}, -1, "sprite_prefetch_multi: parameter should be array of sprite indices\n"},
        {"sprite_flush_multi", {Arg::Array({1, 2, 1})}, -1, "sprite_flush_multi: not supported for vector sprites (sprite id 2)\n"},
        {"sprite_prefetch_multi", {Arg::Array({0, 1})}, 0, ""},
        {"sprite_save", {1, 5, "x.png"}, 0, "sprite_save() failed - no bitmap data available\n"},
        {"sprite_save_strip", {0, "x.png"}, 0, "sprite_save_strip() failed - Missing bitmap data\n"},
        {"sprite_set_nineslice", {1, "abc"}, -1, "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n"},
        // Missing sprites reach the built-ins as indices naming no sprite.
        {"sprite_get_speed", {40}, -1, "Sprite id -1 not found\n"},
        {"sprite_prefetch", {40}, 0, "sprite_prefetch: Sprite id -1 not found\n"},
        {"sprite_flush_multi", {Arg::Array({40, 1})}, 0, "sprite_flush_multi: Sprite id -1 not found\n"},
        {"sprite_delete", {40}, -1, ""},
        {"sprite_duplicate", {40}, -1, ""},
        {"sprite_replace", {40, "x.png", 1, 0, 0, 0, 0}, -1, ""},
    };
    for (const Case& c : cases) {
        // The whole output of one call is compared, so an empty expected text means that the call
        // must print nothing.
        g_output.clear();
        EXPECT_EQ(Real(c.name, c.args), c.result) << c.name;
        EXPECT_EQ(g_output, c.logged) << c.name;
    }
}

TEST_F(SpriteEditBuiltinsTest, BoxesMasksAndTheRoomRefresh) {
    // Static, because a lambda without captures can use it only then. It outlives the test body,
    // so it is cleared in case the test is run again in the same process.
    static std::vector<int32_t> refreshed;
    refreshed.clear();
    Sprite_SetMaskChangedHook([](int32_t sprite) { refreshed.push_back(sprite); });
    // A reference to the live sprite, so the checks below see each change; the automatic box is
    // copied first for comparison.
    CSprite& s = *Sprite_Get(1);
    const std::vector<float> automatic{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom};

    // In automatic mode the box stays, yet the instances refresh.
    Real("sprite_set_bbox", {1, 0, 0, 1, 1});
    EXPECT_EQ((std::vector<float>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}), automatic);
    EXPECT_EQ(refreshed, std::vector<int32_t>{1});

    // The given box is put in order: left 2 and right 0 make 0 to 2, top 1
    // and bottom 0 make 0 to 1 (the 3 x 2 frame bounds it).
    Real("sprite_collision_mask", {1, 0, 2, 2, 1, 0, 0, 1, 0});
    EXPECT_EQ(s.bboxMode, 2);
    EXPECT_EQ((std::vector<float>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (std::vector<float>{0, 0, 2, 1}));
    // The built-in's kind and the sprite's collisionKind are numbered differently: kind 1, a
    // rectangle, is stored as 0, and kind 2, an ellipse, as 1.
    EXPECT_EQ(s.collisionKind, 0) << "a rectangle is box collision";
    Real("sprite_collision_mask", {1, 1, 1, 0, 0, 0, 0, 2, 0});
    EXPECT_EQ(s.collisionKind, 1) << "an ellipse is a precise mask";
    EXPECT_EQ(s.bboxMode, 1);

    Real("sprite_set_bbox_mode", {1, 2});
    // The same built-in that left the box alone in automatic mode changes it now, because the line
    // before set mode 2.
    Real("sprite_set_bbox", {1, 1, 0, 2, 1});
    EXPECT_EQ((std::vector<float>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
              (std::vector<float>{1, 0, 2, 1}));
    Real("sprite_set_offset", {1, 1, 1});
    // One refresh for each of the six calls above, including the one that left the box as it was
    // and the one that only moved the origin.
    EXPECT_EQ(refreshed, (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));
}

// The tolerance is compared with each pixel's alpha (0 to 255): a pixel is
// solid when its alpha is above it. A 4 x 1 frame of alphas 0, 1, 128, 255.
TEST_F(SpriteEditBuiltinsTest, PreciseMasksTakeTheToleranceAsAnAlpha) {
    // One row, so a pixel's column is its index and the expected lists read from left to right.
    const std::vector<RGBA> pixels{{9, 9, 9, 0}, {9, 9, 9, 1}, {9, 9, 9, 128}, {9, 9, 9, 255}};
    const Bytes png = MakeRGBAPNG(4, 1, pixels);
    SpriteLoadParams p;
    p.imageCount = 1;
    const int32_t index = Sprite_CreateEmpty("spr_alphas");
    ASSERT_GE(index, 0);
    CSprite& s = *Sprite_Get(index);
    ASSERT_TRUE(s.LoadFromImageData(png.data(), png.size(), p));
    struct Case {
        int tolerance;
        std::vector<bool> solid;
    };
    // The tolerances sit on either side of the alphas. At 127 the pixel of alpha 128 is solid; at
    // 128 it is not, since equal is not above. At 255 no alpha can be above, so nothing is solid.
    const Case cases[] = {
        {0, {false, true, true, true}},
        {1, {false, false, true, true}},
        {127, {false, false, true, true}},
        {128, {false, false, false, true}},
        {254, {false, false, false, true}},
        {255, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        // Full-image box, precise kind.
        Real("sprite_collision_mask", {index, 0, 1, 0, 0, 0, 0, 0, c.tolerance});
        // Fetched again in each pass, after the call that changed the mask, so bytes from an
        // earlier tolerance are not read.
        const SpriteMaskRef mask = s.GetMaskData(0);
        ASSERT_NE(mask.bytes, nullptr);
        std::vector<bool> solid;
        // At a scale of 1 by 1, x is simply the pixel column.
        for (int x = 0; x < 4; ++x) solid.push_back(s.PointInMask(float(x), 0.0f, mask, 1.0f, 1.0f, true));
        EXPECT_EQ(solid, c.solid);
    }
}

TEST_F(SpriteEditBuiltinsTest, NineSliceObjectsAttachAsThemselves) {
    RValue made = Call("sprite_nineslice_create", {});
    ASSERT_EQ(made.kind, VALUE_OBJECT);
    EXPECT_EQ(made.obj->objectKind, OBJECT_KIND_NINE_SLICE);
    EXPECT_EQ(Sprite_Get(1)->nineSlice, nullptr) << "attached to no sprite";

    // A sprite without settings gets a new object that stays attached.
    RValue got = Call("sprite_get_nineslice", {1});
    ASSERT_EQ(got.kind, VALUE_OBJECT);
    // The same object, not a copy, so changes made through the returned value reach the sprite.
    EXPECT_EQ(got.obj, Sprite_Get(1)->nineSlice);
    // New settings start disabled, so merely asking for them does not turn nine-slice drawing on.
    EXPECT_EQ(static_cast<CNineSliceData*>(got.obj)->enabled, 0);

    // Setting attaches the object itself; -1 detaches; both answer -1.
    std::vector<RValue> args(2);
    RValue_InitReal(&args[0], 1);
    args[1] = made;
    RValue r = CallRegistered("sprite_set_nineslice", args);
    EXPECT_EQ(r.real, -1);
    EXPECT_EQ(Sprite_Get(1)->nineSlice, made.obj);
    EXPECT_EQ(Real("sprite_set_nineslice", {1, -1}), -1);
    EXPECT_EQ(Sprite_Get(1)->nineSlice, nullptr);
}

TEST_F(SpriteEditBuiltinsTest, CopiesMergesAndTheirAnswers) {
    const int32_t copy = int32_t(Real("sprite_duplicate", {1}));
    // Indices 0 to 3 are taken by SetUp, so the duplicate gets 4, which its generated name also
    // carries.
    ASSERT_EQ(copy, 4);
    // Stays bound through the merges and assignments below, so the later checks also need those
    // calls to change the sprite in place instead of swapping in another object.
    const CSprite& c = *Sprite_Get(copy);
    EXPECT_EQ(c.frameCount, 2);
    EXPECT_EQ(c.bitmaps.size(), 2u);
    EXPECT_NE(c.bitmaps[0], Sprite_Get(1)->bitmaps[0]) << "bitmaps of its own";
    EXPECT_EQ(Sprite_Find("__newsprite4"), copy);

    Real("sprite_merge", {double(copy), 1});
    // Two frames of its own and two from sprite 1.
    EXPECT_EQ(c.frameCount, 4);
    // Merging a sprite with itself appends a copy of its own frames.
    Real("sprite_merge", {double(copy), double(copy)});
    // 4 + 4. The source's frame count has to be taken before appending, because here the source
    // grows along with the destination.
    EXPECT_EQ(c.frameCount, 8);
    EXPECT_EQ(c.frames.size(), 8u);
    EXPECT_EQ(Sprite_Get(1)->frameCount, 2) << "the source is untouched";

    // Assigning a sprite to itself keeps it; assigning another replaces it.
    Real("sprite_assign", {double(copy), double(copy)});
    // Assigning normally discards the destination's frames first; here that would destroy the
    // source, so the call must leave all 8 in place.
    EXPECT_EQ(c.frameCount, 8);
    Real("sprite_assign", {double(copy), 1});
    EXPECT_EQ(c.frameCount, 2);
    // The contents come from sprite 1, but the sprite keeps its own index.
    EXPECT_EQ(c.index, copy);
    // The message after << is evaluated only if the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(g_raised.empty()) << g_raised.front();

    // The game data's sprite shares its entries when assigned; merging into
    // the copy then leaves the game data's sprite as it was.
    const int32_t shared = Sprite_CreateEmpty(nullptr);
    Real("sprite_assign", {double(shared), 0});
    // The pointers are equal, so both sprites use one entry; writing through either would change
    // both.
    EXPECT_EQ(Sprite_Get(shared)->frames[0], Sprite_Get(0)->frames[0]);
    Real("sprite_merge", {double(shared), 1});
    // One frame from sprite 0 and two from sprite 1.
    EXPECT_EQ(Sprite_Get(shared)->frameCount, 3);
    EXPECT_NE(Sprite_Get(shared)->frames[0], Sprite_Get(0)->frames[0]) << "entries of its own before appending";
    EXPECT_EQ(Sprite_Get(0)->frames.size(), 1u);
    const TexturePageEntry& data = *Sprite_Get(0)->frames[0];
    // The entry is still readable and still 4 wide after the merge replaced the other sprite's
    // list.
    EXPECT_EQ(data.targetWidth, 4);
}

TEST_F(SpriteEditBuiltinsTest, SavedPngsDecodeToTheFrames) {
    const std::string one = folder_ + "/frame.png", strip = folder_ + "/strip.png";
    // Frame 1 is saved, not 0, so a call that ignored the frame number would write the frame with
    // the clear corner and fail below.
    Real("sprite_save", {1, 1, one.c_str()});
    Real("sprite_save_strip", {1, strip.c_str()});
    auto read = [](const std::string& path, int32_t* w, int32_t* h) {
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            // An int, not a byte, so that EOF stays distinct from a byte of 255.
            int ch;
            while ((ch = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(ch));
            std::fclose(f);
        }
        return Image_Decode(bytes.data(), bytes.size(), w, h, false, false);
    };
    const CSprite& s = *Sprite_Get(1);
    int32_t w = 0, h = 0;
    // The decoder hands over a block of its own, which the test has to release with
    // MemoryManager_Free.
    void* frame = read(one, &w, &h);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(AllPixels(frame, w, h), AllPixels(s.bitmaps[1]->pixels.pixels, 3, 2));
    MemoryManager_Free(frame);
    void* whole = read(strip, &w, &h);
    ASSERT_NE(whole, nullptr);
    // Frames lie side by side: 2 x 3 = 6 wide and still 2 high.
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 2);
    for (int32_t f = 0; f < 2; ++f) {
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) {
                // Column x of frame f is at f x 3 + x in the strip, so column 2 of frame 1 is at
                // 5. The two images have different row widths, 6 and 3.
                EXPECT_EQ(PixelAt(whole, 6, f * 3 + x, y), PixelAt(s.bitmaps[size_t(f)]->pixels.pixels, 3, x, y));
            }
        }
    }
    MemoryManager_Free(whole);
}

TEST_F(SpriteEditBuiltinsTest, LoadingBuiltinsAnswerSpriteReferences) {
    const Bytes png = MakeRGBAPNG(2, 2, std::vector<RGBA>(4, RGBA{1, 2, 3, 255}));
    std::string text(size_t(Base64_EncodedSize(int64_t(png.size()))), '\0');
    ASSERT_TRUE(Base64_Encode(png.data(), int64_t(png.size()), text.data(), int64_t(text.size())));
    // Going through c_str() ends the text at the first zero byte, so a terminator or unused bytes
    // in the buffer do not get into the data URL.
    const std::string data = "data:image/png;base64," + std::string(text.c_str());

    // Call is used instead of Real because the kind matters here: a reference and a plain 4 would
    // both read as 4.
    RValue added = Call("sprite_add", {data.c_str(), 1, 0, 0, 1, 1});
    ASSERT_EQ(added.kind, VALUE_REF);
    EXPECT_EQ(RValue_RefType(&added), 0x1000001u);
    EXPECT_EQ(RValue_RefIndex(&added), 4);
    EXPECT_EQ(Sprite_Get(4)->originX, 1);
    EXPECT_EQ(Real("sprite_replace", {1, data.c_str(), 1, 0, 0, 0, 0}), 1) << "replaced: reference index 1";
    // Sprite 1 was 3 wide before, so a width of 2 shows that the new image took its place under
    // the same index.
    EXPECT_EQ(Sprite_Get(1)->width, 2);
    // The two built-ins report a failed load differently: 0 from sprite_replace, -1 from
    // sprite_add.
    EXPECT_EQ(Real("sprite_replace", {1, "none.png", 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(Real("sprite_add", {"none.png", 1, 0, 0, 0, 0}), -1);

    // A strip cut into more frames than it has pixel columns gets one frame
    // per column: never a bitmap per requested frame.
    for (const double frames : {3.0, 2147483647.0}) {
        RValue many = Call("sprite_add", {data.c_str(), frames, 0, 0, 0, 0});
        ASSERT_EQ(many.kind, VALUE_REF) << frames;
        // Each pass adds another sprite, so the index is taken from the answer and not assumed.
        const CSprite* s = Sprite_Get(int32_t(RValue_RefIndex(&many)));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->frameCount, 2) << frames;
        EXPECT_EQ(s->bitmaps.size(), 2u) << frames;
        EXPECT_EQ(s->width, 1) << frames;
    }
    // Replacing cuts the strip under the same limit as adding.
    EXPECT_EQ(Real("sprite_replace", {1, data.c_str(), 2147483647.0, 0, 0, 0, 0}), 1);
    EXPECT_EQ(Sprite_Get(1)->frameCount, 2);
}

}  // namespace

}  // namespace builtins_sprite_edit_tests
