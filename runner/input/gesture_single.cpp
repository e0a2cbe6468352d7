// The one-finger recognisers: a new touch starts unknown and becomes a tap
// (then perhaps a double tap) or a drag; their event maps.
#include <cmath>

#include "runner/data/ds_map.h"
#include "runner/input/gesture.h"
#include "runner/input/gesture_settings.h"
#include "runner/input/input_internal.h"
#include "runner/input/touch_history.h"
#include "runner/input/virtual_keys.h"

namespace gesture_single {

namespace {

// Follows one finger per recogniser and turns its movement into tap, double-tap, drag and flick
// events. An unknown gesture waits until the finger lifts or is held or moved long enough, then
// adds a tap or a drag and ends itself. With tap counting on, a tap is queued at once and repeated
// presses raise its count, while a double-tap recogniser runs beside it. With counting off, the
// tap is held back until a second press can no longer make it a double tap. Each Process calls
// Update first, since the decisions rest on the positions it stores.
void Add(int32_t map, const char* key, double value) { DsMapAddRealChecked(map, key, value); }

// A tap event (kind 0) at point (x, y) with previous point (px, py).
void QueueTapAt(const CSingleFingerGesture& gesture, int32_t x, int32_t y, int32_t px, int32_t py,
                int32_t tapCount, int64_t now) {
    const int32_t map = gesture.MakeEventMap(x, y, px, py, now);
    Add(map, "tapcount", tapCount);
    std::vector<int32_t> ids;
    // Looks for instances where the tap is reported, not where the touch began.
    Gesture_FindInstances(GESTURE_TAP, x, y, ids, false);
    Gesture_Queue(GESTURE_TAP, map, std::move(ids));
}

// The tap event at the gesture's current point.
void QueueTap(const CSingleFingerGesture& gesture, int32_t tapCount, int64_t now) {
    QueueTapAt(gesture, gesture.currentX, gesture.currentY, gesture.previousX, gesture.previousY, tapCount, now);
}

bool WithinDoubleTapDistance(const CSingleFingerGesture& gesture) {
    return Gesture_PixelsToInches(float(gesture.currentX - gesture.startX), float(gesture.currentY - gesture.startY)) <
           Gesture_Settings().doubleTapDistance;
}

}  // namespace

}  // namespace gesture_single

// The previous point starts equal to the current one, so a difference taken before any update is
// zero.
CSingleFingerGesture::CSingleFingerGesture(Type type, int32_t device, int64_t now, int32_t x, int32_t y,
                                           int32_t startX, int32_t startY)
    : CGesture(type, now), device(device), currentX(x), currentY(y), previousX(x), previousY(y), startX(startX),
      startY(startY) {}

bool CSingleFingerGesture::FingerDown() const { return IO_MouseButtonDown(1, device); }

// The distance tested is that of the last update, not the whole way from the start. A finger that
// creeps along becomes a drag through the time limit instead, which by default means more than
// 160000 microseconds.
bool CSingleFingerGesture::BecomesDrag(int64_t now) const {
    return now - startTime > Gesture_Settings().dragTime ||
           Gesture_PixelsToInches(float(moveX), float(moveY)) > Gesture_Settings().dragDistance;
}

void CSingleFingerGesture::Update(int64_t now) {
    // With the finger up, the position, movement and speed keep their last values, so release
    // events report where the finger was last held.
    if (!FingerDown()) return;
    previousX = currentX;
    previousY = currentY;
    currentX = Input_DeviceRawX(device);
    currentY = Input_DeviceRawY(device);
    moveX = currentX - previousX;
    moveY = currentY - previousY;
    // Without elapsed time the old speed stays, which avoids dividing by zero. A movement of 0.05
    // inches in 20000 microseconds gives 2.5 inches per second.
    if (now - lastUpdateTime > 0)
        speed = Gesture_PixelsToInches(float(moveX), float(moveY)) / (float(now - lastUpdateTime) / 1e6f);
    // The view is settled at the first update with the finger down and kept, so a finger crossing
    // into another view is still converted through the first.
    if (!viewKnown) {
        view = Gesture_ViewAt(currentX, currentY);
        viewKnown = true;
    }
}

