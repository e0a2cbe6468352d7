// The per-frame passes: their order within the update as the runner runs it,
// alarms, instances made during a pass, the outside and boundary events, the
// time lines, and the room-end and game-end events at the end of the game.
#include "runner/object/event_passes.h"

#include "object_test_support.h"
#include "runner/app/object_startup.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"

namespace objtest {
namespace {

// The fake neighbours: sprite 1 exists; a bounding box is the position
// +-8; camera 5 shows the room rectangle 0..320 x 0..240 (camera 6 a
// rectangle wider than the int32 range about the same centre); time line 0 has
// moments at 0, 5 and 10.
std::vector<std::pair<int32_t, int32_t>> g_moments;  // (instance id, moment)

ObjectServices FakeServices() {
    ObjectServices s{};
    s.spriteIsValid = [](int32_t sprite) { return sprite == 1; };
    s.spriteFrameCount = [](int32_t) { return 4; };
    s.computeBoundingBox = BoxAroundPosition;
    s.cameraInverseViewProjection = [](int32_t camera, float m[16]) {
        if (camera != 5 && camera != 6) return false;
        for (int32_t k = 0; k < 16; ++k) m[k] = 0.0f;
        // Camera 6 is zoomed so far out that its area passes the int32 range.
        const float half = camera == 5 ? 1.0f : 2.0e7f;
        m[0] = 160.0f * half;
        m[5] = 120.0f * half;
        m[10] = 1.0f;
        m[12] = 160.0f;
        m[13] = 120.0f;
        m[15] = 1.0f;
        return true;
    };
    s.timelineMomentCount = [](int32_t timeline) { return timeline == 0 ? 3 : 0; };
    s.timelineMomentTime = [](int32_t, int32_t moment) { return 5.0 * moment; };
    s.performTimelineMoment = [](CInstance* self, CInstance*, int32_t, int32_t moment) {
        g_moments.emplace_back(self->id, moment);
    };
    return s;
}

class EventPasses : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_moments.clear();
        const ObjectServices services = FakeServices();
        Object_SetServices(&services);
    }
    void TearDown() override {
        Run_ResetServices();
        g_RunRoom = RunRoomState{};
        ObjectTest::TearDown();
    }
    // The update as the runner runs it, with the objects area connected.
    void RunUpdates(int32_t frames) {
        Runner_ConnectObjects();
        const ObjectServices services = FakeServices();
        Object_SetServices(&services);
        for (int32_t f = 0; f < frames; ++f) Run_Update();
    }
};

TEST_F(EventPasses, TheUpdateRunsThePassesInOrder) {
    // "early" has every pass's event; "late" only the steps. Instances are
    // reached by object index first, then in their object's list order.
    ASSERT_TRUE(Load({Obj("early", {{3, 1, 1}, {3, 0, 2}, {3, 2, 3}, {2, 0, 4}, {7, 0, 5}}),
                      Obj("late", {{3, 1, 6}, {3, 0, 7}, {3, 2, 8}})}));
    Object_CreateEventLists();
    CInstance* late = Create(1);
    CInstance* first = Create(0);
    CInstance* outside = Create(0, -50, 10);
    first->alarm[0] = 1;
    RunUpdates(2);
    const int32_t l = late->id, a = first->id, o = outside->id;
    const std::vector<TraceEntry> expected = {
        // Frame 1.
        {a, 3, 1, 0},
        {o, 3, 1, 0},
        {l, 3, 1, 1},  // begin step
        {a, 2, 0, 0},  // alarm 0 reaches 0
        {a, 3, 0, 0},
        {o, 3, 0, 0},
        {l, 3, 0, 1},  // step
        {o, 7, 0, 0},  // outside room, once
        {a, 3, 2, 0},
        {o, 3, 2, 0},
        {l, 3, 2, 1},  // end step
        // Frame 2.
        {a, 3, 1, 0},
        {o, 3, 1, 0},
        {l, 3, 1, 1},
        {a, 3, 0, 0},
        {o, 3, 0, 0},
        {l, 3, 0, 1},
        {a, 3, 2, 0},
        {o, 3, 2, 0},
        {l, 3, 2, 1},
    };
    EXPECT_EQ(g_trace, expected);
    EXPECT_EQ(first->alarm[0], -1);
}

TEST_F(EventPasses, AlarmsCountDownOnlyWhereTheObjectHasTheAlarm) {
    ASSERT_TRUE(Load({Obj("ringing", {{2, 0, 1}, {2, 1, -1}}), Obj("silent", {{3, 0, 2}})}));
    Object_CreateEventLists();
    CInstance* ringing = Create(0);
    CInstance* silent = Create(1);
    ringing->alarm[0] = 3;
    ringing->alarm[1] = 0;  // 0 is switched off without firing
    silent->alarm[0] = 3;
    std::vector<int32_t> firedIn;
    for (int32_t pass = 1; pass <= 4; ++pass) {
        g_trace.clear();
        Object_ProcessAlarms();
        if (!g_trace.empty()) firedIn.push_back(pass);
    }
    EXPECT_EQ(firedIn, (std::vector<int32_t>{3}));
    EXPECT_EQ(ringing->alarm[0], -1);
    EXPECT_EQ(ringing->alarm[1], -1);
    EXPECT_EQ(silent->alarm[0], 3);  // its object has no alarm-0 event
}

