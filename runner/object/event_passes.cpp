// The per-frame event passes.
#include "runner/object/event_passes.h"

#include <algorithm>
#include <cmath>

#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/core/value_convert.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"

namespace {

// Serves both as a position in the room and as the vector of a view edge.
struct Point {
    float x;
    float y;
};

// One view's area: its bounding rectangle and, with a camera, its corners.
struct ViewArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool hasCamera = false;
    // Corners follow each other around the view, and edges[k] runs from corners[k] to the next
    // one. Side relies on this pairing.
    Point corners[4] = {};
    Point edges[4] = {};

    // s_k(p): below 0 when p lies inside edge k.
    float Side(int32_t k, Point p) const {
        // A cross product scaled by the edge's length, so only its sign counts. For an edge from
        // (0, 100) to (100, 100), the point (50, 20) gives -8000, inside, and (50, 120) gives
        // 2000, outside. Going round the corners the other way would swap the signs.
        return (p.y - corners[k].y) * edges[k].x - (p.x - corners[k].x) * edges[k].y;
    }
    bool Overlaps(const CInstance* i) const {
        // Touching sides count as overlap. With a turned camera this is only a coarse test,
        // because the rectangle is larger than the view itself.
        return !(float(left) > i->bboxRight || i->bboxLeft > float(right) ||
                 float(top) > i->bboxBottom || i->bboxTop > float(bottom));
    }
    // True when all four corners of the box lie outside one edge.
    bool BoxOutsideAnEdge(const CInstance* i) const {
        const Point box[4] = {{i->bboxLeft, i->bboxTop},
                              {i->bboxRight, i->bboxTop},
                              {i->bboxRight, i->bboxBottom},
                              {i->bboxLeft, i->bboxBottom}};
        for (int32_t k = 0; k < 4; ++k) {
            // A single edge with the whole box beyond it is enough to separate the two. A box that
            // merely touches the edge from outside counts as outside, hence >= here. Overlaps
            // supplies the matching test along the box's own sides.
            if (std::all_of(box, box + 4, [&](Point p) { return Side(k, p) >= 0.0f; })) return true;
        }
        return false;
    }
    // True when some corner of the box lies outside some edge.
    bool BoxCrossesAnEdge(const CInstance* i) const {
        const Point box[4] = {{i->bboxLeft, i->bboxTop},
                              {i->bboxRight, i->bboxTop},
                              {i->bboxRight, i->bboxBottom},
                              {i->bboxLeft, i->bboxBottom}};
        for (int32_t k = 0; k < 4; ++k) {
            for (const Point& p : box) {
                // Strictly above 0, so a corner lying exactly on an edge does not count as
                // crossing.
                if (Side(k, p) > 0.0f) return true;
            }
        }
        return false;
    }
};

