// Running a code entry's byte code: the context of a run, the dispatch loop
// with its exception hooks, the machine-stack guard of nested runs, the
// message pump of the branches and the fatal byte-code error.
#include "runner/vm/vm_exec.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/core/log.h"
#include "runner/debug/debug_link.h"
#include "runner/core/main_thread.h"
#include "runner/core/memory_manager.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "runner/vm/source_lines.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_disassemble.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_try.h"
#include "runner/vm/vm_with_block.h"
#include "runner/vm/vnl_exception.h"

namespace {

bool g_nativeBuild = true;
bool g_disassembly = false;
VMInterpreterHooks g_hooks;

// The lowest address of the calling thread's machine stack, read once per thread.
thread_local uintptr_t t_stackLow = 0;

uintptr_t ThreadStackLow() {
    if (t_stackLow != 0) return t_stackLow;
    pthread_attr_t attr;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &address, &size);
        pthread_attr_destroy(&attr);
    }
    t_stackLow = reinterpret_cast<uintptr_t>(address);
    return t_stackLow;
}

// The machine stack is nearly spent: the process ends as an overflow would end it.
[[noreturn]] void StackOverflow(const char* name) {
    std::fputs("Stack Overflow detected!!! exiting...\n", stdout);
    std::fflush(stdout);
    g_pDebugConsole->Output("Stack Overflow detected!!! exiting...\n");
    const VMRunnerHooks& runner = VM_RunnerHooks();
    if (runner.headless && runner.headless()) {
        // Reported, not thrown: nothing may run on this stack any more.
        VM_RaiseErrorAndGoOn("Stack overflow detected - %s", name);
    } else {
        Log_Write(LogLevel::Error, "vm", "[Stack overflow...] %s", name);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

void CheckMachineStack(const VMContext* context) {
    const uintptr_t low = ThreadStackLow();
    if (low == 0) return;
    char here;
    const auto at = reinterpret_cast<uintptr_t>(&here);
    if (at < low || at - low < uintptr_t(VM_STACK_OVERFLOW_MARGIN)) {
        StackOverflow(context->name ? context->name : "<unknown>");
    }
}

// This run caught the pending exception: the stack goes back to where the
// try began and the value lies on it for the catch code.
uint8_t* ResumeAtCatch(VMContext* context) {
    uint8_t* const resume = VMTry_ResumeStack(context);
    // With blocks entered after the try are left with it.
    VMWith_FreeListsBelow(context, resume);
    uint8_t* sp = resume - 16;
    RValue caught{};
    RValue_CopyConstruct(&caught, Exception_PendingValue());
    std::memcpy(sp, &caught, 16);
    Exception_ClearPending();
    VMTry_ClearCatchingContext();
    g_VMState.arguments = context->arguments;
    g_VMState.argumentCount = context->argumentCount;
    return sp;
}

// The end of a loop: the argument count back, and the value on the stack
// top moved into the result when the run left one.
void FinishRun(VMContext* context, RValue* result, uint8_t* sp, int32_t savedCount) {
    g_VMState.argumentCount = savedCount;
    if (context->resultOnStack && result) {
        RValue_Free(result);
        std::memcpy(result, sp, 16);
    } else if (context->resultOnStack) {
        RValue value;
        std::memcpy(&value, sp, 16);
        RValue_Free(&value);
    }
}

// What a run changes of the runtime-wide state, put back on every exit.
struct RunScope {
    VMContext* context;
    VMContext* savedCurrent;
    RValue* savedArguments;
    int32_t savedCount;
    int64_t savedOwnerToken;
    ~RunScope() {
        // A run left by an exception still holds the frames of its calls.
        while (context->callDepth > 0 && context->frame) VMFrame_Return(nullptr, context);
        if (context->frame) VMTry_FreeRecords(context->frame);
        VMWith_FreeContextLists(context);
        for (int32_t i = 0; context->arguments && i < context->argumentCount; ++i) {
            RValue_Free(&context->arguments[i]);
        }
        g_VMState.current = savedCurrent;
        if (savedCurrent) savedCurrent->next = nullptr;
        g_VMState.arguments = savedArguments;
        g_VMState.argumentCount = savedCount;
        // Compiled code after the run writes arrays under its own token.
        Array_CurrentOwnerToken = savedOwnerToken;
        if (context->locals && !context->localsBorrowed) VM_ReleaseLocals(context->locals);
        context->locals = nullptr;
        VMStackPool_Free(context->stackBase);
        context->stackBase = nullptr;
    }
};

}  // namespace

bool VM_NativeBuild() { return g_nativeBuild; }
void VM_SetNativeBuild(bool native) { g_nativeBuild = native; }
bool VM_Disassembly() { return g_disassembly; }
void VM_SetDisassembly(bool on) { g_disassembly = on; }

void VM_SetInterpreterHooks(const VMInterpreterHooks* hooks) { g_hooks = hooks ? *hooks : VMInterpreterHooks{}; }
const VMInterpreterHooks& VM_Interpreter() { return g_hooks; }

void VM_CountBranch() {
    if ((++g_VMState.branchCount & 0xFFF) == 0 && g_hooks.pumpMessages && Thread_IsMain()) g_hooks.pumpMessages();
}
uint32_t VM_BranchCount() { return g_VMState.branchCount; }
void VM_ResetBranchCount() { g_VMState.branchCount = 0; }

void VM_Error(VMContext* context, const char* format, ...) {
    g_VMErrorState.pending = true;
    if (g_VMErrorState.suppressed) {
        if (context) {
            context->pc = context->codeSize;
            context->callDepth = 0;
        }
        return;
    }
    char message[VM_ERROR_MESSAGE_BYTES];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    VM_ReportError(message, true, true);
    const VMRunnerHooks& runner = VM_RunnerHooks();
    if (runner.storeExitCode) runner.storeExitCode(-1);
    if (runner.shutdown) {
        try {
            runner.shutdown();
        } catch (...) {
            // The process ends either way.
        }
    }
    std::fflush(stdout);
    if (runner.exitProcess) runner.exitProcess(-1);
    std::exit(255);
}

void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, ZQObjectBase* locals,
                    int32_t argc, RValue* args) {
    if (!code || !code->byteCode) return;
    if (g_hooks.byteCodeTrace && g_hooks.byteCodeTrace()) {
        g_pStartupConsole->Output("script = %s\n", code->name ? code->name : "");
    }
    if (g_disassembly) VM_DisassembleCode(code->name, code->byteCode, g_pDebugConsole);
    if (argc < 0 || !args) argc = 0;
    const int32_t n = code->argumentCount > argc ? code->argumentCount : argc;
    // The arguments end 16 bytes below the block's end; a block too small for
    // them, the base record and the headroom is a larger tracked one.
    const int64_t needed = int64_t(n) * 16 + 16 + int64_t(sizeof(VMFrame)) + 2 * VM_STACK_HEADROOM;
    VMContext context{};
    context.stackSize = VM_STACK_BLOCK_BYTES;
    if (needed > VM_STACK_BLOCK_BYTES) {
        context.stackSize = int32_t(needed + VM_STACK_GROW_BYTES);
        context.stackBase = static_cast<uint8_t*>(
            MemoryManager_Alloc(size_t(context.stackSize), __FILE__, __LINE__, true));
    } else {
        context.stackBase = VMStackPool_Alloc(false);
    }
    if (!context.stackBase) return;
    uint8_t* blockEnd = context.stackBase + context.stackSize;
    auto* arguments = reinterpret_cast<RValue*>(blockEnd - 16 - size_t(n) * 16);
    // Counted copies: the caller keeps its values, and byte code that
    // assigns an argument replaces only the run's copy.
    for (int32_t i = 0; i < argc; ++i) {
        RValue copy{};
        RValue_CopyConstruct(&copy, &args[i]);
        std::memcpy(&arguments[i], &copy, 16);
    }
    for (int32_t i = argc; i < n; ++i) {
        arguments[i].v64 = 0;
        arguments[i].flags = 0;
        arguments[i].kind = VALUE_UNDEFINED;
    }
    context.arguments = arguments;
    context.argumentCount = n;
    RunScope scope{&context, g_VMState.current, g_VMState.arguments, g_VMState.argumentCount,
                   Array_CurrentOwnerToken};
    g_VMState.arguments = arguments;
    g_VMState.argumentCount = n;
    Array_CurrentOwnerToken = int64_t(reinterpret_cast<uintptr_t>(self));
    auto* base = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(arguments) - sizeof(VMFrame));
    std::memset(base, 0, sizeof(VMFrame));
    base->tag = VM_FRAME_TAG;
    base->callerFrameOffset = -1;
    base->callerArgumentCount = n;
    base->calleeArgumentsEnd = 16;

    context.previous = g_VMState.current;
    if (g_VMState.current) g_VMState.current->next = &context;
    g_VMState.current = &context;

    const int32_t entry = VMBuffer_EntryHandler(code->byteCode, code->entryOffset, code->name);
    if (entry < 0) return;
    VMBuffer* buffer = code->byteCode;
    context.self = self;
    context.other = other;
    context.code = code;
    context.arguments = arguments;
    context.argumentCount = n;
    context.bytes = buffer->bytes;
    context.frame = base;
    context.buffer = buffer;
    context.name = code->name;
    context.lineTable = code->debugByteCode;
    context.source = code->text;
    context.pc = code->entryOffset;
    context.nextHandler = entry;
    context.codeSize = buffer->size;
    context.handlers = buffer->handlers;
    context.wordIndex = buffer->wordIndex;
    if (locals) {
        context.locals = locals;
        context.localsBorrowed = 1;
    } else {
        context.locals = code->localsCount > 0 ? Locals_Create(code->localsCount) : nullptr;
        context.localsBorrowed = 0;
    }
    if (g_hooks.debuggerPresent && g_hooks.debuggerPresent()) {
        VM_RunLoopDebug(&context, result, true);
    } else {
        VM_RunLoop(&context, result);
    }
}

