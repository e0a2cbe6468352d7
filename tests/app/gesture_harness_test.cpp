// Touch gestures end to end on the real runner's start-up (harness, fake
// clock, no service faked): fingers injected through the null window become
// tap, double-tap, drag, flick, pinch and rotate events whose code reads
// event_data and its map through the ds_map built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/reference.h"
#include "runner/data/ds_map.h"
#include "runner/input/gesture.h"
#include "runner/input/gesture_settings.h"
#include "runner/input/touch_history.h"
#include "runner/object/event.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"

VNL_VAR(event_data);
VNL_FUNC(ds_map_find_first);
VNL_FUNC(ds_map_find_next);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_size);
VNL_FUNC(instance_destroy);

namespace gesture_harness_tests {

namespace {

// One gesture event as the game code saw it.
struct Seen {
    int32_t id;
    int32_t sub;
    int32_t map;
    std::vector<std::string> keys;
    std::map<std::string, double> values;
};

std::vector<Seen> g_seen;
// Code run after an event is recorded, by (instance id, sub-event).
std::map<std::pair<int32_t, int32_t>, std::function<void(vnl::Frame&)>> g_actions;

void Traced(CInstance* self, CInstance* other) {
    vnl::Frame f("gesture_event", self, other);
    Seen seen{self->id, g_CurrentEventNumber, -1, {}, {}};
    const vnl::Value data = vnl::Get(f, vnl_var_event_data);
    if (data.Kind() == VALUE_REF) seen.map = RValue_RefIndex(data.Raw());
    if (seen.map >= 0) {
        const int32_t size = vnl::Call(f, vnl_fn_ds_map_size, data).Int();
        vnl::Value key = vnl::Call(f, vnl_fn_ds_map_find_first, data);
        for (int32_t i = 0; i < size && !key.IsUndefined(); ++i) {
            seen.keys.push_back(key.Text());
            seen.values[key.Text()] = vnl::Call(f, vnl_fn_ds_map_find_value, data, key).Real();
            key = vnl::Call(f, vnl_fn_ds_map_find_next, data, key);
        }
    }
    g_seen.push_back(seen);
    const auto action = g_actions.find({self->id, g_CurrentEventNumber});
    if (action != g_actions.end()) action->second(f);
}

// Every gesture sub-event: 0..12 local, 64..76 global.
std::vector<int32_t> AllSubs() {
    std::vector<int32_t> subs;
    for (int32_t k = 0; k < GESTURE_KIND_COUNT; ++k) subs.push_back(k);
    for (int32_t k = 0; k < GESTURE_KIND_COUNT; ++k) subs.push_back(GESTURE_GLOBAL_BASE + k);
    return subs;
}

std::vector<std::string> g_names;
std::vector<ScriptTableRecord> g_scripts;

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts.data(), int32_t(g_scripts.size())); }

// An object whose listed gesture sub-events all run Traced.
databuild::ObjectDescription Object(const char* name, bool sprite, const std::vector<int32_t>& subs) {
    databuild::ObjectDescription o;
    o.name = name;
    if (sprite) o.spriteWord = 0;
    for (int32_t sub : subs) {
        o.events.push_back({EVENT_GESTURE, uint32_t(sub), int32_t(g_scripts.size())});
        g_names.push_back(std::string("vnl_Object_") + name + "_Gesture_" + std::to_string(sub));
        g_scripts.push_back({nullptr, reinterpret_cast<CompiledFunction>(Traced), nullptr});
    }
    return o;
}

databuild::RoomInstance Put(int32_t id, int32_t object, int32_t x, int32_t y) {
    databuild::RoomInstance i;
    i.id = id;
    i.objectIndex = object;
    i.x = x;
    i.y = y;
    return i;
}

// Instance ids of the game.
constexpr int32_t kA = 100001;       // obj_a at (40, 40), every gesture event
constexpr int32_t kB = 100002;       // obj_b at (200, 40): tap and global tap
constexpr int32_t kGlobal = 100003;  // obj_g, no sprite: global tap only
constexpr int32_t kOver = 100004;    // obj_b over A, added by the tests that want it

struct GameShape {
    bool gestures = true;   // false: the objects have only a step event
    bool scrolled = false;  // a view at (100, 50) over a larger room
    bool over = false;      // an obj_b instance over A
};

