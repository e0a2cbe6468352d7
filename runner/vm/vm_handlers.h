// The instruction handlers of the byte-code interpreter, named for preparation
// (which picks the specialised ones) and the handler table; DoPushVariable
// (push and pushv of a variable) and the stack-rearranging pop.e are reached
// through DoPush and DoPop.
#pragma once

#include <cstdint>

struct VMContext;

#define VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context)

VM_HANDLER(DoPush);
VM_HANDLER(DoPushVariable);
VM_HANDLER(DoPushLocal);
VM_HANDLER(DoPushGlobal);
VM_HANDLER(DoPushBuiltin);
VM_HANDLER(DoPushImmediate);
VM_HANDLER(DoPop);
VM_HANDLER(DoPopRearrange);
VM_HANDLER(DoDup);
VM_HANDLER(DoConv);
VM_HANDLER(DoMul);
VM_HANDLER(DoDiv);
VM_HANDLER(DoRem);
VM_HANDLER(DoMod);
VM_HANDLER(DoAdd);
VM_HANDLER(DoSub);
VM_HANDLER(DoAnd);
VM_HANDLER(DoOr);
VM_HANDLER(DoXor);
VM_HANDLER(DoNeg);
VM_HANDLER(DoNot);
VM_HANDLER(DoShl);
VM_HANDLER(DoShr);
VM_HANDLER(DoSet);
VM_HANDLER(DoBranch);
VM_HANDLER(DoBranchTrue);
VM_HANDLER(DoBranchFalse);
VM_HANDLER(DoCall);
VM_HANDLER(DoPushEnv);
VM_HANDLER(DoPopEnv);
VM_HANDLER(DoRet);
VM_HANDLER(DoExit);
VM_HANDLER(DoPopNull);
VM_HANDLER(DoBreak);
VM_HANDLER(DoPopLocalFast);
VM_HANDLER(DoConvIntToVarFast);
VM_HANDLER(DoCallBuiltinFast);
VM_HANDLER(DoCallScriptFast);