TEST_F(EventPasses, InstancesMadeDuringAPassWaitForTheNextPass) {
    ASSERT_TRUE(Load({Obj("maker", {{3, 0, 1}}), Obj("made", {{3, 0, 2}, {3, 2, 3}})}));
    Object_CreateEventLists();
    CInstance* maker = Create(0);
    CInstance* made = nullptr;
    g_actions[{0, 3, 0}] = [&](CInstance*, CInstance*) {
        if (made == nullptr) made = Create(1);
    };
    Object_PerformStepEvent(0);
    ASSERT_NE(made, nullptr);
    Object_PerformStepEvent(2);
    Object_PerformStepEvent(0);
    const std::vector<TraceEntry> expected = {
        {maker->id, 3, 0, 0}, {made->id, 3, 2, 1}, {maker->id, 3, 0, 0}, {made->id, 3, 0, 1}};
    EXPECT_EQ(g_trace, expected);
}

TEST_F(EventPasses, OutsideRoomFiresOncePerExitAndBoundaryEveryStep) {
    ASSERT_TRUE(Load({Obj("wanderer", {{7, 0, 1}, {7, 1, 2}})}));
    Object_CreateEventLists();
    CInstance* plain = Create(0, -5, 100);  // no sprite: its position counts
    CInstance* sprite = Create(0, 100, 4);  // sprite 1: its box (top -4) crosses the edge
    sprite->SetSpriteIndex(1);
    sprite->instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    CInstance* onUI = Create(0, -5, 100);
    onUI->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    auto eventsOf = [](int32_t id) {
        std::vector<int32_t> subs;
        for (const TraceEntry& e : g_trace) {
            if (e.id == id) subs.push_back(e.subEvent);
        }
        return subs;
    };
    struct Step {
        float plainX;
        std::vector<int32_t> plainEvents;
    };
    const Step steps[] = {
        {-5, {0, 1}},   // leaves: outside room and boundary
        {-5, {1}},      // still out: boundary only
        {100, {}},      // back inside
        {700, {0, 1}},  // out again on the other side
    };
    for (const Step& s : steps) {
        plain->SetPosition(s.plainX, 100);
        g_trace.clear();
        Object_OutsideEvents();
        EXPECT_EQ(eventsOf(plain->id), s.plainEvents) << "x " << s.plainX;
        EXPECT_EQ(eventsOf(sprite->id), (std::vector<int32_t>{1}));
        // The outside-room event reaches UI-layer instances; the boundary
        // events leave them out.
        EXPECT_EQ(eventsOf(onUI->id), (s.plainX == -5 && &s == &steps[0]) ? std::vector<int32_t>{0}
                                                                          : std::vector<int32_t>{});
    }
}

TEST_F(EventPasses, ViewEventsFollowTheCameraArea) {
    ASSERT_TRUE(Load({Obj("watcher", {{7, 40, 1}, {7, 50, 2}, {7, 41, 3}, {7, 51, 4}})}));
    Object_CreateEventLists();
    MakeRoom();
    room_->enableViews = true;
    room_->views[0].visible = true;
    room_->views[0].cameraID = 5;
    room_->views[1].visible = true;
    room_->views[1].cameraID = 9;  // a camera that no longer exists
    CInstance* inside = Create(0, 100, 100);
    CInstance* away = Create(0, 400, 100);
    CInstance* straddling = Create(0, 318, 100);
    straddling->SetSpriteIndex(1);
    CInstance* boxInside = Create(0, 100, 120);
    boxInside->SetSpriteIndex(1);
    CInstance* boxAway = Create(0, 500, 120);
    boxAway->SetSpriteIndex(1);
    for (int32_t frame = 0; frame < 2; ++frame) {
        g_trace.clear();
        Object_OutsideEvents();
        std::map<int32_t, std::vector<int32_t>> got;
        for (const TraceEntry& e : g_trace) got[e.id].push_back(e.subEvent);
        // View 0: outside when beyond the camera's area; boundary when the
        // box crosses its edge. View 1 without camera: an empty area at the
        // origin, so everything is outside it and nothing crosses it.
        EXPECT_EQ(got[inside->id], (std::vector<int32_t>{41}));
        EXPECT_EQ(got[away->id], (std::vector<int32_t>{40, 41}));
        EXPECT_EQ(got[straddling->id], (std::vector<int32_t>{41, 50}));
        EXPECT_EQ(got[boxInside->id], (std::vector<int32_t>{41}));
        EXPECT_EQ(got[boxAway->id], (std::vector<int32_t>{40, 41}));
    }
}

