// Script-facing gamepad built-ins: devices are slots of the pad table, button
// and axis constants are turned into the slot's codes before the pad reads
// them.
#include "runner/input/builtins_gamepad.h"

#include <cmath>
#include <string>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/shared_string.h"
#include "runner/input/gamepad.h"
#include "runner/input/gamepad_devices.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

// The pad of the device argument, or null when the device is outside the
// table. A real past the int32 range is outside too, rather than wrapping
// onto a low slot.
Gamepad* DevicePad(const RValue* args, int argc, int32_t* device = nullptr) {
    // The range is tested on the double, before the cast, so a NaN, a negative or a huge number
    // gives null and is never converted. With 12 slots, 11.9 passes and truncates to slot 11,
    // while 12 is refused.
    const double real = Arg_GetReal(args, argc, 0);
    if (!(real >= 0.0 && real < double(Gamepad_Count()))) return nullptr;
    const auto slot = int32_t(real);
    // Written only for a slot inside the table. On a null return the caller's variable keeps its
    // starting value and says nothing about the argument.
    if (device != nullptr) *device = slot;
    return Gamepad_Get(slot);
}

void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }
// Truth values go to the script as the reals 1 and 0; F_SetOption is the exception and answers
// with a bool.
void SetTruth(RValue& result, bool truth) { SetReal(result, truth ? 1.0 : 0.0); }

// A threshold or dead zone argument: inside 0..1, else the error (a NaN is
// outside too).
bool UnitArgument(const RValue* args, int argc, float* value, const char* error) {
    const float v = Arg_GetFloat(args, argc, 1);
    if (!(v >= 0.0f && v <= 1.0f)) {
        // The message goes in as an argument and not as the format, so a percent sign in it would
        // be printed as it is.
        Core_RaiseError("%s", error);
        return false;
    }
    *value = v;
    // The output is written only on this path, so a caller must not store its variable after a
    // false return.
    return true;
}

// The option name of argument 1: a string's text, else none.
const char* OptionName(const RValue* args, int argc) {
    const RValue* value = Arg_GetValue(args, argc, 1);
    // The kind is checked first, so a number is not taken as an option name. Callers treat the
    // null as an option that was not found.
    return RValue_Kind(value) == VALUE_STRING ? Arg_GetString(args, argc, 1) : nullptr;
}

// Answers from whether XInput is loaded and does not look at any pad, so true does not mean that
// one is connected.
void F_IsSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { SetTruth(result, XInput_IsLoaded()); }

// This is the size of the pad table, the same bound DevicePad uses, and not the number of
// connected pads. A script loops up to it and asks gamepad_is_connected for each slot.
void F_GetDeviceCount(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Gamepad_Count()); }

void F_IsConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    // A device outside the table reads as not connected and raises no error, so scripts may probe
    // any index.
    SetTruth(result, pad != nullptr && pad->IsConnected());
}

void F_GetDescription(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    Value_SetString(&result, pad != nullptr ? pad->Description() : "");
}

void F_GetButtonThreshold(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    SetReal(result, pad != nullptr ? pad->buttonThreshold : 0.0);
}

void F_SetButtonThreshold(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set before the first early return, so the script gets 0 on each path, the successful one
    // included.
    SetReal(result, 0.0);
    Gamepad* pad = DevicePad(args, argc);
    if (pad == nullptr) return;
    float value = 0.0f;
    // A refused value raises the error and leaves the pad's threshold as it was. Both ends, 0 and
    // 1, are accepted.
    if (UnitArgument(args, argc, &value, "Button threshold is outside the accepted range")) pad->buttonThreshold = value;
}

void F_GetAxisDeadzone(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    SetReal(result, pad != nullptr ? pad->axisDeadZone : 0.0);
}

void F_SetAxisDeadzone(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0.0);
    Gamepad* pad = DevicePad(args, argc);
    if (pad == nullptr) return;
    float value = 0.0f;
    // The same check as for the button threshold, with its own message; a refused value does not
    // touch the dead zone.
    if (UnitArgument(args, argc, &value, "Axis dead zone is outside the accepted range")) pad->axisDeadZone = value;
}

void F_ButtonCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    SetReal(result, pad != nullptr ? pad->ButtonCount() : 0);
}

void F_AxisCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    SetReal(result, pad != nullptr ? pad->AxisCount() : 0);
}

void F_HatCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    SetReal(result, pad != nullptr ? pad->HatCount() : 0);
}

// The W built-ins: the one-time warning first, then the pad and its code.
Gamepad* WarnedPad(RValue& result, const RValue* args, int argc, int32_t* device) {
    // Runs ahead of the device check, so a call with a bad device number reaches the warning too.
    // The zero stored next lets callers do nothing more when the pad is null.
    XInput_WarnMissing();
    SetReal(result, 0.0);
    return DevicePad(args, argc, device);
}

