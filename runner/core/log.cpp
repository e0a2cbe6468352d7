// Logging sink and the core's print and error hooks.
#include "runner/core/log.h"

#include <atomic>
#include <cstdio>

namespace {

// Formats text into a buffer and hands it to an installed hook or sink, or to the standard streams
// when none is set. Log lines go through Log_WriteV, console text through Print and runtime errors
// through Core_RaiseError, which falls back to the log. The hooks are atomics read at each call,
// so a change takes effect from the next message.
void DefaultSink(LogLevel level, const char* area, const char* text, void*) {
    FILE* out = level >= LogLevel::Warning ? stderr : stdout;
    std::fprintf(out, "%s: %s\n", area, text);
    std::fflush(out);
}

std::atomic<LogSink> g_sink{nullptr};
std::atomic<void*> g_sinkUser{nullptr};
std::atomic<CorePrintHook> g_outputHook{nullptr};
std::atomic<CorePrintHook> g_debugHook{nullptr};
std::atomic<CoreRaiseHook> g_raiseHook{nullptr};

void Print(CorePrintHook hook, const char* format, va_list args) {
    char text[4096];
    // Longer text is cut to 4095 characters and a terminator.
    std::vsnprintf(text, sizeof text, format, args);
    if (hook) {
        hook(text);
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

}  // namespace

void Log_WriteV(LogLevel level, const char* area, const char* format, va_list args) {
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    LogSink sink = g_sink.load();
    if (sink) {
        sink(level, area, text, g_sinkUser.load());
    } else {
        DefaultSink(level, area, text, nullptr);
    }
}

void Log_Write(LogLevel level, const char* area, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log_WriteV(level, area, format, args);
    va_end(args);
}

LogSink Log_SetSink(LogSink sink, void* user) {
    g_sinkUser.store(user);
    // Only the previous sink is returned, not its user pointer, so a caller that wants to restore
    // it must keep that pointer itself.
    return g_sink.exchange(sink);
}

void Core_OutputPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print(g_outputHook.load(), format, args);
    va_end(args);
}

std::string Core_Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    // The length leaves out the terminator: "abc" measures 3, and 4 bytes are offered so that the
    // last letter is not cut. A formatting error gives a negative length and so an empty string.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void Core_DebugPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print(g_debugHook.load(), format, args);
    va_end(args);
}

void Core_SetPrintHooks(CorePrintHook output, CorePrintHook debug) {
    g_outputHook.store(output);
    g_debugHook.store(debug);
}

void Core_RaiseError(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    CoreRaiseHook hook = g_raiseHook.load();
    if (hook) {
        // The hook may unwind and not come back, so va_end has already run. Without a hook the
        // function returns, and callers must be able to carry on.
        hook(message);
    } else {
        Log_Write(LogLevel::Error, "core", "%s", message);
    }
}

void Core_SetRaiseErrorHook(CoreRaiseHook hook) { g_raiseHook.store(hook); }

CoreRaiseHook Core_RaiseErrorHook() { return g_raiseHook.load(); }
