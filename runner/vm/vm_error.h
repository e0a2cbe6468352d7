// Runtime errors: the one printf-style entry through which the script runtime
// and the built-ins raise errors, the report text and its header, the script
// exception thrown on the main thread, the error dialog text, warnings, and
// the fatal-error handler that ends the process when nothing caught an error.
#pragma once

#include <cstdint>
#include <string>

#include "runner/core/rvalue.h"

// Size of a formatted error or warning message, terminator included.
constexpr int32_t VM_ERROR_MESSAGE_BYTES = 1024;
// Size of a report (header and message), terminator included.
constexpr int32_t VM_ERROR_REPORT_BYTES = 32768;

// The error flags. Written by the main thread, and by a thread that raises an
// error (it is shown on that thread); other threads only read them.
struct VMErrorState {
    bool suppressed = false;         // raised errors only set pending
    bool pending = false;            // a suppressed error happened; cleared when code starts
    bool occurred = false;           // an error was shown or logged
    bool aborting = false;           // an error ended the game: nothing more is shown
    bool warningsAreErrors = false;  // debug_event "ErrorOnWarning"
    // debug_event "VMBadRefsIgnore"/"VMBadRefsCrash": bad references are
    // ignored rather than reported; stored for the byte-code interpreter.
    bool badRefsIgnored = false;
    // Why the last code run or script preparation failed, for the caller's report.
    char pendingText[VM_ERROR_MESSAGE_BYTES] = {};
};
// The runtime's error flags.
extern VMErrorState g_VMErrorState;

// Event types of the error context that have their own report header.
constexpr int32_t ERROR_EVENT_ROOM_CREATION = -2;
constexpr int32_t ERROR_EVENT_SHADER = -1;
constexpr int32_t ERROR_EVENT_TIMELINE = 100000;

// What is running, for the report header; event dispatch keeps it current.
struct ErrorContext {
    int32_t eventType = 0;     // or one of the ERROR_EVENT_ codes
    int32_t eventNumber = 0;   // time lines: the step
    int32_t objectIndex = -1;  // time lines: the time-line index
    int32_t actionNumber = 0;  // counted from 0
    const char* shaderName = nullptr;
    bool vertexStageFailed = false;  // else the fragment stage failed
};
// The error context of the code being run.
extern ErrorContext g_ErrorContext;

// What the error path needs from the layers above it (options, input, the
// room switch, names for the header, the process end). Any member may be
// null: a missing switch reads false, a missing name "<undefined>", a missing
// action does nothing.
struct VMRunnerHooks {
    bool (*headless)();           // "-headless": no dialog
    bool (*hideErrors)();         // "-noerrors": no dialog
    bool (*jsonErrors)();         // "-jsonErrors": fatal errors as JSON on standard error
    bool (*abortOnAllErrors)();   // the game's option to end on every error
    bool (*codeExecutionOff)();   // "-oldexec": code entries do not run
    bool (*gameEnding)();         // the pending room switch is the game end
    void (*clearInput)();         // after an error was shown
    void (*endGameAfterError)();  // room switch to the end after an error, and the quit request
    // Shows the laid-out dialog text; true when the player chose to end the
    // game. Without it the text is logged and the game goes on.
    bool (*showErrorDialog)(const char* text, bool canContinue);
    const char* (*roomName)();  // the current room's name
    const char* (*objectName)(int32_t objectIndex);
    const char* (*eventName)(int32_t eventType, int32_t eventNumber);
    const char* (*timelineName)(int32_t timelineIndex);
    void (*storeExitCode)(int32_t code);
    void (*shutdown)();                 // the runner's shutdown before the process ends
    void (*exitProcess)(int32_t code);  // the process end (std::exit when it returns or is null)
    // While a debugger is connected, hands it the report in place of the
    // dialog and holds the game until it resumes; false (not connected)
    // leaves the report to the dialog.
    bool (*holdForDebugger)(const char* report);
};
// Installs the hooks (copied); null removes them. Main thread, at start-up.
void VM_SetRunnerHooks(const VMRunnerHooks* hooks);
// The installed hooks (members are null where none is installed).
const VMRunnerHooks& VM_RunnerHooks();

// Raises a runtime error. With errors suppressed only the pending flag is
// set; otherwise the message (cut at 1024 bytes) is reported, aborting, and on
// the main thread thrown as a ScriptException carrying a ZQVNLException.
void VM_RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A runtime error its caller goes on after: with errors suppressed only the
// pending flag is set; otherwise the message is shown and logged, without
// a throw and without ending the game.
void VM_RaiseErrorAndGoOn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds the report of a message and throws it (main thread, variable-name
// tables set up, noThrow clear) or shows it with Error_Show.
void VM_ReportError(const char* message, bool abort, bool noThrow);
// Shows and logs a report: the dialog (unless headless or hidden), the
// input clear, the last error text, "ERROR!!! :: ..." on the output console,
// and with abort the end of the game. Nothing once an error has aborted.
void Error_Show(const char* text, bool abort);
// Main thread, once a frame: applies what errors shown on other threads
// left for it (the error flag, the input clear and the game end).
void VM_ApplyPostedErrors();
// The error flags, the error context, what other threads posted and the
// unhandled-exception handler back at their start values: the run is over
// (the runner's shutdown), and an error that ended it must not keep the next
// run in the process from showing its own, nor its handler be called there.
void VM_ResetErrorState();
// Lays the text out for the error dialog and shows it; true when the game is
// to end.
bool Error_ShowDialog(const char* text, bool canContinue);
// Logs laid-out dialog text line by line: what an error dialog no one sees
// leaves behind.
void Error_LogDialogText(const char* text);
// Ends the process after a thrown value reached the top: the game's
// unhandled-exception handler decides the exit code, or the error is shown
// (as JSON on standard error with "-jsonErrors") and the code is 1. The
// runner is shut down first. Main thread.
[[noreturn]] void VM_FatalError(const RValue* thrown);
// The first half of VM_FatalError: the handler's call or the report, and the
// exit code stored through the runner's hook (and answered); the runner is
// neither shut down nor ended. Main thread.
int32_t VM_ReportFatalError(const RValue* thrown);
// Prints "Warning! - name(line) : message" with the innermost frame, or
// raises the message as an error while warnings are errors. Off the main
// thread it prints "Warning! - message" and never raises. Any thread.
void VM_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A copy of the last shown or logged report ("" before the first); any thread.
std::string VM_LastErrorText();
// Sets result (released first) to a copy of the last report (error_last).
void VM_GetLastErrorText(RValue* result);
// Makes a string value's text the last error text (error_last); other kinds
// change nothing.
void VM_SetLastErrorString(const RValue* text);

// The game's unhandled-exception handler (undefined at start); the object it
// holds is kept alive through the object container.
void VM_SetUnhandledExceptionHandler(const RValue* handler);
const RValue* VM_UnhandledExceptionHandler();
