// The closed debugger link and the sink of its event messages.
#include "runner/debug/debug_link.h"

#include <cstdarg>
#include <cstdio>

namespace {

DebugEventSink g_sink = nullptr;

}  // namespace

bool Debug_IsConnected() { return false; }

void Debug_StartThread() {}

void Debug_StopThread() {}

void Debug_AddEventMessage(int32_t category, const char* format, ...) {
    if (g_sink == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_sink(category, text);
}

void Debug_SetEventSink(DebugEventSink sink) { g_sink = sink; }

DebugEventSink Debug_EventSink() { return g_sink; }
