// Keyboard and mouse events over frames: injected keys, buttons, wheel and
// mouse moves reach the window handlers, the frame update builds the frame
// state, and the keyboard and mouse phases send their events to instances
// whose objects have native code entries that record a trace.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../object/object_test_support.h"
#include "input_test_support.h"
#include "runner/input/input_events.h"
#include "runner/input/virtual_keys.h"

namespace input_test {
namespace {

using objtest::g_actions;
using objtest::g_trace;
using objtest::ObjectTest;

// Fake neighbours: sprite 1 exists; an instance's bounding box is its
// position +-8.
ObjectServices FakeServices() {
    ObjectServices s{};
    s.spriteIsValid = [](int32_t sprite) { return sprite == 1; };
    s.computeBoundingBox = objtest::BoxAroundPosition;
    return s;
}

// What the event hooks were asked and what they answer.
struct EventPlatform {
    bool visible = true;
    bool overlayKeyboard = false;
    bool overlayMouse = false;
    int32_t gestureUpdates = 0;
    bool viewThere = false;
    float viewX = 0;
    float viewY = 0;
    double roomOffset = 0;  // room position = window position + offset
    double windowToRoomScale = 1;
};
EventPlatform g_events;

InputEventHooks FakeEventHooks() {
    InputEventHooks h{};
    h.windowVisible = [] { return g_events.visible; };
    h.overlayWantsKeyboard = [] { return g_events.overlayKeyboard; };
    h.overlayWantsMouse = [] { return g_events.overlayMouse; };
    h.gestureUpdate = [] { ++g_events.gestureUpdates; };
    h.viewAtWindow = [](int32_t, int32_t, float* x, float* y) {
        *x = g_events.viewX;
        *y = g_events.viewY;
        return g_events.viewThere;
    };
    h.windowToRoom = [](int32_t wx, int32_t wy, double* rx, double* ry) {
        *rx = wx * g_events.windowToRoomScale;
        *ry = wy * g_events.windowToRoomScale;
    };
    return h;
}

class InputEvents : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_platform = Platform{};
        g_events = EventPlatform{};
        InputHooks hooks = RecordingHooks();
        hooks.mouseRoomPosition = [](int32_t device, double* x, double* y) {
            *x = Input_DeviceRawX(device) + g_events.roomOffset;
            *y = Input_DeviceRawY(device) + g_events.roomOffset;
        };
        IO_SetHooks(hooks);
        IO_SetEventHooks(FakeEventHooks());
        std::memset(g_pointers, 0, sizeof g_pointers);
        IO_SetPointerTable(g_pointers);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Input_SetTransform(identity);
        IO_Init();
        input_test::Frame();
        const ObjectServices services = FakeServices();
        Object_SetServices(&services);
    }

    void TearDown() override {
        IO_End();
        IO_SetHooks({});
        IO_SetEventHooks({});
        IO_SetPointerTable(nullptr);
        names_.clear();
        ObjectTest::TearDown();
    }

    // Loads the objects and builds the event lists.
    void LoadObjects(const std::vector<objtest::ObjectDescription>& objects) {
        ASSERT_TRUE(Load(objects));
        Object_CreateEventLists();
    }

    // An instance named in the trace, with sprite 1 so it can be under the mouse.
    CInstance* Place(const char* name, int32_t object, float x = 10, float y = 10) {
        CInstance* instance = Create(object, x, y);
        instance->spriteIndex = 1;
        instance->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        names_[instance->id] = name;
        return instance;
    }

    // One frame: the input update, then the keyboard and mouse phases. The
    // trace reads "<instance> <type><sub-event>" with type k keyboard,
    // p key press, r key release, m mouse.
    std::string RunFrame() {
        input_test::Frame();
        g_trace.clear();
        Event_KeyboardDispatch();
        Event_MouseDispatch();
        return Trace();
    }

