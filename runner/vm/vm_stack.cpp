// The interpreter's value stack: blocks from the pool, growth, and the frame
// records of byte-code calls and returns.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/vm/bytecode.h"
#include "runner/debug/profiler.h"
#include "runner/vm/code.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_context.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_try.h"
#include "runner/vm/vm_with_block.h"

// Manages the memory under the interpreter's downward-growing value stack and moves a context
// between caller and callee. A block that runs short is replaced by a larger one with its contents
// at the upper end, so saved positions are kept as offsets from the block end while live pointers
// are shifted. A call lays out the arguments and, below them, a frame record of the caller's
// state, then points the context at the callee; the return restores the caller from that record.
// Raw pointers into the stack must be taken after a reserve, since it may move the block.
VMState g_VMState;

uint8_t* VMStackPool_Alloc(bool clear) {
    auto* block = static_cast<uint8_t*>(MemoryManager_AllocStackCell());
    // Before the memory manager's pools are on, a plain tracked block serves.
    if (!block) return static_cast<uint8_t*>(MemoryManager_Alloc(VM_STACK_BLOCK_BYTES, __FILE__, __LINE__, clear));
    // Both paths honour clear: the memset does it for a pool cell, the allocator for the fallback
    // block.
    if (clear) std::memset(block, 0, VM_STACK_BLOCK_BYTES);
    return block;
}

void VMStackPool_Free(uint8_t* block) {
    if (!block) return;
    // Blocks come from the pool, the fallback or GrowBy, so the pool is asked first and a block it
    // does not take back goes to the general allocator.
    if (!MemoryManager_TryFreeStackCell(block)) MemoryManager_Free(block);
}

namespace {

// Moves the stack into a block extra bytes larger, contents at its upper end.
uint8_t* GrowBy(uint8_t* sp, VMContext* context, int32_t extra) {
    // Added in 64 bits so that a size above INT32_MAX is seen instead of wrapping. On this failure
    // and the next the old block stays in use and sp comes back unchanged.
    const int64_t newSize = int64_t(context->stackSize) + extra;
    if (newSize > INT32_MAX) {
        VM_Error(context, "Stack Overflow detected!!! exiting...");
        return sp;
    }
    auto* grown = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(newSize), __FILE__, __LINE__, true));
    if (!grown) {
        VM_Error(context, "Out of memory growing the byte-code stack");
        return sp;
    }
    std::memcpy(grown + extra, context->stackBase, size_t(context->stackSize));
    // With stackSize 1000 and extra 200 the old bytes start at grown + 200, and an item 40 bytes
    // below the old end is again 40 bytes below the new end. One distance therefore corrects all
    // pointers into the block.
    const ptrdiff_t distance = (grown + extra) - context->stackBase;
    auto moved = [distance](auto* p) { return p ? reinterpret_cast<decltype(p)>(reinterpret_cast<uint8_t*>(p) + distance) : p; };
    context->frame = moved(context->frame);
    // This comparison has to come before context->arguments is moved. The global pointer is
    // shifted only if it refers to this context's arguments, not to those of another run.
    if (g_VMState.arguments == context->arguments) g_VMState.arguments = moved(g_VMState.arguments);
    context->arguments = moved(context->arguments);
    VMStackPool_Free(context->stackBase);
    context->stackBase = grown;
    context->stackSize = int32_t(newSize);
    return sp + distance;
}

}  // namespace

uint8_t* VMStack_Grow(uint8_t* sp, VMContext* context, int32_t extra) {
    // Grows at most once, and only when less than the headroom is left below sp; VMStack_Reserve
    // is the one that repeats until a given size fits.
    if (sp - context->stackBase >= VM_STACK_HEADROOM) return sp;
    return GrowBy(sp, context, extra);
}

uint8_t* VMStack_Reserve(uint8_t* sp, VMContext* context, int64_t bytes, bool* ok) {
    *ok = true;
    while (sp - context->stackBase < bytes + VM_STACK_HEADROOM) {
        uint8_t* grown = GrowBy(sp, context, VM_STACK_GROW_BYTES);
        // The new block is allocated while the old one still exists, so a successful growth
        // changes sp and an unchanged sp can stand for failure.
        if (grown == sp) {
            *ok = false;
            return sp;
        }
        sp = grown;
    }
    return sp;
}

