// The words error reports use for events and keys: an event's type and
// number as "Alarm Event for alarm 3" or "Key Press Event for <Space> Key",
// and a key code as "<Space>", "A-key" or "F1". Main thread.
#pragma once

#include <cstdint>

// Names an event. The text lives in a buffer of this function and stays
// valid until the next call.
const char* Event_GetDisplayName(int32_t eventType, int32_t eventNumber);

// Names a key code (Windows virtual-key numbering). Numbered names live in
// a buffer of this function and stay valid until the next call.
const char* Key_GetDisplayName(int32_t keyCode);
