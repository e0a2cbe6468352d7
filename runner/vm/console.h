// The consoles every log line of the runner goes through: the output console
// (runtime messages), the debug console (diagnostics), the start-up console
// (start-up progress, silent unless a debug output file is set) and the
// in-memory error-stream console that error reports are assembled in.
#pragma once

#include <cstdint>

// The logging interface. Output takes printf-style text.
struct tagIConsole {
    virtual ~tagIConsole() = default;
    // Every console is always ready.
    virtual bool Ready() { return true; }
    // Outputs one formatted text; a null format writes nothing.
    __attribute__((format(printf, 2, 3))) virtual void Output(const char* format, ...) = 0;
};

// Console kinds; the kind selects the log file a TConsole appends to.
constexpr uint8_t CONSOLE_KIND_OUTPUT = 0;
constexpr uint8_t CONSOLE_KIND_DEBUG = 1;

// A console that prints: each text (at most 4095 characters) goes to the
// debugger link, the debugger's console capture while it is on, the output
// callback, the debug-string channel, the log file
// of its kind and standard output. Callable from any thread.
struct TConsole : tagIConsole {
    explicit constexpr TConsole(uint8_t consoleKind) : kind(consoleKind) {}
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override;

    uint8_t kind;
};

// A console that drops everything.
struct DummyConsole : tagIConsole {
    constexpr DummyConsole() = default;
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override {}
};

// A console that collects its texts in one growing tracked buffer (first
// capacity 102400 bytes) instead of printing them. Main thread only.
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    // Appends the formatted text (at most 16383 characters per call).
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override;
    // The text collected so far (never null).
    const char* Text() const { return text_ ? text_ : ""; }

private:
    uint32_t capacity_ = 102400;
    uint32_t length_ = 0;
    char* text_ = nullptr;
};

// The three run consoles. Code reaches them only through these pointers, so
// that a console can be replaced (tests capture lines this way).
extern tagIConsole* g_pOutputConsole;
extern tagIConsole* g_pDebugConsole;
extern tagIConsole* g_pStartupConsole;

// Receives one console text as it is handed over.
using ConsoleTextHook = void (*)(const char* text);

// Routes the core's Core_OutputPrintf and Core_DebugPrintf to the output and
// debug consoles. Called once at early start-up.
void Console_Init();

// Appends every output-console line to this file ("-output"); null turns the
// file off. False (and no change) when the name does not fit 4095 bytes.
bool Console_SetOutputFile(const char* fileName);
// Appends every debug-console line to this file and makes the start-up
// console print like the debug console ("-debugoutput"); null turns both off.
bool Console_SetDebugOutputFile(const char* fileName);
// Sends every line to the debug-string channel as well ("-outputdebugstring",
// debug_event "OutputDebugOn"/"OutputDebugOff"). Without a system debugger
// channel on this platform the lines go to the log sink (runner/core/log.h)
// at debug level, area "console".
void Console_SetOutputDebugString(bool on);
bool Console_GetOutputDebugString();
// Installs the output callback that receives every line (the debug overlay's
// log window); null removes it.
void Console_SetOutputCallback(ConsoleTextHook callback);
// The installed output callback, or null.
ConsoleTextHook Console_OutputCallback();
// Installs the sender of the remote-debugger link; a non-null sender means
// the link is connected and receives every line.
void Console_SetDebuggerLink(ConsoleTextHook sender);
// Replaces the standard-output writer (tests capture output this way); null
// restores the default. Returns the previous writer (null for the default).
ConsoleTextHook Console_SetStdoutSink(ConsoleTextHook sink);
