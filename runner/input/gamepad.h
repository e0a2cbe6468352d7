// Gamepad state: every controller the runner reads, whatever device layer
// fills it, is one Gamepad record in one slot of the pad table. Slots 0..3
// are the four XInput pads, slots from 4 the DirectInput pool. A record keeps
// the current and the previous value of every button, axis and hat, so that
// "pressed" and "released" compare the two, and posts an asynchronous system
// event when its controller comes or goes. Main thread only.
//
// Values: buttons 0..1 (triggers in between), axes -1..1, hats direction
// bits (1 up, 2 right, 4 down, 8 left). Reads take input codes: below 0
// nothing; a button index, or with GAMEPAD_CODE_HALF_AXIS half of an axis
// read as a button (GAMEPAD_CODE_NEGATIVE_SIDE its negative side); for axis
// reads an axis index, GAMEPAD_CODE_NEGATED negating it, or with
// GAMEPAD_CODE_HALF_AXIS a button's value. Any index out of range reads 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"

struct GamepadMapping;

constexpr int32_t GAMEPAD_CODE_HALF_AXIS = 0x1000;
constexpr int32_t GAMEPAD_CODE_NEGATIVE_SIDE = 0x2000;
// Cleared with the two above when a half-axis code names its axis.
constexpr int32_t GAMEPAD_CODE_SPARE = 0x4000;
constexpr int32_t GAMEPAD_CODE_NEGATED = 0x8000;

// The XInput pads and their layout.
constexpr int32_t GAMEPAD_XINPUT_SLOTS = 4;
constexpr int32_t GAMEPAD_XINPUT_BUTTONS = 16;
constexpr int32_t GAMEPAD_XINPUT_AXES = 4;
// The asynchronous system event (Other event 75) that pad changes post.
constexpr int32_t GAMEPAD_ASYNC_SYSTEM_EVENT = 75;
// Bytes of a pad's description, terminator included.
constexpr int32_t GAMEPAD_DESCRIPTION_SIZE = 512;

// A pad's named setting: no pad of this system has any.
struct GamepadOption {
    std::string name;
    RValue value;
    bool changed = false;
};

class Gamepad {
public:
    // A disconnected pad of the counts, every value 0.
    Gamepad(int32_t buttonCount, int32_t axisCount);
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    // The counts while connected, else 0.
    int32_t ButtonCount() const;
    int32_t AxisCount() const;
    int32_t HatCount() const;

    // The axis value of a code, with the dead zone applied.
    float AxisValue(int32_t code) const;
    // Button reads against the button threshold: held, went down in the last
    // update, went up in the last update; and the button's value.
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    // Current hat i, 0 outside 0..hat count - 1.
    int32_t HatValue(int32_t i) const;

    // Stores the flag; a change posts "gamepad discovered" or "gamepad lost".
    // A disconnected pad's values are all zeroed and its options reset.
    void SetConnected(bool connected);
    bool IsConnected() const { return connected_; }
    // Copies the text (cut to fit); null is ignored.
    void SetDescription(const char* text);
    const char* Description() const { return description_; }
    // Keeps the GUID as 32 lower-case hexadecimal digits and takes the
    // database's mapping for it, logging when there is none.
    void SetGUID(const uint8_t guid[16]);
    // The GUID text, or null (XInput pads have none).
    const char* GetGUID() const { return guid_.empty() ? nullptr : guid_.c_str(); }
    // Gives the pad a mapping of its own parsed from the text; a text that
    // does not parse leaves it without one.
    void SetMappingString(const char* text);
    void RemoveMapping();
    // The mapping as a mapping string, "" without one.
    std::string GetMappingString() const;
    const GamepadMapping* Mapping() const { return mapping_; }
    // Stores each motor speed held to 0..1 (not a number: 0).
    void SetVibration(float left, float right);
    float VibrationLeft() const { return vibration_[0]; }
    float VibrationRight() const { return vibration_[1]; }
    // The option of the name ignoring case, or null; setting one copies the
    // value and marks it changed (false when there is no such option).
    GamepadOption* FindOption(const char* name);
    bool SetOption(const char* name, const RValue* value);

    // Device layers, once a frame: the current values become the previous
    // ones and the given arrays (counts as stored; null keeps the current
    // values) the current ones.
    void Update(const float* buttons, const float* axes);
    void UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats);
    // Changes the counts; values kept up to the smaller count, new ones 0.
    void Resize(int32_t buttonCount, int32_t axisCount);
    void ResizeWithHats(int32_t buttonCount, int32_t axisCount, int32_t hatCount);

    // A button counts as down at or above this; 0.5 at creation.
    float buttonThreshold = 0.5f;
    // Axis values inside this read 0, the rest rescaled; 0 at creation.
    float axisDeadZone = 0.0f;

private:
    float HalfAxis(const std::vector<float>& axes, int32_t code) const;
    // The code's value in the current or the previous values, as a button.
    float ButtonRead(int32_t code, bool current) const;
    void DropOwnedMapping();

    bool connected_ = false;
    int32_t buttonCount_ = 0;
    int32_t axisCount_ = 0;
    int32_t hatCount_ = 0;
    std::vector<float> previousButtons_;
    std::vector<float> buttons_;
    std::vector<float> axes_;
    std::vector<float> previousAxes_;
    std::vector<int32_t> hats_;
    std::vector<int32_t> previousHats_;
    // The database's entry, or ownMapping_ when the pad has its own.
    const GamepadMapping* mapping_ = nullptr;
    std::unique_ptr<GamepadMapping> ownMapping_;
    std::string guid_;
    float vibration_[2] = {0.0f, 0.0f};
    char description_[GAMEPAD_DESCRIPTION_SIZE] = {};
    std::vector<GamepadOption> options_;
};

// Logs "Attempting to set gamepadcount to %d\n" and sizes the pad table to
// n slots (pads in dropped slots destroyed, new slots empty; below 0 as 0).
// Answers the table's slots.
std::unique_ptr<Gamepad>* Gamepad_SetCount(int32_t n);
// The pad table at start-up (from DInput_Init): 4 + n slots with the four
// XInput pads in slots 0..3; unless "-nodirectinput", the DirectInput pool's
// pads fill slots 4..4 + n - 1 (n is 8, or 0 with "-nodirectinput"); then
// the XInput scan runs once.
void Gamepad_CreatePads(int32_t n);
// IO_End: destroys every pad, empties the table and releases DirectInput's
// devices and pool.
void Gamepad_Shutdown();
// game_restart: "gamepad discovered" again for every connected pad.
void Gamepad_PostDiscoveredEvents();
// The slot count, and the pad of a slot (null for an empty slot or one
// outside the table).
int32_t Gamepad_Count();
Gamepad* Gamepad_Get(int32_t slot);

// Script-level button and axis constants (from 0x8000) as the codes of the
// pads in a slot; codes below 0x8000 pass unchanged, -1 (or axis 0 on XInput
// slots) for a constant the slot has no input for.
int32_t Gamepad_MapButtonCode(int32_t slot, int32_t code);
int32_t Gamepad_MapAxisCode(int32_t slot, int32_t code);
