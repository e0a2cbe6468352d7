// Track evaluation over hand-made sequences with fixed speeds: the node
// matrices and their chaining into the world transform, held and combined
// parameter values, text origins and effect switches, the instances that
// instance tracks drive with the mirror rule, sprite events of graphic
// tracks, the integral of an image-speed channel, nodes of a paused head,
// nested sequences played backward, and sequences that nest themselves or
// have no length.
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/instance_ids.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/layer.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sequence/track_evaluation.h"
#include "tests/sequence/sprite_definition_test_support.h"
#include "tests/sequence/track_builders.h"

namespace track_evaluation_tests {
namespace {

using namespace seqbuild;

Matrix4 Product(std::initializer_list<Matrix4> factors) {
    Matrix4 m = Matrix_Identity();
    for (const Matrix4& f : factors) Matrix_Product(&m, m, f);
    return m;
}

Matrix4 Rotation(float degrees) {
    Matrix4 r;
    Matrix_BuildRotationZ(&r, degrees);
    return r;
}

void ExpectMatrixNear(const float* actual, const Matrix4& expected) {
    for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], (&expected.m[0][0])[i], 1e-4f) << "element " << i;
}

class TrackEvaluation : public SpriteDefinitionTest {
protected:
    void SetUp() override {
        SpriteDefinitionTest::SetUp();
        SequenceManager_Init();
        SequenceServices services{};
        services.gameSpeed = [] { return 60.0; };
        services.measuredFrameRate = [] { return 60.0; };
        Sequence_SetServices(&services);
        SpriteSequence_ClearMessageEvents();
        Fresh();
    }
    void TearDown() override {
        EXPECT_EQ(Sequence_ActiveCount(), 0) << "every push popped";
        for (CInstance* made : instances_) {
            InstanceIds_Remove(made);
            delete made;
        }
        SpriteSequence_ClearMessageEvents();
        Sequence_SetServices(nullptr);
        SequenceManager::FreeAll();
        // The measured texts made the built-in font.
        GR_Text_Shutdown();
        Font_Init();
        GR_Texture_FreeAll();
        SpriteDefinitionTest::TearDown();
    }

    // A new sequence of 20 frames played once, and its instance.
    void Fresh() {
        sequence_ = Sequence(SEQUENCE_PLAY_ONCE, 20);
        instance_ = SequenceManager::CreateInstance();
        instance_->sequenceIndex = sequence_->index;
    }

    // A sprite of the origin with the frames (no frame sequence).
    static int32_t PlainSprite(int32_t originX, int32_t originY) {
        const int32_t index = Sprite_NewSlot();
        CSprite* sprite = Sprite_Get(index);
        sprite->frameCount = 1;
        sprite->originX = originX;
        sprite->originY = originY;
        return index;
    }

    // An instance the id table finds, freed at the end.
    CInstance* Made() {
        auto* made = new CInstance(0, 0, nextId_++, -1, false);
        InstanceIds_Add(made);
        instances_.push_back(made);
        return made;
    }

    // The evaluation of the sequence's tracks as an update gives it.
    void Evaluate(float head, float previous, Matrix4 root = Matrix_Identity(), float direction = 1) {
        SequencePathPush pushSequence(sequence_);
        SequenceManager::EvaluateTracks(&element_, sequence_, instance_, &instance_->activeTracks, instance_, &root,
                                        nullptr, sequence_->firstTrack, head, previous, direction, false);
    }

    CSequence* sequence_ = nullptr;
    CSequenceInstance* instance_ = nullptr;
    LayerSequenceElement element_;
    std::vector<CInstance*> instances_;
    int32_t nextId_ = 100001;
};

