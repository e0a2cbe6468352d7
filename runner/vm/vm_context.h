// The byte-code interpreter's run state: the execution context of one run,
// the frame record of a call, the value-stack blocks and their pool, and the
// runtime-wide interpreter state. Main thread only (the pool locks itself).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/vm/vm_buffer.h"

struct CCode;
struct CInstance;
struct RValue;
struct ZQObjectBase;

// Bytes of one stack block of the pool, and of one growth step.
constexpr int32_t VM_STACK_BLOCK_BYTES = 32768;
constexpr int32_t VM_STACK_GROW_BYTES = 16384;
// Headroom the loop keeps above the block start before it grows the stack.
constexpr int32_t VM_STACK_HEADROOM = 1024;
// The tag every frame record carries.
constexpr uint32_t VM_FRAME_TAG = 0xAABBCCDDu;

// The frame record of a call, laid immediately below its argument values.
struct VMFrame {
    uint32_t tag;
    int32_t callerPc;
    int32_t callerReserved;
    int32_t callerArgumentCount;
    int32_t callerFrameOffset;  // from the end of the stack block; -1: none
    int32_t callerLocalsBorrowed;
    int32_t callerArgumentsOffset;  // from the end of the stack block
    // Bytes the callee's argument block was moved down to keep its values
    // 8-byte aligned (0 or 4).
    int32_t argumentsMoved;
    CInstance* callerSelf;
    CInstance* callerOther;
    CCode* callerCode;
    VMBuffer* callerBuffer;
    VMBuffer* callerLineTable;
    const char* callerSource;
    const char* callerName;
    void* tryRecord;  // the try record of this call, null when none is active
    ZQObjectBase* callerLocals;
    ZQObjectBase* selfPrototype;  // at the time of the call; not restored
    // The end of the argument block as the caller pushed it, from the end of
    // the stack block: where the callee's result goes.
    int64_t calleeArgumentsEnd;
};
static_assert(sizeof(VMFrame) == 120, "a frame record is 120 bytes");

// One run of VM_ExecuteCode.
struct VMContext {
    VMContext* next;      // the run nested inside this one
    VMContext* previous;
    uint8_t* stackBase;   // from the pool, or a grown block
    int32_t localsBorrowed;
    ZQObjectBase* locals;
    CInstance* self;
    CInstance* other;
    CCode* code;
    RValue* arguments;
    int32_t argumentCount;
    const uint8_t* bytes;
    VMFrame* frame;
    VMBuffer* buffer;
    int32_t reserved;
    const char* name;
    VMBuffer* lineTable;
    const char* source;
    int32_t stackSize;
    int32_t pc;
    int32_t nextHandler;
    int32_t callDepth;
    int32_t codeSize;
    int32_t instructionStart;
    VMHandler* handlers;
    int32_t* wordIndex;
    // Set by ret at call depth 0: a 16-byte value on the stack top is the result.
    int32_t resultOnStack;
};

// The runtime-wide interpreter state.
struct VMState {
    VMContext* current = nullptr;
    RValue* arguments = nullptr;  // the current call's arguments (also read by compiled code)
    int32_t argumentCount = 0;
    uint32_t branchCount = 0;
    // The end of the argument block of the built-in being called from byte
    // code: where a try record made by that call puts the stack back.
    uint8_t* builtinArgumentsEnd = nullptr;
    // The array whose element pushac made current (its owner for popaf's
    // store), and the copy savearef keeps.
    ZQObjectBase* arrayOwner = nullptr;
    ZQObjectBase* savedArrayOwner = nullptr;
};
extern VMState g_VMState;

// The pool of stack blocks (the memory manager's interpreter-stack cells,
// which take their own lock).
uint8_t* VMStackPool_Alloc(bool clear);
// Gives a block back: a pool cell to the pool, any other (grown) block to the
// memory manager.
void VMStackPool_Free(uint8_t* block);
// When sp lies less than VM_STACK_HEADROOM above the block start, moves the
// stack into a tracked zeroed block of (size + extra) bytes, contents at its
// upper end; the frame and argument pointers move with it. The new sp.
uint8_t* VMStack_Grow(uint8_t* sp, VMContext* context, int32_t extra);
// Grows the stack in VM_STACK_GROW_BYTES steps until bytes more items fit
// below sp with the headroom to spare. The new sp; on failure (VM_Error
// reported) the old one, and false in *ok.
uint8_t* VMStack_Reserve(uint8_t* sp, VMContext* context, int64_t bytes, bool* ok);

// The frame record at a pointer, checked: a record without the tag logs and
// aborts the process.
VMFrame* VMFrame_Check(VMFrame* frame);
// Pushes the frame of a call of a byte-code entry with argc values at sp
// (argument 0 on top): pads to the callee's declared count, lays the record
// below the values and switches the context to the callee. The new sp.
uint8_t* VMFrame_Call(uint8_t* sp, VMContext* context, CCode* callee, int32_t argc, CInstance* self,
                      CInstance* other, ZQObjectBase* locals);
// Pops the current frame record, restoring the caller; answers the stack
// pointer at the callee's deepest argument slot, where its result goes.
uint8_t* VMFrame_Return(uint8_t* sp, VMContext* context);
// True when a frame record of any running context has an active try record.
bool VMFrame_HasCatchHandler();
// Releases a Locals object that a run or call made (not a borrowed one).
void VM_ReleaseLocals(ZQObjectBase* locals);

// The stack offset of a pointer from the block's end, and back.
inline int32_t VMStack_OffsetFromEnd(const VMContext* context, const void* p) {
    return int32_t(context->stackBase + context->stackSize - static_cast<const uint8_t*>(p));
}
inline uint8_t* VMStack_AtOffsetFromEnd(const VMContext* context, int32_t offset) {
    return context->stackBase + context->stackSize - offset;
}
