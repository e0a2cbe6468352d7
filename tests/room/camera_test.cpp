// Cameras and views: the follow step, the camera built-ins and their
// messages, the ShowRect state cache, the saved camera table, the view
// functions, and the cameras of room views made at load and on each visit.
#include <cmath>
#include <cstring>
#include <functional>

#include "room_run_support.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/data/buffer.h"
#include "runner/room/camera.h"
#include "runner/room/room_draw.h"
#include "runner/room/viewport_records.h"
#include "runner/core/object_kinds.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/raised_message.h"

namespace camera_tests {

namespace {

using namespace roomtest;

// The tests call built-ins by their registered names or work on ViewCamera directly, and compare
// the results with numbers that follow from the rectangles set up. A test that needs a room
// describes it, passes it to Load and then calls Room_Start, since Room_Current and
// Camera_ScriptInstance depend on a started room. Camera ids link the parts: views, the port table
// and the built-ins name cameras by id, while Camera_Manager() turns an id into a pointer. The
// manager, the state cache and the port table are shared across tests, so the fixture or the test
// resets what it uses.
constexpr int32_t kTarget = 100001;

// Calls a registered built-in; the result is a real or an array.
RValue Call(const char* name, std::vector<RValue> args) {
    // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns an RValue.
    int32_t id = -1;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    Function_GetInfo(id, &found, &function, &argc);
    // Starts as a real 0, so a built-in that writes no result reads as 0.
    RValue result;
    RValue_InitReal(&result, 0.0);
    // The count passed is that of args, not the registered argc, so a wrong number of arguments
    // reaches the built-in's own check. Self and other are null: these calls run outside any
    // instance.
    function(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}
RValue R(double v) { return RValue_MakeReal(v); }
// Frees the value after reading it, so it is meant for temporaries such as the result of Call; a
// caller that keeps its own copy must not free that again.
double Real(RValue v) {
    const double real = RValue_AsReal(&v);
    RValue_Free(&v);
    return real;
}
// The 16 numbers of an array result.
std::vector<double> Matrix(RValue v) {
    // Stays empty when the value is no array, which a size check then catches. The numbers are
    // copied out before the array is freed.
    std::vector<double> out;
    if (RValue_Kind(&v) == VALUE_ARRAY && v.arr != nullptr) {
        for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(RValue_AsReal(&v.arr->items[i]));
    }
    RValue_Free(&v);
    return out;
}

// What the camera script method saw when it ran.
struct ScriptCall {
    CInstance* self = nullptr;
    // A start value that no valid camera id can match, so a script that did not run cannot pass
    // for one that did.
    int32_t eventObject = -99;
    int calls = 0;
};
// A global, because the script is a plain function pointer and cannot capture the test's locals.
// The test resets it before use.
ScriptCall g_scriptCall;
// Copies g_CurrentEventObject during the call, as the test expects the old value to be back once
// Update returns.
RValue* RecordScriptCall(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    g_scriptCall.self = self;
    g_scriptCall.eventObject = g_CurrentEventObject;
    ++g_scriptCall.calls;
    return result;
}

// Gives a test a table that holds just the default camera, on top of the room support of the base
// class.
class Cameras : public RoomRunTest {
protected:
    void SetUp() override {
        RoomRunTest::SetUp();
        // The registries outlive a single test, so they are filled on first use. One name stands
        // for the whole group: camera_create for the camera functions, view_xport for the
        // variables.
        if (!Function_FindByName("camera_create", &unused_)) Camera_Functions_Register();
        if (Variable_BuiltIn_Find("view_xport") < 0) Variable_BuiltIn_Init();
        // Emptying comes before Camera_CreateDefault, which would otherwise add to the cameras
        // left by an earlier test.
        Camera_Manager().FreeAll();
        Camera_CreateDefault();
    }
    // The cameras are freed last, so they still exist while the base class tears down its room
    // state.
    void TearDown() override {
        RoomRunTest::TearDown();
        Camera_Manager().FreeAll();
    }

    // A 1000 x 1000 room with the target instance at (400, 300).
    void EnterRoomWithTarget() {
        databuild::RoomDescription r;
        r.name = "rm_follow";
        r.width = r.height = 1000;
        // The instance has id kTarget and object index 0, so a camera can name it either way.
        r.instances = {Record(kTarget, 0, 400, 300)};
        Load({TracedObject("obj_target")}, {r});
        Room_Start(0, false);
        ASSERT_NE(Room_Current, nullptr);
    }

    // Receives the id that Function_FindByName writes; its value is not read.
    int32_t unused_ = 0;
};

TEST_F(Cameras, FollowStepKeepsBordersSpeedsAndRoomEdges) {
    EnterRoomWithTarget();
    struct Case {
        const char* what;
        float width, speed;
        int32_t target;
        bool withScript;
        float x, y;
    };
    // With a border of 32 the target must stay at or left of x + 320 - 32, so x = 400 + 32 - 320 =
    // 112, and y = 300 + 32 - 240 = 92. A speed of 10 covers 10 of that in one step. A view 1280
    // wide ends at the right room edge, 1000 - 1280 = -280, even though its left edge then lies
    // outside the room.
    const Case cases[] = {
        {"no speed limit", 320, -1, kTarget, false, 112, 92},
        {"speed 10", 320, 10, kTarget, false, 10, 10},
        {"target named by its object", 320, -1, 0, false, 112, 92},
        {"wider than the room", 1280, -1, kTarget, false, -280, 92},
        {"update script", 320, -1, kTarget, true, 0, 0},
    };
    for (const Case& c : cases) {
        ViewCamera* camera = Camera_Manager().Create();
        camera->viewWidth = c.width;
        camera->viewHeight = 240;
        camera->borderX = camera->borderY = 32;
        camera->speedX = camera->speedY = c.speed;
        camera->target = c.target;
        // The fields were written directly, so the matrices have to be made from them here.
        camera->Rebuild();
        if (c.withScript) camera->SetUpdateScript(R(3), "camera_set_update_script");
        camera->Update();
        EXPECT_EQ(camera->viewX, c.x) << c.what;
        EXPECT_EQ(camera->viewY, c.y) << c.what;
        // The matrices follow: the view centre is at the origin of view space.
        const float cx = c.x + c.width * 0.5f;
        // Vectors are rows, so the translation is in row 3. For x = 112 and width 320 the centre
        // is 272, and with a scale of 1 the translation must be -272.
        const Matrix4& v = camera->view;
        EXPECT_NEAR(cx * v.m[0][0] + v.m[3][0], 0.0, 1e-2) << c.what;
        Camera_Manager().Destroy(camera->id);
    }
}

TEST_F(Cameras, MethodScriptsRunAsTheCameraWithTheScriptInstance) {
    EnterRoomWithTarget();
    // This instance exists while a room runs, which is why the test enters one first.
    ASSERT_NE(Camera_ScriptInstance, nullptr);
    ViewCamera* camera = Camera_Manager().Create();
    camera->target = kTarget;
    camera->viewWidth = 320;
    camera->viewHeight = 240;
    auto* method = new CScriptRef();
    method->compiled = RecordScriptCall;
    RValue value{};
    RValue_InitObject(&value, method);
    // Clears what an earlier run left, so that the call count below starts at 0.
    g_scriptCall = ScriptCall{};
    const int32_t savedObject = g_CurrentEventObject;
    camera->SetUpdateScript(value, "camera_set_update_script");
    // Setting the method makes the proxy at once, before the first Update.
    EXPECT_NE(camera->proxy, nullptr);
    camera->Update();
    EXPECT_EQ(g_scriptCall.calls, 1);
    EXPECT_EQ(g_scriptCall.self, Camera_ScriptInstance);
    // While its script runs, the camera's id takes the place of the current event object; the next
    // check wants the old value restored.
    EXPECT_EQ(g_scriptCall.eventObject, camera->id);
    EXPECT_EQ(g_CurrentEventObject, savedObject);
    EXPECT_EQ(camera->viewX, 0.0f);  // an update script replaces following
    // A method is saved as no script.
    const int32_t id = camera->id;
    IBuffer saved(64, 1, 1);
    Camera_Manager().Write(&saved);
    // Writing leaves the position at the end of the data, so it is rewound before reading.
    saved.position = 0;
    ASSERT_TRUE(Camera_Manager().Read(&saved));
    // Looked up by id again: Read fills the table anew, and the earlier pointer may not survive
    // that.
    EXPECT_EQ(RValue_AsInt32(&Camera_Manager().GetCamera(id)->updateScript), -1);
}

TEST_F(Cameras, CreateViewDefaultsAndItsMatrices) {
    // Four arguments give just the rectangle, so angle, target, speeds and borders take the
    // defaults checked below.
    const int32_t id = int32_t(Real(Call("camera_create_view", {R(0), R(0), R(640), R(360)})));
    ASSERT_GE(id, 0);
    EXPECT_EQ(Real(Call("camera_get_view_angle", {R(id)})), 0.0);
    EXPECT_EQ(Real(Call("camera_get_view_target", {R(id)})), -1.0);
    EXPECT_EQ(Real(Call("camera_get_view_speed_x", {R(id)})), -1.0);
    EXPECT_EQ(Real(Call("camera_get_view_speed_y", {R(id)})), -1.0);
    EXPECT_EQ(Real(Call("camera_get_view_border_x", {R(id)})), 0.0);
    EXPECT_EQ(Real(Call("camera_get_view_border_y", {R(id)})), 0.0);
    const std::vector<double> proj = Matrix(Call("camera_get_proj_mat", {R(id)}));
    ASSERT_EQ(proj.size(), 16u);
    // A scale of 2 / 640 maps the 640-wide view onto -1 to 1; the negative y scale flips the
    // vertical axis.
    EXPECT_NEAR(proj[0], 2.0 / 640, 1e-7);
    EXPECT_NEAR(proj[5], -2.0 / 360, 1e-7);
    EXPECT_EQ(proj[11], 0.0);  // orthographic

    // A moved camera is rebuilt before its matrix is read.
    Call("camera_set_view_pos", {R(id), R(100), R(50)});
    const std::vector<double> moved = Matrix(Call("camera_get_view_mat", {R(id)}));
    const int32_t other = int32_t(Real(Call("camera_create_view", {R(100), R(50), R(640), R(360)})));
    // A camera created at (100, 50) serves as the expected value. Exact comparison works because
    // both matrices come from the same rectangle. The default camera then shows that the getter
    // does not return one matrix for all ids.
    EXPECT_EQ(moved, Matrix(Call("camera_get_view_mat", {R(other)})));
    EXPECT_NE(moved, Matrix(Call("camera_get_view_mat", {R(Camera_GetDefaultId())})));

    // The active camera follows camera_apply; a destroyed one is gone.
    Call("camera_apply", {R(other)});
    EXPECT_EQ(Real(Call("camera_get_active", {})), double(other));
    Call("camera_destroy", {R(other)});
    EXPECT_EQ(Real(Call("camera_get_active", {})), -1.0);
    // The camera stood at x = 100, so -1 is the answer for a missing id and not a stale position.
    EXPECT_EQ(Real(Call("camera_get_view_x", {R(other)})), -1.0);
}

TEST_F(Cameras, CountsCopiesAndArraysAreChecked) {
    const int32_t a = int32_t(Real(Call("camera_create", {})));
    const int32_t b = int32_t(Real(Call("camera_create", {})));
    RValue notArray = R(1);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // In camera_copy_transforms the destination is the first argument and the source the second,
    // which decides which of the two messages 999 brings up.
    const Case cases[] = {
        {"camera_apply", {}, "camera_apply() - wrong number of arguments"},
        {"camera_get_view_x", {R(a), R(1)}, "camera_get_view_x() - wrong number of arguments"},
        {"camera_create", {R(1)}, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {R(0), R(0), R(10)}, "camera_create_view() - must have at least 4 arguments"},
        {"camera_copy_transforms", {R(999), R(a)}, "camera_copy_transforms() - camera to copy to doesn't exist"},
        {"camera_copy_transforms", {R(a), R(999)},
         "camera_copy_transforms() - camera to copy from doesn't exist"},
        {"camera_copy_transforms", {R(a), R(a)},
         "camera_copy_transforms() - source and destination cameras are the same"},
        {"camera_set_view_mat", {R(a), notArray},
         "camera_set_view_mat() - array invalid (has it been created properly?)"},
        {"camera_set_begin_script", {R(a), RValue{}}, "camera_set_begin_script :: invalid script reference"},
    };
    // Taken after a and b exist; the refused create calls must not enlarge the table.
    const int32_t before = Camera_Manager().Capacity();
    for (const Case& c : cases) {
        std::vector<RValue> args = c.args;
        // The entry in the table is a placeholder, turned into a real undefined value here.
        if (std::string(c.name) == "camera_set_begin_script") RValue_InitUndefined(&args[1]);
        EXPECT_EQ(RaisedMessage([&] { Call(c.name, args); }), c.message) << c.name;
    }
    EXPECT_EQ(Camera_Manager().Capacity(), before);

    // A 15-entry array is refused; a 16-entry one is stored.
    RValue array;
    RValue_InitUndefined(&array);
    array.kind = VALUE_ARRAY;
    array.arr = ValueArray_Create();
    ValueArray_Resize(array.arr, 15);
    // An identity matrix without its last entry: the ones sit at 0, 5 and 10, and index 15 is
    // added after the resize.
    for (int i = 0; i < 15; ++i) RValue_InitReal(&array.arr->items[i], i == 0 || i == 5 || i == 10 ? 1 : 0);
    EXPECT_EQ(RaisedMessage([&] { Call("camera_set_proj_mat", {R(b), array}); }),
              "camera_set_proj_mat() - must be 16 entries in array");
    ValueArray_Resize(array.arr, 16);
    RValue_InitReal(&array.arr->items[15], 1);
    Call("camera_set_view_mat", {R(b), array});
    // Index 15 lands at row 3, column 3, as 3 * 4 + 3 = 15.
    EXPECT_EQ(Camera_Manager().GetCamera(b)->view.m[3][3], 1.0f);
    EXPECT_EQ(Camera_Manager().GetCamera(b)->view.m[0][1], 0.0f);
    RValue_Free(&array);

    // Copying transforms: the rectangle and the matrices, not the target.
    Call("camera_set_view_pos", {R(a), R(7), R(8)});
    Call("camera_set_view_target", {R(a), R(5)});
    Call("camera_copy_transforms", {R(b), R(a)});
    EXPECT_EQ(Real(Call("camera_get_view_x", {R(b)})), 7.0);
    // Camera a has target 5, so -1 shows that b kept its own.
    EXPECT_EQ(Real(Call("camera_get_view_target", {R(b)})), -1.0);
}

TEST_F(Cameras, ShowRectReusesNearStatesAndReplacesTheOldest) {
    ViewCamera* camera = Camera_Manager().GetCamera(Camera_GetDefaultId());
    ASSERT_NE(camera, nullptr);
    // The cache is shared, and states left by other tests would upset the order of ages below.
    Camera_ClearStateCache();
    // Sixteen rectangles fill the cache, one frame each.
    for (int i = 0; i < 16; ++i) {
        // Advancing the frame gives the sixteen entries different stamps, with x = 0 the oldest.
        Camera_NextFrame();
        camera->ShowRect(float(i * 100), 0, 320, 240, 0);
    }
    // Within the epsilon: the cached state (x exactly 0) comes back.
    Camera_NextFrame();
    camera->ShowRect(0.000004f, 0, 320, 240, 0);
    // Exactly 0 and not 0.000004 proves a cache hit. The hit also renews the stamp of x = 0, which
    // leaves x = 100 as the oldest entry.
    EXPECT_EQ(camera->viewX, 0.0f);
    // A new rectangle takes the entry with the smallest stamp: x = 100's.
    camera->ShowRect(5000, 0, 320, 240, 0);
    camera->ShowRect(100.000004f, 0, 320, 240, 0);
    // The literal rounds to the next float above 100, so it can be told from a cached 100. Getting
    // it back means the entry was gone and the state was built anew, which in turn replaces x =
    // 200, now the oldest.
    EXPECT_EQ(camera->viewX, 100.000004f);
    camera->ShowRect(0.000004f, 0, 320, 240, 0);
    EXPECT_EQ(camera->viewX, 0.0f);
    // Minus the centre of the view: -(0 + 320 / 2).
    EXPECT_EQ(camera->view.m[3][0], -160.0f);

    // Without a default camera the fallback camera shows the rectangle and
    // becomes the active one.
    Camera_Manager().Destroy(Camera_GetDefaultId());
    Camera_ShowDefaultRect(0, 0, 64, 48, 0);
    ViewCamera* fallback = Camera_Manager().GetActiveCamera();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback, Camera_Manager().GetFallback());
    EXPECT_EQ(fallback->viewWidth, 64.0f);
}

TEST_F(Cameras, SavedTableComesBackAndBadBuffersChangeNothing) {
    // The fifth and sixth arguments are the angle, 15, and the target, 3.
    const int32_t id = int32_t(Real(Call("camera_create_view", {R(10), R(20), R(320), R(240), R(15), R(3)})));
    Call("camera_set_begin_script", {R(id), R(4)});
    IBuffer saved(64, 1, 1);
    Camera_Manager().Write(&saved);
    const uint32_t written = saved.usedSize;
    // A copy by value, as FreeAll destroys the camera it comes from.
    Matrix4 view = Camera_Manager().GetCamera(id)->view;

    // Emptied first, so that whatever is found afterwards must come from the buffer.
    Camera_Manager().FreeAll();
    saved.position = 0;
    ASSERT_TRUE(Camera_Manager().Read(&saved));
    ViewCamera* back = Camera_Manager().GetCamera(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(back->viewX, 10.0f);
    EXPECT_EQ(back->angle, 15.0f);
    EXPECT_EQ(back->target, 3);
    EXPECT_EQ(RValue_AsInt32(&back->beginScript), 4);
    EXPECT_EQ(std::memcmp(&back->view, &view, sizeof view), 0);
    EXPECT_NE(Camera_Manager().GetCamera(0), nullptr);

    // Cut short, and a slot count far beyond the bytes: both refused whole.
    struct Case {
        const char* what;
        uint32_t length;
        int32_t slotCount;
    };
    // A slotCount of 0 leaves the written count as it is. The other case puts the largest int32_t
    // into the first four bytes, where the count is stored.
    for (const Case& c : {Case{"truncated", written - 3, 0}, Case{"hostile slot count", written, 0x7FFFFFFF}}) {
        IBuffer bad(64, 1, 1);
        bad.WriteRaw(saved.data, 1, int32_t(c.length));
        if (c.slotCount != 0) std::memcpy(bad.data, &c.slotCount, 4);
        bad.position = 0;
        EXPECT_FALSE(Camera_Manager().Read(&bad)) << c.what;
        // The same pointer, not just equal values: a refused read must leave the existing camera
        // objects in place.
        EXPECT_EQ(Camera_Manager().GetCamera(id), back) << c.what;
        EXPECT_EQ(back->viewX, 10.0f) << c.what;
    }
}

TEST_F(Cameras, ViewFunctionsFollowTheViewIndexRule) {
    Load({TracedObject("obj_a")}, {[] {
             databuild::RoomDescription r;
             r.name = "rm_views";
             r.flags = 1;
             r.views.resize(2);
             r.views[0].visible = true;
             r.views[0].xport = 5;
             return r;
         }()});
    Room_Start(0, false);
    // Index 8 and, below, index -1 both reach view 0, the one whose xport is 5.
    EXPECT_EQ(Real(Call("view_get_xport", {R(8)})), 5.0);
    Call("view_set_xport", {R(-1), R(9)});
    EXPECT_EQ(Room_Current->views[0].xport, 9);
    // Halves round to the even neighbour: 2.5 gives 2, while 3.5 gives 4.
    Call("view_set_hport", {R(0), R(2.5)});
    EXPECT_EQ(Room_Current->views[0].hport, 2);
    Call("view_set_hport", {R(0), R(3.5)});
    EXPECT_EQ(Room_Current->views[0].hport, 4);
    Call("view_set_camera", {R(1), R(Camera_GetDefaultId())});
    EXPECT_EQ(Real(Call("view_get_camera", {R(1)})), double(Camera_GetDefaultId()));
    Room_End(0, false);
    // Without a room: the defaults.
    EXPECT_EQ(Real(Call("view_get_xport", {R(0)})), -1.0);
    // The two defaults differ: -1 for the port position, but 0 for the camera.
    EXPECT_EQ(Real(Call("view_get_camera", {R(0)})), 0.0);
}

TEST_F(Cameras, RoomViewsGetCamerasAtLoadAndFreshCopiesPerVisit) {
    databuild::RoomDescription r;
    r.name = "rm_views";
    r.flags = 1;
    r.width = r.height = 1000;
    r.views.resize(1);
    r.views[0].visible = true;
    r.views[0].wview = 320;
    r.views[0].hview = 240;
    r.views[0].object = kTarget;
    r.instances = {Record(kTarget, 0, 400, 300)};
    databuild::RoomDescription other;
    other.name = "rm_other";
    Load({TracedObject("obj_target")}, {r, other});
    // Load has already made this camera, before any room starts. It belongs to the room asset and
    // serves as the pattern for the copies.
    const int32_t assetCamera = Room_GetAsset(0)->views[0].cameraID;
    ASSERT_GE(assetCamera, 0);
    const ViewCamera* asset = Camera_Manager().GetCamera(assetCamera);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->viewWidth, 320.0f);
    EXPECT_EQ(asset->target, kTarget);

    Room_Start(0, false);
    EXPECT_NE(Camera_ScriptInstance, nullptr);
    const int32_t first = Room_Current->views[0].cameraID;
    // The visit works on a camera of its own, so moving it cannot alter the asset's.
    EXPECT_NE(first, assetCamera);
    ViewCamera* copy = Camera_Manager().GetCamera(first);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->roomCopy);