int32_t CSingleFingerGesture::MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py, int64_t) const {
    using gesture_single::Add;
    double roomX = 0, roomY = 0, roomPX = 0, roomPY = 0, roomSX = 0, roomSY = 0;
    // All three points go through the same view, so the room differences below compare like with
    // like.
    Gesture_WindowToRoom(view, x, y, &roomX, &roomY);
    Gesture_WindowToRoom(view, px, py, &roomPX, &roomPY);
    Gesture_WindowToRoom(view, startX, startY, &roomSX, &roomSY);
    float guiX = 0, guiY = 0, guiPX = 0, guiPY = 0, guiSX = 0, guiSY = 0;
    Input_TransformPoint(float(x), float(y), &guiX, &guiY);
    Input_TransformPoint(float(px), float(py), &guiPX, &guiPY);
    Input_TransformPoint(float(startX), float(startY), &guiSX, &guiSY);
    const int32_t map = CreateDsMap(0);
    Add(map, "gesture", id);
    Add(map, "touch", device);
    Add(map, "posX", roomX);
    Add(map, "posY", roomY);
    Add(map, "rawposX", x);
    Add(map, "rawposY", y);
    Add(map, "guiposX", guiX);
    Add(map, "guiposY", guiY);
    Add(map, "diffX", roomX - roomPX);
    Add(map, "diffY", roomY - roomPY);
    Add(map, "rawdiffX", x - px);
    Add(map, "rawdiffY", y - py);
    Add(map, "guidiffX", double(guiX) - guiPX);
    Add(map, "guidiffY", double(guiY) - guiPY);
    Add(map, "rawstartposX", startX);
    Add(map, "rawstartposY", startY);
    Add(map, "guistartposX", guiSX);
    Add(map, "guistartposY", guiSY);
    // Despite the prefix, these hold the start point converted just as posX and posY are.
    Add(map, "viewstartposX", roomSX);
    Add(map, "viewstartposY", roomSY);
    return map;
}

CGestureUnknown::CGestureUnknown(int32_t device, int64_t now, int32_t x, int32_t y)
    : CSingleFingerGesture(kUnknown, device, now, x, y, x, y) {}

void CGestureUnknown::Process(int64_t now) {
    Update(now);
    if (FingerDown()) {
        // The replacement joins the end of the list that Gesture_Update is walking, so it runs in
        // this same update and no frame is lost.
        if (BecomesDrag(now)) {
            Gesture_Add(std::make_unique<CGestureDrag>(device, now, startX, startY));
            state = -1;
        }
        return;
    }
    Gesture_Add(std::make_unique<CGestureTap>(device, now, currentX, currentY, startX, startY));
    state = -1;
}

// The start time is the moment the finger lifted, so the double-tap time runs from there.
CGestureTap::CGestureTap(int32_t device, int64_t now, int32_t x, int32_t y, int32_t startX, int32_t startY,
                         Type type)
    : CSingleFingerGesture(type, device, now, x, y, startX, startY) {}

void CGestureTap::Process(int64_t now) {
    Update(now);
    if (Gesture_Settings().tapCounting) {
        ProcessCounting(now);
    } else {
        ProcessSingle(now);
    }
}

// State 0 reports the first tap, state 1 waits for the next press, and state 2 waits for that
// press to lift or become a drag.
void CGestureTap::ProcessCounting(int64_t now) {
    const GestureSettings& settings = Gesture_Settings();
    switch (state) {
        case 0:
            tapCount = 1;
            gesture_single::QueueTap(*this, tapCount, now);
            startTime = now;
            state = 1;
            return;
        case 1:
            // With the default 100000 microseconds, a press seen 80000 after the tap goes on
            // counting. A late or distant press ends this gesture, and the finger can then start a
            // new unknown one.
            if (now - startTime <= settings.doubleTapTime) {
                if (!FingerDown()) return;
                if (gesture_single::WithinDoubleTapDistance(*this)) {
                    state = 2;
                    // Restarted so that the drag test in state 2 measures this press alone.
                    startTime = now;
                    // Only the second press starts a double tap; later ones just raise the count.
                    // This tap stands earlier in the list, so on release its count of 2 is queued
                    // before the double-tap event.
                    if (tapCount == 1)
                        Gesture_Add(std::make_unique<CGestureDoubleTap>(device, now, currentX, currentY));
                    return;
                }
            }
            state = -1;
            return;
        case 2:
            if (FingerDown()) {
                if (BecomesDrag(now)) {
                    Gesture_Add(std::make_unique<CGestureDrag>(device, now, startX, startY));
                    state = -1;
                }
                return;
            }
            tapCount += 1;
            gesture_single::QueueTap(*this, tapCount, now);
            startTime = now;
            state = 1;
            return;
        default:
            return;
    }
}

