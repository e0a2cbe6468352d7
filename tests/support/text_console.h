// A console for tests that keeps everything it is given, so a test can
// check what the runner printed.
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
