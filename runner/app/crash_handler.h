// The crash handler of runs with crash dumps on ("-minidump", "-fullminidump",
// "-headless"): on SIGSEGV, SIGABRT, SIGFPE or SIGBUS it prints what is known
// of the script call stack and the signal, writes the same text as a crash
// report file, and ends the process with exit code 1. It runs on its own
// stack, so that a stack overflow is reported too, and only makes calls that
// are safe inside a signal handler; it never throws.
#pragma once

#include <signal.h>

#include <cstddef>

// Installs the handler for the crash signals on an alternate stack of the
// calling (main) thread, and takes the report folder from the options.
// Start-up calls it once per pass when crash dumps are on.
void Platform_InstallCrashHandler();
// Chooses the report folder again: the "-minidumpdir" folder, else the save
// area (known once the game data's header is read). Main thread.
void CrashReport_UpdateFolder();

// The handler: prints "Exception detected during headless!", the script
// stack and the signal, writes the report file (CreateMiniDump), and exits
// with code 1. Does not return.
void Platform_UnhandledExceptionFilter(int signalNumber, siginfo_t* info, void* context);
// Writes the crash report, the text collected by the handler, as a new file
// named after a random UUID in the report folder (made when missing), and
// prints where it went. False when no folder is known or the file could not
// be written. Safe inside a signal handler.
bool CreateMiniDump(const char* report, size_t length);
