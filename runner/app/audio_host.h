// The runner's versions of the audio layer's host tables: memory from the
// memory manager, files, logging through the runner's warnings and debug
// console, recursive mutexes over Mutex and threads over PlatformThread.
#pragma once

#include <cstdint>

#include "runner/audio/zqal_host.h"

// The runner's five tables.
const ZQALAllocatorFuncs& AudioHost_Allocator();
const ZQALFileSystemFuncs& AudioHost_FileSystem();
const ZQALLoggerFuncs& AudioHost_Logger();
const ZQALMutexFuncs& AudioHost_MutexFunctions();
const ZQALThreadFuncs& AudioHost_ThreadFunctions();

// Installs the five tables in the order allocator, file system, logging,
// mutex, thread; a setter's refusal is printed as a warning and the rest go
// on. True when all five were installed. Main thread, before the audio layer
// starts.
bool AudioHost_Install();
