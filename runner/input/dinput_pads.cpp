// The DirectInput pads: controllers that XInput does not serve, given the
// pool pads of slots 4..11, each device's objects numbered in data-offset
// order, and a mapped device presented in the standard layout.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pads/known_controllers.h"
#include "platform/pads/pads_platform.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/input/gamepad.h"
#include "runner/input/gamepad_devices.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/input/input_internal.h"
#include "runner/vm/console.h"

namespace {

// The values index the three counters in DInput_SetupDevice, so they must stay 0, 1 and 2; a
// fourth kind would need a larger counter array there.
enum ObjectKind : int32_t { kObjectButton = 0, kObjectAxis = 1, kObjectPov = 2 };

// One button, axis or hat: where its value lies in PadJoyState, in bytes, and its number among
// objects of its own kind. The number is provisional until DInput_SetupDevice has sorted the list.
struct DInputObject {
    uint32_t dataOffset;
    int32_t kind;
    uint8_t index;
};

constexpr int32_t kMaxObjects = 256;
// Only the starting size of a pool pad; each read resizes the pad to what its device has.
constexpr int32_t kPoolButtons = 128;
constexpr int32_t kPoolAxes = 40;
// Acquire answers input lost while a device comes back; a device that is
// gone answers it for good, so the retries are bounded.
constexpr int32_t kAcquireTries = 8;

// One opened controller. It has no destructor that closes the handle, so Release must run before
// an entry is dropped; otherwise the handle stays open.
struct DInputDevice {
    // This identifies the attached unit and is what DInput_Refresh matches on. deviceGuid below is
    // the model form handed to the pad, so two controllers of one model can share it.
    uint8_t instanceGuid[16] = {};
    uint8_t deviceGuid[16] = {};
    PadDeviceHandle device = 0;
    PadJoyState state{};
    std::string instanceName;
    std::string productName;
    // Borrowed: the pool or the pad table owns the pad. Null when no pad was free; the device is
    // then still polled, but its state goes nowhere.
    Gamepad* pad = nullptr;
    int32_t buttonCount = 0;
    int32_t povCount = 0;
    int32_t axisCount = 0;
    std::vector<DInputObject> objects;
    // Sliders are also counted in axisCount; this separate count only chooses which slider place
    // in the state the next one reads.
    int32_t sliderCount = 0;
};

using DeviceList = std::vector<std::unique_ptr<DInputDevice>>;

struct PadPool {
    // The pool pads in creation order; owned here until they go into the
    // pad table.
    Gamepad* pads[GAMEPAD_DINPUT_POOL] = {};
    // Emptied one by one as DInput_AssignPads moves pads into the table. The raw pointers in pads,
    // freeStack and the devices stay good, because the pad objects themselves do not move.
    std::unique_ptr<Gamepad> owned[GAMEPAD_DINPUT_POOL];
    Gamepad* freeStack[GAMEPAD_DINPUT_POOL] = {};
    int32_t freeCount = 0;
};

PadPool g_pool;
// The device list, head first.
DeviceList g_devices;
// Set once DInput_Init finds DirectInput available. Until then, and again after shutdown,
// DInput_Refresh does nothing.
bool g_interface = false;

const uint8_t kSkippedGuid[16] = {0x03, 0, 0, 0, 0x7E, 0x05, 0, 0, 0x0E, 0x20, 0, 0, 0, 0, 0, 0};
// Compared with the GUID that FormDeviceGuid builds, not with the raw product GUID, so a change to
// that form would stop the match.
const uint8_t kButtonLimitedGuid[16] = {0x03, 0, 0, 0, 0x7E, 0x05, 0, 0, 0x09, 0x20, 0, 0, 0, 0, 0, 0};
constexpr int32_t kButtonLimit = 21;

// The hat bits of the eight POV sectors, and centred.
const int32_t kPovHats[9] = {1, 3, 2, 6, 4, 12, 8, 9, 0};

// The standard buttons and axes of a mapped pad, by mapping input.
const int32_t kStandardButtons[GAMEPAD_STANDARD_BUTTONS] = {
    GAMEPAD_INPUT_A,         GAMEPAD_INPUT_B,          GAMEPAD_INPUT_X,           GAMEPAD_INPUT_Y,
    GAMEPAD_INPUT_LEFTSHOULDER, GAMEPAD_INPUT_RIGHTSHOULDER, GAMEPAD_INPUT_LEFTTRIGGER, GAMEPAD_INPUT_RIGHTTRIGGER,
    GAMEPAD_INPUT_BACK,      GAMEPAD_INPUT_START,      GAMEPAD_INPUT_LEFTSTICK,   GAMEPAD_INPUT_RIGHTSTICK,
    GAMEPAD_INPUT_DPUP,      GAMEPAD_INPUT_DPDOWN,     GAMEPAD_INPUT_DPLEFT,      GAMEPAD_INPUT_DPRIGHT,
    GAMEPAD_INPUT_GUIDE,     GAMEPAD_INPUT_MISC1,      GAMEPAD_INPUT_MISC2,       GAMEPAD_INPUT_MISC3,
    GAMEPAD_INPUT_MISC4,     GAMEPAD_INPUT_PADDLE1,    GAMEPAD_INPUT_PADDLE2,     GAMEPAD_INPUT_PADDLE3,
    GAMEPAD_INPUT_PADDLE4,   GAMEPAD_INPUT_TOUCHPAD,   GAMEPAD_INPUT_MISC5,       GAMEPAD_INPUT_MISC6,
};
const int32_t kStandardAxes[GAMEPAD_STANDARD_AXES] = {GAMEPAD_INPUT_LEFTX, GAMEPAD_INPUT_LEFTY, GAMEPAD_INPUT_RIGHTX,
                                                      GAMEPAD_INPUT_RIGHTY};

PadsBackend& Backend() { return PlatformPads_Backend(); }

void Release(DInputDevice& device) {
    // Setting the handle to zero afterwards makes a second call harmless, and a device that was
    // never opened is skipped.
    if (device.device != 0) Backend().ReleaseDevice(device.device);
    device.device = 0;
}

// The model's GUID from the product GUID: the PIDVID form becomes 03000000,
// vendor, 0000, product, zeros; byte 0 is 5 when the ids are unknown.
void FormDeviceGuid(const PadDeviceInfo& info, uint16_t vendor, uint16_t product, uint8_t out[16]) {
    std::memcpy(out, info.productGuid, 16);
    // In this form the first four bytes hold the ids, low byte first. Vendor 0x1234 and product
    // 0x5678 are stored as 34 12 78 56 and end up as 34 12 at bytes 4 and 5 and 78 56 at bytes 8
    // and 9.
    if (std::memcmp(info.productGuid + 10, "PIDVID", 6) == 0) {
        const uint8_t vendorLow = info.productGuid[0];
        const uint8_t vendorHigh = info.productGuid[1];
        const uint8_t productLow = info.productGuid[2];
        const uint8_t productHigh = info.productGuid[3];
        out[0] = 0x03;
        out[1] = out[2] = out[3] = 0;
        out[4] = vendorLow;
        out[5] = vendorHigh;
        out[8] = productLow;
        out[9] = productHigh;
        std::memset(out + 10, 0, 6);
    }
    // This looks at the ids passed in, not at those in the GUID, so byte 0 becomes 5 even after
    // the PIDVID branch has set it to 3.
    if (vendor == 0 || product == 0) out[0] = 5;
}

// Windows puts "IG_" in the device path of controllers that XInput serves.
bool IsXInputPath(const std::string& path) { return path.find("IG_") != std::string::npos; }

// One enumerated device: null when it is left out (its device released).
std::unique_ptr<DInputDevice> DInput_EnumDeviceCallback(const PadDeviceInfo& info) {
    // From here on the handle is open, so each early return has to release it.
    const PadDeviceHandle handle = Backend().OpenDevice(info.instanceGuid);
    if (handle == 0) return nullptr;
    uint16_t vendor = 0;
    uint16_t product = 0;
    if (!info.path.empty() && info.hasIds) {
        vendor = info.vendor;
        product = info.product;
        // A controller XInput serves must be left out here, or it would show up twice, once in
        // each group of slots. Without a path or ids these tests are skipped and both ids stay 0.
        if (vendor == 0x0531 || IsXInputPath(info.path) || KnownController_IsXInput(vendor, product)) {
            Backend().ReleaseDevice(handle);
            return nullptr;
        }
    }
    auto device = std::make_unique<DInputDevice>();
    FormDeviceGuid(info, vendor, product, device->deviceGuid);
    if (std::memcmp(device->deviceGuid, kSkippedGuid, 16) == 0) {
        Backend().ReleaseDevice(handle);
        return nullptr;
    }
    std::memcpy(device->instanceGuid, info.instanceGuid, 16);
    // The handle now belongs to the entry, and whoever drops the entry must call Release on it.
    device->device = handle;
    device->productName = info.productName;
    device->instanceName = info.instanceName;
    return device;
}

// Every attached controller, head first (so in reverse enumeration order).
DeviceList Enumerate() {
    DeviceList list;
    for (const PadDeviceInfo& info : Backend().EnumerateDevices()) {
        if (std::unique_ptr<DInputDevice> device = DInput_EnumDeviceCallback(info)) {
            list.insert(list.begin(), std::move(device));
        }
    }
    return list;
}

void DInput_EnumObjectCallback(DInputDevice& device, const PadObjectInfo& object) {
    if (int32_t(device.objects.size()) >= kMaxObjects) return;
    DInputObject entry{};
    switch (object.kind) {
        case PadObjectKind::Button:
            // Past 128 a button's byte would lie outside the state's buttons.
            if (device.buttonCount >= PADS_JOY_MAX_BUTTONS) return;
            // The running count gives both place and number: the third button enumerated lies two
            // bytes past the first and gets index 2.
            entry = {PADS_JOY_BUTTONS_OFFSET + uint32_t(device.buttonCount), kObjectButton,
                     uint8_t(device.buttonCount)};
            ++device.buttonCount;
            break;
        case PadObjectKind::Pov:
            if (device.povCount >= PADS_JOY_MAX_POVS) return;
            entry = {PADS_JOY_POVS_OFFSET + 4 * uint32_t(device.povCount), kObjectPov, uint8_t(device.povCount)};
            ++device.povCount;
            break;
        case PadObjectKind::Axis: {
            // Offsets 0 to 20 are the six four-byte axis values at the head of the DirectInput
            // joystick state. Two objects reporting the same axis type share an offset but are
            // numbered separately.
            uint32_t offset = 0;
            switch (object.axisType) {
                case PadAxisType::X: offset = 0; break;
                case PadAxisType::Y: offset = 4; break;
                case PadAxisType::Z: offset = 8; break;
                case PadAxisType::RotationX: offset = 12; break;
                case PadAxisType::RotationY: offset = 16; break;
                case PadAxisType::RotationZ: offset = 20; break;
                case PadAxisType::Slider:
                    // Two sliders fit the state; a third would read the POVs.
                    if (device.sliderCount >= 2) return;
                    offset = PADS_JOY_SLIDERS_OFFSET + 4 * uint32_t(device.sliderCount++);
                    break;
                // An unknown axis type leaves before axisCount grows, so the count matches the
                // axes actually listed.
                default: return;
            }
            entry = {offset, kObjectAxis, uint8_t(device.axisCount)};
            ++device.axisCount;
            break;
        }
        default: return;
    }
    device.objects.push_back(entry);
}

// Prepares an opened device and builds its object list. On false the caller still owns the handle
// and must release it.
bool DInput_SetupDevice(DInputDevice& device) {
    if (!Backend().SetupDevice(device.device)) return false;
    for (const PadObjectInfo& object : Backend().DeviceObjects(device.device)) DInput_EnumObjectCallback(device, object);
    if (std::memcmp(device.deviceGuid, kButtonLimitedGuid, 16) == 0 && device.buttonCount > kButtonLimit) return false;
    // A stable sort keeps objects with equal offsets in enumeration order, so their numbers do not
    // change from run to run for the same enumeration.
    std::stable_sort(device.objects.begin(), device.objects.end(),
                     [](const DInputObject& a, const DInputObject& b) { return a.dataOffset < b.dataOffset; });
    uint8_t next[3] = {0, 0, 0};
    // Numbers are dealt again per kind in offset order. Axes enumerated as Z, X, Y first got 0, 1,
    // 2; after sorting X has 0, Y has 1 and Z has 2.
    for (DInputObject& object : device.objects) object.index = next[object.kind]++;
    return true;
}

Gamepad* PopFreePad() { return g_pool.freeCount > 0 ? g_pool.freeStack[--g_pool.freeCount] : nullptr; }

void PushFreePad(Gamepad* pad) {
    // Tolerates null, for a device that never had a pad, and ignores a push beyond the stack's
    // size.
    if (pad != nullptr && g_pool.freeCount < GAMEPAD_DINPUT_POOL) g_pool.freeStack[g_pool.freeCount++] = pad;
}

// The device takes the top free pad, its GUID and its description.
void GivePad(DInputDevice& device) {
    device.pad = PopFreePad();
    if (device.pad == nullptr) return;
    // The GUID goes in before the mapping is asked for, so the answer concerns this device and not
    // the pad's previous one. The mapping's name is preferred over the product name.
    device.pad->SetGUID(device.deviceGuid);
    const GamepadMapping* mapping = device.pad->Mapping();
    device.pad->SetDescription(mapping != nullptr ? mapping->name.c_str() : device.productName.c_str());
}

int32_t PovHat(uint32_t value) {
    if ((value & 0xFFFFu) == 0xFFFFu) return 0;
    // The angle is in hundredths of a degree, and adding half a sector centres each sector on its
    // direction. 9000 gives 11250 / 4500 = 2, hat 2; 35000 wraps to 1250, sector 0, hat 1.
    const uint32_t sector = std::min(((value + 2250u) % 36000u) / 4500u, 8u);
    return kPovHats[sector];
}

int32_t ReadLong(const PadJoyState& state, uint32_t offset) {
    int32_t value = 0;
    // Copying the bytes avoids reading an int32 through a pointer of another type.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&state) + offset, sizeof value);
    return value;
}

void DInput_MapState(Gamepad& pad, const GamepadMapping* mapping, const std::vector<float>& buttons,
                     const std::vector<float>& axes, const std::vector<int32_t>& hats) {
    const int32_t rawButtons = int32_t(buttons.size());
    const int32_t rawAxes = int32_t(axes.size());
    std::vector<float> outButtons(GAMEPAD_STANDARD_BUTTONS, 0.0f);
    std::vector<float> outAxes(GAMEPAD_STANDARD_AXES, 0.0f);
    for (int32_t i = 0; i < GAMEPAD_STANDARD_BUTTONS; ++i) {
        // All three raw arrays go in because a mapping may feed a standard button from an axis or
        // a hat, and not only from a button.
        outButtons[size_t(i)] = getMappedPadValueForMappingInput(mapping, kStandardButtons[i], axes.data(), rawAxes,
                                                                 buttons.data(), rawButtons, hats.data(),
                                                                 int32_t(hats.size()));
    }
    for (int32_t i = 0; i < GAMEPAD_STANDARD_AXES; ++i) {
        outAxes[size_t(i)] = getMappedPadValueForMappingInput(mapping, kStandardAxes[i], axes.data(), rawAxes,
                                                              buttons.data(), rawButtons, hats.data(),
                                                              int32_t(hats.size()));
    }
    // The extra element gives the marking call real storage even when the device has no axes; the
    // same holds for the buttons below.
    std::vector<uint8_t> axisFlags(size_t(rawAxes) + 1, 0);
    std::vector<uint8_t> buttonFlags(size_t(rawButtons) + 1, 0);
    GamepadMapping_MarkAxes(mapping, axisFlags.data(), rawAxes);
    GamepadMapping_MarkButtons(mapping, buttonFlags.data(), rawButtons);
    for (int32_t i = 0; i < rawButtons; ++i) {
        // Raw buttons the mapping does not use follow the standard ones in their raw order. If
        // only raw 12 and 13 are unused, they take the first two places after the standard
        // buttons.
        if (!buttonFlags[size_t(i)]) outButtons.push_back(buttons[size_t(i)]);
    }
    for (int32_t i = 0; i < rawAxes; ++i) {
        if (!axisFlags[size_t(i)]) outAxes.push_back(axes[size_t(i)]);
    }
    // The pad is resized first so that its counts match the arrays Update is given.
    pad.Resize(int32_t(outButtons.size()), int32_t(outAxes.size()));
    pad.Update(outButtons.data(), outAxes.data());
}

// Turns the state last fetched into pad values. The device must have a pad; DInput_Update checks
// that before the call.
void ReadDevice(DInputDevice& device) {
    std::vector<float> buttons(size_t(device.buttonCount), 0.0f);
    std::vector<float> axes(size_t(device.axisCount), 0.0f);
    std::vector<int32_t> hats(size_t(device.povCount), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&device.state);
    for (const DInputObject& object : device.objects) {
        switch (object.kind) {
            case kObjectButton:
                if (object.index < device.buttonCount && object.dataOffset < sizeof(PadJoyState)) {
                    buttons[object.index] = bytes[object.dataOffset] != 0 ? 1.0f : 0.0f;
                }
                break;
            case kObjectAxis:
                if (object.index < device.axisCount && object.dataOffset <= 28) {
                    // Only the low 16 bits count, read as signed, so 1000 becomes 1.0 and -500
                    // becomes -0.5.
                    axes[object.index] = float(int16_t(ReadLong(device.state, object.dataOffset) & 0xFFFF)) / 1000.0f;
                }
                break;
            case kObjectPov:
                if (object.index < device.povCount) {
                    hats[object.index] = PovHat(uint32_t(ReadLong(device.state, object.dataOffset)));
                }
                break;
            default: break;
        }
    }
    Gamepad& pad = *device.pad;
    // The mapping is looked up on each read, so a pad can change between the standard and the raw
    // layout while running. Only the raw layout passes hats on as hats.
    if (const GamepadMapping* mapping = pad.Mapping()) {
        DInput_MapState(pad, mapping, buttons, axes, hats);
    } else {
        pad.ResizeWithHats(device.buttonCount, device.axisCount, device.povCount);
        pad.UpdateWithHats(buttons.data(), axes.data(), hats.data());
    }
}

}  // namespace

