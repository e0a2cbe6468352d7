// Shared fixture of the data-structure tests: the collector fixture, values
// made on the spot, structures entered in their tables, and every table
// emptied after each test.
#pragma once

#include <string>

#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_sequence.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "tests/core/gc_test_support.h"

// Keeps the data-structure tables empty between tests and gives short ways to fill them. NewList
// and NewMap reserve a slot and store a fresh container there; List and Map fetch it back by the
// returned index. TearDown empties the tables before the base fixture shuts down, so that order
// must stay. Real, Int64, Int32, Marked and Ref return bare values with no clean-up of their own,
// while Value frees what it holds when its scope ends.
class DsTest : public GCTest {
protected:
    void TearDown() override {
        DS_FreeAll();
        GCTest::TearDown();
    }

public:
    // An owned value, released at the end of its scope.
    struct Value {
        RValue v{};
        Value() { RValue_InitUndefined(&v); }
        ~Value() {
            // Strips mark bits such as DS_MARK_MAP first, so that RValue_Free is given the plain
            // kind.
            v.kind &= VALUE_KIND_MASK;
            RValue_Free(&v);
        }
        Value(const Value&) = delete;
        Value& operator=(const Value&) = delete;
        RValue* p() { return &v; }
    };

    static RValue Real(double x) { return RValue_MakeReal(x); }
    static RValue Int64(int64_t x) { return RValue_MakeInt64(x); }
    static RValue Int32(int32_t x) { return RValue_MakeInt32(x); }
    static void Text(Value& value, const char* text) { Value_SetString(value.p(), text); }
    // A real standing for a nested structure of the kind's table.
    static RValue Marked(int32_t kind, int32_t index) {
        RValue value = Real(index);
        // Any kind other than DS_KIND_MAP gets the list mark. The index stays readable as a real,
        // because the mark goes into the kind bits.
        value.kind |= kind == DS_KIND_MAP ? DS_MARK_MAP : DS_MARK_LIST;
        return value;
    }
    static RValue Ref(int32_t kind, int32_t index) {
        RValue value{};
        value.v64 = RValue_MakeRef(DsKind_RefType(kind), static_cast<uint32_t>(index));
        value.kind = VALUE_REF;
        return value;
    }
    static std::string TextOf(const RValue* value) {
        if (RValue_Kind(value) != VALUE_STRING || value->str == nullptr) return "<not text>";
        return value->str->text;
    }

    static int32_t NewList() {
        // Held over both steps, so that no other holder of the lock meets a reserved slot before
        // its container is stored.
        DsMutexGuard lock;
        const int32_t index = DsList_AllocSlot();
        DsList_GetTable().Store(index, new CDS_List());
        return index;
    }
    static int32_t NewMap(int32_t buckets = 256) {
        DsMutexGuard lock;
        const int32_t index = DsMap_AllocSlot();
        DsMap_GetTable().Store(index, new CDS_Map(buckets));
        return index;
    }
    static CDS_List* List(int32_t index) { return DsList_GetTable().Get(index); }
    static CDS_Map* Map(int32_t index) { return DsMap_GetTable().Get(index); }
    static int32_t LiveLists() { return DsList_CountLive(nullptr, nullptr); }
    static int32_t LiveMaps() { return DsMap_CountLive(nullptr, nullptr); }
};
