// The reader of run-time sprite definitions on a group made with
// TextureGroup_Alloc: sizes, boxes and frames with their defaults, the
// collision masks of each kind, nine-slice settings, and the log lines of
// what it refuses, from JSON text and from structs made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/gfx/texture_group.h"
#include "runner/lib/json.h"
#include "runner/sequence/sprite_definition.h"
#include "runner/sprite/sprite.h"
#include "tests/sequence/sprite_definition_test_support.h"

namespace sprite_definition_tests {
namespace {

using SpriteDefinition = SpriteDefinitionTest;

// One row of the defaults table: what is shown in the trace on failure, json holds a single
// sprite, and the rest is the expected result. The box is inclusive, so a 32 pixel wide sprite
// ends at 31.
struct BoxCase {
    const char* what;
    const char* json;
    int32_t width, height, frames;
    SpriteRect box;
};

TEST_F(SpriteDefinition, SizesBoxesAndFramesTakeTheirDefaults) {
    // Each row leaves out some members to pin their defaults. The default box is 0, 0 to width -
    // 1, height - 1, and a reversed pair is then swapped. Without a size, width stays -1, the
    // right edge becomes -2, and the swap turns 0..-2 into -2..0. In the third row 10..2 becomes
    // 2..10 while the bottom still comes from the height, 8 - 1 = 7.
    const BoxCase cases[] = {
        {"two frames on the first and second texture",
         R"({"a": {"width": 32, "height": 32, "frames": [{}, {"tp": 1}]}})", 32, 32, 2, {0, 0, 31, 31}},
        {"no size: -1 x -1, box after the swaps", R"({"b": {"frames": [{}]}})", -1, -1, 1, {-2, -2, 0, 0}},
        {"left past right swaps", R"({"c": {"width": 32, "height": 8, "bbox_left": 10, "bbox_right": 2}})", 32, 8, 0,
         {2, 0, 10, 7}},
        {"the largest float counts as absent", R"({"d": {"width": 4, "height": 4, "bbox_top": 3.4028235e38}})", 4, 4,
         0, {0, 0, 3, 3}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int32_t> made = ReadSprites(c.json);
        // The sprites of earlier rows stay in the sprite table, but the group's list holds just
        // this read's sprite, so each read replaces the list rather than adding to it.
        ASSERT_EQ(made.size(), 1u);
        const CSprite* s = Sprite_Get(made[0]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, c.width);
        EXPECT_EQ(s->height, c.height);
        EXPECT_EQ(s->frameCount, c.frames);
        EXPECT_EQ(int32_t(s->frames.size()), c.frames);
        EXPECT_EQ(s->bboxLeft, c.box.left);
        EXPECT_EQ(s->bboxTop, c.box.top);
        EXPECT_EQ(s->bboxRight, c.box.right);
        EXPECT_EQ(s->bboxBottom, c.box.bottom);
        // None of the rows gives a speed, collision kind, mask, message, frame timing or
        // nine-slice, so the checks from here to the end of the loop are the same for all of them.
        EXPECT_EQ(s->playbackSpeed, 30);
        EXPECT_EQ(s->collisionKind, 0);
        EXPECT_TRUE(s->runtimeMasks.empty());
        EXPECT_EQ(s->frameSequence, nullptr);
        EXPECT_EQ(s->nineSlice, nullptr);
    }
    // The log is not cleared between rows, so this covers all four. The streamed log[0] is
    // evaluated only when the check fails, which means the log has a first line by then.
    EXPECT_TRUE(log.empty()) << log[0];

    // Sprite "a" is still in the table because this test never resets it between reads.
    const CSprite* a = Sprite_Get(Sprite_Find("a"));
    ASSERT_NE(a, nullptr);
    // The frame was given as an empty struct: its source, target and untrimmed sizes fall back to
    // the sprite's 32 x 32, and its texture to the first of the group.
    const TexturePageEntry& first = *a->frames[0];
    EXPECT_EQ(first.sourceWidth, 32);
    EXPECT_EQ(first.targetHeight, 32);
    EXPECT_EQ(first.untrimmedWidth, 32);
    EXPECT_EQ(first.textureId, kTextures[0]);
    EXPECT_EQ(a->frames[1]->textureId, kTextures[1]);
    EXPECT_TRUE(a->ownsFrameEntries);
    EXPECT_GT(a->cullRadius, 0) << "instances drawing it are culled by its size";
}

TEST_F(SpriteDefinition, FrameFieldsAndTheTextureTheyName) {
    // Only the first frame names every field, each with a different number so that two swapped
    // fields would show. The others test one texture choice or an unknown key each.
    const std::vector<int32_t> made = ReadSprites(
        R"({"f": {"width": 16, "height": 8, "frames": [
              {"x": 3, "y": 4, "w": 5, "h": 6, "x_offset": 1, "y_offset": 2, "crop_width": 7, "crop_height": 8,
               "original_width": 9, "original_height": 10, "texture": 123},
              {"texture": 55}, {"tp": 1}, {"tp": 2}, {"tp": -1}, {"depth": 1}]}})");
    ASSERT_EQ(made.size(), 1u);
    const CSprite* s = Sprite_Get(made[0]);
    // A frame with a refused "tp" or an unknown key is still made, so all six entries count and
    // later frames keep their index.
    ASSERT_EQ(s->frames.size(), 6u);
    const TexturePageEntry& e = *s->frames[0];
    // The values are listed in the order of the JSON members, so 3, 4, 5, 6 is the source
    // rectangle, 1, 2 the target offset, 7, 8 the target size, 9, 10 the untrimmed size and 123
    // the texture.
    EXPECT_EQ(std::vector<int32_t>({e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY,
                                    e.targetWidth, e.targetHeight, e.untrimmedWidth, e.untrimmedHeight, e.textureId}),
              std::vector<int32_t>({3, 4, 5, 6, 1, 2, 7, 8, 9, 10, 123}));
    // "texture" is stored as the id itself and need not be in the group's list of 7 and 9, while
    // "tp" is an index into that list: "tp" 1 gives 9.
    EXPECT_EQ(s->frames[1]->textureId, 55) << "any texture id";
    EXPECT_EQ(s->frames[2]->textureId, kTextures[1]);
    // A "tp" outside the list is refused: the frame keeps the first texture.
    EXPECT_EQ(s->frames[3]->textureId, kTextures[0]);
    EXPECT_EQ(s->frames[4]->textureId, kTextures[0]);
    // The order is fixed here, since frames are read in array order. Each of the three frames logs
    // once and the read as a whole still succeeds.
    EXPECT_EQ(log, std::vector<std::string>({
                       "sprite \"f\" frame tp 2 is outside the group's 2 textures",
                       "sprite \"f\" frame tp -1 is outside the group's 2 textures",
                       "unknown frame definition key \"depth\" for sprite \"f\"",
                   }));
}

