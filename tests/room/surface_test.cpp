// The surface table and the target stack on the null device: creation
// errors, nested set/reset restoring target, viewport and camera, the two
// stack limits, frees and resizes of surfaces in use, pixel reads and the
// grab of a rectangle partly outside a surface.
#include "runner/room/surface.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/camera.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/bitmap32.h"
#include "runner/vm/function_registry.h"
#include "tests/gfx/device_test_support.h"
#include "tests/support/call_registered.h"

namespace {

// Exercises render surfaces mostly through the script built-ins, called by name, and then checks
// the engine state behind them with the GR_Surface functions. Set and reset work as a push and a
// pop on one shared stack, so each test has to balance them or expect the refusal. A refused call
// shows up as a failure value plus a logged message, and the tests check both. Tests that bind a
// target call Start first; the last one leaves it out on purpose.
class SurfaceTest : public RunnerDeviceTest {
protected:
    void SetUp() override {
        RunnerDeviceTest::SetUp();
        int32_t id = -1;
        // The function registry can outlive a single test, so the built-ins are registered only
        // when a lookup by name does not find them yet.
        if (!Function_FindByName("surface_create", &id)) Builtins_Surface_Register();
        Surface_ResetAll();
    }
    void TearDown() override {
        // Surfaces go before the textures, and both go before the base class takes down its own
        // part, so no surface or texture entry carries over into the next test.
        Surface_ResetAll();
        GR_Texture_FreeAll();
        RunnerDeviceTest::TearDown();
    }

