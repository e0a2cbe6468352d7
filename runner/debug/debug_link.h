// The remote debugger's link as the rest of the runner sees it. The link
// stays closed in this build: it is never connected, so its thread is never
// started. Event messages meant for the debugger's status packet go to a
// sink that start-up installs (the run services' debugger event).
#pragma once

#include <cstdint>

// Categories of debugger event messages.
constexpr int32_t DEBUG_EVENT_DIALOG = 1;  // "Show error", "Show modal dialog"
constexpr int32_t DEBUG_EVENT_GAME = 2;    // room switches, saved games

// True while the remote debugger is connected; never in this build.
bool Debug_IsConnected();
// Start and stop the thread that serves the link while the main thread
// waits in a modal dialog. Only called while connected; nothing here.
void Debug_StartThread();
void Debug_StopThread();

// Receives one debugger event message.
using DebugEventSink = void (*)(int32_t category, const char* text);
// Formats the message (at most 1023 bytes) and hands it to the sink;
// nothing while no sink is installed. Main thread.
void Debug_AddEventMessage(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Installs the sink (null removes it). Start-up.
void Debug_SetEventSink(DebugEventSink sink);
// The installed sink, or null.
DebugEventSink Debug_EventSink();