void DInput_CreatePadPool() {
    g_pool = PadPool{};
    for (int32_t i = 0; i < GAMEPAD_DINPUT_POOL; ++i) {
        g_pool.owned[i] = std::make_unique<Gamepad>(kPoolButtons, kPoolAxes);
        g_pool.pads[i] = g_pool.owned[i].get();
    }
    // Filled back to front so that the first pop gives pads[0], and devices take pads in creation
    // order.
    for (int32_t i = 0; i < GAMEPAD_DINPUT_POOL; ++i) g_pool.freeStack[i] = g_pool.pads[GAMEPAD_DINPUT_POOL - 1 - i];
    g_pool.freeCount = GAMEPAD_DINPUT_POOL;
}

int32_t DInput_Init() {
    if (g_CommandLineOptions.noDirectInput) {
        Gamepad_CreatePads(0);
        return -1;
    }
    // Stays -1 when DirectInput is not available; 0 means it is available but no controller was
    // kept.
    int32_t kept = -1;
    if (Backend().DirectInputAvailable()) {
        g_interface = true;
        DeviceList list = Enumerate();
        // Handles are closed one by one before the clear, since destroying an entry frees only its
        // memory.
        for (std::unique_ptr<DInputDevice>& device : g_devices) Release(*device);
        g_devices.clear();
        for (std::unique_ptr<DInputDevice>& device : list) {
            if (DInput_SetupDevice(*device)) {
                g_devices.push_back(std::move(device));
            } else {
                Release(*device);
            }
        }
        kept = int32_t(g_devices.size());
    }
    Gamepad_CreatePads(GAMEPAD_DINPUT_POOL);
    return kept;
}

