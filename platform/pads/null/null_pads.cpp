// The null game-controller backend: controllers a test plugs in and drives.
#include "platform/pads/null/null_pads.h"

#include <algorithm>
#include <cstring>

#include "platform/pads/known_controllers.h"
#include "platform/pads/pads_guid.h"

namespace {

// The state offset (in longs) of an axis type, sliders counted in order.
int32_t AxisSlot(PadAxisType type, int32_t* sliders) {
    // Each type has a fixed place however the device orders its axes, so two axes of the same
    // type, sliders aside, share one slot.
    switch (type) {
        case PadAxisType::X: return 0;
        case PadAxisType::Y: return 1;
        case PadAxisType::Z: return 2;
        case PadAxisType::RotationX: return 3;
        case PadAxisType::RotationY: return 4;
        case PadAxisType::RotationZ: return 5;
        // The first slider gets 6 and the second 7. A third gets -1, which SetAxis takes as
        // nowhere to store.
        case PadAxisType::Slider: return *sliders < 2 ? 6 + (*sliders)++ : -1;
        default: return -1;
    }
}

}  // namespace

// The pointer leads into controllers_, which Plug and Rescan change, so look it up again after
// either.
NullPadsBackend::Controller* NullPadsBackend::Find(int32_t id) {
    for (Controller& c : controllers_) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// Goes from handle to id to controller. Rescan keeps a controller while its open count is above 0,
// so an open handle still finds it after an Unplug.
NullPadsBackend::Controller* NullPadsBackend::Opened(PadDeviceHandle device) {
    for (const auto& [handle, id] : handles_) {
        if (handle == device) return Find(id);
    }
    return nullptr;
}

NullPadsBackend::Controller* NullPadsBackend::AtUser(int32_t user) {
    for (Controller& c : controllers_) {
        if (c.visible && c.xinput && c.user == user) return &c;
    }
    return nullptr;
}

// Adds the controller to the list, but the enumeration and XInput calls go by visible, which is
// set in Rescan. Call Rescan after a Plug for it to show up.
int32_t NullPadsBackend::Plug(const NullPadDescription& description) {
    Controller c;
    c.id = nextId_++;
    c.description = description;
    // These clamped counts are the limits SetButton and SetPov check an index against; a negative
    // count becomes 0.
    c.description.buttons = std::clamp(description.buttons, 0, PADS_JOY_MAX_BUTTONS);
    c.description.povs = std::clamp(description.povs, 0, PADS_JOY_MAX_POVS);
    c.xinput = description.hasIds && KnownController_IsXInput(description.vendor, description.product);
    // All bits set is DirectInput's value for a centred POV; 0 would mean pressed up.
    for (uint32_t& pov : c.state.povs) pov = 0xFFFFFFFFu;
    controllers_.push_back(c);
    return c.id;
}

void NullPadsBackend::Unplug(int32_t id) {
    // Just marks it as gone: reads fail from now on, but it keeps its place and user until the
    // next Rescan.
    if (Controller* c = Find(id)) c->attached = false;
}

void NullPadsBackend::Rescan() {
    // Gone controllers leave; a device still open stays listed until released.
    controllers_.erase(std::remove_if(controllers_.begin(), controllers_.end(),
                                      [](const Controller& c) { return !c.attached && c.opens == 0; }),
                       controllers_.end());
    for (Controller& c : controllers_) {
        // Reached for a gone controller that is still open. Hiding it and clearing its user frees
        // the XInput slot for another.
        if (!c.attached) {
            c.visible = false;
            c.user = -1;
            continue;
        }
        if (c.visible) continue;
        c.visible = true;
        if (!c.xinput) continue;
        // Takes the lowest free user. With users 0 and 1 in use, unplugging the first and plugging
        // in a new one gives the new one user 0. A fifth XInput controller finds all four taken
        // and is visible without a user.
        for (int32_t user = 0; user < 4; ++user) {
            if (AtUser(user) == nullptr) {
                c.user = user;
                break;
            }
        }
    }
}

uint32_t NullPadsBackend::XInputGetState(int32_t user, XInputPadState* state) {
    // With XInput switched off, each user looks unconnected, and state is left untouched.
    Controller* c = xinputAvailable_ ? AtUser(user) : nullptr;
    if (c == nullptr || !c->attached) return PADS_XINPUT_NOT_CONNECTED;
    *state = c->reading;
    return PADS_XINPUT_OK;
}

uint32_t NullPadsBackend::XInputGetCapabilities(int32_t user, int32_t* subtype) {
    Controller* c = xinputAvailable_ ? AtUser(user) : nullptr;
    if (c == nullptr || !c->attached) return PADS_XINPUT_NOT_CONNECTED;
    *subtype = c->description.subtype;
    return PADS_XINPUT_OK;
}

uint32_t NullPadsBackend::XInputSetState(int32_t user, uint16_t leftMotor, uint16_t rightMotor) {
    Controller* c = xinputAvailable_ ? AtUser(user) : nullptr;
    if (c == nullptr || !c->attached) return PADS_XINPUT_NOT_CONNECTED;
    motors_[user][0] = leftMotor;
    motors_[user][1] = rightMotor;
    // Counts accepted sends, even with unchanged speeds; a refused call changes neither the speeds
    // nor the count.
    ++motorSends_;
    return PADS_XINPUT_OK;
}

std::vector<PadDeviceInfo> NullPadsBackend::EnumerateDevices() {
    std::vector<PadDeviceInfo> out;
    if (!directInputAvailable_) return out;
    for (const Controller& c : controllers_) {
        if (!c.visible || !c.attached) continue;
        PadDeviceInfo info;
        // The id and the tag at bytes 8 to 14 make up the instance GUID; OpenDevice checks the tag
        // and reads the id back to find the controller.
        Pads_PutLe32(info.instanceGuid, uint32_t(c.id));
        std::memcpy(info.instanceGuid + 8, "NULLPAD", 7);
        const NullPadDescription& d = c.description;
        Pads_ProductGuid(d.vendor, d.product, info.productGuid);
        info.hasIds = d.hasIds;
        if (d.hasIds) {
            info.vendor = d.vendor;
            info.product = d.product;
            // Windows puts IG_ in the device path of XInput controllers, so the path tells the two
            // sorts apart.
            info.path = c.xinput ? "\\\\?\\HID#VID_&PID_&IG_00" : "\\\\?\\HID#NULLPAD";
        }
        info.instanceName = d.name;
        info.productName = d.name;
        out.push_back(info);
    }
    return out;
}

PadDeviceHandle NullPadsBackend::OpenDevice(const uint8_t instanceGuid[16]) {
    if (std::memcmp(instanceGuid + 8, "NULLPAD", 7) != 0) return 0;
    Controller* c = Find(int32_t(Pads_GetLe32(instanceGuid)));
    if (c == nullptr || !c->attached || !c->visible) return 0;
    // Opening twice gives two handles and a count of 2, and each needs its own ReleaseDevice.
    ++c->opens;
    handles_.emplace_back(nextHandle_, c->id);
    return nextHandle_++;
}

bool NullPadsBackend::SetupDevice(PadDeviceHandle device) {
    Controller* c = Opened(device);
    return c != nullptr && c->attached;
}

std::vector<PadObjectInfo> NullPadsBackend::DeviceObjects(PadDeviceHandle device) {
    std::vector<PadObjectInfo> out;
    Controller* c = Opened(device);
    if (c == nullptr) return out;
    // Listed as a device lists them: axes, then buttons, then POVs.
    for (PadAxisType type : c->description.axes) out.push_back({PadObjectKind::Axis, type});
    for (int32_t i = 0; i < c->description.buttons; ++i) out.push_back({PadObjectKind::Button, PadAxisType::Unknown});
    for (int32_t i = 0; i < c->description.povs; ++i) out.push_back({PadObjectKind::Pov, PadAxisType::Unknown});
    return out;
}

int32_t NullPadsBackend::Poll(PadDeviceHandle device, bool windowInFront) {
    Controller* c = Opened(device);
    if (c == nullptr) return PADS_DI_NOT_ACQUIRED;
    // Loss is tested before the window, so an unplugged device reports lost input even in the
    // background.
    if (!c->attached) return PADS_DI_INPUT_LOST;
    return windowInFront ? PADS_DI_OK : PADS_DI_ACCESS_DENIED;
}

int32_t NullPadsBackend::Acquire(PadDeviceHandle device, bool windowInFront) { return Poll(device, windowInFront); }

bool NullPadsBackend::GetState(PadDeviceHandle device, PadJoyState* state) {
    Controller* c = Opened(device);
    if (c == nullptr || !c->attached) return false;
    *state = c->state;
    return true;
}

void NullPadsBackend::ReleaseDevice(PadDeviceHandle device) {
    auto it = std::find_if(handles_.begin(), handles_.end(), [&](const auto& h) { return h.first == device; });
    if (it == handles_.end()) return;
    // Once the count is back at 0, the next Rescan can drop a controller that is gone.
    if (Controller* c = Find(it->second)) --c->opens;
    handles_.erase(it);
}

int32_t NullPadsBackend::OpenDevices() const { return int32_t(handles_.size()); }

void NullPadsBackend::SetXInputState(int32_t id, const XInputPadState& state) {
    if (Controller* c = Find(id)) c->reading = state;
}

void NullPadsBackend::SetButton(int32_t id, int32_t i, bool held) {
    Controller* c = Find(id);
    if (c == nullptr || i < 0 || i >= c->description.buttons) return;
    // DirectInput marks a held button by the high bit of its byte.
    c->state.buttons[i] = held ? 0x80 : 0;
}

void NullPadsBackend::SetAxis(int32_t id, int32_t i, int32_t value) {
    Controller* c = Find(id);
    if (c == nullptr || i < 0 || i >= int32_t(c->description.axes.size())) return;
    int32_t sliders = 0;
    int32_t slot = -1;
    // Walks from the first axis to count the sliders before this one: for X, Slider, Z, Slider and
    // i = 3 the slots are 0, 6, 2, 7, so the value goes to 7.
    for (int32_t k = 0; k <= i; ++k) slot = AxisSlot(c->description.axes[size_t(k)], &sliders);
    if (slot >= 0) c->state.axes[slot] = std::clamp(value, -1000, 1000);
}

void NullPadsBackend::SetPov(int32_t id, int32_t i, uint32_t value) {
    Controller* c = Find(id);
    if (c == nullptr || i < 0 || i >= c->description.povs) return;
    c->state.povs[i] = value;
}

// Numbers the visible controllers in list order. An unplugged one counts until the next Rescan, so
// the numbers after it do not shift before then.
NullPadsBackend::Controller* NullPadsBackend::LegacyJoystick(int32_t joystick) {
    int32_t seen = 0;
    for (Controller& c : controllers_) {
        if (!c.visible) continue;
        if (seen++ == joystick) return &c;
    }
    return nullptr;
}

bool NullPadsBackend::LegacyJoystickPresent(int32_t joystick) {
    ++legacyCalls_;
    const Controller* c = LegacyJoystick(joystick);
    return c != nullptr && c->attached;
}

bool NullPadsBackend::LegacyJoystickRead(int32_t joystick, PadLegacyJoystickState* state) {
    ++legacyCalls_;
    const Controller* c = LegacyJoystick(joystick);
    if (c == nullptr || !c->attached) return false;
    // Moves the signed range to an unsigned one: -32768 becomes 0, 0 becomes 32768 and 32767
    // becomes 65535.
    state->x = uint32_t(int32_t(c->joystickAxes[0]) + 32768);
    state->y = uint32_t(int32_t(c->joystickAxes[1]) + 32768);
    state->buttons = 0;
    // The mask has 32 bits, so later buttons are left out. Holding just button 3 gives 8.
    for (int32_t i = 0; i < 32 && i < c->description.buttons; ++i) {
        if (c->state.buttons[i] != 0) state->buttons |= 1u << i;
    }
    return true;
}

// Sets the axes LegacyJoystickRead reports; they are kept apart from the ones SetAxis changes.
void NullPadsBackend::SetJoystickAxes(int32_t id, int16_t x, int16_t y) {
    if (Controller* c = Find(id)) {
        c->joystickAxes[0] = x;
        c->joystickAxes[1] = y;
    }
}
