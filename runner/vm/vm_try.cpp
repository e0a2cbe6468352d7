// Try records of byte-code frames and the exception dispatch over them.
#include "runner/vm/vm_try.h"

#include "runner/core/gc.h"
#include "runner/core/memory_manager.h"
#include "runner/vm/vm_context.h"

namespace {

// Keeps a list of try records on each byte-code frame and, on an exception, finds the record that
// takes it. A hook saves the frame's argument, owner and instance state with its catch and finally
// offsets; the dispatch returns from frames without a usable record, restores that state and sets
// the pc to the handler. The catching context and its stack offset are left in two globals, from
// which the run obtains the stack pointer to resume with. They hold one catch at a time.
VMContext* g_catching = nullptr;
int32_t g_resumeOffset = 0;  // stack offset from the catching context's block end

bool IsInstructionStart(const VMContext* context, int32_t offset) {
    // Offset 12 looks at wordIndex[3], while 14 is refused as unaligned. The range test comes
    // first, so the table is not read outside the code.
    return offset >= 0 && offset < context->codeSize && offset % 4 == 0 && context->wordIndex[offset / 4] >= 0;
}

}  // namespace

bool VMTry_Hook(int32_t catchOffset, int32_t finallyOffset) {
    VMContext* context = g_VMState.current;
    if (!context || !context->frame) return false;
    // Checked here because the dispatch later indexes wordIndex with these offsets unchecked.
    if ((catchOffset != -1 && !IsInstructionStart(context, catchOffset)) ||
        (finallyOffset != -1 && !IsInstructionStart(context, finallyOffset))) {
        return false;
    }
    auto* record = static_cast<VMTryRecord*>(MemoryManager_Alloc(sizeof(VMTryRecord), __FILE__, __LINE__, true));
    if (!record) return false;
    VMFrame* frame = VMFrame_Check(context->frame);
    record->previous = static_cast<VMTryRecord*>(frame->tryRecord);
    record->catchOffset = catchOffset;
    record->finallyOffset = finallyOffset;
    // Without a recorded end of built-in arguments, the catch resumes at the frame record, that is
    // with no items on the frame's stack.
    uint8_t* resume = g_VMState.builtinArgumentsEnd ? g_VMState.builtinArgumentsEnd
                                                    : reinterpret_cast<uint8_t*>(frame);
    record->stackOffset = VMStack_OffsetFromEnd(context, resume);
    record->argumentCount = context->argumentCount;
    record->argumentsOffset = context->arguments ? VMStack_OffsetFromEnd(context, context->arguments) : -1;
    record->ownerDepth = OwnerStack_Depth();
    record->self = context->self;
    record->other = context->other;
    frame->tryRecord = record;
    return true;
}

void VMTry_Unhook() {
    VMContext* context = g_VMState.current;
    if (!context || !context->frame) return;
    VMFrame* frame = VMFrame_Check(context->frame);
    auto* record = static_cast<VMTryRecord*>(frame->tryRecord);
    if (!record) return;
    // Self and other go back to what they were at the hook, even if the block changed them. With
    // no record left the call does nothing.
    context->self = record->self;
    context->other = record->other;
    frame->tryRecord = record->previous;
    MemoryManager_Free(record);
}

bool VMTry_HasHandler(const VMFrame* frame) {
    for (auto* record = static_cast<const VMTryRecord*>(frame->tryRecord); record; record = record->previous) {
        if (record->catchOffset != -1 || record->finallyOffset != -1) return true;
    }
    return false;
}

void VMTry_FreeRecords(VMFrame* frame) {
    auto* record = static_cast<VMTryRecord*>(frame->tryRecord);
    while (record) {
        // The link is read before its record is freed.
        VMTryRecord* previous = record->previous;
        MemoryManager_Free(record);
        record = previous;
    }
    frame->tryRecord = nullptr;
}

bool VMTry_Dispatch() {
    for (VMContext* context = g_VMState.current; context; context = context->previous) {
        for (;;) {
            VMFrame* frame = VMFrame_Check(context->frame);
            if (!frame) break;
            auto* record = static_cast<VMTryRecord*>(frame->tryRecord);
            // A record whose handler has run (both offsets spent) is passed over.
            while (record && record->catchOffset == -1 && record->finallyOffset == -1) record = record->previous;
            if (record) {
                // With catch 40 and finally 80, the first throw resumes at 40 and spends it, a
                // second resumes at 80, and a third passes over this record.
                const int32_t offset = record->catchOffset != -1 ? record->catchOffset : record->finallyOffset;
                // A second throw inside the catch goes to the finally, or further out.
                if (record->catchOffset != -1) {
                    record->catchOffset = -1;
                } else {
                    record->finallyOffset = -1;
                }
                context->pc = offset;
                context->nextHandler = context->wordIndex[offset / 4];
                context->argumentCount = record->argumentCount;
                context->arguments = record->argumentsOffset < 0 ? nullptr
                                                                  : reinterpret_cast<RValue*>(VMStack_AtOffsetFromEnd(
                                                                        context, record->argumentsOffset));
                context->self = record->self;
                context->other = record->other;
                // Pops just the owner entries added since the hook.
                OwnerStack_Pop(OwnerStack_Depth() - record->ownerDepth);
                g_catching = context;
                g_resumeOffset = record->stackOffset;
                return true;
            }
            // The run's first frame is not returned from here; the search goes on in the enclosing
            // run.
            if (context->callDepth <= 0) break;
            // The return ignores its sp argument. It makes the caller's frame current, which the
            // next pass examines.
            VMFrame_Return(nullptr, context);
        }
    }
    return false;
}

VMContext* VMTry_CatchingContext() { return g_catching; }
void VMTry_ClearCatchingContext() { g_catching = nullptr; }

uint8_t* VMTry_ResumeStack(VMContext* context) {
    // The offset is applied to the block the context has now, so growth since the hook does no
    // harm.
    return VMStack_AtOffsetFromEnd(context, g_resumeOffset);
}
