// Gamepad records, their reads and events, and the pad table.
#include "runner/input/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "runner/data/ds_map.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/input/gamepad_devices.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/object/object_services.h"
#include "runner/vm/console.h"

namespace {

// Holds the pad table and the behaviour of the records in it. A device layer pushes raw arrays
// through Update or UpdateWithHats, which move the current values into the previous ones first;
// the reads then decode an input code and test one or both sets against the thresholds. Connection
// changes go out as events that name a pad by its place in g_pads, so a pad must sit in the table
// before its event can carry a real slot. The mappers at the end turn script constants into the
// codes the reads take.
std::vector<std::unique_ptr<Gamepad>> g_pads;

// The first slot holding the pad, or -1.
int32_t SlotOf(const Gamepad* pad) {
    // Pads do not store their slot, so it is searched for. A null pad would match the first empty
    // slot; callers pass a real one.
    for (size_t i = 0; i < g_pads.size(); ++i) {
        if (g_pads[i].get() == pad) return int32_t(i);
    }
    return -1;
}

// {"event_type": text, "pad_index": slot} as the asynchronous system event.
// The map is made (CreateDsMap takes "DsMutex" for that alone) before the
// queue takes it.
void PostPadEvent(const Gamepad* pad, const char* type) {
    void (*post)(int32_t, int32_t) = Object_Services().postAsyncEvent;
    // Tested before the map is made, so that no map is left behind without a receiver.
    if (post == nullptr) return;
    // After the count, each entry is key, number, text: a text entry gives 0.0 as its number, a
    // number entry a null text.
    const int32_t map = CreateDsMap(2, "event_type", 0.0, type, "pad_index", double(SlotOf(pad)), nullptr);
    post(map, GAMEPAD_ASYNC_SYSTEM_EVENT);
}

float HeldSpeed(float speed) {
    // Written as a negated test so that NaN is caught too; std::min alone would let it through.
    if (!(speed > 0.0f)) return 0.0f;
    return std::min(speed, 1.0f);
}

template <typename T>
void Zero(std::vector<T>& values) {
    std::fill(values.begin(), values.end(), T(0));
}

bool IsXInputSlot(int32_t slot) { return slot >= 0 && slot < GAMEPAD_XINPUT_SLOTS; }

// Button constants 0x8001..0x8010 (face buttons, shoulders, triggers, back,
// start, sticks, pad directions) as XInput button-word bits.
const int32_t kXInputButtons[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
// Index 0 of the table above: 0x8005 is index 4 and gives bit 8.
constexpr int32_t kFirstButtonConstant = 0x8001;
constexpr int32_t kLastPadButtonConstant = 0x8010;
// 0x801F..0x802A: guide, misc1..4, paddle1..4, touchpad, misc5, misc6.
constexpr int32_t kFirstExtraConstant = 0x801F;
constexpr int32_t kLastExtraConstant = 0x802A;
// 0x801F..0x802A land on buttons 16..27, the last of the 28 standard buttons.
constexpr int32_t kFirstExtraMappedButton = 16;
constexpr int32_t kFirstAxisConstant = 0x8011;
constexpr int32_t kLastAxisConstant = 0x8014;

}  // namespace

Gamepad::Gamepad(int32_t buttonCount, int32_t axisCount) { ResizeWithHats(buttonCount, axisCount, 0); }

// Defined here, where GamepadMapping is a complete type, because ownMapping_ deletes one. Option
// values are released by hand; a database mapping is only borrowed and stays.
Gamepad::~Gamepad() {
    for (GamepadOption& option : options_) RValue_Free(&option.value);
}

// The stored counts outlive a disconnection. The reads check indices against those, not against
// these methods.
int32_t Gamepad::ButtonCount() const { return connected_ ? buttonCount_ : 0; }
int32_t Gamepad::AxisCount() const { return connected_ ? axisCount_ : 0; }
int32_t Gamepad::HatCount() const { return connected_ ? hatCount_ : 0; }

float Gamepad::AxisValue(int32_t code) const {
    if (code < 0) return 0.0f;
    // In an axis read this bit selects a button: 0x1003 answers the value of button 3, with no
    // dead zone.
    if (code & GAMEPAD_CODE_HALF_AXIS) {
        const int32_t index = code & ~GAMEPAD_CODE_HALF_AXIS;
        return index < buttonCount_ ? buttons_[index] : 0.0f;
    }
    const float sign = (code & GAMEPAD_CODE_NEGATED) ? -1.0f : 1.0f;
    const int32_t index = code & ~GAMEPAD_CODE_NEGATED;
    if (index >= axisCount_) return 0.0f;
    const float v = axes_[index];
    const float dz = axisDeadZone;
    if (!(dz > 0.0f)) return v * sign;
    if (std::fabs(v) < dz) return 0.0f;
    const float s = v >= 0.0f ? 1.0f : -1.0f;
    // Also keeps the division below away from zero: with a dead zone of 1, only a full deflection
    // gets here.
    if (dz >= 1.0f) return s * sign;
    // Rescaled so that the value grows from 0 at the edge of the dead zone: with 0.2, an axis at
    // -0.6 gives (0.6 - 0.2) / 0.8 = 0.5, hence -0.5, or 0.5 for a negated code.
    return ((std::fabs(v) - dz) / (1.0f - dz)) * s * sign;
}

float Gamepad::HalfAxis(const std::vector<float>& axes, int32_t code) const {
    // 0x3002 is the negative side of axis 2.
    const int32_t index = code & ~(GAMEPAD_CODE_HALF_AXIS | GAMEPAD_CODE_NEGATIVE_SIDE | GAMEPAD_CODE_SPARE);
    if (index >= axisCount_) return 0.0f;
    const float v = axes[index];
    // Unlike AxisValue this does not rescale: with a dead zone of 0.2, -0.3 reads 0.3.
    if (code & GAMEPAD_CODE_NEGATIVE_SIDE) return v < -axisDeadZone ? std::fabs(v) : 0.0f;
    return v > axisDeadZone ? v : 0.0f;
}

float Gamepad::ButtonRead(int32_t code, bool current) const {
    if (code < 0) return 0.0f;
    if (code & GAMEPAD_CODE_HALF_AXIS) return HalfAxis(current ? axes_ : previousAxes_, code);
    if (code >= buttonCount_) return 0.0f;
    return current ? buttons_[code] : previousButtons_[code];
}

bool Gamepad::ButtonDown(int32_t code) const {
    // An index out of range is refused here and not left to ButtonRead, whose 0 would count as
    // down under a threshold of 0.
    if (code < 0 || (!(code & GAMEPAD_CODE_HALF_AXIS) && code >= buttonCount_)) return false;
    return ButtonRead(code, true) >= buttonThreshold;
}

bool Gamepad::ButtonPressed(int32_t code) const {
    if (code < 0 || (!(code & GAMEPAD_CODE_HALF_AXIS) && code >= buttonCount_)) return false;
    // With the threshold at 0.5, a step from 0.2 to 0.7 is a press. It stays true until the next
    // Update moves 0.7 into the previous values.
    return ButtonRead(code, true) >= buttonThreshold && ButtonRead(code, false) < buttonThreshold;
}

bool Gamepad::ButtonReleased(int32_t code) const {
    if (code < 0 || (!(code & GAMEPAD_CODE_HALF_AXIS) && code >= buttonCount_)) return false;
    return ButtonRead(code, true) < buttonThreshold && ButtonRead(code, false) >= buttonThreshold;
}

float Gamepad::ButtonValue(int32_t code) const { return ButtonRead(code, true); }

int32_t Gamepad::HatValue(int32_t i) const { return i >= 0 && i < hatCount_ ? hats_[i] : 0; }

void Gamepad::SetConnected(bool connected) {
    const bool changed = connected != connected_;
    connected_ = connected;
    if (changed) PostPadEvent(this, connected ? "gamepad discovered" : "gamepad lost");
    if (connected) return;
    // Previous and current values are cleared together, so a button held when the pad goes does
    // not read as released. Sizes stay, since the reads index by the stored counts.
    Zero(previousButtons_);
    Zero(buttons_);
    Zero(axes_);
    Zero(previousAxes_);
    Zero(hats_);
    Zero(previousHats_);
    for (GamepadOption& option : options_) {
        RValue_Free(&option.value);
        // Leaves a valid value behind for the later RValue_Assign or the destructor's RValue_Free.
        RValue_InitUndefined(&option.value);
        option.changed = false;
    }
}

void Gamepad::SetDescription(const char* text) {
    // Handing Description() back in also ends here, so strncpy never copies the buffer onto
    // itself.
    if (text == nullptr || std::strncmp(text, description_, sizeof description_) == 0) return;
    // Cut to fit, always terminated.
    std::strncpy(description_, text, sizeof description_ - 1);
    description_[sizeof description_ - 1] = 0;
}

void Gamepad::DropOwnedMapping() {
    // The alias goes before the object it points to; a pointer into the database is left as it is.
    if (ownMapping_ && mapping_ == ownMapping_.get()) mapping_ = nullptr;
    ownMapping_.reset();
}

void Gamepad::SetGUID(const uint8_t guid[16]) {
    DropOwnedMapping();
    guid_ = GamepadMapping_GuidText(guid);
    // Borrowed from the database, which keeps ownership. Adding entries later does not move this
    // one.
    mapping_ = GamepadMapping_Find(guid_);
    if (mapping_ == nullptr) g_pDebugConsole->Output("No gamepad mapping found for GUID %s\n", guid_.c_str());
}

void Gamepad::SetMappingString(const char* text) {
    DropOwnedMapping();
    // Null or unparsable text ends with no mapping at all; the database's entry for the GUID is
    // not taken up again.
    ownMapping_ = text != nullptr ? GamepadMapping_Parse(text) : nullptr;
    mapping_ = ownMapping_.get();
}

void Gamepad::RemoveMapping() {
    DropOwnedMapping();
    mapping_ = nullptr;
}

std::string Gamepad::GetMappingString() const { return mapping_ != nullptr ? mapping_->ToString() : std::string(); }

void Gamepad::SetVibration(float left, float right) {
    vibration_[0] = HeldSpeed(left);
    vibration_[1] = HeldSpeed(right);
}

GamepadOption* Gamepad::FindOption(const char* name) {
    if (name == nullptr) return nullptr;
    for (GamepadOption& option : options_) {
        if (strcasecmp(option.name.c_str(), name) == 0) return &option;
    }
    return nullptr;
}

bool Gamepad::SetOption(const char* name, const RValue* value) {
    GamepadOption* option = FindOption(name);
    if (option == nullptr || value == nullptr) return false;
    RValue_Assign(&option->value, value);
    option->changed = true;
    return true;
}

void Gamepad::Update(const float* buttons, const float* axes) {
    // The shift happens even when the arrays are null, so such an update ends any press or release
    // still showing.
    previousButtons_ = buttons_;
    if (axisCount_ > 0) previousAxes_ = axes_;
    if (buttons != nullptr) std::copy(buttons, buttons + buttonCount_, buttons_.begin());
    if (axisCount_ > 0 && axes != nullptr) std::copy(axes, axes + axisCount_, axes_.begin());
}

void Gamepad::UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats) {
    Update(buttons, axes);
    previousHats_ = hats_;
    if (hatCount_ > 0 && hats != nullptr) std::copy(hats, hats + hatCount_, hats_.begin());
}

