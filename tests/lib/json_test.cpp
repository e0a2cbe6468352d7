// JSON conversion through the built-ins and the services: json-c's exact
// text for each value kind, the special strings both ways, the int64 range
// rules, cycles, strict mode, revivers and replacers, references by type
// group, and the ds_map family with its marked nested structures.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"
#include "runner/lib/json.h"
#include "runner/lib/json_internal.h"
#include "runner/vm/script_object.h"
#include "tests/vm/vm_test_support.h"

namespace {

// Runs values through json_stringify, json_parse, json_encode and json_decode, and through the
// text services beneath them. The fixture answers the converter's questions about strict mode,
// asset names and the last instance id with fixed hooks, so results depend on nothing outside the
// test. Helpers build strings, references, arrays and structs; a built-in call releases its
// arguments, so a value needed afterwards goes through Keep. The strict hook reads this flag when
// asked, which lets a test turn strictness off midway.
bool g_strict = true;

class JsonTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ScriptObject_InstallValueHooks();
        for (const BuiltinRow& row : Builtins_JsonRows()) Function_Add(row.name, row.function, row.argc);
        g_strict = true;
        JsonHooks hooks;
        hooks.strict = [] { return g_strict; };
        // Knows a single asset, spr_player, with index 7 and kind 1. Other names give -1 and leave
        // the kind unwritten.
        hooks.findAsset = [](const char* name, int32_t* kind) {
            if (std::string(name) != "spr_player") return -1;
            *kind = 1;
            return 7;
        };
        // Instance references are checked against this id: 100005 parses back as itself, 100011
        // lies above it and does not.
        hooks.lastInstanceId = [] { return 100010; };
        JSON_SetHooks(hooks);
    }
    // The kept values are released first, while the VM and its global object still exist; the base
    // class goes last.
    void TearDown() override {
        for (RValue& value : kept_) RValue_Free(&value);
        kept_.clear();
        JSON_SetHooks(JsonHooks{});
        DS_FreeAll();
        VMTest::TearDown();
    }

    // Keeps a value alive (a global member) until the test ends.
    RValue Keep(const RValue& value) {
        // The fixture's list holds the value passed in and TearDown frees it. The caller gets a
        // separate copy, which can be given to a call that releases its arguments.
        kept_.push_back(value);
        // The number is the list's size after the push, so the members are kept1, kept2 and so on,
        // and no value replaces an earlier one.
        global->AddRValueByName(("kept" + std::to_string(kept_.size())).c_str(), &value, 0);
        RValue copy{};
        RValue_CopyConstruct(&copy, &value);
        return copy;
    }
    static RValue Str(const char* text) {
        RValue value{};
        Value_SetString(&value, text);
        return value;
    }
    static RValue Ref(uint32_t type, int32_t index) {
        RValue value{};
        // Type and index share the 64-bit field. The cast keeps the bits of a negative index, so
        // -4 still reads back as -4.
        value.v64 = RValue_MakeRef(type, static_cast<uint32_t>(index));
        value.kind = VALUE_REF;
        return value;
    }
    static RValue Bool(bool flag) {
        RValue value{};
        RValue_InitBool(&value, flag);
        return value;
    }
    // A new array of the values (taken).
    RValue Array(std::vector<RValue> values) {
        RValue array{};
        // Starting from zero reals makes a real array of length 0, so Array({}) is an empty array
        // and not undefined.
        Array_FromReals(&array, nullptr, 0);
        for (size_t i = 0; i < values.size(); ++i) {
            Array_SetElement(&array, &values[i], nullptr, static_cast<int32_t>(i));
            // The array holds its own copy of the element, so the original is released here.
            RValue_Free(&values[i]);
        }
        return array;
    }
    // A new struct of the members (values taken).
    RValue Struct(std::vector<std::pair<const char*, RValue>> members) {
        RValue value{};
        Value_NewScriptStruct(&value);
        for (auto& [name, member] : members) {
            value.obj->AddRValueByName(name, &member, PROPERTY_ALL);
            RValue_Free(&member);
        }
        return value;
    }
    // Calls a built-in; the arguments are released afterwards.
    static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltinTaking(name, std::move(args)); }
    // json_stringify of a value (taken) as text.
    static std::string Stringify(RValue value, bool pretty = false) {
        // The call releases the value, so callers must not use it again unless it came from Keep
        // or they made another copy. The text is copied before the result is freed.
        RValue result = Call("json_stringify", {value, Bool(pretty)});
        std::string text = Text(&result);
        RValue_Free(&result);
        return text;
    }
    static RValue Parse(const char* text) { return Call("json_parse", {Str(text)}); }

    std::vector<RValue> kept_;
};

