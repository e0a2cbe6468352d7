// The script face of the effect structs: per type code its class and
// prototype names and its accessor properties ("type", then one per
// parameter; the equaliser's eight bands read-only).
#pragma once

#include <cstdint>

struct AudioEffectStruct;

// Gives a new effect struct its type's class set-up (the shared prototype is
// built on first use).
void AudioEffectStruct_SetupClass(AudioEffectStruct* effect, int32_t type);
// The class name of a type code ("BitcrusherEffect" ...); null outside 0 to 11.
const char* AudioEffect_ClassName(int32_t type);
