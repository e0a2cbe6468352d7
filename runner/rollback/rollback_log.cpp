// The rollback log and assertion report: the log's flags, start time and file
// are read and opened once a process, under one lock.
#include "runner/rollback/rollback_log.h"

#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/run_clock.h"

namespace {

constexpr size_t kEnvValueBytes = 1024;
constexpr size_t kFileNameBytes = 128;
constexpr size_t kAssertBytes = 1024;
constexpr const char* kAssertTitle = "GGPO Assertion Failed";

RollbackHooks g_hooks{};

struct LogState {
    std::mutex lock;
    bool flagRead = false;
    bool enabled = false;
    bool started = false;  // the file flag and the start time are read
    bool toFile = false;
    int64_t startMilliseconds = 0;
    FILE* file = nullptr;
};

LogState& State() {
    static LogState state;
    return state;
}

int64_t NowMilliseconds() { return Run_Now() / 1000; }

}  // namespace

RollbackHooks& Rollback_Hooks() { return g_hooks; }

bool Rollback_EnvFlag(const char* name) {
    char* value = Platform_GetEnvUtf8(name);
    if (value == nullptr) return false;
    char text[kEnvValueBytes];
    std::snprintf(text, sizeof text, "%s", value);
    MemoryManager_Free(value);
    return std::strtol(text, nullptr, 10) != 0 || strcasecmp(text, "true") == 0;
}

void Rollback_Log(const char* format, ...) {
    LogState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.flagRead) {
        state.enabled = Rollback_EnvFlag("ggpo_log");
        state.flagRead = true;
    }
    if (!state.enabled) return;
    if (!state.started) {
        state.toFile = Rollback_EnvFlag("ggpo_log_file");
        state.startMilliseconds = NowMilliseconds();
        state.started = true;
    }
    if (state.toFile && state.file == nullptr) {
        char name[kFileNameBytes];
        std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
        state.file = std::fopen(name, "w");
    }
    // Elapsed milliseconds as a 32-bit count, as the prefix has always shown.
    const int32_t elapsed = static_cast<int32_t>(NowMilliseconds() - state.startMilliseconds);
    FILE* out = state.file != nullptr ? state.file : stdout;
    std::fprintf(out, "%d.%03d : ", elapsed / 1000, elapsed % 1000);
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
}

void Rollback_Assert(const char* expression, const char* file, int32_t line) {
    char text[kAssertBytes];
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression ? expression : "",
                  file ? file : "", static_cast<int>(line), static_cast<int>(getpid()));
    Rollback_Log("%s\n\n\n\n", text);
    if (g_hooks.messageBox != nullptr) {
        g_hooks.messageBox(text, kAssertTitle);
    } else {
        std::fprintf(stderr, "%s: %s\n", kAssertTitle, text);
    }
    // A failed assertion is a failure to whatever ran the game: a non-zero
    // code, after every stream is flushed. No exit handlers run: the game's
    // state is broken, and its teardown could fault.
    std::fflush(nullptr);
    std::_Exit(1);
}

void Rollback_ResetLogForTests() {
    LogState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.file != nullptr) std::fclose(state.file);
    state.file = nullptr;
    state.flagRead = false;
    state.enabled = false;
    state.started = false;
    state.toFile = false;
    state.startMilliseconds = 0;
}
