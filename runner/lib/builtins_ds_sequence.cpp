// The ds_stack, ds_queue and ds_priority built-ins. These tables belong to
// the main thread; no lock is taken. Taking from an empty structure is no
// error: the value answers undefined (delete_min / delete_max: real 0).
#include <cstdint>

#include "runner/data/ds_sequence.h"
#include "runner/data/ds_value.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/builtins_ds_support.h"

namespace {

// The built-ins every kind has alike, over its table and record type.
template <typename T, int32_t kind>
struct Common {
    // The handle must be of this kind, as both the table and the kind come from the template
    // arguments. Null makes the built-ins below return with result untouched.
    static T* Arg(int argc, const RValue* args, int32_t position = 0) {
        return Ds_Arg(Table(), kind, argc, args, position);
    }
    // Declared here without a body. Each kind supplies its own Table and WriteName further down,
    // and a kind added without them does not build.
    static DsHandleTable<T>& Table();
    static const char* WriteName();

    // Static, like the other built-ins in this struct, so that its address fits the plain function
    // pointers in the tables below. The record is stored before the handle is given out, so a
    // handle never names an empty slot.
    static void Create(RValue& result, CInstance*, CInstance*, int, RValue*) {
        const int32_t index = Table().AllocSlot();
        Table().Store(index, new T());
        Ds_SetHandle(&result, kind, index);
    }
    static void Destroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
        // Passes true where the list and map versions pass false, so a handle is checked for more
        // than its range before anything is destroyed.
        const int32_t index = Ds_ResolveHandle(args, argc, 0, kind, true);
        if (index >= 0) Ds_DestroyWithNested(kind, index);
    }
    static void Clear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
        if (T* record = Arg(argc, args)) record->Clear();
    }
    static void Copy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
        // The destination is resolved first, and a failure there leaves the source argument
        // unread.
        T* destination = Arg(argc, args, 0);
        if (destination == nullptr) return;
        const T* source = Arg(argc, args, 1);
        if (source != nullptr) destination->Assign(source);
    }
    static void Size(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        if (const T* record = Arg(argc, args)) RValue_InitReal(&result, record->Size());
    }
    static void Empty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        if (const T* record = Arg(argc, args)) RValue_InitReal(&result, record->Empty() ? 1 : 0);
    }
    static void Write(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        // WriteName supplies the name of the built-in, the one part of this call that the shared
        // code cannot derive from the record.
        if (const T* record = Arg(argc, args)) Ds_SetTextResult(result, record->WriteToString(), WriteName());
    }
};

// These specialisations have to stand before StackArg and its neighbours. Those use Arg, which
// calls Table, and C++ requires a specialisation to be declared before the first use that would
// instantiate it.
template <>
DsHandleTable<CDS_Stack>& Common<CDS_Stack, DS_KIND_STACK>::Table() { return DsStack_GetTable(); }
template <>
const char* Common<CDS_Stack, DS_KIND_STACK>::WriteName() { return "ds_stack_write"; }
template <>
DsHandleTable<CDS_Queue>& Common<CDS_Queue, DS_KIND_QUEUE>::Table() { return DsQueue_GetTable(); }
template <>
const char* Common<CDS_Queue, DS_KIND_QUEUE>::WriteName() { return "ds_queue_write"; }
template <>
DsHandleTable<CDS_Priority>& Common<CDS_Priority, DS_KIND_PRIORITY>::Table() { return DsPriority_GetTable(); }
template <>
const char* Common<CDS_Priority, DS_KIND_PRIORITY>::WriteName() { return "ds_priority_write"; }

using Stack = Common<CDS_Stack, DS_KIND_STACK>;
using Queue = Common<CDS_Queue, DS_KIND_QUEUE>;
using Priority = Common<CDS_Priority, DS_KIND_PRIORITY>;

// These three fix the handle at argument 0 and give the built-ins below a short name for the
// lookup.
CDS_Stack* StackArg(int argc, const RValue* args) { return Stack::Arg(argc, args); }
CDS_Queue* QueueArg(int argc, const RValue* args) { return Queue::Arg(argc, args); }
CDS_Priority* PriorityArg(int argc, const RValue* args) { return Priority::Arg(argc, args); }

