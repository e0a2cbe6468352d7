// Parameter tracks: the bake of constant and curve keyframes into sample
// rows (real, colour and audio-effect tracks), the evaluation by search and
// interpolation, the colour packing, the audio parameter tables, the
// rebake through the change stamps, and the subType from a track's name.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_effect_struct.h"
#include "tests/sequence/sequence_test_support.h"

namespace parameter_track_tests {
namespace {

using Samples = std::vector<std::pair<float, float>>;

// One keyframe of a test track.
struct Frame {
    // Where the keyframe starts, in the same unit as the position passed to Evaluate.
    float key;
    float length;
    // A stretched keyframe ignores its length and runs to the next keyframe, or to the end of the
    // track when it is the last.
    bool stretch;
};

class ParameterTrack : public SequenceTest {
protected:
    // A constant key of a real or audio-effect track on a channel.
    template <typename Key>
    static Key* Constant(int32_t channel, float value) {
        // Leaves the key's curve index as the constructor set it, so the bake takes the key's
        // value and not a curve.
        auto* key = new Key();
        key->channel = channel;
        key->value = value;
        return key;
    }
    static CColorTrackKey* Colour(uint32_t colour) {
        // One key on channel 0 is enough, since a colour track fills its alpha, red, green and
        // blue rows from it.
        auto* key = new CColorTrackKey();
        key->channel = 0;
        key->colour = colour;
        return key;
    }
    // Adds a keyframe holding the keys to a track's store.
    template <typename Track>
    static void Add(Track* track, const Frame& frame, std::initializer_list<CTrackKeyBase*> keys) {
        std::unique_ptr<KeyChannelMap> channels = Channels(keys);
        // A failed ASSERT returns from this helper only, not from the test that called it; the
        // test goes on with the failure recorded.
        ASSERT_TRUE(
            track->Store()->AddKeyframe(frame.key, frame.length, frame.stretch, false, channels));
    }
    static Samples RowOf(const CSequenceParameterTrack* track, int32_t channel) {
        Samples samples;
        // Only reads what the last bake left. A test has to evaluate the track first, or the row
        // is missing or out of date; a row never baked has the count -1 and gives an empty list
        // here.
        const CurveSample* row = track->RowSamples(channel);
        for (int32_t i = 0; i < track->RowSampleCount(channel); ++i)
            samples.emplace_back(row[i].x, row[i].y);
        return samples;
    }
    static float Value(CSequenceParameterTrack* track, int32_t channel, float position,
                       float length = 100) {
        // The -99 is what a caller gets when the evaluation fails, on top of the failure recorded
        // by EXPECT_TRUE. Evaluating also bakes the row if needed, with the length given here.
        ParameterValue out{-99};
        EXPECT_TRUE(track->Evaluate(channel, position, length, &out))
            << "channel " << channel << " at " << position;
        return out.real;
    }
    // A curve in the table with one linear channel per list of points.
    static CAnimCurve* TabledCurve(
        std::initializer_list<std::initializer_list<std::pair<float, float>>> channels) {
        // CreateCurve enters the curve in the manager's table, and keys refer to it by its index
        // there, not by pointer.
        CAnimCurve* curve = AnimCurveManager::CreateCurve();
        for (const auto& points : channels)
            curve->AppendChannel(Channel(ANIMCURVE_LINEAR, 16, points));
        return curve;
    }
};

TEST_F(ParameterTrack, ConstantKeyframesBakeTheirSamplesAndEvaluate) {
    struct Case {
        const char* what;
        std::vector<std::pair<Frame, float>> keyframes;
        int32_t interpolation;
        Samples row;
        std::vector<std::pair<float, float>> values;  // position, value
    };
    // A constant keyframe gives a sample at its key and, if longer than one frame, a second at its
    // end: key 0 with length 10 gives x = 0 and x = 10, while length 1 gives x = 0 alone.
    // Positions outside the row take the nearest sample, so -4 and 20 both read 5. A stretched
    // keyframe may put two samples on the same x, as at 30, where the value jumps from 2 to 4.
    const Case cases[] = {
        {"one keyframe, length 10",
         {{{0, 10, false}, 5}},
         1,
         {{0, 5}, {10, 5}},
         {{3, 5}, {20, 5}, {-4, 5}}},
        {"two keyframes of length 1, interpolated",
         {{{0, 1, false}, 0}, {{10, 1, false}, 10}},
         1,
         {{0, 0}, {10, 10}},
         {{5, 5}, {2.5f, 2.5f}, {10, 10}}},
        {"the same held",
         {{{0, 1, false}, 0}, {{10, 1, false}, 10}},
         0,
         {{0, 0}, {10, 10}},
         {{5, 0}, {9.9f, 0}}},
        {"stretched to the next keyframe",
         {{{0, 1, true}, 2}, {{30, 1, false}, 4}},
         1,
         {{0, 2}, {30, 2}, {30, 4}},
         {{15, 2}}},
        {"the last keyframe stretched to the end (length 40: E 41)",
         {{{10, 1, true}, 7}},
         1,
         {{10, 7}, {41, 7}},
         {{50, 7}}},
        {"a stretched keyframe one frame before the next closes nothing",
         {{{0, 1, true}, 1}, {{1, 1, false}, 3}},
         1,
         {{0, 1}, {1, 3}},
         {{0.5f, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* track = new CSequenceRealTrack();
        track->interpolation = c.interpolation;
        for (const auto& [frame, value] : c.keyframes)
            Add(track, frame, {Constant<CRealTrackKey>(0, value)});
        // The values come before the row check because the first evaluation is what bakes the row.
        // The length 40 matters only to the case stretched to the end.
        for (const auto& [position, value] : c.values)
            EXPECT_FLOAT_EQ(Value(track, 0, position, 40), value);
        EXPECT_EQ(RowOf(track, 0), c.row);
    }
}

TEST_F(ParameterTrack, ColourConstantsCloseOneFrameEarlierAndFillEveryChannelFromOneKey) {
    auto* track = new CSequenceColorTrack();
    track->interpolation = 1;
    // Alpha 255, blue 0, green 255, red 0: a swap of red and green shows.
    Add(track, {0, 1, true}, {Colour(0xFF00FF00u)});
    // The closing sample is at 30 + 5 - 1 = 34, where a real track would put it at 35. Likewise
    // the stretched keyframe before it closes at 29 and not at 30, so the two keyframes never
    // share an x.
    Add(track, {30, 5, false}, {Colour(0x00FF0000u)});
    ParameterValue out{};
    ASSERT_TRUE(track->Evaluate(7, 10, 100, &out)) << "the channel argument is not used";
    EXPECT_EQ(out.colour, 0xFF00FF00u);
    // Rows hold fractions of 255 in the order alpha, red, green, blue, while the packed number has
    // alpha on top, then blue, green and red.
    EXPECT_EQ(RowOf(track, 0), (Samples{{0, 1}, {29, 1}, {30, 0}, {34, 0}})) << "alpha";
    EXPECT_EQ(RowOf(track, 1), (Samples{{0, 0}, {29, 0}, {30, 0}, {34, 0}})) << "red";
    EXPECT_EQ(RowOf(track, 2), (Samples{{0, 1}, {29, 1}, {30, 0}, {34, 0}})) << "green";
    EXPECT_EQ(RowOf(track, 3), (Samples{{0, 0}, {29, 0}, {30, 1}, {34, 1}})) << "blue";
    // Position 40 lies past the last sample at 34, so the last colour holds.
    ASSERT_TRUE(track->Evaluate(0, 40, 100, &out));
    EXPECT_EQ(out.colour, 0x00FF0000u);
}

TEST_F(ParameterTrack, CurveKeyframesSpanTheirLengthAndAMissingCurveIsReported) {
    TabledCurve({{{0, 0}, {1, 1}}});
    TabledCurve({{{0, 0}, {1, 1}}});
    TabledCurve({{{0, 0}, {1, 1}}});
    ASSERT_EQ(AnimCurveManager::SlotCount(), 4) << "three curves in four slots";
    // Leaves slot 2 inside the table but empty. The keys below thus cover two ways for a curve to
    // be missing: index 7 is beyond the four slots, index 2 is a slot without a curve.
    AnimCurveManager::DestroyCurve(AnimCurveManager::GetCurve(2));

    auto* track = new CSequenceRealTrack();
    track->interpolation = 1;
    auto* curved = new CRealTrackKey();
    curved->channel = 0;
    curved->curveIndex = 0;
    auto* missing = new CRealTrackKey();
    missing->channel = 0;
    missing->curveIndex = 7;
    auto* emptied = new CRealTrackKey();
    emptied->channel = 0;
    emptied->curveIndex = 2;
    Add(track, {10, 20, false}, {curved});
    Add(track, {40, 5, false}, {missing});
    Add(track, {50, 5, false}, {emptied});
    Add(track, {60, 5, false}, {Constant<CRealTrackKey>(0, 9)});

    // The curve's x runs from 0 to 1 over the keyframe's 20 frames, so position 20 is (20 - 10) /
    // 20 = 0.5.
    EXPECT_FLOAT_EQ(Value(track, 0, 20), 0.5f);
    // The two keyframes without a curve add no samples, and the ones after them still bake. The
    // row goes straight from x = 30 to x = 60.
    EXPECT_EQ(RowOf(track, 0), (Samples{{10, 0}, {30, 1}, {60, 9}, {65, 9}}));
    // One line per missing curve also shows that the row was baked once: reading it back with
    // RowOf does not bake it again.
    EXPECT_EQ(debugLines(), (std::vector<std::string>{"Could not find anim curve.\n",
                                                      "Could not find anim curve.\n"}));
}

TEST_F(ParameterTrack, CurveChannelsFollowTheTrackChannelAndStretchToTheEnd) {
    CAnimCurve* curve = TabledCurve({{{0, 0}, {1, 10}}, {{0, 100}, {1, 200}}});
    auto* key = new CRealTrackKey();
    key->channel = 0;
    key->curveIndex = curve->index;
    auto* track = new CSequenceRealTrack();
    track->interpolation = 1;
    Add(track, {10, 1, true}, {key});

    // Length 29: E 30, span 20. Channel 1 has no key of its own and takes
    // the curve's second channel; channel 5 its last.
    EXPECT_FLOAT_EQ(Value(track, 0, 20, 29), 5);
    EXPECT_FLOAT_EQ(Value(track, 1, 20, 29), 150);
    EXPECT_EQ(RowOf(track, 1), (Samples{{10, 100}, {30, 200}}));
    EXPECT_FLOAT_EQ(Value(track, 5, 30, 29), 200);

    // The counterpart for constants: a key holding a plain value serves only the channel it sits
    // on, so channel 1 has no samples and the output keeps its -1.
    auto* constantTrack = new CSequenceRealTrack();
    Add(constantTrack, {0, 4, false}, {Constant<CRealTrackKey>(0, 3)});
    ParameterValue out{-1};
    EXPECT_FALSE(constantTrack->Evaluate(1, 2, 10, &out))
        << "a constant is not taken for another channel";
    EXPECT_FLOAT_EQ(out.real, -1);
}

TEST_F(ParameterTrack, ColourCurvesAreFractionsOf255AndPackClamped) {
    // Alpha, red, green, blue as curve channels of 0..255.
    CAnimCurve* curve = TabledCurve({{{0, 255}}, {{0, 255}}, {{0, 127.5f}}, {{0, 0}}});
    // Components outside 0..255 are clamped one by one: alpha -50 becomes 0, red 300 and blue 510
    // become 255. Without the clamp they could spill into the neighbouring bytes.
    CAnimCurve* outside = TabledCurve({{{0, -50}}, {{0, 300}}, {{0, 0}}, {{0, 510}}});
    struct Case {
        CAnimCurve* curve;
        uint32_t packed;
    };
    // Each channel has a single point, so the colour is the same at every position. Green 127.5 is
    // cut to 127, the 7F of the first packed value.
    for (const Case& c : {Case{curve, 0xFF007FFFu}, Case{outside, 0x00FF00FFu}}) {
        auto* key = new CColorTrackKey();
        key->channel = 0;
        key->curveIndex = c.curve->index;
        auto* track = new CSequenceColorTrack();
        Add(track, {0, 10, false}, {key});
        ParameterValue out{};
        ASSERT_TRUE(track->Evaluate(0, 3, 10, &out));
        EXPECT_EQ(out.colour, c.packed);
    }
}

TEST_F(ParameterTrack, AudioEffectChannelsUseTheParameterTable) {
    // The bitcrusher: 0 "bypass" (integer, default 0), 1 "gain" (default
    // 1), 2 "factor" (integer, default 20).
    auto* track = new CSequenceAudioEffectTrack();
    track->interpolation = 1;
    track->subType = 35;
    track->SetEffect(new BitcrusherEffectStruct());
    Add(track, {10, 20, false},
        {Constant<CAudioEffectTrackKey>(0, 0.8f), Constant<CAudioEffectTrackKey>(1, 0.8f),
         Constant<CAudioEffectTrackKey>(2, 30)});
    // Holds a key for channel 2 only, so channels 0 and 1 keep the samples of the first keyframe,
    // at 10 and 30.
    Add(track, {40, 1, false}, {Constant<CAudioEffectTrackKey>(2, 41)});
    // Before the first sample an audio-effect track starts from the parameter's default at
    // position 0: gain goes from 1 to 0.8 over 10 frames, so position 5 gives 0.9.
    EXPECT_FLOAT_EQ(Value(track, 1, 5), 0.9f) << "from the default toward the first sample";
    EXPECT_FLOAT_EQ(Value(track, 0, 5), 0) << "channel 0: the default, not interpolated";
    EXPECT_FLOAT_EQ(Value(track, 0, 15), 0.8f);
    EXPECT_FLOAT_EQ(Value(track, 2, 35), 35) << "(30 + 41) / 2 rounded down";
    // Between the samples at 30 and 40, position 36 gives 30 + 11 * 0.6 = 36.6, which an integer
    // parameter rounds down to 36.
    EXPECT_FLOAT_EQ(Value(track, 2, 36), 36);
    EXPECT_FLOAT_EQ(Value(track, 2, 5), 25) << "halfway from the default 20";
    EXPECT_FLOAT_EQ(Value(track, 2, 50), 41);

    track->interpolation = 0;
    EXPECT_FLOAT_EQ(Value(track, 1, 5), 1) << "held: the default before the first sample";
    // Held, the value at 35 is that of the earlier sample at 30, with no step toward 41.
    EXPECT_FLOAT_EQ(Value(track, 2, 35), 30);

    // The bus: 0 "bypass" (integer, default 0), 1 "gain" (default 1); the
    // effect is not consulted.
    auto* bus = new CSequenceAudioEffectTrack();
    bus->interpolation = 1;
    bus->subType = 34;
    Add(bus, {10, 1, false},
        {Constant<CAudioEffectTrackKey>(0, 1), Constant<CAudioEffectTrackKey>(1, 3)});
    Add(bus, {20, 1, false},
        {Constant<CAudioEffectTrackKey>(0, 0), Constant<CAudioEffectTrackKey>(1, 5)});
    EXPECT_FLOAT_EQ(Value(bus, 1, 5), 2) << "halfway from the default 1 to 3";
    EXPECT_FLOAT_EQ(Value(bus, 1, 15), 4);
    // Bypass goes from 1 at position 10 to 0 at position 20, but it is not interpolated, so
    // halfway between them it is still 1.
    EXPECT_FLOAT_EQ(Value(bus, 0, 15), 1) << "bypass takes the earlier sample";
    EXPECT_FLOAT_EQ(Value(bus, 0, 5), 0);
}

TEST_F(ParameterTrack, AnAudioEffectTrackWithoutItsParameterGivesNoValue) {
    auto* track = new CSequenceAudioEffectTrack();
    track->subType = 35;
    Add(track, {0, 10, false},
        {Constant<CAudioEffectTrackKey>(0, 0.5f), Constant<CAudioEffectTrackKey>(5, 0.5f)});
    ParameterValue out{-1};
    float channel = -1;
    // Position 20 is past the keyframe, where a sample exists, and the call below asks for -5,
    // before the first one. Neither gives a value while the effect that describes the parameter is
    // not set.
    EXPECT_FALSE(track->Evaluate(0, 20, 100, &out)) << "no effect yet";
    EXPECT_FALSE(track->EvaluateChannel(0, -5, 100, &channel));
    track->SetEffect(new BitcrusherEffectStruct());
    EXPECT_TRUE(track->Evaluate(0, 20, 100, &out));
    // The track does have a key on channel 5, so the refusal comes from the parameter table, which
    // ends at index 4. The output keeps the 0.5 of the call before it.
    EXPECT_FALSE(track->Evaluate(5, 3, 100, &out)) << "past the bitcrusher's five parameters";
    EXPECT_FLOAT_EQ(out.real, 0.5f);
    EXPECT_FLOAT_EQ(channel, -1);
}

TEST_F(ParameterTrack, TracksWithoutValuesAndKeysOfAnotherClassGiveNothing) {
    ParameterValue out{-1};
    auto* empty = new CSequenceRealTrack();
    EXPECT_FALSE(empty->Evaluate(0, 0, 10, &out)) << "no keyframes";
    EXPECT_FALSE((new CSequenceColorTrack())->Evaluate(0, 0, 10, &out));

    auto* disabled = new CSequenceRealTrack();
    Add(disabled, {0, 5, false}, {Constant<CRealTrackKey>(0, 1)});
    // The keyframe alone would give 1; the tag is what stops the evaluation.
    disabled->SetTag(std::make_unique<TagDisable>());
    EXPECT_FALSE(disabled->Evaluate(0, 0, 10, &out));

    auto* strange = new CSequenceRealTrack();
    auto* flag = new CBoolTrackKey();
    flag->channel = 0;
    Add(strange, {0, 5, false}, {flag});
    EXPECT_FALSE(strange->Evaluate(0, 0, 10, &out)) << "a bool key in a real keyframe";

    // A real track linked to a colour track reads no colour keys as reals.
    auto* colours = new CSequenceColorTrack();
    Add(colours, {0, 5, false}, {Colour(0xFFFFFFFFu)});
    auto* linked = new CSequenceRealTrack();
    Add(linked, {0, 5, false}, {Constant<CRealTrackKey>(0, 1)});
    // The link names the other track by its serial, and the keyframes are then taken from there.
    // The track's own constant 1 is not used as a fallback.
    linked->SetTag(std::make_unique<TagLink>(colours->serial));
    EXPECT_FALSE(linked->Evaluate(0, 0, 10, &out));
    // Shared by the evaluations above: none of the refused calls wrote to the output.
    EXPECT_FLOAT_EQ(out.real, -1);

    // Channels run from 0 to PARAMETER_TRACK_MAX_CHANNELS - 1; these two calls are just outside at
    // either end.
    EXPECT_FALSE(empty->EvaluateChannel(-1, 0, 10, &out.real));
    EXPECT_FALSE(empty->EvaluateChannel(PARAMETER_TRACK_MAX_CHANNELS, 0, 10, &out.real));
    // The earlier Evaluate on channel 0 made no row either, since this track has no keyframes.
    EXPECT_EQ(empty->RowCount(), 0) << "channels out of range make no rows";
}

TEST_F(ParameterTrack, RowsGrowToTheChannelAskedAndNeverShrink) {
    auto* track = new CSequenceRealTrack();
    // Every keyframe here has length 1 and so gives one sample per key: channel 1 gets two,
    // channel 3 three, channel 5 one, and channel 0 none.
    Add(track, {0, 1, false}, {Constant<CRealTrackKey>(3, 4)});
    Add(track, {5, 1, false},
        {Constant<CRealTrackKey>(1, 6), Constant<CRealTrackKey>(3, 8),
         Constant<CRealTrackKey>(5, 2)});
    Add(track, {9, 1, false}, {Constant<CRealTrackKey>(1, 7), Constant<CRealTrackKey>(3, 9)});
    float value = 0;
    ASSERT_TRUE(track->EvaluateChannel(3, 0, 10, &value));
    EXPECT_FLOAT_EQ(value, 4);
    EXPECT_EQ(track->RowCount(), 4) << "every row up to the one asked for is baked";
    // A count of 0 means baked but without keys, which differs from the -1 of a row that exists
    // and was never baked.
    EXPECT_EQ(track->RowSampleCount(0), 0);
    EXPECT_EQ(track->RowSampleCount(1), 2);
    EXPECT_EQ(track->RowSampleCount(3), 3);
    EXPECT_EQ(track->RowCapacity(3), 4) << "1, 2, 4";

    // Asking for channel 6 directly bakes that row alone. Rows 4 and 5 are created to fill the gap
    // but stay unbaked, unlike the rows below channel 3 in the first evaluation.
    track->BakeChannel(6, 10);
    EXPECT_EQ(track->RowCount(), 7);
    EXPECT_EQ(track->RowSampleCount(4), -1) << "never baked";
    EXPECT_EQ(track->RowSampleCount(5), -1);
    ASSERT_TRUE(track->EvaluateChannel(5, 5, 10, &value))
        << "a row never baked bakes when it is asked for";
    EXPECT_FLOAT_EQ(value, 2);
    EXPECT_EQ(track->RowSampleCount(5), 1);
    EXPECT_EQ(track->RowSampleCount(4), -1) << "the others never baked stay so";
    EXPECT_FALSE(track->EvaluateChannel(0, 0, 10, &value)) << "no key: the row stays empty";
    EXPECT_EQ(track->RowCount(), 7);

    // The fourth sample fills the row's capacity of 4 exactly; the fifth, added below, makes it
    // double to 8.
    CurveSample* added = track->AddBakeSample(3);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->x, 0);
    EXPECT_EQ(track->RowCapacity(3), 4);
    track->AddBakeSample(3);
    EXPECT_EQ(track->RowCapacity(3), 8);
    // The rows go from 0 to 6, and adding a sample does not create a missing one.
    EXPECT_EQ(track->AddBakeSample(7), nullptr) << "no row";
}

// A real track that counts its bakes.
class CountingTrack : public CSequenceRealTrack {
public:
    void BakeChannel(int32_t channel, float length) override {
        // Counts baked channels, not evaluations. The test evaluates channel 0 only, so one rebake
        // adds exactly 1.
        ++bakes;
        CSequenceRealTrack::BakeChannel(channel, length);
    }
    int32_t bakes = 0;
};

TEST_F(ParameterTrack, ACurveChangeRebakesOnceAndNothingElseDoes) {
    CAnimCurve* curve = TabledCurve({{{0, 0}, {1, 1}}});
    auto* key = new CRealTrackKey();
    key->channel = 0;
    key->curveIndex = curve->index;
    auto* track = new CountingTrack();
    track->interpolation = 1;
    Add(track, {0, 10, false}, {key});
    EXPECT_FLOAT_EQ(Value(track, 0, 5), 0.5f);
    Value(track, 0, 5);  // settles the stamps the first bake moved
    // Taken after two evaluations, as the count is only a fair base once the stamps have come to
    // rest.
    const int32_t settled = track->bakes;
    for (int i = 0; i < 3; ++i) {
        new CCurvePoint();  // the counter moves; nothing the track uses changes
        EXPECT_FLOAT_EQ(Value(track, 0, 5), 0.5f);
    }
    EXPECT_EQ(track->bakes, settled) << "no change, no rebake";

    curve->channels[0]->points[1]->value = 3;
    // Writing the field alone does not stamp the point, so the change has to be marked for the
    // track to see it. With the end point at 3, position 5 of 10 gives 1.5.
    curve->channels[0]->points[1]->MarkChanged();
    track->IsChangedSince(0);  // a look at the track's own stamp does not hide the change
    EXPECT_FLOAT_EQ(Value(track, 0, 5), 1.5f);
    EXPECT_EQ(track->bakes, settled + 1);
}

TEST_F(ParameterTrack, SubTypeFollowsTheNameWithoutLetterCase) {
    // The whole name has to match: "positions" gives 0 although it begins with a known name.
    // Several names can share one number, such as "rotation" and "image_angle".
    const std::pair<const char*, int32_t> cases[] = {
        {"position", 14},
        {"POSITION", 14},
        {"Scale", 15},
        {"gain", 5},
        {"rotation", 8},
        {"image_angle", 8},
        {"blend_multiply", 10},
        {"image_blend", 10},
        {"frame_size", 20},
        {"framesize", 20},
        {"character_spacing", 21},
        {"textEffect_glowColour", 28},
        {"TEXTEFFECT_SHADOWCOLOUR", 33},
        {"audioeffect_bus", 34},
        {"audioEffect_tremolo", 45},
        {"positions", 0},
        {"", 0},
    };
    auto* track = new CSequenceRealTrack();
    for (const auto& [name, subType] : cases) {
        track->name = name;
        // Set to -1 before each call, so an expected 0 must come from the call and cannot be left
        // over from the case before.
        track->subType = -1;
        track->SetSubTypeFromName();
        EXPECT_EQ(track->subType, subType) << name;
    }
    // A track may have no name at all, which is treated like an unknown name and gives 0.
    track->name.reset();
    track->SetSubTypeFromName();
    EXPECT_EQ(track->subType, 0);
}

}  // namespace
}  // namespace parameter_track_tests
