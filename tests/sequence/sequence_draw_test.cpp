// Sequence elements drawn on the null device, read from the vertices it
// recorded and the world matrix each draw ran with: the element's placement
// and the sequence's origin, invisible tracks passed over with their nodes,
// the frames graphic tracks pick (one frame, a script's image index, the
// sequence's time), nested sequences at their local heads, text tracks with
// their node's spacings, and the evaluation stack, world matrix and render
// states as they were before.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/texture_table.h"
#include "runner/object/object_type.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence_draw.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sequence/track_evaluation.h"
#include "runner/sprite/sprite.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/sequence/track_builders.h"

namespace sequence_draw_tests {
namespace {

using namespace seqbuild;

// Width and height of one frame in pixels, and the unit in which the texture page is laid out.
constexpr float kFrameSize = 16;

// The null device's fixture, run inside the sequence fixture.
class DeviceHost : public NullDeviceTest {
public:
    // SetUp and TearDown are protected in the fixture; these let another fixture run them on a
    // member object.
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    // The test framework declares this pure virtual, so it needs a body before the class can be a
    // plain member.
    void TestBody() override {}
    using NullDeviceTest::device;
};

// A drawn vertex where it lands: its position through the draw's world
// matrix (view and projection are the identity), and its texture u.
struct Landed {
    // The u is passed through unchanged, as it tells which frame of the page was drawn.
    float x, y, u;
};

// Each test builds a sequence, puts it on the layer with Element, draws it with DrawAt and checks
// the vertices that come back. The room, layer and texture page are shared by everything a test
// builds.
class SequenceDraw : public SequenceManagerTest {
protected:
    void SetUp() override {
        SequenceManagerTest::SetUp();
        host_.Up();
        // Culling is off so that a sprite's absence from the record means that the sequence did
        // not draw it.
        Sprite_SetCulling(false);
        SequenceServices services{};
        // Both rates are fixed at 30, so the frame a sprite shows depends only on the speeds and
        // heads that a test sets.
        services.gameSpeed = [] { return 30.0; };
        services.measuredFrameRate = [] { return 30.0; };
        Sequence_SetServices(&services);
        LayerPools_Init();
        room_ = new CRoom();
        Room_Current = room_;
        layer_ = room_->CreateLayer(0, "Sequences", LAYER_CLASS_ROOM);
        // The page holds 64 frames side by side: 1024 x 16 pixels of 4 bytes, 65536 bytes in all,
        // every one 255. The frames look alike, so tests tell them apart by u and not by colour.
        const std::vector<uint8_t> pixels(size_t(kFrameSize * 64 * kFrameSize) * 4, 255);
        page_ = GR_Texture_Create(int32_t(kFrameSize * 64), int32_t(kFrameSize), pixels.data(), pixels.size(),
                                  TEXFMT_RGBA8, 0);
    }
    void TearDown() override {
        // Checked here so that each test also proves its drawing left nothing on the evaluation
        // stack or the clip mask depth.
        EXPECT_EQ(Sequence_ActiveCount(), 0) << "every push popped";
        EXPECT_EQ(Sequence_ClipMaskDepth(), 0);
        // The layers are emptied while the room is still the current one, and the pointer is
        // cleared before the room is deleted, so it never points at a freed room.
        room_->ClearLayers();
        Room_Current = nullptr;
        delete room_;
        Sequence_SetServices(nullptr);
        SequenceManager::FreeAll();
        GR_Text_Shutdown();
        // The text shutdown is followed by a fresh font table, so the next test does not start
        // without one.
        Font_Init();
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        // Culling is switched off in SetUp for this fixture only, so it is put back for whatever
        // runs next.
        Sprite_SetCulling(true);
        host_.Down();
        SequenceManagerTest::TearDown();
    }

    // A sprite of frames 16 x 16 pixels, frame f at u = f / 64, played at a
    // speed per game frame.
    int32_t Sprite(int32_t frames, float speed = 1) {
        // With speed 0 the sprite stays on one frame; a negative speed plays it backwards.
        const int32_t index = Sprite_NewSlot();
        CSprite* sprite = Sprite_Get(index);
        sprite->frameCount = frames;
        sprite->width = sprite->height = int32_t(kFrameSize);
        sprite->cullRadius = int32_t(kFrameSize);
        sprite->playbackSpeed = speed;
        sprite->playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
        for (int32_t f = 0; f < frames; ++f) {
            // Frame f starts at pixel 16 f of a page 1024 wide, which is where u = f / 64 comes
            // from. Frame 38 starts at 608, and 608 / 1024 is 0.59375. A sprite can have at most
            // 64 frames before it runs off the page.
            const auto x = int16_t(f * int32_t(kFrameSize));
            sprite->frames.push_back(TexturePage_New({x, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page_)}));
        }
        return index;
    }

