// The failures the layer's interface functions share. Each sets the
// last-error text and answers its code. Main thread.
#pragma once

#include <cstdint>

// 5 "Index did not map to an existing audio asset\n".
int32_t ZQAL_NoSoundError();
// 6 "Index did not map to an existing sound instance\n".
int32_t ZQAL_NoInstanceError();
// 1 "Sound instance did not map to a valid audio asset\n".
int32_t ZQAL_SoundGoneError();
// 5 "Index did not map to an existing audio emitter\n".
int32_t ZQAL_NoEmitterError();
// 5 "Handle did not map to an existing audio bus\n".
int32_t ZQAL_NoBusError();
// 2 "Audio mixer has not been initialised\n".
int32_t ZQAL_NoMixerError();
// 5 "Handle did not map to an existing audio effect\n".
int32_t ZQAL_NoEffectError();
