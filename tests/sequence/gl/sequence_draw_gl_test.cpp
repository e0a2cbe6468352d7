// Sequence elements drawn through the runner's own start-up on the OpenGL
// device, no service faked, read back from the engine render target: a clip
// mask whose subject shows only where the mask's pixels are opaque, with a
// sprite after it left unclipped; and game code, written with the authoring
// layer, that makes a sequence element, moves and pauses it (the paused
// element drawn again at its new place), plays it and destroys it.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/vm/authoring.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_manifest.h"

namespace sequence_draw_gl_tests {

#define SEQUENCE_DRAW_MANIFEST(X)                 \
    X(Event, vnl_Object_obj_director_Create_0)    \
    X(Event, vnl_Object_obj_director_Step_0)      \
    X(Event, vnl_Object_obj_actor_Draw_0)

VNL_MANIFEST_DECLARE(SEQUENCE_DRAW_MANIFEST)
VNL_MANIFEST_NAMES(kSequenceDrawManifest, SEQUENCE_DRAW_MANIFEST);

VNL_FUNC(layer_sequence_create);
VNL_FUNC(layer_sequence_x);
VNL_FUNC(layer_sequence_pause);
VNL_FUNC(layer_sequence_play);
VNL_FUNC(layer_sequence_is_paused);
VNL_FUNC(layer_sequence_destroy);
VNL_FUNC(layer_destroy);
VNL_FUNC(layer_element_move);
VNL_VAR(square);

int32_t g_steps = 0;
bool g_makeSquare = false;
double g_pausedAfterPlay = -1;

// square = layer_sequence_create("Assets", 4, 4, "seq_square");
void vnl_Object_obj_director_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Create_0", self, other);
    if (!g_makeSquare) return;
    vnl::Set(f, vnl_var_square, vnl::Call(f, vnl_fn_layer_sequence_create, "Assets", 4, 4, "seq_square"));
}

// Step 3: layer_sequence_x(square, 30); layer_sequence_pause(square);
// step 6: layer_sequence_play(square); step 9: layer_sequence_destroy(square);
void vnl_Object_obj_director_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Step_0", self, other);
    if (!g_makeSquare) return;
    ++g_steps;
    const vnl::Value square = vnl::Get(f, vnl_var_square);
    if (g_steps == 3) {
        vnl::Call(f, vnl_fn_layer_sequence_x, square, 30);
        vnl::Call(f, vnl_fn_layer_sequence_pause, square);
    } else if (g_steps == 6) {
        vnl::Call(f, vnl_fn_layer_sequence_play, square);
        g_pausedAfterPlay = vnl::Call(f, vnl_fn_layer_sequence_is_paused, square).Real();
    } else if (g_steps == 9) {
        vnl::Call(f, vnl_fn_layer_sequence_destroy, square);
    }
}

int32_t g_actorDraws = 0;
bool g_moveFirst = false;

// The actor a sequence drives takes its sequence's layer away while the
// sequence draws it: layer_destroy("Assets"); or, moving the sequence
// element to the "Instances" layer first (once) with layer_element_move.
void vnl_Object_obj_actor_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_actor_Draw_0", self, other);
    ++g_actorDraws;
    if (g_moveFirst) {
        if (g_actorDraws > 1) return;
        RoomLayer* assets = Room_Current != nullptr ? Room_Current->FindLayerByName("Assets") : nullptr;
        for (LayerElement* e = assets != nullptr ? assets->first : nullptr; e != nullptr; e = e->next) {
            if (e->Kind() == LAYER_ELEMENT_SEQUENCE) {
                vnl::Call(f, vnl_fn_layer_element_move, e->id, "Instances");
                break;
            }
        }
    }
    vnl::Call(f, vnl_fn_layer_destroy, "Assets");
}

VNL_MANIFEST_TABLE(g_sequenceDrawTable, SEQUENCE_DRAW_MANIFEST);

namespace {

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;

constexpr int32_t kMaskSprite = 0, kRedSprite = 1, kBlueSprite = 2;
constexpr int32_t kActorObject = 1;

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_sequenceDrawTable, int32_t(std::size(g_sequenceDrawTable)));
}

