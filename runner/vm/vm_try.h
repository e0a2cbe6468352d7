// Try records of byte-code frames: made by the "@@try_hook@@" built-in that
// byte code calls where a try block starts, removed by "@@try_unhook@@" and
// at the frame's return, and found by the exception dispatch, which resumes
// the run that catches at its catch or finally code. Main thread only.
#pragma once

#include <cstdint>

struct CInstance;
struct VMContext;
struct VMFrame;

// One try block of a frame (48 bytes).
struct VMTryRecord {
    VMTryRecord* previous;  // the enclosing block of the same frame
    int32_t catchOffset;    // -1: none
    int32_t finallyOffset;  // -1: none
    int32_t stackOffset;    // the stack position to resume at, from the block end
    int32_t argumentCount;
    int32_t argumentsOffset;  // from the block end; -1: none
    int32_t ownerDepth;       // OwnerStack depth at the hook
    CInstance* self;
    CInstance* other;
};
static_assert(sizeof(VMTryRecord) == 48, "a try record is 48 bytes");

// Pushes a try record on the current context's frame; false when no byte
// code runs or an offset is not the start of an instruction of the running
// code (-1 is none).
bool VMTry_Hook(int32_t catchOffset, int32_t finallyOffset);
// Pops the newest try record of the current frame, restoring self and other.
void VMTry_Unhook();
// True when the frame has a try record with a catch or finally offset.
bool VMTry_HasHandler(const VMFrame* frame);
// Frees every try record of a frame (its return).
void VMTry_FreeRecords(VMFrame* frame);
// The exception dispatch over byte-code frames: from the current context
// outward, returns from calls that have no try record and resumes the first
// frame that has one at its catch (or finally) offset. True when one caught.
bool VMTry_Dispatch();
// The context that caught the pending exception (null when none).
VMContext* VMTry_CatchingContext();
void VMTry_ClearCatchingContext();
// The stack position a catch resumes at in its context.
uint8_t* VMTry_ResumeStack(VMContext* context);
