// A skeleton game through the runner's own start-up on the OpenGL device,
// nothing faked but the clock. The data file holds the fixture figure as a
// skeleton sprite (its pages the fixture images) and a white bitmap block;
// every call is made by the objects' events, native code written with the
// authoring layer. obj_skel's Create sets "walk", a mix to "run", "run"
// and "wave" on track 1, a skin made from two skins, an attachment made
// from the block set in the marker slot, that slot's colour; its Animation
// Update moves the hip with skeleton_bone_state_set; its Step reads the
// bounds, the slots under the head and the hip back; its Animation Event
// writes the frame trace. obj_painter's Draw draws the figure at a time and
// a copy of obj_skel's skeleton. The test reads pixels back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/sprite/skeleton_instance.h"
#include "runner/vm/authoring.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/sprite/harness/skeleton_gl_game.h"
#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_manifest.h"

namespace skeleton_sample_harness_tests {

#define SKELETON_SAMPLE_MANIFEST(X)              \
    X(Event, vnl_Object_obj_skel_Create_0)       \
    X(Event, vnl_Object_obj_skel_Step_0)         \
    X(Event, vnl_Object_obj_skel_Other_58)       \
    X(Event, vnl_Object_obj_skel_Other_59)       \
    X(Event, vnl_Object_obj_painter_Draw_0)

VNL_MANIFEST_DECLARE(SKELETON_SAMPLE_MANIFEST)

VNL_FUNC(skeleton_animation_set);
VNL_FUNC(skeleton_animation_set_ext);
VNL_FUNC(skeleton_animation_mix);
VNL_FUNC(skeleton_animation_get);
VNL_FUNC(skeleton_animation_get_ext);
VNL_FUNC(skeleton_skin_create);
VNL_FUNC(skeleton_skin_set);
VNL_FUNC(skeleton_skin_get);
VNL_FUNC(skeleton_attachment_create);
VNL_FUNC(skeleton_attachment_set);
VNL_FUNC(skeleton_attachment_get);
VNL_FUNC(skeleton_slot_colour_set);
VNL_FUNC(skeleton_bone_state_get);
VNL_FUNC(skeleton_bone_state_set);
VNL_FUNC(skeleton_get_bounds);
VNL_FUNC(skeleton_find_slot);
VNL_FUNC(draw_skeleton_time);
VNL_FUNC(draw_skeleton_instance);
VNL_FUNC(ds_list_create);
VNL_FUNC(ds_list_size);
VNL_FUNC(ds_list_find_value);
VNL_FUNC(ds_map_create);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_replace);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(event_data);
VNL_VAR(slot_list);
VNL_VAR(bone_map);
VNL_VAR(read_map);

namespace {

constexpr int kWidth = 128, kHeight = 64;
constexpr int32_t kSkelId = 100001, kPainterId = 100002;
constexpr int32_t kBlockSprite = 0, kFigureSprite = 1;
constexpr double kScale = 0.35, kX = 64, kY = 60;
// Where the hip is moved to (skeleton units, y up): the head, 40 up the
// upright torso, is then at (12, 90).
constexpr double kHipX = 12, kHipY = 50;
const double kHeadX = kX + kHipX * kScale, kHeadY = kY - (kHipY + 40) * kScale;

struct TraceEntry {
    int32_t frame;
    std::string name;
    double track;
};
int32_t g_frame = 0;
std::vector<TraceEntry> g_trace;
// What the Create event's calls answered.
std::vector<double> g_createAnswers;
// What the last Step read back.
struct StepRead {
    std::string animation, track1, skin, marker;
    double hipX = -1, hipY = -1, hipAngle = -1;
    std::vector<double> bounds;
    std::string boundsName;
    std::vector<std::string> slots;
    double findSlotAnswer = 0;
};
StepRead g_read;

std::string Text(const vnl::Value& v) { return v.Kind() == VALUE_STRING ? v.Text() : "<not a string>"; }

}  // namespace