// The method to read is a template argument, so this one body yields three plain functions, for
// down, pressed and released, that fit the function column of the row table.
template <bool (Gamepad::*Read)(int32_t) const>
void F_ButtonRead(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    int32_t device = 0;
    const Gamepad* pad = WarnedPad(result, args, argc, &device);
    // Read before the pad test, so the argument is converted in the same way whether or not the
    // device exists.
    const int32_t code = Arg_GetInt32(args, argc, 1);
    // The script's constant is translated for this particular slot first, since the same constant
    // may stand for different codes on different pads.
    if (pad != nullptr) SetTruth(result, (pad->*Read)(Gamepad_MapButtonCode(device, code)));
}

void F_ButtonValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    int32_t device = 0;
    const Gamepad* pad = WarnedPad(result, args, argc, &device);
    const int32_t code = Arg_GetInt32(args, argc, 1);
    // Takes the same path as F_ButtonRead but returns the pad's own number for the button instead
    // of 1 or 0.
    if (pad != nullptr) SetReal(result, pad->ButtonValue(Gamepad_MapButtonCode(device, code)));
}

void F_AxisValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    int32_t device = 0;
    const Gamepad* pad = WarnedPad(result, args, argc, &device);
    const int32_t code = Arg_GetInt32(args, argc, 1);
    // Axis constants go through their own mapping function; the one for buttons must not be used
    // here.
    if (pad != nullptr) SetReal(result, pad->AxisValue(Gamepad_MapAxisCode(device, code)));
}

void F_HatValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The slot number is not asked for, because the hat number goes to the pad as given, without a
    // mapping step.
    const Gamepad* pad = WarnedPad(result, args, argc, nullptr);
    const int32_t hat = Arg_GetInt32(args, argc, 1);
    if (pad != nullptr) SetReal(result, pad->HatValue(hat));
}

void F_RemoveMapping(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // A device outside the table is passed over in silence, and the result is not written on
    // either path.
    if (Gamepad* pad = DevicePad(args, argc)) pad->RemoveMapping();
}

void F_TestMapping(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Gamepad* pad = DevicePad(args, argc);
    const char* text = Arg_GetString(args, argc, 1);
    if (pad != nullptr) pad->SetMappingString(text);
}

void F_GetMapping(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    // The two failures come back as ordinary text and not as errors, so a script tells them from a
    // mapping only by comparing the string.
    if (pad == nullptr) {
        Value_SetString(&result, "device index out of range");
    } else if (pad->Mapping() == nullptr) {
        Value_SetString(&result, "no mapping");
    } else {
        // The pointer from c_str is used within this statement, so it stays valid even when the
        // string returned is a temporary.
        Value_SetString(&result, pad->GetMappingString().c_str());
    }
}

void F_GetGuid(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const Gamepad* pad = DevicePad(args, argc);
    if (pad == nullptr) {
        Value_SetString(&result, "device index out of range");
    } else {
        // A pad inside the table may still have no GUID, so the null is replaced by a word before
        // the string is made.
        const char* guid = pad->GetGUID();
        Value_SetString(&result, guid != nullptr ? guid : "none");
    }
}

void F_SetVibration(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Gamepad* pad = WarnedPad(result, args, argc, nullptr);
    const float left = Arg_GetFloat(args, argc, 1);
    const float right = Arg_GetFloat(args, argc, 2);
    // The pad takes both strengths in one call, left first. The script gets the 0 set by WarnedPad
    // whether or not there was a pad.
    if (pad != nullptr) pad->SetVibration(left, right);
}

void F_Enumerate(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_AddMappingFromString(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = Arg_GetString(args, argc, 0);
    // The parser hands over a new entry, or null when the text cannot be read. In that case the
    // text is printed to the console and the mapping list stays as it was.
    std::unique_ptr<GamepadMapping> entry = GamepadMapping_Parse(text);
    if (!entry) {
        g_pOutputConsole->Output("Unable to parse mapping string - %s\n", text);
        return;
    }
    // Ownership moves to the mapping list here, so the entry must not be used afterwards.
    GamepadMapping_AddEntry(std::move(entry));
}

void F_AddMappingFromFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, GamepadMapping_AddFromFile(Arg_GetString(args, argc, 0)));
}

void F_GetHardwareMappings(RValue& result, CInstance*, CInstance*, int, RValue*) {
    std::string text;
    // Walks the linked list through plain pointers, while each entry keeps owning the next one, so
    // reading the list neither copies nor frees an entry.
    for (const GamepadMapping* entry = GamepadMapping_First(); entry != nullptr; entry = entry->next.get()) {
        text += entry->ToString();
        // Each entry ends with a line break, the last one too, so a script that splits the text
        // finds an empty piece at the end.
        text += '\n';
    }
    Value_SetString(&result, text.c_str());
}

