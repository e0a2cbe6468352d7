// The device-layer error check.
#include "runner/audio/al_error_check.h"

#include "runner/audio/device/al_context.h"
#include "runner/audio/zqal_host.h"

// Reads the device layer's error once, so the code logged and the code returned are the same;
// callers such as AudioAsset::Prepare treat a nonzero answer as failure.
int32_t ZQAL_CheckALError(const char* after, const char* file, const char* function, int32_t line) {
    const ALenum error = zqalGetError();
    if (error != AL_NO_ERROR)
        ZQAL_Log(ZQAL_LOG_ERROR,
                 "OpenAL Error: %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n",
                 error, zqalErrorString(error), after, file, function, line);
    return error;
}