void Gamepad::Resize(int32_t buttonCount, int32_t axisCount) {
    ResizeWithHats(buttonCount, axisCount, hatCount_);
}

void Gamepad::ResizeWithHats(int32_t buttonCount, int32_t axisCount, int32_t hatCount) {
    // Negative counts are raised to 0 before the casts below, where -1 would become a huge size.
    buttonCount_ = std::max(buttonCount, 0);
    axisCount_ = std::max(axisCount, 0);
    hatCount_ = std::max(hatCount, 0);
    for (std::vector<float>* values : {&previousButtons_, &buttons_}) values->resize(size_t(buttonCount_));
    for (std::vector<float>* values : {&axes_, &previousAxes_}) values->resize(size_t(axisCount_));
    for (std::vector<int32_t>* values : {&hats_, &previousHats_}) values->resize(size_t(hatCount_));
}

std::unique_ptr<Gamepad>* Gamepad_SetCount(int32_t n) {
    g_pOutputConsole->Output("Attempting to set gamepadcount to %d\n", n);
    // Resizing may move the slots, so a pointer returned earlier must not be used afterwards.
    g_pads.resize(size_t(std::max(n, 0)));
    return g_pads.data();
}

void Gamepad_CreatePads(int32_t n) {
    Gamepad_SetCount(GAMEPAD_XINPUT_SLOTS + std::max(n, 0));
    for (int32_t slot = 0; slot < GAMEPAD_XINPUT_SLOTS; ++slot) {
        g_pads[size_t(slot)] = std::make_unique<Gamepad>(GAMEPAD_XINPUT_BUTTONS, GAMEPAD_XINPUT_AXES);
    }
    // The table already has its final size here, so the pointer to slot 4 holds during the call.
    if (!g_CommandLineOptions.noDirectInput) DInput_AssignPads(g_pads.data() + GAMEPAD_XINPUT_SLOTS, n);
    // Runs last, when the four pads are in their slots.
    if (XInput_IsLoaded()) XInput_DetectPads();
}

