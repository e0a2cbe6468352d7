// The argument list of the innermost script run by id, read and written by
// the argument built-in variables (argument, argument0 ..., argument_count),
// and the relative flag read by argument_relative. Main thread only.
#pragma once

#include <cstdint>

struct RValue;

struct CurrentArgumentList {
    RValue** values = nullptr;  // count pointers, owned by the caller of the script
    int32_t count = 0;
};
extern CurrentArgumentList g_CurrentArguments;
// Set while event code runs with the relative flag; event execution clears it.
extern bool g_ArgumentRelative;

// Makes a list the current one for a scope and restores the previous one on
// every exit.
class ArgumentListScope {
public:
    ArgumentListScope(RValue** values, int32_t count) : saved_(g_CurrentArguments) {
        g_CurrentArguments = CurrentArgumentList{values, count};
    }
    ~ArgumentListScope() { g_CurrentArguments = saved_; }
    ArgumentListScope(const ArgumentListScope&) = delete;
    ArgumentListScope& operator=(const ArgumentListScope&) = delete;

private:
    CurrentArgumentList saved_;
};
