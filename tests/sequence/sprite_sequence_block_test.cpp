// A sprite of the game data with a sequence block: the SPRT reader reads the
// block into the sprite's frame sequence, the sprite takes its origin from
// it, sprite_get_info and the speed rows read it, and it goes with the
// sprite; a bad block fails the SPRT chunk naming it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/value_array.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_track.h"
#include "tests/sequence/sprite_definition_test_support.h"
#include "tools/databuild/databuild.h"

namespace sprite_sequence_block_tests {
namespace {

using databuild::SequenceKeyDescription;
using databuild::SequenceKeyframeDescription;

std::string TextOf(const RValue* array, int32_t i, const char* name) {
    const RValue* e = Array_GetElement(array, i);
    const RValue* m =
        e != nullptr && RValue_Kind(e) == VALUE_OBJECT ? e->obj->FindMemberByName(name) : nullptr;
    return m != nullptr ? RValue_GetStringOrEmpty(m) : "<none>";
}
double Member(const RValue* array, int32_t i, const char* name) {
    const RValue* e = Array_GetElement(array, i);
    const RValue* m =
        e != nullptr && RValue_Kind(e) == VALUE_OBJECT ? e->obj->FindMemberByName(name) : nullptr;
    return m != nullptr ? RValue_ToReal(m) : -12345;
}

class SpriteSequenceBlock : public SpriteDefinitionTest {
protected:
    // A version-3 sprite without frames whose block holds a sequence with
    // one message and a frames track of two keys.
    static databuild::Description WithBlock(int32_t xorigin, int32_t yorigin) {
        databuild::SequenceDescription s;
        s.length = 2;
        s.playbackSpeed = 8;
        s.playbackSpeedType = 1;
        s.xorigin = xorigin;
        s.yorigin = yorigin;
        SequenceKeyDescription message;
        message.messages = {"step"};
        SequenceKeyframeDescription at1;
        at1.frame = 1;
        at1.channels = {message};
        s.messageKeyframes = {at1};
        databuild::SequenceTrackDescription frames;
        frames.model = "VNSpriteFramesTrack";
        frames.name = "frames";
        for (int32_t k = 0; k < 2; ++k) {
            SequenceKeyDescription image;
            image.index = k;
            SequenceKeyframeDescription keyframe;
            keyframe.frame = float(k);
            keyframe.channels = {image};
            frames.keyframes.push_back(keyframe);
        }
        s.tracks = {frames};
        databuild::Sprite sprite;
        sprite.name = "spr_blocked";
        sprite.version = 3;
        sprite.originX = 1;
        sprite.sequence = s;
        databuild::Description d;
        d.sprites = std::vector<databuild::Sprite>{sprite};
        return d;
    }

    // Reads the SPRT chunk of the file; the error, or "".
    static std::string LoadSprites(const std::vector<uint8_t>& bytes) {
        GameDataFile file(bytes.data(), bytes.size());
        ChunkWalk walk(file);
        GameDataChunk chunk;
        while (walk.Next(&chunk)) {
            if (chunk.tag != ChunkTag("SPRT")) continue;
            std::string error;
            Sprite_Load(bytes.data(), bytes.size(), chunk.data, chunk.size, &error);
            return error;
        }
        return "no SPRT chunk";
    }
};

TEST_F(SpriteSequenceBlock, TheBlockBecomesTheFrameSequenceAndGoesWithTheSprite) {
    ASSERT_EQ(LoadSprites(databuild::Build(WithBlock(5, -6))), "");
    CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->frameSequence, nullptr);
    EXPECT_TRUE(sprite->HasSequence());
    EXPECT_EQ(sprite->originX, 5);
    EXPECT_EQ(sprite->originY, -6);
    EXPECT_EQ(Sprite_GetPlaybackSpeed(*sprite), 8);
    EXPECT_EQ(Sprite_GetPlaybackSpeedType(*sprite), 1);

    RValue messages, frameInfo;
    Sprite_GetSequenceInfo(*sprite, &messages, &frameInfo);
    ASSERT_EQ(Array_Length(&messages), 1);
    EXPECT_EQ(TextOf(&messages, 0, "message"), "step");
    EXPECT_EQ(Member(&messages, 0, "frame"), 1);
    ASSERT_EQ(Array_Length(&frameInfo), 2);
    EXPECT_EQ(Member(&frameInfo, 1, "image_index"), 1);
    EXPECT_EQ(Member(&frameInfo, 1, "frame"), 1);
    RValue_Free(&messages);
    RValue_Free(&frameInfo);

    // The sequence leaves the container with the sprite; the collector then
    // frees it (AddressSanitizer sees any use after).
    const CSequence* sequence = static_cast<const CSequence*>(sprite->frameSequence);
    EXPECT_EQ(sequence->index, -1);
    Sprite_Init();
    GC_CollectAll();
    EXPECT_EQ(Sprite_Get(0), nullptr);
}

TEST_F(SpriteSequenceBlock, ABadBlockFailsTheSpriteChunk) {
    databuild::Description d = WithBlock(0, 0);
    d.sprites->at(0).sequence->tracks[0].model = "VNNoSuchTrack";
    const std::string error = LoadSprites(databuild::Build(d));
    EXPECT_NE(error.find("sequence block at"), std::string::npos) << error;
    EXPECT_NE(error.find("unknown model name VNNoSuchTrack"), std::string::npos) << error;
    EXPECT_EQ(Sprite_Get(0), nullptr);
}

}  // namespace
}  // namespace sprite_sequence_block_tests
