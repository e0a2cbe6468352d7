// Shared fixture of the asset lookup and tag tests: fake asset tables
// installed through the lookup's table hooks, runtime errors captured, the
// resource built-ins registered, and calls of built-ins by name with their
// results described as text for table comparisons.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../app/app_test_util.h"
#include "runner/asset/asset_lookup.h"
#include "runner/asset/builtins_resource.h"
#include "runner/asset/tag_manager.h"
#include "runner/core/gc.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"

// Asset tables of every kind held by the test: a name per slot, null for an
// empty slot.
struct FakeAssets {
    static inline std::vector<const char*> names[ASSET_KIND_COUNT];
    // Counts the calls of nameOf outside 0..count-1 (the lookup must not make any).
    static inline int32_t outOfRangeCalls = 0;

    template <size_t K>
    static int32_t Count() {
        return static_cast<int32_t>(names[K].size());
    }
    template <size_t K>
    static const char* NameOf(int32_t index) {
        if (index < 0 || size_t(index) >= names[K].size()) {
            ++outOfRangeCalls;
            return nullptr;
        }
        return names[K][size_t(index)];
    }
    template <size_t K>
    static int32_t IndexOf(const char* name) {
        for (size_t i = 0; i < names[K].size(); ++i) {
            if (names[K][i] != nullptr && std::strcmp(names[K][i], name) == 0) return static_cast<int32_t>(i);
        }
        return -1;
    }
    template <size_t... K>
    static std::array<AssetTable, sizeof...(K)> Tables(std::index_sequence<K...>) {
        return {AssetTable{&Count<K>, &NameOf<K>, &IndexOf<K>}...};
    }

    // Gives a kind a table of these names.
    static void Set(AssetKind kind, std::vector<const char*> list) {
        static const std::array<AssetTable, ASSET_KIND_COUNT> tables =
            Tables(std::make_index_sequence<ASSET_KIND_COUNT>());
        names[kind] = std::move(list);
        Asset_SetTable(kind, &tables[size_t(kind)]);
    }
    static void Clear() {
        for (auto& list : names) list.clear();
        outOfRangeCalls = 0;
        Asset_ClearTables();
    }
};

class AssetTest : public AppTest {
protected:
    static inline std::vector<std::string> errors;

    void SetUp() override {
        AppTest::SetUp();
        errors.clear();
        Core_SetRaiseErrorHook([](const char* message) { errors.emplace_back(message); });
        FakeAssets::Clear();
        Tags_Reset();
    }

    void TearDown() override {
        FakeAssets::Clear();
        Tags_Reset();
        GC_CollectAll();
        Core_SetRaiseErrorHook(nullptr);
        AppTest::TearDown();
    }

public:
    static RValue Real(double x) {
        RValue v{};
        RValue_InitReal(&v, x);
        return v;
    }
    static RValue Str(const char* text) {
        RValue v{};
        RValue_InitUndefined(&v);
        Value_SetString(&v, text);
        return v;
    }
    static RValue Ref(uint32_t type, int32_t index) {
        RValue v{};
        v.kind = VALUE_REF;
        v.v64 = RValue_MakeRef(type, static_cast<uint32_t>(index));
        return v;
    }
    // An array of these values (the array takes them over).
    static RValue Array(std::vector<RValue> items) {
        RValue v{};
        RValue* block = Builtin_NewArray(v, static_cast<int32_t>(items.size()));
        for (size_t i = 0; i < items.size(); ++i) block[i] = items[i];
        return v;
    }

    // The value as comparable text: 1, -1, "name", ref 0x1000001:3, [a,b],
    // true, undefined.
    static std::string Describe(const RValue& value) {
        char text[64];
        switch (RValue_Kind(&value)) {
            case VALUE_REAL:
                std::snprintf(text, sizeof text, "%g", value.real);
                return text;
            case VALUE_STRING:
                return "\"" + std::string(value.str && value.str->text ? value.str->text : "") + "\"";
            case VALUE_REF:
                std::snprintf(text, sizeof text, "ref 0x%X:%d", RValue_RefType(&value), RValue_RefIndex(&value));
                return text;
            case VALUE_ARRAY: {
                std::string out = "[";
                const int32_t length = value.arr ? value.arr->length : 0;
                for (int32_t i = 0; i < length; ++i) out += (i ? "," : "") + Describe(value.arr->items[i]);
                return out + "]";
            }
            case VALUE_UNDEFINED:
                return "undefined";
            case VALUE_BOOL:
                return value.real != 0 ? "true" : "false";
            default:
                return "kind " + std::to_string(RValue_Kind(&value));
        }
    }

    // Calls a registered built-in by name; the arguments are released after
    // the call and the result is answered as Describe text.
    static std::string Call(const char* name, std::vector<RValue> args) {
        int32_t id = -1;
        const char* found = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        if (!Function_FindByName(name, &id) || !Function_GetInfo(id, &found, &function, &argc)) {
            ADD_FAILURE() << "no built-in " << name;
            return "";
        }
        RValue result{};
        RValue_InitUndefined(&result);
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        for (RValue& arg : args) RValue_Free(&arg);
        std::string text = Describe(result);
        RValue_Free(&result);
        return text;
    }

    // The raised errors joined by "|", cleared.
    static std::string TakeErrors() {
        std::string joined;
        for (const std::string& e : errors) joined += (joined.empty() ? "" : "|") + e;
        errors.clear();
        return joined;
    }
};
