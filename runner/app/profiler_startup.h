// Connecting the profiler to the runner's console, registries, game data and
// save area, and the run's debugger events to the debugger's queue.
#pragma once

// Installs the profiler's hooks and the run's debugger event service. Early
// start-up, before Run_Start starts the profiler.
void Runner_ConnectProfiler();
