// Running byte code: the native-build flag that decides whether code entries
// get byte code at all, running a code entry, the dispatch loop, the fatal
// byte-code error and the interpreter's hooks into the runner. Main thread.
#pragma once

#include <cstdint>

struct CCode;
struct CInstance;
struct RValue;
struct VMContext;
struct ZQObjectBase;

// The native-build flag: set, every code entry is bound to its native
// function and no byte code is kept or run. Set at start-up; nothing in the
// runner clears it. A test may clear it before loading a data file, so that
// the data's byte code is prepared and run.
bool VM_NativeBuild();
void VM_SetNativeBuild(bool native);
// The disassembly switch: while on, VM_ExecuteCode writes a code entry's
// disassembly to the debug console before running it. Off; nothing in the
// runner turns it on.
bool VM_Disassembly();
void VM_SetDisassembly(bool on);

// Runs the entry's byte code with self and other; the value left on the
// stack, if any, is moved into result (when not null). locals, when given, is
// borrowed for the run; argc values at args are the arguments (copied).
void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, ZQObjectBase* locals,
                    int32_t argc, RValue* args);
// The dispatch loop over the context's prepared buffer.
void VM_RunLoop(VMContext* context, RValue* result);
// The loop used while a debugger link object exists: dispatch by opcode
// (so that patched breakpoint words break), the context republished after
// every handler, the debugger serviced every VM_DEBUG_SERVICE_INSTRUCTIONS
// instructions once VM_DEBUG_SERVICE_MICROSECONDS have passed since its last
// service, and steps stopped by line or call depth. With release clear a
// Locals object the run made is left to the caller.
void VM_RunLoopDebug(VMContext* context, RValue* result, bool release);
constexpr int64_t VM_DEBUG_SERVICE_INSTRUCTIONS = 20000;
constexpr int64_t VM_DEBUG_SERVICE_MICROSECONDS = 500000;
// The word the debugger loop runs in place of an instruction when a break
// is requested.
constexpr uint32_t VM_BREAK_REQUEST_WORD = 0xFF0F0000u;

// A fatal byte-code error: sets the pending-error flag; while errors are
// suppressed it ends the current run (context may be null); otherwise it
// reports the message (cut at 1024 bytes) and ends the process with status 255.
void VM_Error(VMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// What the interpreter needs of the runner: the "-trace" switch, the
// window message pump and the debugger link. Any member may be null (no
// trace, no pump, no debugger).
struct VMInterpreterHooks {
    bool (*byteCodeTrace)();
    void (*pumpMessages)();
    // A debugger link object exists: runs go through VM_RunLoopDebug.
    bool (*debuggerPresent)();
    // A debugger is connected to the link.
    bool (*debuggerActive)();
    // The clock of the link's service times, in microseconds.
    int64_t (*now)();
    // Services the debugger (its packets, the paused state).
    void (*serviceDebugger)();
    // Runs the debugger's paused loop until the debugger resumes or steps.
    void (*pausedLoop)();
};
// Installs the hooks (copied; null removes them). Main thread, at start-up.
void VM_SetInterpreterHooks(const VMInterpreterHooks* hooks);
const VMInterpreterHooks& VM_Interpreter();

// Counts one branch; every 4096th pumps the window messages (main thread only).
void VM_CountBranch();
// Branches since start (every 4096th pumps window messages on the main thread).
uint32_t VM_BranchCount();
void VM_ResetBranchCount();

// How deep the machine stack of the thread may go before a nested run is
// taken as a stack overflow: the bytes that must stay free (256 KiB).
constexpr int64_t VM_STACK_OVERFLOW_MARGIN = 256 * 1024;
