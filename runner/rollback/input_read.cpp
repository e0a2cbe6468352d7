// The rollback inputs read from the devices and handed back to the game:
// the local player's packed input of a frame, the shift from one frame to
// the next, and the struct of a player's inputs with its pressed and
// released members and the live mock inputs of a sync test.
#include <string>

#include "runner/core/object.h"
#include "runner/core/value_convert.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_events.h"
#include "runner/input/input_state.h"
#include "runner/rollback/input_definitions.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace rollback_input_read {
namespace {

bool IsMouseButton(int32_t code) { return code >= 1 && code <= 5; }
bool IsPadCode(int32_t code) { return code >= ROLLBACK_CODE_PAD_FIRST && code <= ROLLBACK_CODE_PAD_LAST; }
bool IsPadValue(int32_t code) { return code == ROLLBACK_CODE_PAD_TRIGGER_LEFT || code == ROLLBACK_CODE_PAD_TRIGGER_LEFT + 1; }
bool IsPadAxis(int32_t code) { return code >= ROLLBACK_CODE_PAD_AXIS_FIRST && code <= ROLLBACK_CODE_PAD_LAST; }
bool IsRoomCode(int32_t code) { return code == ROLLBACK_CODE_MOUSE_ROOM_X || code == ROLLBACK_CODE_MOUSE_ROOM_X + 1; }
bool IsWindowCode(int32_t code) {
    return code == ROLLBACK_CODE_MOUSE_WINDOW_X || code == ROLLBACK_CODE_MOUSE_WINDOW_X + 1;
}

// The first connected gamepad's slot, or -1.
int32_t FirstPad() {
    for (int32_t slot = 0; slot < Gamepad_Count(); ++slot) {
        const Gamepad* pad = Gamepad_Get(slot);
        if (pad != nullptr && pad->IsConnected()) return slot;
    }
    return -1;
}

// A scaled pad value as its field holds it: truncated and kept inside the
// field (a value outside the pad's range or not a number gives an edge).
uint32_t Scaled(double value, int32_t most) {
    const int32_t n = Real_ClampToInt32(value);
    return uint32_t(n < 0 ? 0 : n > most ? most : n);
}

// The mouse's room coordinates under the window point (x, 0) or (0, y).
int32_t RoomCoordinate(bool y) {
    const int32_t windowX = y ? 0 : Input_DeviceRawX(0);
    const int32_t windowY = y ? Input_DeviceRawY(0) : 0;
    double roomX = windowX, roomY = windowY;
    if (auto toRoom = IO_GetEventHooks().windowToRoom) toRoom(windowX, windowY, &roomX, &roomY);
    return Real_ClampToInt32(y ? roomY : roomX);
}

// Down, pressed and released of a one-bit code on the local devices.
struct Edge {
    bool down = false;
    bool pressed = false;
    bool released = false;
};
Edge ReadEdge(int32_t code, int32_t pad) {
    Edge edge;
    if (IsMouseButton(code)) {
        edge = {IO_MouseButtonDown(code, 0), IO_MouseButtonPressed(code, 0), IO_MouseButtonReleased(code, 0)};
    } else if (IsPadCode(code)) {
        if (const Gamepad* p = pad >= 0 ? Gamepad_Get(pad) : nullptr) {
            const int32_t mapped = Gamepad_MapButtonCode(pad, code);
            edge = {p->ButtonDown(mapped), p->ButtonPressed(mapped), p->ButtonReleased(mapped)};
        }
    } else if (code == ROLLBACK_CODE_WHEEL_UP || code == ROLLBACK_CODE_WHEEL_UP + 1) {
        edge.down = code == ROLLBACK_CODE_WHEEL_UP ? IO_WheelUp(0) : IO_WheelDown(0);
    } else {
        edge = {IO_KeyDown(code), IO_KeyPressed(code), IO_KeyReleased(code)};
    }
    return edge;
}

// A code's value as its field holds it.
uint32_t LocalValue(int32_t code, int32_t pad) {
    if (IsPadValue(code) || IsPadAxis(code)) {
        const Gamepad* p = pad >= 0 ? Gamepad_Get(pad) : nullptr;
        if (p == nullptr) return 0;
        if (IsPadValue(code)) return Scaled(double(p->ButtonValue(Gamepad_MapButtonCode(pad, code))) * 250.0, 250);
        return Scaled((double(p->AxisValue(Gamepad_MapAxisCode(pad, code))) + 1.0) * 500.0 * 0.5, 500);
    }
    if (IsRoomCode(code)) return uint32_t(RoomCoordinate(code != ROLLBACK_CODE_MOUSE_ROOM_X));
    if (IsWindowCode(code)) return uint32_t(code == ROLLBACK_CODE_MOUSE_WINDOW_X ? Input_DeviceRawX(0) : Input_DeviceRawY(0));
    return ReadEdge(code, pad).down ? 1u : 0u;
}

// Sets a member unless it already holds a value other than 0, so that
// several codes under one label are on when any of them is.
void SetUnlessOn(ZQObjectBase* object, const std::string& name, double value) {
    const RValue* member = object->FindMemberByName(name.c_str());
    if (member != nullptr && RValue_Kind(member) != VALUE_UNSET &&
        !(RValue_Kind(member) == VALUE_REAL && member->real == 0.0))
        return;
    object->AddRealByName(name.c_str(), value, PROPERTY_ALL);
}

void ReadMocks(ZQObjectBase* object, const std::vector<InputDefinition>& mocks) {
    const int32_t pad = FirstPad();
    const Gamepad* p = pad >= 0 ? Gamepad_Get(pad) : nullptr;
    for (const InputDefinition& mock : mocks) {
        const char* label = mock.label.c_str();
        const int32_t code = mock.code;
        if (IsPadValue(code) || IsPadAxis(code)) {
            if (p == nullptr) continue;
            const double value = IsPadValue(code) ? p->ButtonValue(Gamepad_MapButtonCode(pad, code))
                                                  : p->AxisValue(Gamepad_MapAxisCode(pad, code));
            object->AddRealByName(label, value, PROPERTY_ALL);
        } else if (IsRoomCode(code)) {
            object->AddIntByName(label, RoomCoordinate(code != ROLLBACK_CODE_MOUSE_ROOM_X), PROPERTY_ALL);
        } else if (IsWindowCode(code)) {
            object->AddIntByName(label, code == ROLLBACK_CODE_MOUSE_WINDOW_X ? Input_DeviceRawX(0) : Input_DeviceRawY(0),
                                 PROPERTY_ALL);
        } else if (code == ROLLBACK_CODE_WHEEL_UP || code == ROLLBACK_CODE_WHEEL_UP + 1) {
            continue;
        } else {
            if (IsPadCode(code) && p == nullptr) continue;
            const Edge edge = ReadEdge(code, pad);
            object->AddBoolByName(label, edge.down, PROPERTY_ALL);
            object->AddBoolByName((mock.label + "_pressed").c_str(), edge.pressed, PROPERTY_ALL);
            object->AddBoolByName((mock.label + "_released").c_str(), edge.released, PROPERTY_ALL);
        }
    }
}

// Fills to with the bytes of from at offset (0 past its end).
void CopyPart(const std::vector<uint8_t>& from, size_t offset, std::vector<uint8_t>& to) {
    for (size_t i = 0; i < to.size(); ++i) to[i] = offset + i < from.size() ? from[offset + i] : 0;
}

}  // namespace
}  // namespace rollback_input_read

