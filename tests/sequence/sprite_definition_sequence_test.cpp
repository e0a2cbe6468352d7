// The frame sequences of sprites made from definitions: message keyframes
// grouped by frame, the sprite-frames track (from frame timings or one key
// per frame), what sprite_get_info and the speed rows read of them, and the
// keyframe searches on such a track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/value_array.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/code_variable.h"
#include "tests/sequence/sprite_definition_test_support.h"

namespace sprite_definition_sequence_tests {
namespace {

using SpriteFrameSequence = SpriteDefinitionTest;

// The sprite's pointer is cast without a check, so a caller must know that the sprite has a frame
// sequence.
const CSequence* SequenceOf(const CSprite* s) { return static_cast<const CSequence*>(s->frameSequence); }

// Takes the sequence's first track to be the sprite-frames track and resolves the store behind it,
// so it needs a sequence with at least one track.
KeyFrameStoreBase* FramesStore(const CSprite* s) {
    return static_cast<KeyFrameStoreBase*>(SequenceTrack_ResolveKeyframeStore(SequenceOf(s)->firstTrack));
}

// Gives -12345 when the element is missing, is not an object or lacks the member. A test that
// expects 0 therefore also proves that the member is there.
double Member(const RValue* array, int32_t i, const char* name) {
    const RValue* e = Array_GetElement(array, i);
    const RValue* m = e != nullptr && RValue_Kind(e) == VALUE_OBJECT ? e->obj->FindMemberByName(name) : nullptr;
    return m != nullptr ? RValue_ToReal(m) : -12345;
}
std::string TextOf(const RValue* array, int32_t i, const char* name) {
    const RValue* e = Array_GetElement(array, i);
    const RValue* m = e != nullptr && RValue_Kind(e) == VALUE_OBJECT ? e->obj->FindMemberByName(name) : nullptr;
    return m != nullptr ? RValue_GetStringOrEmpty(m) : "<none>";
}

TEST_F(SpriteFrameSequence, MessagesOfOneFrameShareAKeyframeAndEveryFrameGetsAKey) {
    // The messages are out of order on purpose. The first two share frame 2 and form one group;
    // "late" comes after frame 5, so it starts a second group at 2, where a keyframe already
    // stands.
    const int32_t index = ReadSprites(R"({"m": {"width": 8, "height": 6, "xoffset": 3, "frame_speed": 12,
        "frames": [{}, {}, {}, {}], "messages": [{"frame": 2, "message": "a"}, {"frame": 2, "message": "b"},
        {"frame": 5, "message": "c"}, {"frame": 2, "message": "late"}, {"frame": 1}]}})")[0];
    const CSprite* s = Sprite_Get(index);
    ASSERT_NE(s->frameSequence, nullptr);
    const CSequence* seq = SequenceOf(s);
    EXPECT_EQ(seq->loopmode, SEQUENCE_LOOP);
    EXPECT_EQ(seq->playbackSpeed, 12);
    EXPECT_EQ(seq->length, 4);
    EXPECT_EQ(seq->xorigin, 3);
    EXPECT_EQ(seq->width, 8);
    EXPECT_EQ(seq->height, 6);
    EXPECT_FALSE(seq->name.has_value());

    // The later group at 2 is dropped; the message without text keeps its place.
    const auto* messages = seq->messageEventKeyframes;
    ASSERT_EQ(messages->GetKeyframeCount(), 3);
    // The store is ordered by frame and not by the definition's order, so the message at 1, given
    // last, comes first.
    const std::vector<std::pair<float, std::vector<std::string>>> expected = {
        {1, {""}}, {2, {"a", "b"}}, {5, {"c"}}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(messages->Get(i)->key, expected[size_t(i)].first);
        EXPECT_EQ(messages->Get(i)->length, 0);
        EXPECT_EQ(messages->Get(i)->GetKey(0)->events, expected[size_t(i)].second);
    }

