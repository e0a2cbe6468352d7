// The remote debugger's link as the rest of the runner sees it. The link
// stays closed in this build: it is never connected, so its thread is never
// started. What happens in the game (script messages, room switches, surface
// changes) is queued as event messages for the debugger's status reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Categories of debugger event messages.
constexpr int32_t DEBUG_EVENT_SCRIPT = 1;    // show_debug_message, debug_event, "Show error", "Show modal dialog"
constexpr int32_t DEBUG_EVENT_GAME = 2;      // room switches, restarts, saved games
constexpr int32_t DEBUG_EVENT_GRAPHICS = 4;  // surfaces made, freed and resized, textures flushed

// At most this many messages wait for the debugger; later ones are dropped
// and the overflow noted.
constexpr int32_t DEBUG_EVENT_QUEUE_MAX = 4096;
// A message's text, its terminator included, is cut to this size.
constexpr int32_t DEBUG_EVENT_TEXT_BYTES = 512;

// True while the remote debugger is connected; never in this build.
bool Debug_IsConnected();
// Start and stop the thread that serves the link while the main thread
// waits in a modal dialog. Only called while connected; nothing here.
void Debug_StartThread();
void Debug_StopThread();

// One queued event message.
struct DebugEventMessage {
    int32_t category = 0;
    std::string text;
};

// Formats the message and queues it with its category. Once
// DEBUG_EVENT_QUEUE_MAX messages wait, the message is dropped and the
// overflow flag set. Callers queue only while the game data's debug-disabled
// flag is clear; a text that may hold '%' goes through "%s". Main thread
// only (checked in debug builds): every caller runs there.
void Debug_AddEventMessage(int32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The game data's debug-disabled flag, for the areas below the game data
// (show_debug_message lines are queued only while it is clear). Start-up
// sets it from the game data's header.
void Debug_SetEventsDisabled(bool disabled);
bool Debug_EventsDisabled();
// Hands over the queued messages, oldest first, with the overflow flag (when
// asked for), and clears both.
std::vector<DebugEventMessage> Debug_TakeEventMessages(bool* overflowed);