TEST_F(JsonTest, StringifyGivesJsonCsTextForEachKind) {
    // Reals print with up to 17 digits and at least one decimal, so 100 becomes 100.0 while an
    // int32 has none. An int64 prints as an integer only strictly inside the int range: 2147483646
    // does, 2147483647 becomes a real. Values such as 2^62 + 1, whose last bit a double would
    // lose, go out as marked hex strings, negative ones in two's complement.
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {RValue_MakeReal(0.7), "0.69999999999999996"},
        {RValue_MakeReal(100), "100.0"},
        {RValue_MakeReal(NAN), "\"@@nan$$\""},
        {RValue_MakeReal(INFINITY), "\"@@infinity$$\""},
        {RValue_MakeReal(-INFINITY), "\"@@-infinity$$\""},
        {RValue_MakeInt32(-5), "-5"},
        {RValue_MakeInt64(2147483646), "2147483646"},
        {RValue_MakeInt64(2147483647), "2147483647.0"},  // outside the int range used
        {RValue_MakeInt64(-2147483648LL), "-2147483648.0"},
        {RValue_MakeInt64(1LL << 32), "4294967296.0"},
        {RValue_MakeInt64((1LL << 62) + 1), "\"@i64@4000000000000001$i64$\""},
        {RValue_MakeInt64(-((1LL << 62) + 1)), "\"@i64@bfffffffffffffff$i64$\""},
        {RValue_MakeInt64(INT64_MAX), "\"@i64@7fffffffffffffff$i64$\""},
        {Bool(true), "true"},
        {Bool(false), "false"},
        {Str("a/b \"q\""), "\"a\\/b \\\"q\\\"\""},
        {Ref(REF_DS_MAP, 3), "\"@ref ds_map(3)\""},
        {Ref(REF_INSTANCE, 100001), "\"@ref instance(100001)\""},
        {Ref(0x1000001, 2), "\"@ref sprite(-1)\""},  // no asset names installed
        {Ref(0x10000000, 1), "\"@ref unknown\""},
    };
    for (Case& c : cases) EXPECT_EQ(Stringify(c.value), c.text) << c.text;
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    EXPECT_EQ(Stringify(undefined), "null");
}

TEST_F(JsonTest, StructsAndArraysNestAndCyclesCloseWithNull) {
    RValue record = Keep(Struct({{"a", RValue_MakeReal(1)}, {"b", Str("x")}}));
    const std::string text = Stringify(record);
    // The text is read back with json-c, so the check does not depend on the order in which the
    // members were written.
    json_object* parsed = json_tokener_parse(text.c_str());
    ASSERT_NE(parsed, nullptr) << text;
    EXPECT_EQ(json_object_object_length(parsed), 2);
    EXPECT_EQ(json_object_get_double(json_object_object_get(parsed, "a")), 1.0);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(parsed, "b")), "x");
    // Dropping the root releases the members with it; the objects fetched above are borrowed and
    // must not be released separately.
    json_object_put(parsed);

    RValue array = Array({RValue_MakeReal(1)});
    // Puts the array into itself as element 1. The writer gives null when it meets an array it is
    // already inside, so the output ends.
    Array_SetElementNoCopy(&array, &array, nullptr, 1);
    RValue copy{};
    RValue_CopyConstruct(&copy, &array);
    EXPECT_EQ(Stringify(copy), "[1.0,null]") << "the inner occurrence";
    // Overwriting the self entry with 0 opens the ring, so releasing the array does not lead back
    // into it.
    RValue zero = RValue_MakeReal(0);
    Array_SetElementNoCopy(&array, &zero, nullptr, 1);
    RValue_Free(&array);

    RValue self = Keep(Struct({}));
    self.obj->AddRValueByName("me", &self, PROPERTY_ALL);
    EXPECT_EQ(Stringify(self), "{\"me\":null}");

    // The pretty form indents by two spaces a level, and an empty array still opens and closes on
    // separate lines.
    EXPECT_EQ(Stringify(Array({RValue_MakeReal(1), Array({})}), true), "[\n  1.0,\n  [\n  ]\n]");
    EXPECT_EQ(RaisedMessage([] { Call("json_stringify", {}); }), "json_stringify expects a parameter");
}