VMFrame* VMFrame_Check(VMFrame* frame) {
    // Null passes through, which lets callers check a context that has no frame.
    if (frame && frame->tag != VM_FRAME_TAG) {
        std::fprintf(stderr, "byte-code frame record at %p has tag %08x: the value stack is corrupt\n",
                     static_cast<void*>(frame), frame->tag);
        std::fflush(stderr);
        std::abort();
    }
    return frame;
}

namespace {

// The callee's locals released at its return (unless borrowed). A marking
// step may have greyed the object: it leaves the mark list with the
// remembered sets, or the next step would mark a pooled object.
void ReleaseLocals(ZQObjectBase* locals) {
    if (!locals) return;
    GC_ForgetObject(locals);
    locals->ReleaseToPool(false);
}

}  // namespace

void VM_ReleaseLocals(ZQObjectBase* locals) { ReleaseLocals(locals); }

uint8_t* VMFrame_Call(uint8_t* sp, VMContext* context, CCode* callee, int32_t argc, CInstance* self,
                      CInstance* other, ZQObjectBase* locals) {
    const int32_t declared = callee->argumentCount;
    // With 3 declared and 1 given, n is 3: the given value becomes values[0], and values[1] and
    // [2] are filled as undefined. With 4 given, n is 4 and the extra one is kept.
    const int32_t n = declared > argc ? declared : argc;
    // A call grows the stack by 16 KB steps before it lays its frame.
    bool grown = true;
    // Reserves the missing arguments, up to 8 bytes of alignment and the record. This precedes the
    // pointer arithmetic below because growth moves the block.
    sp = VMStack_Reserve(sp, context, int64_t(n - argc) * 16 + 8 + int64_t(sizeof(VMFrame)), &grown);
    if (!grown) return sp;
    uint8_t* end = sp + size_t(argc) * 16;
    // The given values move down (to an 8-byte boundary); the rest are undefined.
    auto* args = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end - size_t(n) * 16) & ~uintptr_t(7));
    // Source and destination overlap when the alignment shifts the values by less than their size,
    // hence memmove.
    std::memmove(args, sp, size_t(argc) * 16);
    auto* values = reinterpret_cast<RValue*>(args);
    for (int32_t i = argc; i < n; ++i) {
        values[i].v64 = 0;
        values[i].flags = 0;
        values[i].kind = VALUE_UNDEFINED;
    }
    auto* frame = reinterpret_cast<VMFrame*>(args - sizeof(VMFrame));
    // Zeroing also leaves tryRecord null, which the try code takes as an empty list.
    std::memset(frame, 0, sizeof(VMFrame));
    frame->tag = VM_FRAME_TAG;
    frame->callerPc = context->pc;
    frame->callerReserved = context->reserved;
    frame->callerArgumentCount = context->argumentCount;
    // Stored as an offset because the callee may grow the stack before it returns; -1 stands for
    // no caller frame.
    frame->callerFrameOffset = context->frame ? VMStack_OffsetFromEnd(context, context->frame) : -1;
    frame->callerLocalsBorrowed = context->localsBorrowed;
    frame->callerArgumentsOffset = context->arguments ? VMStack_OffsetFromEnd(context, context->arguments) : -1;
    frame->callerSelf = context->self;
    frame->callerOther = context->other;
    frame->callerCode = context->code;
    frame->callerBuffer = context->buffer;
    frame->callerLineTable = context->lineTable;
    frame->callerSource = context->source;
    frame->callerName = context->name;
    frame->callerLocals = context->locals;
    frame->selfPrototype = nullptr;
    frame->argumentsMoved = int32_t(end - size_t(n) * 16 - args);
    frame->calleeArgumentsEnd = VMStack_OffsetFromEnd(context, end);

    VMBuffer* buffer = callee->byteCode;
    const int32_t entry = VMBuffer_EntryHandler(buffer, callee->entryOffset, callee->name);
    // The entry is resolved before the context's code, frame and argument fields change, so on
    // failure the caller is still the current code.
    if (entry < 0) return sp;
    context->code = callee;
    context->buffer = buffer;
    context->bytes = buffer->bytes;
    context->codeSize = buffer->size;
    context->handlers = buffer->handlers;
    context->wordIndex = buffer->wordIndex;
    context->name = callee->name;
    context->lineTable = callee->debugByteCode;
    context->source = callee->text;
    context->reserved = 0;
    context->frame = frame;
    context->self = self;
    context->other = other;
    context->arguments = reinterpret_cast<RValue*>(args);
    context->argumentCount = n;
    g_VMState.arguments = context->arguments;
    g_VMState.argumentCount = n;
    Array_CurrentOwnerToken = int64_t(reinterpret_cast<uintptr_t>(self));
    if ((callee->codeFlags & VM_CODE_FLAG_NO_LOCALS) != 0) {
        context->locals = nullptr;
        // Marked as borrowed so that the return releases nothing.
        context->localsBorrowed = 1;
    } else if (locals) {
        context->locals = locals;
        context->localsBorrowed = 1;
    } else {
        context->locals = Locals_Create(callee->localsCount);
        context->localsBorrowed = 0;
    }
    context->pc = callee->entryOffset;
    context->nextHandler = entry;
    ++context->callDepth;
    if (g_ProfilerActive) Profiler_Get().BeginSample(PROFILE_CATEGORY_CODE, callee->codeIndex);
    // The record is the callee's initial stack pointer: its items are pushed below it, and an
    // empty item area means sp equals the record.
    return reinterpret_cast<uint8_t*>(frame);
}