    std::string Trace() const {
        std::string text;
        for (const objtest::TraceEntry& e : g_trace) {
            if (!text.empty()) text += ' ';
            const auto name = names_.find(e.id);
            text += name != names_.end() ? name->second : std::to_string(e.id);
            text += ' ';
            switch (e.type) {
                case EVENT_KEYBOARD: text += 'k'; break;
                case EVENT_KEY_PRESS: text += 'p'; break;
                case EVENT_KEY_RELEASE: text += 'r'; break;
                case EVENT_MOUSE: text += 'm'; break;
                default: text += '?';
            }
            text += std::to_string(e.subEvent);
        }
        return text;
    }

    std::map<int32_t, std::string> names_;
};

// Every event of a type for the listed sub-events, all on code entry 1.
std::vector<objtest::ObjectEvent> Events(int32_t type, const std::vector<int32_t>& subEvents) {
    std::vector<objtest::ObjectEvent> events;
    for (int32_t sub : subEvents) events.push_back({type, uint32_t(sub), 1});
    return events;
}

std::vector<objtest::ObjectEvent> operator+(std::vector<objtest::ObjectEvent> a,
                                            const std::vector<objtest::ObjectEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The keyboard, key-press and key-release events of A, B, backspace, key 5
// and 128, and of any key and no key.
std::vector<objtest::ObjectEvent> KeyEvents() {
    const std::vector<int32_t> subs = {0, 1, 5, 8, VK_A, VK_B, 128};
    return Events(EVENT_KEYBOARD, subs) + Events(EVENT_KEY_PRESS, subs) + Events(EVENT_KEY_RELEASE, subs);
}

TEST_F(InputEvents, KeySequencesOverFrames) {
    struct Step {
        const char* messages;  // "+A" key down, "-A" key up; keys A, B or a code
        const char* events;
    };
    struct Case {
        const char* name;
        std::vector<Step> frames;
    };
    const Case cases[] = {
        {"holding A",
         {{"+A", "a k65 a p65 a k1 a p1 a r0"},
          {"", "a k65 a k1 a p0 a r0"},
          {"", "a k65 a k1 a p0 a r0"},
          {"-A", "a r65 a k0 a p0 a r1"},
          {"", "a k0 a p0 a r0"}}},
        {"no key activity", {{"", "a k0 a p0 a r0"}, {"", "a k0 a p0 a r0"}}},
        {"two keys go by increasing code",
         {{"+B+A", "a k65 a p65 a k66 a p66 a k1 a p1 a r0"}, {"-A", "a r65 a k66 a k1 a p0 a r1"}}},
        {"pressed and released between frames", {{"+A-A", "a k65 a p65 a r65 a k1 a p1 a r1"}, {"", "a k0 a p0 a r0"}}},
        {"codes below 8 raise nothing", {{"+5", "a k0 a p0 a r0"}, {"-5", "a k0 a p0 a r0"}}},
        // 128 is the highest key code the event lists hold.
        {"the lowest code that raises events and a high one",
         {{"+8+128", "a k8 a p8 a k128 a p128 a k1 a p1 a r0"}, {"-8-128", "a r8 a r128 a k0 a p0 a r1"}}},
    };
    LoadObjects({objtest::ObjectTest::Obj("keys", KeyEvents())});
    Place("a", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IO_ClearAll();
        input_test::Frame();
        int32_t frame = 0;
        for (const Step& step : c.frames) {
            const std::string messages = step.messages;
            for (size_t at = 0; at < messages.size();) {
                const bool down = messages[at] == '+';
                size_t end = at + 1;
                while (end < messages.size() && messages[end] != '+' && messages[end] != '-') ++end;
                const std::string key = messages.substr(at + 1, end - at - 1);
                const int32_t vk = key == "A" ? VK_A : key == "B" ? VK_B : std::stoi(key);
                if (down) KeyDown(vk);
                if (!down) KeyUp(vk);
                at = end;
            }
            EXPECT_EQ(RunFrame(), step.events) << "frame " << frame;
            ++frame;
        }
    }
}

TEST_F(InputEvents, EachKeyEventGoesToEveryObjectThatHasItInObjectOrder) {
    // "late" has only press A; "child" inherits every key event of "keys".
    LoadObjects({objtest::ObjectTest::Obj("late", Events(EVENT_KEY_PRESS, {VK_A})),
                 objtest::ObjectTest::Obj("keys", Events(EVENT_KEYBOARD, {VK_A}) + Events(EVENT_KEY_PRESS, {VK_A})),
                 objtest::ObjectTest::Obj("child", {}, 1)});
    Place("c", 2);
    Place("k1", 1);
    Place("l", 0);
    Place("k2", 1);
    KeyDown(VK_A);
    EXPECT_EQ(RunFrame(), "k1 k65 k2 k65 c k65 l p65 k1 p65 k2 p65 c p65");
}

TEST_F(InputEvents, TheDebugOverlayCanTakeTheKeyboard) {
    LoadObjects({objtest::ObjectTest::Obj("keys", KeyEvents())});
    Place("a", 0);
    g_events.overlayKeyboard = true;
    KeyDown(VK_A);
    EXPECT_EQ(RunFrame(), "");
    g_events.overlayKeyboard = false;
    EXPECT_EQ(RunFrame(), "a k65 a k1 a p0 a r0");
}

// Mouse events of a button object (local ones) and a watcher (global ones).
std::vector<objtest::ObjectDescription> ButtonObjects() {
    return {objtest::ObjectTest::Obj("button", Events(EVENT_MOUSE, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})),
            objtest::ObjectTest::Obj("watcher", Events(EVENT_MOUSE, {50, 51, 52, 53, 54, 55, 56, 57, 58, 60, 61}))};
}