// One row of the mask table. perFrame is compared only when masks is above 1, so its value in the
// other rows has no effect. A row with masks 0 must leave firstMask empty, because there is no
// first mask to compare.
struct MaskCase {
    const char* what;
    const char* json;
    size_t masks;
    bool perFrame;
    std::vector<uint8_t> firstMask;  // empty: not checked
    std::vector<std::string> log;
};

TEST_F(SpriteDefinition, CollisionMasksOfEachKind) {
    // A mask has one bit per pixel, the leftmost in the high bit, and each row is filled up to
    // whole bytes. The 4 x 4 ellipse's 0x60, 0xF0, 0xF0, 0x60 sets the middle two pixels of the
    // outer rows and all four of the inner ones. An 8 x 2 sprite needs 2 bytes, so three are cut
    // and one is padded. The huge sprite needs 12500 bytes a row times 100000 rows, 1250000000
    // bytes.
    const MaskCase cases[] = {
        {"one array per frame", R"({"m": {"width": 8, "height": 1, "frames": [{}, {}, {}],
           "collision_masks": [[1], [2], [3]]}})", 3, true, {1}, {}},
        {"two arrays for three frames", R"({"m": {"width": 8, "height": 1, "frames": [{}, {}, {}],
           "collision_masks": [[1], [2]]}})", 3, true, {1},
         {"error unexpected number of masks for sprite \"m\" expected 3 got 2"}},
        {"one mask shared by every frame", R"({"m": {"width": 8, "height": 1, "frames": [{}, {}, {}],
           "collision_mask": [7]}})", 1, false, {7}, {}},
        {"an over-long mask is cut", R"({"m": {"width": 8, "height": 2, "collision_mask": [1, 2, 259]}})", 1, false,
         {1, 2}, {"error unexpected size of mask 0 for sprite \"m\" expected 2 got 3"}},
        {"a short one is padded", R"({"m": {"width": 8, "height": 2, "collision_mask": [5]}})", 1, false, {5, 0}, {}},
        {"ellipse", R"({"m": {"width": 4, "height": 4, "bbox_kind": 2}})", 1, false, {0x60, 0xF0, 0xF0, 0x60}, {}},
        {"diamond", R"({"m": {"width": 4, "height": 4, "bbox_kind": 3}})", 1, false, {0x00, 0x60, 0x60, 0x00}, {}},
        {"rectangle: left empty", R"({"m": {"width": 4, "height": 2, "bbox_kind": 1}})", 1, false, {0, 0}, {}},
        {"a skeleton outline is refused", R"({"m": {"width": 4, "height": 1, "bbox_kind": 4}})", 1, false, {0},
         {"error unable to set a spine collision for sprite \"m\""}},
        {"no kind and no data: none", R"({"m": {"width": 4, "height": 4}})", 0, false, {}, {}},
        {"a box too large for masks gets none", R"({"m": {"width": 100000, "height": 100000, "bbox_kind": 2}})", 0,
         false, {}, {"error collision masks of sprite \"m\" would take 1250000000 bytes, more than 33554432"}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row names its sprite "m", so the table is emptied first. The log is cleared too,
        // because it is compared whole with the row's lines.
        Sprite_Init();
        log.clear();
        const std::vector<int32_t> made = ReadSprites(c.json);
        ASSERT_EQ(made.size(), 1u);
        const CSprite* s = Sprite_Get(made[0]);
        // This must stop the test on a mismatch, since the first mask is indexed below.
        ASSERT_EQ(s->runtimeMasks.size(), c.masks);
        if (c.masks > 1) {
            EXPECT_EQ(s->perFrameMasks != 0, c.perFrame);
        }
        if (!c.firstMask.empty()) {
            EXPECT_EQ(s->runtimeMasks[0].bytes, c.firstMask);
        }
        EXPECT_EQ(log, c.log);
    }
    // The two-array case leaves the third mask empty.
    Sprite_Init();
    const CSprite* s = Sprite_Get(ReadSprites(R"({"m": {"width": 8, "height": 1, "frames": [{}, {}, {}],
           "collision_masks": [[1], [2]]}})")[0]);
    // The missing third array does not shift or drop the two given: the second frame keeps its own
    // mask, and the third gets a blank one of the right size, a single byte for 8 x 1 pixels.
    EXPECT_EQ(s->runtimeMasks[1].bytes, std::vector<uint8_t>({2}));
    EXPECT_EQ(s->runtimeMasks[2].bytes, std::vector<uint8_t>({0}));
}

