// The SDL2 game-controller backend. SDL's device events arrive through the
// window's own event pump; the runner then calls Rescan.
#include "platform/pads/sdl/sdl_pads.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstring>
#include <vector>

#include "platform/pads/known_controllers.h"
#include "platform/pads/pads_guid.h"
#include "runner/core/log.h"

namespace {

constexpr uint32_t kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
// A rumble lasts until the next frame's send, with room to spare.
constexpr uint32_t kRumbleMilliseconds = 100;

// Fills bytes 10 to 15 of an instance GUID: the six letters without the terminating zero.
const char kInstanceTag[] = "SDLJOY";

// Works in 32 bits because -32768 has no positive int16_t counterpart: its negation 32768 is
// clamped to 32767 instead of wrapping back to -32768.
int16_t Negated(int16_t v) { return int16_t(std::clamp(-int32_t(v), -32768, 32767)); }

// SDL's hat bits (1 up, 2 right, 4 down, 8 left) as a POV in hundredths of
// a degree, clockwise from up.
uint32_t HatToPov(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        // Reached for a centred hat and for combinations with no direction, such as up and down
        // together (1 + 4 = 5).
        default: return 0xFFFFFFFFu;
    }
}

// Serves three views of the same SDL devices, each with its own open handles: controllers_ holds
// the XInput user slots, which only Rescan fills; opened_ holds the DirectInput devices between
// OpenDevice and ReleaseDevice; legacy_ holds the two legacy joysticks, opened on demand by
// LegacyJoystickPresent. One device may be open in several views at once. SDL counts the opens of
// a joystick, so each view closes just its own handle and the others go on working.
class SdlPadsBackend final : public PadsBackend {
public:
    ~SdlPadsBackend() override {
        // The handles are closed before the subsystems stop, because quitting the joystick
        // subsystem frees what they point to.
        for (Opened& o : opened_) SDL_JoystickClose(o.joystick);
        for (SDL_Joystick*& j : legacy_) {
            if (j != nullptr) SDL_JoystickClose(j);
        }
        for (SDL_GameController*& c : controllers_) {
            if (c != nullptr) SDL_GameControllerClose(c);
        }
        SDL_QuitSubSystem(kSubsystems);
        // SDL as a whole is shut down only when no other subsystem, such as video, is still
        // running.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    const char* Name() const override { return "sdl"; }

    void Rescan() override {
        // Refreshes SDL's own view of what is attached, which the checks below rely on.
        SDL_JoystickUpdate();
        // Gone pads give up their slots first, so that a new pad can take one in the same rescan.
        // The remaining pads keep their user index: with pads on users 0 and 1, pulling out the
        // first leaves the second on user 1, and the next pad plugged in becomes user 0.
        for (SDL_GameController*& c : controllers_) {
            if (c != nullptr && !SDL_GameControllerGetAttached(c)) {
                SDL_GameControllerClose(c);
                c = nullptr;
            }
        }
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            if (!IsXInputIndex(index)) continue;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
            // A pad that already has a slot must not be opened into a second one, or it would
            // appear as two users.
            if (UserOf(id) >= 0) continue;
            auto free = std::find(std::begin(controllers_), std::end(controllers_), nullptr);
            // All four users are taken. A fifth pad gets an index only at a rescan after a slot
            // has come free. A failed open below leaves its slot null, so the slot stays free for
            // the next pad.
            if (free == std::end(controllers_)) break;
            *free = SDL_GameControllerOpen(index);
        }
    }

    bool XInputAvailable() const override { return true; }

