// Event and key names for error reports.
#include "runner/object/event_names.h"

#include <cstdio>

#include "runner/object/object_type.h"

namespace {

// Stands in for a mouse, other or async number that has no name; the text around it still tells
// the kind, as in "Mouse Event for <unknown>".
constexpr const char* kUnknown = "<unknown>";

// Returns either a literal or the caller's buffer, so the result must be used while that buffer
// lives. Single names come from the switch and joystick buttons from the ranges after it. The gaps
// (12 to 15, 20, 29, 30, 35, 44 to 49, 59) and numbers outside 0 to 61 end as unknown.
const char* MouseName(int32_t number, char* buffer, size_t size) {
    switch (number) {
        case 0:
            return "Left Button";
        case 1:
            return "Right Button";
        case 2:
            return "Middle Button";
        case 3:
            return "No Button";
        case 4:
            return "Left Pressed";
        case 5:
            return "Right Pressed";
        case 6:
            return "Middle Pressed";
        case 7:
            return "Left Released";
        case 8:
            return "Right Released";
        case 9:
            return "Middle Released";
        case 10:
            return "Mouse Enter";
        case 11:
            return "Mouse Leave";
        case 16:
            return "Joystick 1 Left";
        case 17:
            return "Joystick 1 Right";
        case 18:
            return "Joystick 1 Up";
        case 19:
            return "Joystick 1 Down";
        case 31:
            return "Joystick 2 Left";
        case 32:
            return "Joystick 2 Right";
        case 33:
            return "Joystick 2 Up";
        case 34:
            return "Joystick 2 Down";
        case 50:
            return "Glob Left Button";
        case 51:
            return "Glob Right Button";
        case 52:
            return "Glob Middle Button";
        case 53:
            return "Glob Left Pressed";
        case 54:
            return "Glob Right Pressed";
        case 55:
            return "Glob Middle Pressed";
        case 56:
            return "Glob Left Released";
        case 57:
            return "Glob Right Released";
        case 58:
            return "Glob Middle Released";
        case 60:
            return "Mouse Wheel Up";
        case 61:
            return "Mouse Wheel Down";
        default:
            break;
    }
    // Buttons are counted from 1: 21 becomes "Joystick 1 Button 1" and 28 becomes button 8.
    if (number >= 21 && number <= 28) {
        std::snprintf(buffer, size, "Joystick 1 Button %d", number - 20);
        return buffer;
    }
    // The second joystick's numbers lie 15 above the first's, so 36 is its button 1 and 43 its
    // button 8.
    if (number >= 36 && number <= 43) {
        std::snprintf(buffer, size, "Joystick 2 Button %d", number - 35);
        return buffer;
    }
    return kUnknown;
}

// Covers the numbers below 60 of event type 7; Event_GetDisplayName sends the rest to AsyncName.
// As in MouseName, numbered names are written to the caller's buffer. 26 to 29, 31 to 39, 48, 49,
// 59 and negative numbers have no name.
const char* OtherName(int32_t number, char* buffer, size_t size) {
    switch (number) {
        case 0:
            return "Outside Room";
        case 1:
            return "Intersect Boundary";
        case 2:
            return "Game Start";
        case 3:
            return "Game End";
        case 4:
            return "Room Start";
        case 5:
            return "Room End";
        case 6:
            return "No More Lives";
        case 7:
            return "Animation End";
        case 8:
            return "End Of Path";
        case 9:
            return "No More Health";
        case 30:
            return "Close Button";
        case 58:
            return "Animation Update";
        default:
            break;
    }
    // Unlike joystick buttons these count from 0: 10 gives "User Defined 0" and 25 gives "User
    // Defined 15".
    if (number >= 10 && number <= 25) {
        std::snprintf(buffer, size, "User Defined %d", number - 10);
        return buffer;
    }
    // Views count from 0 as well, so 40 is view 0 and 47 is view 7.
    if (number >= 40 && number <= 47) {
        std::snprintf(buffer, size, "Outside View %d", number - 40);
        return buffer;
    }
    // The range stops at 57, view 7, because 58 already has its own name in the switch.
    if (number >= 50 && number <= 57) {
        std::snprintf(buffer, size, "Boundary View %d", number - 50);
        return buffer;
    }
    return kUnknown;
}

// Needs no buffer, since no name here carries a number. 64 to 66, 76 to 79 and whatever lies
// outside 60 to 80 are unknown.
const char* AsyncName(int32_t number) {
    switch (number) {
        case 60:
            return "Image Loaded";
        case 61:
            return "Sound Loaded";
        case 62:
            return "HTTP";
        case 63:
            return "Dialog";
        case 67:
            return "Cloud";
        case 68:
            return "Networking";
        case 69:
            return "Steam";
        case 70:
            return "Social";
        case 71:
            return "Push";
        case 72:
            return "Save-Load";
        case 73:
            return "Audio Recording";
        case 74:
            return "Audio Playback";
        case 75:
            return "System Event";
        case 80:
            return "Audio Playback Ended";
        default:
            return kUnknown;
    }
}

}  // namespace

