// Buffer behaviour: the kinds at the end of their data, alignment, seek,
// peek and poke bounds, the data types, strings, result codes, resize, raw
// streams and copies from memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "buffer_test_util.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"

namespace buffer_tests {

namespace {

using namespace buffer_test;
using ByteList = std::vector<uint8_t>;

// The fast kind has a class of its own; the other kinds share Buffer_Standard, which tells them
// apart by the kind it is given.
std::unique_ptr<IBuffer> MakeBuffer(uint32_t kind, int32_t size, int32_t alignment) {
    if (kind == buffer_fast) return std::make_unique<Buffer_Fast>(size, kind, alignment);
    return std::make_unique<Buffer_Standard>(size, kind, alignment);
}

// Passes the number as a real whatever the target type, so the conversion to that type is part of
// what Write does here. The result code is returned for the caller to check.
int32_t WriteNumber(IBuffer& buffer, int32_t type, double number) {
    TestValue value;
    SetReal(value, number);
    return buffer.Write(type, value.p());
}

// Each kind of size 2, given three bytes and then read three times from 0.
TEST(BufferKinds, BehaveAtTheEndOfTheirData) {
    struct Case {
        uint32_t kind;
        int32_t writeCodes[3];
        uint32_t sizeAfter;
        uint32_t positionAfter;
        ByteList bytes;
        uint32_t usedAfter;
        int32_t readCodes[3];
        double readValues[3];
    };
    // In the wrap row the third byte lands on the first, giving 3, 2 with the position at 1, and
    // three reads then see 3, 2, 3. The grow row doubles from 2 to 4. Fixed and fast both refuse
    // the third write with -2, but at the end of the data a fixed read gives code -1 and the value
    // -3, a fast read code -2 and the value 0.
    const Case cases[] = {
        {buffer_fixed, {0, 0, -2}, 2, 2, {1, 2}, 2, {0, 0, -1}, {1, 2, -3}},
        {buffer_vbuffer, {0, 0, -2}, 2, 2, {1, 2}, 2, {0, 0, -1}, {1, 2, -3}},
        {buffer_grow, {0, 0, 0}, 4, 3, {1, 2, 3, 0}, 3, {0, 0, 0}, {1, 2, 3}},
        {buffer_wrap, {0, 0, 0}, 2, 1, {3, 2}, 2, {0, 0, 0}, {3, 2, 3}},
        {buffer_fast, {0, 0, -2}, 2, 2, {1, 2}, 2, {0, 0, -2}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto buffer = MakeBuffer(c.kind, 2, 1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(WriteNumber(*buffer, buffer_u8, i + 1), c.writeCodes[i]);
        EXPECT_EQ(buffer->size, c.sizeAfter);
        EXPECT_EQ(buffer->position, c.positionAfter);
        EXPECT_EQ(buffer->usedSize, c.usedAfter);
        EXPECT_EQ(Bytes(*buffer, 0, buffer->size), c.bytes);
        // Rewinds so that the reads start with the first byte instead of where the writes stopped.
        buffer->Seek(0, 0);
        for (int i = 0; i < 3; ++i) {
            TestValue out;
            EXPECT_EQ(buffer->Read(buffer_u8, out.p()), c.readCodes[i]);
            EXPECT_EQ(NumberOf(out.v), c.readValues[i]);
        }
    }
}

TEST(BufferKinds, GrowDoublesUntilTheValueFits) {
    Buffer_Standard buffer(0, buffer_grow, 1);
    // Doubling cannot start from 0, yet one byte must fit: the size becomes 4. The u32 then runs
    // from offset 1 to 5, which takes the size to 8.
    EXPECT_EQ(WriteNumber(buffer, buffer_u8, 7), 0);
    EXPECT_EQ(buffer.size, 4u);
    EXPECT_EQ(WriteNumber(buffer, buffer_u32, 0x04030201), 0);
    EXPECT_EQ(buffer.size, 8u);
    EXPECT_EQ(buffer.position, 5u);
    EXPECT_EQ(Bytes(buffer, 0, 8), (ByteList{7, 1, 2, 3, 4, 0, 0, 0}));

    // After a seek past the end, one byte still grows the buffer to hold it.
    buffer.Seek(0, 20);
    EXPECT_EQ(WriteNumber(buffer, buffer_u8, 9), 0);
    // Offset 20 needs 21 bytes, so 8 doubles to 16 and then to 32.
    EXPECT_EQ(buffer.size, 32u);
    EXPECT_EQ(buffer.data[20], 9);

    // Growth never passes 0x7FFFFFFF bytes.
    buffer.Seek(0, 0x7FFFFFFF);
    // One byte at this offset would need 0x80000000 bytes, one more than the limit. The write
    // reports an error and the size stays as it was.
    EXPECT_EQ(WriteNumber(buffer, buffer_u8, 1), BUFFER_ERROR);
    EXPECT_EQ(buffer.size, 32u);
}

TEST(BufferKinds, WrapSplitsValuesAcrossTheEndAndKeepsStreamAlignment) {
    // The size is deliberately not a multiple of the alignment, so that wrapping shifts the
    // alignment grid. alignmentPhase remembers that shift.
    Buffer_Standard buffer(10, buffer_wrap, 4);
    buffer.Seek(0, 8);
    EXPECT_EQ(WriteNumber(buffer, buffer_u16, 0x0201), 0);
    EXPECT_EQ(Bytes(buffer, 8, 2), (ByteList{1, 2}));
    EXPECT_EQ(buffer.position, 0u);
    // Ten bytes have gone by in the stream, and 10 mod 4 is 2. The next access has to make
    // position plus phase a multiple of 4, not the position alone.
    EXPECT_EQ(buffer.alignmentPhase, 2u);
    // The bytes up to the end were stored, so they count as used.
    EXPECT_EQ(buffer.usedSize, 10u);

    // Stream offset 10 aligns to 12, which is offset 2 after the wrap.
    EXPECT_EQ(WriteNumber(buffer, buffer_u32, 0x0D0C0B0A), 0);
    EXPECT_EQ(Bytes(buffer, 2, 4), (ByteList{0x0A, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(buffer.position, 6u);

    // A value that straddles the end is read back across it.
    buffer.Seek(0, 8);
    TestValue out;
    EXPECT_EQ(buffer.Read(buffer_u32, out.p()), 0);
    EXPECT_EQ(out.v.v64, 0x0201);
    EXPECT_EQ(buffer.position, 2u);
}

TEST(BufferAlignment, RoundsTheRequestToAPowerOfTwo) {
    // Requests below 1 count as 1, others go up to the next power of two, so 5 becomes 8, and 1024
    // is the ceiling. The size stays at 10: rounding concerns the alignment and the data pointer,
    // not the length.
    const std::pair<int32_t, uint32_t> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 4}, {4, 4}, {5, 8}, {1024, 1024},
                                                  {5000, 1024}};
    for (const auto& [requested, expected] : cases) {
        Buffer_Standard buffer(10, buffer_fixed, requested);
        EXPECT_EQ(buffer.alignment, expected) << requested;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data) % expected, 0u) << requested;
        EXPECT_EQ(buffer.size, 10u);
    }
}

TEST(BufferAlignment, TypedAccessPadsToTheAlignment) {
    Buffer_Standard buffer(16, buffer_fixed, 4);
    // From 1 the write skips to 4, leaves the padding bytes alone and ends at 8.
    buffer.Seek(0, 1);
    EXPECT_EQ(WriteNumber(buffer, buffer_u32, 0x04030201), 0);
    EXPECT_EQ(Bytes(buffer, 0, 8), (ByteList{0, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(buffer.position, 8u);

    // Every typed write aligns, a single byte included.
    EXPECT_EQ(WriteNumber(buffer, buffer_u8, 5), 0);
    // The byte before it left the position at 9, so this one is padded to 12 instead of following
    // directly.
    EXPECT_EQ(WriteNumber(buffer, buffer_u8, 6), 0);
    EXPECT_EQ(buffer.data[8], 5);
    EXPECT_EQ(buffer.data[12], 6);

    // Reads pad by the same rule as writes, so starting again from 1 finds the value at offset 4.
    buffer.Seek(0, 1);
    TestValue out;
    EXPECT_EQ(buffer.Read(buffer_u32, out.p()), 0);
    EXPECT_EQ(out.v.v64, 0x04030201);
    EXPECT_EQ(buffer.position, 8u);

    // The position is aligned before the size check, so a failed write moves it.
    Buffer_Standard small(6, buffer_fixed, 4);
    small.Seek(0, 1);
    // Position 1 is padded to 4, and four more bytes would end at 8 in a buffer of 6. The padding
    // step remains although nothing was stored and the used size is still 0.
    EXPECT_EQ(WriteNumber(small, buffer_u32, 1), BUFFER_NO_ROOM);
    EXPECT_EQ(small.position, 4u);
    EXPECT_EQ(small.usedSize, 0u);

    // Peek, Poke and the raw streams never align.
    TestValue seven;
    SetReal(seven, 7);
    buffer.Poke(1, buffer_u8, seven.p());
    EXPECT_EQ(buffer.data[1], 7);
    // A typed read from here would skip to offset 4; the raw read has to return the byte at 1.
    buffer.Seek(0, 1);
    uint8_t raw = 0;
    EXPECT_EQ(buffer.ReadRaw(&raw, 1, 1), 1);
    EXPECT_EQ(raw, 7);
}

TEST(BufferSeek, FollowsTheBaseRules) {
    struct Case {
        uint32_t kind;
        int32_t start;
        int32_t base;
        int32_t offset;
        int32_t position;
        uint32_t phase;
    };
    // Base 0 is absolute, base 1 relative, and base 2 subtracts from the end: 10 - 3 is 7, 10 - 50
    // is held at 0, and 10 + 4 at 10. On a wrap buffer 3 - 5 is -2, which becomes position 8 one
    // turn back, and -10 mod 4 gives phase 2. For 3 - 33 the result is -30: position 0 and, as -30
    // mod 4 is 2, phase 2 again.
    const Case cases[] = {
        {buffer_fixed, 0, 0, 100, 100, 0},  // no upper clamp
        {buffer_fixed, 0, 0, -5, 0, 0},
        {buffer_fixed, 0, 2, 3, 7, 0},      // counts back from the end
        {buffer_fixed, 0, 2, 50, 0, 0},
        {buffer_fixed, 0, 2, -4, 10, 0},
        {buffer_fixed, 4, 1, 3, 7, 0},
        {buffer_fixed, 4, 1, -10, 0, 0},
        {buffer_fixed, 4, 1, 100, 104, 0},
        {buffer_fixed, 4, 7, 3, 4, 0},      // unknown base: unchanged
        {buffer_wrap, 3, 1, -5, 8, 2},      // back across the start
        {buffer_wrap, 3, 1, 15, 8, 2},      // forward across the end
        {buffer_wrap, 3, 1, 17, 0, 0},      // two turns of 10 bytes: phase 20 mod 4
        {buffer_wrap, 3, 1, -33, 0, 2},     // three turns back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.start << " " << c.base << " " << c.offset);
        Buffer_Standard buffer(10, c.kind, 4);
        // The first seek puts the buffer at the row's starting position; the second is the one
        // under test, and its return value must equal the new position.
        buffer.Seek(0, c.start);
        EXPECT_EQ(buffer.Seek(c.base, c.offset), c.position);
        EXPECT_EQ(buffer.position, static_cast<uint32_t>(c.position));
        EXPECT_EQ(buffer.alignmentPhase, c.phase);
    }
}

TEST(BufferSeek, PastTheEndOfAFixedBufferWritesAndReadsNothing) {
    Buffer_Standard buffer(10, buffer_fixed, 1);
    // Seeking beyond the data is allowed, and the failure comes with the next access. A failed
    // read still writes a value, the marker BUFFER_READ_OUTSIDE, so a caller has to look at the
    // result code as well.
    EXPECT_EQ(buffer.Seek(0, 100), 100);
    EXPECT_EQ(WriteNumber(buffer, buffer_u8, 1), BUFFER_NO_ROOM);
    TestValue out;
    EXPECT_EQ(buffer.Read(buffer_u8, out.p()), BUFFER_ERROR);
    EXPECT_EQ(out.kind(), VALUE_REAL);
    EXPECT_EQ(out.v.real, BUFFER_READ_OUTSIDE);
    EXPECT_EQ(buffer.usedSize, 0u);
}

TEST(BufferPeekPoke, StayInsideTheDataAndLeaveThePositionAlone) {
    Buffer_Standard buffer(10, buffer_fixed, 4);
    buffer.Seek(0, 3);
    TestValue value;
    SetReal(value, 0x04030201);

    // Offset 8 plus four bytes would end at 12. The two bytes that would still fit are not written
    // either: a poke is done whole or not at all.
    buffer.Poke(8, buffer_u32, value.p());  // would pass the end
    buffer.Poke(-1, buffer_u8, value.p());
    buffer.Poke(0, 14, value.p());
    EXPECT_EQ(Bytes(buffer, 0, 10), ByteList(10, 0));
    EXPECT_EQ(buffer.usedSize, 0u);

    buffer.Poke(6, buffer_u32, value.p());  // ends exactly at the end
    EXPECT_EQ(Bytes(buffer, 6, 4), (ByteList{1, 2, 3, 4}));
    // A poke raises the used size to the end of what it stored, 6 + 4, while the position stays at
    // 3.
    EXPECT_EQ(buffer.usedSize, 10u);
    EXPECT_EQ(buffer.position, 3u);

    // Nothing read: the caller's value is left as it was.
    TestValue out;
    // The text acts as a marker: if a refused peek wrote a value, the kind would no longer be a
    // string.
    SetText(out, "kept");
    buffer.Peek(-1, buffer_u8, out.p());
    buffer.Peek(7, buffer_u32, out.p());
    EXPECT_EQ(out.kind(), VALUE_STRING);
    EXPECT_EQ(out.text(), "kept");

    buffer.Peek(6, buffer_u32, out.p());
    // An unsigned 32-bit value may exceed the range of an int32, so it comes back as an int64 even
    // when it is small.
    EXPECT_EQ(out.kind(), VALUE_INT64);
    EXPECT_EQ(out.v.v64, 0x04030201);
    buffer.Peek(0, 99, out.p());  // an unknown type inside the data reads as 0
    EXPECT_EQ(out.kind(), VALUE_REAL);
    EXPECT_EQ(out.v.real, 0.0);
    EXPECT_EQ(buffer.position, 3u);
}

TEST(BufferPeekPoke, WrapAtTheEndOfAWrapBuffer) {
    Buffer_Standard buffer(10, buffer_wrap, 1);
    TestValue value;
    SetReal(value, 0x0201);
    // The low byte goes to the last offset and the high byte carries on at 0. The used size
    // becomes the full 10.
    buffer.Poke(9, buffer_u16, value.p());
    EXPECT_EQ(buffer.data[9], 1);
    EXPECT_EQ(buffer.data[0], 2);
    EXPECT_EQ(buffer.usedSize, 10u);
    SetReal(value, 7);
    // On a wrap buffer an offset outside is reduced by the size: 23 becomes 3, and the peek at 19
    // below becomes 9.
    buffer.Poke(23, buffer_u8, value.p());
    EXPECT_EQ(buffer.data[3], 7);

    TestValue out;
    buffer.Peek(19, buffer_u16, out.p());
    EXPECT_EQ(out.v.v32, 0x0201);
    EXPECT_EQ(buffer.position, 0u);
}

// Every data type: the bytes a value becomes and the value read back.
TEST(BufferDataTypes, WriteAndReadBack) {
    // Says which field of a row supplies the input: real for Real and Bool, integer for the two
    // integer kinds. The other field is just there for the trace message.
    enum In { Real, Int32, Int64, Bool };
    struct Case {
        int32_t type;
        In in;
        double real;
        int64_t integer;
        ByteList bytes;
        uint32_t readKind;
        double readNumber;
    };
    // Integers are cut to the width of the type, so 300 is stored as 300 - 256 = 44, and -1 in a
    // u32 reads back as 4294967295. A bool depends on a threshold, not on being nonzero: 0.4
    // becomes 0. The eight-byte value 0x0102030405060708 is too large for a double to hold
    // exactly, so for it the bytes column is the exact check.
    const Case cases[] = {
        {buffer_u8, Real, 255, 0, {0xFF}, VALUE_INT32, 255},
        {buffer_u8, Real, 300, 0, {0x2C}, VALUE_INT32, 44},
        {buffer_u8, Int64, 0, 0x1FF, {0xFF}, VALUE_INT32, 255},
        {buffer_s8, Real, -1, 0, {0xFF}, VALUE_INT32, -1},
        {buffer_u16, Real, 65535, 0, {0xFF, 0xFF}, VALUE_INT32, 65535},
        {buffer_s16, Real, -2, 0, {0xFE, 0xFF}, VALUE_INT32, -2},
        {buffer_u32, Real, 4294967295.0, 0, {0xFF, 0xFF, 0xFF, 0xFF}, VALUE_INT64, 4294967295.0},
        {buffer_u32, Real, -1, 0, {0xFF, 0xFF, 0xFF, 0xFF}, VALUE_INT64, 4294967295.0},
        {buffer_s32, Real, -5, 0, {0xFB, 0xFF, 0xFF, 0xFF}, VALUE_INT32, -5},
        {buffer_s32, Real, 2.9, 0, {2, 0, 0, 0}, VALUE_INT32, 2},
        {buffer_s32, Int32, 0, -7, {0xF9, 0xFF, 0xFF, 0xFF}, VALUE_INT32, -7},
        {buffer_f16, Real, 1.0, 0, {0x00, 0x3C}, VALUE_REAL, 1.0},
        {buffer_f16, Int32, 0, -2, {0x00, 0xC0}, VALUE_REAL, -2.0},
        {buffer_f32, Real, 0.5, 0, {0, 0, 0, 0x3F}, VALUE_REAL, 0.5},
        {buffer_f64, Real, 1.25, 0, {0, 0, 0, 0, 0, 0, 0xF4, 0x3F}, VALUE_REAL, 1.25},
        {buffer_bool, Bool, 1, 0, {1}, VALUE_INT32, 1},
        {buffer_bool, Real, 0.4, 0, {0}, VALUE_INT32, 0},
        {buffer_bool, Real, 3, 0, {1}, VALUE_INT32, 1},
        {buffer_u64, Int64, 0, 0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}, VALUE_INT64, 72623859790382856.0},
        {buffer_u64, Real, -1, 0, ByteList(8, 0xFF), VALUE_INT64, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.real << "/" << c.integer);
        TestValue value;
        switch (c.in) {
            case Real:
                SetReal(value, c.real);
                break;
            case Int32:
                SetInt32(value, static_cast<int32_t>(c.integer));
                break;
            case Int64:
                SetInt64(value, c.integer);
                break;
            case Bool:
                SetBool(value, c.real != 0);
                break;
        }
        Buffer_Standard buffer(16, buffer_fixed, 1);
        // Starting at offset 1 with alignment 1 puts the wider types at odd addresses, and no
        // padding may creep in.
        buffer.Seek(0, 1);
        ASSERT_EQ(buffer.Write(c.type, value.p()), 0);
        EXPECT_EQ(buffer.position, 1 + c.bytes.size());
        EXPECT_EQ(buffer.usedSize, 1 + c.bytes.size());
        EXPECT_EQ(Bytes(buffer, 1, static_cast<uint32_t>(c.bytes.size())), c.bytes);
        // The published size of each type has to match the number of bytes its write produced.
        EXPECT_EQ(Buffer_DataTypeSize(c.type), static_cast<int32_t>(c.bytes.size()));

        buffer.Seek(0, 1);
        TestValue out;
        ASSERT_EQ(buffer.Read(c.type, out.p()), 0);
        EXPECT_EQ(out.kind(), c.readKind);
        EXPECT_EQ(NumberOf(out.v), c.readNumber);
        TestValue peeked;
        // Peek at the same offset must decode exactly as Read did, in kind as well as in number.
        buffer.Peek(1, c.type, peeked.p());
        EXPECT_EQ(peeked.kind(), c.readKind);
        EXPECT_EQ(NumberOf(peeked.v), c.readNumber);
    }
}

TEST(BufferDataTypes, ReadDecodesStoredBytes) {
    struct Case {
        int32_t type;
        ByteList bytes;
        uint32_t kind;
        double number;
    };
    // These bytes could not all come from a write: a bool is written as 0 or 1, but a stored 7
    // reads back as 7. The half 0x0001 is the smallest subnormal, 2 to the power of -24, and
    // 0xFC00 is minus infinity.
    const Case cases[] = {
        {buffer_s16, {0xFF, 0xFF}, VALUE_INT32, -1},
        {buffer_u32, {0xFF, 0xFF, 0xFF, 0xFF}, VALUE_INT64, 4294967295.0},
        {buffer_bool, {7}, VALUE_INT32, 7},
        {buffer_s8, {0x80}, VALUE_INT32, -128},
        {buffer_f16, {0x01, 0x00}, VALUE_REAL, std::ldexp(1.0, -24)},
        {buffer_f16, {0x00, 0xFC}, VALUE_REAL, -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Buffer_Standard buffer(8, buffer_fixed, 1);
        // Copying into the data directly leaves the used size at 0, and the read still succeeds,
        // so reads are bounded by the size and not by the used size.
        std::memcpy(buffer.data, c.bytes.data(), c.bytes.size());
        TestValue out;
        ASSERT_EQ(buffer.Read(c.type, out.p()), 0);
        EXPECT_EQ(out.kind(), c.kind);
        EXPECT_EQ(NumberOf(out.v), c.number);
    }
    // The bytes form 0x7E01, a NaN with its exponent bits all set and a nonzero fraction. It is
    // tested apart from the table because a NaN is not equal to itself.
    Buffer_Standard nan(2, buffer_fixed, 1);
    nan.data[0] = 0x01;
    nan.data[1] = 0x7E;
    TestValue out;
    ASSERT_EQ(nan.Read(buffer_f16, out.p()), 0);
    EXPECT_TRUE(std::isnan(out.v.real));
}

TEST(BufferDataTypes, HalfPrecisionRounding) {
    // The largest finite half is 65504 and the next step would be 65536. Their midpoint 65520
    // therefore becomes infinity, while 65519 still goes down to 65504. Likewise 1.00048828125
    // lies midway between 0x3C00 and 0x3C01 and takes the upper one. Below the smallest normal the
    // fraction is cut, so 1.9 units give 1 and half a unit gives 0.
    const std::pair<double, uint16_t> cases[] = {
        {1.0, 0x3C00},
        {-2.0, 0xC000},
        {0.0, 0x0000},
        {-0.0, 0x8000},
        {65504.0, 0x7BFF},
        {65519.0, 0x7BFF},
        {65520.0, 0x7C00},
        {1e9, 0x7C00},
        {-std::numeric_limits<double>::infinity(), 0xFC00},
        {std::numeric_limits<double>::quiet_NaN(), 0x7E00},
        {1.00048828125, 0x3C01},                  // a tie rounds away from zero
        {std::ldexp(1.0, -14), 0x0400},           // smallest normal
        {std::ldexp(1.9, -24), 0x0001},           // subnormals truncate
        {std::ldexp(1.0, -25), 0x0000},
        {-std::ldexp(3.0, -24), 0x8003},
    };
    // Comparing bit patterns instead of numbers is what tells -0.0 from 0.0 and lets the NaN row
    // be checked at all.
    for (const auto& [value, bits] : cases) EXPECT_EQ(Float16_FromDouble(value), bits) << value;

    // Reading is exact.
    const std::pair<uint16_t, float> exact[] = {
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x7BFF, 65504.0f},
        {0x3C01, 1.0009765625f},
        {0x0400, std::ldexp(1.0f, -14)},
        {0x8003, -std::ldexp(3.0f, -24)},
        {0x7C00, std::numeric_limits<float>::infinity()},
    };
    // A float has room for every half value, so equality without a tolerance is right here.
    for (const auto& [bits, value] : exact) EXPECT_EQ(Float16_ToFloat(bits), value) << bits;
    EXPECT_TRUE(std::isnan(Float16_ToFloat(0x7E00)));
}

std::vector<std::string> g_raised;
// A plain function serves as the hook, so the messages go to a list at namespace scope. The test
// clears it first, as no fixture does so.
void CaptureRaise(const char* message) { g_raised.emplace_back(message); }

TEST(BufferDataTypes, ConvertLikeBuiltInArguments) {
    g_raised.clear();
    Core_SetRaiseErrorHook(&CaptureRaise);
    Buffer_Standard buffer(16, buffer_fixed, 1);
    TestValue number;
    SetReal(number, 3);
    // A real given to a string write is turned into its text, so 3 is stored as the character and
    // a terminator, which leaves the position at 2.
    ASSERT_EQ(buffer.Write(buffer_string, number.p()), 0);
    EXPECT_EQ(Bytes(buffer, 0, 2), (ByteList{'3', 0}));

    // A value of the wrong kind raises the argument message; the write goes
    // ahead with the fallback 0.
    TestValue undefined;
    // The byte is made nonzero beforehand; otherwise the stored fallback 0 could not be told from
    // memory that was never written.
    buffer.data[2] = 0xAA;
    EXPECT_EQ(buffer.Write(buffer_u8, undefined.p()), 0);
    EXPECT_EQ(buffer.data[2], 0);
    Core_SetRaiseErrorHook(nullptr);
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "Unknown Function argument 1 incorrect type (undefined) expecting a Number (ZQGI32)");
}

TEST(BufferStrings, StringHasATerminatorAndTextHasNone) {
    Buffer_Standard buffer(8, buffer_fixed, 1);
    TestValue text;
    SetText(text, "ab");
    ASSERT_EQ(buffer.Write(buffer_string, text.p()), 0);
    EXPECT_EQ(buffer.position, 3u);
    ASSERT_EQ(buffer.Write(buffer_text, text.p()), 0);
    // The string took three bytes with its terminator, the text two without one. The 0 seen at
    // offset 5 is the buffer's initial content, not something the text wrote.
    EXPECT_EQ(buffer.position, 5u);
    EXPECT_EQ(Bytes(buffer, 0, 6), (ByteList{'a', 'b', 0, 'a', 'b', 0}));

    // Overwriting that 0 removes what happened to end the text, so the read from 3 runs on over a,
    // b and c. The position then moves past the NUL at 6.
    buffer.data[5] = 'c';
    buffer.Seek(0, 3);
    TestValue out;
    // A text reads on to the next NUL (here at offset 6).
    ASSERT_EQ(buffer.Read(buffer_text, out.p()), 0);
    EXPECT_EQ(out.kind(), VALUE_STRING);
    EXPECT_EQ(out.text(), "abc");
    EXPECT_EQ(buffer.position, 7u);

    // At the physical end a string stops without a terminator.
    Buffer_Standard full(4, buffer_fixed, 1);
    std::memcpy(full.data, "wxyz", 4);
    ASSERT_EQ(full.Read(buffer_string, out.p()), 0);
    EXPECT_EQ(out.text(), "wxyz");
    // The position counts a terminator that is not there: four characters plus one give 5, one
    // beyond the size of the buffer.
    EXPECT_EQ(full.position, 5u);
    full.Peek(2, buffer_string, out.p());
    EXPECT_EQ(out.text(), "yz");
}

TEST(BufferStrings, FitGrowOrWrapByKind) {
    TestValue text;
    SetText(text, "abc");

    Buffer_Standard fixed(3, buffer_fixed, 1);
    // The string needs four bytes with its terminator and the buffer has three, so nothing is
    // stored. The same characters as text need exactly three and fit.
    EXPECT_EQ(fixed.Write(buffer_string, text.p()), BUFFER_NO_ROOM);
    EXPECT_EQ(fixed.usedSize, 0u);
    EXPECT_EQ(fixed.Write(buffer_text, text.p()), 0);

    Buffer_Standard grow(2, buffer_grow, 1);
    EXPECT_EQ(grow.Write(buffer_string, text.p()), 0);
    EXPECT_EQ(grow.size, 4u);
    EXPECT_EQ(Bytes(grow, 0, 4), (ByteList{'a', 'b', 'c', 0}));

    Buffer_Standard wrap(4, buffer_wrap, 1);
    wrap.Seek(0, 2);
    // From offset 2 the first two characters reach the end; the third and the terminator go to 0
    // and 1. After four bytes in a buffer of four the position is back where it started.
    EXPECT_EQ(wrap.Write(buffer_string, text.p()), 0);
    EXPECT_EQ(Bytes(wrap, 0, 4), (ByteList{'c', 0, 'a', 'b'}));
    EXPECT_EQ(wrap.position, 2u);
}

TEST(BufferStrings, WriteStringAndReadStringUseTheScratchValue) {
    Buffer_Standard buffer(0, buffer_grow, 1);
    EXPECT_EQ(buffer.WriteString("héllo"), 0);
    EXPECT_EQ(buffer.WriteString(""), 0);
    // The accented letter takes two bytes in UTF-8, so the first string is 6 bytes plus a
    // terminator, and the empty one is a terminator alone: 7 + 1.
    EXPECT_EQ(buffer.position, 8u);
    // The helpers carry their text through the scratch value, which must be back to undefined
    // after each use so that it keeps no string alive.
    EXPECT_EQ(RValue_Kind(&buffer.scratch), VALUE_UNDEFINED);

    buffer.Seek(0, 0);
    // Each call returns memory that belongs to the caller and is released with MemoryManager_Free.
    // Taking two before checking either shows that the second does not overwrite the first.
    char* first = buffer.ReadString();
    char* second = buffer.ReadString();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "héllo");
    EXPECT_STREQ(second, "");
    MemoryManager_Free(first);
    MemoryManager_Free(second);
    EXPECT_EQ(RValue_Kind(&buffer.scratch), VALUE_UNDEFINED);

    // A read outside the data gives no string.
    buffer.Seek(0, 100);
    // Here null means that there was nothing to read, whereas the empty string above came back as
    // a real allocation.
    EXPECT_EQ(buffer.ReadString(), nullptr);
}

TEST(BufferResultCodes, NameEachFailure) {
    TestValue one;
    SetReal(one, 1);
    TestValue out;

    Buffer_Standard fixed(4, buffer_fixed, 1);
    EXPECT_EQ(fixed.Write(0, one.p()), BUFFER_ERROR);
    EXPECT_EQ(fixed.Write(14, one.p()), BUFFER_ERROR);
    // An unknown type and a read outside share the code BUFFER_ERROR. The value tells them apart:
    // 0 for the type, BUFFER_READ_OUTSIDE for the position.
    EXPECT_EQ(fixed.Read(14, out.p()), BUFFER_ERROR);
    EXPECT_EQ(out.kind(), VALUE_REAL);
    EXPECT_EQ(out.v.real, 0.0);
    fixed.Seek(0, 2);
    EXPECT_EQ(fixed.Write(buffer_u32, one.p()), BUFFER_NO_ROOM);
    EXPECT_EQ(fixed.Read(buffer_u32, out.p()), BUFFER_ERROR);
    EXPECT_EQ(out.v.real, BUFFER_READ_OUTSIDE);
    // Neither failed access moved the position, because with alignment 1 there is no padding step
    // before the size check.
    EXPECT_EQ(fixed.position, 2u);

    const uint8_t bytes[] = {1, 2, 3};
    // The array write is for buffer_u8, and the signed byte type is refused although it has the
    // same width. From offset 2 three bytes do not fit and none is stored; two fit exactly.
    EXPECT_EQ(fixed.WriteArray(buffer_s8, bytes, 3), BUFFER_WRONG_TYPE);
    EXPECT_EQ(fixed.WriteArray(buffer_u8, bytes, 3), BUFFER_NO_ROOM);
    EXPECT_EQ(fixed.WriteArray(buffer_u8, bytes, 2), 0);
    EXPECT_EQ(Bytes(fixed, 2, 2), (ByteList{1, 2}));

    Buffer_Standard wrap(4, buffer_wrap, 1);
    wrap.Seek(0, 2);
    // The array write does not wrap: 2 + 3 passes the end of 4, so even a wrap buffer reports that
    // there is no room.
    EXPECT_EQ(wrap.WriteArray(buffer_u8, bytes, 3), BUFFER_NO_ROOM);

    Buffer_Standard grow(4, buffer_grow, 1);
    grow.Seek(0, 3);
    EXPECT_EQ(grow.WriteArray(buffer_u8, bytes, 3), 0);
    // Three bytes from offset 3 end at 6, and doubling takes the size from 4 to 8.
    EXPECT_EQ(grow.size, 8u);
    EXPECT_EQ(grow.position, 6u);
    EXPECT_EQ(grow.usedSize, 6u);

    Buffer_Fast fast(1, buffer_fast, 1);
    // The fast kind reports other types as wrong before it looks at the room left.
    EXPECT_EQ(fast.Write(buffer_s8, one.p()), BUFFER_WRONG_TYPE);
    EXPECT_EQ(fast.Read(buffer_u16, out.p()), BUFFER_WRONG_TYPE);
    EXPECT_EQ(fast.Write(buffer_u8, one.p()), 0);
    EXPECT_EQ(fast.Write(buffer_u8, one.p()), BUFFER_NO_ROOM);
    // Any value but 0 would do here: the failed read must replace it with real 0.
    SetReal(out, 5);
    EXPECT_EQ(fast.Read(buffer_u8, out.p()), BUFFER_NO_ROOM);
    EXPECT_EQ(out.kind(), VALUE_REAL);
    EXPECT_EQ(out.v.real, 0.0);
}

TEST(BufferFast, ReadsBytesAsRealsWithoutAlignment) {
    // The alignment of 8 is given on purpose: the later read from position 3 must return byte 3
    // instead of moving on to 8.
    Buffer_Fast buffer(4, buffer_fast, 8);
    TestValue value;
    SetReal(value, 258);
    buffer.Poke(3, buffer_u8, value.p());
    // The value is cut to a byte, 258 - 256 = 2. The pokes that follow, one of a wider type and
    // one just past the end, must change nothing.
    EXPECT_EQ(buffer.data[3], 2);
    EXPECT_EQ(buffer.usedSize, 4u);
    buffer.Poke(3, buffer_u16, value.p());
    buffer.Poke(4, buffer_u8, value.p());
    EXPECT_EQ(buffer.data[3], 2);

    buffer.Seek(0, 3);
    TestValue out;
    ASSERT_EQ(buffer.Read(buffer_u8, out.p()), 0);
    // Buffer_Standard returns a byte as an int32, but the fast kind returns a real, so code
    // comparing kinds sees a difference.
    EXPECT_EQ(out.kind(), VALUE_REAL);
    EXPECT_EQ(out.v.real, 2.0);

    // Peek always answers: the byte, or real 0 outside.
    SetText(out, "gone");
    buffer.Peek(9, buffer_u8, out.p());
    EXPECT_EQ(out.kind(), VALUE_REAL);
    EXPECT_EQ(out.v.real, 0.0);
    buffer.Peek(3, buffer_u8, out.p());
    EXPECT_EQ(out.v.real, 2.0);
}

TEST(BufferResize, KeepsLeadingBytesAndResetsAPositionOutside) {
    Buffer_Standard buffer(16, buffer_grow, 4);
    for (int i = 0; i < 12; ++i) buffer.data[i] = static_cast<uint8_t>(i + 1);
    // The bytes were stored directly and not through Write, so the used size is set by hand. The
    // phase is set by hand too, to show that shrinking clears it.
    buffer.usedSize = 12;
    buffer.Seek(0, 10);
    buffer.alignmentPhase = 2;

    // A negative size is ignored and leaves the buffer as it is.
    buffer.Resize(-1);
    EXPECT_EQ(buffer.size, 16u);

    // Position 10 lies outside the new size and goes back to 0 together with the phase, while the
    // used size is cut from 12 to 8. The new data must still meet the alignment of 4.
    buffer.Resize(8);
    EXPECT_EQ(buffer.size, 8u);
    EXPECT_EQ(buffer.position, 0u);
    EXPECT_EQ(buffer.alignmentPhase, 0u);
    EXPECT_EQ(buffer.usedSize, 8u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data) % 4, 0u);
    EXPECT_EQ(Bytes(buffer, 0, 8), (ByteList{1, 2, 3, 4, 5, 6, 7, 8}));

    buffer.Seek(0, 5);
    // Growing keeps a position that is still inside. The new bytes are 0 and not the old values 9
    // to 12, which were lost when the buffer shrank.
    buffer.Resize(12);
    EXPECT_EQ(buffer.position, 5u);
    EXPECT_EQ(Bytes(buffer, 6, 6), (ByteList{7, 8, 0, 0, 0, 0}));
}

TEST(BufferRawStreams, ClipGrowOrWrapByKind) {
    const uint8_t six[] = {1, 2, 3, 4, 5, 6};

    Buffer_Standard fixed(4, buffer_fixed, 4);
    fixed.Seek(0, 1);
    // Three bytes remain from offset 1, so three of the six are stored. A typed write here would
    // have moved on to 4 first.
    EXPECT_EQ(fixed.WriteRaw(six, 1, 6), 3);  // clipped, not aligned
    EXPECT_EQ(fixed.position, 4u);
    EXPECT_EQ(fixed.WriteRaw(six, 1, 1), 0);
    EXPECT_EQ(fixed.WriteRaw(nullptr, 1, 1), 0);
    fixed.Seek(0, 2);
    uint8_t out[8] = {};
    // Four items of two bytes are asked for but only two bytes remain. The result counts bytes,
    // not items, as does the 6 returned for two items of three bytes further down.
    EXPECT_EQ(fixed.ReadRaw(out, 2, 4), 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(fixed.ReadRaw(out, 1, 1), 0);

    Buffer_Standard grow(4, buffer_grow, 1);
    grow.Seek(0, 2);
    EXPECT_EQ(grow.WriteRaw(six, 3, 2), 6);
    EXPECT_EQ(grow.size, 8u);  // exactly what was needed
    EXPECT_EQ(grow.usedSize, 8u);

    Buffer_Standard wrap(4, buffer_wrap, 4);
    wrap.Seek(0, 3);
    // The first byte takes the last offset and the other two go to 0 and 1, leaving offset 2
    // untouched.
    EXPECT_EQ(wrap.WriteRaw(six, 1, 3), 3);
    EXPECT_EQ(Bytes(wrap, 0, 4), (ByteList{2, 3, 0, 1}));
    EXPECT_EQ(wrap.position, 2u);
    EXPECT_EQ(wrap.usedSize, 4u);
    wrap.Seek(0, 3);
    // Six bytes are more than the buffer holds, so the read goes round and returns 1 and 2 a
    // second time. It ends at 3 + 6 = 9, which is position 1.
    EXPECT_EQ(wrap.ReadRaw(out, 1, 6), 6);
    EXPECT_EQ(ByteList(out, out + 6), (ByteList{1, 2, 3, 0, 1, 2}));
    EXPECT_EQ(wrap.position, 1u);
}

TEST(BufferCopyFromMemory, ClampsClipsGrowsAndWraps) {
    const char* source = "abcdef";
    struct Case {
        uint32_t kind;
        int32_t size;
        int32_t sourceOffset;
        int32_t count;
        int32_t destinationOffset;
        bool destinationWraps;
        bool sourceWraps;
        int32_t result;
        std::string contents;
        uint32_t sizeAfter;
    };
    // The result is the offset just after the last byte stored, or -1 when nothing can be copied.
    // A count of -1 takes the rest of the source, so offset 2 gives four bytes ending at 8.
    // Without wrapping, negative offsets count as 0; with it they count from the end, so -1 means
    // f in the source and slot 3 in the destination, and the copy goes on with a and b at 0 and 1.
    const Case cases[] = {
        {buffer_fixed, 8, 2, -1, 4, false, false, 8, std::string("\0\0\0\0cdef", 8), 8},
        {buffer_fixed, 8, 0, -1, 5, false, false, 8, std::string("\0\0\0\0\0abc", 8), 8},
        {buffer_fixed, 8, -4, 2, -3, false, false, 2, std::string("ab\0\0\0\0\0\0", 8), 8},
        {buffer_fixed, 8, 0, 3, 8, false, false, -1, std::string(8, '\0'), 8},
        {buffer_fixed, 8, 6, 3, 0, false, false, -1, std::string(8, '\0'), 8},
        {buffer_grow, 4, 0, -1, 2, false, false, 8, std::string("\0\0abcdef", 8), 8},
        {buffer_wrap, 4, 0, 3, 3, true, false, 2, std::string("bc\0a", 4), 4},
        {buffer_wrap, 4, -1, 3, -1, true, true, 2, std::string("ab\0f", 4), 4},
        {buffer_fixed, 0, 0, 3, 0, false, false, -1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.sourceOffset << " " << c.destinationOffset);
        Buffer_Standard buffer(c.size, c.kind, 1);
        EXPECT_EQ(Buffer_CopyFromMemory(&buffer, source, 6, c.sourceOffset, c.count, c.destinationOffset, true,
                                        c.destinationWraps, c.sourceWraps),
                  c.result);
        EXPECT_EQ(buffer.size, c.sizeAfter);
        // The text is built with an explicit length because the contents include zero bytes, at
        // which a plain C string would stop.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), buffer.size), c.contents);
        EXPECT_EQ(buffer.position, 0u);
        if (c.result > 0) {
            // Once the destination may wrap, the end offset no longer tells how far the data
            // reaches, so the whole buffer counts as used.
            EXPECT_EQ(buffer.usedSize, c.destinationWraps ? buffer.size : static_cast<uint32_t>(c.result));
        }
    }
    EXPECT_EQ(Buffer_CopyFromMemory(nullptr, source, 6, 0, 1, 0, true, false, false), -1);

    char block[4] = {};
    // Starting at source offset 4, e and f fill slots 2 and 3. Both sides then wrap, so a goes to
    // slot 0 and the end offset is 1. The last call starts at 5 in a block of 4 without wrapping
    // and is refused.
    EXPECT_EQ(Buffer_CopyMemoryWrapped(block, 4, source, 6, 4, 3, 2, true, true), 1);
    EXPECT_EQ(std::string(block, 4), std::string("a\0ef", 4));
    EXPECT_EQ(Buffer_CopyMemoryWrapped(block, 4, source, 6, 0, 9, 5, false, false), -1);
}

TEST(BufferFiles, RemoteNamesAndMissingFilesAreNotLoaded) {
    // The size is checked after the three failed loads: a grow buffer could have been enlarged for
    // incoming data, but a failure has to leave it at 4.
    Buffer_Standard buffer(4, buffer_grow, 1);
    EXPECT_FALSE(buffer.Load("https://example.invalid/data.bin", 0, -1, 0));
    EXPECT_FALSE(buffer.Load("http://example.invalid/data.bin", 0, -1, 0));
    EXPECT_FALSE(buffer.Load("no_such_file_for_buffer_test.bin", 0, -1, 0));
    EXPECT_EQ(buffer.size, 4u);
}

}  // namespace

}  // namespace buffer_tests