// Chains of structs and of arrays deeper than json_parse reads are cut with
// null where the parse limit lies, so the text always reads back; a 50,000
// deep chain ran off the stack before.
TEST_F(JsonTest, StringifyWritesNoDeeperThanParseReads) {
    // Static so that the print hook, which captures nothing, can append to it.
    static std::string printed;
    printed.clear();
    Core_SetPrintHooks([](const char* text) { printed += text; }, nullptr);
    // The limit itself and one level more show where the cut begins; 50000 shows that the writer
    // does not follow a chain to its end.
    const struct {
        int32_t depth;
        bool structs;
    } cases[] = {{JSON_MAX_WRITE_DEPTH, true}, {JSON_MAX_WRITE_DEPTH + 1, true}, {50000, true},
                 {JSON_MAX_WRITE_DEPTH, false}, {50000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << (c.structs ? " structs" : " arrays"));
        printed.clear();
        RValue chain = RValue_MakeReal(7);
        // Builds from the inside out: 7 is the core and each pass wraps the chain so far. Both
        // helpers take the old chain, leaving a single value to hold. Three passes over structs
        // give n inside n inside n.
        for (int32_t i = 0; i < c.depth; ++i) chain = c.structs ? Struct({{"n", chain}}) : Array({chain});
        const std::string text = Stringify(Keep(chain));
        const char open = c.structs ? '{' : '[';
        // Neither bracket occurs inside a string or name here, so counting the opening ones gives
        // the number of levels written.
        const int32_t written = int32_t(std::count(text.begin(), text.end(), open));
        EXPECT_EQ(written, std::min(c.depth, JSON_MAX_WRITE_DEPTH));
        EXPECT_EQ(text.find("null") != std::string::npos, c.depth > JSON_MAX_WRITE_DEPTH) << text.substr(0, 64);
        // The notice must appear exactly when levels were dropped, together with the null in the
        // text.
        EXPECT_EQ(printed.find("nested deeper than 127 levels") != std::string::npos, c.depth > JSON_MAX_WRITE_DEPTH);
        RValue back{};
        EXPECT_TRUE(JSON_ParseString(&back, text.c_str())) << "json_parse reads what json_stringify wrote";
        RValue_Free(&back);
    }
    Core_SetPrintHooks(nullptr, nullptr);
}

TEST_F(JsonTest, ParseMapsJsonValuesToScriptValues) {
    RValue array = Parse("[1, 2.5, true, null, \"s\"]");
    ASSERT_EQ(RValue_Kind(&array), VALUE_ARRAY);
    ASSERT_EQ(array.arr->length, 5);
    EXPECT_EQ(RValue_Kind(&array.arr->items[0]), VALUE_REAL);
    EXPECT_EQ(array.arr->items[1].real, 2.5);
    EXPECT_EQ(RValue_Kind(&array.arr->items[2]), VALUE_BOOL);
    EXPECT_EQ(RValue_Kind(&array.arr->items[3]), VALUE_UNDEFINED);
    EXPECT_EQ(Text(&array.arr->items[4]), "s");
    RValue_Free(&array);

    // A whole number too large for 32 bits stays an int64; small ones such as the 1 above become
    // reals.
    RValue wide = Parse("5000000000");
    EXPECT_EQ(RValue_Kind(&wide), VALUE_INT64);
    EXPECT_EQ(wide.v64, 5000000000LL);
    RValue literalNull = Parse(" null ");
    EXPECT_EQ(RValue_Kind(&literalNull), VALUE_UNDEFINED);

    RValue object = Parse("{\"x\": {\"y\": [2]}}");
    ASSERT_EQ(RValue_Kind(&object), VALUE_OBJECT);
    // Nested objects become script structs of the same class name as the outer one.
    EXPECT_STREQ(object.obj->className, "___struct___");
    RValue* x = object.obj->FindMemberByName("x");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->obj->className, "___struct___");
    EXPECT_EQ(Stringify(object), "{\"x\":{\"y\":[2.0]}}") << "ints come back as reals";
}

