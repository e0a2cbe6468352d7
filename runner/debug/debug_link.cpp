// The closed debugger link and its queue of event messages.
#include "runner/debug/debug_link.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <thread>
#include <utility>

namespace {

struct EventQueue {
    std::vector<DebugEventMessage> messages;
    bool overflowed = false;
    bool disabled = false;
#ifndef NDEBUG
    std::thread::id owner;  // the thread that queued first
#endif
};

EventQueue g_queue;

}  // namespace

bool Debug_IsConnected() { return false; }

void Debug_StartThread() {}

void Debug_StopThread() {}

void Debug_AddEventMessage(int32_t category, const char* format, ...) {
#ifndef NDEBUG
    if (g_queue.owner == std::thread::id()) g_queue.owner = std::this_thread::get_id();
    assert(g_queue.owner == std::this_thread::get_id() && "debugger event messages are queued on the main thread");
#endif
    if (int32_t(g_queue.messages.size()) >= DEBUG_EVENT_QUEUE_MAX) {
        g_queue.overflowed = true;
        return;
    }
    // Room for 64 at first use; the vector doubles from there.
    if (g_queue.messages.capacity() == 0) g_queue.messages.reserve(64);
    char text[DEBUG_EVENT_TEXT_BYTES];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text[sizeof text - 1] = '\0';
    g_queue.messages.push_back(DebugEventMessage{category, text});
}

void Debug_SetEventsDisabled(bool disabled) { g_queue.disabled = disabled; }

bool Debug_EventsDisabled() { return g_queue.disabled; }

std::vector<DebugEventMessage> Debug_TakeEventMessages(bool* overflowed) {
    if (overflowed != nullptr) *overflowed = g_queue.overflowed;
    g_queue.overflowed = false;
    return std::exchange(g_queue.messages, {});
}
