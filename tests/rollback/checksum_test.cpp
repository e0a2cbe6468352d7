// The state checksum: the examples of its definition, odd sizes (the last
// byte added unsigned), words with the high bit set (added as negative
// numbers, the sums shifted arithmetically) and inputs of several 360-word
// blocks. The longer expectations were worked out from the definition by an
// independent calculation over the byte pattern below.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runner/rollback/checksum.h"

namespace checksum_test {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// (i * 37 + 11) mod 256: every byte value, high bits in every other word.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 37 + 11);
    return bytes;
}

std::vector<uint8_t> Repeated(std::vector<uint8_t> unit, size_t times) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
    return bytes;
}

struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t expected;
};

TEST(RollbackChecksum, MatchesTheDefinitionOnEveryKindOfInput) {
    const Case cases[] = {
        {"empty", {}, 0xFFFFFFFFu},
        {"one byte", Bytes("a"), 0x00610061u},
        {"three bytes", Bytes("abc"), 0xC52562C4u},
        {"an odd last byte is unsigned", {0xFF}, 0x00FF00FFu},
        {"a word with the high bit is negative", {0x00, 0x80}, 0x7FFF7FFFu},
        {"a negative sum shifts arithmetically", Repeated({0x00, 0x80}, 3), 0xFFFC7FFEu},
        {"two full blocks", Pattern(720), 0xC03F6BAFu},
        {"two blocks and an odd byte", Pattern(721), 0x2C0A6BCAu},
        {"a third block of one word", Pattern(722), 0x6C0AABCAu},
        {"a third block of one word and an odd byte", Pattern(723), 0x183AAC2Fu},
        {"ten blocks", Pattern(7200), 0x2AD0B758u},
        {"64 KiB", Pattern(65536), 0x3E5EFFBFu},
        {"many blocks and an odd byte", Pattern(100001), 0x4FE217A9u},
        {"361 negative words", Repeated({0x00, 0x80}, 361), 0x00617F4Bu},
        {"722 bytes of 0xFF", std::vector<uint8_t>(722, 0xFF), 0x00C2FE96u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rollback_Checksum(c.bytes.data(), int32_t(c.bytes.size())), c.expected) << c.what;
    }
}

TEST(RollbackChecksum, NoBytesOrANegativeSizeIsTheEmptyInput) {
    const uint8_t byte = 0x61;
    EXPECT_EQ(Rollback_Checksum(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Rollback_Checksum(nullptr, 40), 0xFFFFFFFFu);
    EXPECT_EQ(Rollback_Checksum(&byte, -1), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace checksum_test