    // Writing the view rectangle leaves the camera alone; following leaves
    // the view rectangle alone.
    Room_Current->views[0].xview = 55;
    EXPECT_EQ(copy->viewX, 0.0f);
    copy->Update();
    // 400 + 32 - 320 = 112: the view's border is 32, although the description above does not set
    // one.
    EXPECT_EQ(copy->viewX, 112.0f);
    EXPECT_EQ(Room_Current->views[0].xview, 55.0f);
    EXPECT_EQ(asset->viewX, 0.0f);

    Room_End(0, false);
    // The copy dies with the visit, so an id kept from it is stale after Room_End.
    EXPECT_EQ(Camera_Manager().GetCamera(first), nullptr);
    EXPECT_EQ(Camera_ScriptInstance, nullptr);
    Room_Start(0, false);
    const ViewCamera* again = Camera_Manager().GetCamera(Room_Current->views[0].cameraID);
    ASSERT_NE(again, nullptr);
    // Back at 0 and not 112, because the new copy is taken from the unmoved asset camera.
    EXPECT_EQ(again->viewX, 0.0f);
    Room_End(0, false);
}

TEST_F(Cameras, APersistentRoomKeepsItsViewCamerasForTheNextVisit) {
    databuild::RoomDescription r;
    r.name = "rm_kept";
    r.persistent = true;
    r.flags = 1;
    r.views.resize(1);
    r.views[0].visible = true;
    Load({TracedObject("obj_a")}, {r});
    Room_Start(0, false);
    const int32_t id = Room_Current->views[0].cameraID;
    ViewCamera* camera = Camera_Manager().GetCamera(id);
    ASSERT_NE(camera, nullptr);
    // A mark written straight into the field, to recognise this camera on the next visit.
    camera->viewX = 33;
    Room_End(0, false);
    // The same object stays in the table between visits, unlike the copies of a room that is not
    // persistent.
    EXPECT_EQ(Camera_Manager().GetCamera(id), camera);
    Room_Start(0, false);
    EXPECT_EQ(Room_Current->views[0].cameraID, id);
    EXPECT_EQ(Camera_Manager().GetCamera(id)->viewX, 33.0f);
    Room_End(0, false);
}

}  // namespace