    // An instantiated element playing the sequence at (x, y).
    LayerSequenceElement* Element(const CSequence* sequence, float x = 0, float y = 0) {
        // The caller gets a pointer to an element that the room's layer holds; tests do not free
        // it, TearDown clears the layers.
        auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        element->sequence = sequence->index;
        element->x = x;
        element->y = y;
        room_->AddElement(layer_, element, false);
        // The instance is made by hand and tied to the element by id. The instantiated flag goes
        // with it, as the room's own instantiation is not used here.
        CSequenceInstance* instance = SequenceManager::CreateInstance();
        instance->sequenceIndex = sequence->index;
        element->sequenceInstanceId = instance->id;
        element->instantiated = true;
        room_->AddSequenceElementId(element->id);
        return element;
    }

    // Draws the element at a head (re-evaluated there first) and answers
    // where its vertices landed.
    std::vector<Landed> DrawAt(LayerSequenceElement* element, float head) {
        CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId);
        // Both heads get the same value, so the draw sees a sequence standing still at that frame
        // with nothing crossed on the way.
        instance->headPosition = instance->previousHead = head;
        element->changeMask = 1;
        // Large enough to hold everything the tests place, including a track that would wrongly
        // land at x = 1000.
        const GR_CullRect cull{-10000, -10000, 10000, 10000};
        Matrix4 before;
        GR_GetMatrix(MATRIX_WORLD, &before);
        Layer_DrawSequence(cull, layer_, element);
        Matrix4 after;
        GR_GetMatrix(MATRIX_WORLD, &after);
        // A bytewise comparison: the matrix has to be restored exactly, not merely recomputed to
        // something close.
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "the world matrix is back";
        return Taken();
    }

    // Empties the device's record as well as reading it, so each call answers only for what was
    // drawn since the last one.
    std::vector<Landed> Taken() {
        // Vertices can still be waiting in a batch; without the flush the last draws would be
        // missing from the record.
        GR_FlushVerts();
        std::vector<Landed> out;
        for (const NullGfxDraw& d : host_.device->Draws()) {
            Matrix4 wvp;
            // Reads the third 64-byte matrix of the first vertex constant buffer, which starts at
            // byte 128. The copy avoids reading floats through a byte pointer.
            std::memcpy(&wvp, d.vsConstants[0].data() + 128, sizeof wvp);
            const size_t stride = d.stride;
            // The stride test comes first, since a stride of 0 would never advance the loop.
            for (size_t at = 0; stride != 0 && at + stride <= d.vertices.size(); at += stride) {
                // Vertices of another size are left out, so a draw in another format adds nothing
                // to the answer.
                if (stride != sizeof(VertexTexColourPos)) continue;
                VertexTexColourPos v;
                std::memcpy(&v, d.vertices.data() + at, sizeof v);
                // The position is a row vector with z = 0 and w = 1, so the third row of the
                // matrix drops out and the fourth is added as the translation.
                out.push_back({v.x * wvp.m[0][0] + v.y * wvp.m[1][0] + wvp.m[3][0],
                               v.x * wvp.m[0][1] + v.y * wvp.m[1][1] + wvp.m[3][1], v.u});
            }
        }
        host_.device->ClearRecord();
        return out;
    }

    // The frame a drawn quad shows, by its smallest u; -1 for none.
    static int32_t FrameOf(const std::vector<Landed>& v) {
        // A quad of frame f spans u from f / 64 to (f + 1) / 64, so the smallest u names the
        // frame. Rounding absorbs small float errors: 0.59375 x 64 gives 38.
        if (v.empty()) return -1;
        float u = v[0].u;
        for (const Landed& l : v) u = std::min(u, l.u);
        return int32_t(std::lround(u * 64));
    }
    static float MinX(const std::vector<Landed>& v) {
        // at() throws on an empty list, so a draw that recorded nothing fails the test instead of
        // reading out of range.
        float x = v.at(0).x;
        for (const Landed& l : v) x = std::min(x, l.x);
        return x;
    }
    static float MinY(const std::vector<Landed>& v) {
        float y = v.at(0).y;
        for (const Landed& l : v) y = std::min(y, l.y);
        return y;
    }

