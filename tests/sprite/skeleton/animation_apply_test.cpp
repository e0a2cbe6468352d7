// Applying animations: values at keys and between them per timeline kind,
// looping and clamping, weights and bases, events across a loop, draw
// order, attachment keys and deform keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/animation_apply.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_json.h"

namespace skeleton_apply_tests {

using namespace skel;

// Bones root and b (setup x 10, rotation 170, scale 2), slots s (on b) and
// t, an attachment and a box for attachment and deform keys, two events.
const char kSkeleton[] = R"({
  "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 10, "rotation": 170, "scaleX": 2}],
  "slots": [{"name": "s", "bone": "b", "attachment": "box", "color": "ffffffff"}, {"name": "t", "bone": "root"}],
  "skins": [{"name": "default", "attachments": {"s": {
      "box": {"type": "boundingbox", "vertexCount": 2, "vertices": [1, 2, 3, 4]},
      "other": {"type": "point"}}}}],
  "events": {"tick": {}, "end": {}},
  "animations": {
    "a": {
      "bones": {"b": {
        "translate": [{"x": 0, "y": 0}, {"time": 1, "x": 10, "y": -10}],
        "rotate": [{"value": 0}, {"time": 1, "value": 20}],
        "scale": [{"time": 0, "x": 1, "curve": "stepped"}, {"time": 1, "x": 3}],
        "shearx": [{"value": 0, "curve": [0.25, 0, 0.75, 8]}, {"time": 1, "value": 8}]
      }},
      "slots": {
        "s": {"rgba": [{"color": "000000ff"}, {"time": 2, "color": "ffffff00"}],
              "attachment": [{"time": 0.5, "name": null}, {"time": 1.5, "name": "other"}]},
        "t": {"alpha": [{"value": 1}, {"time": 2, "value": 0}]}
      },
      "deform": {"default": {"s": {"box": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [10, 20]}]}}},
      "drawOrder": [{"time": 1, "offsets": [{"slot": "s", "offset": 1}]}],
      "events": [{"time": 0, "name": "tick"}, {"time": 1, "name": "tick"}, {"time": 2, "name": "end"}]
    }
  }
})";

struct Fixture {
    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
    Fixture() {
        SkeletonJson json(static_cast<Atlas*>(nullptr));
        data.reset(json.ReadSkeletonData(kSkeleton, sizeof kSkeleton - 1));
        EXPECT_NE(data, nullptr) << json.Error();
        if (data) skeleton = std::make_unique<Skeleton>(*data);
    }
};

TEST(AnimationApply, BoneTimelinesAtAndBetweenKeys) {
    struct Case {
        float time;
        bool loop;
        float x, y, rotation, scaleX, shearX;
    };
    const Case cases[] = {
        {0, false, 10, 0, 170, 2, 0},
        // Linear halfway; scale stepped; the Bezier (0.25, 0) (0.75, 8) is
        // symmetric, so its midpoint is 4.
        {0.5f, false, 15, -5, 180, 2, 4},
        {1, false, 20, -10, 190, 6, 8},
        // Clamped at the duration (2, from the colour keys).
        {5, false, 20, -10, 190, 6, 8},
        // Looping: 2.5 is 0.5 into the second turn.
        {2.5f, true, 15, -5, 180, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Fixture f;
        ASSERT_NE(f.skeleton, nullptr);
        Animation_Apply(*f.data->animations[0], *f.skeleton, -1, c.time, c.loop, nullptr, 1, MixBase::Setup);
        const Bone& b = *f.skeleton->bones[1];
        EXPECT_NEAR(b.x, c.x, 1e-4);
        EXPECT_NEAR(b.y, c.y, 1e-4);
        EXPECT_NEAR(b.rotation, c.rotation, 1e-4);
        EXPECT_NEAR(b.scaleX, c.scaleX, 1e-4);
        EXPECT_NEAR(b.shearX, c.shearX, 1e-3);
    }
}

// Before its first key a timeline gives the setup value of its own channels
// only: a bone's other timelines, and a slot's colour keyed by another
// timeline, keep what those set, whichever comes first in the animation.
TEST(AnimationApply, BeforeItsFirstKeyATimelineResetsOnlyItsOwnChannels) {
    const char text[] = R"({
      "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 1, "rotation": 10}],
      "slots": [{"name": "s", "bone": "b", "color": "ffffffff"}],
      "animations": {"a": {
        "bones": {"b": {"translatex": [{"value": 5}], "rotate": [{"time": 1, "value": 90}],
                         "shearx": [{"value": 3}]}},
        "slots": {"s": {"rgb": [{"color": "ff0000"}], "alpha": [{"time": 1, "value": 0}]}}
      }}})";
    SkeletonJson json(static_cast<Atlas*>(nullptr));
    std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(text, sizeof text - 1));
    ASSERT_NE(data, nullptr) << json.Error();
    Skeleton skeleton(*data);
    Animation_Apply(*data->animations[0], skeleton, -1, 0.5f, false, nullptr, 1, MixBase::Setup);
    const Bone& b = *skeleton.bones[1];
    EXPECT_EQ(b.x, 6) << "the rotation before its key leaves the translation";
    EXPECT_EQ(b.rotation, 10);
    EXPECT_EQ(b.shearX, 3);
    const Color c = skeleton.slots[0]->color;
    EXPECT_EQ(c, (Color{1, 0, 0, 1})) << "the alpha before its key leaves the colour";
}