TEST_F(InputEvents, AClickOnAnInstance) {
    LoadObjects(ButtonObjects());
    Place("b", 0, 10, 10);
    Place("far", 0, 200, 200);
    Place("w", 1, 500, 500);
    struct Step {
        const char* what;
        std::function<void()> messages;
        const char* events;
    };
    const Step steps[] = {
        {"over b, no button", [] { Move(12, 9); }, "b m3"},
        {"left down", [] { ButtonDown(1, 12, 9); }, "b m4 w m53 b m0 w m50"},
        {"left held", [] {}, "b m0 w m50"},
        {"held while moving to far", [] { Move(205, 195); }, "far m0 w m50"},
        {"left up over far", [] { ButtonUp(1, 205, 195); }, "far m3 far m7 w m56"},
        {"nowhere", [] { Move(100, 100); }, ""},
        {"wheel up", [] { Wheel(120); }, "w m60"},
        {"wheel down", [] { Wheel(-240); }, "w m61"},
        {"click and let go between frames", [] {
             Move(10, 10);
             ButtonDown(1, 10, 10);
             ButtonUp(1, 10, 10);
         },
         "b m3 b m7 w m56"},
    };
    for (const Step& step : steps) {
        step.messages();
        EXPECT_EQ(RunFrame(), step.events) << step.what;
    }
}

TEST_F(InputEvents, RightAndMiddleButtonsUseTheirOwnSubEvents) {
    struct Case {
        int32_t button;
        const char* pressed;
        const char* held;
        const char* released;
    };
    const Case cases[] = {
        {2, "b m5 w m54 b m1 w m51", "b m1 w m51", "b m3 b m8 w m57"},
        {3, "b m6 w m55 b m2 w m52", "b m2 w m52", "b m3 b m9 w m58"},
    };
    LoadObjects(ButtonObjects());
    Place("b", 0);
    Place("w", 1, 500, 500);
    Move(10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ButtonDown(c.button, 10, 10);
        EXPECT_EQ(RunFrame(), c.pressed);
        EXPECT_EQ(RunFrame(), c.held);
        ButtonUp(c.button, 10, 10);
        EXPECT_EQ(RunFrame(), c.released);
    }
    // Left and right together: all presses first, then all buttons held.
    ButtonDown(1, 10, 10);
    ButtonDown(2, 10, 10);
    EXPECT_EQ(RunFrame(), "b m4 w m53 b m5 w m54 b m0 w m50 b m1 w m51");
    // The extra buttons raise no mouse events; with them alone nothing is held.
    ButtonUp(1, 10, 10);
    ButtonUp(2, 10, 10);
    ButtonDown(4, 10, 10);
    EXPECT_EQ(RunFrame(), "b m3 b m7 w m56 b m8 w m57");
}