    // Messages alone: the frames track has keyframes 0 .. 3 of length 1.
    ASSERT_EQ(seq->firstTrack->type, CSequenceSpriteFramesTrack::kTypeCode);
    const auto* frames = static_cast<CKeyFrameStore<CSpriteFramesTrackKey>*>(FramesStore(s));
    ASSERT_EQ(frames->GetKeyframeCount(), 4);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(frames->Get(k)->key, float(k));
        EXPECT_EQ(frames->Get(k)->length, 1);
        EXPECT_EQ(frames->Get(k)->GetKey(0)->imageIndex, k);
    }

    RValue info[2];
    Sprite_GetSequenceInfo(*s, &info[0], &info[1]);
    // The array is flat, one entry per message and not per keyframe: frame 1 with no text, "a" and
    // "b" at 2, then "c" at 5. That makes four entries from three keyframes.
    ASSERT_EQ(Array_Length(&info[0]), 4);
    EXPECT_EQ(Member(&info[0], 1, "frame"), 2);
    EXPECT_EQ(TextOf(&info[0], 1, "message"), "a");
    EXPECT_EQ(TextOf(&info[0], 2, "message"), "b");
    EXPECT_EQ(Member(&info[0], 3, "frame"), 5);
    ASSERT_EQ(Array_Length(&info[1]), 4);
    EXPECT_EQ(Member(&info[1], 3, "image_index"), 3);
    EXPECT_EQ(Member(&info[1], 3, "duration"), 1);
    // Both values hold arrays here and are released by hand.
    RValue_Free(&info[0]);
    RValue_Free(&info[1]);
}

TEST_F(SpriteFrameSequence, FrameTimingsWithoutMessagesAndTheSpeedRows) {
    // Two timings share frame 0, so only the first is kept, with duration 2.5 and image 1. The
    // last one stands at frame 3 although the sprite has two images: a timing's frame is a
    // position on the track, not an image number.
    const int32_t index = ReadSprites(R"({"t": {"width": 4, "height": 4, "frames": [{}, {}],
        "frame_info": [{"frame": 0, "duration": 2.5, "image_index": 1}, {"frame": 0, "image_index": 0},
                       {"image_index": 1, "frame": 3}]}})")[0];
    CSprite* s = Sprite_Get(index);
    RValue messages, frameInfo;
    Sprite_GetSequenceInfo(*s, &messages, &frameInfo);
    // Real 0 means that there is a sequence without messages, while undefined, checked at the end
    // of the test, means that there is no frame sequence at all.
    EXPECT_EQ(RValue_Kind(&messages), VALUE_REAL);
    EXPECT_EQ(messages.real, 0) << "a message store with nothing in it";
    ASSERT_EQ(Array_Length(&frameInfo), 2) << "the second keyframe at 0 is dropped";
    EXPECT_EQ(Member(&frameInfo, 0, "duration"), 2.5);
    EXPECT_EQ(Member(&frameInfo, 0, "image_index"), 1);
    EXPECT_EQ(Member(&frameInfo, 1, "frame"), 3);
    EXPECT_EQ(Member(&frameInfo, 1, "duration"), 0) << "a left-out duration is 0";
    RValue_Free(&frameInfo);

    EXPECT_EQ(Sprite_GetPlaybackSpeed(*s), 30);
    // Written straight to the sequence, past the setter, so that the sprite's own speed differs
    // and the getter has to show which of the two it reads.
    static_cast<CSequence*>(s->frameSequence)->playbackSpeed = 7;
    static_cast<CSequence*>(s->frameSequence)->playbackSpeedType = 1;
    EXPECT_EQ(Sprite_GetPlaybackSpeed(*s), 7) << "the sequence's speed is reported";
    EXPECT_EQ(Sprite_GetPlaybackSpeedType(*s), 1);
    Sprite_SetPlaybackSpeed(*s, 20, 0);
    EXPECT_EQ(s->playbackSpeed, 20);
    EXPECT_EQ(SequenceOf(s)->playbackSpeed, 20) << "both are written";
    EXPECT_EQ(SequenceOf(s)->playbackSpeedType, 0);

    // Without a frame sequence both members are undefined.
    const CSprite* plain = Sprite_Get(ReadSprites(R"({"p": {"width": 1}})")[0]);
    Sprite_GetSequenceInfo(*plain, &messages, &frameInfo);
    EXPECT_EQ(RValue_Kind(&messages), VALUE_UNDEFINED);
    EXPECT_EQ(RValue_Kind(&frameInfo), VALUE_UNDEFINED);
    EXPECT_FALSE(plain->HasSequence());
    EXPECT_TRUE(s->HasSequence());
}

// One search between two heads and the indices it should give. For a backward move, first is where
// the move starts and so the higher index.
struct Between {
    float a, b, direction;
    bool closeEnds;
    bool found;
    int32_t first, last;
};

