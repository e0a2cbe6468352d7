// The crash handler and its report file. Inside the handler only
// async-signal-safe calls are made (write, open, mkdir, read, _exit): the
// text is put together in fixed static buffers by hand, without printf,
// allocation or locks, and nothing is raised as a script error, since
// throwing out of a signal handler would abandon the process mid-crash.
#include "runner/app/crash_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "runner/app/command_line_options.h"
#include "runner/app/save_area.h"
#include "runner/vm/script_frame.h"
#include "runner/vm/vm_call.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS};
constexpr size_t kAltStackBytes = 64 * 1024;
constexpr size_t kPathBytes = 4096;

alignas(16) char g_altStack[kAltStackBytes];
char g_folder[kPathBytes];
std::atomic_flag g_handling = ATOMIC_FLAG_INIT;

// A text put together without allocation; what does not fit is dropped.
template <size_t N>
struct FixedText {
    char text[N];
    size_t length = 0;

    void Add(const char* s) {
        while (s && *s && length + 1 < N) text[length++] = *s++;
        text[length] = '\0';
    }
    void AddChar(char c) {
        const char s[2] = {c, '\0'};
        Add(s);
    }
    // Lower-case hex with at least minDigits digits.
    void AddHex(uint64_t value, int minDigits) {
        char digits[17];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value != 0 || n < minDigits);
        while (n > 0) AddChar(digits[--n]);
    }
    void AddUnsigned(uint64_t value) {
        char digits[21];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) AddChar(digits[--n]);
    }
};

FixedText<16384> g_report;

// False with errno set when the text could not be written whole.
bool WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = EIO;
            return false;
        }
        text += written;
        length -= size_t(written);
    }
    return true;
}

void Print(const char* text) { WriteAll(STDOUT_FILENO, text, std::strlen(text)); }

void AddStackLine(const char* text) {
    g_report.Add(text);
    g_report.AddChar('\n');
}

// A random (version 4) UUID as text; from the clock and process id when the
// system's random source cannot be read.
void MakeUuid(FixedText<40>* out) {
    uint8_t bytes[16] = {};
    ssize_t got = -1;
    const int random = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (random >= 0) {
        got = ::read(random, bytes, sizeof bytes);
        ::close(random);
    }
    if (got != ssize_t(sizeof bytes)) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const uint64_t a = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
        const uint64_t b = uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^ a;
        std::memcpy(bytes, &a, 8);
        std::memcpy(bytes + 8, &b, 8);
    }
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out->AddChar('-');
        out->AddHex(bytes[i], 2);
    }
}

void CopyFolder(const char* folder) {
    size_t length = folder ? std::strlen(folder) : 0;
    if (length >= kPathBytes) length = 0;  // a folder that does not fit is not used
    std::memcpy(g_folder, folder ? folder : "", length);
    g_folder[length] = '\0';
}

}  // namespace

void Platform_InstallCrashHandler() {
    CrashReport_UpdateFolder();

    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = Platform_UnhandledExceptionFilter;
    // A crash inside the handler ends the process the default way.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kCrashSignals) sigaddset(&action.sa_mask, signalNumber);
    for (int signalNumber : kCrashSignals) ::sigaction(signalNumber, &action, nullptr);
}

void CrashReport_UpdateFolder() {
    const char* given = g_CommandLineOptions.crashDumpFolder;
    CopyFolder(given && *given ? given : Platform_GetSaveDirectory());
}

void Platform_UnhandledExceptionFilter(int signalNumber, siginfo_t* info, void* context) {
    // A second crash (another thread) waits for the first report to end the
    // process.
    if (g_handling.test_and_set()) {
        for (;;) ::pause();
    }
    g_report.length = 0;
    g_report.Add("\nException detected during headless!\nVNL stack frame is!\n");
    ScriptFrame_WriteChain(AddStackLine);
    if (const char* function = VM_CurrentFunctionName()) {
        g_report.Add("Failing function is\n");
        AddStackLine(function);
    }
    g_report.Add("Exception happened code=");
    g_report.AddHex(uint32_t(signalNumber), 8);
    g_report.Add(" address=0x");
    g_report.AddHex(uint64_t(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)), 1);
    g_report.Add(" (");
    const char* name = sigabbrev_np(signalNumber);
    g_report.Add(name ? name : "signal");
    g_report.Add(")\n");
    WriteAll(STDOUT_FILENO, g_report.text, g_report.length);
    CreateMiniDump(g_report.text, g_report.length);
    ::_exit(1);
}

bool CreateMiniDump(const char* report, size_t length) {
    FixedText<40> uuid;
    MakeUuid(&uuid);
    Print("CreateMiniDump called...\n");
    Print("minidump - ");
    Print(uuid.text);
    Print("\n");
    if (g_folder[0] == '\0') {
        Print("No folder is known for the crash report\n");
        return false;
    }
    FixedText<kPathBytes + 48> path;
    path.Add(g_folder);
    const char last = g_folder[std::strlen(g_folder) - 1];
    if (last != '/' && last != '\\') path.AddChar('/');
    path.Add(uuid.text);
    path.Add(".txt");

    ::mkdir(g_folder, 0777);
    const int file = ::open(path.text, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
        FixedText<kPathBytes + 96> line;
        line.Add("CreateFile ");
        line.Add(path.text);
        line.Add(" failed. Error: ");
        line.AddUnsigned(uint32_t(errno));
        line.Add(" \n");
        Print(line.text);
        return false;
    }
    const bool written = WriteAll(file, report, length);
    const int error = written ? 0 : errno;
    ::close(file);
    if (written) {
        Print("Minidump created.\n");
    } else {
        FixedText<96> line;
        line.Add("MiniDumpWriteDump failed. Error: ");
        line.AddUnsigned(uint32_t(error));
        line.Add(" \n");
        Print(line.text);
    }
    Print("Minidump filepath is ");
    Print(path.text);
    Print(".\n");
    return written;
}
