// The remote debugger's link as the rest of the runner sees it: its state
// (connected, paused, the picked instance, the ping target, the step state
// and breakpoint table the commands fill), the captured console lines and
// the queue of event messages for the debugger's status reply. The runner
// never opens the link itself: only a debug server made on purpose
// (runner/net/debug_link_net.h) connects it. The packets, the per-frame
// service, the paused loop and the debugger thread sit beside the servers.
#pragma once

#include <array>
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

// The frame-rate history holds at most this many entries.
constexpr int32_t DEBUG_FRAME_RATE_HISTORY = 128;
// The breakpoint table's size.
constexpr int32_t DEBUG_BREAKPOINT_COUNT = 256;
// The console capture text: its size, and the most its lines may fill.
constexpr int32_t DEBUG_CAPTURE_BYTES = 32768;
constexpr int32_t DEBUG_CAPTURE_LIMIT = 32766;

// Step modes: stop at the next line or call depth change (into), at the
// next line of the same or an outer call (over), or when the call returns
// (out). -1 is no step.
constexpr int32_t DEBUG_STEP_NONE = -1;
constexpr int32_t DEBUG_STEP_INTO = 0;
constexpr int32_t DEBUG_STEP_OVER = 1;
constexpr int32_t DEBUG_STEP_OUT = 2;

// Where the interpreter stands when it steps: the line and call depth the
// step started from (-1: taken from the first instruction the step sees).
struct DebugStepState {
    int32_t mode = DEBUG_STEP_NONE;
    int32_t line = -1;
    const void* code = nullptr;
    const void* self = nullptr;
    int32_t depth = -1;
};

// The word patched into code where a breakpoint stands.
constexpr uint32_t DEBUG_BREAKPOINT_WORD = 0xFFFF0000u;
// One breakpoint record: the instruction word the breakpoint replaced, the
// patched code address (-1: a free record) and the byte code of its
// condition (length 0: none). Filled by the debugger's commands.
struct DebugBreakpoint {
    uint32_t savedWord = 0;
    uint32_t reserved = 0;
    intptr_t address = -1;
    int32_t conditionLength = 0;
    int32_t reserved2 = 0;
    const uint8_t* condition = nullptr;
};
static_assert(sizeof(DebugBreakpoint) == 32, "a breakpoint record is 32 bytes");

// The link's state. Main thread, except that the debugger thread serves the
// link while the main thread waits in a modal dialog.
struct DebugLinkState {
    bool connected = false;
    bool paused = false;
    int32_t pickedInstance = -1;  // the instance clicked while paused, -1 none
    uint8_t lastMouseState = 0;   // the left button as the last pick test saw it
    std::string pingTarget;       // where the link announces itself
    uint32_t pingPort = 0;
    int32_t pingSocket = -1;      // the socket-table slot the ping goes out on, -1 none
    bool pingActive = false;
    int64_t lastPingTime = 0;     // Run_Now microseconds
    int64_t lastServiceTime = 0;  // Run_Now microseconds of the last service
    bool quitRequested = false;
    bool waitForDebugger = false;
    bool breakpointsReceived = false;
    bool breakpointsSuspended = false;  // a restart request until the restart has happened
    bool breakRequest = false;          // the interpreter is asked to stop
    bool raisePending = false;          // a resume on the debugger thread waits to raise the window
    std::vector<float> frameRates;      // fps_real of unpaused frames, room for 128
    bool hasPendingMessage = false;
    std::string pendingMessage;  // a runtime error report waiting for the debugger
    DebugStepState step;
    std::array<DebugBreakpoint, DEBUG_BREAKPOINT_COUNT> breakpoints;
};
// The one link state.
DebugLinkState& Debug_Link();

// The start-up step "Debug Init Remote Interface": the link stays closed.
void Debug_InitRemoteInterface();
// True while a debugger is connected.
bool Debug_IsConnected();
// True while the debugger holds the game paused.
bool Debug_IsPaused();
// True while start-up waits for a debugger.
bool Debug_IsWaiting();
// A debugger logged in (true) or left (false): the flag and its console
// line; leaving also turns frame pacing back on and disables the profiler.
void Debug_SetConnected(bool connected);
// Where Debug_SetConnected turns frame pacing back on (the main loop's flag);
// null: nowhere. Start-up.
void Debug_SetFramePacingFlag(bool* pacing);
// The main loop's pacing wait done (true) or skipped (false): the status
// request's switch. Nothing without the flag.
void Debug_SetFramePacing(bool on);
// The breakpoint table emptied (every record free, no word written back).
void Debug_ClearAllBreakpoints();
// Every record's saved word written back into the code, so that the code
// reads as built.
void Breakpoints_RestoreCode();
// Every record's address patched with the breakpoint word again.
void Breakpoints_PatchCode();
// The record of a code address, or null.
DebugBreakpoint* Breakpoint_Find(const void* address);
// Gives a code address the first free record: the instruction word now there
// saved, and a copy of the condition kept (size 0: none) until the record is
// freed. False, changing nothing, when the address has a record already or
// every record is in use. The caller has checked that the address starts an
// instruction of live byte code.
bool Breakpoint_Add(void* address, const uint8_t* condition, int32_t conditionSize);
// Frees the record of a code address, its saved word written back first.
void Breakpoint_Remove(const void* address);
// The breakpoints taken out of the code around the service and put back
// afterwards (Breakpoints_RestoreCode and Breakpoints_PatchCode); while a
// restart suspends them they are not put back.
void Debug_RemoveBreakpoints();
void Debug_RestoreBreakpoints();
// Instructions the interpreter's debugger loop has run since "VM Init".
int64_t& Debug_InstructionCount();

// Console capture: while on, every console line is appended to a text of
// DEBUG_CAPTURE_BYTES for the status reply; a line that would take it past
// DEBUG_CAPTURE_LIMIT bytes is dropped. Any thread (the console's lines come
// from any thread).
void Debug_SetConsoleCapture(bool on);
bool Debug_ConsoleCaptureOn();
void Debug_CaptureConsoleLine(const char* text);
// The captured lines, each ended by its NUL, handed over and cleared.
std::string Debug_TakeConsoleCapture();

// Everything above back at its start values (the runner's shutdown).
void Debug_ResetLink();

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
