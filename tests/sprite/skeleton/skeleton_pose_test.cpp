// Posing: bones' world transforms (with the y-down switch), region and
// vertex attachments in world space, and skins set and swapped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "tests/sprite/skeleton/skeleton_fixture.h"

namespace skeleton_pose_tests {

using namespace skel;
using namespace skeleton_fixture;

// Reads small skeleton texts or the figure fixture, poses a Skeleton made from them and compares
// the world space numbers with values worked out by hand. The order is the same throughout: data
// first, then a Skeleton on it, then UpdateWorldTransform, and only then bone or vertex positions.
// The reader is gone when ReadText returns, so the data stands without it, but an atlas passed in
// must outlive the data. A refused text fails the test here and returns null, so callers that go
// on to use the data assert it.
std::unique_ptr<SkeletonData> ReadText(const std::string& text, Atlas* atlas = nullptr) {
    SkeletonJson json(atlas);
    std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(text.data(), text.size()));
    EXPECT_NE(data, nullptr) << json.Error();
    return data;
}

// Turns the y-down switch on for one scope.
struct YDown {
    explicit YDown(bool on) { Bone_SetYDown(on); }
    // Sets the switch to off whatever it was before, so these scopes can't be nested. Being a
    // destructor it also runs when an assertion leaves the test early, which keeps the global
    // switch from leaking into other tests.
    ~YDown() { Bone_SetYDown(false); }
};

TEST(SkeletonPose, BonesTakeTheirWorldTransformsFromTheirParents) {
    const std::unique_ptr<SkeletonData> data = ReadText(R"({"bones": [
        {"name": "root", "rotation": 90, "scaleX": 2, "x": 3, "y": 4},
        {"name": "normal", "parent": "root", "x": 10},
        {"name": "translated", "parent": "root", "x": 10, "transform": "onlyTranslation"},
        {"name": "sheared", "parent": "root", "shearY": 30, "rotation": -90},
        {"name": "turned", "parent": "root", "x": 10, "rotation": -90, "scaleX": 3},
        {"name": "turnedTranslated", "parent": "root", "x": 10, "rotation": -90, "scaleX": 3,
         "transform": "onlyTranslation"}]})");
    ASSERT_NE(data, nullptr);
    // Each row is one bone under one setting of the switch. For "normal", the local offset of 10
    // is scaled by root's 2 and turned by 90 degrees into 20 upwards, so from root's (3, 4) it
    // lands at (3, 24), or (3, -24) with y down.
    struct Case {
        const char* bone;
        bool yDown;
        float a, b, c, d, worldX, worldY, rotationX, scaleX;
    };
    // root: rotation 90, scale (2, 1): la = 0, lb = -1, lc = 2, ld = 0.
    const Case cases[] = {
        {"root", false, 0, -1, 2, 0, 3, 4, 90, 2},
        {"root", true, 0, -1, -2, 0, 3, -4, -90, 2},
        {"normal", false, 0, -1, 2, 0, 3, 24, 90, 2},
        {"normal", true, 0, -1, -2, 0, 3, -24, -90, 2},
        {"translated", false, 1, 0, 0, 1, 3, 24, 0, 1},
        {"translated", true, 1, 0, 0, -1, 3, -24, 0, 1},
        // Local: rotation -90 with shearY 30: la = 0, lc = -1, lb = cos 30, ld = sin 30.
        {"sheared", false, 1, -0.5f, 0, 1.7320508f, 3, 4, 0, 1},
        // Own rotation -90 and scale 3: local (0, 1, -3, 0), times the
        // parent's matrix for a normal child, as it is (y flipped when y
        // is down) for an onlyTranslation one.
        {"turned", false, 3, 0, 0, 2, 3, 24, 0, 3},
        {"turned", true, 3, 0, 0, -2, 3, -24, 0, 3},
        {"turnedTranslated", false, 0, 1, -3, 0, 3, 24, -90, 3},
        {"turnedTranslated", true, 0, 1, 3, 0, 3, -24, 90, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bone) + (c.yDown ? " y down" : " y up"));
        // Has to come before UpdateWorldTransform, which works the flip into the world transforms.
        YDown yDown(c.yDown);
        Skeleton skeleton(*data);
        skeleton.UpdateWorldTransform();
        const Bone* bone = skeleton.FindBone(c.bone);
        ASSERT_NE(bone, nullptr);
        EXPECT_NEAR(bone->a, c.a, 1e-5);
        EXPECT_NEAR(bone->b, c.b, 1e-5);
        EXPECT_NEAR(bone->c, c.c, 1e-5);
        EXPECT_NEAR(bone->d, c.d, 1e-5);
        EXPECT_NEAR(bone->worldX, c.worldX, 1e-4);
        EXPECT_NEAR(bone->worldY, c.worldY, 1e-4);
        EXPECT_NEAR(bone->WorldRotationX(), c.rotationX, 1e-3);
        EXPECT_NEAR(bone->WorldScaleX(), c.scaleX, 1e-5);
        float lx = 0, ly = 0, wx = 0, wy = 0;
        // A round trip through the bone's transform. The point has two different, nonzero
        // coordinates of opposite sign, so an axis that is dropped, swapped or flipped shows. The
        // inverse exists because no case has a scale of zero.
        bone->LocalToWorld(7.5f, -2.25f, &wx, &wy);
        bone->WorldToLocal(wx, wy, &lx, &ly);
        EXPECT_NEAR(lx, 7.5f, 1e-4);
        EXPECT_NEAR(ly, -2.25f, 1e-4);
    }
}