// skeleton_animation_set("walk"); skeleton_animation_mix("walk", "run", 0.2);
// skeleton_animation_set("run"); skeleton_animation_set_ext("wave", 1);
// skeleton_skin_set(skeleton_skin_create("mixed", ["default", "armour"]));
// skeleton_attachment_create("patch", spr_block, 0, 8, 8, 2, 2, 0);
// skeleton_attachment_set("marker_slot", "patch");
// skeleton_slot_colour_set("marker_slot", c_blue, 1);
void vnl_Object_obj_skel_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skel_Create_0", self, other);
    vnl::Set(f, vnl_var_image_xscale, kScale);
    vnl::Set(f, vnl_var_image_yscale, kScale);
    vnl::Set(f, vnl_var_slot_list, vnl::Call(f, vnl_fn_ds_list_create));
    vnl::Set(f, vnl_var_bone_map, vnl::Call(f, vnl_fn_ds_map_create));
    vnl::Set(f, vnl_var_read_map, vnl::Call(f, vnl_fn_ds_map_create));
    auto& a = g_createAnswers;
    a.clear();
    a.push_back(vnl::Call(f, vnl_fn_skeleton_animation_set, "walk").Real());
    a.push_back(vnl::Call(f, vnl_fn_skeleton_animation_mix, "walk", "run", 0.2).Real());
    a.push_back(vnl::Call(f, vnl_fn_skeleton_animation_set, "run").Real());
    a.push_back(vnl::Call(f, vnl_fn_skeleton_animation_set_ext, "wave", 1).Real());
    const vnl::Value skin =
        vnl::Call(f, vnl_fn_skeleton_skin_create, "mixed", vnl::Array(f, {vnl::Value("default"), vnl::Value("armour")}));
    a.push_back(vnl::Call(f, vnl_fn_skeleton_skin_set, skin).Real());
    a.push_back(vnl::Call(f, vnl_fn_skeleton_attachment_create, "patch", kBlockSprite, 0, 8, 8, 2, 2, 0).Real());
    a.push_back(vnl::Call(f, vnl_fn_skeleton_attachment_set, "marker_slot", "patch").Real());
    a.push_back(vnl::Call(f, vnl_fn_skeleton_slot_colour_set, "marker_slot", 0xFF0000, 1).Real());
}

// skeleton_bone_state_get("hip", bone_map); bone_map[? "x"] = 12;
// bone_map[? "y"] = 50; bone_map[? "angle"] = 0;
// skeleton_bone_state_set("hip", bone_map);
void vnl_Object_obj_skel_Other_58(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skel_Other_58", self, other);
    const vnl::Value map = vnl::Get(f, vnl_var_bone_map);
    vnl::Call(f, vnl_fn_skeleton_bone_state_get, "hip", map);
    vnl::Call(f, vnl_fn_ds_map_replace, map, "x", kHipX);
    vnl::Call(f, vnl_fn_ds_map_replace, map, "y", kHipY);
    vnl::Call(f, vnl_fn_ds_map_replace, map, "angle", 0);
    vnl::Call(f, vnl_fn_skeleton_bone_state_set, "hip", map);
}

// The frame trace: each animation event's name and track.
void vnl_Object_obj_skel_Other_59(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skel_Other_59", self, other);
    const vnl::Value map = vnl::Get(f, vnl_var_event_data);
    g_trace.push_back({g_frame, Text(vnl::Call(f, vnl_fn_ds_map_find_value, map, "name")),
                       vnl::Call(f, vnl_fn_ds_map_find_value, map, "track").Real()});
}

// Reads back the tracks, the skin, the slot's attachment, the hip, the
// bounds and the slots under the head.
void vnl_Object_obj_skel_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_skel_Step_0", self, other);
    StepRead r;
    r.animation = Text(vnl::Call(f, vnl_fn_skeleton_animation_get));
    r.track1 = Text(vnl::Call(f, vnl_fn_skeleton_animation_get_ext, 1));
    r.skin = Text(vnl::Call(f, vnl_fn_skeleton_skin_get));
    r.marker = Text(vnl::Call(f, vnl_fn_skeleton_attachment_get, "marker_slot"));
    const vnl::Value map = vnl::Get(f, vnl_var_read_map);
    vnl::Call(f, vnl_fn_skeleton_bone_state_get, "hip", map);
    r.hipX = vnl::Call(f, vnl_fn_ds_map_find_value, map, "x").Real();
    r.hipY = vnl::Call(f, vnl_fn_ds_map_find_value, map, "y").Real();
    r.hipAngle = vnl::Call(f, vnl_fn_ds_map_find_value, map, "angle").Real();
    const vnl::Value bounds = vnl::Call(f, vnl_fn_skeleton_get_bounds, 0);
    const int32_t count = vnl::Index(bounds, 0).Int();
    r.boundsName = Text(vnl::Index(bounds, 1));
    for (int32_t i = 0; i < 2 * count; ++i) r.bounds.push_back(vnl::Index(bounds, 2 + i).Real());
    const vnl::Value list = vnl::Get(f, vnl_var_slot_list);
    r.findSlotAnswer = vnl::Call(f, vnl_fn_skeleton_find_slot, kHeadX, kHeadY, list).Real();
    const int32_t n = vnl::Call(f, vnl_fn_ds_list_size, list).Int();
    for (int32_t i = 0; i < n; ++i) r.slots.push_back(Text(vnl::Call(f, vnl_fn_ds_list_find_value, list, i)));
    g_read = r;
}

