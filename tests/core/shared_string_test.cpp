// Shared strings, the scratch nursery and TextBuffer growth.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/core/value_test_support.h"

namespace {

using SharedStrings = ValueTest;

TEST_F(SharedStrings, LiteralRecordsNeverFreeTheirText) {
    static const char kText[] = "constant";
    RValue v = Undefined();
    SharedString_InitLiteral(&v, kText);
    ASSERT_EQ(v.kind, VALUE_STRING);
    EXPECT_EQ(v.str->text, kText);
    EXPECT_EQ(v.str->refcount, 1);
    EXPECT_EQ(v.str->length, 8u | SHARED_STRING_NOT_OWNED);
    EXPECT_EQ(SharedString_Length(v.str), 8);

    RValue copy{};
    RValue_CopyConstruct(&copy, &v);
    RValue_Free(&copy);
    // The last reference frees the record only; freeing the static text
    // would be reported by the sanitizer.
    RValue_Free(&v);
    EXPECT_STREQ(kText, "constant");

    RValue none = Undefined();
    SharedString_InitLiteral(&none, nullptr);
    EXPECT_EQ(none.str->text, nullptr);
    EXPECT_EQ(none.str->length, 0u);
    RValue_Free(&none);
}

TEST_F(SharedStrings, SetStringCopiesTheText) {
    char text[] = "hello";
    RValue v = Real(1);
    v.flags = 7;
    Value_SetString(&v, text);
    ASSERT_EQ(v.kind, VALUE_STRING);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_NE(v.str->text, text);
    text[0] = 'j';
    EXPECT_STREQ(v.str->text, "hello");
    EXPECT_EQ(v.str->length, 5u);
    EXPECT_EQ(v.str->refcount, 1);

    // The value's own text as the new text.
    Value_SetString(&v, v.str->text + 1);
    EXPECT_STREQ(v.str->text, "ello");

    Value_SetString(&v, nullptr);
    ASSERT_EQ(v.kind, VALUE_STRING);
    EXPECT_EQ(v.str->text, nullptr);
    EXPECT_EQ(v.str->length, 0u);
    RValue_Free(&v);
}

TEST_F(SharedStrings, ReleaseKeepsTheRecordWhileShared) {
    RValue a = String("abc");
    SharedString* record = a.str;
    ++record->refcount;
    SharedString_Release(record);
    EXPECT_EQ(record->refcount, 1);
    EXPECT_STREQ(record->text, "abc");
    SharedString_Release(record);  // frees text and record
    SharedString_Release(nullptr);
}

// The nursery is process-wide; each test starts it afresh.
class Nursery : public ValueTest {
protected:
    void SetUp() override {
        ValueTest::SetUp();
        Nursery_Shutdown();
    }
    void TearDown() override {
        Nursery_Shutdown();
        ValueTest::TearDown();
    }
    static uint8_t* Alloc(size_t size) { return static_cast<uint8_t*>(Nursery_Alloc(size)); }
};

TEST_F(Nursery, BlocksGrowByHalfAndTheResetKeepsTheLargest) {
    uint8_t* a = Alloc(256);  // first block: 384 bytes
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Alloc(128), a + 256);  // fills it exactly
    uint8_t* c = Alloc(304);         // new block: max(384 * 1.5, 304 * 1.5) = 576
    EXPECT_NE(c, a + 384);
    EXPECT_EQ(Alloc(272), c + 304);  // fills it exactly
    std::memset(a, 1, 384);
    std::memset(c, 2, 576);

    Nursery_Reset();
    uint8_t* base = Alloc(576);  // one base block of 576 bytes serves the frame
    ASSERT_NE(base, nullptr);
    std::memset(base, 3, 576);
    Nursery_Release(base);
    EXPECT_EQ(Alloc(576), base);
    EXPECT_NE(Alloc(8), base + 576);  // and nothing more

    // A request beyond the block in use takes 1.5 times the request.
    Nursery_Reset();
    uint8_t* big = Alloc(2000);
    EXPECT_NE(big, base);
    EXPECT_EQ(Alloc(1000), big + 2000);
    EXPECT_NE(Alloc(8), big + 3000);
}