    DeviceHost host_;
    CRoom* room_ = nullptr;
    RoomLayer* layer_ = nullptr;
    int32_t page_ = -1;
};

TEST_F(SequenceDraw, TheOriginLandsOnTheElementsPosition) {
    CSequence* sequence = Sequence(SEQUENCE_PLAY_ONCE, 20);
    // The origin is the sprite's bottom right corner, so the element's position should be the
    // quad's far corner.
    sequence->xorigin = sequence->yorigin = 16;
    sequence->AddTrack(Graphic(Sprite(1)), true);
    // The sprite covers (0, 0) to (16, 16) of the sequence's space.
    const std::vector<Landed> placed = DrawAt(Element(sequence, 100, 50), 0);
    // One quad is two triangles, six vertices.
    ASSERT_EQ(placed.size(), 6u);
    // The smallest x is 100 - 16 = 84, and adding the frame size gives back the element's 100. The
    // y works the same way with 50 and 34.
    EXPECT_FLOAT_EQ(MinX(placed) + kFrameSize, 100);
    EXPECT_FLOAT_EQ(MinY(placed) + kFrameSize, 50);
    // At (0, 0) only the origin moves it.
    const std::vector<Landed> still = DrawAt(Element(sequence), 0);
    EXPECT_FLOAT_EQ(MinX(still), -16);
    EXPECT_FLOAT_EQ(MinY(still), -16);
    // Scale and angle turn it about the element's position.
    LayerSequenceElement* turned = Element(sequence, 100, 50);
    turned->xscale = turned->yscale = 2;
    turned->angle = 90;
    const std::vector<Landed> t = DrawAt(turned, 0);
    // About the origin the quad spans -16 to 0 on both axes, and -32 to 0 once doubled. The
    // quarter turn leaves x in -32 to 0 and moves y to 0 to 32, so the corner is at (68, 50). The
    // cosine of 90 degrees is not exactly 0 in floats, hence the tolerance.
    EXPECT_NEAR(MinX(t), 100 - 32, 1e-3);
    EXPECT_NEAR(MinY(t), 50, 1e-3);
}

TEST_F(SequenceDraw, AnInvisibleTrackIsPassedOverWithItsNodeAndSubTracks) {
    CSequence* sequence = Sequence(SEQUENCE_PLAY_ONCE, 20);
    const int32_t sprite = Sprite(4, 0);
    CSequenceGraphicTrack* first = Graphic(sprite);
    CSequenceGraphicTrack* hidden = Graphic(sprite);
    // The offset of 1000 gives the hidden track's node away: if the last track were paired with
    // it, its quad would land there and not at 40.
    hidden->AddSubTrack(Real(PARAM_POSITION, {{0, {1000, 0}}}), true);
    hidden->AddSubTrack(Graphic(sprite), true);
    hidden->SetTag(std::make_unique<TagInvisible>());
    CSequenceGraphicTrack* last = Graphic(sprite);
    last->AddSubTrack(Real(PARAM_POSITION, {{0, {40, 0}}}), true);
    for (CSequenceGraphicTrack* track : {first, hidden, last}) sequence->AddTrack(track, true);
    const std::vector<Landed> drawn = DrawAt(Element(sequence), 0);
    // Only the first and last tracks count, six vertices each. The hidden track and its graphic
    // sub-track would add six apiece.
    ASSERT_EQ(drawn.size(), 12u) << "two quads";
    // Draw order follows track order, so the first six vertices belong to the first track.
    EXPECT_FLOAT_EQ(MinX({drawn.begin(), drawn.begin() + 6}), 0);
    EXPECT_FLOAT_EQ(MinX({drawn.begin() + 6, drawn.end()}), 40) << "the last track meets its own node";
}