TEST_F(JsonTest, SpecialStringsDecodeUnlessStringsAreKept) {
    // The int64 form needs a five-character prefix, a five-character suffix and at least one hex
    // digit between them, so 10 characters stay text and 11 already give a number: f is 15, ff is
    // 255. The match is exact, and a trailing space or a missing last $ leaves a plain string.
    struct Case {
        const char* json;
        uint32_t kind;
        double real;
        int64_t wide;
    } cases[] = {
        {"\"@@nan$$\"", VALUE_REAL, NAN, 0},
        {"\"@@infinity$$\"", VALUE_REAL, INFINITY, 0},
        {"\"@@-infinity$$\"", VALUE_REAL, -INFINITY, 0},
        {"\"@i64@ff$i64$\"", VALUE_INT64, 0, 255},  // 12 characters
        {"\"@i64@f$i64$\"", VALUE_INT64, 0, 15},    // 11 characters
        {"\"@i64@$i64$\"", VALUE_STRING, 0, 0},     // 10 characters stay text
        {"\"@i64@ff$i64\"", VALUE_STRING, 0, 0},
        {"\"@@nan$$ \"", VALUE_STRING, 0, 0},
        {"\"@i64@4000000000000001$i64$\"", VALUE_INT64, 0, (1LL << 62) + 1},
    };
    for (const Case& c : cases) {
        RValue value = Parse(c.json);
        EXPECT_EQ(RValue_Kind(&value), c.kind) << c.json;
        // NaN is not equal to itself, so it needs its own check.
        if (c.kind == VALUE_REAL && std::isnan(c.real)) {
            EXPECT_TRUE(std::isnan(value.real));
        } else if (c.kind == VALUE_REAL) {
            EXPECT_EQ(value.real, c.real) << c.json;
        }
        if (c.kind == VALUE_INT64) {
            EXPECT_EQ(value.v64, c.wide) << c.json;
        }
        RValue_Free(&value);

        RValue undefined{};
        RValue_InitUndefined(&undefined);
        // The flag is the third argument; undefined fills the reviver's place. With it set, even
        // the special forms stay strings.
        RValue kept = Call("json_parse", {Str(c.json), undefined, Bool(true)});
        EXPECT_EQ(RValue_Kind(&kept), VALUE_STRING) << "keep strings: " << c.json;
        RValue_Free(&kept);
    }
    RValue after = Parse("\"@@nan$$\"");
    EXPECT_EQ(RValue_Kind(&after), VALUE_REAL) << "the flag lasts for one call";
}

TEST_F(JsonTest, ErrorsAndTheStrictOption) {
    // A complete value followed by other text is an error in strict mode, whereas white space
    // after it, as in the [1] below, is accepted.
    EXPECT_EQ(RaisedMessage([] { Parse("{} x"); }), "JSON parse error : extra characters at the end of JSON");
    EXPECT_EQ(RaisedMessage([] { Parse("{"); }), "JSON parse error : unexpected end of data");
    EXPECT_EQ(RaisedMessage([] { Call("json_parse", {RValue_MakeReal(1)}); }),
              "json_parse : expects a string argument");
    RValue trailingSpace = Parse("[1]  \n");
    EXPECT_EQ(RValue_Kind(&trailingSpace), VALUE_ARRAY);
    RValue_Free(&trailingSpace);

    // From here on the hook answers false, and a failed parse yields an empty struct where it
    // raised an error before.
    g_strict = false;
    RValue lax = Parse("{} x");
    ASSERT_EQ(RValue_Kind(&lax), VALUE_OBJECT) << "an empty struct";
    EXPECT_EQ(Stringify(lax), "{}");

    RValue out{};
    // The service reports failure through its result and leaves undefined in the output. A null
    // text counts as success.
    EXPECT_FALSE(JSON_ParseString(&out, "[1,"));
    EXPECT_EQ(RValue_Kind(&out), VALUE_UNDEFINED);
    EXPECT_TRUE(JSON_ParseString(&out, nullptr));
    EXPECT_TRUE(JSON_ParseString(&out, "[1]//comment to the end")) << "nothing is read past the text";
    RValue_Free(&out);
    // 200 levels lie beyond the parser's limit of 128 and 100 within it; the brackets are balanced
    // in both, so depth alone decides.
    std::string deep(200, '[');
    EXPECT_FALSE(JSON_ParseString(&out, (deep + std::string(200, ']')).c_str())) << "nesting past 128";
    std::string nested(100, '[');
    EXPECT_TRUE(JSON_ParseString(&out, (nested + std::string(100, ']')).c_str())) << "nesting within 128";
    RValue_Free(&out);
}