// Carries the four corners of clip space back into the room with the camera's inverse
// view-projection matrix. When the service is not installed or reports failure, the default area
// comes back with hasCamera false, and callers then use the rectangle alone.
ViewArea AreaOf(const RoomView& view) {
    ViewArea area;
    float m[16];
    const ObjectServices& s = Object_Services();
    if (s.cameraInverseViewProjection == nullptr ||
        !s.cameraInverseViewProjection(view.cameraID, m))
        return area;
    area.hasCamera = true;
    const Point clip[4] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    for (int32_t k = 0; k < 4; ++k) {
        // The translation sits in m[12] and m[13]; depth is taken as 0 and nothing is divided by
        // w. With m[0] = 50, m[4] = 0 and m[12] = 50, clip x from -1 to 1 maps to 0 to 100.
        area.corners[k] = {clip[k].x * m[0] + clip[k].y * m[4] + m[12],
                           clip[k].x * m[1] + clip[k].y * m[5] + m[13]};
    }
    // A turned or mirrored camera can make any corner the smallest, so all four are compared.
    float minX = area.corners[0].x, maxX = minX, minY = area.corners[0].y, maxY = minY;
    for (const Point& c : area.corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // A view zoomed far out (or a camera matrix gone non-finite) can put its
    // corners past the int32 range: held to it, the view still covers them.
    area.left = Real_ClampToInt32(minX);
    area.right = Real_ClampToInt32(maxX);
    area.top = Real_ClampToInt32(minY);
    area.bottom = Real_ClampToInt32(maxY);
    for (int32_t k = 0; k < 4; ++k) {
        const Point& from = area.corners[k];
        // The modulo closes the outline: edge 3 leads from corner 3 back to corner 0.
        const Point& to = area.corners[(k + 1) % 4];
        area.edges[k] = {to.x - from.x, to.y - from.y};
    }
    return area;
}

// Fires on the way out only. INSTANCE_FLAG_OUTSIDE_ROOM keeps the last pass's answer, so an
// instance that stays outside gets no second event until it has been inside again.
void OutsideRoom(const CRoom& room) {
    const float width = float(room.width);
    const float height = float(room.height);
    Event_ForEachListed(
        EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM, Event_TakePass(), false, [&](CInstance* i) {
            bool outside;
            if (Object_HasSpriteOrMask(i)) {
                Object_FreshBoundingBox(i);
                // The box must be wholly past a side; in a room 640 wide, a left side at exactly
                // 640 is still inside.
                outside = i->bboxRight < 0.0f || i->bboxLeft > width || i->bboxBottom < 0.0f ||
                          i->bboxTop > height;
            } else {
                outside = i->x < 0.0f || i->x > width || i->y < 0.0f || i->y > height;
            }
            if (outside && (i->instanceFlags & INSTANCE_FLAG_OUTSIDE_ROOM) == 0) {
                Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM);
            }
            // Uses the answer measured before the event ran. If the event moves the instance back
            // into the room, the flag stays set until the next pass clears it.
            if (outside) {
                i->instanceFlags |= INSTANCE_FLAG_OUTSIDE_ROOM;
            } else {
                i->instanceFlags &= ~INSTANCE_FLAG_OUTSIDE_ROOM;
            }
        });
}

// Keeps no flag, unlike OutsideRoom, so the event fires again in each pass while the condition
// holds. A box wholly outside the room also meets it. Instances on a UI layer are left out.
void IntersectBoundary(const CRoom& room) {
    const float width = float(room.width);
    const float height = float(room.height);
    Event_ForEachListed(
        EVENT_OTHER, EVENT_OTHER_INTERSECT_BOUNDARY, Event_TakePass(), true, [&](CInstance* i) {
            bool crossing;
            if (Object_HasSpriteOrMask(i)) {
                Object_FreshBoundingBox(i);
                crossing = i->bboxLeft < 0.0f || i->bboxRight > width || i->bboxTop < 0.0f ||
                           i->bboxBottom > height;
            } else {
                crossing = i->x < 0.0f || i->x > width || i->y < 0.0f || i->y > height;
            }
            if (crossing) Perform_Event(i, i, EVENT_OTHER, EVENT_OTHER_INTERSECT_BOUNDARY);
        });
}

// The caller passes the same stamp for every view, so an instance created by one view's event is
// left out for the later views too.
void OutsideView(const ViewArea& area, int32_t view, int64_t stamp) {
    const int32_t sub = EVENT_OTHER_OUTSIDE_VIEW0 + view;
    Event_ForEachListed(EVENT_OTHER, sub, stamp, true, [&](CInstance* i) {
        bool outside;
        if (Object_HasSpriteOrMask(i)) {
            Object_FreshBoundingBox(i);
            outside = !area.Overlaps(i) || (area.hasCamera && area.BoxOutsideAnEdge(i));
        } else {
            outside = i->x < float(area.left) || i->x > float(area.right) ||
                      i->y < float(area.top) || i->y > float(area.bottom);
            // A point can lie in the bounding rectangle and still be past an edge of a turned
            // view. The loop ends at the first such edge.
            if (!outside && area.hasCamera) {
                for (int32_t k = 0; k < 4 && !outside; ++k)
                    outside = area.Side(k, {i->x, i->y}) >= 0.0f;
            }
        }
        if (outside) Perform_Event(i, i, EVENT_OTHER, sub);
    });
}