void DInput_AssignPads(std::unique_ptr<Gamepad>* slots, int32_t n) {
    n = std::clamp(n, 0, GAMEPAD_DINPUT_POOL);
    int32_t given = 0;
    for (std::unique_ptr<DInputDevice>& device : g_devices) {
        // Only the first n devices from the head are considered, and one that already has a pad
        // still uses up one of the n.
        if (given++ >= n) break;
        if (device->pad == nullptr) GivePad(*device);
    }
    for (int32_t i = 0; i < n; ++i) {
        // A pad already in the table stays there; one never created (no pool)
        // leaves its slot empty.
        if (g_pool.owned[i]) slots[i] = std::move(g_pool.owned[i]);
    }
}

void DInput_Update() {
    PadsBackend& backend = Backend();
    const bool front = IOHook_WindowInFront();
    for (std::unique_ptr<DInputDevice>& entry : g_devices) {
        DInputDevice& device = *entry;
        int32_t answer = backend.Poll(device.device, front);
        if (answer < 0) {
            int32_t tries = 0;
            do {
                // Only lost input is tried again, with at most eight Acquire calls in all; success
                // or a different error ends the loop at once.
                answer = backend.Acquire(device.device, front);
            } while (answer == PADS_DI_INPUT_LOST && ++tries < kAcquireTries);
        }
        // With access denied the device is still there, so its pad keeps its last values and its
        // connected state until a later update.
        if (answer == PADS_DI_ACCESS_DENIED) continue;
        if (answer < 0) {
            device.state = PadJoyState{};
            if (device.pad != nullptr) {
                // The pad stays tied to the device, so if a later Acquire succeeds the controller
                // comes back in the same slot.
                device.pad->SetConnected(false);
                g_pOutputConsole->Output("Lost device -> %s - %08x\n", device.instanceName.c_str(), uint32_t(answer));
            }
            continue;
        }
        if (!backend.GetState(device.device, &device.state)) device.state = PadJoyState{};
        if (device.pad == nullptr) continue;
        ReadDevice(device);
        // Marked connected only after the read, so the pad already holds this update's values when
        // it turns connected.
        device.pad->SetConnected(true);
    }
}

