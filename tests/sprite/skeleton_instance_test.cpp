// SkeletonInstance on the fixture figure, with a chosen game speed and no
// instance: posing from frames (repeats, wraps through the end and the
// start, backward steps, jumps, a dirty skeleton without track 0), tracks
// and mixes, frames and seconds, event key frames and their warnings, the
// copy, and the room code's frame count.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "tests/sprite/skeleton/skeleton_fixture.h"
#include "tests/sprite/skeleton_sprite_fixture.h"

namespace skeleton_instance_tests {
namespace {

// Global, like g_printed, because the hooks are plain function pointers and their lambdas cannot
// capture the fixture.
double g_gameSpeed = 30;
std::string g_printed;

// "walk" lasts 1.25 s: 37.5 frames at 30 frames per second.
constexpr float kWalkFrames = 37.5f;

// Gives each test its own figure data and a record attached to it. Print and speed hooks are
// process-wide, so TearDown has to take them out again.
class SkeletonInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both globals outlive a test; without the reset, a speed of 0.5 left by one test would
        // reach the next.
        g_gameSpeed = 30;
        g_printed.clear();
        RuntimeVariableHooks hooks{};
        // Reads the variable at each call, so a test can change the speed halfway through.
        hooks.gameSpeed = [] { return g_gameSpeed; };
        RuntimeVariables_SetHooks(&hooks);
        Core_SetPrintHooks([](const char* text) { g_printed += text; }, nullptr);
        data_ = skeleton_sprite_fixture::FigureData();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests may use
        // data_ and record_.skeleton unchecked.
        ASSERT_NE(data_, nullptr);
        record_.Init(data_.get());
        ASSERT_NE(record_.skeleton, nullptr);
    }
    void TearDown() override {
        // The record points into data_, so it is freed first. The hooks go last, which keeps
        // anything printed by the frees away from the console.
        record_.Free();
        // A deleted sprite still holds its slot; later tests count from 0.
        Sprite_FreeAll();
        Core_SetPrintHooks(nullptr, nullptr);
        RuntimeVariables_SetHooks(nullptr);
    }
    // In seconds. The track must hold an animation, as the result of GetCurrent is not checked for
    // null.
    float Time(int32_t track = 0) const { return record_.state->GetCurrent(track)->trackTime; }
    // Scale and angle stay fixed, so the frame is the only thing that can cause a new pose.
    void Pose(float frame) { record_.Pose(frame, 1, 1, 0, nullptr, nullptr); }

    // Declared before record_, so it is destroyed after the record that uses it.
    std::unique_ptr<SkeletonSpriteData> data_;
    SkeletonInstance record_;
};

TEST_F(SkeletonInstanceTest, AttachStartsTheFirstAnimationLoopingWithTheDefaultSkinAndBothBounds) {
    EXPECT_EQ(std::string(record_.GetTrackAnimationName(0)), "walk");
    EXPECT_TRUE(record_.IsTrackLooping(0));
    EXPECT_EQ(record_.currentAnimation, data_->skeletonData->animations[0]);
    ASSERT_NE(record_.skeleton->GetSkin(), nullptr);
    EXPECT_EQ(std::string(record_.skeleton->GetSkin()->Name()), "default");
    EXPECT_NE(record_.bounds, nullptr);
    EXPECT_NE(record_.rotatedBounds, nullptr);
    EXPECT_TRUE(record_.dirty);
    EXPECT_EQ(record_.state->listener, &SkeletonInstance_OnAnimationEvent);
    // The listener is a plain function, so the state's back pointer is what ties an event to its
    // record.
    EXPECT_EQ(record_.state->rendererObject, &record_);

    SkeletonInstance empty;
    // Without data the record stays empty, and the calls below answer false, zero or an empty
    // string instead of reaching for a skeleton.
    empty.Init(nullptr);
    EXPECT_EQ(empty.skeleton, nullptr);
    EXPECT_FALSE(empty.Pose(3, 1, 1, 0, nullptr, nullptr));
    EXPECT_FALSE(empty.SetAnimation("walk", true, nullptr));
    EXPECT_EQ(empty.GetTrackFrames(0, nullptr), 0.0f);
    // An empty string rather than null, which std::string could not be built from.
    EXPECT_EQ(std::string(empty.GetTrackAnimationName(0)), "");
}

