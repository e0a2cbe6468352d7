// The skeleton built-ins in the real runner on the OpenGL device, called on
// an instance given the fixture figure: frames after an animation the
// skeleton lacks, positions, skins made from skins and set as a struct, the
// list built-ins' sprite checks, slot colours, run-time attachments against
// skin ones, bounds and slots under a point, draw_skeleton on the caller's
// own sprite, and the answers without a skeleton or an instance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/vm/vnl_exception.h"
#include "tests/sprite/harness/skeleton_gl_game.h"
#include "tests/support/call_registered.h"

namespace skeleton_builtins_harness_tests {
namespace {

using namespace skeleton_gl_game;

// The Draw event is a plain function that cannot see the fixture, so the sprite index reaches it
// through this variable. While it is -1 the event draws nothing.
int32_t g_figure = -1;

// The Draw event: the figure at 0.5 s of "walk" on the left, a copy of the
// instance's own skeleton on the right.
void DrawEvent(CInstance* self, CInstance*) {
    if (g_figure < 0) return;
    RValue r = CallReleasing("draw_skeleton_time",
                             {RValue_MakeReal(g_figure), TextArgument("walk"), TextArgument("default"),
                              RValue_MakeReal(0.5), RValue_MakeReal(14), RValue_MakeReal(46), RValue_MakeReal(0.3),
                              RValue_MakeReal(0.3), RValue_MakeReal(0), RValue_MakeReal(0xFFFFFF), RValue_MakeReal(1)},
                             self);
    RValue_Free(&r);
    r = CallReleasing("draw_skeleton_instance",
                      {RValue_MakeReal(kSkeletonId), TextArgument("walk"), TextArgument("default"), RValue_MakeReal(0),
                       RValue_MakeReal(50), RValue_MakeReal(46), RValue_MakeReal(0.3), RValue_MakeReal(0.3),
                       RValue_MakeReal(0), RValue_MakeReal(0xFFFFFF), RValue_MakeReal(1)},
                      self);
    RValue_Free(&r);
}

// The fixture takes this table as a template argument, so it must have static storage and cannot
// be a local of a test.
ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_skel_Draw_0", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

RValue Real(double x) { return RValue_MakeReal(x); }
RValue Text(const char* text) { return TextArgument(text); }

class SkeletonBuiltinsHarness : public RoomGlFixture {
protected:
    SkeletonBuiltinsHarness() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}

    // The variable outlives the test, so it goes back to -1 before the base class shuts down; a
    // later game must not draw with an index from this one.
    void TearDown() override {
        g_figure = -1;
        RoomGlFixture::TearDown();
    }
    // The order matters: the figure is added to a started game, and the skeleton record is
    // expected only once the instance has the figure as its sprite. An image speed of 0 keeps the
    // image index from advancing by itself while a test steps frames.
    void Start(bool drawEvent = false) {
        HarnessOptions options;
        options.gameData = databuild::Build(Game(drawEvent));
        ASSERT_TRUE(harness_.Start(options));
        figure_ = AddFigure();
        ASSERT_GE(figure_, 0);
        self_ = SkeletonInstanceOfRoom();
        ASSERT_NE(self_, nullptr);
        self_->SetSpriteIndex(figure_);
        self_->imageSpeed = 0;
        ASSERT_NE(self_->GetSkeletonInstance(), nullptr);
    }
    // A built-in's result (released) as a number (a bool as 0 or 1), and the
    // text it raised.
    double Number(const char* name, std::vector<RValue> args, CInstance* self, std::string* raised = nullptr) {
        // Stays the answer when the built-in raises. No test expects -999, so an unexpected
        // exception fails the comparison instead of passing as a result.
        double answer = -999;
        try {
            RValue r = CallRegistered(name, args, self);
            answer = RValue_Kind(&r) == VALUE_BOOL ? r.real : NumberOrRefIndex(&r);
            RValue_Free(&r);
        } catch (const ScriptException& thrown) {
            // Written only on a throw, so a caller's string stays empty when the call succeeds.
            if (raised != nullptr) *raised = RValue_GetStringOrEmpty(ZQVNLException_Member(thrown.Value(), "message"));
        }
        // Runs after the catch, so the arguments are released whether the call returned or raised.
        // Callers must not free values they passed in.
        for (RValue& a : args) RValue_Free(&a);
        return answer;
    }
    std::string String(const char* name, std::vector<RValue> args) {
        RValue r = CallReleasing(name, std::move(args), self_);
        // A result of another kind becomes a marker text, so a test expecting an empty string
        // cannot pass on a number or an undefined value. The text is copied out before the result
        // is freed.
        std::string text = RValue_Kind(&r) == VALUE_STRING ? RValue_GetStringOrEmpty(&r) : "<not a string>";
        RValue_Free(&r);
        return text;
    }
    // Drops the number and keeps the message; an empty string means that nothing was raised.
    std::string Raised(const char* name, std::vector<RValue> args, CInstance* self) {
        std::string raised;
        Number(name, std::move(args), self, &raised);
        return raised;
    }
    double ListSize(double list) { return Number("ds_list_size", {Real(list)}, nullptr); }
    std::string ListText(double list, int i) {
        RValue r = CallReleasing("ds_list_find_value", {Real(list), Real(i)});
        std::string text = RValue_Kind(&r) == VALUE_STRING ? RValue_GetStringOrEmpty(&r) : "<not a string>";
        RValue_Free(&r);
        return text;
    }
    SkeletonInstance* Record() { return self_->GetSkeletonInstance(); }