    static RValue Number(double v) {
        RValue r;
        RValue_InitReal(&r, v);
        return r;
    }
    // Builds a surface reference by hand, so a test can also pass ids that no surface has, such as
    // 77.
    static RValue Ref(int32_t id) {
        RValue r;
        r.v64 = RValue_MakeRef(REF_SURFACE, uint32_t(id));
        r.kind = VALUE_REF;
        return r;
    }
    static RValue Call(const char* name, std::vector<RValue> args) {
        return CallRegistered(name, args);
    }
    // Returns the index held in the reference the built-in gives back; a refused creation yields
    // -1 here.
    static int32_t Create(int32_t w, int32_t h) {
        RValue r = Call("surface_create", {Number(w), Number(h)});
        return RValue_RefIndex(&r);
    }
    static bool SetTarget(int32_t id) { return Call("surface_set_target", {Ref(id)}).real != 0.0; }
    static bool ResetTarget() { return Call("surface_reset_target", {}).real != 0.0; }
    // Packs the four values into one vector so that a whole viewport is compared in a single
    // expectation.
    static std::vector<int> Viewport() {
        int x = 0, y = 0, w = 0, h = 0;
        GR_GetViewport(&x, &y, &w, &h);
        return {x, y, w, h};
    }
};

TEST_F(SurfaceTest, CreationRefusesBadSizesAndFormats) {
    Start();
    struct Case {
        std::vector<double> args;
        const char* message;
    };
    const Case cases[] = {
        {{0, 16}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {{16, -1}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {{16, 16, 7}, "Surface can't be created with format 7"},
        {{16, 16, 16}, "Surface can't be created with format 16"},
    };
    for (const Case& c : cases) {
        // The first two cases expect the same text, so without clearing the log the second would
        // pass on the line left by the first.
        lines.clear();
        std::vector<RValue> args;
        for (double v : c.args) args.push_back(Number(v));
        RValue r = Call("surface_create", args);
        EXPECT_EQ(RValue_RefIndex(&r), -1) << c.message;
        EXPECT_TRUE(Logged(c.message)) << c.message;
    }
    // Unlike surface_create, which returns a reference with index -1, the ext form fails with a
    // plain real -1, so the result is read directly as a number.
    RValue ext = Call("surface_create_ext", {Number(0), Number(4), Number(4)});
    EXPECT_EQ(ext.real, -1.0);
    EXPECT_TRUE(Logged("surface_create_ext() not supported"));
    EXPECT_EQ(GR_Surface_FormatName(7), std::string("surface_unknown"));
    EXPECT_EQ(GR_Surface_FormatName(14), std::string("surface_rgba16float"));

    // Ids count on and are not reused while their surface exists.
    const int32_t a = Create(4, 4), b = Create(4, 4);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(GR_Surface_HasDepth(a));
    // The switch acts on surfaces made after it: a was created with depth before this line, and c,
    // created next, has none.
    Surface_SetDepthEnabled(false);
    const int32_t c = Create(4, 4);
    EXPECT_FALSE(GR_Surface_HasDepth(c));
    // No format was passed for c, so this is the format a surface gets by default.
    EXPECT_EQ(GR_Surface_GetFormat(c), 6);
    EXPECT_EQ(GR_Surface_GetWidth(99), -1);
}

TEST_F(SurfaceTest, NestedTargetsRestoreTargetViewportAndCamera) {
    Start();
    // The two sizes differ from each other and from the 30 x 20 viewport set next, so each
    // viewport read below tells which target it belongs to.
    const int32_t a = Create(16, 8), b = Create(4, 4);
    GR_SetViewport(1, 2, 30, 20);
    Camera_ShowDefaultRect(5.0f, 6.0f, 30.0f, 20.0f, 0.0f);
    // Levels are compared with this starting value: two different targets add two, and two resets
    // bring it back.
    const int level = GR_RenderTargetLevel();

    ASSERT_TRUE(SetTarget(a));
    EXPECT_EQ(Viewport(), (std::vector<int>{0, 0, 16, 8}));
    ASSERT_TRUE(SetTarget(b));
    EXPECT_EQ(GR_Surface_GetTarget(), b);
    EXPECT_EQ(GR_RenderTargetLevel(), level + 2);
    EXPECT_EQ(Viewport(), (std::vector<int>{0, 0, 4, 4}));

    ASSERT_TRUE(ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), a);
    EXPECT_EQ(Viewport(), (std::vector<int>{0, 0, 16, 8}));
    ASSERT_TRUE(ResetTarget());
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_EQ(GR_RenderTargetLevel(), level);
    EXPECT_EQ(Viewport(), (std::vector<int>{1, 2, 30, 20}));
    ViewCamera* camera = Camera_Manager().GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->viewX, 5.0f);
    EXPECT_EQ(camera->viewWidth, 30.0f);

    // Both sets have been undone, so a third reset finds nothing to pop; it returns false and logs
    // instead of changing the target.
    EXPECT_FALSE(ResetTarget());
    EXPECT_TRUE(Logged("Unbalanced surface stack. you are trying to pop a surface that has not been set."));
}

TEST_F(SurfaceTest, SameTargetPushesWithoutRebindAndStageOneIsRestoredBySave) {
    Start();
    const int32_t a = Create(8, 8), b = Create(8, 8);
    ASSERT_TRUE(SetTarget(a));
    const int level = GR_RenderTargetLevel();
    ASSERT_TRUE(SetTarget(a));
    // The second set of the same surface adds a stack entry but no device level, so its reset pops
    // the entry and leaves a bound.
    EXPECT_EQ(GR_Surface_StackCount(), 2);
    EXPECT_EQ(GR_RenderTargetLevel(), level);
    ASSERT_TRUE(ResetTarget());
    EXPECT_EQ(GR_RenderTargetLevel(), level);
    EXPECT_EQ(GR_Surface_GetTarget(), a);

    // Stage 1 pushes nothing; the reset of the stage-0 set before it puts
    // back the stage-1 target that set saved.
    ASSERT_TRUE(Call("surface_set_target_ext", {Number(1), Ref(b)}).real != 0.0);
    // The one entry left is the first set of a; the stage-1 call did not add to it.
    EXPECT_EQ(GR_Surface_StackCount(), 1);
    EXPECT_EQ(GR_Surface_GetTargetExt(1), b);
    ASSERT_TRUE(ResetTarget());
    EXPECT_EQ(GR_Surface_GetTargetExt(1), -1);
    // Stage 4 is out of range: the getter answers -1 quietly, while the setter below returns false
    // and logs.
    EXPECT_EQ(GR_Surface_GetTargetExt(4), -1);
    EXPECT_FALSE(Call("surface_set_target_ext", {Number(4), Ref(b)}).real != 0.0);
    EXPECT_TRUE(Logged("surface_set_target failing as stage not valid 4 0"));
}

TEST_F(SurfaceTest, StackLimits) {
    Start();
    const int32_t a = Create(8, 8), b = Create(8, 8);
    // The same target nests without device levels up to the stack's 17.
    for (int i = 0; i < SURFACE_STACK_SIZE; ++i) ASSERT_TRUE(SetTarget(a)) << i;
    EXPECT_FALSE(SetTarget(a));
    EXPECT_TRUE(Logged(
        "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
    for (int i = 0; i < SURFACE_STACK_SIZE; ++i) ASSERT_TRUE(ResetTarget()) << i;

    // Changing targets meets the device's levels first; the failing entry
    // stays so that the matching reset pops it.
    lines.clear();
    // Counts the sets that succeed. Alternating a and b makes every set a change of target, so
    // each needs a device level; eight succeed and the ninth, with a again, fails.
    int set = 0;
    while (set < SURFACE_STACK_SIZE && SetTarget(set % 2 == 0 ? a : b)) ++set;
    EXPECT_EQ(set, 8);
    EXPECT_TRUE(Logged(
        "surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
    // Eight successful sets plus the failed one. The count also shows that the set refused by the
    // full stack earlier left no entry behind, or there would be more than nine.
    EXPECT_EQ(GR_Surface_StackCount(), 9);
    // Nine resets are needed, one of them for the failed set, before the level is back at 0.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(ResetTarget()) << i;
    EXPECT_EQ(GR_RenderTargetLevel(), 0);
}

TEST_F(SurfaceTest, FreeAndResizeOfSurfacesInUse) {
    Start();
    const int32_t a = Create(8, 8);
    ASSERT_TRUE(SetTarget(a));
    Call("surface_free", {Ref(a)});
    EXPECT_TRUE(Logged("Surface in use via surface_set_target(). It can not be freed"));
    EXPECT_TRUE(GR_Surface_Exists(a));
    // A surface on the target stack keeps its size as well: the resize returns 0 and logs.
    EXPECT_EQ(Call("surface_resize", {Ref(a), Number(4), Number(4)}).real, 0.0);
    EXPECT_TRUE(Logged("It can not be resized until"));
    // Engine code frees it anyway, popping the stack once first.
    GR_Surface_Free(a, false);
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_EQ(GR_Surface_StackCount(), 0);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);

    const int32_t b = Create(8, 8);
    EXPECT_EQ(Call("surface_resize", {Ref(b), Number(20), Number(10)}).real, 1.0);
    EXPECT_EQ(GR_Surface_GetWidth(b), 20);
    EXPECT_EQ(GR_Surface_GetHeight(b), 10);
    EXPECT_EQ(Call("surface_resize", {Ref(b), Number(8193), Number(10)}).real, 0.0);
    EXPECT_TRUE(Logged("Invalid surface dimensions"));
    lines.clear();
    Call("surface_resize", {Ref(77), Number(8), Number(8)});
    EXPECT_TRUE(Logged("Surface does not exist"));

    // The application surface only records the request for the next frame.
    ASSERT_NE(Surface_CreateApp(64, 48), nullptr);
    const int32_t app = Surface_AppId();
    lines.clear();
    EXPECT_EQ(Call("surface_resize", {Ref(app), Number(0), Number(100)}).real, 0.0);
    EXPECT_TRUE(Logged("Invalid surface dimensions"));
    EXPECT_EQ(Call("surface_resize", {Ref(app), Number(1280), Number(720)}).real, 1.0);
    // The call returned 1, yet the size is still 64 x 48, because the request has not been applied
    // at this point.
    EXPECT_EQ(GR_Surface_GetWidth(app), 64);
    EXPECT_EQ(GR_Surface_GetHeight(app), 48);
    // Script frees leave it; the engine's free takes it.
    Call("surface_free", {Ref(app)});
    EXPECT_TRUE(GR_Surface_Exists(app));
    Surface_FreeApp();
    EXPECT_FALSE(GR_Surface_Exists(app));
    EXPECT_EQ(Surface_AppId(), SURFACE_APP_NONE);
}

TEST_F(SurfaceTest, PixelsAndGrabsOutsideTheSurface) {
    Start();
    const int32_t a = Create(2, 2);
    // Alpha is in the top byte and red in the lowest. surface_getpixel drops the alpha and gives
    // 0x0000FF, or 255; the ext form keeps the whole word, 0xFF0000FF, or 4278190335.
    const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};  // opaque red
    GR_WriteTexturePixels(red, GR_Texture_GetD3D(GR_Surface_GetTextureId(a)), 2, 2);
    EXPECT_EQ(Call("surface_getpixel", {Ref(a), Number(1), Number(1)}).real, 255.0);
    EXPECT_EQ(Call("surface_getpixel_ext", {Ref(a), Number(0), Number(1)}).real, 4278190335.0);

    // The grab starts two pixels left of the surface, so its columns 2 and 3 show surface columns
    // 0 and 1. Only rows 0 and 1 exist, and everything else must read as zero.
    std::unique_ptr<CBitmap32> grab = GR_Surface_Screenshot_Part(a, -2, 0, 4, 4);
    ASSERT_NE(grab, nullptr);
    EXPECT_TRUE(Logged("Trying to grab data from outside surface bounds: x = -2, y = 0, w = 4, h = 4"));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint32_t want = x >= 2 && y < 2 ? 0xFF0000FFu : 0u;
            EXPECT_EQ(grab->pixels.pixels[y * 4 + x], want) << x << "," << y;
        }
    }
    // A rectangle larger than any texture is refused, not allocated.
    EXPECT_EQ(GR_Surface_Screenshot_Part(a, 0, 0, 1 << 30, 1 << 30), nullptr);
    // One side over the limit is enough for a refusal, even when the other is only 4.
    EXPECT_EQ(GR_Surface_Screenshot_Part(a, 0, 0, 4, GR_GetMaxTextureSize() + 1), nullptr);
}

TEST_F(SurfaceTest, ADestroyedCameraGivesWayToTheSavedRectangle) {
    Start();
    const int32_t a = Create(8, 8);
    CameraManager& cameras = Camera_Manager();
    ViewCamera* camera = cameras.Create();
    ASSERT_NE(camera, nullptr);
    const int32_t id = camera->id;
    camera->ShowRect(10.0f, 20.0f, 40.0f, 30.0f, 0.0f);
    cameras.SetActiveCamera(id);
    ASSERT_TRUE(SetTarget(a));
    // The camera that was active at the set is gone before the reset, so its id can no longer be
    // made active. The reset has to fall back on the rectangle saved with the stack entry, which
    // the values below match.
    cameras.Destroy(id);
    ASSERT_TRUE(ResetTarget());
    ViewCamera* active = cameras.GetActiveCamera();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->viewX, 10.0f);
    EXPECT_EQ(active->viewY, 20.0f);
    EXPECT_EQ(active->viewWidth, 40.0f);
    // The camera manager is shared and this class's TearDown does not touch it, so the test frees
    // the cameras itself.
    cameras.FreeAll();
}

TEST_F(SurfaceTest, WithoutDeviceSetTargetFails) {
    const int32_t a = Create(4, 4);
    ASSERT_GE(a, 0);
    // Creating a surface works without Start, but binding it does not. This refusal comes before
    // the push, so the count stays 0, unlike the device-level failure in StackLimits, which leaves
    // an entry to pop.
    EXPECT_FALSE(SetTarget(a));
    EXPECT_TRUE(Logged("surface_set_target failing as graphics are not valid 0"));
    EXPECT_EQ(GR_Surface_StackCount(), 0);
}

}  // namespace