// Moves a slot's value that its container gave up into result; the slot is
// left holding the real 0.
void TakeSlot(RValue& result, RValue* slot) {
    // Whatever result held is released first, because the struct assignment on the next line
    // simply overwrites it.
    RValue_Free(&result);
    // A plain struct copy, so for a moment result and slot both refer to the same string or array.
    // This is a move and not a second reference, which is why the slot must be reset before anyone
    // else looks at it.
    result = *slot;
    result.kind &= VALUE_KIND_MASK;
    // The slot is overwritten without being freed, since result now owns what it held. Freeing it
    // here would release the value just handed out. As a real 0 it has nothing left to release
    // when the container uses it again.
    RValue_InitReal(slot, 0);
    slot->flags = 0;
}

// The counterpart of TakeSlot for looking without removing: result gets a copy and the container
// keeps its value, marks included. A null slot leaves result as it came in.
void CopyOut(RValue& result, const RValue* slot) {
    if (slot != nullptr) Ds_AssignUnmarked(&result, slot);
}

void F_DsStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Without a value to push, the call ends before the handle is looked up.
    if (argc < 2) return;
    CDS_Stack* stack = StackArg(argc, args);
    if (stack == nullptr) return;
    // Values are pushed from left to right, so pushing 1, 2 and 3 in one call does the same as
    // three calls, with 3 pushed last.
    for (int32_t i = 1; i < argc; ++i) stack->Push(&args[i]);
}

void F_DsStackPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Stack* stack = StackArg(argc, args);
    if (stack == nullptr) return;
    // Pop gives a pointer to the slot and not a value, so the slot is emptied at once, before
    // anything else is done with the stack. Null from an empty stack leaves result alone.
    if (RValue* slot = stack->Pop()) TakeSlot(result, slot);
}

void F_DsStackTop(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_Stack* stack = StackArg(argc, args)) CopyOut(result, stack->Top());
}

// The text goes to the record even when it is empty. Callers work out the legacy flag as an
// argument of this call, so it is processed before the text is fetched, the reverse of
// ds_list_read.
template <typename T>
void ReadText(T* record, int argc, const RValue* args, bool legacy) {
    record->ReadFromString(Arg_GetString(args, argc, 1), legacy);
}

void F_DsStackRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Stack* stack = StackArg(argc, args)) ReadText(stack, argc, args, Ds_LegacyArgument(argc, args));
}

void F_DsQueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) return;
    CDS_Queue* queue = QueueArg(argc, args);
    if (queue == nullptr) return;
    // One Enqueue for each value, in argument order: 1, 2 and 3 join the queue as they would in
    // three separate calls.
    for (int32_t i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

void F_DsQueueDequeue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Queue* queue = QueueArg(argc, args);
    if (queue == nullptr) return;
    // Same move as ds_stack_pop: result takes over the value and the slot is left at 0, so the
    // value has one owner throughout.
    if (RValue* slot = queue->Dequeue()) TakeSlot(result, slot);
}

void F_DsQueueHead(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Head and Tail only look. Asking repeatedly gives the same answer until the queue changes.
    if (const CDS_Queue* queue = QueueArg(argc, args)) CopyOut(result, queue->Head());
}

void F_DsQueueTail(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_Queue* queue = QueueArg(argc, args)) CopyOut(result, queue->Tail());
}

void F_DsQueueRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Queue* queue = QueueArg(argc, args)) ReadText(queue, argc, args, Ds_LegacyArgument(argc, args));
}

void F_DsPriorityAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Priority* priority = PriorityArg(argc, args)) {
        // C++ does not fix which of the two arguments is fetched first, so nothing may depend on
        // that order, such as which missing argument is reported first.
        priority->Add(Arg_GetValue(args, argc, 1), Arg_GetValue(args, argc, 2));
    }
}

void F_DsPriorityChangePriority(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Priority* priority = PriorityArg(argc, args)) {
        priority->ChangePriority(Arg_GetValue(args, argc, 1), Arg_GetValue(args, argc, 2));
    }
}

void F_DsPriorityFindPriority(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_Priority* priority = PriorityArg(argc, args)) {
        // The lookup is by value, and the answer is a copy of the priority stored for it. A value
        // that is not found gives null, and result stays untouched.
        CopyOut(result, priority->FindPriority(Arg_GetValue(args, argc, 1)));
    }
}

void F_DsPriorityDeleteValue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Priority* priority = PriorityArg(argc, args)) priority->DeleteValue(Arg_GetValue(args, argc, 1));
}

