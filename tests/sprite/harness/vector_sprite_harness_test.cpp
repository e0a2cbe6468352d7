// Vector sprites in the real runner, with nothing installed by the test: a
// data file from the data builder holding a SWF vector sprite and a vector
// sprite loads both with their frame counts and boxes (sprite_get_info), and
// sprite_add of a ".zqs" file beside the game data makes a SWF vector
// sprite whose box comes from its timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/sprite/sprite.h"
#include "tests/sprite/harness/folder_harness.h"
#include "tests/sprite/vector_fixtures.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace vector_sprite_harness_tests {

namespace {

void NoScripts(GameDescriptor*) {}

// sprite_add (name, images, remove back, smooth, x origin, y origin): the
// index its sprite reference names.
int32_t SpriteAdd(const char* name, int32_t originX, int32_t originY) {
    RValue added = CallReleasing("sprite_add", {TextArgument(name), RealArgument(1), RealArgument(0), RealArgument(0),
                                                RealArgument(originX), RealArgument(originY)});
    const int32_t index = added.kind == VALUE_REF ? int32_t(uint32_t(added.v64)) : -2;
    RValue_Free(&added);
    return index;
}

struct Info {
    double type, frames, left, top, right, bottom, width, height, xoffset;
};

Info InfoOf(int32_t sprite) {
    RValue info = CallReleasing("sprite_get_info", {RealArgument(sprite)});
    Info i{StructMemberReal(&info, "type"),      StructMemberReal(&info, "num_subimages"),
           StructMemberReal(&info, "bbox_left"), StructMemberReal(&info, "bbox_top"),
           StructMemberReal(&info, "bbox_right"), StructMemberReal(&info, "bbox_bottom"),
           StructMemberReal(&info, "width"),     StructMemberReal(&info, "height"),
           StructMemberReal(&info, "xoffset")};
    RValue_Free(&info);
    return i;
}

class VectorSpriteHarness : public FolderHarnessTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Prepare(NoScripts)); }
};

TEST_F(VectorSpriteHarness, DataFileAndZqsVectorSpritesLoad) {
    databuild::Description game = OneRoomGame({});
    databuild::Sprite swf;
    swf.name = "spr_swf";
    swf.vector = databuild::VectorSpriteDescription{};
    swf.vector->swf = true;
    swf.vector->swfData = vector_fixtures::SampleSwf(8);
    swf.frames = {databuild::Image{2, 1, {255, 0, 0, 255, 0, 255, 0, 255}}};
    databuild::Sprite vector;
    vector.name = "spr_vector";
    vector.vector = databuild::VectorSpriteDescription{};
    vector.vector->swf = false;
    vector.vector->vectorData = vector_fixtures::SampleVector(4);
    vector.frames = swf.frames;
    game.sprites = std::vector<databuild::Sprite>{swf, vector};
    const std::string path = folder_ + "/data.win";
    ASSERT_TRUE(databuild::BuildToFile(game, path.c_str()));
    const std::vector<uint8_t> zqs = databuild::EncodeSwfData(vector_fixtures::SampleSwf(7));
    std::ofstream(folder_ + "/shape.zqs", std::ios::binary)
        .write(reinterpret_cast<const char*>(zqs.data()), std::streamsize(zqs.size()));
    HarnessOptions options;
    options.gameDataPath = path;
    ASSERT_TRUE(harness_.Start(options));
    harness_.StepFrames(1);

    const int32_t swfIndex = Sprite_Find("spr_swf");
    ASSERT_GE(swfIndex, 0);
    const Info s = InfoOf(swfIndex);
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.frames, 2);
    // The entry's box: the timeline's bounds (20, 810, 40, 1010 twips) in
    // whole pixels.
    EXPECT_EQ(s.left, 1);
    EXPECT_EQ(s.top, 2);
    EXPECT_EQ(s.right, 40);
    EXPECT_EQ(s.bottom, 50);

    const int32_t vectorIndex = Sprite_Find("spr_vector");
    ASSERT_GE(vectorIndex, 0);
    const Info v = InfoOf(vectorIndex);
    EXPECT_EQ(v.type, 3);
    EXPECT_EQ(v.frames, 3);
    EXPECT_EQ(v.left, -5);
    EXPECT_EQ(v.top, -8);
    EXPECT_EQ(v.right, 40);
    EXPECT_EQ(v.bottom, 30);

    const int32_t zqsIndex = SpriteAdd("shape.zqs", 5, 6);
    ASSERT_GE(zqsIndex, 0);
    const Info z = InfoOf(zqsIndex);
    EXPECT_EQ(z.type, 1);
    EXPECT_EQ(z.frames, 2);
    EXPECT_FLOAT_EQ(float(z.left), 1);
    EXPECT_FLOAT_EQ(float(z.top), 2);
    EXPECT_FLOAT_EQ(float(z.right), 40.5f) << "the timeline's own bounds, not whole pixels";
    EXPECT_FLOAT_EQ(float(z.bottom), 50.5f);
    EXPECT_EQ(z.xoffset, 5);
    EXPECT_EQ(z.width, 40);
    ASSERT_NE(Sprite_Get(zqsIndex), nullptr);
    EXPECT_EQ(Sprite_Get(zqsIndex)->swfShapeCount, 2);
    EXPECT_GE(Sprite_Get(zqsIndex)->swfShapes[0].bitmap.textureId, 0) << "its bitmap decoded at load";

    // A file that does not read gives the slot back.
    std::ofstream(folder_ + "/broken.zqs", std::ios::binary).write(reinterpret_cast<const char*>(zqs.data()), 40);
    EXPECT_EQ(SpriteAdd("broken.zqs", 0, 0), -1);
    harness_.StepFrames(1);
}

}  // namespace

}  // namespace vector_sprite_harness_tests
