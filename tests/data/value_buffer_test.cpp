// The value byte format: every kind written and read back, the null array and
// struct rules, and truncated or hostile streams refused without leaks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "buffer_test_util.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_array.h"
#include "runner/data/value_buffer.h"

namespace value_buffer_tests {

namespace {

using namespace buffer_test;
using ByteList = std::vector<uint8_t>;

// A new array value of count elements (real 0) in raw storage.
ValueArray* MakeArray(RValue* value, int32_t count) {
    // The value's old payload is overwritten without being released, so the value must not own
    // anything when it comes in.
    ValueArray* record = ValueArray_Create();
    if (count > 0) {
        record->items = static_cast<RValue*>(
            MemoryManager_Alloc(static_cast<size_t>(count) * sizeof(RValue), __FILE__, __LINE__, true));
    }
    record->length = count;
    record->capacity = count;
    value->flags = 0;
    value->arr = record;
    value->kind = VALUE_ARRAY;
    return record;
}

// Arrays nested depth levels deep, the innermost holding int32 7.
void MakeNested(RValue* value, int32_t depth) {
    RValue* cell = value;
    // Each pass turns the current cell into a one-element array and steps into that element. With
    // depth 0 the value itself becomes the int32.
    for (int32_t i = 0; i < depth; ++i) cell = &MakeArray(cell, 1)->items[0];
    RValue_InitInt32(cell, 7);
}

ByteList WrittenBytes(const RValue* value, int32_t alignment = 1) {
    Buffer_Standard buffer(0, buffer_grow, alignment);
    EXPECT_TRUE(RValue_WriteToBuffer(value, &buffer));
    // Cut at the position because a grow buffer may have allocated more than was written.
    return ByteList(buffer.data, buffer.data + buffer.position);
}

// Little-endian int32 words as bytes.
ByteList Words(std::initializer_list<uint32_t> words) {
    ByteList bytes;
    for (uint32_t w : words) {
        // Shifting out the bytes fixes their order whatever the byte order of the host.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return bytes;
}

// Two values hold the same thing: kinds, and payloads compared by kind.
void ExpectSameValue(const RValue& a, const RValue& b) {
    // A failed ASSERT returns from this call only; in nested arrays the outer levels go on
    // comparing.
    ASSERT_EQ(a.kind, b.kind);
    switch (RValue_Kind(&a)) {
        case VALUE_REAL:
        case VALUE_BOOL:
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF:
            // Comparing the raw 64 bits lets a NaN match itself, which comparing doubles would
            // not.
            EXPECT_EQ(a.v64, b.v64);
            break;
        case VALUE_INT32:
            EXPECT_EQ(a.v32, b.v32);
            break;
        case VALUE_STRING:
            // A null string and an empty one count as the same, since the test is about the text.
            EXPECT_STREQ(a.str && a.str->text ? a.str->text : "", b.str && b.str->text ? b.str->text : "");
            break;
        case VALUE_ARRAY:
            ASSERT_EQ(a.arr == nullptr, b.arr == nullptr);
            if (!a.arr) break;
            ASSERT_EQ(a.arr->length, b.arr->length);
            for (int32_t i = 0; i < a.arr->length; ++i) ExpectSameValue(a.arr->items[i], b.arr->items[i]);
            break;
        default:
            // No payload is stored for the other kinds.
            EXPECT_EQ(b.v64, 0);
            break;
    }
}

// Collects log lines and notes how many arrays live before the test, so a read that leaks shows up
// as a difference in the count.
class ValueBufferTest : public testing::Test {
protected:
    void SetUp() override {
        // The previous sink is kept because this one points at the fixture, which is gone after
        // the test; TearDown puts the old one back.
        previousSink_ = Log_SetSink(&ValueBufferTest::Sink, this);
        liveArrays_ = GCArrayThing_LiveCount();
    }
    void TearDown() override {
        Log_SetSink(previousSink_, nullptr);
        GCArrayThing_FreeAll();
    }
    static void Sink(LogLevel, const char*, const char* text, void* user) {
        static_cast<ValueBufferTest*>(user)->log_.emplace_back(text);
    }

    // Reads one value from a fixed buffer holding exactly the bytes.
    bool ReadFrom(const ByteList& bytes, TestValue& out, uint32_t* endPosition = nullptr) {
        // The buffer is exactly as long as the bytes, so a read that needs more runs into the end
        // at once. endPosition tells how much was consumed, also when the read fails.
        Buffer_Standard buffer(static_cast<int32_t>(bytes.size()), buffer_fixed, 1);
        if (!bytes.empty()) std::memcpy(buffer.data, bytes.data(), bytes.size());
        const bool ok = RValue_ReadFromBuffer(&out.v, &buffer);
        if (endPosition) *endPosition = buffer.position;
        return ok;
    }

    // A refused read leaves an undefined value and no array behind.
    void ExpectRefused(const ByteList& bytes) {
        const int32_t arraysBefore = GCArrayThing_LiveCount();
        TestValue out;
        // Set to a real first, so that the undefined checked below must have been stored by the
        // failed read.
        SetReal(out, 1);
        EXPECT_FALSE(ReadFrom(bytes, out));
        EXPECT_EQ(out.v.kind, VALUE_UNDEFINED);
        EXPECT_EQ(out.v.v64, 0);
        // Arrays built before the stream broke off must have been released again, nested ones
        // included.
        EXPECT_EQ(GCArrayThing_LiveCount(), arraysBefore);
    }

    LogSink previousSink_ = nullptr;
    int32_t liveArrays_ = 0;
    std::vector<std::string> log_;
};

TEST_F(ValueBufferTest, EveryKindRoundTrips) {
    // bytes is the size at alignment 1: a 4-byte kind word plus the payload. The accented text is
    // 6 bytes in UTF-8 and a zero, so 4 + 7. The array is 8 for kind and count, 8 for the int32, 6
    // for "a", 28 for the inner array and 4 for undefined, 54 in all.
    struct Case {
        const char* name;
        std::function<void(RValue*)> make;
        size_t bytes;
    };
    const Case cases[] = {
        {"real", [](RValue* v) { RValue_InitReal(v, 2.5); }, 12},
        {"nan", [](RValue* v) { RValue_InitReal(v, std::numeric_limits<double>::quiet_NaN()); }, 12},
        {"bool", [](RValue* v) { RValue_InitBool(v, true); }, 12},
        {"string", [](RValue* v) { Value_SetString(v, "h\xC3\xA9llo"); }, 4 + 7},
        {"empty string", [](RValue* v) { Value_SetString(v, ""); }, 5},
        {"array",
         [](RValue* v) {
             ValueArray* outer = MakeArray(v, 4);
             RValue_InitInt32(&outer->items[0], 1);
             Value_SetString(&outer->items[1], "a");
             ValueArray* inner = MakeArray(&outer->items[2], 2);
             RValue_InitReal(&inner->items[0], 2);
             MakeArray(&inner->items[1], 0);
             RValue_InitUndefined(&outer->items[3]);
         },
         8 + 8 + 6 + (8 + 12 + 8) + 4},
        {"pointer", [](RValue* v) { v->ptr = reinterpret_cast<void*>(0x1234); v->kind = VALUE_PTR; }, 12},
        {"undefined", [](RValue* v) { RValue_InitUndefined(v); }, 4},
        {"int32", [](RValue* v) { RValue_InitInt32(v, -7); }, 8},
        {"int64", [](RValue* v) { RValue_InitInt64(v, -(int64_t{1} << 40)); }, 12},
        {"ref", [](RValue* v) { v->v64 = int64_t{0x8000001} << 32 | 5; v->kind = VALUE_REF; }, 12},
        {"vec3", [](RValue* v) { v->v64 = 0; v->kind = VALUE_VEC3; }, 4},
        {"null", [](RValue* v) { v->v64 = 0; v->kind = VALUE_NULL; }, 4},
        {"iterator", [](RValue* v) { v->v64 = 0; v->kind = VALUE_ITERATOR; }, 4},
        {"unset", [](RValue* v) { RValue_InitUnset(v); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t alignment : {1, 8}) {
            SCOPED_TRACE(alignment);
            TestValue original;
            c.make(&original.v);
            Buffer_Standard buffer(0, buffer_grow, alignment);
            ASSERT_TRUE(RValue_WriteToBuffer(&original.v, &buffer));
            // At alignment 8 padding is added between fields, so the listed sizes hold for
            // alignment 1 only.
            if (alignment == 1) {
                EXPECT_EQ(buffer.position, c.bytes);
            }
            const uint32_t end = buffer.position;
            buffer.Seek(0, 0);
            TestValue back;
            ASSERT_TRUE(RValue_ReadFromBuffer(&back.v, &buffer));
            // Reading must stop exactly where writing did, or the next value in a stream would
            // start at the wrong byte.
            EXPECT_EQ(buffer.position, end);
            ExpectSameValue(original.v, back.v);
        }
    }
}

TEST_F(ValueBufferTest, FieldsAreLittleEndianAndTyped) {
    TestValue value;
    RValue_InitInt32(&value.v, -2);
    // -2 is 0xFFFFFFFE in two's complement.
    EXPECT_EQ(WrittenBytes(&value.v), Words({VALUE_INT32, 0xFFFFFFFE}));
    SetText(value, "ab");
    // The kind word of a string is followed by its characters and a closing zero, with no length
    // stored.
    EXPECT_EQ(WrittenBytes(&value.v), (ByteList{1, 0, 0, 0, 'a', 'b', 0}));
    // With alignment 8 the real after the kind word is padded to offset 8.
    SetReal(value, 1.0);
    // 1.0 is 0x3FF0000000000000, so in little-endian order the last two bytes are F0 and 3F.
    EXPECT_EQ(WrittenBytes(&value.v, 8), (ByteList{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST_F(ValueBufferTest, NullArrayIsWrittenWithCountZeroAndReadsBackEmpty) {
    TestValue value;
    value.v.arr = nullptr;
    value.v.kind = VALUE_ARRAY;
    EXPECT_EQ(WrittenBytes(&value.v), Words({VALUE_ARRAY, 0}));

    TestValue back;
    uint32_t end = 0;
    ASSERT_TRUE(ReadFrom(Words({VALUE_ARRAY, 0}), back, &end));
    EXPECT_EQ(back.v.kind, VALUE_ARRAY);
    ASSERT_NE(back.v.arr, nullptr);
    EXPECT_EQ(back.v.arr->length, 0);
    // Kind word and count make 8 bytes, and both are consumed although there are no elements.
    EXPECT_EQ(end, 8u);
    // The kind word alone is a cut stream, also at the end of the data.
    ExpectRefused(Words({VALUE_ARRAY}));
}

TEST_F(ValueBufferTest, ValuesAfterANullArrayReadBackInStep) {
    auto nullArray = [](RValue* v) {
        v->arr = nullptr;
        v->kind = VALUE_ARRAY;
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<TestValue>&)> make;
    };
    const Case cases[] = {
        {"null array first, then a real",
         [&](std::vector<TestValue>& values) {
             nullArray(&values[0].v);
             RValue_InitReal(&values[1].v, 1.0);
         }},
        {"null array as an element, then a real element",
         [&](std::vector<TestValue>& values) {
             ValueArray* outer = MakeArray(&values[0].v, 2);
             nullArray(&outer->items[0]);
             RValue_InitReal(&outer->items[1], 1.0);
             Value_SetString(&values[1].v, "next");
         }},
        {"two null arrays, then an int32",
         [&](std::vector<TestValue>& values) {
             ValueArray* outer = MakeArray(&values[0].v, 1);
             nullArray(&outer->items[0]);
             nullArray(&values[1].v);
             RValue_InitInt32(&values[2].v, 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestValue> written(3);
        c.make(written);
        Buffer_Standard buffer(0, buffer_grow, 1);
        // All three values share one buffer. If a null array were written shorter or longer than
        // the reader expects, the value after it would be read from the wrong offset.
        for (TestValue& value : written) ASSERT_TRUE(RValue_WriteToBuffer(&value.v, &buffer));
        const uint32_t end = buffer.position;
        buffer.Seek(0, 0);
        for (TestValue& value : written) {
            TestValue back;
            ASSERT_TRUE(RValue_ReadFromBuffer(&back.v, &buffer));
            // ExpectSameValue wants both arrays null or neither, so a null array that comes back
            // as an empty one has to be checked here.
            if (RValue_Kind(&value.v) == VALUE_ARRAY && value.v.arr == nullptr) {
                ASSERT_EQ(back.v.kind, VALUE_ARRAY);
                ASSERT_NE(back.v.arr, nullptr);
                EXPECT_EQ(back.v.arr->length, 0) << "a null array reads back empty";
                continue;
            }
            if (RValue_Kind(&value.v) == VALUE_ARRAY) {
                ASSERT_EQ(back.v.kind, VALUE_ARRAY);
                ASSERT_EQ(back.v.arr->length, value.v.arr->length);
                EXPECT_EQ(back.v.arr->items[0].kind, VALUE_ARRAY);
                // Starts at 1 because element 0 of these outer arrays is the null array, whose
                // kind was checked above.
                for (int32_t i = 1; i < value.v.arr->length; ++i)
                    ExpectSameValue(value.v.arr->items[i], back.v.arr->items[i]);
                continue;
            }
            ExpectSameValue(value.v, back.v);
        }
        EXPECT_EQ(buffer.position, end);
    }
}

TEST_F(ValueBufferTest, StructComesBackWithANullObject) {
    TestValue value;
    // An invented address: the writer stores the kind word alone for a struct, so the pointer does
    // not reach the bytes.
    value.v.ptr = reinterpret_cast<void*>(0x1000);
    value.v.kind = VALUE_OBJECT;
    const ByteList bytes = WrittenBytes(&value.v);
    EXPECT_EQ(bytes, Words({VALUE_OBJECT}));

    TestValue back;
    ASSERT_TRUE(ReadFrom(bytes, back));
    EXPECT_EQ(back.v.kind, VALUE_OBJECT);
    EXPECT_EQ(back.v.obj, nullptr);
}

TEST_F(ValueBufferTest, PointerReadFromBytesNeverOwnsItsTarget) {
    TestValue back;
    // The owned bit is set beforehand and must be gone after the read, because the new address
    // comes from the stream and is not memory the value holds. The other bit stays as it was.
    back.v.flags = VALUE_FLAG_OWNED | 1;
    ASSERT_TRUE(ReadFrom(Words({VALUE_PTR, 0xDEAD, 0}), back));
    EXPECT_EQ(back.v.kind, VALUE_PTR);
    EXPECT_EQ(back.v.v64, 0xDEAD);
    EXPECT_EQ(back.v.flags, 1u);
}

TEST_F(ValueBufferTest, TruncatedStreamIsRefusedAtEveryLength) {
    TestValue value;
    ValueArray* outer = MakeArray(&value.v, 3);
    Value_SetString(&outer->items[0], "abc");
    MakeNested(&outer->items[1], 2);
    RValue_InitReal(&outer->items[2], 0.5);
    const ByteList full = WrittenBytes(&value.v);

    // The full stream is 8 + 8 + 24 + 12 = 52 bytes, so lengths 0 to 51 cut it inside kind words,
    // counts, the text and the nested arrays as well as between elements.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        ExpectRefused(ByteList(full.begin(), full.begin() + static_cast<ptrdiff_t>(length)));
    }
    TestValue back;
    // The whole stream still reads, so the refusals above come from the cut and not from the
    // content.
    ASSERT_TRUE(ReadFrom(full, back));
    ExpectSameValue(value.v, back.v);
}

TEST_F(ValueBufferTest, HostileCountsAreRefusedBeforeAllocating) {
    // An element takes at least its 4-byte kind word, so a count of 3 needs 12 bytes where 8 are
    // left. In the last case the outer count is fine and the inner one is not, so the outer array
    // must be released again.
    const ByteList cases[] = {
        Words({VALUE_ARRAY, 0x7FFFFFFF}),
        Words({VALUE_ARRAY, 0xFFFFFFFF}),                       // negative
        Words({VALUE_ARRAY, 3, VALUE_UNDEFINED, VALUE_UNDEFINED}),  // more than the bytes left
        Words({VALUE_ARRAY, 1, VALUE_ARRAY, 0x40000000, VALUE_UNDEFINED}),
    };
    for (const ByteList& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        ExpectRefused(bytes);
    }
    ASSERT_FALSE(log_.empty());
    // The offset is that of the outermost value: the count that fails here belongs to the inner
    // array, which starts at byte 8.
    EXPECT_EQ(log_.back(), "cannot read a value at offset 0: array count larger than the data left");

    // The same counts inside a wrap buffer, which reads round and round.
    Buffer_Standard wrap(8, buffer_wrap, 1);
    const ByteList bytes = Words({VALUE_ARRAY, 1000});
    // 1000 elements need at least 4000 bytes against a buffer of 8. A wrap buffer has no end for
    // the read to run into, so the count itself has to be refused.
    std::memcpy(wrap.data, bytes.data(), bytes.size());
    TestValue out;
    EXPECT_FALSE(RValue_ReadFromBuffer(&out.v, &wrap));
    EXPECT_EQ(GCArrayThing_LiveCount(), liveArrays_);
}

TEST_F(ValueBufferTest, NestingIsCappedOnBothSides) {
    // Read: 64 levels are accepted, 65 refused.
    for (int32_t depth : {VALUE_BUFFER_MAX_DEPTH, VALUE_BUFFER_MAX_DEPTH + 1}) {
        ByteList bytes;
        for (int32_t i = 0; i < depth; ++i) {
            // Each level is a kind word and a count of 1, and one undefined value closes the
            // innermost array.
            const ByteList level = Words({VALUE_ARRAY, 1});
            bytes.insert(bytes.end(), level.begin(), level.end());
        }
        const ByteList leaf = Words({VALUE_UNDEFINED});
        bytes.insert(bytes.end(), leaf.begin(), leaf.end());
        if (depth > VALUE_BUFFER_MAX_DEPTH) {
            ExpectRefused(bytes);
            EXPECT_EQ(log_.back(), "cannot read a value at offset 0: arrays nested too deep");
        } else {
            TestValue out;
            EXPECT_TRUE(ReadFrom(bytes, out));
        }
    }

    // Write: the array past the cap is written as undefined.
    TestValue deep;
    MakeNested(&deep.v, VALUE_BUFFER_MAX_DEPTH + 1);
    Buffer_Standard buffer(0, buffer_grow, 1);
    // False says that something was left out; the stream is still complete and reads back below.
    EXPECT_FALSE(RValue_WriteToBuffer(&deep.v, &buffer));
    // 64 arrays of 8 bytes each, then a lone 4-byte kind word in place of the 65th: 516 bytes.
    EXPECT_EQ(buffer.position, 8u * VALUE_BUFFER_MAX_DEPTH + 4);
    buffer.Seek(0, 0);
    TestValue back;
    ASSERT_TRUE(RValue_ReadFromBuffer(&back.v, &buffer));
    const RValue* cell = &back.v;
    for (int32_t i = 0; i < VALUE_BUFFER_MAX_DEPTH; ++i) cell = &cell->arr->items[0];
    EXPECT_EQ(cell->kind, VALUE_UNDEFINED);
}

TEST_F(ValueBufferTest, CyclicArrayIsWrittenOnceWithUndefinedInPlaceOfTheCycle) {
    TestValue value;
    ValueArray* record = MakeArray(&value.v, 2);
    // Element 0 points back at its own array, so a writer that simply followed it would go round
    // until the depth cap.
    record->items[0].arr = record;
    record->items[0].kind = VALUE_ARRAY;
    RValue_InitInt32(&record->items[1], 9);
    Buffer_Standard buffer(0, buffer_grow, 1);
    EXPECT_FALSE(RValue_WriteToBuffer(&value.v, &buffer));
    // Only the element that closes the cycle is lost; the int32 after it is still written,
    // although the call returns false.
    EXPECT_EQ(ByteList(buffer.data, buffer.data + buffer.position),
              Words({VALUE_ARRAY, 2, VALUE_UNDEFINED, VALUE_INT32, 9}));
    // The element is not counted: the array does not own itself.
    record->items[0].kind = VALUE_UNDEFINED;
}

TEST_F(ValueBufferTest, UnknownKindsConsumeOnlyTheKindWord) {
    for (uint32_t kind : {16u, 0x40000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        TestValue out;
        uint32_t end = 0;
        // The words 1 and 2 stay unread: without knowing the kind the reader cannot tell how long
        // its payload is.
        EXPECT_FALSE(ReadFrom(Words({kind, 1, 2}), out, &end));
        EXPECT_EQ(end, 4u);
        EXPECT_EQ(out.v.kind, VALUE_UNDEFINED);
    }
    TestValue unset;
    uint32_t end = 0;
    // Unset also consumes only its kind word, but it is a known kind, so the read succeeds.
    EXPECT_TRUE(ReadFrom(Words({VALUE_UNSET, 1}), unset, &end));
    EXPECT_EQ(unset.v.kind, VALUE_UNSET);
    EXPECT_EQ(end, 4u);
}

TEST_F(ValueBufferTest, WriteIntoAFullBufferReportsFailure) {
    TestValue value;
    SetText(value, "abc");
    // "abc" needs 4 bytes for the kind and 4 for the text with its zero, 8 in all. The kind word
    // fits into 6 bytes and the text does not.
    Buffer_Standard buffer(6, buffer_fixed, 1);
    EXPECT_FALSE(RValue_WriteToBuffer(&value.v, &buffer));
}

}  // namespace

}  // namespace value_buffer_tests