databuild::Description Game(const GameShape& shape) {
    g_names.clear();
    g_scripts.clear();
    g_names.reserve(64);
    std::vector<databuild::ObjectDescription> objects;
    if (shape.gestures) {
        objects = {Object("obj_a", true, AllSubs()), Object("obj_b", true, {GESTURE_TAP, GESTURE_GLOBAL_BASE}),
                   Object("obj_g", false, {GESTURE_GLOBAL_BASE})};
    } else {
        g_names.push_back("vnl_Object_obj_a_Step_0");
        g_scripts.push_back({nullptr, reinterpret_cast<CompiledFunction>(Traced), nullptr});
        databuild::ObjectDescription a;
        a.name = "obj_a";
        a.spriteWord = 0;
        a.events = {{3, 0, 0}};
        objects = {a};
    }
    for (size_t i = 0; i < g_scripts.size(); ++i) g_scripts[i].name = g_names[i].c_str();
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->windowWidth = 320;
    game.header->windowHeight = 240;
    databuild::Sprite sprite;
    sprite.name = "spr_box";
    sprite.frames = {SolidImage(32, 32, 255, 255, 255)};
    sprite.rectMask = true;
    game.sprites = std::vector<databuild::Sprite>{sprite};
    game.objects = objects;
    databuild::RoomDescription room;
    room.name = "rm_touch";
    room.width = shape.scrolled ? 640 : 320;
    room.height = shape.scrolled ? 480 : 240;
    room.speed = 60;
    const int32_t dx = shape.scrolled ? 100 : 0, dy = shape.scrolled ? 50 : 0;
    if (shape.scrolled) {
        room.flags = 1;
        databuild::RoomViewRecord view;
        view.visible = true;
        view.xview = 100, view.yview = 50, view.wview = 320, view.hview = 240;
        view.xport = 0, view.yport = 0, view.wport = 320, view.hport = 240;
        room.views = {view};
    }
    room.instances = {Put(kA, 0, 40 + dx, 40 + dy)};
    if (shape.gestures) {
        room.instances.push_back(Put(kB, 1, 200 + dx, 40 + dy));
        room.instances.push_back(Put(kGlobal, 2, 0, 0));
        if (shape.over) room.instances.push_back(Put(kOver, 1, 40 + dx, 40 + dy));
    }
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    for (const databuild::RoomInstance& i : room.instances) layer.instances.push_back(i.id);
    room.layers = {layer};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class GestureHarness : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_actions.clear();
        previous_ = Console_SetStdoutSink([](const char*) {});
        Run_ResetServices();
        Gesture_ResetSettings();
        GameFile_SetDescriptorInit(Descriptor);
    }
    void TearDown() override {
        if (harness_.Started()) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        Gesture_ResetSettings();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    void Start(const GameShape& shape = {}) {
        HarnessOptions options;
        options.gameData = databuild::Build(Game(shape));
        options.nullGraphics = shape.scrolled;
        ASSERT_TRUE(harness_.Start(options));
        harness_.StepFrames(1);
        g_seen.clear();
    }

    void Finger(WindowEventKind kind, int32_t finger, int32_t x, int32_t y) {
        WindowEvent event;
        event.kind = kind;
        event.pointerId = finger;
        event.x = x;
        event.y = y;
        harness_.Window()->Inject(event);
    }
    void Down(int32_t finger, int32_t x, int32_t y) { Finger(WindowEventKind::FingerDown, finger, x, y); }
    void Move(int32_t finger, int32_t x, int32_t y) { Finger(WindowEventKind::FingerMove, finger, x, y); }
    void Up(int32_t finger, int32_t x, int32_t y) { Finger(WindowEventKind::FingerUp, finger, x, y); }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }

    // A finger pressed and lifted at a point, one frame down. Injected
    // events reach the input state at the end of the pass that follows, so
    // the tap is seen after the third pass.
    void Tap(int32_t x, int32_t y) {
        Down(1, x, y);
        Step();
        Up(1, x, y);
        Step(2);
    }

    // The events instance id saw of sub-event sub, in order.
    static std::vector<Seen> Of(int32_t id, int32_t sub) {
        std::vector<Seen> out;
        for (const Seen& s : g_seen)
            if (s.id == id && s.sub == sub) out.push_back(s);
        return out;
    }
    static std::vector<int32_t> SubsOf(int32_t id) {
        std::vector<int32_t> out;
        for (const Seen& s : g_seen)
            if (s.id == id) out.push_back(s.sub);
        return out;
    }

    RunnerHarness harness_;

private:
    ConsoleTextHook previous_ = nullptr;
};