void Gamepad_Shutdown() {
    g_pads.clear();
    // Also with "-nodirectinput": the pool pads that never reached the table
    // are freed here.
    DInput_Shutdown();
}

void Gamepad_PostDiscoveredEvents() {
    for (const std::unique_ptr<Gamepad>& pad : g_pads) {
        // Posts directly because SetConnected would stay silent without a change of state.
        if (pad && pad->IsConnected()) PostPadEvent(pad.get(), "gamepad discovered");
    }
}

int32_t Gamepad_Count() { return int32_t(g_pads.size()); }

Gamepad* Gamepad_Get(int32_t slot) {
    return slot >= 0 && size_t(slot) < g_pads.size() ? g_pads[size_t(slot)].get() : nullptr;
}

int32_t Gamepad_MapButtonCode(int32_t slot, int32_t code) {
    if (code < GAMEPAD_CODE_NEGATED) return code;
    const bool padButton = code >= kFirstButtonConstant && code <= kLastPadButtonConstant;
    // 0x8001 becomes bit 12 on an XInput slot and button 0 elsewhere; the extra constants give -1
    // here.
    if (IsXInputSlot(slot)) return padButton ? kXInputButtons[code - kFirstButtonConstant] : -1;
    if (padButton) return code - kFirstButtonConstant;
    if (code >= kFirstExtraConstant && code <= kLastExtraConstant) {
        return kFirstExtraMappedButton + (code - kFirstExtraConstant);
    }
    // Other constants come back unchanged on these slots, not as -1.
    return code;
}

int32_t Gamepad_MapAxisCode(int32_t slot, int32_t code) {
    if (code < GAMEPAD_CODE_NEGATED) return code;
    const bool stick = code >= kFirstAxisConstant && code <= kLastAxisConstant;
    if (!stick) return IsXInputSlot(slot) ? 0 : code;
    const int32_t axis = code - kFirstAxisConstant;
    // XInput's sticks are up-positive; the system's verticals are down-positive.
    const bool vertical = axis == 1 || axis == 3;
    // 0x8012 is axis 1, returned as 0x8001 on an XInput slot, which AxisValue reads as axis 1
    // negated. The result must not be mapped again: 0x8001 is no stick constant and would turn
    // into axis 0.
    return IsXInputSlot(slot) && vertical ? (axis | GAMEPAD_CODE_NEGATED) : axis;
}