databuild::SequenceKeyframeDescription Keyframe(float frame, float length, databuild::SequenceKeyDescription key) {
    databuild::SequenceKeyframeDescription keyframe;
    keyframe.frame = frame;
    keyframe.length = length;
    key.channel = 0;
    keyframe.channels = {key};
    return keyframe;
}

databuild::SequenceTrackDescription Graphic(int32_t sprite) {
    databuild::SequenceTrackDescription track;
    track.model = "VNGraphicTrack";
    databuild::SequenceKeyDescription key;
    key.index = sprite;
    track.keyframes = {Keyframe(0, 60, key)};
    return track;
}

databuild::SequenceTrackDescription Model(const char* model, std::vector<databuild::SequenceTrackDescription> subTracks) {
    databuild::SequenceTrackDescription track;
    track.model = model;
    track.subTracks = std::move(subTracks);
    return track;
}

// A position track holding (x, y).
databuild::SequenceTrackDescription Position(float x, float y) {
    databuild::SequenceTrackDescription track;
    track.model = "VNRealTrack";
    track.name = "position";
    track.subType = 14;
    databuild::SequenceKeyDescription kx, ky;
    kx.value = x;
    ky.value = y;
    kx.channel = 0;
    ky.channel = 1;
    databuild::SequenceKeyframeDescription keyframe;
    keyframe.frame = 0;
    keyframe.length = 60;
    keyframe.channels = {kx, ky};
    track.keyframes = {keyframe};
    return track;
}

databuild::SequenceDescription Looping(const char* name, std::vector<databuild::SequenceTrackDescription> tracks) {
    databuild::SequenceDescription sequence;
    sequence.name = name;
    sequence.loopmode = 1;
    sequence.playbackSpeedType = 1;
    sequence.playbackSpeed = 1;
    sequence.length = 60;
    sequence.tracks = std::move(tracks);
    return sequence;
}

// Three sprites: a 16 x 16 mask opaque in its left half only, a 16 x 16
// red square and an 8 x 8 blue one.
std::vector<databuild::Sprite> Sprites() {
    databuild::Sprite mask, red, blue;
    mask.name = "spr_mask";
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    for (int y = 0; y < 16; ++y) {
        for (int x = 8; x < 16; ++x) pixels[size_t(y * 16 + x) * 4 + 3] = 0;
    }
    mask.frames = {databuild::Image{16, 16, pixels}};
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(16, 255, 0, 0)};
    blue.name = "spr_blue";
    blue.frames = {RoomGl_SolidImage(8, 0, 0, 255)};
    return {mask, red, blue};
}

// A 64 x 48 room on grey with an "Assets" layer in front, and the director.
databuild::Description Game(std::vector<databuild::SpriteItem> sequenceElements) {
    databuild::ObjectDescription director;
    director.name = "obj_director";
    director.visible = false;
    director.events = {{0, 0, 0}, {3, 0, 1}};
    databuild::Description game = RoomGl_OneInstanceGame(director, "rm_sequences", kGrey);
    // The director is the data's last instance: instances made later take
    // ids after it.
    game.header->lastInstanceId = 100001;
    databuild::ObjectDescription actor;
    actor.name = "obj_actor";
    actor.events = {{8, 0, 2}};
    game.objects->push_back(actor);
    game.sprites = Sprites();
    databuild::LayerRecord assets;
    assets.name = "Assets";
    assets.id = 3;
    assets.depth = -50;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    assets.sequences = std::move(sequenceElements);
    (*game.rooms)[0].layers.insert((*game.rooms)[0].layers.begin(), assets);
    databuild::SequenceTrackDescription after = Graphic(kBlueSprite);
    after.subTracks = {Position(30, 0)};
    databuild::SequenceTrackDescription driving;
    driving.model = "VNInstanceTrack";
    databuild::SequenceKeyDescription actorKey;
    actorKey.index = kActorObject;
    driving.keyframes = {Keyframe(0, 60, actorKey)};
    // The game data lists a sequence's tracks last first.
    game.sequences = std::vector<databuild::SequenceDescription>{
        Looping("seq_square", {Graphic(kRedSprite)}),
        Looping("seq_clip", {after, Model("VNClipMaskTrack", {Model("VNClipMask_Subject", {Graphic(kRedSprite)}),
                                                              Model("VNClipMask_Mask", {Graphic(kMaskSprite)})})}),
        Looping("seq_actor", {Graphic(kRedSprite), driving}),
    };
    databuild::ApplyManifest(kSequenceDrawManifest, std::size(kSequenceDrawManifest), &game);
    return game;
}

