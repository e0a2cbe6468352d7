// The legacy joystick events over the backend's legacy joysticks. The
// thresholds are the raw 0..65535 range's fixed 20000 and 44000, whatever
// the joystick's calibration; a read that fails sends nothing and keeps the
// joystick counted as present.
#include "runner/input/legacy_joystick.h"

#include <cstdint>

#include "platform/pads/pads_platform.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/input/input_events.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"

namespace {

constexpr uint32_t kJoystick1 = 0x1;
constexpr uint32_t kJoystick2 = 0x2;
constexpr uint32_t kCheckDue = 0x10000;
constexpr uint32_t kLow = 20000;
constexpr uint32_t kHigh = 44000;

struct JoystickState {
    bool decided = false;
    bool eventsUsed = false;
    uint32_t presence = kCheckDue;
};
JoystickState g_joysticks;

// The first subtype of each joystick's directions and of its buttons.
struct Subtypes {
    int32_t left;
    int32_t firstButton;  // button n sends firstButton + n - 1
};
constexpr Subtypes kSubtypes[2] = {{16, 21}, {31, 36}};

bool AnyJoystickEvent() {
    size_t listeners = 0;
    for (const Subtypes& s : kSubtypes) {
        for (int32_t sub = s.left; sub < s.left + 4; ++sub) listeners += Object_EventList(EVENT_MOUSE, sub).size();
        for (int32_t sub = s.firstButton; sub < s.firstButton + 8; ++sub)
            listeners += Object_EventList(EVENT_MOUSE, sub).size();
    }
    return listeners > 0;
}

void CheckPresence() {
    PadsBackend& pads = PlatformPads_Backend();
    g_joysticks.presence = 0;
    if (pads.LegacyJoystickPresent(0)) g_joysticks.presence |= kJoystick1;
    if (pads.LegacyJoystickPresent(1)) g_joysticks.presence |= kJoystick2;
}

void SendEvents(int32_t joystick) {
    PadLegacyJoystickState state;
    if (!PlatformPads_Backend().LegacyJoystickRead(joystick, &state)) return;
    const Subtypes& s = kSubtypes[joystick];
    if (state.x < kLow) Event_MouseGlobal(s.left);
    if (state.x > kHigh) Event_MouseGlobal(s.left + 1);
    if (state.y < kLow) Event_MouseGlobal(s.left + 2);
    if (state.y > kHigh) Event_MouseGlobal(s.left + 3);
    for (int32_t n = 1; n <= 8; ++n) {
        if ((state.buttons & (1u << (n - 1))) != 0) Event_MouseGlobal(s.firstButton + n - 1);
    }
}

}  // namespace

void Joystick_Poll() {
    if (g_CommandLineOptions.noDirectInput) return;
    if (!g_joysticks.decided) {
        g_joysticks.decided = true;
        g_joysticks.eventsUsed = AnyJoystickEvent();
    }
    if (!g_joysticks.eventsUsed) return;
    if ((g_joysticks.presence & kCheckDue) != 0) CheckPresence();
    if ((g_joysticks.presence & kJoystick1) != 0) SendEvents(0);
    if ((g_joysticks.presence & kJoystick2) != 0) SendEvents(1);
}

void Joystick_Refresh() {
    if (g_joysticks.eventsUsed) CheckPresence();
}

void Joystick_Reset() { g_joysticks = JoystickState{}; }
