// The ds_map built-ins. Every one holds "DsMutex" for the whole call: other
// threads build maps for asynchronous events. Keys and values handed back
// lose their nesting marks.
#include <cstdint>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_native.h"
#include "runner/data/ds_value.h"
#include "runner/lib/array_support.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/builtins_ds_support.h"
#include "runner/vm/vm_error.h"

namespace {

// Takes no lock itself. The caller must already hold DsMutex and keep it for as long as it uses
// the pointer, because another thread could otherwise change the table or the map meanwhile.
CDS_Map* MapArg(int argc, const RValue* args, int32_t position = 0) {
    return Ds_Arg(DsMap_GetTable(), DS_KIND_MAP, argc, args, position);
}

// The key is at argument 1 and the value at argument 2 for the built-ins that use these two
// helpers, so a built-in with another layout must not call them.
const RValue* KeyArg(int argc, const RValue* args) { return Arg_GetValue(args, argc, 1); }
const RValue* ValueArg(int argc, const RValue* args) { return Arg_GetValue(args, argc, 2); }

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Held from taking the slot until the map is stored in it, so no other thread that takes the
    // mutex can meet a slot that is reserved but still empty.
    DsMutexGuard lock;
    // Only a call with exactly one argument chooses the bucket count: 64 gives 64, while no
    // argument, or two, gives 256. The number is not range checked here.
    const int32_t buckets = argc == 1 ? Arg_GetInt32(args, argc, 0) : 256;
    DsHandleTable<CDS_Map>& table = DsMap_GetTable();
    const int32_t index = table.AllocSlot();
    // From here on the table holds the only pointer to the map. The script gets the slot number in
    // a handle, and the map goes away through ds_map_destroy.
    table.Store(index, new CDS_Map(buckets));
    Ds_SetHandle(&result, DS_KIND_MAP, index);
}

// Range checked only: a map destroyed before only warns.
void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    const int32_t index = Ds_ResolveHandle(args, argc, 0, DS_KIND_MAP, false);
    if (index < 0) return;
    // A false answer means that the slot was already empty. That is a warning and not an error, so
    // destroying a map twice does not raise.
    if (!Ds_DestroyWithNested(DS_KIND_MAP, index)) {
        VM_Warning("ds_map_destroy::Attempting to destroy a dsmap that is already null at index %d\n", index);
    }
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(argc, args)) map->Clear();
}

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // One guard spans both lookups and the copy, so neither map can be destroyed or changed by a
    // thread that respects the mutex while Assign reads one and writes the other.
    DsMutexGuard lock;
    CDS_Map* destination = MapArg(argc, args, 0);
    if (destination == nullptr) return;
    const CDS_Map* source = MapArg(argc, args, 1);
    if (source != nullptr) destination->Assign(source);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (const CDS_Map* map = MapArg(argc, args)) RValue_InitReal(&result, map->Size());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (const CDS_Map* map = MapArg(argc, args)) RValue_InitReal(&result, map->Empty() ? 1 : 0);
}

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(argc, args)) {
        // The bool from Add reaches the script as a real 1 or 0. ds_map_set makes the similar call
        // but reports nothing.
        RValue_InitReal(&result, map->Add(KeyArg(argc, args), ValueArg(argc, args)) ? 1 : 0);
    }
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(argc, args)) map->Set(KeyArg(argc, args), ValueArg(argc, args));
}

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    CDS_Map* map = MapArg(argc, args);
    if (map == nullptr) return;
    // The answer is copied from the argument and not read back from the map, so it does not depend
    // on what Set does with the key.
    RValue_Assign(&result, ValueArg(argc, args));
    map->Set(KeyArg(argc, args), ValueArg(argc, args));
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    CDS_Map* map = MapArg(argc, args);
    if (map == nullptr) return;
    // Set hands the previous value out through its third argument. It comes as stored, possibly
    // with a nesting mark, which the next line removes.
    map->Set(KeyArg(argc, args), ValueArg(argc, args), &result);
    result.kind &= VALUE_KIND_MASK;
}

// DsMap_AddNested resolves the arguments and does the adding. A negative number from it means that
// nothing was added, and result is then left as it came in.
void AddNested(RValue& result, int argc, RValue* args, int32_t kind) {
    const int32_t added = DsMap_AddNested(argc, args, kind);
    if (added >= 0) RValue_InitReal(&result, added);
}

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    AddNested(result, argc, args, DS_KIND_LIST);
}

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    AddNested(result, argc, args, DS_KIND_MAP);
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (CDS_Map* map = MapArg(argc, args)) {
        RValue_InitReal(&result, map->Replace(KeyArg(argc, args), ValueArg(argc, args)) ? 1 : 0);
    }
}

