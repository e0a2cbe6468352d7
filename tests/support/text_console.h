// Consoles for tests: one that keeps everything it is given, so a test can
// check what the runner printed, and one that writes to standard error.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "runner/vm/console.h"

struct TextConsole : tagIConsole {
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override {
        char line[8192];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    std::string text;
};

// A console that writes to standard error, where death tests read.
struct StderrConsole : tagIConsole {
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
};