const std::vector<std::string> kSingleKeys = {
    "gesture",      "touch",        "posX",         "posY",         "rawposX",       "rawposY",       "guiposX",
    "guiposY",      "diffX",        "diffY",        "rawdiffX",     "rawdiffY",      "guidiffX",      "guidiffY",
    "rawstartposX", "rawstartposY", "guistartposX", "guistartposY", "viewstartposX", "viewstartposY"};

std::set<std::string> KeySet(std::vector<std::string> keys, std::vector<std::string> more = {}) {
    keys.insert(keys.end(), more.begin(), more.end());
    return {keys.begin(), keys.end()};
}

std::set<std::string> PairKeys(const char* centre, const char* a, const char* b) {
    std::set<std::string> keys = {"gesture", "touch1", "touch2", a, b};
    for (const char* space : {"", "raw", "gui"}) {
        for (const char* axis : {"X", "Y"}) {
            for (const char* finger : {"1", "2"}) keys.insert(std::string(space) + "pos" + axis + finger);
            keys.insert(std::string(space) + centre + axis);
        }
    }
    return keys;
}

// A touch lifted in the next frame without moving is a tap: A under it gets
// its local tap with "tapcount" 1 and event_data naming the map while the
// event runs; B, elsewhere, gets no local tap; the global tap reaches A, B and
// the instance without a sprite. The map is gone after the next gesture frame.
TEST_F(GestureHarness, TapReachesTheInstanceUnderItAndTheGlobalTapEveryone) {
    Start();
    Tap(50, 60);
    const std::vector<Seen> taps = Of(kA, GESTURE_TAP);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].values.at("tapcount"), 1);
    EXPECT_EQ(KeySet(taps[0].keys), KeySet(kSingleKeys, {"tapcount"}));
    EXPECT_EQ(taps[0].values.at("rawposX"), 50);
    EXPECT_EQ(taps[0].values.at("rawposY"), 60);
    EXPECT_EQ(taps[0].values.at("posX"), 50);
    EXPECT_EQ(taps[0].values.at("guiposX"), 50);
    EXPECT_EQ(taps[0].values.at("touch"), 0) << "the first finger is device 0";
    EXPECT_TRUE(Of(kB, GESTURE_TAP).empty());
    for (int32_t id : {kA, kB, kGlobal}) {
        const std::vector<Seen> global = Of(id, GESTURE_GLOBAL_BASE + GESTURE_TAP);
        ASSERT_EQ(global.size(), 1u) << id;
        EXPECT_EQ(global[0].map, taps[0].map) << "one map for the local and global event";
    }
    EXPECT_EQ(Event_DataMap(), -1) << "event_data is -1 after the events";
    const int32_t map = taps[0].map;
    EXPECT_NE(DsMap_FromIndex(map), nullptr) << "the map lives until the next gesture frame";
    Step(12);
    EXPECT_EQ(DsMap_FromIndex(map), nullptr);
    EXPECT_TRUE(Of(kA, GESTURE_DOUBLE_TAP).empty());
    EXPECT_EQ(Of(kA, GESTURE_TAP).size(), 1u);
}

// A finger held still becomes a drag once the drag time (0.16 s) has passed;
// moving it then sends dragging events with the frame's movement.
TEST_F(GestureHarness, SlowFingerBecomesADragOnlyAfterTheDragTime) {
    Start();
    Down(1, 45, 45);
    Step();
    int32_t frames = 0;
    for (; frames < 30 && Of(kA, GESTURE_DRAG_START).empty(); ++frames) {
        Move(1, 45 + (frames + 1) / 4, 45);
        Step();
    }
    ASSERT_EQ(Of(kA, GESTURE_DRAG_START).size(), 1u);
    EXPECT_GE(frames, 10) << "not before 0.16 s at 60 frames a second";
    EXPECT_LE(frames, 12);
    const Seen start = Of(kA, GESTURE_DRAG_START)[0];
    EXPECT_EQ(start.values.at("rawposX"), 45) << "drag start is at the start point";
    EXPECT_EQ(start.values.at("rawstartposX"), 45);
    Move(1, 55, 50);
    Step(2);
    const std::vector<Seen> dragging = Of(kA, GESTURE_DRAGGING);
    ASSERT_FALSE(dragging.empty());
    EXPECT_EQ(dragging.back().values.at("rawposX"), 55);
    EXPECT_EQ(dragging.back().values.at("rawdiffY"), 5);
    const size_t moves = dragging.size();
    Step();
    EXPECT_EQ(Of(kA, GESTURE_DRAGGING).size(), moves) << "no dragging event while the finger stands";
    Up(1, 55, 50);
    Step(2);
    const std::vector<Seen> ends = Of(kA, GESTURE_DRAG_END);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].values.at("isflick"), 0) << "the finger stood still in its last frame";
    EXPECT_TRUE(Of(kA, GESTURE_FLICK).empty());
    EXPECT_TRUE(Of(kA, GESTURE_TAP).empty());
}

