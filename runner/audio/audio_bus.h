// The bus and effect-instance functions of the layer's interface. Every
// function answers a ZQALResult code; a null out gives 3, no mixer 2 "Audio
// mixer has not been initialised\n", a handle naming no bus 5 "Handle did
// not map to an existing audio bus\n", one naming no effect 5 "Handle did not
// map to an existing audio effect\n". Main thread.
#pragma once

#include <cstdint>

// A new bus (not bypassed, unit gain, empty slots, no emitters).
int32_t ZQAL_BusCreate(int32_t* handle);
// Moves its emitters to the main bus, then destroys it; the main bus gives
// 4, and without a mixer nothing is done (0).
int32_t ZQAL_BusDestroy(int32_t handle);
// Every emitter of the table routed to the bus goes to the main bus; 4 on
// the main bus.
int32_t ZQAL_BusClearEmitters(int32_t handle);
// The indices of the active emitters on the bus in table order, at most
// capacity of them (ZQAL_BusGetNumEmitters gives the count to size for).
int32_t ZQAL_BusGetEmitterIds(int32_t handle, int32_t* ids, int32_t capacity);
int32_t ZQAL_BusGetNumEmitters(int32_t handle, int32_t* count);
// Parameter 0 bypass (0 or 1; set: any value not 0, NaN included, turns it
// on), 1 gain; any other gives 4.
int32_t ZQAL_BusGetParameter(int32_t handle, int32_t parameter, double* value);
int32_t ZQAL_BusSetParameter(int32_t handle, int32_t parameter, double value);
// The effect handle in the slot; -1 for an empty slot or one outside 0..7.
int32_t ZQAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* effect);
// Puts the effect in the slot (a slot outside 0..7 changes nothing).
int32_t ZQAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effect);
// Empties the slot: 7 for a slot above 7, 4 for an empty (or negative) one.
int32_t ZQAL_BusClearEffect(int32_t handle, int32_t slot);

// A new effect of the type code from its parameter values (bypass first),
// made for the output device's format; 1 when the type is not available.
int32_t ZQAL_EffectCreate(int32_t type, const double* values, int32_t* handle);
// Forgets the handle; a bus slot holding the effect keeps it. Always 0.
int32_t ZQAL_EffectDestroy(int32_t handle);
int32_t ZQAL_EffectSetParameter(int32_t handle, int32_t parameter, double value);
// Puts the filter effect (or nothing, when the handle names none) into the
// equaliser's band.
int32_t ZQAL_EffectSetBand(int32_t equaliser, int32_t band, int32_t filter);