TEST_F(SkeletonInstanceTest, PosingTwiceAtTheSameFrameScaleAndAngleDoesNotAdvance) {
    EXPECT_TRUE(record_.Pose(5, 2, 2, 30, nullptr, nullptr));
    const float once = Time();
    // The first pose moves from frame 0 to 5: 5 / 30 = 0.1667 seconds.
    EXPECT_NEAR(once, 5.0f / 30, 1e-6);
    // False says that nothing was posed, because frame, scale and angle all match the last call.
    EXPECT_FALSE(record_.Pose(5, 2, 2, 30, nullptr, nullptr));
    EXPECT_FLOAT_EQ(Time(), once);
    // Within 1e-5 of the last frame is the same frame; a new scale or angle
    // re-poses without moving the time.
    EXPECT_FALSE(record_.Pose(5.000001f, 2, 2, 30, nullptr, nullptr));
    EXPECT_TRUE(record_.Pose(5, 3, 2, 30, nullptr, nullptr));
    EXPECT_TRUE(record_.Pose(5, 3, 2, 45, nullptr, nullptr));
    EXPECT_FLOAT_EQ(Time(), once);
    // The scale is kept on the skeleton, the angle on the record.
    EXPECT_EQ(record_.skeleton->scaleX, 3.0f);
    EXPECT_EQ(record_.angle, 45.0f);
}

TEST_F(SkeletonInstanceTest, ForwardStepsWrapThroughTheEnd) {
    Pose(0);
    // Poses 5, 10 and so on to 35. The next line goes to 36.5, one frame short of the end, by
    // steps small enough to set a forward direction.
    for (float frame = 5; frame <= kWalkFrames - 1; frame += 5) Pose(frame);
    Pose(kWalkFrames - 1);
    // The step to frame 1 relies on this direction: taken by itself, 36.5 to 1 would be a move of
    // 35.5 frames back.
    EXPECT_EQ(record_.direction, 1);
    const float before = Time();
    Pose(1);
    // Two frames on through the end, not thirty-five back.
    EXPECT_NEAR(Time() - before, 2.0f / 30, 1e-5);
    // The frame is stored as asked for, while the track time runs on past the duration: 38.5 / 30
    // is 1.283 seconds against 1.25.
    EXPECT_FLOAT_EQ(record_.currentFrame, 1);
}

TEST_F(SkeletonInstanceTest, BackwardStepsWrapThroughTheStartRewindingLoopsAndClampingOthers) {
    struct Case {
        bool loop;
        // From frame 1, two frames back is frame -1. A loop takes that to 36.5, which is 1.25 -
        // 1/30 seconds; an animation that does not loop stops at 0.
        float expected;
    };
    for (const Case& c : {Case{true, 1.25f - 1.0f / 30}, Case{false, 0.0f}}) {
        // Without a mix this restarts the animation, so the second case does not inherit the time
        // of the first.
        record_.SetAnimation("walk", c.loop, nullptr);
        Pose(0);
        Pose(20);  // a jump: no direction
        // Half of 37.5 is 18.75, and a move of 20 frames is beyond it, so it says nothing about
        // direction.
        EXPECT_EQ(record_.direction, 0);
        // Steps of 5, 5, 5 and 4 frames, each well under half the length, settle the direction as
        // backward.
        for (float frame : {15.0f, 10.0f, 5.0f, 1.0f}) Pose(frame);
        EXPECT_EQ(record_.direction, -1);
        EXPECT_NEAR(Time(), 1.0f / 30, 1e-5);
        // 35.5 frames forward by the numbers alone; the backward direction turns it into two
        // frames back.
        Pose(kWalkFrames - 1);
        // Two frames back through the start.
        EXPECT_NEAR(Time(), c.expected, 1e-5) << "loop " << c.loop;
        EXPECT_EQ(record_.direction, 0) << "a jump of at least half the length";
    }
}

TEST_F(SkeletonInstanceTest, ADirtySkeletonWithoutTrackZeroAdvancesOneSecond) {
    record_.SetAnimationOnTrack("wave", 1, true, nullptr);
    // With false the track is emptied at once, without an empty animation fading in its place, so
    // GetCurrent gives null.
    record_.ClearTrack(0, false, 0);
    ASSERT_EQ(record_.state->GetCurrent(0), nullptr);
    // Set by hand, since the one-second advance depends on both the flag and the empty track 0.
    record_.dirty = true;
    EXPECT_TRUE(record_.Pose(0, 1, 1, 0, nullptr, nullptr));
    // Frame 0 was asked for, yet track 1 moved by a full second: with track 0 empty there is no
    // animation to turn the frame into a time.
    EXPECT_NEAR(Time(1), 1.0f, 1e-6);
    EXPECT_FALSE(record_.dirty);
}