// The member function is a template argument, so DeleteMin and DeleteMax share this body, yet each
// becomes an ordinary function that fits the table.
template <void (CDS_Priority::*take)(RValue*)>
void F_DsPriorityDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Priority* priority = PriorityArg(argc, args);
    if (priority == nullptr) return;
    // Freed beforehand because the member function writes straight into result. There is no slot
    // to empty afterwards, so TakeSlot is not needed; only the marks remain to be stripped.
    RValue_Free(&result);
    (priority->*take)(&result);
    result.kind &= VALUE_KIND_MASK;
}

// Shares one body between FindMin and FindMax in the same way, but copies the value and leaves the
// structure unchanged.
template <RValue* (CDS_Priority::*find)() const>
void F_DsPriorityFind(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_Priority* priority = PriorityArg(argc, args)) CopyOut(result, (priority->*find)());
}

// Unlike the other read built-ins, the legacy flag is a bool (above 0.5).
void F_DsPriorityRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Priority* priority = PriorityArg(argc, args);
    if (priority == nullptr) return;
    // The count is tested first, so a call without the third argument means not legacy and
    // Arg_GetBool never looks for it.
    ReadText(priority, argc, args, argc > 2 && Arg_GetBool(args, argc, 2));
}

// The entries under Stack come from the shared template; the others are the operations that only a
// stack has. The queue and priority tables are put together in the same way.
const LibBuiltinEntry kStackBuiltins[] = {
    {"ds_stack_create", 0, Stack::Create},
    {"ds_stack_destroy", 1, Stack::Destroy},
    {"ds_stack_clear", 1, Stack::Clear},
    {"ds_stack_copy", 2, Stack::Copy},
    {"ds_stack_size", 1, Stack::Size},
    {"ds_stack_empty", 1, Stack::Empty},
    {"ds_stack_push", -1, F_DsStackPush},
    {"ds_stack_pop", 1, F_DsStackPop},
    {"ds_stack_top", 1, F_DsStackTop},
    {"ds_stack_write", 1, Stack::Write},
    {"ds_stack_read", 2, F_DsStackRead},
};

const LibBuiltinEntry kQueueBuiltins[] = {
    {"ds_queue_create", 0, Queue::Create},
    {"ds_queue_destroy", 1, Queue::Destroy},
    {"ds_queue_clear", 1, Queue::Clear},
    {"ds_queue_copy", 2, Queue::Copy},
    {"ds_queue_size", 1, Queue::Size},
    {"ds_queue_empty", 1, Queue::Empty},
    {"ds_queue_enqueue", -1, F_DsQueueEnqueue},
    {"ds_queue_dequeue", 1, F_DsQueueDequeue},
    {"ds_queue_head", 1, F_DsQueueHead},
    {"ds_queue_tail", 1, F_DsQueueTail},
    {"ds_queue_write", 1, Queue::Write},
    {"ds_queue_read", 2, F_DsQueueRead},
};

// The delete and find entries name the member function in angle brackets, and that alone separates
// min from max. Swapping two of them would still compile.
const LibBuiltinEntry kPriorityBuiltins[] = {
    {"ds_priority_create", 0, Priority::Create},
    {"ds_priority_destroy", 1, Priority::Destroy},
    {"ds_priority_clear", 1, Priority::Clear},
    {"ds_priority_copy", 2, Priority::Copy},
    {"ds_priority_size", 1, Priority::Size},
    {"ds_priority_empty", 1, Priority::Empty},
    {"ds_priority_add", 3, F_DsPriorityAdd},
    {"ds_priority_change_priority", 3, F_DsPriorityChangePriority},
    {"ds_priority_find_priority", 2, F_DsPriorityFindPriority},
    {"ds_priority_delete_value", 2, F_DsPriorityDeleteValue},
    {"ds_priority_delete_min", 1, F_DsPriorityDelete<&CDS_Priority::DeleteMin>},
    {"ds_priority_find_min", 1, F_DsPriorityFind<&CDS_Priority::FindMin>},
    {"ds_priority_delete_max", 1, F_DsPriorityDelete<&CDS_Priority::DeleteMax>},
    {"ds_priority_find_max", 1, F_DsPriorityFind<&CDS_Priority::FindMax>},
    {"ds_priority_write", 1, Priority::Write},
    {"ds_priority_read", 2, F_DsPriorityRead},
};

}  // namespace

// Each kind is registered by its own call, so all three are needed for the whole set to be
// available.
void Builtins_DsStack_Register() { LibBuiltins_AddAll(kStackBuiltins); }
void Builtins_DsQueue_Register() { LibBuiltins_AddAll(kQueueBuiltins); }
void Builtins_DsPriority_Register() { LibBuiltins_AddAll(kPriorityBuiltins); }
