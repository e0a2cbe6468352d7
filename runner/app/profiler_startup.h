// Connecting the profiler to the runner's console, registries, game data and
// save area.
#pragma once

// Installs the profiler's hooks. Early start-up, before Run_Start starts the
// profiler.
void Runner_ConnectProfiler();