TEST_F(SkeletonInstanceTest, SettingAnimationsRestartsWithoutAMixAndKeepsTheFrameWithOne) {
    Pose(0);
    Pose(6);
    // False means no mix was found, not that the call failed: "run" is on the track afterwards. An
    // unknown name also answers false, so the result alone cannot tell the two apart.
    EXPECT_FALSE(record_.SetAnimation("run", true, nullptr));
    EXPECT_EQ(record_.currentFrame, 0.0f);
    EXPECT_TRUE(record_.dirty);
    EXPECT_EQ(std::string(record_.GetTrackAnimationName(0)), "run");

    Pose(0);
    Pose(4);
    // Mixes are directional, given as from and to; this one serves the change from "run" back to
    // "walk".
    record_.SetMix("run", "walk", 0.2f);
    EXPECT_TRUE(record_.SetAnimation("walk", true, nullptr));
    EXPECT_EQ(record_.currentFrame, 4.0f);
    // With a mix the record is not marked dirty and keeps frame 4, so the next pose goes on from
    // there while the old animation fades.
    EXPECT_FALSE(record_.dirty);
    // The outgoing animation stays linked to the new entry for as long as the mix runs.
    EXPECT_EQ(record_.state->GetCurrent(0)->mixingFrom->animation->name, "run");

    const skel::Animation* current = record_.currentAnimation;
    // Only track 0 drives the record's current animation, frame and dirty flag; other tracks leave
    // all three alone.
    EXPECT_FALSE(record_.SetAnimationOnTrack("wave", 1, false, nullptr));
    EXPECT_EQ(record_.currentAnimation, current);
    EXPECT_EQ(record_.currentFrame, 4.0f);
    EXPECT_FALSE(record_.dirty);
    EXPECT_EQ(std::string(record_.GetTrackAnimationName(1)), "wave");

    EXPECT_FALSE(record_.SetAnimation("nothing", true, nullptr));
    EXPECT_FALSE(record_.SetAnimationOnTrack(nullptr, 2, true, nullptr)) << "no name finds nothing off track 0";
    EXPECT_FALSE(record_.SetAnimationOnTrack("walk", -1, true, nullptr));
    // An index this large must not be met by growing the track list, which would need about a
    // billion entries.
    EXPECT_FALSE(record_.SetAnimationOnTrack("walk", 1 << 30, true, nullptr));
}

TEST_F(SkeletonInstanceTest, TracksAnswerFramesSecondsAndTheirState) {
    EXPECT_FLOAT_EQ(record_.GetTrackFrames(0, nullptr), kWalkFrames);
    record_.SetTrackFrame(0, 40);  // wraps to 2.5
    EXPECT_NEAR(Time(), 2.5f / 30, 1e-6);
    EXPECT_TRUE(record_.dirty);
    EXPECT_NEAR(record_.GetTrackFrame(0), 2.5f, 1e-4);
    record_.SetTrackFrame(0, std::nanf(""));
    EXPECT_NEAR(record_.GetTrackFrame(0), 2.5f, 1e-4) << "a frame that is no number changes nothing";
    EXPECT_DOUBLE_EQ(record_.GetAnimationDuration("walk"), 1.25);
    // 37.5 frames count as 38 here, whereas Sprite_GetAnimationFrameCount answers 37 for the same
    // animation.
    EXPECT_EQ(record_.GetAnimationFrames("walk"), 38);
    EXPECT_EQ(record_.GetAnimationDuration("none"), 0.0);
    EXPECT_EQ(record_.GetAnimationFrames("none"), 0);
    // The lookups of duration and of frames each print their own warning, hence the line twice.
    EXPECT_EQ(g_printed, "WARNING: Could not find animation \"none\"\nWARNING: Could not find animation \"none\"\n");

    record_.SetAnimationOnTrack("wave", 1, false, nullptr);
    EXPECT_FALSE(record_.IsTrackFinished(1));
    EXPECT_FALSE(record_.IsTrackLooping(1));
    // Written directly to put the track past the end of "wave" without posing.
    record_.state->GetCurrent(1)->trackTime = 2;
    EXPECT_TRUE(record_.IsTrackFinished(1));
    EXPECT_FALSE(record_.IsTrackFinished(0)) << "a looping track never finishes";
    // A track that was never used is not finished either.
    EXPECT_FALSE(record_.IsTrackFinished(7));
    // With true, an empty animation takes over and fades in for 0.1 seconds, so the track still
    // answers a name. With false it is dropped at once and the name is empty.
    record_.ClearTrack(1, true, 0.1f);
    EXPECT_EQ(std::string(record_.GetTrackAnimationName(1)), "<empty>");
    record_.ClearTrack(1, false, 0);
    EXPECT_EQ(std::string(record_.GetTrackAnimationName(1)), "");
    record_.ClearTrack(9, false, 0);  // beyond the tracks: nothing

    // Below one frame per second the truncated rate is 0.
    g_gameSpeed = 0.5;
    EXPECT_EQ(record_.GetTrackFrame(0), 0.0f);
    // With a rate of 0 there is no way to turn a frame into seconds, so the time keeps the 2.5
    // frames set earlier.
    record_.SetTrackFrame(0, 1);
    EXPECT_NEAR(Time(), 2.5f / 30, 1e-6);
}

