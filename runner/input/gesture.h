// Touch gestures: the recognisers that turn the fingers of the pointer
// devices into taps, double taps, drags, flicks, pinches and rotations, the
// gesture frame that runs them inside the mouse phase, and the gesture
// events (object event type 13) they queue with a ds_map of data each.
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

// Gesture kinds; the local event of kind k is sub-event k, the global one
// GESTURE_GLOBAL_BASE + k.
enum GestureKind : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP = 1,
    GESTURE_DRAG_START = 2,
    GESTURE_DRAGGING = 3,
    GESTURE_DRAG_END = 4,
    GESTURE_FLICK = 5,
    GESTURE_PINCH_START = 6,
    GESTURE_PINCH_IN = 7,
    GESTURE_PINCH_OUT = 8,
    GESTURE_PINCH_END = 9,
    GESTURE_ROTATE_START = 10,
    GESTURE_ROTATING = 11,
    GESTURE_ROTATE_END = 12,
};
constexpr int32_t GESTURE_KIND_COUNT = 13;
constexpr int32_t GESTURE_GLOBAL_BASE = 64;

// Radians to the degrees the event maps carry.
constexpr double GESTURE_DEGREES_PER_RADIAN = 57.295776;

// What the gesture frame needs of the display, the views and the rooms, as
// hooks the runner installs at start-up. An empty entry gives the answer
// beside it.
struct GestureHooks {
    // The screen's dots per inch. None: 96.
    float (*dpiX)();
    float (*dpiY)();
    // The view whose port holds a window point, -1 for none. None: -1.
    int32_t (*viewAtWindow)(int32_t windowX, int32_t windowY);
    // A window point through a view's camera into the room. None: the point.
    void (*viewToRoom)(int32_t view, int32_t windowX, int32_t windowY, double* roomX, double* roomY);
    // The room point under a window point through the views. None: the point.
    void (*windowToRoom)(int32_t windowX, int32_t windowY, double* roomX, double* roomY);
};

// Installs the hooks (a copy is kept). Start-up or tests.
void Gesture_SetHooks(const GestureHooks& hooks);
const GestureHooks& Gesture_GetHooks();
// A window point in the room: through the view when it is one (0 or more),
// else through the views under the point.
void Gesture_WindowToRoom(int32_t view, int32_t x, int32_t y, double* roomX, double* roomY);
// The view under a window point, -1 for none.
int32_t Gesture_ViewAt(int32_t x, int32_t y);

// One queued event: its kind, its data map and the instances that get the
// local event.
struct GestureEvent {
    int32_t kind = 0;
    int32_t map = -1;
    uint64_t mapSerial = 0;
    std::vector<int32_t> instances;
};

// A recogniser. Made with new and owned by the gesture frame's list, which
// deletes it after the frame in which its state became -1.
class CGesture {
public:
    enum Type : int32_t { kUnknown = 0, kTap = 1, kDoubleTap = 2, kDrag = 3, kPinch = 4, kRotate = 5 };

    CGesture(Type type, int64_t now);
    virtual ~CGesture() = default;
    CGesture(const CGesture&) = delete;
    CGesture& operator=(const CGesture&) = delete;

    // One frame of recognition at time now (microseconds).
    virtual void Process(int64_t now) = 0;
    // True when the recogniser follows that pointer device.
    virtual bool OwnsTouch(int32_t device) const = 0;
    // True when it follows the touch record of that serial.
    virtual bool UsesTouchRecord(int32_t serial) const = 0;
    // Fingers followed: 1 or 2.
    virtual int32_t FingerCount() const = 0;

    int32_t id;
    Type type;
    // The instances under the gesture that get its local events.
    std::vector<int32_t> instances;
    int32_t state = 0;  // 0 new, 1 and 2 running, -1 finished
    int64_t startTime;
    int64_t lastUpdateTime;
};

// A recogniser of one finger on one device.
class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(Type type, int32_t device, int64_t now, int32_t x, int32_t y, int32_t startX, int32_t startY);

    bool OwnsTouch(int32_t device) const override { return device == this->device; }
    bool UsesTouchRecord(int32_t) const override { return false; }
    int32_t FingerCount() const override { return 1; }

    // While the finger is down: the device's position becomes the current
    // point and the movement and speed of the frame are taken.
    void Update(int64_t now);
    // The event map of point (x, y) with previous point (px, py).
    int32_t MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py, int64_t now) const;
    // The finger of the device is down this frame.
    bool FingerDown() const;
    // The drag time has passed since the start time, or the last frame's
    // movement in inches is above the drag distance.
    bool BecomesDrag(int64_t now) const;

    int32_t device;
    int32_t view = -1;
    bool viewKnown = false;
    int32_t currentX, currentY;
    int32_t previousX, previousY;
    int32_t startX, startY;
    int32_t moveX = 0, moveY = 0;
    float speed = 0.0f;  // inches per second
};

