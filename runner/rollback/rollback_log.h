// The rollback library's own diagnostic log, switched on from the
// environment, and its assertion report. Neither goes through the runner's
// consoles: the log writes to standard output or to "log-<pid>.log" in the
// current folder, an assertion shows a message box and ends the process.
#pragma once

#include <cstdint>

// What the library needs of the layers above it, installed at start-up
// (runner/app). A null entry falls back as its comment says.
struct RollbackHooks {
    // Shows a message box with a text and a title; null: standard error only.
    int32_t (*messageBox)(const char* text, const char* title);
};
RollbackHooks& Rollback_Hooks();

// True when the environment variable is set to a non-zero decimal number or
// to "true" in any case (its value read up to 1,023 bytes). Any thread.
bool Rollback_EnvFlag(const char* name);

// One log line (the format ends with its own line end) behind the time since
// the first enabled line, "<seconds>.<milliseconds> : ". Writes only when
// "ggpo_log" is set (read once a process); with "ggpo_log_file" also set,
// into "log-<pid>.log" in the current folder (retried at the next line when
// it cannot be opened; standard output meanwhile), flushed every line. The
// time is the runner's clock (Run_Now). Any thread.
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The assertion report: "Assertion: <expression> @ <file>:<line> (pid:<pid>)"
// logged with three blank lines after it, shown in a box titled "GGPO
// Assertion Failed" (standard error without the box hook), then the process
// ends with exit code 1.
[[noreturn]] void Rollback_Assert(const char* expression, const char* file, int32_t line);

// Checks a condition of the library; text is the expression the report names.
#define ROLLBACK_ASSERT(condition, text)                                   \
    do {                                                                   \
        if (!(condition)) Rollback_Assert((text), __FILE__, __LINE__);     \
    } while (0)

// Forgets the log's flags, start time and file (closing it), so that the
// next line reads the environment again. Tests only.
void Rollback_ResetLogForTests();
