// The debugger link's state, the captured console lines and the queue of
// event messages.
#include "runner/debug/debug_link.h"

#include <atomic>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "runner/core/log.h"
#include "runner/debug/profiler.h"

namespace {

// Keeps the debugger link's state in file-level objects and gives the rest of the runner plain
// functions to work on it. Breakpoints sit in a fixed table: adding one only records the
// instruction word there, and separate passes patch the marker word into the code and take it out
// again. Console lines gather under a lock in a text of fixed size, event messages in an unlocked
// queue that one thread must own. Take functions empty both and hand the contents to the caller.
struct EventQueue {
    std::vector<DebugEventMessage> messages;
    bool overflowed = false;
    bool disabled = false;
#ifndef NDEBUG
    std::thread::id owner;  // the thread that queued first
#endif
};

EventQueue g_queue;
DebugLinkState g_link;
bool* g_framePacing = nullptr;

// The capture text, made at first use. Console lines come from any thread.
struct ConsoleCapture {
    std::mutex lock;
    std::atomic<bool> on{false};
    std::vector<char> text;
    int32_t length = 0;
};
ConsoleCapture g_capture;

}  // namespace

DebugLinkState& Debug_Link() { return g_link; }

void Debug_InitRemoteInterface() {}

bool Debug_IsConnected() { return g_link.connected; }

bool Debug_IsPaused() { return g_link.paused; }

bool Debug_IsWaiting() { return g_link.waitForDebugger; }

void Debug_SetConnected(bool connected) {
    g_link.connected = connected;
    Core_OutputPrintf(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    // Only a disconnect goes on from here: whatever the debugger had switched, the game runs paced
    // and unprofiled without it.
    if (connected) return;
    if (g_framePacing) *g_framePacing = true;
    Profiler_Get().SetEnabled(false);
}

void Debug_SetFramePacingFlag(bool* pacing) { g_framePacing = pacing; }

void Debug_SetFramePacing(bool on) {
    if (g_framePacing) *g_framePacing = on;
}

namespace {

// The conditions' bytes, by record: a record points into its entry.
std::array<std::vector<uint8_t>, DEBUG_BREAKPOINT_COUNT> g_conditions;

void FreeConditions() {
    for (std::vector<uint8_t>& condition : g_conditions) std::vector<uint8_t>().swap(condition);
}

void WriteWord(intptr_t address, uint32_t word) {
    std::memcpy(reinterpret_cast<void*>(address), &word, 4);
}

int64_t g_instructionCount = 0;

}  // namespace

void Debug_ClearAllBreakpoints() {
    // The records are reset before their condition bytes are freed, so none is left pointing at
    // released memory. The saved words go too, so code that must read as built needs
    // Breakpoints_RestoreCode first.
    g_link.breakpoints.fill(DebugBreakpoint{});
    FreeConditions();
}

void Breakpoints_RestoreCode() {
    for (const DebugBreakpoint& record : g_link.breakpoints) {
        if (record.address != -1) WriteWord(record.address, record.savedWord);
    }
}

void Breakpoints_PatchCode() {
    for (const DebugBreakpoint& record : g_link.breakpoints) {
        // Patching twice does no harm: the saved word was taken in Breakpoint_Add and is not read
        // from the code again.
        if (record.address != -1) WriteWord(record.address, DEBUG_BREAKPOINT_WORD);
    }
}

DebugBreakpoint* Breakpoint_Find(const void* address) {
    const auto at = reinterpret_cast<intptr_t>(address);
    for (DebugBreakpoint& record : g_link.breakpoints) {
        if (record.address != -1 && record.address == at) return &record;
    }
    return nullptr;
}

bool Breakpoint_Add(void* address, const uint8_t* condition, int32_t conditionSize) {
    if (address == nullptr || Breakpoint_Find(address)) return false;
    for (size_t i = 0; i < g_link.breakpoints.size(); ++i) {
        DebugBreakpoint& record = g_link.breakpoints[i];
        if (record.address != -1) continue;
        // Saved before this record is first patched, so it is the word to put back later. The code
        // is not changed here; the breakpoint takes effect at the next Breakpoints_PatchCode.
        std::memcpy(&record.savedWord, address, 4);
        record.address = reinterpret_cast<intptr_t>(address);
        std::vector<uint8_t>& kept = g_conditions[i];
        // A free record's entry is empty, because freeing swaps its bytes away. Without a
        // condition it stays empty, which gives length 0 and a null pointer. The record's pointer
        // holds only while this vector is left unchanged.
        if (condition != nullptr && conditionSize > 0) kept.assign(condition, condition + conditionSize);
        record.conditionLength = int32_t(kept.size());
        record.condition = kept.empty() ? nullptr : kept.data();
        return true;
    }
    return false;
}

void Breakpoint_Remove(const void* address) {
    DebugBreakpoint* record = Breakpoint_Find(address);
    if (!record) return;
    // Written back before the record is reset, which loses both the address and the saved word.
    WriteWord(record->address, record->savedWord);
    *record = DebugBreakpoint{};
    std::vector<uint8_t>().swap(g_conditions[size_t(record - g_link.breakpoints.data())]);
}

void Debug_RemoveBreakpoints() { Breakpoints_RestoreCode(); }

void Debug_RestoreBreakpoints() {
    if (!g_link.breakpointsSuspended) Breakpoints_PatchCode();
}

int64_t& Debug_InstructionCount() { return g_instructionCount; }

void Debug_SetConsoleCapture(bool on) { g_capture.on.store(on); }

bool Debug_ConsoleCaptureOn() { return g_capture.on.load(); }

void Debug_CaptureConsoleLine(const char* text) {
    if (text == nullptr) return;
    std::lock_guard<std::mutex> hold(g_capture.lock);
    if (g_capture.text.empty()) g_capture.text.assign(DEBUG_CAPTURE_BYTES, '\0');
    const size_t length = std::strlen(text);
    // Leaves room for the terminator: with 32760 bytes held, a 6-byte line ends at 32766 and its
    // NUL still lies inside the 32768. A 7-byte line is dropped whole, yet a shorter one after it
    // can still fit.
    if (size_t(g_capture.length) + length > size_t(DEBUG_CAPTURE_LIMIT)) return;
    std::memcpy(g_capture.text.data() + g_capture.length, text, length + 1);
    // The length leaves out the NUL, so the next line overwrites it and the lines run on as one
    // text.
    g_capture.length += int32_t(length);
}

std::string Debug_TakeConsoleCapture() {
    std::lock_guard<std::mutex> hold(g_capture.lock);
    if (g_capture.text.empty()) return {};
    std::string taken(g_capture.text.data(), size_t(g_capture.length));
    g_capture.length = 0;
    g_capture.text[0] = '\0';
    return taken;
}

void Debug_ResetLink() {
    g_link = DebugLinkState{};
    FreeConditions();
    g_capture.on.store(false);
    std::lock_guard<std::mutex> hold(g_capture.lock);
    // An empty vector makes the next captured line set the buffer up again at full size.
    g_capture.text.clear();
    g_capture.length = 0;
}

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
    // The queue is left without its storage, so the next message reserves room for 64 again.
    return std::exchange(g_queue.messages, {});
}
