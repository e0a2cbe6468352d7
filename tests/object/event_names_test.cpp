// The event and key names of error reports: every event type once, the
// tables' edges and holes, and the numbered key names.
#include "runner/object/event_names.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/object/object_type.h"

namespace event_names_test {

// Compares the texts built for events and keys with fixed tables of expected strings. An EventCase
// row holds the two numbers that select an event, and the loops wrap each answer in std::string so
// that characters are compared, not pointers. A failing row prints its numbers, and the loop goes
// on to the next row.
struct EventCase {
    int32_t type;
    int32_t number;
    const char* name;
};

TEST(EventNames, EveryEventTypeAndTheTablesEdges) {
    // Rows sit in pairs around the places where a table ends. Under type 7, number 25 still gives
    // "User Defined 15" while 26 falls into a hole, and from 60 on the prefix changes from "Other
    // Event" to "Async Event", for unknown numbers such as 64 as well.
    const EventCase cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 1, " Step Event1"},
        {5, 32, "Keyboard Event for <Space> Key"},
        {6, 0, "Mouse Event for Left Button"},
        {6, 21, "Mouse Event for Joystick 1 Button 1"},
        {6, 28, "Mouse Event for Joystick 1 Button 8"},
        {6, 29, "Mouse Event for <unknown>"},
        {6, 43, "Mouse Event for Joystick 2 Button 8"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, -1, "Mouse Event for <unknown>"},
        {7, 0, "Other Event: Outside Room"},
        {7, 10, "Other Event: User Defined 0"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 26, "Other Event: <unknown>"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 57, "Other Event: Boundary View 7"},
        {7, 58, "Other Event: Animation Update"},
        {7, 59, "Other Event: <unknown>"},
        {7, 60, "Async Event: Image Loaded"},
        {7, 63, "Async Event: Dialog"},
        {7, 64, "Async Event: <unknown>"},
        {7, 80, "Async Event: Audio Playback Ended"},
        {8, 0, "Draw Event"},
        {9, 65, "Key Press Event for A-key Key"},
        {10, 112, "Key Release Event for F1 Key"},
        {11, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
        {-1, 0, "<Unknown Event>"},
    };
    for (const EventCase& c : cases) {
        EXPECT_EQ(std::string(Event_GetDisplayName(c.type, c.number)), c.name)
            << c.type << " " << c.number;
    }
    // Type 4 names an object type by index, as the object names do.
    EXPECT_EQ(std::string(Event_GetDisplayName(4, 99999)),
              std::string(" Step Event") + Object_GetName(99999));
}

TEST(EventNames, KeyNames) {
    // The digit names follow from the code, so both ends of a run are tested: 96 gives "Keypad-0"
    // and 105 gives "Keypad-9". Next to the runs lie codes without a name, such as 64 just before
    // "A-key" and 124 just after "F12".
    const std::pair<int32_t, const char*> cases[] = {
        {0, "<no key>"},    {1, "<any key>"},  {32, "<Space>"},   {46, "<Delete>"},
        {48, "0-key"},      {57, "9-key"},     {65, "A-key"},     {90, "Z-key"},
        {96, "Keypad-0"},   {97, "Keypad-1"},  {105, "Keypad-9"}, {106, "Keypad *"},
        {108, "<unknown>"}, {111, "Keypad /"}, {112, "F1"},       {123, "F12"},
        {124, "<unknown>"}, {44, "<unknown>"}, {64, "<unknown>"}, {-5, "<unknown>"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(std::string(Key_GetDisplayName(code)), name) << code;
}

}  // namespace event_names_test