// The keys a reviver or replacer saw, in order.
std::vector<std::string> g_keys;

// Takes the value from the last argument and returns it unchanged, so the parsed result stays as
// it was while the keys are recorded. A key without text is noted as "?".
void RecordingReviver(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    g_keys.push_back(args[0].str != nullptr && args[0].str->text != nullptr ? args[0].str->text : "?");
    RValue_CopyConstruct(&result, &args[argc - 1]);
}
// The root is passed with an empty key. Returning without touching the result leaves it undefined,
// and that becomes the whole parse result.
void DropRoot(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (std::string(args[0].str->text).empty()) return;
    RValue_CopyConstruct(&result, &args[1]);
}
// Whatever is not a real has to be copied through, including the array that holds the numbers;
// otherwise it would be lost from the output.
void DoubleNumbers(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (RValue_Kind(&args[1]) == VALUE_REAL) RValue_InitReal(&result, args[1].real * 2);
    else RValue_CopyConstruct(&result, &args[1]);
}

TEST_F(JsonTest, ReviversSeeInnermostFirstAndReplacersReplace) {
    // Wraps a native function in a script reference, so it can stand where a script would pass a
    // method. Keep holds it until the test ends, as the call releases the copy it gets.
    auto method = [this](BuiltinFunction function) {
        auto* ref = new CScriptRef();
        ref->builtin = function;
        RValue value{};
        RValue_InitObject(&value, ref);
        return Keep(value);
    };
    // The list is global and the reviver only appends to it.
    g_keys.clear();
    RValue kept = Call("json_parse", {Str("{\"a\": [1, 2], \"b\": 3}"), method(RecordingReviver)});
    // An array's elements are visited from the last to the first, and a container after its
    // contents: 1 and 0 belong to the array in a, then come a itself, b and finally the root.
    EXPECT_EQ(g_keys, (std::vector<std::string>{"1", "0", "a", "b", ""}));
    EXPECT_EQ(Stringify(kept), "{\"a\":[1.0,2.0],\"b\":3.0}") << "unchanged apart from ints read as reals";

    RValue dropped = Call("json_parse", {Str("[1]"), method(DropRoot)});
    EXPECT_EQ(RValue_Kind(&dropped), VALUE_UNDEFINED);

    // The replacer is the third argument, after the pretty flag.
    RValue replaced = Call("json_stringify", {Array({RValue_MakeReal(1), Str("s")}), Bool(false), method(DoubleNumbers)});
    EXPECT_EQ(Text(&replaced), "[2.0,\"s\"]");
    RValue_Free(&replaced);
    EXPECT_EQ(Stringify(Array({RValue_MakeReal(1)})), "[1.0]") << "the replacer lasts for one call";
}

