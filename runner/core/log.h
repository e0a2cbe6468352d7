// The runner's one logging function, with levels and an area prefix, and the
// hooks through which the core reaches the consoles and the runtime-error path
// that sit above it.
#pragma once

#include <cstdarg>
#include <string>

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Receives one formatted line (no trailing newline added by the caller).
using LogSink = void (*)(LogLevel level, const char* area, const char* text, void* user);

// Writes "area: text" to the sink; the default sink prints to standard output
// (errors and warnings to standard error). Callable from any thread.
void Log_Write(LogLevel level, const char* area, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Log_WriteV(LogLevel level, const char* area, const char* format, va_list args);
// Replaces the sink; null restores the default. Returns the previous sink.
LogSink Log_SetSink(LogSink sink, void* user);

// Text for the output console, as printed (the caller supplies newlines).
// Until the consoles are installed this goes to standard output.
void Core_OutputPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The formatted text as a string (any length). Any thread.
std::string Core_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text for the debug console.
void Core_DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
using CorePrintHook = void (*)(const char* text);
void Core_SetPrintHooks(CorePrintHook output, CorePrintHook debug);

// Raises a runtime error with the formatted text (1024 bytes at most). Until
// the script runtime installs its handler, the text is logged as an error.
void Core_RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
using CoreRaiseHook = void (*)(const char* message);
void Core_SetRaiseErrorHook(CoreRaiseHook hook);
// The installed handler, or null.
CoreRaiseHook Core_RaiseErrorHook();