    int32_t figure_ = -1;
    CInstance* self_ = nullptr;
};

TEST_F(SkeletonBuiltinsHarness, TracksFramesAndPositionsFollowTheirRules) {
    Start();
    // Starts away from 0 so that the reset below is visible.
    self_->imageIndex = 5;
    EXPECT_EQ(Number("skeleton_animation_set", {Text("no_such")}, self_), 1);
    EXPECT_EQ(self_->imageIndex, 0) << "reset although the skeleton lacks the animation";
    EXPECT_EQ(Record()->GetTrackFrame(0), 0);
    EXPECT_EQ(Number("skeleton_animation_set", {Text("walk")}, self_), 1);
    EXPECT_EQ(String("skeleton_animation_get", {}), "walk");
    EXPECT_DOUBLE_EQ(Number("skeleton_animation_get_duration", {Text("walk")}, self_), 1.25);
    // "walk" is 37.5 frames at 30: N is 37.
    Number("skeleton_animation_set_position", {Real(0), Real(-0.25)}, self_);
    // A negative position wraps, so -0.25 counts as 0.75. Three quarters of the unrounded 37.5
    // frames would be 28.125, so 27 also depends on the whole frame count.
    EXPECT_NEAR(Record()->GetTrackFrame(0), 27, 1e-3) << "75% of the track";
    // The track stands at 27 here, so reading 0 afterwards shows a real move: position 1 is the
    // start, not the last frame.
    Number("skeleton_animation_set_position", {Real(0), Real(1.0)}, self_);
    EXPECT_NEAR(Record()->GetTrackFrame(0), 0, 1e-3) << "the fractional part of 1 is 0";
    EXPECT_EQ(Number("skeleton_animation_get_position", {Real(5)}, self_), -1) << "no frames on the track";
    EXPECT_EQ(Number("skeleton_animation_set_ext", {Text("run"), Real(1)}, self_), 1);
    EXPECT_EQ(String("skeleton_animation_get_ext", {Real(1)}), "run");
    EXPECT_EQ(Number("skeleton_animation_mix", {Text("walk"), Text("run"), Real(0.5)}, self_), 1);
    // An event name the animation lacks gives an array holding a single -1, not an empty one, so
    // the length alone does not tell whether frames were found.
    RValue frames = CallReleasing("skeleton_animation_get_event_frames", {Text("walk"), Text("nothing")}, self_);
    ASSERT_EQ(RValue_Kind(&frames), VALUE_ARRAY);
    EXPECT_EQ(frames.arr->length, 1);
    EXPECT_EQ(RValue_AsReal(&frames.arr->items[0]), -1);
    RValue_Free(&frames);
}

TEST_F(SkeletonBuiltinsHarness, SkinsAttachmentsSlotsAndTheListChecks) {
    Start();
    RValue names;
    const ArrayRealOrText skins[2] = {{0, "default"}, {0, "armour"}};
    Array_FromRealsOrStrings(&names, skins, 2);
    RValue skin = CallReleasing("skeleton_skin_create", {Text("mix"), names}, self_);
    ASSERT_EQ(RValue_Kind(&skin), VALUE_OBJECT);
    // The answer is -1 even though the skin takes effect, so only the name read back next proves
    // it. Setting a skin by name answers 1. The helper frees the struct, so the test does not.
    EXPECT_EQ(Number("skeleton_skin_set", {skin}, self_), -1) << "a struct answers -1";
    EXPECT_EQ(String("skeleton_skin_get", {}), "mix") << "and the skin is set";
    EXPECT_EQ(Number("skeleton_skin_set", {Text("casual")}, self_), 1);
    EXPECT_EQ(String("skeleton_skin_get", {}), "casual");
    EXPECT_EQ(Raised("skeleton_skin_create", {Text("bad"), Real(3)}, self_),
              "skeleton_skin_create argument 2 incorrect type (number) expecting an Array");

    // 4294967295 is 0xFFFFFFFF, white with a full top byte. A slot that does not exist gives the
    // same number, so this result cannot show whether a slot is there.
    EXPECT_EQ(Number("skeleton_slot_colour_get", {Text("torso_slot")}, self_), 4294967295.0);
    EXPECT_EQ(Number("skeleton_slot_colour_get", {Text("no_slot")}, self_), 4294967295.0);
    EXPECT_EQ(Number("skeleton_slot_colour_set", {Text("torso_slot"), Real(0x0000FF), Real(0.5)}, self_), 1);
    // 4278190080 is 0xFF000000, so the expected value is 0xFF0000FF. The top byte stays full
    // although the alpha was set to 0.5; the alpha has to be read by its own built-in.
    EXPECT_EQ(Number("skeleton_slot_colour_get", {Text("torso_slot")}, self_), 4278190080.0 + 0xFF);
    EXPECT_DOUBLE_EQ(Number("skeleton_slot_alpha_get", {Text("torso_slot")}, self_), 0.5);

    std::string raised;
    // The name of a skin attachment answers 0, while "patch" answers 1 once it is created: the
    // check covers run-time attachments only. Any raised text is printed if this fails.
    EXPECT_EQ(Number("skeleton_attachment_exists", {Text("torso")}, self_, &raised), 0) << raised;
    EXPECT_EQ(Number("skeleton_attachment_create",
                     {Text("patch"), Real(0), Real(0), Real(4), Real(4), Real(1), Real(1), Real(0)}, self_),
              1);
    EXPECT_EQ(Number("skeleton_attachment_exists", {Text("patch")}, self_), 1);
    EXPECT_EQ(Number("skeleton_attachment_set", {Text("torso_slot"), Text("patch")}, self_), 1);
    EXPECT_EQ(String("skeleton_attachment_get", {Text("torso_slot")}), "patch");
    // A number of -1 in place of a name empties the slot, which then reads back as an empty
    // string.
    EXPECT_EQ(Number("skeleton_attachment_set", {Text("torso_slot"), Real(-1)}, self_), 1);
    EXPECT_EQ(String("skeleton_attachment_get", {Text("torso_slot")}), "");

    const double list = Number("ds_list_create", {}, nullptr);
    // Sprite 0 is not a skeleton. The texts are compared exactly: the bone and slot lists raise
    // the skin list's message, the animation list its own.
    EXPECT_EQ(Raised("skeleton_bone_list", {Real(0), Real(list)}, nullptr), "skeleton_skin_list: Sprite is not a Skeleton");
    EXPECT_EQ(Raised("skeleton_slot_list", {Real(0), Real(list)}, nullptr), "skeleton_skin_list: Sprite is not a Skeleton");
    EXPECT_EQ(Raised("skeleton_animation_list", {Real(0), Real(list)}, nullptr),
              "skeleton_animation_list: Sprite is not a Skeleton");
    // Success also answers -1, so the list's contents are the evidence that it worked.
    EXPECT_EQ(Number("skeleton_animation_list", {Real(figure_), Real(list)}, nullptr), -1);
    ASSERT_EQ(ListSize(list), 3);
    EXPECT_EQ(ListText(list, 0), "walk");
}

TEST_F(SkeletonBuiltinsHarness, BoundsSlotsAndDrawingOnTheCallersOwnSprite) {
    Start();
    // With track 0 emptied, no animation moves the bones off the setup pose during the step, and
    // the coordinates below can be worked out by hand.
    Record()->ClearTrack(0, false, 0);
    Record()->skeleton->SetToSetupPose();
    Record()->dirty = true;
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Number("skeleton_get_num_bounds", {}, self_), 1);
    RValue bounds = CallReleasing("skeleton_get_bounds", {Real(0)}, self_);
    ASSERT_EQ(RValue_Kind(&bounds), VALUE_ARRAY);
    // The vertex count, the name, then an x and y for each vertex: 2 + 4 * 2 = 10.
    ASSERT_EQ(bounds.arr->length, 10);
    EXPECT_EQ(RValue_AsReal(&bounds.arr->items[0]), 4);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&bounds.arr->items[1]), "hitbox");
    // The square (-10, -60)-(10, -40) about the instance at (32, 46); its
    // first vertex, (-10, -10) about the hip, is at (-10, -40) with y down.
    EXPECT_NEAR(RValue_AsReal(&bounds.arr->items[2]), 32 - 10, 1e-3);
    EXPECT_NEAR(RValue_AsReal(&bounds.arr->items[3]), 46 - 40, 1e-3);
    RValue_Free(&bounds);
    RValue none = CallReleasing("skeleton_get_bounds", {Real(1)}, self_);
    ASSERT_EQ(RValue_Kind(&none), VALUE_ARRAY);
    // An index past the last bound still gives the two leading items, with no vertices after them.
    EXPECT_EQ(none.arr->length, 2);
    RValue_Free(&none);

    // The torso's region at the hip's 20 up: the torso slot, and nothing
    // above it.
    const double list = Number("ds_list_create", {}, nullptr);
    // The point is (32, -24), 70 above the instance's origin because y runs down. The call answers
    // -1 on a hit and on a miss alike; the list tells them apart.
    EXPECT_EQ(Number("skeleton_find_slot", {Real(32), Real(46 - 70), Real(list)}, self_), -1);
    ASSERT_EQ(ListSize(list), 1);
    EXPECT_EQ(ListText(list, 0), "torso_slot");
    EXPECT_EQ(Number("skeleton_find_slot", {Real(500), Real(500), Real(list)}, self_), -1);
    EXPECT_EQ(ListSize(list), 0) << "cleared first";

    // draw_skeleton of the caller's own sprite changes its own skeleton.
    EXPECT_EQ(Number("draw_skeleton", {Real(figure_), Text("run"), Text("armour"), Real(3), Real(10), Real(10), Real(1),
                                       Real(1), Real(0), Real(0xFFFFFF), Real(1)},
                     self_),
              -1);
    // Track 0 was cleared at the start of this test, so "run" can only come from the draw call.
    EXPECT_EQ(String("skeleton_animation_get", {}), "run");
    EXPECT_EQ(String("skeleton_skin_get", {}), "armour");
    // No instance has this id and there is no caller either, yet the call returns -1 without
    // raising; a raise would have shown as -999.
    EXPECT_EQ(Number("draw_skeleton_instance", {Real(12345), Text(""), Text(""), Real(0), Real(0), Real(0), Real(1),
                                                Real(1), Real(0), Real(0xFFFFFF), Real(1)},
                     nullptr),
              -1);
}