TEST_F(JsonTest, ReferencesParseBackByTheirGroupsExistenceRules) {
    const int32_t live = CreateDsMap(0);
    // A ds_map index must be alive and an instance id must not exceed 100010; failing that, the
    // index becomes -1 for maps and -4 for instances. Assets are looked up by name and must be of
    // the right kind. A form without an index, or with an unknown group, gives undefined and no
    // reference at all.
    struct Case {
        std::string json;
        uint32_t kind;
        uint32_t type;
        int32_t index;
    } cases[] = {
        {"\"@ref ds_map(" + std::to_string(live) + ")\"", VALUE_REF, REF_DS_MAP, live},
        {"\"@ref ds_map(9)\"", VALUE_REF, REF_DS_MAP, -1},
        {"\"@ref instance(100005)\"", VALUE_REF, REF_INSTANCE, 100005},
        {"\"@ref instance(100011)\"", VALUE_REF, REF_INSTANCE, -4},
        {"\"@ref instance(-4)\"", VALUE_REF, REF_INSTANCE, -4},
        {"\"@ref sprite(spr_player)\"", VALUE_REF, 0x1000001, 7},
        {"\"@ref sound(spr_player)\"", VALUE_REF, 0x1000002, -1},  // the asset is of another kind
        {"\"@ref surface(12)\"", VALUE_REF, 0x8000004, 12},         // no count to check against
        {"\"@ref ds_map\"", VALUE_UNDEFINED, 0, 0},
        {"\"@ref nothing(1)\"", VALUE_UNDEFINED, 0, 0},
    };
    for (const Case& c : cases) {
        RValue value = Parse(c.json.c_str());
        ASSERT_EQ(RValue_Kind(&value), c.kind) << c.json;
        // Undefined carries neither type nor index, so the checks below would read meaningless
        // bits.
        if (c.kind != VALUE_REF) continue;
        EXPECT_EQ(RValue_RefType(&value), c.type) << c.json;
        EXPECT_EQ(RValue_RefIndex(&value), c.index) << c.json;
    }
}

// A new map holding the pairs (taken).
int32_t NewMap(std::vector<std::pair<RValue, RValue>> pairs) {
    const int32_t index = CreateDsMap(0);
    for (auto& [key, value] : pairs) {
        // The map keeps its own copies of key and value, so both originals are released after the
        // call.
        DsMap_FromIndex(index)->Add(&key, &value);
        RValue_Free(&key);
        RValue_Free(&value);
    }
    return index;
}

TEST_F(JsonTest, DecodeWrapsAnythingButAnObjectUnderDefault) {
    // The returned pointer belongs to the map table; callers must not delete it, and it is good
    // until the maps are freed in TearDown.
    auto decode = [](RValue argument) {
        RValue map = Call("json_decode", {argument});
        EXPECT_EQ(RValue_Kind(&map), VALUE_REF);
        EXPECT_EQ(RValue_RefType(&map), REF_DS_MAP);
        return DsMap_FromIndex(RValue_RefIndex(&map));
    };
    RValue defaultKey = Str("default");

    CDS_Map* list = decode(Str("[1, 2]"));
    const DsMapPair* member = list->Find(&defaultKey);
    ASSERT_NE(member, nullptr);
    // The member's number is the index of a list. A bit in the kind sets it apart from an ordinary
    // real and has to be tested with a mask.
    EXPECT_NE(member->value.kind & DS_MARK_LIST, 0u) << "a marked nested list";
    const CDS_List* nested = DsList_GetTable().Get(static_cast<int32_t>(member->value.real));
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->Size(), 2);
    EXPECT_EQ(nested->GetItem(1)->real, 2);

    // Text that does not parse and the literal null are both stored as the text that came in.
    for (const char* text : {"not json", "null"}) {
        const DsMapPair* wrapped = decode(Str(text))->Find(&defaultKey);
        ASSERT_NE(wrapped, nullptr);
        EXPECT_EQ(Text(&wrapped->value), text);
    }
    // An argument that is not a string is stored under the default key as it is.
    EXPECT_EQ(decode(RValue_MakeReal(4))->Find(&defaultKey)->value.real, 4);

    // Here the text is an object, so its members become the map's own keys with no default entry
    // in between, and the nested object becomes a map of its own, marked in its kind.
    CDS_Map* object = decode(Str("{\"t\": true, \"n\": null, \"m\": {\"k\": \"@@infinity$$\"}}"));
    RValue t = Str("t");
    EXPECT_EQ(RValue_Kind(&object->Find(&t)->value), VALUE_REAL) << "booleans become reals in ds structures";
    RValue m = Str("m");
    EXPECT_NE(object->Find(&m)->value.kind & DS_MARK_MAP, 0u);
    RValue_Free(&defaultKey);
    RValue_Free(&t);
    RValue_Free(&m);
}