// A graphic track's node: T(-origin) x S x R x T(pos), the origin the
// sprite's unless an origin sub-track gives it; an instance sub-track
// placed by the world transform, node x root, with the parent's origin
// put back unless bit 0 of the graphic track's traits is set.
TEST_F(TrackEvaluation, TheGraphicNodeMatrixAndItsWorldTransform) {
    struct Case {
        const char* what;
        bool originTrack;
        int32_t traits;
        float rotation;
        float originX, originY;
    };
    const Case cases[] = {
        {"the sprite's origin", false, 0, 0, 4, 6},
        {"an origin sub-track's", true, 0, 0, 1, 2},
        {"turned, children not shifted back", false, 1, 30, 4, 6},
    };
    const int32_t sprite = PlainSprite(4, 6);
    const Matrix4 root = Product({Matrix_Scaling(2, 2), Matrix_Translation(100, 50)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        CSequenceGraphicTrack* graphic = Graphic(sprite);
        graphic->traits = c.traits;
        graphic->AddSubTrack(Real(PARAM_POSITION, {{0, {10, 20}}}), true);
        graphic->AddSubTrack(Real(PARAM_SCALE, {{0, {2, 3}}}), true);
        graphic->AddSubTrack(Real(PARAM_ROTATION, {{0, {c.rotation}}}), true);
        if (c.originTrack) graphic->AddSubTrack(Real(PARAM_ORIGIN, {{0, {1, 2}}}), true);
        auto* child = new CSequenceInstanceTrack();
        auto* key = new CInstanceTrackKey();
        Key(child, key, 0, 20);
        child->AddSubTrack(Real(PARAM_POSITION, {{0, {0, 0}}}), true);
        graphic->AddSubTrack(child, true);
        sequence_->AddTrack(graphic, true);
        CInstance* actor = Made();
        instance_->trackInstances.Insert(TrackPath{{sequence_, graphic, child, child->Store()->GetKeyframe(0), key}},
                                         SequenceTrackInstance{key, -1, actor->id, true});

        Evaluate(1, 0, root);
        const TrackEvalNode* node = instance_->activeTracks;
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->values.typeValues.spriteIndex, sprite);
        EXPECT_EQ(node->values.xorigin, c.originX);
        EXPECT_EQ(node->values.yorigin, c.originY);
        const Matrix4 local = Product({Matrix_Translation(-c.originX, -c.originY), Matrix_Scaling(2, 3),
                                       Rotation(c.rotation), Matrix_Translation(10, 20)});
        ExpectMatrixNear(node->values.matrix, local);
        // The child's own transform is the identity, shifted back by the
        // parent's origin unless the traits say otherwise.
        const Matrix4 childLocal = c.traits == 0 ? Matrix_Translation(c.originX, c.originY) : Matrix_Identity();
        const Matrix4 world = Product({childLocal, local, root});
        EXPECT_NEAR(actor->x, world.m[3][0], 1e-3f);
        EXPECT_NEAR(actor->y, world.m[3][1], 1e-3f);
    }
}

