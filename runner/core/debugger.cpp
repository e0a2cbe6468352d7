// Whether a debugger traces the process, read from /proc/self/status.
#include "runner/core/debugger.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

// Looks for the TracerPid line in /proc/self/status, where a nonzero process id means a tracer; an
// unreadable file or a missing line counts as no debugger.
bool Debugger_IsAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    return false;
}

bool Debugger_BreakIfAttached() {
    if (!Debugger_IsAttached()) return false;
    std::raise(SIGTRAP);
    return true;
}