// The figure's face region: packed 16 x 16 with whitespace (2, 1) in a 20 x
// 18 original, drawn at (10, 1), turned 90 degrees and scaled (0.5, 2).
TEST(SkeletonPose, ARotatedScaledRegionWithWhitespaceHasItsCornersInPlace) {
    const std::string atlasText = ReadFixture("figure.atlas");
    std::unique_ptr<Atlas> atlas(Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr));
    ASSERT_NE(atlas, nullptr);
    // Built by hand without a loader, so the test has to set the region, position, rotation, scale
    // and size itself.
    RegionAttachment face("face");
    face.region = atlas->FindRegion("face");
    face.x = 10;
    face.y = 1;
    face.rotation = 90;
    face.scaleX = 0.5f;
    face.scaleY = 2;
    face.width = 20;
    face.height = 18;
    // Must follow the settings above, since it computes the corners from them. Across, the
    // original runs from -10 to 10, and 2 of whitespace leaves -8 to 8, halved to -4 to 4. The
    // corner (-4, -16) turned by 90 degrees is (16, -4), and moved by (10, 1) it is (26, -3), the
    // first one expected.
    face.UpdateRegion();
    // Unturned the quad spans x -4 .. 4 and y -16 .. 16.
    const float corners[8] = {26, -3, -6, -3, -6, 5, 26, 5};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(face.offsets[i], corners[i], 1e-4) << i;

    const std::unique_ptr<SkeletonData> data = ReadText(R"({"bones": [{"name": "root", "x": 100, "y": 50}]})");
    Skeleton skeleton(*data);
    skeleton.UpdateWorldTransform();
    float world[8];
    // The bone is only moved, not turned or scaled, so each corner shifts by (100, 50); even
    // indices are the horizontal coordinates and odd ones the vertical.
    face.ComputeWorldVertices(*skeleton.bones[0], world);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(world[i], corners[i] + (i % 2 ? 50 : 100), 1e-4) << i;
}

