// The layer's audio inputs: recording devices by index in the input-device
// list (refreshed from the device layer by every function that takes an
// index), and the inputs started on them, by handle. A handle comes from the
// released ones first, else from a counter from 0. Main thread.
#pragma once

#include <cstdint>

// The number of recording devices. 3 for a null out.
int32_t ZQAL_InputGetCount(int32_t* count);
// The device's name, valid until the list is next refreshed. 3 null out; 5
// for an index outside the list.
int32_t ZQAL_InputGetName(int32_t index, const char** name);
// Opens the device (16,000 Hz 16-bit mono) and starts capturing; out = the
// input's handle. 3 null out; 5 index outside the list; 1 when the device
// does not open; 4 when an input on it is capturing already.
int32_t ZQAL_InputStart(int32_t index, int32_t* handle);
// Stops capturing, closes the device and releases the handle. 5 when the
// handle names no capturing input.
int32_t ZQAL_InputStop(int32_t handle);
// The inputs capturing. 3 for a null out.
int32_t ZQAL_InputGetNumActive(int32_t* count);
// The captured bytes waiting (two a sample). 3 null out; 5 no such input.
int32_t ZQAL_InputGetAvailable(int32_t input, int32_t* bytes);
// Copies count / 2 captured samples (or as many as wait) into data. 3 null
// data; 7 a count below 0 or odd; 5 no such input.
int32_t ZQAL_InputRead(int32_t input, uint8_t* data, int32_t count);

// The layer's shutdown: every capturing input stops, every input closes and
// the handles start from 0 again.
void Audio_CloseInputs();