TEST_F(SpriteDefinition, NineSliceIsOnWithAnyMember) {
    // Four sprites cover an empty struct, known members, an unknown member alone, and a value that
    // is no struct.
    const std::vector<int32_t> made = ReadSprites(R"({"off": {"nineslice": {}}, "on": {"nineslice": {"left": 4,
        "tilemode_top": 1, "tilemode_centre": 2}}, "odd": {"nineslice": {"depth": 1}}, "bad": {"nineslice": 3}})");
    // A bad nine-slice entry costs the sprite only its nine-slice data; the sprite itself is made.
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(Sprite_Get(Sprite_Find("off"))->nineSlice, nullptr);
    EXPECT_EQ(Sprite_Get(Sprite_Find("bad"))->nineSlice, nullptr);
    const CNineSliceData* on = Sprite_Get(Sprite_Find("on"))->nineSlice;
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->enabled);
    // Margins that are not given are -1, not 0.
    EXPECT_EQ(std::vector<int32_t>({on->left, on->top, on->right, on->bottom}), std::vector<int32_t>({4, -1, -1, -1}));
    // Tile modes run left, top, right, bottom, centre, so top lands at index 1 and centre at index
    // 4; those not given are 0.
    EXPECT_EQ(std::vector<int32_t>(on->tileMode, on->tileMode + 5), std::vector<int32_t>({0, 1, 0, 0, 2}));
    ASSERT_NE(Sprite_Get(Sprite_Find("odd"))->nineSlice, nullptr) << "an unknown member turns it on too";
    EXPECT_TRUE(Sprite_Get(Sprite_Find("odd"))->nineSlice->enabled);
    // Sprites are visited in the struct's storage order, which need not be the order in the text,
    // so the lines are compared sorted.
    EXPECT_EQ(SortedLog(), std::vector<std::string>({"sprite \"bad\" nineslice entry should be a struct",
                                                   "unknown nineslice definition key \"depth\" for sprite \"odd\""}));
}