TEST_F(SkeletonInstanceTest, EventFramesAnswerTheKeysAndEachWarning) {
    std::vector<float> frames;
    EXPECT_TRUE(record_.GetEventFrames("walk", "step", &frames));
    // A key at 0.5 seconds is frame 15 at 30 frames per second.
    EXPECT_EQ(frames, std::vector<float>{15.0f});
    EXPECT_TRUE(record_.GetEventFrames("run", "shout", &frames));
    // The result replaces the vector's contents: the 15 of the call before is gone.
    EXPECT_EQ(frames, std::vector<float>{3.0f});
    EXPECT_EQ(g_printed, "");

    struct Case {
        const char* animation;
        const char* event;
        const char* warning;
    };
    std::string error;
    // An animation without any content, which the figure lacks, is needed to reach the warning
    // about timelines.
    const std::string text = R"({"bones":[{"name":"root"}],"animations":{"still":{}}})";
    auto bare = skeleton_fixture::ReadSkeletonText(text.data(), text.size(), &error);
    ASSERT_NE(bare, nullptr) << error;
    SkeletonInstance still;
    // Attached to bare skeleton data without a sprite's data around it. The data is declared first
    // and so outlives the record.
    still.Attach(bare.get());
    for (const Case& c : {Case{"none", "step", "WARNING: Could not find animation \"none\"\n"},
                          Case{"wave", "step", "WARNING: Could not find any events in animation \"wave\"\n"},
                          Case{"walk", "jump", "WARNING: Could not find event with name \"jump\" in animation \"walk\"\n"},
                          Case{"still", "step", "WARNING: Animation \"still\" has no timelines\n"}}) {
        g_printed.clear();
        const SkeletonInstance& on = std::string(c.animation) == "still" ? still : record_;
        EXPECT_FALSE(on.GetEventFrames(c.animation, c.event, &frames));
        // Failure empties the vector as well: in the first case it still held the 3 found in
        // "run".
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(g_printed, c.warning);
    }
}

TEST_F(SkeletonInstanceTest, BoundsTurnByMinusTheAngle) {
    record_.Pose(0, 1, 1, 0, nullptr, nullptr);
    ASSERT_EQ(record_.bounds->PolygonCount(), 1);
    const float x = record_.bounds->Polygon(0).vertices[0], y = record_.bounds->Polygon(0).vertices[1];
    // The frame is the same, so the new angle alone causes this pose and the time does not move.
    record_.Pose(0, 1, 1, 90, nullptr, nullptr);
    // -90 degrees: (x, y) goes to (y, -x).
    EXPECT_NEAR(record_.rotatedBounds->Polygon(0).vertices[0], y, 1e-4);
    EXPECT_NEAR(record_.rotatedBounds->Polygon(0).vertices[1], -x, 1e-4);
    EXPECT_NEAR(record_.bounds->Polygon(0).vertices[0], x, 1e-4) << "the plain bounds are not turned";
    const skel::SkeletonBounds& r = *record_.rotatedBounds;
    // The box is measured anew from the turned vertices. Turning its two corners instead could
    // leave a minimum above its maximum.
    EXPECT_LE(r.minX, r.maxX);
    // A quarter turn swaps the sides, so the turned width is the plain height.
    EXPECT_NEAR(r.maxX - r.minX, record_.bounds->maxY - record_.bounds->minY, 1e-3);
}