TEST_F(InputEvents, EnterAndLeaveOverFrames) {
    // "both" has enter and leave, so it must be tested once per frame.
    LoadObjects({objtest::ObjectTest::Obj("both", Events(EVENT_MOUSE, {10, 11})),
                 objtest::ObjectTest::Obj("enter", Events(EVENT_MOUSE, {10})),
                 objtest::ObjectTest::Obj("leave", Events(EVENT_MOUSE, {11}))});
    Move(100, 100);
    Place("b", 0, 10, 10);
    Place("e", 1, 10, 10);
    Place("l", 2, 10, 10);
    struct Step {
        int32_t x;
        int32_t y;
        const char* events;
    };
    const Step steps[] = {
        {100, 100, "b m11 l m11"},  // the first test finds them outside
        {100, 100, ""},
        {12, 14, "b m10 e m10"},
        {18, 18, ""},  // still inside (the box edge counts)
        {19, 18, "b m11 l m11"},
        {2, 2, "b m10 e m10"},
        {2, 2, ""},
    };
    for (const Step& step : steps) {
        Move(step.x, step.y);
        EXPECT_EQ(RunFrame(), step.events) << step.x << "," << step.y;
    }
}

TEST_F(InputEvents, InstancesMadeDuringASendAreSkippedByIt) {
    // The first key-A event of "maker" makes another "maker" and a "late";
    // they miss that send but get the sends that follow it.
    LoadObjects({objtest::ObjectTest::Obj("maker", Events(EVENT_KEYBOARD, {VK_A, 1}) + Events(EVENT_KEY_PRESS, {VK_A})),
                 objtest::ObjectTest::Obj("late", Events(EVENT_KEYBOARD, {VK_A}))});
    Place("m", 0);
    bool made = false;
    g_actions[{0, EVENT_KEYBOARD, VK_A}] = [&](CInstance*, CInstance*) {
        if (made) return;
        made = true;
        Place("new", 0);
        Place("newlate", 1);
    };
    KeyDown(VK_A);
    EXPECT_EQ(RunFrame(), "m k65 m p65 new p65 m k1 new k1");
    EXPECT_EQ(RunFrame(), "m k65 new k65 newlate k65 m k1 new k1");
}

TEST_F(InputEvents, AnInstanceMadeByAMouseEventMissesThatSend) {
    // "away" keeps the walk going past the end of the list the new instance joins.
    LoadObjects(ButtonObjects());
    Place("b", 0);
    Place("away", 0, 300, 300);
    g_actions[{0, EVENT_MOUSE, EVENT_MOUSE_LEFT_PRESSED}] = [&](CInstance*, CInstance*) { Place("new", 0); };
    Move(10, 10);
    ButtonDown(1, 10, 10);
    EXPECT_EQ(RunFrame(), "b m4 b m0 new m0");
}

TEST_F(InputEvents, InactiveInstancesGetNoEvents) {
    struct Case {
        const char* name;
        uint32_t flags;
    };
    const Case cases[] = {
        {"destroyed", INSTANCE_FLAG_DESTROYED},
        {"deactivated", INSTANCE_FLAG_DEACTIVATED},
        {"waiting for a delayed destroy", INSTANCE_FLAG_DELAYED_DESTROY},
    };
    LoadObjects({objtest::ObjectTest::Obj("all", KeyEvents() + Events(EVENT_MOUSE, {3, 10, 11, 53}))});
    Move(10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* instance = Place("x", 0);
        instance->instanceFlags |= c.flags;
        KeyDown(VK_A);
        ButtonDown(1, 10, 10);
        EXPECT_EQ(RunFrame(), "");
        EXPECT_EQ(instance->mouseOverState, 0);
        KeyUp(VK_A);
        ButtonUp(1, 10, 10);
        input_test::Frame();
    }
}