TEST_F(EventPasses, AViewWiderThanTheIntegerRangeHoldsEveryInstanceInside) {
    ASSERT_TRUE(Load({Obj("watcher", {{7, 40, 1}, {7, 50, 2}})}));
    Object_CreateEventLists();
    MakeRoom();
    room_->enableViews = true;
    room_->views[0].visible = true;
    room_->views[0].cameraID = 6;
    CInstance* near = Create(0, 100, 100);
    CInstance* far = Create(0, -1.0e6f, 3.0e6f);
    g_trace.clear();
    Object_OutsideEvents();
    EXPECT_TRUE(g_trace.empty()) << "no instance is outside or on the edge of the view";
    EXPECT_NE(near->id, far->id);
}

TEST_F(EventPasses, TimeLinesRunTheMomentsTheyPass) {
    struct Case {
        const char* what;
        float start;
        float speed;
        bool loop;
        std::vector<std::pair<int32_t, int32_t>> firings;  // (pass, moment)
    };
    const Case cases[] = {
        {"forward, looping", 0, 1, true, {{1, 0}, {6, 1}, {11, 2}, {12, 0}}},
        {"backward, looping", 10, -1, true, {{1, 2}, {6, 1}, {11, 0}, {12, 2}}},
        {"forward, not looping", 0, 1, false, {{1, 0}, {6, 1}, {11, 2}}},
    };
    ASSERT_TRUE(Load({Obj("runner")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeRoom();
        CInstance* i = Create(0);
        i->SetTimelineIndex(0);
        i->SetTimelinePosition(c.start);
        i->SetTimelinePositionPrevious(c.start);
        i->SetTimelineSpeed(c.speed);
        i->instanceFlags |=
            INSTANCE_FLAG_TIMELINE_RUNNING | (c.loop ? INSTANCE_FLAG_TIMELINE_LOOP : 0);
        std::vector<std::pair<int32_t, int32_t>> firings;
        for (int32_t pass = 1; pass <= 12; ++pass) {
            g_moments.clear();
            Object_ProcessTimelines();
            for (auto [id, moment] : g_moments) firings.emplace_back(pass, moment);
        }
        EXPECT_EQ(firings, c.firings);
        if (!c.loop) {
            EXPECT_EQ(i->pathTimeline->timelinePosition, 12.0f);
        }
        ClearRoom();
    }
}

TEST_F(EventPasses, ATimeLineAtRestRunsTheMomentsAScriptJumpedOver) {
    ASSERT_TRUE(Load({Obj("runner")}));
    CInstance* i = Create(0);
    i->SetTimelineIndex(0);
    i->SetTimelineSpeed(0);
    i->SetTimelinePosition(2);
    i->SetTimelinePositionPrevious(2);
    i->instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
    Object_ProcessTimelines();
    EXPECT_TRUE(g_moments.empty());
    i->SetTimelinePosition(7);
    Object_ProcessTimelines();
    EXPECT_EQ(g_moments, (std::vector<std::pair<int32_t, int32_t>>{{i->id, 1}}));
    Object_ProcessTimelines();
    EXPECT_EQ(g_moments.size(), 1u);
    // A stopped time line, or one naming no moments, is left alone.
    i->instanceFlags &= ~INSTANCE_FLAG_TIMELINE_RUNNING;
    i->SetTimelinePosition(12);
    Object_ProcessTimelines();
    i->instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
    i->SetTimelineIndex(3);
    Object_ProcessTimelines();
    EXPECT_EQ(g_moments.size(), 1u);
}

TEST_F(EventPasses, RoomEndAndGameEndStillReachInstancesWhenTheGameEnds) {
    // The end events go through PerformEventAll, which sends nothing while a
    // room change is pending; ending the room must clear the request for them.
    ASSERT_TRUE(Load({Obj("keeper", {{7, 5, 1}, {7, 3, 2}})}));
    Object_CreateEventLists();
    CInstance* i = Create(0);
    Runner_ConnectObjects();
    Run_Services().endRoom = [](int32_t, bool gameEnding) {
        PerformEventAll(7, 5);
        if (gameEnding) PerformEventAll(7, 3);
    };
    g_RunRoom.currentRoom = 0;
    Command_GameEnd(0);
    ASSERT_EQ(g_RunRoom.request, ROOM_REQUEST_GAME_END);
    Run_EndRoom(true);
    const std::vector<TraceEntry> expected = {{i->id, 7, 5, 0}, {i->id, 7, 3, 0}};
    EXPECT_EQ(g_trace, expected);
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_GAME_END);  // carried out afterwards
}

}  // namespace
}  // namespace objtest
