// The check the audio layer runs after a device-layer call: reads and clears
// the device layer's error and logs it as an error line with where it came
// from.
#pragma once

#include <cstdint>

// Logs "OpenAL Error: ..." at level 2 when the device layer holds an error;
// answers the error code, 0 when there was none.
int32_t ZQAL_CheckALError(const char* after, const char* file, const char* function, int32_t line);

#define ZQAL_CHECK_AL_ERROR(after, function) ZQAL_CheckALError((after), __FILE__, (function), __LINE__)