class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown(int32_t device, int64_t now, int32_t x, int32_t y);
    void Process(int64_t now) override;
};

class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int32_t device, int64_t now, int32_t x, int32_t y, int32_t startX, int32_t startY,
                Type type = kTap);
    void Process(int64_t now) override;
    int32_t tapCount = 0;

private:
    void ProcessCounting(int64_t now);
    void ProcessSingle(int64_t now);
};

class CGestureDoubleTap : public CGestureTap {
public:
    CGestureDoubleTap(int32_t device, int64_t now, int32_t x, int32_t y);
    void Process(int64_t now) override;
};

class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int32_t device, int64_t now, int32_t startX, int32_t startY);
    void Process(int64_t now) override;
};

// A recogniser of two fingers, by their touch records.
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(Type type, int64_t now, int32_t serialA, int32_t serialB);

    bool OwnsTouch(int32_t device) const override { return device == deviceA || device == deviceB; }
    bool UsesTouchRecord(int32_t serial) const override { return serial == serialA || serial == serialB; }
    int32_t FingerCount() const override { return 2; }

protected:
    // Takes both fingers' latest positions; false when a record ended or is gone.
    bool ReadFingers();
    // The first frame: the centre point between the fingers, the view under
    // it, and the instances under it with the first kind's event, then those
    // with the others' added.
    void TakeCentre(std::initializer_list<int32_t> kinds);
    // The common keys of both fingers and the centre point, named by centreName
    // ("midpoint" or "pivot"), then the two values under their names.
    int32_t MakeEventMap(const char* centreName, const char* nameA, double valueA, const char* nameB,
                         double valueB) const;

public:
    int32_t serialA, serialB;
    int32_t deviceA = -1, deviceB = -1;
    // The latest positions in pixels and in inches.
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    float aInchX = 0, aInchY = 0, bInchX = 0, bInchY = 0;
    bool moved = false;
    // The midpoint or pivot, kept from the start, and the view under it.
    float centreX = 0.0f, centreY = 0.0f;
    int32_t view = -1;
};

class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int64_t now, int32_t serialA, int32_t serialB) : CTwoFingerGesture(kPinch, now, serialA, serialB) {}
    void Process(int64_t now) override;
    float startDistance = 0.0f;  // inches
    float lastDistance = 0.0f;
};

class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int64_t now, int32_t serialA, int32_t serialB) : CTwoFingerGesture(kRotate, now, serialA, serialB) {}
    void Process(int64_t now) override;
    float lastAngle = 0.0f;  // radians
    float totalAngle = 0.0f;
};

// The angle of the vector (dx, dy): 0 along positive y, in [0, 2*pi).
float Gesture_VectorAngle(float dx, float dy);
// An angle change brought into (-pi, pi].
float Gesture_WrapAngleChange(float change);

// Appends to ids (emptied first unless keep) the instances under the window
// point that have gesture event kind; with keep, ids already listed are not
// added again.
void Gesture_FindInstances(int32_t kind, int32_t x, int32_t y, std::vector<int32_t>& ids, bool keep);
// Watches the pairs of fingers for a new pinch or rotation.
void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);

// Adds a recogniser to the end of the active list; it runs in the walk in
// progress too.
void Gesture_Add(std::unique_ptr<CGesture> gesture);
// Queues an event with its map for this frame's dispatch.
void Gesture_Queue(int32_t kind, int32_t map, std::vector<int32_t> instances);
// The active recognisers in creation order.
const std::vector<std::unique_ptr<CGesture>>& Gesture_List();

// The gesture frame, run first in the mouse phase: nothing while the game
// has no gesture event; else the last frame's events are freed, the touch
// history and every recogniser updated, the new events sent, the finished
// recognisers removed, new fingers given a recogniser and pairs watched.
void Gesture_Update();
// Sends the queued events in order, each with event_data naming its map.
void Gesture_DispatchEvents();
// The sub-event of a kind: kind, or 64 + kind for the global one; -1 for a
// kind outside 0..12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);
// Frees the queued events and their maps (under "DsMutex").
void GestureEventQueue_Clear();
// Frees every recogniser, queued event and touch record (shutdown).
void Gesture_Shutdown();