void ViewBoundary(const ViewArea& area, int32_t view, int64_t stamp) {
    const int32_t sub = EVENT_OTHER_BOUNDARY_VIEW0 + view;
    Event_ForEachListed(EVENT_OTHER, sub, stamp, true, [&](CInstance* i) {
        // Without a sprite or mask there is no box that could lie across the border.
        if (!Object_HasSpriteOrMask(i)) return;
        Object_FreshBoundingBox(i);
        if (!area.Overlaps(i)) return;
        bool straddles;
        if (!area.hasCamera) {
            // Anything not strictly inside counts, so a box whose side touches the view's side
            // fires too.
            straddles = !(float(area.left) < i->bboxLeft && i->bboxRight < float(area.right) &&
                          float(area.top) < i->bboxTop && i->bboxBottom < float(area.bottom));
        } else {
            // The first test drops boxes that overlap only the bounding rectangle; the second
            // drops those fully inside the view.
            straddles = !area.BoxOutsideAnEdge(i) && area.BoxCrossesAnEdge(i);
        }
        if (straddles) Perform_Event(i, i, EVENT_OTHER, sub);
    });
}

// Index of the first moment at or after t (the count when none).
int32_t FirstAtOrAfter(int32_t timeline, int32_t count, double t) {
    // The time function is called without a check because Object_ProcessTimelines returns early
    // when it is missing.
    const ObjectServices& s = Object_Services();
    for (int32_t m = 0; m < count; ++m) {
        if (s.timelineMomentTime(timeline, m) >= t) return m;
    }
    return count;
}

// Index of the last moment at or before t (-1 when none).
int32_t LastAtOrBefore(int32_t timeline, int32_t count, double t) {
    const ObjectServices& s = Object_Services();
    // Searches from the end, so among moments with equal times the last one is found, where
    // FirstAtOrAfter finds the first.
    for (int32_t m = count - 1; m >= 0; --m) {
        if (s.timelineMomentTime(timeline, m) <= t) return m;
    }
    return -1;
}

// Runs the moments passed in this step, then moves the position. Forward covers from pos up to but
// not including end, backward the mirror of that, so a moment exactly on end waits for the next
// step and is not run twice. With moments at 0, 5 and 10, position 4 and speed 1, nothing runs;
// the next step, from 5 to 6, runs the one at 5.
void AdvanceTimeline(CInstance* instance) {
    const ObjectServices& s = Object_Services();
    PathTimelineState* state = instance->pathTimeline;
    if (state == nullptr || state->timelineIndex < 0) return;
    const int32_t timeline = state->timelineIndex;
    const int32_t count = s.timelineMomentCount(timeline);
    if (count < 1) return;
    // Copied before any moment runs, because a moment's code may change the state; the test on
    // timelinePosition further down needs the old value.
    const float pos = state->timelinePosition;
    const float spd = state->timelineSpeed;
    const float prev = state->timelinePositionPrevious;
    const double end = double(pos) + double(spd);
    // At speed 0 only an outside change can move the line, so the moments from the previous
    // position up to the present one are run. If the position went back, the range is empty.
    if (spd == 0.0f) {
        const int32_t last = FirstAtOrAfter(timeline, count, pos);
        for (int32_t m = FirstAtOrAfter(timeline, count, prev); m < last; ++m) {
            s.performTimelineMoment(instance, instance, timeline, m);
        }
    } else if (spd > 0.0f) {
        const int32_t last = FirstAtOrAfter(timeline, count, end);
        for (int32_t m = FirstAtOrAfter(timeline, count, pos); m < last; ++m) {
            s.performTimelineMoment(instance, instance, timeline, m);
        }
    } else {
        const int32_t last = LastAtOrBefore(timeline, count, end);
        for (int32_t m = LastAtOrBefore(timeline, count, pos); m > last; --m) {
            s.performTimelineMoment(instance, instance, timeline, m);
        }
    }
    // A position set by a moment is kept; only an untouched one is advanced.
    if (state->timelinePosition == pos) state->timelinePosition = pos + spd;
    state->timelinePositionPrevious = pos;
    if ((instance->instanceFlags & INSTANCE_FLAG_TIMELINE_LOOP) != 0) {
        // The moment count is read again: a moment may have changed the line.
        const int32_t now = s.timelineMomentCount(timeline);
        if (now < 1) return;
        const float lastTime = float(s.timelineMomentTime(timeline, now - 1));
        // Strictly past the last moment: with the last at 10 and speed 1, position 10 stays for
        // one more step so that its moment runs, then 11 wraps to 0. The overshoot is dropped.
        if (spd >= 0.0f && state->timelinePosition > lastTime) {
            state->timelinePosition = 0.0f;
        } else if (spd < 0.0f && state->timelinePosition < 0.0f) {
            state->timelinePosition = lastTime;
        }
    }
}

}  // namespace