using namespace rollback_input_read;

const uint8_t* Rollback_EncodeLocalInput(int32_t* size) {
    RollbackInputState& s = Rollback_InputState();
    s.localBits.assign(size_t(s.inputBytes), 0);
    const int32_t pad = FirstPad();
    int32_t at = 0;
    for (const InputDefinition& definition : s.definitions) {
        const int32_t width = Rollback_InputCodeWidth(definition.code);
        Rollback_PackField(s.localBits, at, width, LocalValue(definition.code, pad));
        at += width;
    }
    *size = s.inputBytes;
    return s.localBits.data();
}

void Rollback_ShiftInputs() {
    RollbackInputState& s = Rollback_InputState();
    const size_t bytes = size_t(s.inputBytes);
    for (size_t i = 0; i < size_t(s.inputPlayers) && i < s.current.size() && i < s.previous.size(); ++i) {
        CopyPart(s.allPrevious, i * bytes, s.previous[i]);
        CopyPart(s.allSync, i * bytes, s.current[i]);
    }
    s.allPrevious = s.allSync;
}

void Rollback_GetInput(int32_t player, bool syncTest, RValue* result) {
    RValue_Free(result);
    Value_NewStruct(result);
    ZQObjectBase* object = result->obj;
    const RollbackInputState& s = Rollback_InputState();
    if (player < 0 || player >= s.inputPlayers || size_t(player) >= s.current.size()) {
        VM_RaiseError("Input player_id %d is out of range.", player);
        return;
    }
    const std::vector<uint8_t>& current = s.current[size_t(player)];
    const std::vector<uint8_t>& previous = s.previous[size_t(player)];
    int32_t at = 0;
    for (const InputDefinition& definition : s.definitions) {
        const int32_t code = definition.code;
        const int32_t width = Rollback_InputCodeWidth(code);
        const uint32_t field = Rollback_UnpackField(current, at, width);
        if (IsRoomCode(code)) {
            // Room coordinates may lie left of or above the room.
            SetUnlessOn(object, definition.label, double(int32_t(field)));
        } else if (IsWindowCode(code)) {
            SetUnlessOn(object, definition.label, double(field));
        } else if (IsPadValue(code)) {
            SetUnlessOn(object, definition.label, double(field) / 250.0);
        } else if (IsPadAxis(code)) {
            SetUnlessOn(object, definition.label, double(field) / 500.0 * 2.0 - 1.0);
        } else {
            const bool was = Rollback_UnpackField(previous, at, 1) != 0;
            const bool on = field != 0;
            SetUnlessOn(object, definition.label, on ? 1.0 : 0.0);
            SetUnlessOn(object, definition.label + "_pressed", on && !was ? 1.0 : 0.0);
            SetUnlessOn(object, definition.label + "_released", !on && was ? 1.0 : 0.0);
        }
        at += width;
    }
    if (!syncTest) return;
    const auto mocks = s.mockDefinitions.find(player);
    if (mocks != s.mockDefinitions.end()) ReadMocks(object, mocks->second);
}
