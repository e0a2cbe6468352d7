// The small routines the whole runner shares: the text of a value or "",
// and the pointer hash pair that keys caches by native function address.
#include <gtest/gtest.h>

#include "runner/core/hash_map.h"
#include "tests/core/value_test_support.h"

namespace {

using SharedRoutines = ValueTest;

TEST_F(SharedRoutines, StringOrEmptyGivesTheTextOfAStringAndEmptyForEverythingElse) {
    RValue text{};
    Value_SetString(&text, "fatal");
    EXPECT_STREQ(RValue_GetStringOrEmpty(&text), "fatal");
    RValue_Free(&text);

    // Two string values are built by hand, one without a record and one whose record has no text.
    // They are never freed, because the record is a local variable and not a counted allocation.
    RValue withoutRecord{};
    withoutRecord.kind = VALUE_STRING;
    withoutRecord.str = nullptr;
    SharedString noText{};
    RValue withoutText{};
    withoutText.kind = VALUE_STRING;
    withoutText.str = &noText;
    noText.text = nullptr;
    const RValue others[] = {RValue_MakeReal(4.5), RValue_MakeInt32(7), withoutRecord, withoutText};
    for (const RValue& value : others) EXPECT_STREQ(RValue_GetStringOrEmpty(&value), "");
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    EXPECT_STREQ(RValue_GetStringOrEmpty(&undefined), "");
}

TEST(PointerHash, AddressesDifferingInTheirLowByteHashEqualAndCompareUnequal) {
    const uint64_t a = 0x00007F12345678A0ull;
    const uint64_t b = 0x00007F12345678FFull;
    EXPECT_EQ(HashMap_PointerHash(a), HashMap_PointerHash(b));
    // The hash drops the low 8 bits, keeps the next 32 and adds 1: 0x7F12345678A0 becomes
    // 0x7F12345678, then 0x12345678, then 0x12345679. Addresses within the same 256 bytes
    // therefore collide, and the key comparison has to use the full address.
    EXPECT_EQ(HashMap_PointerHash(a), 0x12345678u + 1u);
    EXPECT_FALSE(HashMap_PointerKeysEqual(a, b));
    EXPECT_TRUE(HashMap_PointerKeysEqual(a, a));
    EXPECT_NE(HashMap_PointerHash(a), HashMap_PointerHash(a + 0x100));
}

}  // namespace
