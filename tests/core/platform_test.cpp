// Tests of the single-threaded platform services: CRC-32, base64, the sleep
// split and cap, the clock and environment access.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/base64.h"
#include "runner/core/crc32.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"

namespace platform_tests {

namespace {

TEST(Crc32, KnownValues) {
    // The table is filled before any checksum is computed from it.
    Crc32_InitTable();
    struct Case {
        const char* text;
        uint32_t crc;  // the complement of the standard CRC-32
    };
    const Case cases[] = {
        {"", 0xFFFFFFFFu},
        {"abc", 0xCADBBE3Du},
        {"123456789", 0x340BC6D9u},
        {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Crc32_String(c.text), c.crc);
        EXPECT_EQ(Crc32_Buffer(c.text, static_cast<int64_t>(std::strlen(c.text))), c.crc);
    }
    // A null text counts as empty, and a length of zero or less reads no bytes. All of these
    // return the starting value, because the final inversion of the standard CRC-32 is not
    // applied.
    EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Buffer("abc", -1), 0xFFFFFFFFu);
}

// The string form stops at the first NUL and sees only "a", while the buffer form goes by its
// length and takes in all three bytes.
TEST(Crc32, BufferCoversBytesPastNul) {
    const char bytes[] = {'a', '\0', 'b'};
    EXPECT_NE(Crc32_Buffer(bytes, 3), Crc32_String("a"));
    EXPECT_EQ(Crc32_Buffer(bytes, 1), Crc32_String("a"));
}

// The raise hook is a plain function without a context argument, so it leaves the message and the
// number of calls in these globals. The fixture clears them before each test.
std::string g_raised;
int g_raiseCount = 0;

void CaptureRaise(const char* message) {
    g_raised = message;
    ++g_raiseCount;
}

class Base64Test : public ::testing::Test {
protected:
    void SetUp() override {
        g_raised.clear();
        g_raiseCount = 0;
        Core_SetRaiseErrorHook(CaptureRaise);
    }
    // Removes the hook again, so later tests do not report into these globals.
    void TearDown() override { Core_SetRaiseErrorHook(nullptr); }
};

std::string Encode(const std::string& bytes) {
    // The encoded size includes the terminating NUL: 4 bytes need 8 characters and 1 more, 9 in
    // all. The NUL is checked and then dropped from the result.
    std::string out(static_cast<size_t>(Base64_EncodedSize(static_cast<int64_t>(bytes.size()))), '?');
    EXPECT_TRUE(Base64_Encode(bytes.data(), static_cast<int64_t>(bytes.size()), out.data(),
                              static_cast<int64_t>(out.size())));
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
}

std::string Decode(const std::string& text) {
    // The decoded length has no room for a NUL, so decoding runs without a terminator and must
    // fill the buffer exactly.
    std::string out(static_cast<size_t>(Base64_DecodedLength(text.c_str())), '?');
    int32_t written = Base64_Decode(text.c_str(), out.data(), static_cast<int64_t>(out.size()), false);
    EXPECT_EQ(written, static_cast<int32_t>(out.size()));
    return out;
}

TEST_F(Base64Test, RoundTrips) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Encode(c.bytes), c.text);
        EXPECT_EQ(Base64_DecodedLength(c.text), static_cast<int32_t>(std::strlen(c.bytes)));
        EXPECT_EQ(Decode(c.text), c.bytes);
    }

    // Every byte value, so the high bits and the "+" and "/" characters appear.
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // The three lengths cover every remainder by 3: 256 leaves one byte and needs two padding
    // characters, 255 leaves none, and 254 leaves two and needs one.
    for (size_t cut : {size_t{256}, size_t{255}, size_t{254}}) {
        std::string bytes = all.substr(0, cut);
        std::string text = Encode(bytes);
        // Each started group of three bytes gives four characters: 256 bytes make 258 / 3 = 86
        // groups and 344 characters.
        EXPECT_EQ(text.size(), (cut + 2) / 3 * 4);
        EXPECT_EQ(Decode(text), bytes);
    }
    EXPECT_EQ(g_raiseCount, 0);
}

TEST_F(Base64Test, TooSmallOutputRaisesAndWritesNothing) {
    // "foob" needs 8 characters and a NUL: 8 bytes leave no room for the NUL.
    for (int64_t size : {int64_t{8}, int64_t{4}, int64_t{0}}) {
        SCOPED_TRACE(size);
        g_raised.clear();
        char out[16];
        std::memset(out, 'x', sizeof out);
        EXPECT_FALSE(Base64_Encode("foob", 4, out, size));
        EXPECT_EQ(g_raised,
                  "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 8, "
                  "buffer size " + std::to_string(size) + "\n");
        // The size is checked before the first write, so even the 8 byte buffer that could hold
        // all the characters stays untouched.
        for (char c : out) EXPECT_EQ(c, 'x');
    }

    // Empty input still needs one byte for the NUL, and one byte is enough.
    char out[1] = {'x'};
    g_raiseCount = 0;
    EXPECT_TRUE(Base64_Encode("", 0, out, 1));
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(g_raiseCount, 0);
}