TEST_F(JsonTest, EncodeWritesMarkedListsAndMergesEqualKeyTexts) {
    // The list is set up by hand: a slot is reserved, the list filled, then stored in the slot,
    // from where the encoder finds it by index.
    const int32_t listIndex = DsList_AllocSlot();
    auto* list = new CDS_List();
    RValue one = RValue_MakeReal(1);
    list->Add(&one);
    DsList_GetTable().Store(listIndex, list);
    RValue marked = RValue_MakeReal(listIndex);
    // The mark is added to the kind and the number stays the list's index. That is how the encoder
    // knows to write the list's contents in place of the number.
    marked.kind |= DS_MARK_LIST;
    const int32_t map = NewMap({{Str("l"), marked}});
    RValue text = Call("json_encode", {Ref(REF_DS_MAP, map)});
    EXPECT_EQ(Text(&text), "{\"l\":[1.0]}");
    RValue_Free(&text);

    // The real 1 and the string "1" are two keys in the map but the same name in JSON, so the
    // value added later wins. The map is given here as a plain index, which is accepted as well as
    // a reference.
    const int32_t keys = NewMap({{RValue_MakeReal(1), Str("first")}, {Str("1"), Str("later")}});
    text = Call("json_encode", {RValue_MakeReal(keys)});
    EXPECT_EQ(Text(&text), "{\"1\":\"later\"}");
    RValue_Free(&text);

    text = Call("json_encode", {RValue_MakeReal(99)});
    EXPECT_EQ(Text(&text), "") << "a dead index";
    RValue_Free(&text);

    // A map marked inside itself ends in null where the cycle closes.
    RValue self = RValue_MakeReal(map);
    self.kind |= DS_MARK_MAP;
    RValue selfKey = Str("self");
    DsMap_FromIndex(map)->Add(&selfKey, &self);
    text = Call("json_encode", {RValue_MakeReal(map)});
    json_object* parsed = json_tokener_parse(Text(&text).c_str());
    ASSERT_NE(parsed, nullptr);
    json_object* inner = json_object_object_get(parsed, "self");
    // The map is written once more under its own key, and there the cycle closes. json-c returns a
    // null pointer for a member whose value is null.
    EXPECT_EQ(json_object_object_get(inner, "self"), nullptr);
    json_object_put(parsed);
    RValue_Free(&text);
    // Removes the mark again, so the map no longer contains itself when TearDown frees the maps.
    DsMap_FromIndex(map)->Delete(&selfKey);
    RValue_Free(&selfKey);
}

TEST_F(JsonTest, FreeMapReferencesRoundTripToIndexMinusOne) {
    const int32_t index = CreateDsMap(0);
    // Writing does not look at whether the map still exists, so the old index appears in the text.
    // The check happens on parsing, which turns it into -1.
    DestroyDsMap(index, true);
    const std::string text = Stringify(Ref(REF_DS_MAP, index));
    EXPECT_EQ(text, "\"@ref ds_map(" + std::to_string(index) + ")\"");
    RValue back = Parse(text.c_str());
    EXPECT_EQ(RValue_RefType(&back), REF_DS_MAP);
    EXPECT_EQ(RValue_RefIndex(&back), -1);
}

TEST_F(JsonTest, TextServicesFillAndMergeMaps) {
    EXPECT_EQ(JSON_TextToDsMap("[1]", -1), -1) << "not an object";
    // An index of -1 asks for a new map, whose index is returned.
    const int32_t index = JSON_TextToDsMap("{\"a\": 1, \"b\": [true]}", -1);
    ASSERT_GE(index, 0);
    // With an existing map the members are merged into it and the result is -1 although it worked,
    // so that value alone does not signal an error. The key a is already there and keeps its 1, c
    // is added, and the map ends with three keys.
    EXPECT_EQ(JSON_TextToDsMap("{\"a\": 2, \"c\": \"x\"}", index), -1);
    RValue a = Str("a");
    EXPECT_EQ(DsMap_FromIndex(index)->Find(&a)->value.real, 1) << "present keys keep their values";
    RValue_Free(&a);
    char* text = nullptr;
    // The service allocates the text and hands it over; it goes back through MemoryManager_Free,
    // not free or delete.
    DsMap_ToJSONText(index, &text);
    ASSERT_NE(text, nullptr);
    json_object* parsed = json_tokener_parse(text);
    EXPECT_EQ(json_object_object_length(parsed), 3);
    EXPECT_NE(std::string(text).find(": "), std::string::npos) << "the spaced form";
    json_object_put(parsed);
    MemoryManager_Free(text);
}

}  // namespace
