// The shared failures of the interface functions.
#include "runner/audio/zqal_errors.h"

#include "runner/audio/zqal_host.h"

// Pairs fixed texts with result codes for failed lookups and missing set-up, storing the text
// through ZQAL_SetLastError, which hands the code back so that a caller can return the call
// itself.
int32_t ZQAL_NoSoundError() {
    return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio asset\n");
}

int32_t ZQAL_NoInstanceError() {
    return ZQAL_SetLastError(ZQAL_NO_SUCH_INSTANCE, "Index did not map to an existing sound instance\n");
}

int32_t ZQAL_SoundGoneError() {
    return ZQAL_SetLastError(ZQAL_FAILED, "Sound instance did not map to a valid audio asset\n");
}

// Shares its code with the missing asset, bus and effect, so the text alone tells these four
// apart.
int32_t ZQAL_NoEmitterError() {
    return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio emitter\n");
}

int32_t ZQAL_NoBusError() { return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Handle did not map to an existing audio bus\n"); }

int32_t ZQAL_NoMixerError() {
    return ZQAL_SetLastError(ZQAL_NOT_INITIALISED, "Audio mixer has not been initialised\n");
}

int32_t ZQAL_NoEffectError() {
    return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Handle did not map to an existing audio effect\n");
}
