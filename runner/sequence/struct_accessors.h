// What the accessor properties of the sequence and curve structs share: the
// object behind self, the index argument, and the answers of scalar getters.
// A getter receives the element index (ARRAY_NO_INDEX for a whole read); a
// setter the value and the index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/vm_error.h"

struct CInstance;

template <typename T>
T* Accessor_Self(CInstance* self) {
    return static_cast<T*>(reinterpret_cast<ZQObjectBase*>(self));
}

inline int64_t Accessor_IndexOf(const RValue* index) { return RValue_AsInt64(index); }
inline bool Accessor_HasIndex(int64_t index) { return index != int64_t(ARRAY_NO_INDEX); }

// Scalar properties refuse an index; true after raising.
inline bool Accessor_RefuseIndex(const RValue* index) {
    if (!Accessor_HasIndex(Accessor_IndexOf(index))) return false;
    VM_RaiseError("trying to index a property which is not an array");
    return true;
}

inline RValue* Accessor_AnswerReal(RValue* result, double value) {
    RValue_Free(result);
    RValue_InitReal(result, value);
    return result;
}

// A copy of the text; "" for none.
inline RValue* Accessor_AnswerText(RValue* result, const std::optional<std::string>& text) {
    RValue_Free(result);
    Value_SetString(result, text ? text->c_str() : "");
    return result;
}

// The names an array-valued property's messages give: the property and
// what an entry must be ("channels", "an animation curve channel"). A
// property whose whole-write refusal is worded otherwise raises it through
// badEntry (given the texts and the entry's position).
struct ListTexts {
    const char* property;
    const char* entryKind;
    void (*badEntry)(const ListTexts& texts, int32_t entry) = nullptr;
};

// The wording of a list read outside its entries: the curve structs' "Trying
// to access entry %d in an array with %d elements", or the sequence structs'
// "trying to access index %d from an array with %d elements".
enum class ListRangeText { Entry, Index };

// Scalar setters of enumerated values: the value truncated toward zero when
// it lies in 0..highest (NaN and infinities do not); otherwise false, after
// printing outOfBounds (a format of the value as a real) on the debug
// console.
bool Accessor_ReadEnumValue(const RValue* value, int32_t highest, void (*outOfBounds)(double value), int32_t* out);
// A struct value's object when it has the object kind, else null.
ZQObjectBase* Accessor_ObjectOfKind(const RValue* value, int32_t kind);

// Reads a list property of size entries: with an index the one entry
// (raising "Trying to access entry %d in an array with %d elements" outside
// the list), else a new array of them all. item(at, out) makes a new value
// of entry at in out, raw storage.
template <typename Item>
RValue* Accessor_ReadList(RValue* result, size_t size, const RValue* indexValue, Item item,
                          ListRangeText range = ListRangeText::Entry) {
    const int64_t index = Accessor_IndexOf(indexValue);
    if (Accessor_HasIndex(index)) {
        if (index < 0 || uint64_t(index) >= size) {
            if (range == ListRangeText::Index) {
                VM_RaiseError("trying to access index %d from an array with %d elements", int32_t(index),
                              int32_t(size));
            } else {
                VM_RaiseError("Trying to access entry %d in an array with %d elements", int32_t(index),
                              int32_t(size));
            }
            return result;
        }
        RValue entry{};
        item(size_t(index), &entry);
        RValue_Free(result);
        *result = entry;
        return result;
    }
    ValueArray* record = ValueArray_Create();
    for (size_t at = 0; at < size; ++at) {
        RValue entry{};
        item(at, &entry);
        Array_PushValueTo(record, &entry);
        RValue_Free(&entry);
    }
    RValue_Free(result);
    result->arr = record;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    return result;
}

// Writes a list property of size entries, changing nothing when a check
// fails (after raising). Without an index an array replaces the whole list
// (replaceAll(items, count), every item accepted) and any other value is
// ignored; with one, an accepted value replaces an entry or is appended
// just after the last (storeAt(at, value), at == size appending). True
// when the list was written.
template <typename Accepts, typename StoreAt, typename ReplaceAll>
bool Accessor_WriteList(size_t size, const RValue* value, const RValue* indexValue, const ListTexts& texts,
                        Accepts accepts, StoreAt storeAt, ReplaceAll replaceAll) {
    const int64_t index = Accessor_IndexOf(indexValue);
    if (!Accessor_HasIndex(index)) {
        if (RValue_Kind(value) != VALUE_ARRAY) return false;
        const ValueArray* record = value->arr;
        const int32_t length = record != nullptr ? record->length : 0;
        if (length > 0 && record->items == nullptr) {
            VM_RaiseError("Invalid array passed to %s property", texts.property);
            return false;
        }
        for (int32_t i = 0; i < length; ++i) {
            if (!accepts(&record->items[i])) {
                if (texts.badEntry != nullptr) {
                    texts.badEntry(texts, i);
                } else {
                    VM_RaiseError("Entry %d in array passed to %s property is not %s", i, texts.property,
                                  texts.entryKind);
                }
                return false;
            }
        }
        replaceAll(length > 0 ? record->items : nullptr, length);
        return true;
    }
    if (!accepts(value)) {
        VM_RaiseError("Parameter passed to %s property is not %s", texts.property, texts.entryKind);
        return false;
    }
    if (index < 0 || uint64_t(index) > size) {
        VM_RaiseError("Array index %d passed to %s property is invalid\nYou can only overwrite an existing entry or "
                      "add a new one just following the existing entries",
                      int32_t(index), texts.property);
        return false;
    }
    storeAt(size_t(index), value);
    return true;
}