TEST_F(InputEvents, MouseEventsNeedAVisibleWindowAndTheMouseFreeOfTheOverlay) {
    LoadObjects({objtest::ObjectTest::Obj("all", Events(EVENT_MOUSE, {3, 4, 10, 53, 60}))});
    Place("x", 0);
    Move(10, 10);
    g_events.visible = false;
    ButtonDown(1, 10, 10);
    Wheel(120);
    EXPECT_EQ(RunFrame(), "");
    EXPECT_EQ(g_events.gestureUpdates, 0);
    g_events.visible = true;
    g_events.overlayMouse = true;
    ButtonUp(1, 10, 10);
    ButtonDown(1, 10, 10);
    EXPECT_EQ(RunFrame(), "");
    EXPECT_EQ(g_events.gestureUpdates, 0);
    g_events.overlayMouse = false;
    ButtonUp(1, 10, 10);
    ButtonDown(1, 10, 10);
    Wheel(120);
    EXPECT_EQ(RunFrame(), "x m4 x m53 x m10 x m60");
    EXPECT_EQ(g_events.gestureUpdates, 1);
}

TEST_F(InputEvents, ThePointTestedDependsOnWhereTheInstanceIsDrawn) {
    // Window point (10, 10); the room is offset by 1000; the GUI transform
    // doubles. Each instance sits where the point of its space falls.
    LoadObjects({objtest::ObjectTest::Obj("o", Events(EVENT_MOUSE, {3}))});
    g_events.roomOffset = 1000;
    const float doubled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Input_SetTransform(doubled);
    Place("room", 0, 1010, 1010);
    CInstance* gui = Place("gui", 0, 20, 20);
    gui->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER | INSTANCE_FLAG_GUI_SPACE_UI_LAYER;
    CInstance* viewed = Place("view", 0, 10, 10);
    viewed->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    CInstance* unviewed = Place("noview", 0, 30, 30);
    unviewed->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    CInstance* shapeless = Place("shapeless", 0, 1010, 1010);
    shapeless->spriteIndex = -1;
    Move(10, 10);

    // A view under the mouse with its camera at (1000, 1000).
    g_events.viewThere = true;
    g_events.viewX = 1000;
    g_events.viewY = 1000;
    EXPECT_EQ(RunFrame(), "room m3 gui m3 view m3");
    // No view there: the window point mapped to the room without views.
    g_events.viewThere = false;
    g_events.windowToRoomScale = 3;
    EXPECT_EQ(RunFrame(), "room m3 gui m3 noview m3");
    // A mask alone gives the shape.
    shapeless->maskIndex = 1;
    EXPECT_EQ(RunFrame(), "room m3 gui m3 noview m3 shapeless m3");
}

TEST_F(InputEvents, TheMousePositionIsTakenOnceAtTheStartOfTheMousePhase) {
    // The press event moves the room under the mouse; the rest of the phase
    // still tests the position it started with.
    LoadObjects(ButtonObjects());
    Place("b", 0);
    g_actions[{0, EVENT_MOUSE, EVENT_MOUSE_LEFT_PRESSED}] = [](CInstance*, CInstance*) { g_events.roomOffset = 500; };
    Move(10, 10);
    ButtonDown(1, 10, 10);
    EXPECT_EQ(RunFrame(), "b m4 b m0");
    EXPECT_EQ(RunFrame(), "");
}

TEST_F(InputEvents, ACollisionServiceDecidesWhatIsUnderTheMouse) {
    LoadObjects({objtest::ObjectTest::Obj("o", Events(EVENT_MOUSE, {3}))});
    Place("a", 0, 10, 10);
    Place("b", 0, 300, 300);
    static std::vector<std::string> asked;
    asked.clear();
    InputEventHooks hooks = FakeEventHooks();
    hooks.collisionPoint = [](CInstance* instance, float x, float y, bool precise) {
        asked.push_back(std::to_string(int(instance->x)) + "@" + std::to_string(int(x)) + "," +
                        std::to_string(int(y)) + (precise ? " precise" : ""));
        return instance->x == 300;
    };
    IO_SetEventHooks(hooks);
    Move(7, 8);
    EXPECT_EQ(RunFrame(), "b m3");
    EXPECT_EQ(asked, (std::vector<std::string>{"10@7,8 precise", "300@7,8 precise"}));
}

}  // namespace
}  // namespace input_test