uint8_t* VMFrame_Return(uint8_t* sp, VMContext* context) {
    VMFrame* frame = VMFrame_Check(context->frame);
    // Worked out while the callee's frame is still current; it is the position just above the
    // arguments the call took.
    uint8_t* resultEnd = VMStack_AtOffsetFromEnd(context, int32_t(frame->calleeArgumentsEnd));
    // A with block the callee left by returning from inside it.
    VMWith_FreeListsBelow(context, resultEnd);
    Profiler_EndIfEnabled();
    --context->callDepth;
    // Kept aside because the context's argument fields are about to be overwritten with the
    // caller's, while the callee's values are freed further down.
    RValue* calleeArgs = context->arguments;
    const int32_t calleeCount = context->argumentCount;
    // The flag tested here is still the callee's; the caller's is restored below.
    if (!context->localsBorrowed) ReleaseLocals(context->locals);
    context->pc = frame->callerPc;
    context->reserved = frame->callerReserved;
    context->argumentCount = frame->callerArgumentCount;
    context->frame = frame->callerFrameOffset < 0
                         ? nullptr
                         : reinterpret_cast<VMFrame*>(VMStack_AtOffsetFromEnd(context, frame->callerFrameOffset));
    context->localsBorrowed = frame->callerLocalsBorrowed;
    context->arguments = frame->callerArgumentsOffset < 0
                             ? nullptr
                             : reinterpret_cast<RValue*>(VMStack_AtOffsetFromEnd(context, frame->callerArgumentsOffset));
    context->self = frame->callerSelf;
    context->other = frame->callerOther;
    context->code = frame->callerCode;
    context->buffer = frame->callerBuffer;
    context->lineTable = frame->callerLineTable;
    context->source = frame->callerSource;
    context->name = frame->callerName;
    context->locals = frame->callerLocals;
    VMBuffer* buffer = context->buffer;
    // The cached code fields are read only after Prepare, and nextHandler is looked up again from
    // the restored pc.
    buffer->Prepare(context->name);
    context->bytes = buffer->bytes;
    context->codeSize = buffer->size;
    context->handlers = buffer->handlers;
    context->wordIndex = buffer->wordIndex;
    context->nextHandler = context->wordIndex[context->pc / 4];
    VMTry_FreeRecords(frame);
    for (int32_t i = 0; i < calleeCount; ++i) {
        RValue_Free(&calleeArgs[i]);
        // Each slot is reset after its release, so the abandoned stack memory holds no reference
        // to a freed value.
        RValue_InitUndefined(&calleeArgs[i]);
    }
    g_VMState.arguments = context->arguments;
    g_VMState.argumentCount = context->argumentCount;
    Array_CurrentOwnerToken = int64_t(reinterpret_cast<uintptr_t>(context->self));
    return resultEnd;
}

bool VMFrame_HasCatchHandler() {
    // Looks through the frames of the current run, then of each run that encloses it, without
    // unwinding anything.
    for (VMContext* context = g_VMState.current; context; context = context->previous) {
        for (VMFrame* frame = context->frame; frame;) {
            VMFrame_Check(frame);
            if (VMTry_HasHandler(frame)) return true;
            frame = frame->callerFrameOffset < 0
                        ? nullptr
                        : reinterpret_cast<VMFrame*>(VMStack_AtOffsetFromEnd(context, frame->callerFrameOffset));
        }
    }
    return false;
}