// A drag whose last frame moves faster than 2 inches a second ends as a flick.
TEST_F(GestureHarness, FastReleaseIsAFlick) {
    Start();
    Down(1, 45, 45);
    Step();
    Move(1, 60, 45);  // 15 pixels: past the drag distance at once
    Step(2);
    ASSERT_EQ(Of(kA, GESTURE_DRAG_START).size(), 1u);
    Move(1, 70, 45);
    Step();
    Up(1, 70, 45);
    Step(2);
    const std::vector<Seen> ends = Of(kA, GESTURE_DRAG_END);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(KeySet(ends[0].keys), KeySet(kSingleKeys, {"isflick"}));
    EXPECT_EQ(ends[0].values.at("isflick"), 1);
    EXPECT_EQ(Of(kA, GESTURE_FLICK).size(), 1u);
}

// Quick taps at one place: with counting on, taps with "tapcount" 1, 2 and 3
// and one double tap; with counting off, two taps give one double tap and no
// tap, one tap alone a tap.
TEST_F(GestureHarness, QuickTapsCountOrMakeADoubleTap) {
    struct Case {
        bool counting;
        int32_t taps;
        std::vector<double> tapCounts;
        size_t doubleTaps;
    };
    // With counting off a tap waits out the double-tap time before it is sent.
    for (const Case& c : {Case{true, 3, {1, 2, 3}, 1}, Case{false, 2, {}, 1}, Case{false, 1, {1}, 0}}) {
        SCOPED_TRACE(c.counting);
        g_seen.clear();
        Start();
        CallRegisteredReal("gesture_tap_count", {c.counting ? 1.0 : 0.0});
        for (int32_t i = 0; i < c.taps; ++i) Tap(50, 50);
        Step(12);
        std::vector<double> counts;
        for (const Seen& s : Of(kA, GESTURE_TAP)) counts.push_back(s.values.at("tapcount"));
        EXPECT_EQ(counts, c.tapCounts);
        EXPECT_EQ(Of(kA, GESTURE_DOUBLE_TAP).size(), c.doubleTaps);
        if (!Of(kA, GESTURE_DOUBLE_TAP).empty()) {
            EXPECT_EQ(KeySet(Of(kA, GESTURE_DOUBLE_TAP)[0].keys), KeySet(kSingleKeys));
        }
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

// Two fingers moving apart about a midpoint over A: pinch start, then pinch
// out with "relativescale" above 1; a third finger beside them starts no
// second pinch; lifting one finger ends the pinch.
TEST_F(GestureHarness, FingersMovingApartPinchOut) {
    Start();
    Down(1, 46, 56);
    Down(2, 66, 56);
    Step();
    for (int32_t i = 1; i <= 8; ++i) {
        Move(1, 46 - 3 * i, 56);
        Move(2, 66 + 3 * i, 56);
        Step();
    }
    Step();
    ASSERT_EQ(Of(kA, GESTURE_PINCH_START).size(), 1u);
    const std::vector<Seen> outs = Of(kA, GESTURE_PINCH_OUT);
    ASSERT_FALSE(outs.empty());
    EXPECT_EQ(KeySet(outs[0].keys), PairKeys("midpoint", "relativescale", "absolutescale"));
    for (const Seen& s : outs) EXPECT_GT(s.values.at("relativescale"), 1.0);
    EXPECT_GT(outs.back().values.at("absolutescale"), outs.front().values.at("absolutescale"));
    EXPECT_EQ(outs.back().values.at("midpointX"), 56);
    EXPECT_TRUE(Of(kA, GESTURE_PINCH_IN).empty());

    Down(3, 100, 56);
    for (int32_t i = 1; i <= 6; ++i) {
        Move(3, 100 + 3 * i, 56);
        Step();
    }
    EXPECT_EQ(Of(kA, GESTURE_PINCH_START).size(), 1u) << "the third finger pairs with no pinched finger";
    Up(2, 90, 56);
    Step(2);
    EXPECT_EQ(Of(kA, GESTURE_PINCH_END).size(), 1u);
}

// Two fingers held, then turned 30 degrees about A's middle in ten frames:
// rotate start, rotating events whose relative angles add up to the
// absolute angle, and rotate end when one lifts.
TEST_F(GestureHarness, TurningFingersRotate) {
    Start();
    const double cx = 56, cy = 56, r = 40;
    const auto at = [&](double degrees, int32_t side) {
        const double a = (degrees + (side == 0 ? 180.0 : 0.0)) * std::numbers::pi / 180.0;
        return std::pair<int32_t, int32_t>{int32_t(std::lround(cx + r * std::cos(a))),
                                           int32_t(std::lround(cy + r * std::sin(a)))};
    };
    Down(1, at(0, 0).first, at(0, 0).second);
    Down(2, at(0, 1).first, at(0, 1).second);
    Step(12);
    for (int32_t i = 1; i <= 10; ++i) {
        for (int32_t side : {0, 1}) Move(side + 1, at(3.0 * i, side).first, at(3.0 * i, side).second);
        Step();
    }
    Step();
    ASSERT_EQ(Of(kA, GESTURE_ROTATE_START).size(), 1u);
    const std::vector<Seen> turns = Of(kA, GESTURE_ROTATING);
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(KeySet(turns[0].keys), PairKeys("pivot", "relativeangle", "absoluteangle"));
    double sum = 0;
    for (const Seen& s : turns) sum += s.values.at("relativeangle");
    EXPECT_NEAR(sum, turns.back().values.at("absoluteangle"), 1e-3);
    EXPECT_GT(std::fabs(sum), 10.0);
    EXPECT_TRUE(Of(kA, GESTURE_PINCH_START).empty()) << "a turn is no pinch";
    Up(1, at(30, 0).first, at(30, 0).second);
    Step(2);
    const std::vector<Seen> ends = Of(kA, GESTURE_ROTATE_END);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(ends[0].values.at("absoluteangle"), sum, 1e-3);
    EXPECT_EQ(ends[0].values.at("relativeangle"), 0);
}

// Through a view scrolled by (100, 50) the room keys move by that and the raw
// keys stay the window's.
TEST_F(GestureHarness, ScrolledViewShiftsTheRoomKeys) {
    Start({.scrolled = true});
    Tap(50, 60);
    const std::vector<Seen> taps = Of(kA, GESTURE_TAP);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].values.at("posX"), 150);
    EXPECT_EQ(taps[0].values.at("posY"), 110);
    EXPECT_EQ(taps[0].values.at("viewstartposX"), 150);
    EXPECT_EQ(taps[0].values.at("rawposX"), 50);
    EXPECT_EQ(taps[0].values.at("rawposY"), 60);
}