// Two colour-multiply sub-tracks: without evaluateOnce the second wins;
// with it the first writes and holds, and at the next re-evaluation both
// are passed over while the bit stays held (unless the owner wrote the
// kind itself).
TEST_F(TrackEvaluation, ColourMultiplySubTracksOverwriteOrHold) {
    struct Case {
        const char* what;
        bool once;
        uint32_t inherited;
        float firstRed, secondRed;  // red after the first and the second re-evaluation
        bool writtenAgain, heldAgain;
    };
    const float half = float(128.0 / 255.0);
    const float quarter = float(64.0 / 255.0);
    const Case cases[] = {
        {"plain", false, 0xFFFFFFFFu, quarter, quarter, true, false},
        {"held", true, 0xFFFFFFFFu, half, half, false, true},
        {"held, owner wrote the kind", true, ~uint32_t(ParameterBit(PARAM_BLEND_MULTIPLY)), half, half, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* graphic = new CSequenceGraphicTrack();
        graphic->AddSubTrack(Colour(PARAM_BLEND_MULTIPLY, 0xFF000080u, c.once), true);
        graphic->AddSubTrack(Colour(PARAM_BLEND_MULTIPLY, 0xFF000040u, c.once), true);
        auto* node = new TrackEvalNode();
        SequenceTrack_EvaluateParameters(graphic, 1, 20, node, c.inherited);
        EXPECT_NEAR(node->values.colormultiply[0], c.firstRed, 1e-6f);
        EXPECT_NE(node->values.writtenChannels & ParameterBit(PARAM_BLEND_MULTIPLY), 0u);
        EXPECT_EQ((node->values.heldChannels & ParameterBit(PARAM_BLEND_MULTIPLY)) != 0,
                  c.once && c.inherited == 0xFFFFFFFFu);
        node->values.colormultiply[0] = 0.75f;  // what a script may have put there
        SequenceTrack_EvaluateParameters(graphic, 2, 20, node, c.inherited);
        EXPECT_EQ((node->values.writtenChannels & ParameterBit(PARAM_BLEND_MULTIPLY)) != 0, c.writtenAgain);
        EXPECT_EQ((node->values.heldChannels & ParameterBit(PARAM_BLEND_MULTIPLY)) != 0,
                  c.heldAgain && c.inherited == 0xFFFFFFFFu);
        EXPECT_NEAR(node->values.colormultiply[0], c.writtenAgain ? c.secondRed : 0.75f, 1e-6f);
    }
}

// A child node takes its parent's colour multiply when it has none, and
// multiplies its own with it.
TEST_F(TrackEvaluation, ColourMultiplyIsInheritedOrCombined) {
    const double h = 128.0 / 255.0;
    struct Case {
        const char* what;
        bool own;
        double expected[4];
    };
    const Case cases[] = {
        {"inherited", false, {h, h, h, 1}},
        {"combined", true, {h * h, h, h, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        auto* group = new CSequenceGroupTrack();
        group->AddSubTrack(Colour(PARAM_BLEND_MULTIPLY, 0xFF808080u), true);
        auto* graphic = new CSequenceGraphicTrack();
        if (c.own) graphic->AddSubTrack(Colour(PARAM_BLEND_MULTIPLY, 0xFFFFFF80u), true);
        group->AddSubTrack(graphic, true);
        sequence_->AddTrack(group, true);
        Evaluate(1, 0);
        const TrackEvalNode* child = instance_->activeTracks->firstChild;
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->parent, instance_->activeTracks);
        EXPECT_NE(child->values.writtenChannels & ParameterBit(PARAM_BLEND_MULTIPLY), 0u);
        for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(child->values.colormultiply[i], c.expected[i], 1e-6) << i;
    }
}

// A real track giving a colour kind its number: a whole number up to 32
// bits names the packed colour it equals; any other leaves the start
// value (white for colour multiply).
TEST_F(TrackEvaluation, AColourFromARealTrackIsTheColourItsNumberNames) {
    struct Case {
        float number;
        float expected[4];
    };
    const Case cases[] = {
        {4278190080.0f, {0, 0, 0, 1}},  // 0xFF000000: opaque black
        {16777215.0f, {1, 1, 1, 0}},    // 0x00FFFFFF: clear white
        {0.5f, {1, 1, 1, 1}},
        {-1.0f, {1, 1, 1, 1}},
        {1e12f, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        auto* graphic = new CSequenceGraphicTrack();
        graphic->AddSubTrack(Real(PARAM_BLEND_MULTIPLY, {{0, {c.number}}}), true);
        auto* node = new TrackEvalNode();
        node->values.colormultiply[0] = 0.25f;
        SequenceTrack_EvaluateParameters(graphic, 1, 20, node, 0xFFFFFFFFu);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(node->values.colormultiply[i], c.expected[i]) << i;
    }
}

// Text tracks: a thickness other than 0 switches the effects on; the
// origin cell offsets come from the frame size when wrapping, else from
// the measured text.
TEST_F(TrackEvaluation, TextOriginsAndEffects) {
    struct Case {
        const char* what;
        int32_t origin;
        bool wrap;
        float thickness;
        bool effects;
    };
    const Case cases[] = {
        {"centre of the frame, thick", 4, true, 2, true},
        {"bottom right of the frame, no thickness", 8, true, 0, false},
        {"centre of the measured text", 4, false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        auto* text = new CSequenceTextTrack();
        auto* key = new CTextTrackKey();
        key->text = std::string("Hello\nworld");
        key->origin = c.origin;
        key->wrap = c.wrap;
        Key(text, key, 0, 20);
        text->AddSubTrack(Real(PARAM_FRAME_SIZE, {{0, {60, 30}}}), true);
        text->AddSubTrack(Real(PARAM_TEXT_THICKNESS, {{0, {c.thickness}}}), true);
        sequence_->AddTrack(text, true);
        Evaluate(1, 0);
        const TrackEvalNode* node = instance_->activeTracks;
        float width = 60;
        float height = 30;
        if (!c.wrap) GR_Text_MeasureWithFont("Hello\nworld", -1, 0, 0, 0, &width, &height);
        EXPECT_FLOAT_EQ(node->values.xorigin, float(c.origin % 3) * width * 0.5f);
        EXPECT_FLOAT_EQ(node->values.yorigin, float(c.origin / 3) * height * 0.5f);
        EXPECT_EQ(node->textEffects->thickness, c.thickness);
        EXPECT_EQ(node->textEffects->effectsEnabled, c.effects);
    }
}

// An instance track of keyframes at 0 and 10, each 10 long: each key has
// its own instance, visible and placed only while its keyframe is active.
TEST_F(TrackEvaluation, AnInstanceTrackShowsAndPlacesTheActiveKeysInstance) {
    auto* track = new CSequenceInstanceTrack();
    auto* first = new CInstanceTrackKey();
    auto* second = new CInstanceTrackKey();
    Key(track, first, 0, 10);
    Key(track, second, 10, 10);
    track->AddSubTrack(Real(PARAM_POSITION, {{0, {3, 4}}}), true);
    sequence_->AddTrack(track, true);
    CInstance* made[2] = {Made(), Made()};
    CTrackKeyBase* keys[2] = {first, second};
    for (int32_t i = 0; i < 2; ++i) {
        made[i]->instanceFlags |= INSTANCE_FLAG_VISIBLE;
        instance_->trackInstances.Insert(TrackPath{{sequence_, track, track->Store()->GetKeyframe(i), keys[i]}},
                                         SequenceTrackInstance{nullptr, -1, made[i]->id, true});
    }
    const Matrix4 root = Matrix_Translation(100, 50);
    struct Case {
        float head;
        int32_t shown;
    };
    for (const Case c : {Case{5, 0}, Case{15, 1}}) {
        SCOPED_TRACE(c.head);
        Evaluate(c.head, c.head - 1, root);
        EXPECT_EQ(instance_->activeTracks->values.typeValues.instanceID, made[c.shown]->id);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ((made[i]->instanceFlags & INSTANCE_FLAG_VISIBLE) != 0, i == c.shown) << i;
            EXPECT_NE(made[i]->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE, 0u) << "attached whether shown or not";
            EXPECT_EQ(made[i]->owningSequence, instance_);
        }
        EXPECT_EQ(made[c.shown]->x, 103.0f);
        EXPECT_EQ(made[c.shown]->y, 54.0f);
        made[c.shown]->SetPosition(0, 0);
    }
    EXPECT_EQ(made[0]->x, 0.0f) << "the hidden instance is left where it was";
}

// The world transform taken apart for an instance: a mirrored transform
// turns half round with x flipped, unless its angle is the node's own,
// when y is the flipped axis.
TEST_F(TrackEvaluation, AMirroredTransformIsDecomposedByTheMirrorRule) {
    struct Case {
        const char* what;
        float rotation;
        float rootXScale, rootYScale;
        float angle, xscale, yscale;
    };
    const Case cases[] = {
        {"not mirrored", 30, 1, 1, 30, 1, 1},
        {"x mirrored", 0, -1, 1, -360, -1, 1},
        {"y mirrored", 0, 1, -1, 0, 1, -1},
        {"x mirrored, the node's angle", 90, -1, 1, 90, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        auto* track = new CSequenceInstanceTrack();
        auto* key = new CInstanceTrackKey();
        Key(track, key, 0, 20);
        track->AddSubTrack(Real(PARAM_ROTATION, {{0, {c.rotation}}}), true);
        track->AddSubTrack(Real(PARAM_SCALE, {{0, {1, 1}}}), true);
        sequence_->AddTrack(track, true);
        CInstance* actor = Made();
        instance_->trackInstances.Insert(TrackPath{{sequence_, track, track->Store()->GetKeyframe(0), key}},
                                         SequenceTrackInstance{key, -1, actor->id, true});
        Evaluate(1, 0, Matrix_Scaling(c.rootXScale, c.rootYScale));
        EXPECT_NEAR(actor->imageAngle, c.angle, 1e-3f);
        EXPECT_NEAR(actor->imageXScale, c.xscale, 1e-5f);
        EXPECT_NEAR(actor->imageYScale, c.yscale, 1e-5f);
    }
}

// The colour and alpha an instance takes: the node's colour multiply times
// the element's blend colour, the element's alpha times the node's.
TEST_F(TrackEvaluation, AnInstanceTakesTheNodesColourTimesTheElements) {
    auto* track = new CSequenceInstanceTrack();
    auto* key = new CInstanceTrackKey();
    Key(track, key, 0, 20);
    track->AddSubTrack(Colour(PARAM_BLEND_MULTIPLY, 0x80FF8040u), true);
    sequence_->AddTrack(track, true);
    CInstance* actor = Made();
    instance_->trackInstances.Insert(TrackPath{{sequence_, track, track->Store()->GetKeyframe(0), key}},
                                     SequenceTrackInstance{key, -1, actor->id, true});
    element_.blend = 0x80FFFF;  // halves blue
    element_.alpha = 0.5f;
    Evaluate(1, 0);
    auto byte = [](double component) { return uint32_t(int64_t(float(component) * 255.0f)) & 255u; };
    const double r = 64.0 / 255.0, g = 128.0 / 255.0, b = float(255.0 / 255.0) * float(128.0 / 255.0);
    EXPECT_EQ(actor->imageBlend, (byte(b) << 16) | (byte(g) << 8) | byte(r));
    EXPECT_NEAR(actor->imageAlpha, 0.5 * 128.0 / 255.0, 1e-6);
    EXPECT_EQ(actor->instanceFlags & INSTANCE_FLAG_SIMPLE_DRAW, 0u);
}

// The integral of a real track's baked channel.
TEST_F(TrackEvaluation, IntegrateChannelStepwiseAndLinear) {
    struct Case {
        const char* what;
        CSequenceRealTrack* track;
        float from, to;
        float expected;
    };
    const Case cases[] = {
        {"stepwise (0, 2) (20, 2), 10 to 15", Real(PARAM_IMAGE_SPEED, {{0, {2}}}), 10, 15, 10},
        {"linear (0, 0) (10, 10), 0 to 10", Real(PARAM_IMAGE_SPEED, {{0, {0}}, {10, {10}}}, 1), 0, 10, 50},
        {"an empty range", Real(PARAM_IMAGE_SPEED, {{0, {0}}, {10, {10}}}, 1), 10, 5, 0},
        {"wholly past the last sample", Real(PARAM_IMAGE_SPEED, {{0, {0}}, {10, {2}}}), 25, 30, 10},
    };
    // The first track bakes one 20-frame constant: (0, 2) and (20, 2).
    static_cast<KeyFrameStoreBase*>(cases[0].track->GetKeyframeStore())->GetKeyframe(0)->length = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float out = -7;
        ASSERT_TRUE(c.track->IntegrateChannel(0, c.from, c.to, 40, &out));
        EXPECT_FLOAT_EQ(out, c.expected);
    }
    auto* empty = new CSequenceRealTrack();
    float untouched = -7;
    EXPECT_FALSE(empty->IntegrateChannel(0, 0, 10, 40, &untouched));
    EXPECT_EQ(untouched, -7.0f);
}

// Sprite events of a graphic track's sprite: a sprite of one frame gives
// none; one of four frames gives the message its frame sequence passes.
TEST_F(TrackEvaluation, AOneFrameSpriteGivesNoSpriteEvents) {
    const int32_t one = ReadSprites(R"({"one": {"width": 2, "height": 2, "frame_speed": 30, "frames": [{}],
        "messages": [{"frame": 0, "message": "zero"}]}})")[0];
    const int32_t four = ReadSprites(R"({"four": {"width": 2, "height": 2, "frame_speed": 30,
        "frames": [{}, {}, {}, {}], "messages": [{"frame": 1, "message": "one"}]}})")[0];
    struct Case {
        int32_t sprite;
        int32_t events;
    };
    for (const Case c : {Case{one, 0}, Case{four, 1}}) {
        SCOPED_TRACE(c.sprite);
        Fresh();
        sequence_->AddTrack(Graphic(c.sprite), true);
        Evaluate(0.5f, 0);
        Evaluate(1.5f, 0.5f);
        EXPECT_EQ(SpriteSequence_PendingMessageEventCount(), c.events);
    }
}

