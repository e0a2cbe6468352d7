// The start of the text library's benchmarks: the game's data on the null
// device, and the library's state as its own static holds it.
#pragma once

#include "bench/bench_game_run.h"
#include "game/game_code.h"

VNL_VAR(_system);

// The library's state once the game's data has started on the null device;
// undefined when the start failed or the library did not come up.
inline vnl::Value TextLibBench_StartOnNullDevice(BenchGameRun& run) {
    return run.StartOnNullDevice(GAME_DATA_FILE)
               ? vnl::Member(vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_system), vnl_var__system)
               : vnl::Value();
}
