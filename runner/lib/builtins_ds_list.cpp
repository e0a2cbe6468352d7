// The ds_list built-ins. ds_list_create and ds_list_clear hold "DsMutex"
// (other threads build lists through JSON and extensions); the rest run on
// the main thread without it. Items handed back lose their nesting marks.
#include <cstdint>

#include "runner/data/ds_list.h"
#include "runner/data/ds_native.h"
#include "runner/data/ds_value.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/builtins_ds_support.h"
#include "runner/lib/random.h"
#include "runner/vm/vm_error.h"

namespace {

// Looks up the handle at the given argument in the list table. The built-ins here treat null as
// nothing to do and return with result as it came in, so a value must be written to result only
// after this has succeeded.
CDS_List* ListArg(int argc, const RValue* args, int32_t position = 0) {
    return Ds_Arg(DsList_GetTable(), DS_KIND_LIST, argc, args, position);
}

// The script gets a handle tagged with the list kind, built from the slot number that DsListCreate
// returns, and not the list's address. Arguments are ignored.
void F_DsListCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Ds_SetHandle(&result, DS_KIND_LIST, DsListCreate());
}

// Range checked only: a list destroyed before is left alone silently.
void F_DsListDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // A negative index means the argument did not resolve, so nothing is destroyed. The answer of
    // Ds_DestroyWithNested is dropped here, while ds_map_destroy uses it to warn.
    const int32_t index = Ds_ResolveHandle(args, argc, 0, DS_KIND_LIST, false);
    if (index >= 0) Ds_DestroyWithNested(DS_KIND_LIST, index);
}

void F_DsListClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The guard comes before the lookup so that finding the list and clearing it happen under one
    // lock. With the lookup first, another thread could change the table between the two steps. It
    // is released at the closing brace.
    DsMutexGuard lock;
    if (CDS_List* list = ListArg(argc, args)) list->Clear();
}

void F_DsListCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The destination is resolved first, and if that fails the source argument is not looked at.
    // Assign runs only when both handles name a list.
    CDS_List* destination = ListArg(argc, args, 0);
    if (destination == nullptr) return;
    const CDS_List* source = ListArg(argc, args, 1);
    if (source != nullptr) destination->Assign(source);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_List* list = ListArg(argc, args)) RValue_InitReal(&result, list->Size());
}

// Answers a real 1 or 0, whereas the mark tests further down answer a bool.
void F_DsListEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_List* list = ListArg(argc, args)) RValue_InitReal(&result, list->Empty() ? 1 : 0);
}

void F_DsListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // With only the handle given there is nothing to add, so the call ends before the handle is
    // even looked up.
    if (argc < 2) return;
    CDS_List* list = ListArg(argc, args);
    if (list == nullptr) return;
    // Starts at 1 because argument 0 is the handle. A call with a handle, 4 and 7 has argc 3, so i
    // runs over 1 and 2 and the list receives 4, then 7.
    for (int32_t i = 1; i < argc; ++i) list->Add(&args[i]);
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_List* list = ListArg(argc, args);
    if (list == nullptr) return;
    const int32_t position = Arg_GetInt32(args, argc, 1);
    // The position is passed on as converted, with no range check in this body, so the handling of
    // a position outside the list rests with Insert. Replace and Delete are called the same way.
    list->Insert(position, Arg_GetValue(args, argc, 2));
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_List* list = ListArg(argc, args);
    if (list == nullptr) return;
    const int32_t position = Arg_GetInt32(args, argc, 1);
    list->Replace(position, Arg_GetValue(args, argc, 2));
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_List* list = ListArg(argc, args)) list->Delete(Arg_GetInt32(args, argc, 1));
}

// The value is passed on unconverted, and whatever number FindIndex answers becomes a real result.
void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_List* list = ListArg(argc, args)) {
        RValue_InitReal(&result, list->FindIndex(Arg_GetValue(args, argc, 1)));
    }
}

// The item at argument 1, or null (no list, or no item there).
RValue* ItemArg(int argc, RValue* args) {
    const CDS_List* list = ListArg(argc, args);
    if (list == nullptr) return nullptr;
    // This is GetItem's own pointer and not a copy. The callers read through it at once and keep
    // nothing.
    return list->GetItem(Arg_GetInt32(args, argc, 1));
}

// The marks are dropped from the returned copy alone. The stored item keeps them, so a later
// ds_list_is_map on the same position still answers from them.
void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const RValue* item = ItemArg(argc, args)) Ds_AssignUnmarked(&result, item);
}

// The marks are extra bits in the item's kind, so they are tested on the stored item before
// anything masks them off. A missing item gives no answer at all, which is not the same as false.
void IsMarked(RValue& result, int argc, RValue* args, uint32_t mark) {
    if (const RValue* item = ItemArg(argc, args)) RValue_InitBool(&result, (item->kind & mark) != 0);
}

void F_DsListIsMap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    IsMarked(result, argc, args, DS_MARK_MAP);
}

void F_DsListIsList(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    IsMarked(result, argc, args, DS_MARK_LIST);
}