// A paused head visits its nodes without re-evaluating them: the origins
// the pre-steps give are added once, not every visit.
TEST_F(TrackEvaluation, APausedNodeDoesNotDrift) {
    CSequence* nested = Sequence(SEQUENCE_LOOP, 10);
    nested->xorigin = 3;
    nested->yorigin = 5;
    auto* nesting = new CSequenceSequenceTrack();
    auto* nestedKey = new CSequenceTrackKey();
    nestedKey->sequence = nested->index;
    Key(nesting, nestedKey, 0, 20);
    auto* text = new CSequenceTextTrack();
    auto* textKey = new CTextTrackKey();
    textKey->origin = 4;
    textKey->wrap = true;
    Key(text, textKey, 0, 20);
    text->AddSubTrack(Real(PARAM_FRAME_SIZE, {{0, {60, 30}}}), true);
    sequence_->AddTrack(Graphic(PlainSprite(4, 6)), true);
    sequence_->AddTrack(nesting, true);
    sequence_->AddTrack(text, true);
    for (int32_t visit = 0; visit < 5; ++visit) Evaluate(2, visit == 0 ? 1 : 2);
    const TrackEvalNode* graphicNode = instance_->activeTracks;
    const TrackEvalNode* nestingNode = graphicNode->nextSibling;
    const TrackEvalNode* textNode = nestingNode->nextSibling;
    EXPECT_EQ(graphicNode->values.xorigin, 4.0f);
    EXPECT_EQ(graphicNode->values.yorigin, 6.0f);
    EXPECT_EQ(nestingNode->values.xorigin, 3.0f);
    EXPECT_EQ(nestingNode->values.yorigin, 5.0f);
    EXPECT_EQ(nestingNode->values.typeValues.sequence.object, nested) << "kept on every visit";
    EXPECT_EQ(textNode->values.xorigin, 30.0f);
    EXPECT_EQ(textNode->values.yorigin, 15.0f);
    ExpectMatrixNear(graphicNode->values.matrix, Matrix_Translation(-4, -6));
}