    uint32_t XInputGetState(int32_t user, XInputPadState* state) override {
        // A pad pulled out since the last rescan gives null here, and the caller's state is then
        // left untouched.
        SDL_GameController* c = Controller(user);
        if (c == nullptr) return PADS_XINPUT_NOT_CONNECTED;
        static const struct {
            SDL_GameControllerButton button;
            uint16_t bit;
        } kButtons[] = {
            {SDL_CONTROLLER_BUTTON_DPAD_UP, PADS_XINPUT_DPAD_UP},
            {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PADS_XINPUT_DPAD_DOWN},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PADS_XINPUT_DPAD_LEFT},
            {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PADS_XINPUT_DPAD_RIGHT},
            {SDL_CONTROLLER_BUTTON_START, PADS_XINPUT_START},
            {SDL_CONTROLLER_BUTTON_BACK, PADS_XINPUT_BACK},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, PADS_XINPUT_LEFT_THUMB},
            {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PADS_XINPUT_RIGHT_THUMB},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PADS_XINPUT_LEFT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PADS_XINPUT_RIGHT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_A, PADS_XINPUT_A},
            {SDL_CONTROLLER_BUTTON_B, PADS_XINPUT_B},
            {SDL_CONTROLLER_BUTTON_X, PADS_XINPUT_X},
            {SDL_CONTROLLER_BUTTON_Y, PADS_XINPUT_Y},
        };
        *state = XInputPadState{};
        for (const auto& b : kButtons) {
            if (SDL_GameControllerGetButton(c, b.button)) state->buttons |= b.bit;
        }
        // SDL's trigger range 0..32767 becomes 0..255, rounded down: 32767 gives 255 and 16384
        // gives 127. Negative readings are raised to 0 first, since they would wrap to large
        // values in the uint8_t.
        auto trigger = [&](SDL_GameControllerAxis axis) {
            const int32_t v = std::max<int32_t>(SDL_GameControllerGetAxis(c, axis), 0);
            return uint8_t(v * 255 / 32767);
        };
        state->leftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        state->rightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        // SDL's sticks are down-positive; XInput's are up-positive.
        state->thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        // Fully up is -32768 in SDL and becomes 32767 here.
        state->thumbLY = Negated(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        state->thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
        state->thumbRY = Negated(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        return PADS_XINPUT_OK;
    }

    uint32_t XInputGetCapabilities(int32_t user, int32_t* subtype) override {
        if (Controller(user) == nullptr) return PADS_XINPUT_NOT_CONNECTED;
        *subtype = PADS_XINPUT_SUBTYPE_GAMEPAD;
        return PADS_XINPUT_OK;
    }

    uint32_t XInputSetState(int32_t user, uint16_t leftMotor, uint16_t rightMotor) override {
        SDL_GameController* c = Controller(user);
        if (c == nullptr) return PADS_XINPUT_NOT_CONNECTED;
        // Each send replaces the rumble before it, and two zero speeds stop it. The result is not
        // looked at, so an attached pad without motors still answers OK.
        SDL_GameControllerRumble(c, leftMotor, rightMotor, kRumbleMilliseconds);
        return PADS_XINPUT_OK;
    }

    bool DirectInputAvailable() const override { return true; }

    std::vector<PadDeviceInfo> EnumerateDevices() override {
        std::vector<PadDeviceInfo> out;
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            PadDeviceInfo info;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
            // SDL answers a negative id when the index no longer names a device; without an id
            // there is nothing to build a GUID from.
            if (id < 0) continue;
            // The GUID carries SDL's instance id, not the device index, because indices shift when
            // a device is removed. Id 3 gives the bytes 3, 0, 0, 0, then six zeros and the tag. A
            // device plugged in again gets a new id and so a new GUID.
            Pads_PutLe32(info.instanceGuid, uint32_t(id));
            std::memcpy(info.instanceGuid + 10, kInstanceTag, 6);
            const uint16_t vendor = SDL_JoystickGetDeviceVendor(index);
            const uint16_t product = SDL_JoystickGetDeviceProduct(index);
            Pads_ProductGuid(vendor, product, info.productGuid);
            const char* path = SDL_JoystickPathForIndex(index);
            info.path = path != nullptr ? path : "";
            // toupper is undefined for negative values, which a plain char can hold for non-ASCII
            // bytes; hence the cast.
            for (char& ch : info.path) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            // SDL reports 0 for an id it does not know, so both being 0 means that the ids could
            // not be read.
            info.hasIds = vendor != 0 || product != 0;
            info.vendor = vendor;
            info.product = product;
            const char* name = SDL_JoystickNameForIndex(index);
            info.instanceName = info.productName = name != nullptr ? name : "";
            out.push_back(std::move(info));
        }
        return out;
    }

    PadDeviceHandle OpenDevice(const uint8_t instanceGuid[16]) override {
        // A GUID without this backend's tag holds no SDL id in its first bytes, so it is refused
        // before they are read as one.
        if (std::memcmp(instanceGuid + 10, kInstanceTag, 6) != 0) return 0;
        const auto id = SDL_JoystickID(Pads_GetLe32(instanceGuid));
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            // SDL opens by index, so the id is looked up again among the current indices. If the
            // device has gone since the enumeration, no index matches and the answer is 0.
            if (SDL_JoystickGetDeviceInstanceID(index) != id) continue;
            SDL_Joystick* joystick = SDL_JoystickOpen(index);
            if (joystick == nullptr) return 0;
            // Handles count up from 1 and are not given out again after a release, so an old
            // handle finds nothing instead of another device.
            const PadDeviceHandle handle = nextHandle_++;
            opened_.push_back({handle, joystick, PadJoyState{}});
            return handle;
        }
        return 0;
    }

    bool SetupDevice(PadDeviceHandle device) override { return Find(device) != nullptr; }

    // Lists axes, then buttons, then hats, with the same limits as Read. An unknown handle gives
    // an empty list.
    std::vector<PadObjectInfo> DeviceObjects(PadDeviceHandle device) override {
        std::vector<PadObjectInfo> out;
        Opened* o = Find(device);
        if (o == nullptr) return out;
        // Entry i describes the value that Read stores in axes[i], so the two orders must stay in
        // step. The first slider is entry 6, at byte 6 * 4 = 24, which is PADS_JOY_SLIDERS_OFFSET.
        static const PadAxisType kAxes[PADS_JOY_MAX_AXES] = {
            PadAxisType::X,         PadAxisType::Y,         PadAxisType::Z,      PadAxisType::RotationX,
            PadAxisType::RotationY, PadAxisType::RotationZ, PadAxisType::Slider, PadAxisType::Slider};
        const int axes = std::min(SDL_JoystickNumAxes(o->joystick), PADS_JOY_MAX_AXES);
        for (int i = 0; i < axes; ++i) out.push_back({PadObjectKind::Axis, kAxes[i]});
        const int buttons = std::min(SDL_JoystickNumButtons(o->joystick), PADS_JOY_MAX_BUTTONS);
        for (int i = 0; i < buttons; ++i) out.push_back({PadObjectKind::Button, PadAxisType::Unknown});
        const int hats = std::min(SDL_JoystickNumHats(o->joystick), PADS_JOY_MAX_POVS);
        for (int i = 0; i < hats; ++i) out.push_back({PadObjectKind::Pov, PadAxisType::Unknown});
        return out;
    }

    int32_t Poll(PadDeviceHandle device, bool windowInFront) override {
        Opened* o = Find(device);
        if (o == nullptr) return PADS_DI_NOT_ACQUIRED;
        // Tested before the window, so a lost device is reported even while the game is in the
        // background. Both failures leave the stored state as the last successful poll left it.
        if (!SDL_JoystickGetAttached(o->joystick)) return PADS_DI_INPUT_LOST;
        if (!windowInFront) return PADS_DI_ACCESS_DENIED;
        Read(*o);
        return PADS_DI_OK;
    }

    // There is nothing to acquire in SDL, so this gives Poll's answers and, on success, also
    // refreshes the stored state.
    int32_t Acquire(PadDeviceHandle device, bool windowInFront) override { return Poll(device, windowInFront); }

    // Copies what Poll stored and does not touch the device; before the first successful poll the
    // state is all zero.
    bool GetState(PadDeviceHandle device, PadJoyState* state) override {
        Opened* o = Find(device);
        if (o == nullptr) return false;
        *state = o->state;
        return true;
    }

    void ReleaseDevice(PadDeviceHandle device) override {
        auto it = std::find_if(opened_.begin(), opened_.end(), [&](const Opened& o) { return o.handle == device; });
        if (it == opened_.end()) return;
        SDL_JoystickClose(it->joystick);
        opened_.erase(it);
    }

    // The legacy joysticks are SDL's joystick device indices 0 and 1, kept
    // open while the device at that index stays the same.
    bool LegacyJoystickPresent(int32_t joystick) override { return LegacyOpen(joystick) != nullptr; }

    // Reads only a joystick that LegacyJoystickPresent has already opened; until that call it
    // answers false. On false the caller's state is unchanged.
    bool LegacyJoystickRead(int32_t joystick, PadLegacyJoystickState* state) override {
        if (joystick < 0 || joystick >= 2) return false;
        SDL_Joystick* j = legacy_[joystick];
        if (j == nullptr || !SDL_JoystickGetAttached(j)) return false;
        // Shifts SDL's signed range to 0..65535: -32768 gives 0, 0 gives 32768 and 32767 gives
        // 65535. An axis the device lacks reads as centred.
        auto axis = [&](int i) {
            return i < SDL_JoystickNumAxes(j) ? uint32_t(int32_t(SDL_JoystickGetAxis(j, i)) + 32768) : 32768u;
        };
        state->x = axis(0);
        state->y = axis(1);
        state->buttons = 0;
        // The button word has 32 bits, so further buttons are left out; shifting by 32 or more
        // would be undefined.
        const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
        for (int i = 0; i < buttons; ++i) {
            if (SDL_JoystickGetButton(j, i)) state->buttons |= 1u << i;
        }
        return true;
    }