TEST_F(SkeletonInstanceTest, ACopyKeepsTheAnimationSkinShownAttachmentsMixesAndFrame) {
    record_.SetMix("walk", "run", 0.25f);
    record_.SetAnimation("run", true, nullptr);
    record_.SetSkinByName("armour");
    // Clears a slot after the skin is set, so a copy that only applied the skin again would show
    // the attachment and fail.
    record_.skeleton->FindSlot("clip_slot")->SetAttachment(nullptr);
    record_.drawCollision = true;
    record_.Pose(0, 2, 3, 10, nullptr, nullptr);
    record_.Pose(6, 2, 3, 10, nullptr, nullptr);

    SkeletonInstance copy;
    copy.Copy(record_);
    EXPECT_EQ(std::string(copy.GetTrackAnimationName(0)), std::string(record_.GetTrackAnimationName(0)));
    EXPECT_EQ(std::string(copy.skeleton->GetSkin()->Name()), "armour");
    EXPECT_EQ(copy.skeleton->FindSlot("clip_slot")->GetAttachment(), nullptr);
    // The same pointer, not an equal one: both records draw on attachments held by the shared
    // data.
    EXPECT_EQ(copy.skeleton->FindSlot("head_slot")->GetAttachment(),
              record_.skeleton->FindSlot("head_slot")->GetAttachment());
    // Mixes are looked up by animation pointer, which works for the copy because it uses the same
    // skeleton data.
    EXPECT_FLOAT_EQ(copy.stateData->GetMix(data_->skeletonData->FindAnimation("walk"),
                                           data_->skeletonData->FindAnimation("run")),
                    0.25f);
    EXPECT_TRUE(copy.drawCollision);
    EXPECT_FLOAT_EQ(copy.currentFrame, record_.currentFrame);
    EXPECT_EQ(copy.skeleton->scaleX, 2.0f);
    EXPECT_EQ(copy.angle, 10.0f);
    // A copy starts without a direction, so its first steps have to establish one before a wrap is
    // recognised.
    EXPECT_EQ(copy.direction, 0);
    // Not dirty, so the next pose continues from the copied frame instead of starting over.
    EXPECT_FALSE(copy.dirty);
    EXPECT_EQ(copy.dataSerial, data_->serial);
}

TEST_F(SkeletonInstanceTest, RoomCodeCountsTheFirstAnimationsWholeFrames) {
    const int32_t index = skeleton_sprite_fixture::AddFigureSprite("spr_count_figure");
    ASSERT_GE(index, 0);
    // 1.25 x 30 = 37.5, cut down to whole frames.
    EXPECT_EQ(Sprite_GetAnimationFrameCount(index), 37);
    CSprite* sprite = Sprite_Get(index);
    EXPECT_FLOAT_EQ(Skeleton_FirstAnimationDuration(sprite), 1.25f);
    sprite->playbackSpeedType = 0;
    sprite->playbackSpeed = 12;  // frames per second of its own
    // 1.25 x 12 = 15: the sprite's own speed replaces the game speed of 30.
    EXPECT_EQ(Sprite_GetAnimationFrameCount(index), 15);
    delete sprite->skeletonData;
    // Cleared after the delete, so that the sprite's own deletion below does not free the data
    // again.
    sprite->skeletonData = nullptr;
    // Without data the count falls back to 1, not 0, while the duration is 0.
    EXPECT_EQ(Sprite_GetAnimationFrameCount(index), 1);
    EXPECT_EQ(Skeleton_FirstAnimationDuration(sprite), 0.0f);
    EXPECT_TRUE(Sprite_Delete(index));
}

TEST(SkeletonInstanceRelease, AReleasedRecordGoesOnceItsOperationReturns) {
    auto data = skeleton_sprite_fixture::FigureData();
    ASSERT_NE(data, nullptr);
    SkeletonInstance* record = SkeletonInstance::Create(data.get());
    {
        SkeletonBusy busy(record);
        // The release is only noted while busy is alive; the record goes when busy leaves its
        // scope. After the block the pointer must not be used.
        SkeletonInstance::Release(record);
        EXPECT_TRUE(busy.Released());
        EXPECT_NE(record->skeleton, nullptr) << "still whole while the operation runs";
    }
    // Releasing null is allowed and does nothing.
    SkeletonInstance::Release(nullptr);
}

}  // namespace
}  // namespace skeleton_instance_tests
