// The position queries of keyframe stores and tracks: the keyframes the play
// head met in a step for each loop mode and direction, the keyframe active
// at a position, a keyframe's length, a sprite-frames track's image, and the
// change stamps that stores and keyframes take from their keys or curves.
#include <vector>

#include "runner/sequence/anim_curve.h"
#include "tests/sequence/sequence_test_support.h"

namespace keyframe_search_tests {
namespace {

using KeyframeSearch = SequenceTest;

struct Frame {
    float key;
    float length = 0;
    bool stretch = false;
};

// Builds a store from a row list through the same AddKeyframe that the rest of the code uses. The
// keyframes carry no track keys, so only key, length and stretch can affect the answers.
CKeyFrameStore<CBoolTrackKey>* StoreOf(const std::vector<Frame>& frames) {
    auto* store = new CKeyFrameStore<CBoolTrackKey>();
    for (const Frame& frame : frames) {
        // A fresh map for each frame, because a successful AddKeyframe takes the map over and
        // leaves the pointer null.
        auto none = std::make_unique<KeyChannelMap>(1);
        store->AddKeyframe(frame.key, frame.length, frame.stretch, false, none);
    }
    return store;
}

constexpr bool kForward = true;

// One step of the play head and the keyframes it should report. A step that turns or wraps has two
// segments, and the two slots of starts and ends hold one segment each, in the order travelled.
struct RangeCase {
    const char* what;
    std::vector<Frame> frames;
    int32_t loopMode;
    float stepFactor;
    float length;
    float from, to;
    bool forward;
    bool closeEnds;
    bool wrapped;
    bool found;
    // Indices into the store, not positions. A segment met downward has its start above its end,
    // as in 1 to 0, and a segment with no keyframe is -1 in both.
    int32_t starts[2];
    int32_t ends[2];
};

TEST_F(KeyframeSearch, TheStepFindsTheKeyframesTheHeadMetInTheOrderItMetThem) {
    const std::vector<Frame> twoEnds = {{0}, {10}};
    const std::vector<Frame> loop = {{0}, {2}, {18}, {19}};
    // Looping from 18 to 3 with length 20 meets 18 and 19 first, then 0 and 2, hence starts {2, 0}
    // and ends {3, 1}. In ping-pong a move from 5 to 5.5 covers only 0.5 of a step of 1, so the
    // head must have turned: down from 5 past 3 (2 to 1), then up from 0 to 5 (0 to 2). The
    // keyframe at the turning point is reported once, by the second segment.
    const RangeCase cases[] = {
        {"an empty store", {}, 0, 1, 10, 0, 10, kForward, true, false, false, {-1, -1}, {-1, -1}},
        {"once forward: the end is left out", twoEnds, 0, 1, 10, 0, 10, kForward, false, false, true, {0, -1}, {0, -1}},
        {"once forward, close ends: the end is in", twoEnds, 0, 1, 10, 0, 10, kForward, true, false, true, {0, -1},
         {1, -1}},
        {"once backward: 0 is left out", twoEnds, 0, 1, 10, 10, 0, !kForward, false, false, true, {1, -1}, {1, -1}},
        {"once backward, close ends: downward to 0", twoEnds, 0, 1, 10, 10, 0, !kForward, true, false, true, {1, -1},
         {0, -1}},
        {"a long keyframe reaches into the move", {{2, 5}}, 0, 1, 10, 4, 6, kForward, false, false, true, {0, -1},
         {0, -1}},
        {"only the last keyframe at or before the start can reach in", {{2, 1}, {3}}, 0, 1, 10, 3, 4, kForward,
         false, false, true, {1, -1}, {1, -1}},
        {"however long the earlier one is", {{2, 5}, {3}}, 0, 1, 10, 3, 4, kForward, false, false, true, {1, -1},
         {1, -1}},
        {"loop forward past the length", loop, 1, 1, 20, 18, 3, kForward, false, false, true, {2, 0}, {3, 1}},
        {"loop forward, close ends takes the length", {{0}, {2}, {18}, {20}}, 1, 1, 20, 18, 3, kForward, true,
         false, true, {2, 0}, {3, 1}},
        {"loop forward from exactly the length, close ends", {{0}, {2}, {18}, {20}}, 1, 1, 20, 20, 3, kForward,
         true, false, true, {-1, 0}, {-1, 1}},
        {"loop forward in order but wrapped: two segments", loop, 1, 1, 20, 2, 18, kForward, false, true, true,
         {1, 0}, {3, 1}},
        {"loop backward past 0", loop, 1, 1, 20, 2, 18, !kForward, false, true, true, {1, 3}, {1, 3}},
        {"ping-pong: a move under 0.99 of a step turns at 0", {{0}, {3}, {5}, {8}}, 2, 1, 20, 5, 5.5f, kForward,
         false, false, true, {2, 0}, {1, 2}},
        {"ping-pong: a whole step is a plain move", {{0}, {3}, {5}, {8}}, 2, 1, 20, 5, 7, kForward, false, false,
         true, {2, -1}, {2, -1}},
        {"ping-pong backward turning at the length, which only the second part holds", {{0}, {3}, {17}, {20}}, 2,
         1, 20, 16, 18, !kForward, false, true, true, {2, 3}, {2, 3}},
        {"an unknown loop mode", loop, 3, 1, 20, 0, 20, kForward, true, false, false, {-1, -1}, {-1, -1}},
    };
    for (const RangeCase& c : cases) {
        const CKeyFrameStore<CBoolTrackKey>* store = StoreOf(c.frames);
        // No row expects 7, so a slot the search leaves unwritten fails the comparison. The rows
        // that find nothing still expect -1 in all four slots.
        int32_t starts[2] = {7, 7};
        int32_t ends[2] = {7, 7};
        const bool found = store->FindKeyframesInRange(c.loopMode, c.stepFactor, c.length, c.from, c.to,
                                                       c.forward ? 1.0f : -1.0f, starts, ends, c.closeEnds,
                                                       c.wrapped);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(starts[0], c.starts[0]) << c.what;
        EXPECT_EQ(ends[0], c.ends[0]) << c.what;
        EXPECT_EQ(starts[1], c.starts[1]) << c.what;
        EXPECT_EQ(ends[1], c.ends[1]) << c.what;
    }
}

TEST_F(KeyframeSearch, TheActiveKeyframeAndLengthsFollowStretch) {
    // The plain keyframes cover 0 to 10 and 20 to 25, with a gap between. In the stretched store
    // the length of 1 has no effect: each keyframe lasts until the next key, and the last one has
    // no end, so 1000 still answers index 2.
    const CKeyFrameStore<CBoolTrackKey>* plain = StoreOf({{0, 10}, {20, 5}});
    const CKeyFrameStore<CBoolTrackKey>* stretched = StoreOf({{0, 1, true}, {10, 1, true}, {20, 1, true}});
    struct Case {
        const KeyFrameStoreBase* store;
        float position;
        // The two columns differ in one row only. At 25 the second plain keyframe (20 + 5) has
        // just ended, so it is no longer active, unless 25 is also given as the sequence's end;
        // then it is kept for that final position.
        int32_t atEnd25;  // with the sequence's end at 25
        int32_t plain;    // without the end-position case
    };
    const Case cases[] = {
        {plain, 5, 0, 0},       {plain, 15, -1, -1},     {plain, 24.9f, 1, 1},  {plain, 25, 1, -1},
        {plain, -1, -1, -1},    {stretched, 15, 1, 1},   {stretched, 25, 2, 2}, {stretched, 1000, 2, 2},
        {stretched, 9.9f, 0, 0}, {StoreOf({}), 0, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.store->FindKeyframeAt(c.position, 25), c.atEnd25) << c.position;
        EXPECT_EQ(c.store->FindKeyframeAt(c.position), c.plain) << c.position;
    }

    // The middle keyframe is not stretched and keeps its own length of 4, although the next key is
    // 10 away.
    const CKeyFrameStore<CBoolTrackKey>* lengths = StoreOf({{10, 4, true}, {30, 4, false}, {40, 4, true}});
    // 30 - 10 - 1 = 19; the stored length of 4 is ignored.
    EXPECT_EQ(lengths->GetKeyframeLength(0, 100), 19) << "to one frame before the next key";
    EXPECT_EQ(lengths->GetKeyframeLength(1, 100), 4);
    // No key follows, so the given length of 100 takes its place: 100 - 40 - 1 = 59.
    EXPECT_EQ(lengths->GetKeyframeLength(2, 100), 59) << "the last one to the end";
    // An index past the end or below 0 answers 0 and is not an error.
    EXPECT_EQ(lengths->GetKeyframeLength(3, 100), 0);
    EXPECT_EQ(lengths->GetKeyframeLength(-1, 100), 0);
}

TEST_F(KeyframeSearch, ASpriteFramesTrackAdvancesItsImageBetweenKeyframes) {
    // A negative image leaves the channel map empty, which makes a keyframe that is active but has
    // no image of its own.
    auto addFrame = [](CSequenceSpriteFramesTrack* track, float key, float length, int32_t image) {
        std::unique_ptr<KeyChannelMap> channels = Channels({});
        if (image >= 0) {
            auto* frameKey = new CSpriteFramesTrackKey();
            frameKey->channel = 0;
            frameKey->imageIndex = image;
            channels->Insert(0, frameKey);
        }
        track->Store()->AddKeyframe(key, length, false, false, channels);
    };
    auto* track = new CSequenceSpriteFramesTrack();
    addFrame(track, 0, 10, 2);
    addFrame(track, 10, 10, 6);
    // Halfway through the first keyframe the image is halfway to that of the next: 2 + (6 - 2) * 5
    // / 10 = 4.
    EXPECT_FLOAT_EQ(track->GetFrameAt(5), 4);
    // Without a next image the count rises by one over the keyframe's length: 6 + 5 / 10 = 6.5.
    EXPECT_FLOAT_EQ(track->GetFrameAt(15), 6.5f) << "no keyframe follows: one image per length";
    EXPECT_FLOAT_EQ(track->GetFrameAt(25), -1) << "no active keyframe";

    auto* gaps = new CSequenceSpriteFramesTrack();
    addFrame(gaps, 0, 1, -1);
    addFrame(gaps, 1, 1, 3);
    addFrame(gaps, 2, 1, -1);
    // The active keyframe at 0 is empty, so the image of the one after it is used unchanged.
    EXPECT_FLOAT_EQ(gaps->GetFrameAt(0), 3) << "only the next keyframe has an image";
    // The keyframe that follows exists but is empty, so this counts as having no next image: 3 +
    // 0.5 / 1 = 3.5.
    EXPECT_FLOAT_EQ(gaps->GetFrameAt(1.5f), 3.5f) << "only the active one: toward its end";
    EXPECT_FLOAT_EQ(gaps->GetFrameAt(2), -1) << "neither has an image";
}

// A real track that records the evaluations reaching it.
class RecordingRealTrack : public CSequenceRealTrack {
public:
    // Packs channel and position into one number, so a single comparison shows that both came
    // through the links: channel 2 at position 7 gives 207.
    bool Evaluate(int32_t channel, float position, float /*length*/, ParameterValue* out) override {
        out->real = float(channel) * 100 + position;
        return true;
    }
};

TEST_F(KeyframeSearch, LinksLeadToTheKeyframesAndTheEvaluationOfTheLastTrack) {
    auto* source = new RecordingRealTrack();
    for (float key : {0.0f, 5.0f, 9.0f}) {
        auto none = std::make_unique<KeyChannelMap>(1);
        source->Store()->AddKeyframe(key, 0, false, false, none);
    }
    auto* middle = new CSequenceRealTrack();
    // A link names its target by serial, not by pointer. Two links in a row, linked to middle to
    // source, show that the whole chain is followed and not just its first step.
    middle->SetTag(std::make_unique<TagLink>(source->serial));
    auto* linked = new CSequenceRealTrack();
    linked->SetTag(std::make_unique<TagLink>(middle->serial));
    // Neither linking track was given keyframes, so the 3 can only come from the source.
    EXPECT_EQ(linked->GetKeyframeCount(), 3);
    EXPECT_EQ(source->GetKeyframeCount(), 3);
    EXPECT_EQ((new CSequenceGroupTrack())->GetKeyframeCount(), 0) << "no store";

    ParameterValue out{-1};
    EXPECT_TRUE(SequenceTrack_EvaluateThroughLinks(linked, 2, 7, 10, &out));
    EXPECT_EQ(out.real, 207) << "the chain's end evaluates";
    // Set back to a value the evaluation above did not leave, so that a write by the failing call
    // would show.
    out.real = -1;
    EXPECT_FALSE(SequenceTrack_EvaluateThroughLinks(new CSequenceGroupTrack(), 2, 7, 10, &out));
    EXPECT_EQ(out.real, -1) << "a track of no parameter writes nothing";

    // This replaces the link. Disabling switches off IsEnabled alone; visibility is a separate
    // matter.
    linked->SetTag(std::make_unique<TagDisable>());
    EXPECT_FALSE(linked->IsEnabled());
    EXPECT_TRUE(linked->IsVisible());
}

TEST_F(KeyframeSearch, RealKeyframesFollowTheirNamedCurveAndColourKeyframesTheirKeys) {
    // Five curves, so that index 4 names a real one and index 3 is there as a curve the key does
    // not use.
    std::vector<CAnimCurve*> curves;
    for (int i = 0; i < 5; ++i) curves.push_back(AnimCurveManager::CreateCurve());

    auto* realTrack = new CSequenceRealTrack();
    auto* realKey = new CRealTrackKey();
    realKey->curveIndex = 4;
    // The key has both an embedded curve and a curve index. The checks below show that the index
    // decides which curve the change stamp follows.
    realKey->usesEmbeddedCurve = 1;
    realKey->SetEmbeddedCurve(new CAnimCurve());
    realKey->channel = 0;
    std::unique_ptr<KeyChannelMap> channels = Channels({realKey});
    realTrack->Store()->AddKeyframe(0, 1, false, false, channels);
    auto* colourKey = new CColorTrackKey();
    colourKey->curveIndex = 4;
    colourKey->channel = 0;
    auto* colours = new CKeyFrameStore<CColorTrackKey>();
    std::unique_ptr<KeyChannelMap> colourChannels = Channels({colourKey});
    colours->AddKeyframe(0, 1, false, false, colourChannels);

    // A change is seen by the stamps taken before the counter moved on.
    int32_t stamp = Sequence_NextChangeStamp();
    realKey->MarkChanged();
    realKey->embeddedCurve->MarkChanged();
    EXPECT_FALSE(realTrack->IsStoreChangedSince(stamp)) << "the key and its embedded curve do not count";
    EXPECT_FALSE(colours->IsChangedSince(stamp));
    colourKey->MarkChanged();
    EXPECT_TRUE(colours->IsChangedSince(stamp)) << "a colour keyframe follows its key";

    // A new stamp, so that the colour key's change above no longer counts as new.
    stamp = Sequence_NextChangeStamp();
    const int32_t before = realTrack->GetStoreChangeStamp();
    curves[4]->MarkChanged();
    // This must come before the IsStoreChangedSince call below. Reading the stamp returns what the
    // store last recorded, while asking about a change looks at the curve and brings the record up
    // to date.
    EXPECT_EQ(realTrack->GetStoreChangeStamp(), before) << "read without a refresh";
    EXPECT_TRUE(realTrack->IsStoreChangedSince(stamp)) << "curve 4 changed";
    EXPECT_TRUE(realTrack->Store()->GetKeyframe(0)->IsChangedSince(stamp));
    // The question above stored the curve's own stamp in the track's store.
    EXPECT_EQ(realTrack->GetStoreChangeStamp(), curves[4]->changeStamp);
    EXPECT_FALSE(colours->IsChangedSince(stamp)) << "a colour keyframe ignores curves";

    // Curve 4 has changed since the previous stamp, so without a new one the answer would be true
    // whatever curve 3 did.
    stamp = Sequence_NextChangeStamp();
    curves[3]->MarkChanged();
    EXPECT_FALSE(realTrack->IsStoreChangedSince(stamp)) << "another curve";
    EXPECT_EQ((new CSequenceGroupTrack())->GetKeyframeStore(), nullptr);
}

}  // namespace
}  // namespace keyframe_search_tests