// An instance destroyed by an earlier local event of the frame gets neither
// its local nor its global tap.
TEST_F(GestureHarness, InstanceDestroyedByAnEarlierEventGetsNoLaterOne) {
    g_actions[{kA, GESTURE_TAP}] = [](vnl::Frame& f) { vnl::Call(f, vnl_fn_instance_destroy, kOver); };
    Start({.over = true});
    Tap(50, 50);
    EXPECT_EQ(Of(kA, GESTURE_TAP).size(), 1u);
    EXPECT_TRUE(SubsOf(kOver).empty());
    EXPECT_EQ(Of(kB, GESTURE_GLOBAL_BASE).size(), 1u);
}

// A hidden window sends no gesture events; a game without gesture events
// keeps no touch records.
TEST_F(GestureHarness, HiddenWindowOrNoGestureEventsMeansNoTracking) {
    Start();
    Finger(WindowEventKind::Hidden, 0, 0, 0);
    Tap(50, 50);
    Step(12);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(harness_.Stop(), 0);

    Start({.gestures = false});
    Down(1, 50, 50);
    Step(3);
    EXPECT_TRUE(TouchHistory_Records().empty());
    EXPECT_TRUE(Gesture_List().empty());
}

// The settings through the registered built-ins of the real start-up.
TEST_F(GestureHarness, SettingsRoundTripThroughTheBuiltIns) {
    Start();
    CallRegisteredReal("gesture_drag_time", {0.5});
    EXPECT_EQ(CallRegisteredReal("gesture_get_drag_time", {}), 0.5);
    CallRegisteredReal("gesture_double_tap_time", {0.0000005});
    EXPECT_EQ(CallRegisteredReal("gesture_get_double_tap_time", {}), 0.0);
    EXPECT_EQ(Gesture_Settings().doubleTapTime, 0);
}

}  // namespace

}  // namespace gesture_harness_tests