TEST_F(Nursery, ReleaseGivesBackOnlyTheNewest) {
    Nursery_Release(Alloc(1024));  // one block with room for all below
    uint8_t* a = Alloc(16);
    uint8_t* b = Alloc(16);
    EXPECT_EQ(b, a + 16);

    Nursery_Release(a);        // not the newest: ignored
    Nursery_Release(nullptr);  // ignored
    uint8_t* c = Alloc(16);
    EXPECT_EQ(c, b + 16);

    Nursery_Release(c);
    EXPECT_EQ(Alloc(16), c);
    Nursery_Release(c);
    Nursery_Release(c);  // a second release of the same pointer: ignored
    EXPECT_EQ(Alloc(16), c);
    EXPECT_EQ(Alloc(16), c + 16);
}

TEST_F(Nursery, ResultsAreAligned) {
    for (size_t size : {1, 3, 7, 9, 15}) {
        auto address = reinterpret_cast<uintptr_t>(Alloc(size));
        EXPECT_EQ(address % 8, 0u) << size;
    }
    EXPECT_EQ(Alloc(0), nullptr);
}

TEST(TextBuffer, GrowthRule) {
    struct Case {
        int32_t capacity, length, n, newCapacity;
    } cases[] = {
        {0, 0, 10, 15},    // empty buffer: n * 1.5
        {15, 4, 10, 15},   // fits with its NUL
        {15, 5, 10, 22},   // capacity * 1.5
        {22, 2, 100, 153}, // (n + length) * 1.5
        {0, 0, 1, 2},      // never too small for the NUL
        {0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        for (bool tracked : {true, false}) {
            TextBuffer buffer{};
            if (c.capacity > 0) {
                auto reserve = tracked ? TextBuffer_Reserve : TextBuffer_ReserveUntracked;
                char* start = reserve(&buffer, (c.capacity * 2 + 2) / 3);
                ASSERT_EQ(buffer.capacity, c.capacity);
                std::memset(start, 'x', static_cast<size_t>(c.length));
                buffer.length = c.length;
            }
            char* position = tracked ? TextBuffer_Reserve(&buffer, c.n) : TextBuffer_ReserveUntracked(&buffer, c.n);
            EXPECT_EQ(buffer.capacity, c.newCapacity) << c.capacity << "," << c.length << "," << c.n;
            EXPECT_EQ(position, buffer.data + c.length);
            std::memset(position, 'y', static_cast<size_t>(c.n) + 1);
            if (c.length > 0) {
                EXPECT_EQ(buffer.data[c.length - 1], 'x');
            }
            if (tracked) {
                TextBuffer_Free(&buffer);
                EXPECT_EQ(buffer.data, nullptr);
                EXPECT_EQ(buffer.capacity, 0);
            } else {
                std::free(buffer.data);
            }
        }
    }
    TextBuffer empty{};
    TextBuffer_Free(&empty);
    EXPECT_EQ(empty.data, nullptr);
}

TEST(TextBuffer, SizeRuleAcceptsTwoToTheThirtyOneLessOneBytesAndNoMore) {
    EXPECT_TRUE(SharedString_SizeFits(0));
    EXPECT_TRUE(SharedString_SizeFits(INT32_MAX));
    EXPECT_FALSE(SharedString_SizeFits(int64_t(INT32_MAX) + 1));
    EXPECT_FALSE(SharedString_SizeFits(-1));

    // A buffer that claims to be nearly full: room past 2^31 - 1 bytes is
    // refused, and nothing is allocated or changed.
    for (bool tracked : {true, false}) {
        for (int32_t n : {10, INT32_MAX}) {
            TextBuffer buffer{nullptr, INT32_MAX - 5, INT32_MAX - 10};
            char* position = tracked ? TextBuffer_Reserve(&buffer, n) : TextBuffer_ReserveUntracked(&buffer, n);
            EXPECT_EQ(position, nullptr) << n;
            EXPECT_EQ(buffer.capacity, INT32_MAX - 5);
            EXPECT_EQ(buffer.data, nullptr);
        }
    }
}

}  // namespace