// A move that wraps or bounces splits into two stretches, so each output has two slots: starts[i]
// to ends[i] is one stretch in the order it is travelled.
struct InRange {
    const char* what;
    int32_t mode;
    float period, from, to, direction;
    bool found;
    int32_t starts[2], ends[2];
};

TEST_F(SpriteFrameSequence, KeyframeSearchesOnTheFramesTrackOfAFourFrameSprite) {
    const CSprite* s = Sprite_Get(ReadSprites(R"({"k": {"width": 2, "height": 2, "frames": [{}, {}, {}, {}],
        "messages": [{"frame": 0, "message": "go"}]}})")[0]);
    KeyFrameStoreBase* store = FramesStore(s);
    ASSERT_EQ(store->GetKeyframeCount(), 4);
    // The keyframes start at 0, 1, 2 and 3 and each lasts 1, so index and start are the same
    // number. From 0.5 to 2.5 the head touches keyframes 0 to 2.
    const Between between[] = {
        {0.5f, 2.5f, 1, false, true, 0, 2},
        {1, 2, 1, false, true, 1, 1},  // the keyframe at 2 starts exactly at hi
        {2.5f, 0.5f, -1, false, true, 2, 0},
    };
    for (const Between& c : between) {
        int32_t first = -1, last = -1;
        EXPECT_EQ(store->GetKeyframeIndexRange(c.a, c.b, first, last, c.direction, c.closeEnds, 4), c.found);
        EXPECT_EQ(first, c.first) << c.a << " to " << c.b;
        EXPECT_EQ(last, c.last) << c.a << " to " << c.b;
    }
    // Looping from 3.5 to 0.5 covers 3.5 to 4 in keyframe 3 and 0 to 0.5 in keyframe 0. In the
    // ping-pong row the move is only 0.3, so it is read as a bounce: back from keyframe 1 to 0,
    // then forward from 0 to 1.
    const InRange ranges[] = {
        {"loop past the end", SEQUENCE_LOOP, 1, 3.5f, 0.5f, 1, true, {3, 0}, {3, 0}},
        {"ping-pong: a move under 0.99 of a step bounces at the start", SEQUENCE_PING_PONG, 1, 1.2f, 1.5f, 1, true,
         {1, 0}, {0, 1}},
    };
    for (const InRange& c : ranges) {
        int32_t starts[2], ends[2];
        EXPECT_EQ(store->FindKeyframesInRange(c.mode, c.period, 4, c.from, c.to, c.direction, starts, ends, false,
                                              false),
                  c.found)
            << c.what;
        EXPECT_EQ(std::vector<int32_t>({starts[0], starts[1], ends[0], ends[1]}),
                  std::vector<int32_t>({c.starts[0], c.starts[1], c.ends[0], c.ends[1]}))
            << c.what;
    }

    // With close ends and hi at the end, a keyframe added at 4 counts.
    auto* key = new CSpriteFramesTrackKey();
    key->channel = 0;
    std::unique_ptr<KeyChannelMap> channels = Channels({key});
    // This keyframe becomes index 4 and starts exactly at the sequence's length, the one place
    // where the close-ends flag changes the result.
    ASSERT_TRUE(store->AddKeyframe(4, 1, false, false, channels));
    int32_t first = -1, last = -1;
    EXPECT_TRUE(store->GetKeyframeIndexRange(3.5f, 4, first, last, 1, true, 4));
    EXPECT_EQ(last, 4);
    EXPECT_TRUE(store->GetKeyframeIndexRange(3.5f, 4, first, last, 1, false, 4));
    EXPECT_EQ(last, 3) << "without close ends it is left out";

    // An empty store finds nothing in any mode and leaves every output -1.
    auto* empty = new CKeyFrameStore<CSpriteFramesTrackKey>();  // left to the collector
    for (int32_t mode : {SEQUENCE_PLAY_ONCE, SEQUENCE_LOOP, SEQUENCE_PING_PONG}) {
        // Filled with 7 beforehand, so a -1 afterwards must have been written by the search
        // itself.
        int32_t starts[2] = {7, 7}, ends[2] = {7, 7};
        EXPECT_FALSE(empty->FindKeyframesInRange(mode, 1, 4, 0.5f, 3.5f, 1, starts, ends, true, false));
        EXPECT_EQ(std::vector<int32_t>({starts[0], starts[1], ends[0], ends[1]}), std::vector<int32_t>(4, -1));
    }
}

}  // namespace
}  // namespace sprite_definition_sequence_tests
