// Keyboard and mouse event dispatch over the frame state.
#include "runner/input/input_events.h"

#include "runner/core/instance.h"
#include "runner/input/input_internal.h"
#include "runner/input/virtual_keys.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"

namespace {

// Picks which instances receive keyboard and mouse events and sends the events to them. The two
// dispatch functions turn the frame's key and button state into sends, which go through SendWhere:
// a walk over the listed instances with a test in front of each event. For local mouse events that
// test runs from UnderMouse through Event_InstanceHitAt to Event_InstancePoint, which moves the
// mouse point into the instance's own space. The point comes from g_mouse, so StoreMouseFrame has
// to run before such a send. Hooks start out null, and each use checks for that.
InputEventHooks g_hooks{};

// The device-0 mouse as the mouse phase found it when it started; every
// point test of the phase uses this, even when an event moves the mouse.
struct MouseFrame {
    double roomX = 0.0;
    double roomY = 0.0;
    int32_t windowX = 0;
    int32_t windowY = 0;
};
// Keeps its values after the phase ends, so Event_MouseLocal called from elsewhere tests against
// the last stored position, or 0, 0 before the first one.
MouseFrame g_mouse;

// One send: a new pass over the objects that have the event.
template <typename F>
void SendWhere(int32_t type, int32_t subtype, F&& accept) {
    Event_ForEachListed(type, subtype, Event_TakePass(), false, [&](CInstance* instance) {
        // The test runs just before each instance's own event, so what an earlier instance's event
        // changed can still decide whether a later one is accepted.
        if (accept(instance)) Perform_Event(instance, instance, type, subtype);
    });
}

void SendToAll(int32_t type, int32_t subtype) {
    SendWhere(type, subtype, [](CInstance*) { return true; });
}

bool InGuiSpace(const CInstance* instance) {
    return (instance->instanceFlags & INSTANCE_FLAG_GUI_SPACE_UI_LAYER) != 0;
}

// Instances on a UI layer that is not in GUI space are drawn over the view.
bool InViewSpace(const CInstance* instance) {
    return (instance->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) != 0 && !InGuiSpace(instance);
}

// Without a collision service: an instance with neither a sprite nor a mask
// has no shape to hit; otherwise its (fresh) bounding box decides.
bool BoundingBoxHit(CInstance* instance, float x, float y) {
    if (!Object_HasSpriteOrMask(instance)) return false;
    // Must come before the edges are read, or the test could use a box from before the instance
    // last moved or changed.
    Object_FreshBoundingBox(instance);
    return x >= instance->bboxLeft && x <= instance->bboxRight && y >= instance->bboxTop &&
           y <= instance->bboxBottom;
}

bool UnderMouse(CInstance* instance) {
    return Event_InstanceHitAt(instance, g_mouse.windowX, g_mouse.windowY, g_mouse.roomX, g_mouse.roomY);
}

void StoreMouseFrame() {
    // Room and window positions are taken together, because the instance's layer decides later
    // which of them is used.
    IOHook_MouseRoomPosition(0, &g_mouse.roomX, &g_mouse.roomY);
    g_mouse.windowX = Input_DeviceRawX(0);
    g_mouse.windowY = Input_DeviceRawY(0);
}

// Mouse buttons that raise events: left, right and middle of device 0.
constexpr int32_t kEventButtons = 3;

}  // namespace

void IO_SetEventHooks(const InputEventHooks& hooks) { g_hooks = hooks; }

void Event_InstancePoint(const CInstance* instance, int32_t windowX, int32_t windowY, double roomX, double roomY,
                         float* x, float* y) {
    if (InGuiSpace(instance)) {
        Input_TransformPoint(float(windowX), float(windowY), x, y);
        return;
    }
    if (InViewSpace(instance)) {
        float viewX = 0.0f;
        float viewY = 0.0f;
        // The camera position counts only when the hook answers true. With a room x of 500 and a
        // view x of 400, the instance is tested at x 100.
        if (g_hooks.viewAtWindow != nullptr && g_hooks.viewAtWindow(windowX, windowY, &viewX, &viewY)) {
            *x = float(roomX - viewX);
            *y = float(roomY - viewY);
            return;
        }
        // Preset to the window point, so that without a windowToRoom hook the point passes through
        // unchanged.
        double plainX = windowX;
        double plainY = windowY;
        if (g_hooks.windowToRoom != nullptr) g_hooks.windowToRoom(windowX, windowY, &plainX, &plainY);
        *x = float(plainX);
        *y = float(plainY);
        return;
    }
    *x = float(roomX);
    *y = float(roomY);
}

bool Event_InstanceHitAt(CInstance* instance, int32_t windowX, int32_t windowY, double roomX, double roomY) {
    float x = 0.0f;
    float y = 0.0f;
    Event_InstancePoint(instance, windowX, windowY, roomX, roomY, &x, &y);
    if (g_hooks.collisionPoint != nullptr) return g_hooks.collisionPoint(instance, x, y, true);
    return BoundingBoxHit(instance, x, y);
}

const InputEventHooks& IO_GetEventHooks() { return g_hooks; }

void Event_Keyboard(int32_t key) { SendToAll(EVENT_KEYBOARD, key); }
void Event_KeyPress(int32_t key) { SendToAll(EVENT_KEY_PRESS, key); }
void Event_KeyRelease(int32_t key) { SendToAll(EVENT_KEY_RELEASE, key); }
void Event_MouseGlobal(int32_t subtype) { SendToAll(EVENT_MOUSE, subtype); }
void Event_MouseLocal(int32_t subtype) { SendWhere(EVENT_MOUSE, subtype, UnderMouse); }