private:
    SDL_Joystick* LegacyOpen(int32_t joystick) {
        if (joystick < 0 || joystick >= 2) return nullptr;
        // A reference to the slot, so that closing and opening below update legacy_ itself.
        SDL_Joystick*& j = legacy_[joystick];
        const bool there = joystick < SDL_NumJoysticks();
        // Drops the handle when the index now means another device. If joystick 0 is pulled out,
        // the former joystick 1 moves to index 0; its instance id differs from the one held, so
        // the old handle is closed and the new device opened. Testing there first keeps the id
        // query to indices that exist.
        if (j != nullptr &&
            (!there || !SDL_JoystickGetAttached(j) || SDL_JoystickInstanceID(j) != SDL_JoystickGetDeviceInstanceID(joystick))) {
            SDL_JoystickClose(j);
            j = nullptr;
        }
        if (j == nullptr && there) j = SDL_JoystickOpen(joystick);
        return j;
    }

    struct Opened {
        PadDeviceHandle handle;
        SDL_Joystick* joystick;
        PadJoyState state;
    };

    // Both tests are needed: SDL can open only devices it has a mapping for as game controllers,
    // and the table decides which of them count as XInput pads.
    static bool IsXInputIndex(int index) {
        return SDL_IsGameController(index) &&
               KnownController_IsXInput(SDL_JoystickGetDeviceVendor(index), SDL_JoystickGetDeviceProduct(index));
    }

    // The user index whose slot holds this instance id, or -1.
    int32_t UserOf(SDL_JoystickID id) const {
        for (int32_t user = 0; user < 4; ++user) {
            SDL_GameController* c = controllers_[user];
            if (c != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return user;
        }
        return -1;
    }

    // Slots are emptied only in Rescan, so a pad pulled out in between still has one. The attached
    // test makes it answer as not connected at once.
    SDL_GameController* Controller(int32_t user) const {
        if (user < 0 || user >= 4) return nullptr;
        SDL_GameController* c = controllers_[user];
        return c != nullptr && SDL_GameControllerGetAttached(c) ? c : nullptr;
    }

    // The pointer goes into opened_, so it must not be kept across OpenDevice or ReleaseDevice,
    // which may move the elements.
    Opened* Find(PadDeviceHandle device) {
        for (Opened& o : opened_) {
            if (o.handle == device) return &o;
        }
        return nullptr;
    }

    static void Read(Opened& o) {
        PadJoyState& s = o.state;
        // Clears everything first, so axes and buttons the device lacks read as 0.
        s = PadJoyState{};
        const int axes = std::min(SDL_JoystickNumAxes(o.joystick), PADS_JOY_MAX_AXES);
        for (int i = 0; i < axes; ++i) {
            // Scales to -1000..1000, rounding towards zero: 32767 gives 1000, 16384 gives 500 and
            // -32768 gives -1000.
            s.axes[i] = std::max(int32_t(SDL_JoystickGetAxis(o.joystick, i)) * 1000 / 32767, -1000);
        }
        const int buttons = std::min(SDL_JoystickNumButtons(o.joystick), PADS_JOY_MAX_BUTTONS);
        for (int i = 0; i < buttons; ++i) s.buttons[i] = SDL_JoystickGetButton(o.joystick, i) ? 0x80 : 0;
        // Zero would mean a POV held up, so all four are set to centred before the hats that exist
        // are filled in.
        for (uint32_t& pov : s.povs) pov = 0xFFFFFFFFu;
        const int hats = std::min(SDL_JoystickNumHats(o.joystick), PADS_JOY_MAX_POVS);
        for (int i = 0; i < hats; ++i) s.povs[i] = HatToPov(SDL_JoystickGetHat(o.joystick, i));
    }

    SDL_GameController* controllers_[4] = {};
    SDL_Joystick* legacy_[2] = {};
    std::vector<Opened> opened_;
    PadDeviceHandle nextHandle_ = 1;
};

}  // namespace

// Null on failure makes PlatformPads_Start fall back to the null backend. On success the new
// backend's destructor stops the subsystems started here. No pad has a user index until the first
// Rescan.
std::unique_ptr<PadsBackend> SdlPads_CreateBackend() {
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        Log_Write(LogLevel::Warning, "pads", "SDL's game-controller subsystem could not start: %s", SDL_GetError());
        return nullptr;
    }
    Log_Write(LogLevel::Info, "pads", "SDL game controllers: %d attached", SDL_NumJoysticks());
    return std::make_unique<SdlPadsBackend>();
}