void DInput_Refresh() {
    if (!g_interface) return;
    DeviceList found = Enumerate();
    DeviceList old = std::move(g_devices);
    // A moved-from vector has no guaranteed content, so it is cleared before being filled again.
    g_devices.clear();
    for (std::unique_ptr<DInputDevice>& device : found) {
        auto same = std::find_if(old.begin(), old.end(), [&](const std::unique_ptr<DInputDevice>& o) {
            return std::memcmp(o->instanceGuid, device->instanceGuid, 16) == 0;
        });
        if (same != old.end()) {
            // The old entry is kept, with its pad and set-up handle, and the freshly opened
            // duplicate is released. Inserting at the front turns the order round: enumerated A,
            // B, C are listed C, B, A by DInput_Init but A, B, C after a refresh.
            g_devices.insert(g_devices.begin(), std::move(*same));
            // Matched entries leave the old list, so what remains after the loop is exactly the
            // devices that are gone.
            old.erase(same);
            Release(*device);
            continue;
        }
        if (!DInput_SetupDevice(*device)) {
            Release(*device);
            continue;
        }
        // A new device gets its pad here, because DInput_AssignPads runs only when the table is
        // filled. With no free pad it is still listed.
        GivePad(*device);
        g_devices.insert(g_devices.begin(), std::move(device));
    }
    for (std::unique_ptr<DInputDevice>& gone : old) {
        if (gone->pad != nullptr) {
            gone->pad->SetConnected(false);
            gone->pad->SetDescription("");
            // The freed pad lies on top of the stack, so the next new controller gets the pad
            // released last, and with it that slot.
            PushFreePad(gone->pad);
        }
        Release(*gone);
    }
}

void DInput_Shutdown() {
    for (std::unique_ptr<DInputDevice>& device : g_devices) Release(*device);
    g_devices.clear();
    g_interface = false;
    // This destroys only pads the pool still owns; those moved into the pad table belong to the
    // table and are not touched.
    g_pool = PadPool{};
}

// Counts listed devices, including any that have no pad or are lost at the moment.
int32_t DInput_DeviceCount() { return int32_t(g_devices.size()); }
