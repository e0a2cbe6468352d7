// The start of the text library's benchmarks: the game's data on the null
// device or the OpenGL device, and the library's state as its own static
// holds it.
#pragma once

#include "bench/bench_game_run.h"
#include "game/game_code.h"

VNL_VAR(_system);

// The library's state as its own static holds it (undefined before it exists).
inline vnl::Value TextLibBench_State() {
    return vnl::Member(vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_system), vnl_var__system);
}

// The library's state once the game's data has started on the null device;
// undefined when the start failed or the library did not come up.
inline vnl::Value TextLibBench_StartOnNullDevice(BenchGameRun& run) {
    return run.StartOnNullDevice(GAME_DATA_FILE) ? TextLibBench_State() : vnl::Value();
}

// The same on the OpenGL device in an offscreen window.
inline vnl::Value TextLibBench_StartOnGl(BenchGameRun& run) {
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    return run.StartOnGl(options) ? TextLibBench_State() : vnl::Value();
}