// Sets the mark on the stored item (other marks kept) and hands back the
// item without marks; -1 when there is no item.
void MarkItem(RValue& result, int argc, RValue* args, uint32_t mark) {
    // ItemArg would not do here, as it gives null both for a missing list and for a missing item.
    // Only the missing item answers -1; a missing list leaves result alone.
    const CDS_List* list = ListArg(argc, args);
    if (list == nullptr) return;
    RValue* item = list->GetItem(Arg_GetInt32(args, argc, 1));
    if (item == nullptr) {
        RValue_InitReal(&result, -1);
        return;
    }
    // The bit is added in the list's own storage. Marking one item as a list and then as a map
    // leaves both bits set, and both ds_list_is_list and ds_list_is_map then answer true.
    item->kind |= mark;
    Ds_AssignUnmarked(&result, item);
}

void F_DsListMarkAsList(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    MarkItem(result, argc, args, DS_MARK_LIST);
}

void F_DsListMarkAsMap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    MarkItem(result, argc, args, DS_MARK_MAP);
}

void F_DsListSort(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_List* list = ListArg(argc, args)) list->Sort(Arg_GetBool(args, argc, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The list gets its random numbers from the function passed in, so the shuffle draws on
    // Random_Int and not on a generator of its own.
    if (CDS_List* list = ListArg(argc, args)) list->Shuffle(Random_Int);
}

void F_DsListWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (const CDS_List* list = ListArg(argc, args)) Ds_SetTextResult(result, list->WriteToString(), "ds_list_write");
}

void F_DsListRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_List* list = ListArg(argc, args);
    if (list == nullptr) return;
    const char* text = Arg_GetString(args, argc, 1);
    // Text and legacy flag are both fetched before the text is tested, so the flag argument is
    // processed even when the text turns out to be empty.
    const bool legacy = Ds_LegacyArgument(argc, args);
    // Empty text leaves the list exactly as it was, because ReadFromString is not called.
    if (text[0] != '\0') list->ReadFromString(text, legacy);
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Resolved by hand instead of through ListArg because the warning below needs the slot number.
    // Get is called even when the handle did not resolve, so the null test after it has to cover
    // that case too.
    const int32_t index = Ds_ResolveHandle(args, argc, 0, DS_KIND_LIST, true);
    CDS_List* list = DsList_GetTable().Get(index);
    if (list == nullptr) return;
    const int32_t position = Arg_GetInt32(args, argc, 1);
    // A negative position is warned about and ignored: position -1 with value 5 changes nothing,
    // and the value is never fetched. Zero and above go on to Set.
    if (position < 0) {
        VM_Warning("LIST %d index is negative (%d)\n", index, position);
        return;
    }
    list->Set(position, Arg_GetValue(args, argc, 2));
}

// Sets the item (a negative position raises the container's error) and
// gives the value the position held, without marks. False without a list.
bool SetKeepingOld(RValue& result, int argc, RValue* args) {
    CDS_List* list = ListArg(argc, args);
    if (list == nullptr) return false;
    const int32_t position = Arg_GetInt32(args, argc, 1);
    // Set itself puts the previous value into result through its third argument, as it was stored.
    // The mask on the next line then strips any nesting mark in place, without a second copy.
    list->Set(position, Arg_GetValue(args, argc, 2), &result);
    result.kind &= VALUE_KIND_MASK;
    return true;
}

// The bool can be ignored, since result already holds the old value, or is untouched if there was
// no list.
void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetKeepingOld(result, argc, args);
}

void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Works like ++x, where the post form works like x++: the old value that the helper left in
    // result is replaced by the new one. The test keeps result untouched when there was no list.
    if (SetKeepingOld(result, argc, args)) RValue_Assign(&result, Arg_GetValue(args, argc, 2));
}

// Script name, argument count and function. ds_list_add carries -1 because it takes any number of
// values and checks argc itself.
const LibBuiltinEntry kListBuiltins[] = {
    {"ds_list_create", 0, F_DsListCreate},
    {"ds_list_destroy", 1, F_DsListDestroy},
    {"ds_list_clear", 1, F_DsListClear},
    {"ds_list_copy", 2, F_DsListCopy},
    {"ds_list_size", 1, F_DsListSize},
    {"ds_list_empty", 1, F_DsListEmpty},
    {"ds_list_add", -1, F_DsListAdd},
    {"ds_list_insert", 3, F_DsListInsert},
    {"ds_list_replace", 3, F_DsListReplace},
    {"ds_list_delete", 2, F_DsListDelete},
    {"ds_list_find_index", 2, F_DsListFindIndex},
    {"ds_list_find_value", 2, F_DsListFindValue},
    {"ds_list_is_map", 2, F_DsListIsMap},
    {"ds_list_is_list", 2, F_DsListIsList},
    {"ds_list_mark_as_list", 2, F_DsListMarkAsList},
    {"ds_list_mark_as_map", 2, F_DsListMarkAsMap},
    {"ds_list_sort", 2, F_DsListSort},
    {"ds_list_shuffle", 1, F_DsListShuffle},
    {"ds_list_write", 1, F_DsListWrite},
    {"ds_list_read", 2, F_DsListRead},
    {"ds_list_set", 3, F_DsListSet},
    {"ds_list_set_post", 3, F_DsListSetPost},
    {"ds_list_set_pre", 3, F_DsListSetPre},
};

}  // namespace

// The functions and their table sit in an unnamed namespace, so this call is the only way they
// become reachable from outside.
void Builtins_DsList_Register() { LibBuiltins_AddAll(kListBuiltins); }