namespace {

// The source line of the instruction at offset in the running code, or -1.
int32_t LineAt(const VMContext* context, int32_t offset) {
    return DebugInfo_LineNumber(DebugInfo_FindEntry(context->lineTable, offset), context->source, nullptr);
}

// A step starts from the line and depth of the instruction it first sees.
void StepBaseline(DebugStepState& step, const VMContext* context, int32_t offset) {
    if (step.line < 0) step.line = LineAt(context, offset);
    if (step.depth < 0) step.depth = context->callDepth;
}

// True when the step stops before the instruction at offset.
bool StepStops(DebugStepState& step, const VMContext* context, int32_t offset) {
    if (step.line < 0 || step.depth < 0) {
        StepBaseline(step, context, offset);
        return false;
    }
    if (step.mode == DEBUG_STEP_OUT) return context->callDepth < step.depth;
    const int32_t line = LineAt(context, offset);
    if (line < 0) return false;
    if (step.mode == DEBUG_STEP_OVER) {
        return context->callDepth < step.depth || (context->callDepth == step.depth && line != step.line);
    }
    return line != step.line || context->callDepth != step.depth;
}

// The step's stop: the debugger holds the game until it resumes or steps
// again, a new step starting from this instruction.
void StepPause(DebugLinkState& link, const VMContext* context, int32_t offset) {
    link.step = DebugStepState{};
    if (g_hooks.pausedLoop) g_hooks.pausedLoop();
    if (link.step.mode != DEBUG_STEP_NONE) StepBaseline(link.step, context, offset);
}

// Every VM_DEBUG_SERVICE_INSTRUCTIONS instructions the debugger is serviced
// once its last service is long enough ago.
void ServiceDebugger(const DebugLinkState& link) {
    if (++Debug_InstructionCount() % VM_DEBUG_SERVICE_INSTRUCTIONS != 0) return;
    if (!g_hooks.debuggerActive || !g_hooks.debuggerActive() || !g_hooks.now || !g_hooks.serviceDebugger) return;
    if (g_hooks.now() - link.lastServiceTime > VM_DEBUG_SERVICE_MICROSECONDS) g_hooks.serviceDebugger();
}


// The dispatch loop. The debugger form dispatches by opcode through the
// handler table (a patched breakpoint word breaks there), republishes the
// context after each handler, services the debugger and stops steps.
template <bool Debugger>
void Loop(VMContext* context, RValue* result) {
    CheckMachineStack(context);
    uint8_t* sp = reinterpret_cast<uint8_t*>(context->frame);
    const int32_t savedCount = g_VMState.argumentCount;
    [[maybe_unused]] DebugLinkState& link = Debug_Link();
    for (;;) {
        try {
            for (;;) {
                while (context->pc < context->codeSize) {
                    if (sp - context->stackBase < VM_STACK_HEADROOM) sp = VMStack_Grow(sp, context, VM_STACK_GROW_BYTES);
                    const int32_t start = context->pc;
                    context->instructionStart = start;
                    const uint8_t* at = context->bytes + start;
                    uint32_t word;
                    if constexpr (Debugger) {
                        if (link.step.mode != DEBUG_STEP_NONE && StepStops(link.step, context, start)) {
                            StepPause(link, context, start);
                        }
                        std::memcpy(&word, at, 4);
                        if (link.breakRequest) {
                            // The break runs as a breakpoint word standing here.
                            link.breakRequest = false;
                            word = VM_BREAK_REQUEST_WORD;
                            context->pc = start + 4;
                        } else {
                            context->pc = start + VM_InstructionLength(word);
                        }
                        sp = VM_HandlerTable[VM_Slot(word)](word, sp, at + 4, context);
                        g_VMState.current = context;
                        ServiceDebugger(link);
                    } else {
                        std::memcpy(&word, at, 4);
                        context->pc = start + VM_InstructionLength(word);
                        const VMHandler handler = context->handlers[context->nextHandler++];
                        sp = handler(word, sp, at + 4, context);
                    }
                    if (Exception_IsPending()) {
                        if (VMTry_CatchingContext() != context) return;
                        sp = ResumeAtCatch(context);
                    }
                }
                if (context->callDepth <= 0) break;
                // The end of a callee's code returns the real 0.
                uint8_t* end = VMFrame_Return(sp, context);
                RValue zero{};
                RValue_InitReal(&zero, 0.0);
                sp = end - 16;
                std::memcpy(sp, &zero, 16);
            }
            break;
        } catch (const ScriptException& thrown) {
            if (!VMFrame_HasCatchHandler()) throw;
            // The value is copied before the native exception goes.
            RValue value{};
            RValue_CopyConstruct(&value, thrown.Value());
            Exception_ThrowValue(&value);
            RValue_Free(&value);
            if (!Exception_IsPending() || VMTry_CatchingContext() != context) return;
            sp = ResumeAtCatch(context);
        }
    }
    FinishRun(context, result, sp, savedCount);
}

}  // namespace

void VM_RunLoop(VMContext* context, RValue* result) { Loop<false>(context, result); }

void VM_RunLoopDebug(VMContext* context, RValue* result, bool release) {
    Loop<true>(context, result);
    if (release && context->locals && !context->localsBorrowed) {
        VM_ReleaseLocals(context->locals);
        context->locals = nullptr;
    }
}