// ds_map_replace_list / ds_map_replace_map: the third argument is read as
// a plain index (a handle of any kind gives its slot) and must name a live
// structure of the kind, and a map not the one replaced into.
void ReplaceNested(RValue& result, int argc, RValue* args, int32_t kind) {
    DsMutexGuard lock;
    // The slot number is kept because it is compared with the nested index below, which MapArg
    // would not allow.
    const int32_t mapIndex = Ds_ResolveHandle(args, argc, 0, DS_KIND_MAP, true);
    CDS_Map* map = DsMap_GetTable().Get(mapIndex);
    if (map == nullptr) return;
    const int32_t nested = Arg_GetInt32(args, argc, 2);
    // Raising the error does not leave this function, so the explicit return is needed: the code
    // below takes the address of args[2], which does not exist with fewer than three arguments.
    if (argc < 3) return;  // the missing value raised above
    // Applies to maps only. Lists and maps live in separate tables, so list 3 inside map 3 is a
    // different structure with the same number, while map 3 inside map 3 would contain itself.
    if (kind == DS_KIND_MAP && nested == mapIndex) {
        Core_RaiseError("Unable to use same map for replace");
        return;
    }
    // Checked before the mark is set, so that a value is never marked as nested when its index
    // names nothing alive.
    if (!Ds_Exists(kind, nested)) {
        Core_RaiseError(kind == DS_KIND_MAP ? "Invalid map index for value" : "Invalid list index for value");
        return;
    }
    RValue* value = &args[2];
    // Keeps the low 28 bits of the kind, clears the top four and sets one mark, so a mark left in
    // those top bits does not survive beside the new one. MarkItem in the list built-ins adds to
    // the marks instead. The argument itself is changed, because that same value is what Replace
    // receives next.
    value->kind = (value->kind & 0x0FFFFFFF) | (kind == DS_KIND_MAP ? DS_MARK_MAP : DS_MARK_LIST);
    RValue_InitReal(&result, map->Replace(KeyArg(argc, args), value) ? 1 : 0);
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ReplaceNested(result, argc, args, DS_KIND_LIST);
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ReplaceNested(result, argc, args, DS_KIND_MAP);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    // Whether the key was present is not reported; a script that needs to know must ask
    // ds_map_exists first.
    if (CDS_Map* map = MapArg(argc, args)) map->Delete(KeyArg(argc, args));
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (const CDS_Map* map = MapArg(argc, args)) RValue_InitReal(&result, map->Exists(KeyArg(argc, args)) ? 1 : 0);
}

// The keys or values in iteration order, into a new array or appended to
// the given one at its length (written in place, as array_push writes).
void ToArray(RValue& result, CInstance* self, int argc, RValue* args, bool keys) {
    DsMutexGuard lock;
    const CDS_Map* map = MapArg(argc, args);
    if (map == nullptr) return;
    ValueArray* record = nullptr;
    // Any second argument selects the append form and must be an array. Another kind raises an
    // error before result is touched.
    if (argc > 1) {
        if (RValue_Kind(&args[1]) != VALUE_ARRAY) {
            Core_RaiseError("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        // Result is made to refer to the array that was passed in, and record is then taken from
        // result, so the script gets back the array it gave.
        RValue_Assign(&result, &args[1]);
        record = result.arr;
    } else {
        record = ArrayResult_New(result);
    }
    // Stops only after result has been set, so an empty map still answers with an array: a new
    // empty one, or the given one unchanged.
    if (record == nullptr || map->Empty()) return;
    // Lives to the end of the function, so it covers the resize and each element write below.
    ArrayOwnerTokenScope token(record);
    // Writing starts at the old length. An array of 3 and a map of 2 pairs give a resize to 5 and
    // writes at 3 and 4; a new array starts at 0.
    int32_t at = record->length;
    // Room for all pairs is made once, before the first write. If that fails nothing is written,
    // and result still holds the array.
    if (!ValueArray_Resize(record, at + map->Size())) return;
    map->ForEach([&](const DsMapPair& pair) {
        // An unmarked local copy is written, so the pair in the map keeps its mark while the array
        // element has none.
        const RValue plain = Ds_Unmarked(keys ? &pair.key : &pair.value);
        Array_SetElement(&result, &plain, self, at++);
    });
}

void F_DsMapKeysToArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ToArray(result, self, argc, args, true);
}

void F_DsMapValuesToArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ToArray(result, self, argc, args, false);
}

// The pair of the key at argument 1, or null.
const DsMapPair* PairArg(int argc, const RValue* args) {
    const CDS_Map* map = MapArg(argc, args);
    // Null covers both a missing map and a missing key, and the callers treat them alike. The pair
    // belongs to the map, so it may be used only while the caller's guard is held.
    return map != nullptr ? map->Find(KeyArg(argc, args)) : nullptr;
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (const DsMapPair* pair = PairArg(argc, args)) Ds_AssignUnmarked(&result, &pair->value);
}