// A region packed turned on its page samples, at each corner, the pixel of
// the image that an upright copy of it samples there.
TEST(SkeletonPose, ARegionPackedTurnedSamplesTheSameImagePointsAsAnUprightCopy) {
    // Two pages of the same size with the same bounds, so the rotation is the only difference. The
    // bounds give the upright size, 20 by 12; turned, the region covers 12 by 20 on its page.
    const std::string text =
        "a.png\nsize: 64, 32\nup\nbounds: 3, 5, 20, 12\n\nb.png\nsize: 64, 32\nturned\nbounds: 3, 5, 20, 12\n"
        "rotate: 90\n";
    std::unique_ptr<Atlas> atlas(Atlas::Create(text.data(), text.size(), "", nullptr));
    ASSERT_NE(atlas, nullptr);
    RegionAttachment up("up"), turned("turned");
    for (RegionAttachment* r : {&up, &turned}) {
        // Each attachment has the name of its region, so one loop serves both.
        r->region = atlas->FindRegion(r->Name());
        r->width = 20;
        r->height = 12;
        r->UpdateRegion();
    }
    for (int i = 0; i < 4; ++i) {
        // The image point (x right, y down) each corner samples.
        const float ux = up.uvs[2 * i] * 64 - 3, uy = up.uvs[2 * i + 1] * 32 - 5;
        // Texture coordinates times the page size, 64 by 32, give pixels, and taking off (3, 5)
        // makes them relative to the region's corner.
        const float px = turned.uvs[2 * i] * 64 - 3, py = turned.uvs[2 * i + 1] * 32 - 5;
        // Turned a quarter anticlockwise: image (x, y) lies at page (y, 20 - x).
        EXPECT_NEAR(ux, 20 - py, 1e-4) << i;
        // For example, the image's top left point (0, 0) lies at (0, 20) in the turned region, and
        // its bottom right point (20, 12) at (12, 0).
        EXPECT_NEAR(uy, px, 1e-4) << i;
    }
}

// Each vertex in the text is a count of influences followed by bone index, position and weight for
// each: 1 + 2 * 4 = 9 numbers, 18 for the two vertices. Bones 1 and 2 are left and right, each
// with weight 0.5.
TEST(SkeletonPose, AWeightedVertexOverTwoBonesLiesBetweenThemAndDeformValuesMoveIt) {
    const std::unique_ptr<SkeletonData> data = ReadText(R"({
        "bones": [{"name": "root"}, {"name": "left", "parent": "root", "x": -20},
                  {"name": "right", "parent": "root", "x": 100, "y": 40, "rotation": 90}],
        "slots": [{"name": "s", "bone": "root", "attachment": "box"}],
        "skins": [{"name": "default", "attachments": {"s": {"box": {"type": "boundingbox", "vertexCount": 2,
            "vertices": [2, 1, 0, 0, 0.5, 2, 0, 0, 0.5, 2, 1, 10, 0, 0.5, 2, 10, 0, 0.5]}}}}]})");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(*data);
    skeleton.UpdateWorldTransform();
    Slot* slot = skeleton.slots[0];
    const auto* box = static_cast<const VertexAttachment*>(slot->GetAttachment());
    ASSERT_NE(box, nullptr);
    // Two vertices of two coordinates. Checked before the call because the buffer below has
    // exactly that size.
    ASSERT_EQ(box->worldVerticesLength, 4);
    float world[4];
    box->ComputeWorldVertices(*slot, skeleton, world);
    // Vertex 0: the bones' origins' midpoint; vertex 1: (10, 0) in each bone
    // (left: (-10, 0); right turned: (100, 50)).
    const float expected[4] = {40, 20, 45, 25};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(world[i], expected[i], 1e-4) << i;

    // Deform values are added to each influence's bone-local position.
    slot->deform.assign({4, 0, 4, 0, 0, 0, 0, 0});
    // The deform array has 8 values: 2 vertices, 2 influences each, 2 coordinates. Vertex 0 moves
    // by (4, 0) in both bones, which is (4, 0) in the world for left and (0, 4) for the turned
    // right. At half weight each that adds (2, 2), so (40, 20) becomes (42, 22).
    box->ComputeWorldVertices(*slot, skeleton, world);
    EXPECT_NEAR(world[0], 42, 1e-4);
    EXPECT_NEAR(world[1], 22, 1e-4);
    EXPECT_NEAR(world[2], 45, 1e-4);
    // The values are laid out for the old attachment's influences and would mean nothing for
    // another one.
    slot->SetAttachment(nullptr);
    EXPECT_TRUE(slot->deform.empty()) << "a new attachment clears the deform values";
}

