// The native-library contract: open a shared library, find a symbol in it,
// release it, and say why the last call failed, as one table that the active
// backend fills. The runner talks to this table only; the POSIX backend
// (platform/dl/posix, over dlopen) is the real one, the null backend opens
// nothing, and tests install a table of their own (a fake symbol table).
//
// A backend must provide every entry of DlCalls:
//   open       the library at a path (or a bare name the system searches),
//              every symbol bound at once and none made visible to other
//              libraries; null on failure;
//   symbol     the address of an exported name in an open library, or null;
//   close      releases a library that open returned;
//   lastError  why the last open or symbol call failed ("" when nothing
//              says), valid until the next call.
// Main thread.
#pragma once

struct DlCalls {
    void* (*open)(const char* path);
    void* (*symbol)(void* library, const char* name);
    void (*close)(void* library);
    const char* (*lastError)();
};

// The active table; the null backend's until one is installed.
const DlCalls& PlatformDl_Calls();
// True once a table has been installed.
bool PlatformDl_IsInstalled();
// Makes the table the active one (a copy is kept; null: back to the null
// backend). Main thread, while no library is open.
void PlatformDl_Install(const DlCalls* calls);