// draw_skeleton_time(spr_figure, "walk", "default", 0.5, 16, 60, 0.3, 0.3, 0, c_white, 1);
// draw_skeleton_instance(obj_skel's id, "run", "mixed", 0, 112, 60, 0.3, 0.3, 0, c_white, 1);
void vnl_Object_obj_painter_Draw_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_painter_Draw_0", self, other);
    vnl::Call(f, vnl_fn_draw_skeleton_time, kFigureSprite, "walk", "default", 0.5, 16, 60, 0.3, 0.3, 0, 0xFFFFFF, 1);
    vnl::Call(f, vnl_fn_draw_skeleton_instance, kSkelId, "run", "mixed", 0, 112, 60, 0.3, 0.3, 0, 0xFFFFFF, 1);
}

VNL_MANIFEST_TABLE(g_sampleTable, SKELETON_SAMPLE_MANIFEST);

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_sampleTable, int32_t(std::size(g_sampleTable)));
}

databuild::Image FixturePng(const char* name) {
    databuild::Image image;
    std::string error;
    EXPECT_TRUE(databuild::LoadPngFile(std::string(SKELETON_FIXTURES_DIR "/") + name, &image, &error)) << error;
    return image;
}

databuild::Description Game() {
    databuild::Description game = RoomGl_Game();
    game.header->gameSpeed = 30;
    game.header->windowWidth = kWidth;
    game.header->windowHeight = kHeight;
    databuild::Sprite block;
    block.name = "spr_block";
    block.originX = block.originY = 8;
    block.frames = {RoomGl_SolidImage(16, 255, 255, 255)};
    databuild::Sprite figure;
    figure.name = "spr_figure";
    figure.version = 3;
    figure.skeleton = databuild::SkeletonDescription{skeleton_sprite_fixture::ReadFigureFile("figure.json"),
                                                     skeleton_sprite_fixture::ReadFigureFile("figure.atlas")};
    figure.frames = {FixturePng("figure.png"), FixturePng("figure2.png")};
    game.sprites = std::vector<databuild::Sprite>{block, figure};
    databuild::ObjectDescription skel, painter;
    skel.name = "obj_skel";
    skel.spriteWord = kFigureSprite;
    skel.events = {{0, 0, 0}, {3, 0, 1}, {7, 58, 2}, {7, 59, 3}};
    painter.name = "obj_painter";
    painter.events = {{8, 0, 4}};
    game.objects = std::vector<databuild::ObjectDescription>{skel, painter};
    databuild::RoomDescription room;
    room.name = "rm_sample";
    room.width = kWidth;
    room.height = kHeight;
    room.instances = {RoomGl_Instance(kSkelId, 0, int32_t(kX), int32_t(kY)), RoomGl_Instance(kPainterId, 1, 0, 0)};
    RoomGl_InstancesOverBackground(room, skeleton_gl_game::kGrey);
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class SkeletonSampleHarness : public RoomGlFixture {
protected:
    SkeletonSampleHarness() : RoomGlFixture(DescriptorInit) {
        g_frame = 0;
        g_trace.clear();
        g_read = StepRead{};
    }
};

// Pixels in a column band that differ from the background.
int32_t Drawn(int left, int right) {
    int32_t n = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = left; x < right; ++x) {
            n += (GlTest_EnginePixel(x, y) & 0xFFFFFF) != (skeleton_gl_game::kGrey & 0xFFFFFF);
        }
    }
    return n;
}