TEST_F(SequenceDraw, GraphicTracksPickTheirFrame) {
    struct Case {
        const char* name;
        int32_t frames;
        float speed;     // sprite frames per sequence frame
        float head;
        // Kept apart from the index value, because a given index of 0 is not the same as none.
        bool indexGiven;
        float index;     // a script's image index
        int32_t frame;
    } cases[] = {
        {"one frame", 1, 1, 3.7f, false, 0, 0},
        {"one frame, an index given", 1, 1, 0, true, 2, 0},
        {"index 7.9 of four", 4, 1, 0, true, 7.9f, 3},
        {"index -2 of four", 4, 1, 0, true, -2, 0},
        {"position -1", 4, -1, 1, false, 0, 3},
        {"position -4", 4, -1, 4, false, 0, 0},
        {"position 5.5", 4, 1, 5.5f, false, 0, 1},
    };
    // The position is head times speed, as the sequence runs at the same 30 as the game. Head 1 at
    // speed -1 gives -1, which wraps to frame 3 of four; -4 wraps to 0; 5.5 drops to 5 and wraps
    // to 1. A given index of 7.9 shows frame 3, and -2 shows frame 0, where wrapping would have
    // given 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequence* sequence = Sequence(SEQUENCE_PLAY_ONCE, 20, 30);
        CSequenceGraphicTrack* track = Graphic(Sprite(c.frames, c.speed));
        if (c.indexGiven) track->AddSubTrack(Real(PARAM_IMAGE_INDEX, {{0, {c.index}}}), true);
        sequence->AddTrack(track, true);
        EXPECT_EQ(FrameOf(DrawAt(Element(sequence), c.head)), c.frame);
    }
}

TEST_F(SequenceDraw, ANestedSequenceDrawsInsideItsSpanAtItsLocalHead) {
    // The child plays twice as fast; its sprite shows frame n at local head n.
    CSequence* child = Sequence(SEQUENCE_PLAY_ONCE, 100, 60);
    // The sprite has 64 frames so that the highest local head tested, 38, is reached without
    // wrapping and the frame number can be read as the head.
    child->AddTrack(Graphic(Sprite(64, 1), 100), true);
    CSequence* parent = Sequence(SEQUENCE_PLAY_ONCE, 60, 30);
    auto* nest = new CSequenceSequenceTrack();
    auto* key = new CSequenceTrackKey();
    key->sequence = child->index;
    // The key starts at 10 and lasts 20 frames, so head 35 lies beyond its end at 30.
    Key(nest, key, 10, 20);
    parent->AddTrack(nest, true);
    LayerSequenceElement* element = Element(parent);
    EXPECT_TRUE(DrawAt(element, 35).empty()) << "past the span";
    EXPECT_EQ(FrameOf(DrawAt(element, 29.5f)), 38) << "(min(29.5, 29) - 10) x 2";
    // (12.25 - 10) x 2 is 4.5, which shows frame 4. The head also goes back between these draws,
    // so each one depends on its own evaluation.
    EXPECT_EQ(FrameOf(DrawAt(element, 12.25f)), 4);
}

TEST_F(SequenceDraw, AnInstanceTrackDrawsOnlyTheInstancesTheSequenceDraws) {
    CSequence* sequence = Sequence(SEQUENCE_PLAY_ONCE, 20);
    auto* track = new CSequenceInstanceTrack();
    auto* key = new CInstanceTrackKey();
    key->objectIndex = 0;
    Key(track, key, 0, 20);
    sequence->AddTrack(track, true);
    LayerSequenceElement* element = Element(sequence, 100, 50);
    CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId);
    // The instances are marked as made already, because the test enters its own one in
    // trackInstances below.
    instance->tracksInstantiated = true;
    // Lives on the test's stack, so the instance that points to it is deleted at the end of the
    // body and not left to TearDown.
    ObjectType type;
    auto* driven = new CInstance(0, 0, 100001, -1, false);
    InstanceIds_Add(driven);
    driven->objectType = &type;
    driven->spriteIndex = Sprite(1);
    driven->x = 5;
    driven->y = 7;
    // The path runs from the sequence through the track and its keyframe down to the key; the
    // entry ties that key to the driven instance by id.
    instance->trackInstances.Insert(TrackPath{{sequence, track, track->Store()->GetKeyframe(0), key}},
                                    SequenceTrackInstance{key, -1, driven->id, false});
    struct Case {
        bool drawnBySequence;
        size_t vertices;
    } cases[] = {{true, 6}, {false, 0}, {true, 6}};
    // The flag is turned off and on again on the same element, which shows that it is read at each
    // draw and not remembered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawnBySequence);
        if (c.drawnBySequence) {
            driven->instanceFlags |= INSTANCE_FLAG_SEQUENCE_DRAWN;
        } else {
            driven->instanceFlags &= ~INSTANCE_FLAG_SEQUENCE_DRAWN;
        }
        const std::vector<Landed> drawn = DrawAt(element, 0);
        ASSERT_EQ(drawn.size(), c.vertices);
        // Without vertices there is no corner to check, and MinX would throw.
        if (!drawn.empty()) {
            // At its own place: the element's placement is not applied.
            EXPECT_FLOAT_EQ(MinX(drawn), 5);
            EXPECT_FLOAT_EQ(MinY(drawn), 7);
        }
    }
    // The sequence instance goes first, while the id it holds can still be looked up; the driven
    // instance then leaves the id table before it is deleted.
    SequenceManager::DestroyInstance(instance);
    InstanceIds_Remove(driven);
    delete driven;
}