// A head moving backward over two keyframes of a sequence track in one
// step evaluates the sequence keyed where it stops, at its local head.
TEST_F(TrackEvaluation, ABackwardHeadPlaysANestedSequence) {
    CSequence* nested = Sequence(SEQUENCE_PLAY_ONCE, 5);
    nested->AddTrack(new CSequenceGroupTrack(), true);
    auto* nesting = new CSequenceSequenceTrack();
    for (float at : {0.0f, 5.0f}) {
        auto* key = new CSequenceTrackKey();
        key->sequence = nested->index;
        Key(nesting, key, at, 5);
    }
    sequence_->AddTrack(nesting, true);
    Evaluate(2.5f, 8, Matrix_Identity(), -1);
    const TrackEvalNode* node = instance_->activeTracks;
    EXPECT_EQ(node->values.typeValues.sequence.object, nested);
    EXPECT_EQ(node->values.typeValues.sequence.id, nested->index);
    ASSERT_NE(node->firstChild, nullptr) << "the nested sequence's track has its node";
    EXPECT_EQ(node->firstChild->values.lastHead, 2.5f);
}

// A sequence that keys itself, or a cycle of two, is evaluated once on the
// path; a nested sequence and a frame sequence of no length leave their
// times as they are.
TEST_F(TrackEvaluation, SelfNestingAndZeroLengthSequencesEvaluateWithoutFault) {
    CSequence* other = Sequence(SEQUENCE_PING_PONG, 0);
    auto nestingOf = [](const CSequence* keyed) {
        auto* track = new CSequenceSequenceTrack();
        auto* key = new CSequenceTrackKey();
        key->sequence = keyed->index;
        Key(track, key, 0, 20);
        return track;
    };
    sequence_->loopmode = SEQUENCE_PING_PONG;
    sequence_->AddTrack(nestingOf(sequence_), true);
    sequence_->AddTrack(nestingOf(other), true);
    other->AddTrack(nestingOf(sequence_), true);
    other->AddTrack(new CSequenceGroupTrack(), true);
    const int32_t sprite = ReadSprites(R"({"two": {"width": 2, "height": 2, "frame_speed": 30,
        "frames": [{}, {}], "messages": [{"frame": 1, "message": "one"}]}})")[0];
    auto* frames = static_cast<CSequence*>(Sprite_Get(sprite)->frameSequence);
    frames->length = 0;
    frames->loopmode = SEQUENCE_PING_PONG;
    sequence_->AddTrack(Graphic(sprite), true);
    Evaluate(1, 0);
    Evaluate(2, 1);
    const TrackEvalNode* self = instance_->activeTracks;
    EXPECT_EQ(self->firstChild, nullptr) << "not entered again";
    const TrackEvalNode* cycle = self->nextSibling;
    EXPECT_EQ(cycle->values.typeValues.sequence.object, other);
    ASSERT_NE(cycle->firstChild, nullptr);
    EXPECT_EQ(cycle->firstChild->firstChild, nullptr) << "the cycle stops where it comes back";
    ASSERT_NE(cycle->firstChild->nextSibling, nullptr);
    EXPECT_EQ(cycle->firstChild->nextSibling->values.lastHead, 2.0f) << "no length: the head as it is";
}