void F_SetColour(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    WarnedPad(result, args, argc, nullptr);
    Arg_GetInt32(args, argc, 1);
}

void F_SetOption(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    int32_t device = 0;
    Gamepad* pad = WarnedPad(result, args, argc, &device);
    // Replaces the real 0 that WarnedPad stored, so that the script gets a bool on each path.
    RValue_InitBool(&result, false);
    if (pad == nullptr) return;
    const char* name = OptionName(args, argc);
    // A name that is not a string and an option the pad refuses end in the same console message
    // and a false result. A device outside the table has already returned false without a message.
    if (name != nullptr && pad->SetOption(name, Arg_GetValue(args, argc, 2))) {
        RValue_InitBool(&result, true);
        return;
    }
    // Printing a null pointer with %s is undefined, so a missing name is swapped for a literal
    // first.
    g_pOutputConsole->Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", device);
}

void F_GetOption(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Calls the warning itself instead of going through WarnedPad, which would also store a 0.
    // When no option is found, the result stays as the caller prepared it.
    XInput_WarnMissing();
    int32_t device = 0;
    Gamepad* pad = DevicePad(args, argc, &device);
    if (pad == nullptr) return;
    const char* name = OptionName(args, argc);
    if (const GamepadOption* option = name != nullptr ? pad->FindOption(name) : nullptr) {
        // Copies the stored value whole, so the script receives whatever kind of value the option
        // holds, and the pad keeps its own.
        RValue_CopyConstruct(&result, &option->value);
        return;
    }
    g_pOutputConsole->Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", device);
}

// Each row gives the script name, the argument count and the function. Both functions at the end
// of the file read this table, so a new built-in needs one row here and nothing else to be
// registered. The two spellings of colour share a function.
const BuiltinRow kGamepadRows[] = {
    {"gamepad_is_supported", 0, F_IsSupported},
    {"gamepad_get_device_count", 0, F_GetDeviceCount},
    {"gamepad_is_connected", 1, F_IsConnected},
    {"gamepad_get_description", 1, F_GetDescription},
    {"gamepad_get_button_threshold", 1, F_GetButtonThreshold},
    {"gamepad_set_button_threshold", 2, F_SetButtonThreshold},
    {"gamepad_get_axis_deadzone", 1, F_GetAxisDeadzone},
    {"gamepad_set_axis_deadzone", 2, F_SetAxisDeadzone},
    {"gamepad_button_count", 1, F_ButtonCount},
    {"gamepad_button_check", 2, F_ButtonRead<&Gamepad::ButtonDown>},
    {"gamepad_button_check_pressed", 2, F_ButtonRead<&Gamepad::ButtonPressed>},
    {"gamepad_button_check_released", 2, F_ButtonRead<&Gamepad::ButtonReleased>},
    {"gamepad_button_value", 2, F_ButtonValue},
    {"gamepad_axis_count", 1, F_AxisCount},
    {"gamepad_axis_value", 2, F_AxisValue},
    {"gamepad_hat_value", 2, F_HatValue},
    {"gamepad_hat_count", 1, F_HatCount},
    {"gamepad_remove_mapping", 1, F_RemoveMapping},
    {"gamepad_test_mapping", 2, F_TestMapping},
    {"gamepad_get_mapping", 1, F_GetMapping},
    {"gamepad_get_guid", 1, F_GetGuid},
    {"gamepad_set_vibration", 3, F_SetVibration},
    {"gamepad_enumerate", 0, F_Enumerate},
    {"gamepad_add_hardware_mapping_from_string", 1, F_AddMappingFromString},
    {"gamepad_add_hardware_mapping_from_file", 1, F_AddMappingFromFile},
    {"gamepad_get_hardware_mappings", 0, F_GetHardwareMappings},
    {"gamepad_set_color", 2, F_SetColour},
    {"gamepad_set_colour", 2, F_SetColour},
    {"gamepad_set_option", 3, F_SetOption},
    {"gamepad_get_option", 2, F_GetOption},
};

}  // namespace

// The span points at the static table and copies nothing, so it stays valid for as long as the
// program runs.
std::span<const BuiltinRow> Builtins_GamepadRows() { return kGamepadRows; }

void Gamepad_RegisterFunctions() {
    // The row keeps the argument count before the function, while Function_Add takes the function
    // first; the two orders are easy to mix up.
    for (const BuiltinRow& row : kGamepadRows) Function_Add(row.name, row.function, row.argc);
    // Registering also loads the start-up mappings, so this call does more than fill the function
    // table.
    GamepadMapping_LoadAtStartUp();
}