TEST_F(SkeletonSampleHarness, AGameAnimatesSkinsAttachesMovesABoneQueriesAndDrawsItsSkeletons) {
    HarnessOptions startOptions;
    startOptions.gameData = databuild::Build(Game());
    startOptions.afterFrame = [] { ++g_frame; };
    ASSERT_TRUE(harness_.Start(startOptions));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    ASSERT_EQ(harness_.StepFrames(40), 40);

    EXPECT_EQ(g_createAnswers, (std::vector<double>{1, 1, 1, 1, -1, 1, 1, 1}))
        << "the skin struct answers -1, every other call 1";
    EXPECT_EQ(g_read.animation, "run");
    EXPECT_EQ(g_read.track1, "wave");
    EXPECT_EQ(g_read.skin, "mixed");
    EXPECT_EQ(g_read.marker, "patch");

    // The hip as the Animation Update left it, over "run"'s 30 degrees and
    // its move.
    EXPECT_NEAR(g_read.hipX, kHipX, 1e-3);
    EXPECT_NEAR(g_read.hipY, kHipY, 1e-3);
    EXPECT_NEAR(g_read.hipAngle, 0, 1e-3);
    // The hit box, the square (-10, -10)-(10, 10) about the moved hip, in
    // the room: its first corner is (12 - 10, 50 - 10) up from the instance.
    EXPECT_EQ(g_read.boundsName, "hitbox");
    ASSERT_EQ(g_read.bounds.size(), 8u);
    EXPECT_NEAR(g_read.bounds[0], kX + (kHipX - 10) * kScale, 1e-3);
    EXPECT_NEAR(g_read.bounds[1], kY - (kHipY - 10) * kScale, 1e-3);
    // The patch is drawn last, so it is the topmost slot at the head.
    EXPECT_EQ(g_read.findSlotAnswer, -1);
    ASSERT_FALSE(g_read.slots.empty());
    EXPECT_EQ(g_read.slots.front(), "marker_slot");

    // The frame trace: "run" on track 0 (0.4 s, 12 frames a pass) shouts at
    // 0.1 s and steps at 0.3 s; "wave" on track 1 has no event keys.
    std::vector<int32_t> shouts, steps;
    std::string trace;
    for (const TraceEntry& e : g_trace) trace += std::to_string(e.frame) + " " + e.name + "; ";
    SCOPED_TRACE(trace);
    for (const TraceEntry& e : g_trace) {
        EXPECT_EQ(e.track, 0) << e.name << " at frame " << e.frame;
        if (e.name == "shout") shouts.push_back(e.frame);
        if (e.name == "step") steps.push_back(e.frame);
    }
    ASSERT_GE(shouts.size(), 3u);
    ASSERT_GE(steps.size(), 3u);
    // Once a pass, each key in the frame that crosses it (0.1 s is 3 frames
    // to within rounding).
    for (size_t i = 0; i + 1 < shouts.size(); ++i) EXPECT_NEAR(shouts[i + 1] - shouts[i], 12, 1) << i;
    for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_NEAR(steps[i + 1] - steps[i], 12, 1) << i;
    EXPECT_NEAR(steps[0] - shouts[0], 6, 1);
    EXPECT_LE(shouts.size(), 4u) << "no extra pass at the wrap";

    // The patch: the white block tinted by its slot's blue, at its centre.
    CInstance* skel = Instance_FindById(kSkelId);
    ASSERT_NE(skel, nullptr);
    SkeletonInstance* record = skel->GetSkeletonInstance();
    ASSERT_NE(record, nullptr);
    const skel::Slot* marker = record->skeleton->FindSlot("marker_slot");
    ASSERT_NE(marker, nullptr);
    float cx = 0, cy = 0;
    ASSERT_TRUE(skeleton_gl_game::SlotCentre(*record->skeleton, *marker, &cx, &cy));
    // The patch (16 x 16 at twice its size) covers the head.
    EXPECT_NEAR(kX + cx, kHeadX, 16 * kScale);
    EXPECT_NEAR(kY + cy, kHeadY, 16 * kScale);
    const uint32_t patch = GlTest_EnginePixel(int(std::floor(kX + cx)), int(std::floor(kY + cy)));
    EXPECT_EQ(patch & 0xFFFFFF, 0xFF0000u) << std::hex << patch;

    // The painter's two figures either side, and the background between them
    // and the instance's own figure.
    EXPECT_GT(Drawn(2, 30), 20) << "draw_skeleton_time";
    EXPECT_GT(Drawn(98, 126), 20) << "draw_skeleton_instance";
    EXPECT_EQ(Drawn(32, 40), 0);
    EXPECT_EQ(Drawn(90, 96), 0);
}

}  // namespace
}  // namespace skeleton_sample_harness_tests