// Twenty levels that each key the next twice would evaluate 2^20 paths a
// step: the evaluation stops at its budget of tracks, says so once for the
// instance, and every push is popped.
TEST_F(TrackEvaluation, SequencesThatMultiplyTheirPathsStopAtTheBudget) {
    std::string console;
    static std::string* s_console = nullptr;
    s_console = &console;
    Core_SetPrintHooks([](const char* text) { *s_console += text; }, nullptr);
    std::vector<CSequence*> levels{sequence_};
    for (int32_t i = 0; i < 20; ++i) levels.push_back(Sequence(SEQUENCE_LOOP, 20));
    for (size_t i = 0; i + 1 < levels.size(); ++i) {
        for (int32_t twice = 0; twice < 2; ++twice) {
            auto* track = new CSequenceSequenceTrack();
            auto* key = new CSequenceTrackKey();
            key->sequence = levels[i + 1]->index;
            Key(track, key, 0, 20);
            levels[i]->AddTrack(track, true);
        }
    }
    Evaluate(1, 0);
    Evaluate(2, 1);
    Core_SetPrintHooks(nullptr, nullptr);
    EXPECT_EQ(console, "Sequence evaluation stopped after 65536 tracks and keys: its sequences nest too many paths\n");
    EXPECT_TRUE(instance_->evaluationStopReported);
}

}  // namespace
}  // namespace track_evaluation_tests