TEST_F(SequenceDraw, ATextTrackDrawsItsKeysTextWithTheNodesSpacing) {
    auto textSequence = [&](float spacing) {
        CSequence* sequence = Sequence(SEQUENCE_PLAY_ONCE, 20);
        auto* track = new CSequenceTextTrack();
        auto* key = new CTextTrackKey();
        key->text = "II";
        Key(track, key, 0, 20);
        // With spacing 0 no sub-track is added at all, so the plain text shows the node's default
        // spacing.
        if (spacing != 0) track->AddSubTrack(Real(PARAM_CHARACTER_SPACING, {{0, {spacing}}}), true);
        sequence->AddTrack(track, true);
        return sequence;
    };
    const std::vector<Landed> plain = DrawAt(Element(textSequence(0)), 0);
    const std::vector<Landed> spaced = DrawAt(Element(textSequence(10)), 0);
    ASSERT_EQ(plain.size(), 12u) << "two glyphs";
    ASSERT_EQ(spaced.size(), plain.size());
    // The first glyph must not move: spacing comes after a character, not before it.
    EXPECT_FLOAT_EQ(MinX(spaced), MinX(plain));
    // Vertices 6 to 11 are the second glyph, which moves by exactly the one gap of 10 before it.
    EXPECT_FLOAT_EQ(MinX({spaced.begin() + 6, spaced.end()}) - MinX({plain.begin() + 6, plain.end()}), 10);
}

TEST_F(SequenceDraw, AClipMaskLeavesTheRenderStatesAsTheyWere) {
    CSequence* sequence = Sequence(SEQUENCE_PLAY_ONCE, 20);
    const int32_t sprite = Sprite(1);
    auto* clip = new CSequenceClipMaskTrack();
    auto* mask = new CSequenceClipMask_MaskTrack();
    // Mask and subject use the same sprite at the same place, so the subject is covered
    // completely.
    mask->AddSubTrack(Graphic(sprite), true);
    auto* subject = new CSequenceClipMask_SubjectTrack();
    subject->AddSubTrack(Graphic(sprite), true);
    clip->AddSubTrack(mask, true);
    clip->AddSubTrack(subject, true);
    sequence->AddTrack(clip, true);
    sequence->AddTrack(Graphic(sprite), true);
    const int kStates[] = {RS_COLORWRITEENABLE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHATESTREF,
                           RS_ALPHATESTFUNC,    RS_STENCILENABLE, RS_STENCILFUNC,    RS_STENCILREF,
                           RS_STENCILPASS};
    std::vector<uint32_t> before;
    // Read before anything is drawn, as the values to compare with afterwards.
    for (int state : kStates) before.push_back(RenderStateManager::GetRenderState(state));
    const int depth = RenderStateManager::StackDepth();
    LayerSequenceElement* element = Element(sequence);
    DrawAt(element, 0);
    for (size_t i = 0; i < std::size(kStates); ++i) {
        EXPECT_EQ(RenderStateManager::GetRenderState(kStates[i]), before[i]) << "state " << kStates[i];
    }
    EXPECT_EQ(RenderStateManager::StackDepth(), depth);
    // Mask, subject, unmask and the sprite after the mask: the stencil
    // passes in order, the last draw with the stencil off.
    CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId);
    // Drawn a second time without DrawAt, which clears the record and returns only vertices; the
    // stencil settings have to be read from the draws themselves.
    instance->headPosition = instance->previousHead = 0;
    element->changeMask = 1;
    Layer_DrawSequence(GR_CullRect{-1000, -1000, 1000, 1000}, layer_, element);
    GR_FlushVerts();
    // A reference into the device's record, so it is used up before ClearRecord below.
    const std::vector<NullGfxDraw>& draws = host_.device->Draws();
    ASSERT_EQ(draws.size(), 4u);
    // The mask raises the stencil from 0 to 1 where it covers. The subject draws where it equals 1
    // and keeps it. The mask drawn again lowers it from 1 to 0, so the stencil ends as it began.
    struct Pass {
        GfxStencilOp op;
        uint32_t ref;
    } passes[] = {{GfxStencilOp::Incr, 0}, {GfxStencilOp::Keep, 1}, {GfxStencilOp::Decr, 1}};
    for (size_t i = 0; i < std::size(passes); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(draws[i].depthStencil.stencilEnable);
        EXPECT_EQ(draws[i].depthStencil.frontFace.stencilPassOp, passes[i].op);
        EXPECT_EQ(draws[i].depthStencil.frontFace.stencilFunc, GfxComparison::Equal);
        EXPECT_EQ(draws[i].stencilRef, passes[i].ref);
    }
    EXPECT_FALSE(draws[3].depthStencil.stencilEnable);
    host_.device->ClearRecord();
}

