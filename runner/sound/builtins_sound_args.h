// What the sound built-in files share: the function shape, the sound and
// bus-struct argument readers, the optional fade time and the result writers.
#pragma once

#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/builtin_row.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"

struct AudioBusStruct;
struct AudioEffectStruct;

#define SOUND_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// No sound built-in looks at self or other.
#define UNUSED_CALL_ARGS (void)self, (void)other

constexpr uint32_t kRefSound = 0x1000002;
constexpr uint32_t kRefDsMap = 0x2000002;

// A sound argument: a number, or a "sound" reference's index. Undefined,
// structs and references of other types raise the type error naming "sound"
// (quiet: no error) and give -1.
inline int32_t SoundArg(const RValue* args, int argc, int32_t index, bool quiet = false) {
    return Arg_GetRefIndexValidated(args, argc, index, int32_t(kRefSound), nullptr, true, quiet);
}

// The fade time in milliseconds of the setters with an optional third
// argument: 0 (at once) unless a third argument is given and defined.
inline int32_t FadeTimeArg(const RValue* args, int argc) {
    if (argc < 3 || RValue_Kind(&args[2]) == VALUE_UNDEFINED) return 0;
    return Arg_GetInt32(args, argc, 2);
}

// A bus-struct argument: anything but a bus struct raises the argument type
// error and gives null.
AudioBusStruct* BusStructArg(const char* builtin, const RValue* args, int argc, int32_t index);
// A bus or effect struct as a result; undefined for null.
void SetBusResult(RValue& result, AudioBusStruct* bus);
void SetEffectResult(RValue& result, AudioEffectStruct* effect);

inline void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }
inline void SetInt(RValue& result, int32_t value) { RValue_InitInt32(&result, value); }
inline void SetBool(RValue& result, bool value) { RValue_InitBool(&result, value); }
inline void SetString(RValue& result, const char* text) { Value_SetString(&result, text); }
inline void SetSoundRef(RValue& result, int32_t index) { RValue_InitRef(&result, kRefSound, index); }
inline void SetDsMapRef(RValue& result, int32_t index) { RValue_InitRef(&result, kRefDsMap, index); }