namespace {

// Pixel reads map room positions through the view-mapping table: rounded
// when the view is not mapped or has no camera, else through the camera
// into the port. Room_UpdateViews fills the table from the visible views.
TEST_F(Cameras, WindowMappingCarriesRoomPositionsIntoThePort) {
    const int32_t id = int32_t(Real(Call("camera_create_view", {R(100), R(50), R(200), R(100)})));
    ASSERT_GE(id, 0);
    // The port is 400 x 200 at (10, 20) and shows a room area half that size at (100, 50), so the
    // scale is 2.
    ViewPort_Register(1, 10, 20, 400, 200, 100, 50, 200, 100, 0, -1, id);
    ViewPort_Register(2, 0, 0, 64, 64, 0, 0, 64, 64, 0, -1, -1);
    ViewPort_Register(32, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1, id);  // ignored
    struct Case {
        int32_t view;
        float x, y;
        int32_t px, py;
    };
    // For view 1, x = (200 - 100) * 2 + 10 = 210 and y = (100 - 50) * 2 + 20 = 120. View 2 has no
    // camera, view 3 is not registered, and 40 and -1 lie outside the table, so these just round:
    // 2.6 to 3 and -1.4 to -1.
    for (const Case c : {Case{1, 200, 100, 210, 120}, Case{1, 100, 50, 10, 20}, Case{1, 300, 150, 410, 220},
                         Case{2, 2.6f, -1.4f, 3, -1}, Case{3, 2.6f, 7.5f, 3, 8}, Case{40, 1.2f, 1.7f, 1, 2},
                         Case{-1, 1.2f, 1.7f, 1, 2}}) {
        SCOPED_TRACE(c.view);
        // No case expects -99, so an output that was left unwritten fails the check.
        int32_t px = -99, py = -99;
        View_RoomToWindow(c.view, c.x, c.y, &px, &py);
        EXPECT_EQ(px, c.px);
        EXPECT_EQ(py, c.py);
    }
    ViewPort_Unregister(1);
    int32_t px = 0, py = 0;
    View_RoomToWindow(1, 200, 100, &px, &py);
    // The mapping gave 210 before; without its record the view falls back to the plain room
    // position.
    EXPECT_EQ(px, 200);
    EXPECT_EQ(py, 100);
    // The table is shared, so the record is removed before the room fills the table itself.
    ViewPort_Unregister(2);

    databuild::RoomDescription r;
    r.name = "rm_ports";
    r.flags = 1;
    r.views.resize(2);
    r.views[1].visible = true;
    r.views[1].xport = 5;
    r.views[1].wport = 300;
    Load({TracedObject("obj_target")}, {r});
    Room_Start(0, false);
    Room_UpdateViews();
    // View 0 is not visible and gets no record; view 1 keeps its own index and does not move up.
    EXPECT_FALSE(ViewPort_Get(0)->registered);
    const ViewPortRecord* mapped = ViewPort_Get(1);
    ASSERT_TRUE(mapped->registered);
    EXPECT_EQ(mapped->portX, 5.0f);
    EXPECT_EQ(mapped->portWidth, 300.0f);
    // The record names the camera of this visit, not the one of the room asset.
    EXPECT_EQ(mapped->cameraId, Room_Current->views[1].cameraID);
    Room_Current->enableViews = false;
    Room_UpdateViews();
    // Updating with views switched off also drops the record made before, so no old mapping stays
    // in use.
    EXPECT_FALSE(ViewPort_Get(1)->registered);
    Room_End(0, false);
}

}  // namespace

}  // namespace camera_tests