// A clip mask inside another's subject: it counts the stencil on from the
// outer mask's level, its own subject draws in colour where both masks
// cover, and the outer subject's later tracks draw as before the inner mask
// (the state block pushes only at the outermost mask, so the inner one puts
// back what it changed).
TEST_F(SequenceDraw, AClipMaskInsideASubjectLeavesTheOuterPassAsItWas) {
    CSequence* sequence = Sequence(SEQUENCE_PLAY_ONCE, 20);
    const int32_t sprite = Sprite(1);
    // Builds one clip mask track whose mask is the sprite and whose subject holds the given
    // tracks, in their order.
    auto clipOf = [sprite](std::vector<CSequenceBaseTrack*> subjectTracks) {
        auto* clip = new CSequenceClipMaskTrack();
        auto* mask = new CSequenceClipMask_MaskTrack();
        mask->AddSubTrack(Graphic(sprite), true);
        auto* subject = new CSequenceClipMask_SubjectTrack();
        for (CSequenceBaseTrack* track : subjectTracks) subject->AddSubTrack(track, true);
        clip->AddSubTrack(mask, true);
        clip->AddSubTrack(subject, true);
        return clip;
    };
    // The inner clip mask stands before the plain graphic in the outer subject, so that the
    // graphic shows what state the inner mask leaves behind.
    sequence->AddTrack(clipOf({clipOf({Graphic(sprite)}), Graphic(sprite)}), true);
    LayerSequenceElement* element = Element(sequence);
    const int depth = RenderStateManager::StackDepth();
    DrawAt(element, 0);
    CSequenceInstance* instance = SequenceManager::GetInstance(element->sequenceInstanceId);
    instance->headPosition = instance->previousHead = 0;
    element->changeMask = 1;
    Layer_DrawSequence(GR_CullRect{-1000, -1000, 1000, 1000}, layer_, element);
    GR_FlushVerts();
    const std::vector<NullGfxDraw>& draws = host_.device->Draws();
    // The stencil goes 0 to 1 for the outer mask and 1 to 2 for the inner one. The inner subject
    // draws at 2, the inner unmask returns it to 1, the outer subject's graphic draws at 1, and
    // the outer unmask returns it to 0. Each ref is the level found before the pass.
    struct Pass {
        const char* name;
        bool colour;
        GfxStencilOp op;
        uint32_t ref;
    } passes[] = {
        {"outer mask", false, GfxStencilOp::Incr, 0},  {"inner mask", false, GfxStencilOp::Incr, 1},
        {"inner subject", true, GfxStencilOp::Keep, 2}, {"inner unmask", false, GfxStencilOp::Decr, 2},
        {"outer subject after the inner mask", true, GfxStencilOp::Keep, 1},
        {"outer unmask", false, GfxStencilOp::Decr, 1},
    };
    ASSERT_EQ(draws.size(), std::size(passes));
    for (size_t i = 0; i < std::size(passes); ++i) {
        SCOPED_TRACE(passes[i].name);
        // A write mask of 0 means the pass touches only the stencil. This catches an inner mask
        // that leaves colour writing off for the outer subject, or on for the outer unmask.
        EXPECT_EQ(draws[i].blend.renderTarget[0].renderTargetWriteMask != 0, passes[i].colour);
        EXPECT_TRUE(draws[i].depthStencil.stencilEnable);
        EXPECT_EQ(draws[i].depthStencil.frontFace.stencilPassOp, passes[i].op);
        EXPECT_EQ(draws[i].stencilRef, passes[i].ref);
    }
    host_.device->ClearRecord();
    EXPECT_EQ(RenderStateManager::StackDepth(), depth);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCILENABLE), 0u);
}

}  // namespace
}  // namespace sequence_draw_tests