class SequenceDrawGl : public RoomGlFixture {
protected:
    SequenceDrawGl() : RoomGlFixture(DescriptorInit) {}
};

struct Probe {
    int x, y;
    uint32_t colour;
};

void ExpectPixels(std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) {
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
}

TEST_F(SequenceDrawGl, AClipMaskShowsItsSubjectOnlyUnderTheMasksOpaquePixels) {
    databuild::SpriteItem clip;
    clip.index = 1;
    clip.x = 10;
    clip.y = 10;
    g_makeSquare = false;
    ROOM_GL_START(Game({clip}));
    EXPECT_EQ(harness_.StepFrames(2), 2);
    // The subject covers (10, 10) to (26, 26), the mask's left half (10,
    // 10) to (18, 26); the blue square (40, 10) to (48, 18) follows the clip.
    ExpectPixels({{10, 10, kRed}, {17, 25, kRed}, {18, 12, kGrey}, {25, 25, kGrey}, {9, 12, kGrey},
                  {40, 10, kBlue}, {47, 17, kBlue}, {48, 12, kGrey}});
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(SequenceDrawGl, GameCodeMakesMovesPausesPlaysAndDestroysASequenceElement) {
    g_steps = 0;
    g_makeSquare = true;
    g_pausedAfterPlay = -1;
    ROOM_GL_START(Game({}));
    EXPECT_EQ(harness_.StepFrames(1), 1);
    ExpectPixels({{4, 4, kRed}, {19, 19, kRed}, {34, 4, kGrey}});
    // Moved and paused in step 3: drawn at its new place all the same.
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ExpectPixels({{4, 4, kGrey}, {30, 4, kRed}, {45, 19, kRed}});
    EXPECT_EQ(harness_.StepFrames(3), 3);
    EXPECT_EQ(g_pausedAfterPlay, 0);
    ExpectPixels({{30, 4, kRed}});
    // Destroyed in step 9.
    EXPECT_EQ(harness_.StepFrames(3), 3);
    ExpectPixels({{30, 4, kGrey}, {4, 4, kGrey}});
    EXPECT_EQ(harness_.Stop(), 0);
}

// Game code run by the drawing (the actor's draw event) destroys the layer,
// and with it the element and its sequence instance: the walk stops there,
// drawing nothing of the tracks after the instance track, and the game goes
// on.
TEST_F(SequenceDrawGl, ADrawEventThatEndsTheSequenceStopsItsDrawing) {
    databuild::SpriteItem actor;
    actor.index = 2;
    actor.x = 10;
    actor.y = 10;
    g_makeSquare = false;
    g_actorDraws = 0;
    ROOM_GL_START(Game({actor}));
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(g_actorDraws, 1);
    ExpectPixels({{10, 10, kGrey}, {25, 25, kGrey}});
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(g_actorDraws, 1) << "the sequence and its layer are gone";
    EXPECT_EQ(harness_.Stop(), 0);
}

// The draw event moves the element to another layer, then destroys the
// layer its walk began on: the walk stops there (it would read the freed
// layer), and the next frames draw the element on its new layer, without
// the actor, which went with the layer it was made on.
TEST_F(SequenceDrawGl, ADrawEventThatMovesTheElementOffItsLayerStopsThatWalk) {
    databuild::SpriteItem actor;
    actor.index = 2;
    actor.x = 10;
    actor.y = 10;
    g_makeSquare = false;
    g_actorDraws = 0;
    g_moveFirst = true;
    ROOM_GL_START(Game({actor}));
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(g_actorDraws, 1);
    ExpectPixels({{10, 10, kGrey}, {25, 25, kGrey}});
    EXPECT_EQ(harness_.StepFrames(2), 2);
    g_moveFirst = false;
    // The actor went with the layer it was made on; the element draws on.
    EXPECT_EQ(g_actorDraws, 1);
    ExpectPixels({{10, 10, kRed}, {25, 25, kRed}});
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace sequence_draw_gl_tests