// Input may end without padding. "Zm8" carries 18 bits and gives two bytes, but the lone "Y" in
// "Zm9vY" has only 6 bits, less than a byte, and is dropped.
TEST_F(Base64Test, DecodeStopsAtPaddingOrForeignCharacter) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"QQ==", "A"},          {"QUI=", "AB"},     {"Zm9v=Zm9v", "foo"}, {"Zm9v!Zm9v", "foo"},
        {"Zm9v Zm9v", "foo"},   {"Zm8", "fo"},      {"Zm9vY", "foo"},     {"Z", ""},
        {"=Zm9v", ""},          {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[16];
        std::memset(out, 'x', sizeof out);
        int32_t written = Base64_Decode(c.text, out, sizeof out, false);
        EXPECT_EQ(std::string(out, static_cast<size_t>(written)), c.bytes);
        // Without the terminate argument the byte after the result is left alone.
        EXPECT_EQ(out[written], 'x');
    }
}

TEST_F(Base64Test, DecodedLength) {
    struct Case {
        const char* text;
        int32_t length;
    };
    const Case cases[] = {
        {"", 0},  {"QQ==", 1}, {"QUI=", 2},       {"QUJD", 3},        {"Zm8", 2},
        {"Z", 0}, {"Zm9vY", 3}, {"Zm9vYmE", 5},   {"Zm9vYg==", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64_DecodedLength(c.text), c.length);
    }
    EXPECT_EQ(Base64_DecodedLength(nullptr), 0);
}

// With a terminator, one byte of the size is kept for it: size 3 gives "fo" and a NUL, size 1
// gives the NUL alone. A size of zero or less writes nothing, not even the NUL.
TEST_F(Base64Test, DecodeWritesOnlyWhatFits) {
    struct Case {
        int64_t size;
        bool terminate;
        int32_t written;
        std::string out;  // the first five bytes afterwards
    };
    const Case cases[] = {
        {3, false, 3, "fooxx"},
        {3, true, 2, std::string("fo\0xx", 5)},
        {1, true, 0, std::string("\0xxxx", 5)},
        {0, true, 0, "xxxxx"},
        {0, false, 0, "xxxxx"},
        {-1, true, 0, "xxxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.terminate);
        char out[5];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(Base64_Decode("Zm9vYmFy", out, c.size, c.terminate), c.written);
        // The whole buffer is compared, with an explicit length because of the embedded NUL, so a
        // write past the given size would show.
        EXPECT_EQ(std::string(out, sizeof out), c.out);
    }
}

TEST(PlatformSleep, PreciseSleepSplit) {
    // The expected values below are worked out for a margin of 10 ms, so the test stops here if
    // another one is set.
    ASSERT_EQ(Platform_GetSleepMargin(), 10);
    struct Case {
        int64_t microseconds;
        int64_t timerMilliseconds;
    };
    // The timer part is the length less the margin, in whole milliseconds and never below zero:
    // 10999 leaves 999 microseconds and gives 0, while 11000 gives 1.
    const Case cases[] = {
        {10000, 0}, {15000, 5}, {10999, 0}, {11000, 1}, {500, 0}, {0, 0}, {-20000, 0},
        {5000000, 2990},  // cut to 3 s first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microseconds);
        EXPECT_EQ(Platform_PreciseSleepTimerMilliseconds(c.microseconds), c.timerMilliseconds);
    }

    Platform_SetSleepMargin(0);
    EXPECT_EQ(Platform_PreciseSleepTimerMilliseconds(15000), 15);
    // The margin outlives this test, so the value asserted at the start is put back.
    Platform_SetSleepMargin(10);
}

TEST(PlatformSleep, LengthIsCapped) {
    struct Case {
        int64_t requested;
        int64_t length;
    };
    const Case cases[] = {
        {-1, 0}, {0, 0}, {1, 1}, {3000000, 3000000}, {3000001, 3000000}, {5000000, 3000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(Platform_SleepLengthMicroseconds(c.requested), c.length);
    }
}

TEST(PlatformSleep, SleepsLastAtLeastTheRequestedTime) {
    // The clock is initialized before the first time is read from it.
    Platform_InitClock();
    for (bool precise : {false, true}) {
        SCOPED_TRACE(precise);
        int64_t start = Platform_TimeMicroseconds();
        Platform_SleepMicroseconds(12000, precise);
        // Only the lower bound is checked, since the system may always wake a thread later than
        // asked.
        EXPECT_GE(Platform_TimeMicroseconds() - start, 12000);
    }
    int64_t before = Platform_TimeMicroseconds();
    Platform_SleepMicroseconds(0, true);
    Platform_SleepMicroseconds(-5, false);
    EXPECT_GE(Platform_TimeMicroseconds(), before);
}

TEST(PlatformEnv, ReadsVariables) {
    const char* name = "VANDREL_PLATFORM_TEST_VARIABLE";
    ::unsetenv(name);
    EXPECT_EQ(Platform_GetEnvUtf8(name), nullptr);
    EXPECT_EQ(Platform_GetEnvUtf8(nullptr), nullptr);

    // One value has two-byte UTF-8 characters, the other is empty. A variable set to empty must
    // give an empty string, because null means that it is not set.
    for (const char* value : {"h\xC3\xA9llo w\xC3\xB6rld", ""}) {
        SCOPED_TRACE(value);
        ::setenv(name, value, 1);
        char* got = Platform_GetEnvUtf8(name);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, value);
        // The returned text belongs to the caller and goes back through the memory manager, not
        // through free.
        MemoryManager_Free(got);
    }
    ::unsetenv(name);
}

}  // namespace

}  // namespace platform_tests