void CGestureTap::ProcessSingle(int64_t now) {
    // Time is tested before the finger, so a press that comes too late still lets the tap go out
    // as a plain one.
    if (now - startTime > Gesture_Settings().doubleTapTime) {
        gesture_single::QueueTap(*this, 1, now);
        state = -1;
        return;
    }
    if (!FingerDown()) return;
    if (gesture_single::WithinDoubleTapDistance(*this)) {
        // No tap is queued here; the double-tap recogniser now answers for both presses.
        Gesture_Add(std::make_unique<CGestureDoubleTap>(device, now, currentX, currentY));
    } else {
        gesture_single::QueueTap(*this, 1, now);
    }
    state = -1;
}

CGestureDoubleTap::CGestureDoubleTap(int32_t device, int64_t now, int32_t x, int32_t y)
    : CGestureTap(device, now, x, y, x, y, kDoubleTap) {}

void CGestureDoubleTap::Process(int64_t now) {
    Update(now);
    if (FingerDown()) {
        if (BecomesDrag(now)) {
            // With counting on, the tap recogniser running beside this one adds the drag itself,
            // so adding it here would make two. With counting off, the first tap is still owed and
            // is sent now, ahead of the drag's start event because the drag runs later in the
            // walk.
            if (!Gesture_Settings().tapCounting) {
                Gesture_Add(std::make_unique<CGestureDrag>(device, now, startX, startY));
                gesture_single::QueueTapAt(*this, startX, startY, startX, startY, 1, now);
            }
            state = -1;
        }
        return;
    }
    const int32_t map = MakeEventMap(currentX, currentY, previousX, previousY, now);
    std::vector<int32_t> ids;
    Gesture_FindInstances(GESTURE_DOUBLE_TAP, currentX, currentY, ids, false);
    Gesture_Queue(GESTURE_DOUBLE_TAP, map, std::move(ids));
    state = -1;
}

// Begins at the touch's start point instead of where the finger is now, so the start event and its
// instances belong to the place first touched.
CGestureDrag::CGestureDrag(int32_t device, int64_t now, int32_t startX, int32_t startY)
    : CSingleFingerGesture(kDrag, device, now, startX, startY, startX, startY) {}

void CGestureDrag::Process(int64_t now) {
    const int64_t lastUpdate = lastUpdateTime;
    Update(now);
    if (state == 0) {
        // One list serves the whole drag, however far the finger travels. An instance having only
        // one of these events is listed too, and SendEvent passes it over for the kinds it lacks.
        Gesture_FindInstances(GESTURE_DRAG_START, startX, startY, instances, false);
        for (int32_t kind : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
            Gesture_FindInstances(kind, startX, startY, instances, true);
        Gesture_Queue(GESTURE_DRAG_START, MakeEventMap(startX, startY, startX, startY, now), instances);
        state = 1;
        return;
    }
    if (state != 1) return;
    if (FingerDown()) {
        if (moveX != 0 || moveY != 0)
            Gesture_Queue(GESTURE_DRAGGING, MakeEventMap(currentX, currentY, previousX, previousY, now), instances);
        return;
    }
    const double seconds = double(now - lastUpdate) / 1e6;
    bool flick = false;
    if (seconds > 0.0) {
        // The finger is up, so Update left both points alone and this is the last held movement
        // over the time since the last update. 30 pixels in 0.015 seconds gives 2000 pixels per
        // second, converted to inches for the test.
        const float vx = float((currentX - previousX) / seconds);
        const float vy = float((currentY - previousY) / seconds);
        flick = Gesture_PixelsToInches(vx, vy) > Gesture_Settings().flickSpeed;
    }
    const int32_t endMap = MakeEventMap(currentX, currentY, previousX, previousY, now);
    gesture_single::Add(endMap, "isflick", flick ? 1.0 : 0.0);
    Gesture_Queue(GESTURE_DRAG_END, endMap, instances);
    if (flick) {
        // A copy, to which the instances under the lifting point are added, so a flick reaches
        // both where the drag began and where it ended. It gets its own map because each queued
        // event destroys its map.
        std::vector<int32_t> ids = instances;
        Gesture_FindInstances(GESTURE_FLICK, currentX, currentY, ids, true);
        Gesture_Queue(GESTURE_FLICK, MakeEventMap(currentX, currentY, previousX, previousY, now), std::move(ids));
    }
    state = -1;
}