void Object_PerformStepEvent(int32_t subEvent) {
    Event_ForEachListed(EVENT_STEP, subEvent, Event_TakePass(), false,
                        [&](CInstance* i) { Perform_Event(i, i, EVENT_STEP, subEvent); });
}

void Object_ProcessAlarms() {
    // One pass number covers all alarms, so an instance created by an early alarm's event also
    // sits out the later ones.
    const int64_t stamp = Event_TakePass();
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) {
        Event_ForEachListed(EVENT_ALARM, a, stamp, false, [&](CInstance* i) {
            // An alarm at 1 drops to 0 and fires; at 0 it drops to -1 without firing, and -1 stays
            // idle.
            if (i->alarm[a] >= 0) --i->alarm[a];
            if (i->alarm[a] == 0) Perform_Event(i, i, EVENT_ALARM, a);
        });
    }
}

void Object_ProcessTimelines() {
    const int64_t stamp = Event_TakePass();
    const CRoom* room = Room_Current;
    const ObjectServices& s = Object_Services();
    if (room == nullptr || s.timelineMomentCount == nullptr || s.timelineMomentTime == nullptr ||
        s.performTimelineMoment == nullptr) {
        return;
    }
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        // Read before the moments run, since unlinking an instance from its room list clears its
        // roomNext.
        CInstance* next = instance->roomNext;
        if (!Event_InstanceSkipped(instance, stamp) &&
            (instance->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0) {
            AdvanceTimeline(instance);
        }
        instance = next;
    }
}

void Object_OutsideEvents() {
    const CRoom* room = Room_Current;
    if (room == nullptr) return;
    OutsideRoom(*room);
    IntersectBoundary(*room);
    ViewArea areas[ROOM_VIEW_COUNT];
    bool shown[ROOM_VIEW_COUNT] = {};
    if (room->enableViews) {
        for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
            shown[v] = room->views[v].visible;
            // All areas are worked out before the first view event, so an event that moves a
            // camera does not alter the views still to be tested.
            if (shown[v]) areas[v] = AreaOf(room->views[v]);
        }
    }
    const int64_t outsideStamp = Event_TakePass();
    for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
        if (shown[v]) OutsideView(areas[v], v, outsideStamp);
    }
    // A fresh number, so instances created by the outside-view events can take part in the
    // boundary events.
    const int64_t boundaryStamp = Event_TakePass();
    for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
        if (shown[v]) ViewBoundary(areas[v], v, boundaryStamp);
    }
}

bool Object_SavePreviousPositions(void (*advance)(CInstance* instance)) {
    const CRoom* room = Room_Current;
    if (room == nullptr) return false;
    bool timelineRunning = false;
    // roomNext is read after advance has run, so the callback must not take the instance out of
    // the active list.
    for (CInstance* i = room->activeInstances.first; i != nullptr; i = i->roomNext) {
        // Stored ahead of advance, so the previous values are those from before anything the
        // callback changes.
        i->xprevious = i->x;
        i->yprevious = i->y;
        // The collision put-back returns a path follower to this place too.
        if (i->pathTimeline != nullptr) i->pathTimeline->pathPositionPrevious = i->pathTimeline->pathPosition;
        if (advance != nullptr) advance(i);
        if ((i->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) != 0) timelineRunning = true;
    }
    return timelineRunning;
}