// The weight mixes from the base: the setup value or what the bone has.
TEST(AnimationApply, AWeightMixesFromTheBaseAndRotationTakesTheShorterArc) {
    Fixture f;
    ASSERT_NE(f.skeleton, nullptr);
    Bone& b = *f.skeleton->bones[1];
    Animation_Apply(*f.data->animations[0], *f.skeleton, -1, 1, false, nullptr, 0.5f, MixBase::Setup);
    EXPECT_NEAR(b.x, 15, 1e-4);
    EXPECT_NEAR(b.rotation, 180, 1e-4);
    b.x = 0;
    b.rotation = -150;  // 210: the key's 190 lies 20 degrees back, not 340 on
    Animation_Apply(*f.data->animations[0], *f.skeleton, -1, 1, false, nullptr, 0.5f, MixBase::Current);
    EXPECT_NEAR(b.x, 10, 1e-4);
    EXPECT_NEAR(b.rotation, -160, 1e-4);
}

TEST(AnimationApply, ColourAttachmentDrawOrderAndDeformKeys) {
    Fixture f;
    ASSERT_NE(f.skeleton, nullptr);
    Skeleton& sk = *f.skeleton;
    Slot& s = *sk.slots[0];
    Slot& t = *sk.slots[1];
    const Animation& a = *f.data->animations[0];
    Attachment* box = s.GetAttachment();
    ASSERT_NE(box, nullptr);

    Animation_Apply(a, sk, -1, 0.25f, false, nullptr, 1, MixBase::Setup);
    EXPECT_EQ(s.GetAttachment(), box) << "before the first attachment key: the setup attachment";
    EXPECT_NEAR(s.color.r, 0.125f, 1e-4);
    EXPECT_NEAR(s.color.a, 0.875f, 1e-4);
    EXPECT_NEAR(t.color.a, 0.875f, 1e-4);
    EXPECT_EQ(sk.drawOrder[0], &s) << "before the first draw-order key";
    ASSERT_EQ(s.deform.size(), 4u);
    // A quarter of the way to offsets (+10, +20) on the second vertex,
    // added to the setup vertices.
    EXPECT_EQ(s.deform, (KitVector<float>{1, 2, 5.5f, 9}));

    Animation_Apply(a, sk, -1, 0.75f, false, nullptr, 1, MixBase::Setup);
    EXPECT_EQ(s.GetAttachment(), nullptr) << "a key with a null name clears";

    s.SetAttachment(box);
    Animation_Apply(a, sk, -1, 1, false, nullptr, 1, MixBase::Setup);
    EXPECT_EQ(s.GetAttachment(), nullptr);
    s.SetAttachment(box);
    // Before the attachment keys the setup attachment stays, deformed.
    Animation_Apply(a, sk, -1, 0.4f, false, nullptr, 1, MixBase::Setup);
    EXPECT_NEAR(s.deform[2], 7, 1e-4);
    EXPECT_NEAR(s.deform[3], 12, 1e-4);

    Animation_Apply(a, sk, -1, 1.5f, false, nullptr, 1, MixBase::Setup);
    ASSERT_NE(s.GetAttachment(), nullptr);
    EXPECT_EQ(s.GetAttachment()->Name(), "other");
    EXPECT_EQ(sk.drawOrder[0], &t);
    EXPECT_EQ(sk.drawOrder[1], &s);
}

TEST(AnimationApply, EventsAreGatheredOnceAcrossALoopAndNotBackwards) {
    struct Case {
        float last, time;
        bool loop;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {-1, 0, false, {"tick"}},
        {0, 1, false, {"tick"}},
        {0.5f, 2, false, {"tick", "end"}},
        {1.5f, 2.5f, true, {"end", "tick"}},
        {1, 0.5f, false, {}},
        {2, 9, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + " to " + std::to_string(c.time));
        Fixture f;
        ASSERT_NE(f.skeleton, nullptr);
        KitVector<const Event*> events;
        Animation_Apply(*f.data->animations[0], *f.skeleton, c.last, c.time, c.loop, &events, 1, MixBase::Setup);
        std::vector<std::string> names;
        for (const Event* e : events) names.emplace_back(e->data->name);
        EXPECT_EQ(names, c.events);
    }
}

// A deform key's Bezier curve runs from 0 to 1 whatever the offsets it
// blends: the symmetric curve is halfway at half time.
TEST(AnimationApply, ADeformCurveBlendsTheWholeArrays) {
    const char text[] = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "b"}],
        "skins": [{"name": "default", "attachments": {"s": {"b": {"type": "boundingbox", "vertexCount": 1, "vertices": [1, 1]}}}}],
        "animations": {"a": {"deform": {"default": {"s": {"b": [
            {"time": 0, "vertices": [10], "curve": [0.25, 0, 0.75, 1]}, {"time": 1, "vertices": [20]}]}}}}}})";
    SkeletonJson json(static_cast<Atlas*>(nullptr));
    std::unique_ptr<SkeletonData> data(json.ReadSkeletonData(text, sizeof text - 1));
    ASSERT_NE(data, nullptr) << json.Error();
    Skeleton skeleton(*data);
    Animation_Apply(*data->animations[0], skeleton, -1, 0.5f, false, nullptr, 1, MixBase::Setup);
    ASSERT_EQ(skeleton.slots[0]->deform.size(), 2u);
    EXPECT_NEAR(skeleton.slots[0]->deform[0], 16, 1e-3);
    EXPECT_NEAR(skeleton.slots[0]->deform[1], 1, 1e-5);
}

}  // namespace skeleton_apply_tests
