// The run consoles, their output routing (debugger link, output callback,
// debug-string channel, per-kind log file, standard output) and the
// error-stream console.
#include "runner/vm/console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/debug/debug_link.h"

namespace {

// The consoles live for the whole process and are set up before any code
// runs, so that logging works from the first line of start-up.
constinit TConsole g_outputConsole{CONSOLE_KIND_OUTPUT};
constinit TConsole g_debugConsole{CONSOLE_KIND_DEBUG};
constinit DummyConsole g_startupSilentConsole;
constinit TConsole g_startupPrintingConsole{CONSOLE_KIND_DEBUG};

constexpr size_t kLineBytes = 4096;
constexpr size_t kFileNameBytes = 4096;
constexpr size_t kErrScratchBytes = 16384;

// File names are set during start-up, before other threads log; the on-flags
// are what the output path reads.
char g_outputFileName[kFileNameBytes];
char g_debugFileName[kFileNameBytes];
std::atomic<bool> g_outputFileOn{false};
std::atomic<bool> g_debugFileOn{false};
std::atomic<bool> g_outputDebugString{false};
std::atomic<ConsoleTextHook> g_outputCallback{nullptr};
std::atomic<ConsoleTextHook> g_debuggerLink{nullptr};
std::atomic<ConsoleTextHook> g_stdoutSink{nullptr};

void WriteStdout(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void SendDebugString(const char* text) {
    size_t length = std::strlen(text);
    // The log sink ends every line itself.
    if (length > 0 && text[length - 1] == '\n') --length;
    if (length == 0) return;
    Log_Write(LogLevel::Debug, "console", "%.*s", int(length), text);
}

void AppendToFile(const char* fileName, const char* text) {
    // Opened and closed per line so that a crash loses nothing already written.
    FILE* file = std::fopen(fileName, "a+");
    if (!file) return;
    std::fprintf(file, "%s", text);
    std::fclose(file);
}

// Copies text with every CR LF and LF CR pair turned into one LF.
void FoldLineBreaks(const char* text, char* out) {
    size_t o = 0;
    for (size_t i = 0; text[i] != '\0';) {
        char c = text[i];
        char next = text[i + 1];
        if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) {
            out[o++] = '\n';
            i += 2;
        } else {
            out[o++] = c;
            ++i;
        }
    }
    out[o] = '\0';
}

void EmitLine(uint8_t kind, const char* text) {
    if (ConsoleTextHook link = g_debuggerLink.load()) link(text);
    if (Debug_ConsoleCaptureOn()) Debug_CaptureConsoleLine(text);
    if (ConsoleTextHook callback = g_outputCallback.load()) callback(text);
    if (g_outputDebugString.load()) SendDebugString(text);
    if (kind == CONSOLE_KIND_OUTPUT && g_outputFileOn.load()) AppendToFile(g_outputFileName, text);
    if (kind == CONSOLE_KIND_DEBUG && g_debugFileOn.load()) AppendToFile(g_debugFileName, text);

    char plain[kLineBytes];
    FoldLineBreaks(text, plain);
    ConsoleTextHook sink = g_stdoutSink.load();
    (sink ? sink : WriteStdout)(plain);
}

void CoreOutputHook(const char* text) { g_pOutputConsole->Output("%s", text); }
void CoreDebugHook(const char* text) { g_pDebugConsole->Output("%s", text); }

bool StoreFileName(char* destination, const char* fileName) {
    size_t length = std::strlen(fileName);
    if (length >= kFileNameBytes) return false;
    std::memcpy(destination, fileName, length + 1);
    return true;
}

}  // namespace

tagIConsole* g_pOutputConsole = &g_outputConsole;
tagIConsole* g_pDebugConsole = &g_debugConsole;
tagIConsole* g_pStartupConsole = &g_startupSilentConsole;

void TConsole::Output(const char* format, ...) {
    if (!format) {
        std::fflush(stdout);
        return;
    }
    char text[kLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    EmitLine(kind, text);
}

TErrStreamConsole::TErrStreamConsole() {
    text_ = static_cast<char*>(MemoryManager_Alloc(capacity_, __FILE__, __LINE__, false));
    if (text_) text_[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager_Free(text_); }

void TErrStreamConsole::Output(const char* format, ...) {
    if (!format || !text_) return;
    char scratch[kErrScratchBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    uint32_t added = uint32_t(std::strlen(scratch));
    if (length_ + added + 2 >= capacity_) {
        uint32_t grown = capacity_ + added + 1024;
        auto* fresh = static_cast<char*>(MemoryManager_Realloc(text_, grown, __FILE__, __LINE__, false));
        // Out of memory keeps what was collected and drops this text.
        if (!fresh) return;
        text_ = fresh;
        capacity_ = grown;
    }
    std::memcpy(text_ + length_, scratch, size_t(added) + 1);
    length_ += added;
}

void Console_Init() { Core_SetPrintHooks(&CoreOutputHook, &CoreDebugHook); }

bool Console_SetOutputFile(const char* fileName) {
    if (!fileName) {
        g_outputFileOn.store(false);
        return true;
    }
    if (!StoreFileName(g_outputFileName, fileName)) return false;
    g_outputFileOn.store(true);
    return true;
}

bool Console_SetDebugOutputFile(const char* fileName) {
    if (!fileName) {
        g_debugFileOn.store(false);
        g_pStartupConsole = &g_startupSilentConsole;
        return true;
    }
    if (!StoreFileName(g_debugFileName, fileName)) return false;
    g_debugFileOn.store(true);
    g_pStartupConsole = &g_startupPrintingConsole;
    return true;
}

void Console_SetOutputDebugString(bool on) { g_outputDebugString.store(on); }

bool Console_GetOutputDebugString() { return g_outputDebugString.load(); }

void Console_SetOutputCallback(ConsoleTextHook callback) { g_outputCallback.store(callback); }
ConsoleTextHook Console_OutputCallback() { return g_outputCallback.load(); }

void Console_SetDebuggerLink(ConsoleTextHook sender) { g_debuggerLink.store(sender); }

ConsoleTextHook Console_SetStdoutSink(ConsoleTextHook sink) { return g_stdoutSink.exchange(sink); }
