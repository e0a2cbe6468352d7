// Skeleton sprites drawn and collided in the real runner on the OpenGL
// device, nothing faked but the clock: an instance given the fixture figure
// (its two pages solid red and solid green) draws it by default at a chosen
// frame of "wave"; the pixel at each region's and the mesh's centre is the
// page colour tinted by its slot and attachment, the background shows
// around the figure. With the figure's collision kind set to the skeleton
// kind and the instance turned by 45 degrees, its hit box is a diamond
// inside its box: place_meeting and collision_point against a bitmap block
// follow the diamond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "runner/sprite/skeleton_instance.h"
#include "tests/sprite/harness/skeleton_gl_game.h"
#include "tests/support/call_registered.h"

namespace skeleton_draw_harness_tests {
namespace {

using namespace skeleton_gl_game;

void Nothing(CInstance*, CInstance*) {}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_unused_Step_0", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
};

class SkeletonDrawHarness : public RoomGlFixture {
protected:
    SkeletonDrawHarness() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}

    static CInstance* Skeleton() { return SkeletonInstanceOfRoom(); }
    static CInstance* Block() { return BlockInstanceOfRoom(); }
    static void Place(CInstance* instance, float x, float y, float angle = 0) {
        instance->SetPosition(x, y);
        instance->SetImageAngle(angle);
        instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    }
};

TEST_F(SkeletonDrawHarness, EachRegionShowsItsPageColourAtItsCentreAndTheBackgroundAround) {
    ROOM_GL_START(Game());
    const int32_t figure = AddFigure();
    ASSERT_GE(figure, 0);
    CInstance* instance = Skeleton();
    ASSERT_NE(instance, nullptr);
    instance->SetSpriteIndex(figure);
    instance->SetImageXScale(0.35f);
    instance->SetImageYScale(0.35f);
    instance->imageSpeed = 0;
    instance->imageIndex = 12;
    SkeletonInstance* record = instance->GetSkeletonInstance();
    ASSERT_NE(record, nullptr);
    // "wave" only bends the arm's mesh: the slots keep their colours. The
    // armour skin puts the head on the second page and greys the torso.
    record->SetAnimation("wave", true, instance);
    record->SetSkinByName("armour");
    ASSERT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(Skeleton(), instance);
    EXPECT_NEAR(record->currentFrame, 12, 1e-3);
    EXPECT_FLOAT_EQ(record->skeleton->scaleX, 0.35f);

    // The slot colour x the attachment colour over the page colour.
    const struct {
        const char* slot;
        uint32_t colour;  // 0xBBGGRR
    } cases[] = {
        {"torso_slot", 0x0000C0},  // red page, c0c0c0 attachment
        {"head_slot", 0x00CC00},   // green page, ffccaa slot
        {"arm_slot", 0x0000FF},    // red page
    };
    for (const auto& c : cases) {
        const skel::Slot* slot = record->skeleton->FindSlot(c.slot);
        float cx = 0, cy = 0;
        ASSERT_TRUE(SlotCentre(*record->skeleton, *slot, &cx, &cy)) << c.slot;
        // The slot must be the topmost thing drawn there.
        std::vector<std::string> under = Skeleton_SlotsAtPoint(*record->skeleton, cx, cy);
        std::erase(under, std::string("hit_slot"));
        ASSERT_FALSE(under.empty()) << c.slot;
        ASSERT_EQ(under.front(), c.slot);
        const int px = int(std::floor(instance->x + cx)), py = int(std::floor(instance->y + cy));
        const uint32_t pixel = GlTest_EnginePixel(px, py);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(int((pixel >> (8 * channel)) & 0xFF), int((c.colour >> (8 * channel)) & 0xFF), 3)
                << c.slot << " at " << px << ", " << py << std::hex << ": " << pixel;
        }
    }
    for (const auto& corner : {std::pair{1, 1}, std::pair{62, 1}, std::pair{1, 46}, std::pair{62, 46}}) {
        EXPECT_EQ(GlTest_EnginePixel(corner.first, corner.second) & 0xFFFFFF, kGrey & 0xFFFFFF)
            << corner.first << ", " << corner.second;
    }
}

TEST_F(SkeletonDrawHarness, ASkeletonMaskCollidesByItsBoundingPolygonNotItsBox) {
    ROOM_GL_START(Game());
    const int32_t figure = AddFigure();
    ASSERT_GE(figure, 0);
    Sprite_Get(figure)->collisionKind = 3;
    CInstance* skeleton = Skeleton();
    CInstance* block = Block();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_NE(block, nullptr);
    skeleton->SetSpriteIndex(figure);
    skeleton->imageSpeed = 0;
    SkeletonInstance* record = skeleton->GetSkeletonInstance();
    ASSERT_NE(record, nullptr);
    record->ClearTrack(0, false, 0);
    record->skeleton->SetToSetupPose();
    record->dirty = true;
    // The hit box, the square (-10, -60)-(10, -40), turned by 45 degrees
    // about (100, 100): a diamond about (100 - 35.36, 100 - 35.36) reaching
    // 14.14 along each axis.
    Place(skeleton, 100, 100, 45);
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const float cx = 100 - 35.355f, cy = 100 - 35.355f;
    const struct {
        const char* what;
        float dx, dy;
        bool hit;
    } points[] = {
        {"centre", 0, 0, true},
        {"near a tip", 13, 0, true},
        {"box corner, outside the diamond", 12, 12, false},
        {"outside the box", 20, 0, false},
    };
    const double obj = 0;
    for (const auto& p : points) {
        const double found = CallNumber("collision_point", {RValue_MakeReal(cx + p.dx), RValue_MakeReal(cy + p.dy),
                                                            RValue_MakeReal(obj), RValue_MakeReal(1),
                                                            RValue_MakeReal(0)});
        EXPECT_EQ(found == kSkeletonId, p.hit) << p.what << ": " << found;
    }
    // The block's top-left corner at (dx, dy) from the diamond's centre.
    const struct {
        const char* what;
        float dx, dy;
        bool hit;
    } blocks[] = {
        {"over the centre", -4, -4, true},
        {"in the box's corner", 9, 9, false},
        {"over a tip", 12, -4, true},
    };
    for (const auto& b : blocks) {
        const double met = CallNumber("place_meeting", {RValue_MakeReal(cx + b.dx), RValue_MakeReal(cy + b.dy),
                                                        RValue_MakeReal(obj)},
                                      block);
        EXPECT_EQ(met != 0, b.hit) << b.what;
    }
}

}  // namespace
}  // namespace skeleton_draw_harness_tests