TEST(SkeletonPose, SkinsAttachTheirSetupAttachmentsAndSwapOnlyTheirOwn) {
    const std::string atlasText = ReadFixture("figure.atlas");
    std::unique_ptr<Atlas> atlas(Atlas::Create(atlasText.data(), atlasText.size(), "", nullptr));
    const std::unique_ptr<SkeletonData> data = ReadText(ReadFixture("figure.json"), atlas.get());
    ASSERT_NE(data, nullptr);
    // Declared after the data and the atlas, so it is destroyed before both.
    Skeleton skeleton(*data);
    const Skin* defaults = data->defaultSkin;
    const Skin* armour = data->FindSkin("armour");
    const Skin* casual = data->FindSkin("casual");
    Slot* torso = skeleton.FindSlot("torso_slot");
    Slot* head = skeleton.FindSlot("head_slot");
    Slot* arm = skeleton.FindSlot("arm_slot");
    // No skin has been set, yet the slots are filled, because the lookup falls back to the default
    // skin.
    EXPECT_EQ(skeleton.GetSkin(), nullptr);
    EXPECT_EQ(head->GetAttachment(), defaults->GetAttachment(1, "head")) << "setup attachments from the default skin";

    // With no earlier skin, each slot's setup attachment is looked up by name in the new one, and
    // a slot the skin has no entry for keeps what it shows.
    skeleton.SetSkin(const_cast<Skin*>(armour));
    EXPECT_EQ(head->GetAttachment(), armour->GetAttachment(1, "head"));
    EXPECT_EQ(torso->GetAttachment(), armour->GetAttachment(0, "torso"));
    EXPECT_EQ(arm->GetAttachment(), defaults->GetAttachment(2, "arm_mesh")) << "armour has no arm";

    // Going from one skin to another swaps just the slots that show an attachment of the old skin.
    // The arm shows the default skin's mesh, so it stays although casual has an arm_mesh of its
    // own.
    ASSERT_TRUE(skeleton.SetSkin("casual"));
    EXPECT_EQ(head->GetAttachment(), casual->GetAttachment(1, "head")) << "armour's head swapped";
    EXPECT_EQ(torso->GetAttachment(), armour->GetAttachment(0, "torso")) << "casual has no torso";
    EXPECT_EQ(arm->GetAttachment(), defaults->GetAttachment(2, "arm_mesh")) << "not armour's: left alone";
    // Lookups by name try the current skin first, so this already gives casual's mesh while the
    // slot still shows the default one.
    EXPECT_EQ(skeleton.GetAttachment(2, "arm_mesh"), casual->GetAttachment(2, "arm_mesh"));
    EXPECT_EQ(skeleton.GetAttachment(3, "hitbox"), defaults->GetAttachment(3, "hitbox")) << "then the default skin";

    // An unknown name returns false and leaves the current skin in place.
    EXPECT_FALSE(skeleton.SetSkin("nobody"));
    EXPECT_EQ(skeleton.GetSkin(), casual);
    // Resolves the setup names anew through the current skin, which is what finally gives the arm
    // casual's mesh.
    skeleton.SetToSetupPose();
    EXPECT_EQ(arm->GetAttachment(), casual->GetAttachment(2, "arm_mesh")) << "setup attachments through the skin";
    EXPECT_EQ(skeleton.FindSlotIndex("marker_slot"), 6);
    EXPECT_EQ(skeleton.FindBone("nobody"), nullptr);
}

}  // namespace skeleton_pose_tests