TEST_F(SpriteDefinition, RefusalsAreLoggedAndTheRestIsStillMade) {
    // One definition gathers a refusal at each level: top-level members, sprite members, and the
    // entries inside arrays. It calls the reader directly because ReadSprites expects success.
    RValue definition = Parse(R"({"textures": 1, "sprites": {"s": {"width": 2, "height": 2, "frames": 1,
        "collision_mask": 3, "collision_masks": 4, "colour": 5, "nineslice": [],
        "messages": [1, {"frame": 1, "msg": "x"}], "frame_info": [{"frame": 0, "speed": 1}]}, "t": 7,
        "u": {"messages": 1, "frame_info": {}}}})");
    // The false result comes from "textures" alone: bad members inside a sprite are logged in the
    // other tests while the read still returns true.
    EXPECT_FALSE(SpriteDefinition_ReadGroup(group, &definition)) << "an unknown top-level member refuses";
    RValue_Free(&definition);
    // "s" and "u" are made despite their bad members; "t" is a number, so no sprite is made for
    // it.
    ASSERT_EQ(group->sprites.size(), 2u) << "the sprites are still made";
    const CSprite* s = Sprite_Get(Sprite_Find("s"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 2);
    // The unknown "msg" and "speed" are skipped, but the entries around them are kept, and these
    // are enough to give "s" a frame sequence. Both lists of "u" are refused as a whole, so it has
    // none.
    EXPECT_NE(s->frameSequence, nullptr) << "its message and frame timing still count";
    EXPECT_EQ(Sprite_Get(Sprite_Find("u"))->frameSequence, nullptr);
    // The comparison is exact, so it also shows that the bare 1 in the "messages" array is passed
    // over without a log line.
    std::vector<std::string> expected = {
        "unknown texture group style key textures",
        "sprite \"s\" frames entry should be an array",
        "sprite \"s\" collision_mask entry should be an array",
        "sprite \"s\" collision_masks entry should be an array",
        "sprite \"s\" nineslice entry should be a struct",
        "unknown sprite definition key \"colour\" for sprite \"s\"",
        "unknown broadcast message definition key \"msg\" for sprite \"s\"",
        "unknown frame info definition key \"speed\" for sprite \"s\"",
        "sprite definition for \"t\" must be a struct",
        "sprite \"u\" messages entry should be an array",
        "sprite \"u\" frame_info entry should be an array",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedLog(), expected);
    // This needs the log in its original order, not the sorted copy.
    EXPECT_STREQ(SpriteDefinition_LastError(), log.back().c_str()) << "the last line logged";
}

TEST_F(SpriteDefinition, StructsMadeByHandAndDefinitionsThatSayNothing) {
    // The structs are built from the inside out: nine-slice into sprite, sprite into "sprites",
    // and that into the top struct. This gives the reader value kinds set directly by the Add
    // calls rather than by the JSON parser.
    ZQObjectBase* nine = NewStruct();
    nine->AddRealByName("left", 1, 0);
    ZQObjectBase* sprite = NewStruct();
    sprite->AddRealByName("width", 8, 0);
    sprite->AddRealByName("height", 4, 0);
    sprite->AddStringByName("xoffset", "2", 0);
    sprite->AddBoolByName("rotated_bounds", true, 0);
    sprite->AddRealByName("frame_speed", 12.5, 0);
    sprite->AddObjectByName("nineslice", nine, 0);
    ZQObjectBase* sprites = NewStruct();
    sprites->AddObjectByName("hand", sprite, 0);
    ZQObjectBase* top = NewStruct();
    top->AddObjectByName("sprites", sprites, 0);
    RValue value;
    RValue_InitObject(&value, top);
    EXPECT_TRUE(SpriteDefinition_ReadGroup(group, &value));
    ASSERT_EQ(group->sprites.size(), 1u);
    const CSprite* s = Sprite_Get(group->sprites[0]);
    EXPECT_STREQ(s->name, "hand");
    EXPECT_EQ(s->originX, 2) << "numeric text is parsed";
    // No bbox_kind is given, so the 2 comes from rotated_bounds.
    EXPECT_EQ(s->collisionKind, 2);
    // 12.5 has an exact float form, so the plain equality holds after the conversion from double.
    EXPECT_EQ(s->playbackSpeed, 12.5f);
    EXPECT_EQ(s->bboxRight, 7);
    ASSERT_NE(s->nineSlice, nullptr);

    // A definition without members leaves the sprite list alone; one whose
    // "sprites" is no struct makes it empty.
    const struct {
        // 42 is a marker that no read would produce here: if it is still in the list afterwards,
        // the reader left the list alone.
        const char* json;
        std::vector<int32_t> sprites;
    } nothing[] = {{"{}", {42}}, {"[1]", {42}}, {"3", {42}}, {R"({"sprites": 3})", {}}};
    for (const auto& c : nothing) {
        // The marker is put back for each case, so that one case's emptied list cannot pass for
        // the next one's result.
        group->sprites = {42};
        RValue none = Parse(c.json);
        // A definition that is an array or a number, or whose "sprites" is a number, still counts
        // as a successful read; only the effect on the list differs.
        EXPECT_TRUE(SpriteDefinition_ReadGroup(group, &none)) << c.json;
        RValue_Free(&none);
        EXPECT_EQ(group->sprites, c.sprites) << c.json;
    }
}

}  // namespace
}  // namespace sprite_definition_tests