void Event_KeyboardDispatch() {
    if (g_hooks.overlayWantsKeyboard != nullptr && g_hooks.overlayWantsKeyboard()) return;
    // Input playback can force the any-key events without a key.
    bool anyKeyboard = g_IOFrame.forceAnyKeyboard != 0 || g_IOFrame.forceAnyKeyPress != 0;
    bool anyPress = g_IOFrame.forceAnyKeyPress != 0;
    bool anyRelease = g_IOFrame.forceAnyKeyRelease != 0;
    for (int32_t key = EVENT_KEY_FIRST; key < IO_KEY_COUNT; ++key) {
        // The pressed test catches a key that went down and up within one frame: it is no longer
        // held, yet still gets one keyboard event along with its press and release.
        if (IO_KeyDown(key) || IO_KeyPressed(key)) {
            Event_Keyboard(key);
            anyKeyboard = true;
        }
        if (IO_KeyPressed(key)) {
            Event_KeyPress(key);
            anyPress = true;
        }
        // A release alone leaves anyKeyboard unset, so a frame can send the no-key keyboard event
        // together with the any-key release event.
        if (IO_KeyReleased(key)) {
            Event_KeyRelease(key);
            anyRelease = true;
        }
    }
    Event_Keyboard(anyKeyboard ? EVENT_KEY_ANY : EVENT_KEY_NONE);
    Event_KeyPress(anyPress ? EVENT_KEY_ANY : EVENT_KEY_NONE);
    Event_KeyRelease(anyRelease ? EVENT_KEY_ANY : EVENT_KEY_NONE);
}

void Event_MouseDispatch() {
    if (g_hooks.windowVisible != nullptr && !g_hooks.windowVisible()) return;
    if (g_hooks.overlayWantsMouse != nullptr && g_hooks.overlayWantsMouse()) return;
    // Runs before the mouse position is stored, so the events below see the position as it stands
    // after the gesture step.
    if (g_hooks.gestureUpdate != nullptr) g_hooks.gestureUpdate();
    StoreMouseFrame();
    for (int32_t button = 1; button <= kEventButtons; ++button) {
        if (!IO_MouseButtonPressed(button, 0)) continue;
        // Sub-events are computed from the constant just before each group, as buttons count from
        // 1: left gives 3 + 1 = 4 (left pressed) and globally 52 + 1 = 53. Reordering the
        // constants would break this.
        Event_MouseLocal(EVENT_MOUSE_NO_BUTTON + button);
        Event_MouseGlobal(EVENT_MOUSE_GLOBAL_MIDDLE_BUTTON + button);
    }
    bool anyHeld = false;
    for (int32_t button = 1; button <= kEventButtons; ++button) {
        // A button pressed this frame counts as held even if it is already up again, so a quick
        // click still gets its button event and holds back the no-button event.
        if (!IO_MouseButtonDown(button, 0) && !IO_MouseButtonPressed(button, 0)) continue;
        Event_MouseLocal(EVENT_MOUSE_LEFT_BUTTON + button - 1);
        Event_MouseGlobal(EVENT_MOUSE_GLOBAL_LEFT_BUTTON + button - 1);
        anyHeld = true;
    }
    if (!anyHeld) Event_MouseLocal(EVENT_MOUSE_NO_BUTTON);
    for (int32_t button = 1; button <= kEventButtons; ++button) {
        if (!IO_MouseButtonReleased(button, 0)) continue;
        Event_MouseLocal(EVENT_MOUSE_MIDDLE_PRESSED + button);
        Event_MouseGlobal(EVENT_MOUSE_GLOBAL_MIDDLE_PRESSED + button);
    }
    Event_MouseEnterLeave();
    if (IO_WheelUp(0)) Event_MouseGlobal(EVENT_MOUSE_WHEEL_UP);
    if (IO_WheelDown(0)) Event_MouseGlobal(EVENT_MOUSE_WHEEL_DOWN);
}

void Event_MouseEnterLeave() {
    // One test per instance even when its object has both events: the
    // instance's stamp marks it as tested in this pass.
    const int64_t pass = Event_TakePass();
    const auto test = [pass](CInstance* instance) {
        if (instance->creationStamp == pass) return;
        instance->creationStamp = pass;
        const uint16_t current = UnderMouse(instance) ? MOUSE_OVER_INSIDE : MOUSE_OVER_OUTSIDE;
        const uint16_t previous =
            instance->mouseOverState & (MOUSE_OVER_INSIDE | MOUSE_OVER_OUTSIDE);
        // The low two bits hold the current side and the next two mark which side bits changed.
        // From outside (2) to inside (1) gives (3 << 2) | 1 = 13, which matches enter only; a
        // first test outside gives (2 << 2) | 2 = 10, which matches leave. Staying inside gives 1,
        // so nothing is sent.
        instance->mouseOverState = uint16_t(((previous ^ current) << 2) | current);
    };
    Event_ForEachListed(EVENT_MOUSE, EVENT_MOUSE_ENTER, pass, false, test);
    Event_ForEachListed(EVENT_MOUSE, EVENT_MOUSE_LEAVE, pass, false, test);

    constexpr uint16_t kCameInside = MOUSE_OVER_CHANGED_INSIDE | MOUSE_OVER_INSIDE;
    constexpr uint16_t kWentOutside = MOUSE_OVER_CHANGED_OUTSIDE | MOUSE_OVER_OUTSIDE;
    // Sent only after both test walks are done, so an enter event that moves instances cannot
    // alter who was found inside or outside.
    SendWhere(EVENT_MOUSE, EVENT_MOUSE_ENTER,
              [](CInstance* i) { return (i->mouseOverState & kCameInside) == kCameInside; });
    SendWhere(EVENT_MOUSE, EVENT_MOUSE_LEAVE,
              [](CInstance* i) { return (i->mouseOverState & kWentOutside) == kWentOutside; });
}