void IsMarked(RValue& result, int argc, RValue* args, uint32_t mark) {
    DsMutexGuard lock;
    // The mark tested is that of the value, not of the key. A missing key leaves result untouched
    // instead of answering false.
    if (const DsMapPair* pair = PairArg(argc, args)) RValue_InitBool(&result, (pair->value.kind & mark) != 0);
}

void F_DsMapIsMap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    IsMarked(result, argc, args, DS_MARK_MAP);
}

void F_DsMapIsList(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    IsMarked(result, argc, args, DS_MARK_LIST);
}

// Ends a walk quietly: with no pair to give, result stays as it came in. It runs inside the
// caller's guard, since the key is copied out of the map.
void KeyResult(RValue& result, const DsMapPair* pair) {
    if (pair != nullptr) Ds_AssignUnmarked(&result, &pair->key);
}

void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (const CDS_Map* map = MapArg(argc, args)) KeyResult(result, map->FindFirst());
}

void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (const CDS_Map* map = MapArg(argc, args)) KeyResult(result, map->FindLast());
}

void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    // A walk keeps no state between calls. Each step looks up the key it is given and takes the
    // lock anew, so another thread may change the map between two steps.
    if (const CDS_Map* map = MapArg(argc, args)) KeyResult(result, map->FindNext(KeyArg(argc, args)));
}

void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    if (const CDS_Map* map = MapArg(argc, args)) KeyResult(result, map->FindPrevious(KeyArg(argc, args)));
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    // The text is built with the mutex held, so it shows the map at one moment and not halfway
    // through another thread's change.
    if (const CDS_Map* map = MapArg(argc, args)) Ds_SetTextResult(result, map->WriteToString(), "ds_map_write");
}

// Both text forms are told apart by their text; a legacy argument is read
// (and must convert) but changes nothing.
void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsMutexGuard lock;
    CDS_Map* map = MapArg(argc, args);
    if (map == nullptr) return;
    const char* text = Arg_GetString(args, argc, 1);
    if (argc > 2) Arg_GetInt32(args, argc, 2);
    // Unlike ds_list_read, there is no test for empty text here; it goes to ReadFromString like
    // any other.
    map->ReadFromString(text);
}

// The counts do not tell everything: ds_map_create is listed with 0 but reads an optional bucket
// count, and ds_map_read looks at a third argument. The two array built-ins carry -1 because their
// second argument is optional.
const LibBuiltinEntry kMapBuiltins[] = {
    {"ds_map_create", 0, F_DsMapCreate},
    {"ds_map_destroy", 1, F_DsMapDestroy},
    {"ds_map_clear", 1, F_DsMapClear},
    {"ds_map_copy", 2, F_DsMapCopy},
    {"ds_map_size", 1, F_DsMapSize},
    {"ds_map_empty", 1, F_DsMapEmpty},
    {"ds_map_add", 3, F_DsMapAdd},
    {"ds_map_set", 3, F_DsMapSet},
    {"ds_map_set_pre", 3, F_DsMapSetPre},
    {"ds_map_set_post", 3, F_DsMapSetPost},
    {"ds_map_add_list", 3, F_DsMapAddList},
    {"ds_map_add_map", 3, F_DsMapAddMap},
    {"ds_map_replace", 3, F_DsMapReplace},
    {"ds_map_replace_list", 3, F_DsMapReplaceList},
    {"ds_map_replace_map", 3, F_DsMapReplaceMap},
    {"ds_map_delete", 2, F_DsMapDelete},
    {"ds_map_exists", 2, F_DsMapExists},
    {"ds_map_keys_to_array", -1, F_DsMapKeysToArray},
    {"ds_map_values_to_array", -1, F_DsMapValuesToArray},
    {"ds_map_find_value", 2, F_DsMapFindValue},
    {"ds_map_is_map", 2, F_DsMapIsMap},
    {"ds_map_is_list", 2, F_DsMapIsList},
    {"ds_map_find_first", 1, F_DsMapFindFirst},
    {"ds_map_find_last", 1, F_DsMapFindLast},
    {"ds_map_find_next", 2, F_DsMapFindNext},
    {"ds_map_find_previous", 2, F_DsMapFindPrevious},
    {"ds_map_write", 1, F_DsMapWrite},
    {"ds_map_read", 2, F_DsMapRead},
};

}  // namespace

// Hands the whole table over in one call, so a new map built-in needs only its function and a line
// in the table.
void Builtins_DsMap_Register() { LibBuiltins_AddAll(kMapBuiltins); }