// The figure's pixels in a column band: how many differ from the background.
int32_t Drawn(int left, int right) {
    int32_t n = 0;
    for (int y = 0; y < 48; ++y) {
        // The mask drops the top byte, so only the three colour channels are compared. The right
        // column is excluded.
        for (int x = left; x < right; ++x) n += (GlTest_EnginePixel(x, y) & 0xFFFFFF) != (kGrey & 0xFFFFFF);
    }
    return n;
}

TEST_F(SkeletonBuiltinsHarness, ADrawEventDrawsAtATimeAndACopyOfAnInstancesSkeleton) {
    Start(true);
    // Checked before any pixel is read, and after Start because the device is tested as the
    // running game left it.
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    g_figure = figure_;
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_GT(Drawn(4, 26), 20) << "draw_skeleton_time";
    EXPECT_GT(Drawn(40, 62), 20) << "draw_skeleton_instance";
    // The instance itself stands at x = 32, inside this band, so default drawing would show here.
    // The two drawn figures are at x = 14 and x = 50.
    EXPECT_EQ(Drawn(28, 38), 0) << "nothing between them: the instance draws by its Draw event only";
}

TEST_F(SkeletonBuiltinsHarness, WithoutASkeletonTheInitialResultsAndWithoutAnInstanceTheError) {
    Start();
    CInstance* block = BlockInstanceOfRoom();
    ASSERT_NE(block, nullptr);
    // An empty args list does not mean a call without arguments: the loop then passes the single
    // text "x". The initial result is 0 for some built-ins and -1 for others, so each row carries
    // its own.
    const struct {
        const char* name;
        std::vector<double> args;
        double initial;
    } cases[] = {
        {"skeleton_animation_set", {}, 0},          {"skeleton_animation_set_ext", {}, -1},
        {"skeleton_animation_get_frame", {0}, -1},  {"skeleton_animation_get_position", {0}, -1},
        {"skeleton_animation_mix", {}, -1},         {"skeleton_slot_colour_get", {}, -1},
        {"skeleton_get_num_bounds", {}, 0},         {"skeleton_collision_draw_set", {1}, -1},
        {"skeleton_bone_state_get", {}, -1},        {"skeleton_animation_get_duration", {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Real(a));
        if (c.args.empty()) args.push_back(Text("x"));
        EXPECT_EQ(Number(c.name, args, block), c.initial) << c.name;
        // The first call's helper frees the arguments it receives, so the second call gets newly
        // made ones.
        std::vector<RValue> again;
        for (double a : c.args) again.push_back(Real(a));
        if (c.args.empty()) again.push_back(Text("x"));
        // The calling helper runs no script frame: the text names no
        // built-in.
        EXPECT_TRUE(Raised(c.name, again, nullptr).ends_with("() must be called in an instance context")) << c.name;
    }
}

}  // namespace
}  // namespace skeleton_builtins_harness_tests
