// Native ds_map and ds_list operations over plain indices.
#include "runner/data/ds_native.h"

#include "runner/core/arguments.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"

namespace {

// An index as the argument value a built-in would be given.
RValue IndexArgument(int32_t index) { return RValue_MakeReal(index); }

// Wraps the index as a one-argument list so that it resolves like a built-in's argument. The
// result goes to Get even after a failed resolve, and callers test for null.
CDS_Map* ResolveMap(int32_t map) {
    const RValue argument = IndexArgument(map);
    return DsMap_GetTable().Get(Ds_ResolveHandle(&argument, 1, 0, DS_KIND_MAP, true));
}

CDS_List* ResolveList(int32_t list) {
    const RValue argument = IndexArgument(list);
    return DsList_GetTable().Get(Ds_ResolveHandle(&argument, 1, 0, DS_KIND_LIST, true));
}

// A string key value, released with its scope.
struct KeyText {
    explicit KeyText(const char* text) {
        RValue_InitUndefined(&value);
        Value_SetString(&value, text);
    }
    ~KeyText() { RValue_Free(&value); }
    // Copying is barred because two destructors would then release the same string.
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;
    RValue value{};
};

// The map of a slot that the caller names without resolution: extensions
// hand these operations indices of their own, so range and slot are tested.
bool AddToLiveMap(int32_t map, const char* key, const RValue* value) {
    if (key == nullptr) return false;
    // One lock covers the lookup and the add, so the map cannot be destroyed between them by
    // another thread that takes DsMutex. The key, declared later, is released before the lock.
    DsMutexGuard lock;
    CDS_Map* record = DsMap_GetTable().Get(map);
    if (record == nullptr) return false;
    const KeyText keyValue(key);
    return record->Add(&keyValue.value, value);
}

}  // namespace

int32_t DsMap_AddNested(int32_t argc, RValue* args, int32_t nestedKind) {
    DsMutexGuard lock;
    CDS_Map* map = DsMap_GetTable().Get(Ds_ResolveHandle(args, argc, 0, DS_KIND_MAP, true));
    if (map == nullptr) return -1;
    // Checked before the mark is written, so a handle error leaves args[2] without a new mark.
    if (Ds_ResolveHandle(args, argc, 2, nestedKind, true) < 0) return -1;
    RValue* nested = &args[2];
    // The mark is what lets the map's Clear find and destroy this structure. Whatever is not
    // DS_KIND_MAP gets the list mark, so nestedKind must be one of the two kinds.
    nested->kind = (nested->kind & 0x0FFFFFFF) | (nestedKind == DS_KIND_MAP ? DS_MARK_MAP : DS_MARK_LIST);
    return map->Add(Arg_GetValue(args, argc, 1), nested) ? 1 : 0;
}

bool DsMapAddReal(int32_t map, const char* key, double value) {
    const RValue real = RValue_MakeReal(value);
    return AddToLiveMap(map, key, &real);
}

bool DsMapAddString(int32_t map, const char* key, const char* value) {
    const KeyText text(value != nullptr ? value : "");
    return AddToLiveMap(map, key, &text.value);
}

// The value stays an int64 because a real holds whole numbers exactly only up to 2 to the 53rd:
// 9007199254740993 would become 9007199254740992.
bool DsMapAddInt64(int32_t map, const char* key, int64_t value) {
    const RValue number = RValue_MakeInt64(value);
    return AddToLiveMap(map, key, &number);
}

int32_t DsListCreate() {
    DsMutexGuard lock;
    // The slot is allocated and filled under one hold of the lock, so another thread taking
    // DsMutex does not find it claimed but empty.
    const int32_t index = DsList_AllocSlot();
    DsList_GetTable().Store(index, new CDS_List());
    return index;
}

void DsMapAddList(int32_t map, const char* key, int32_t list) {
    const KeyText keyValue(key != nullptr ? key : "");
    // The string in args[1] is released by keyValue alone, so keyValue has to live until the call
    // returns.
    RValue args[3] = {IndexArgument(map), keyValue.value, IndexArgument(list)};
    DsMap_AddNested(3, args, DS_KIND_LIST);
}

void DsListAddMap(int32_t list, int32_t map) {
    DsMutexGuard lock;
    CDS_List* record = ResolveList(list);
    if (record == nullptr) return;
    const RValue index = IndexArgument(map);
    record->Add(&index);
    // The mark goes on the stored copy, which is the last item: slot 2 when the size has become 3.
    // Without it Clear would treat the index as an ordinary number and leave the map alive.
    record->GetItem(record->Size() - 1)->kind |= DS_MARK_MAP;
}

void DsMapClear(int32_t map) {
    DsMutexGuard lock;
    if (CDS_Map* record = ResolveMap(map)) record->Clear();
}

void DsListClear(int32_t list) {
    DsMutexGuard lock;
    if (CDS_List* record = ResolveList(list)) record->Clear();
}

void DsListAddInt64(int32_t list, int64_t value) {
    CDS_List* record = ResolveList(list);
    if (record == nullptr) return;
    const RValue number = RValue_MakeInt64(value);
    record->Add(&number);
}

void DsMapAddValue(int32_t map, const char* key, const RValue* value) {
    DsMutexGuard lock;
    CDS_Map* record = ResolveMap(map);
    // The map is resolved before the pointers are tested, so a dead index raises the handle
    // message even when the key is null.
    if (record == nullptr || key == nullptr || value == nullptr) return;
    const KeyText keyValue(key);
    record->Add(&keyValue.value, value);
}

bool DsMapAddBool(int32_t map, const char* key, bool value) { return DsMapAddBoolChecked(map, key, value ? 1 : 0); }

void DsMapDestroy(int32_t map) {
    DsMutexGuard lock;
    DestroyDsMap(map, false);
}

void DsMapFreeNested(int32_t map) {
    DsMutexGuard lock;
    // Reads the table directly, so a dead index passes without the message that ResolveMap would
    // raise. The entries themselves are not removed.
    if (const CDS_Map* record = DsMap_GetTable().Get(map)) Ds_DestroyNested(DS_KIND_MAP, record);
}

void DsListFreeNested(int32_t list) {
    DsMutexGuard lock;
    if (const CDS_List* record = DsList_GetTable().Get(list)) Ds_DestroyNested(DS_KIND_LIST, record);
}