// Fixed names come back as literals; the others are built in text, cut off at 511 characters if an
// object name is very long. Because the next call overwrites text, a caller that needs two names
// at once must copy the first.
const char* Event_GetDisplayName(int32_t eventType, int32_t eventNumber) {
    static char text[512];
    // Scratch space for numbered mouse and other names. It ends with this call, so its content is
    // copied into text and never returned directly.
    char part[64];
    switch (eventType) {
        case 0:
            return "Create Event";
        case 1:
            return "Destroy Event";
        case 2:
            std::snprintf(text, sizeof text, "Alarm Event for alarm %d", eventNumber);
            break;
        case 3:
            std::snprintf(text, sizeof text, " Step Event%d", eventNumber);
            break;
        case 4: {
            const char* name = Object_GetName(eventNumber);
            // snprintf must not be handed a null pointer for %s, so an object without a name adds
            // an empty string.
            std::snprintf(text, sizeof text, " Step Event%s", name != nullptr ? name : "");
            break;
        }
        case 5:
            // Key_GetDisplayName may return its own static buffer, which is separate from text, so
            // snprintf never reads the buffer it is writing. Key code 32 gives "Keyboard Event for
            // <Space> Key".
            std::snprintf(text, sizeof text, "%s%s%s", "Keyboard Event for ",
                          Key_GetDisplayName(eventNumber), " Key");
            break;
        case 6:
            std::snprintf(text, sizeof text, "%s%s", "Mouse Event for ",
                          MouseName(eventNumber, part, sizeof part));
            break;
        case 7:
            // Type 7 is shared by two groups split at 60: number 10 reads "Other Event: User
            // Defined 0", number 62 reads "Async Event: HTTP".
            if (eventNumber < 60) {
                std::snprintf(text, sizeof text, "%s%s",
                              "Other Event: ", OtherName(eventNumber, part, sizeof part));
            } else {
                std::snprintf(text, sizeof text, "Async Event: %s", AsyncName(eventNumber));
            }
            break;
        // The number is left out, so all draw sub-events read the same.
        case 8:
            return "Draw Event";
        case 9:
            std::snprintf(text, sizeof text, "%s%s%s", "Key Press Event for ",
                          Key_GetDisplayName(eventNumber), " Key");
            break;
        case 10:
            std::snprintf(text, sizeof text, "%s%s%s", "Key Release Event for ",
                          Key_GetDisplayName(eventNumber), " Key");
            break;
        // Types 11 to 13 have no case and reach the default.
        case 14:
            return "PreCreate Event";
        default:
            return "<Unknown Event>";
    }
    return text;
}

// Keys with a fixed name return literals; letters, digits, keypad digits and function keys are
// built in text. Codes 0 and 1 mean no key and any key here, not a key that can be pressed.
const char* Key_GetDisplayName(int32_t keyCode) {
    static char text[64];
    switch (keyCode) {
        case 0:
            return "<no key>";
        case 1:
            return "<any key>";
        case 8:
            return "<Backspace>";
        case 9:
            return "<Tab>";
        case 13:
            return "<Enter>";
        case 16:
            return "<Shift>";
        case 17:
            return "<Ctrl>";
        case 18:
            return "<Alt>";
        case 27:
            return "<Escape>";
        case 32:
            return "<Space>";
        case 33:
            return "<Page Up>";
        case 34:
            return "<Page Down>";
        case 35:
            return "<End>";
        case 36:
            return "<Home>";
        case 37:
            return "<Left>";
        case 38:
            return "<Up>";
        case 39:
            return "<Right>";
        case 40:
            return "<Down>";
        case 45:
            return "<Insert>";
        case 46:
            return "<Delete>";
        // 108 has no case between these and falls through to unknown.
        case 106:
            return "Keypad *";
        case 107:
            return "Keypad +";
        case 109:
            return "Keypad -";
        case 110:
            return "Keypad .";
        case 111:
            return "Keypad /";
        default:
            break;
    }
    // The virtual-key codes of digits and capital letters equal their ASCII values, so the code
    // can be printed as the character: 65 gives "A-key".
    if ((keyCode >= 48 && keyCode <= 57) || (keyCode >= 65 && keyCode <= 90)) {
        std::snprintf(text, sizeof text, "%c-key", char(keyCode));
        return text;
    }
    // These codes overlap ASCII lower-case letters, so 97 is "Keypad-1" and not a letter; 96 is 0
    // and 105 is 9.
    if (keyCode >= 96 && keyCode <= 105) {
        std::snprintf(text, sizeof text, "Keypad-%d", keyCode - 96);
        return text;
    }
    // 112 gives "F1" and 123 gives "F12"; 124 and up are unknown.
    if (keyCode >= 112 && keyCode <= 123) {
        std::snprintf(text, sizeof text, "F%d", keyCode - 111);
        return text;
    }
    return "<unknown>";
}
