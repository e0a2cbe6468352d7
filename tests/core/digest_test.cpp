// MD5 and SHA-1 against the published test vectors of RFC 1321 and RFC 3174,
// each message fed whole and in pieces of odd sizes (so that blocks are
// completed across calls), and the CRC-32 register carried on over a range
// read in two pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/crc32.h"
#include "runner/core/md5.h"
#include "runner/core/sha1.h"

namespace {

// Feeds the text in pieces of the given sizes in turn (0: whole), repeated
// count times.
template <typename Feed>
void FeedInPieces(const std::string& text, size_t piece, int repeat, Feed feed) {
    for (int r = 0; r < repeat; ++r) {
        if (piece == 0) {
            feed(text.data(), static_cast<uint32_t>(text.size()));
            continue;
        }
        for (size_t at = 0; at < text.size(); at += piece) {
            feed(text.data() + at, static_cast<uint32_t>(std::min(piece, text.size() - at)));
        }
    }
}

std::string Md5Hex(const std::string& text, size_t piece, int repeat = 1) {
    MD5Context context;
    MD5Init(&context);
    FeedInPieces(text, piece, repeat, [&](const char* p, uint32_t n) { MD5Update(&context, p, n); });
    MD5Final(&context);
    std::string hex;
    char two[3];
    for (uint8_t byte : context.digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

std::string Sha1Hex(const std::string& text, size_t piece, int repeat = 1) {
    SHA1Context context;
    SHA1Reset(&context);
    FeedInPieces(text, piece, repeat, [&](const char* p, uint32_t n) { SHA1Input(&context, p, n); });
    if (SHA1Result(&context) != 1) return "corrupted";
    std::string hex;
    char eight[9];
    for (uint32_t word : context.messageDigest) {
        std::snprintf(eight, sizeof eight, "%08x", static_cast<unsigned>(word));
        hex += eight;
    }
    return hex;
}

const size_t kPieces[] = {0, 1, 3, 7, 63, 65};

TEST(Md5, GivesTheRfcVectorsWholeAndInPieces) {
    const struct {
        const char* text;
        const char* digest;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors) {
        for (size_t piece : kPieces) EXPECT_EQ(Md5Hex(v.text, piece), v.digest) << v.text << " in " << piece;
    }
}

TEST(Sha1, GivesTheRfcVectorsWholeAndInPieces) {
    const struct {
        const char* text;
        int repeat;
        const char* digest;
    } vectors[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 10,
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const auto& v : vectors) {
        for (size_t piece : kPieces) {
            // The million "a"s are fed as 1000 texts of 1000 in the pieces.
            const bool million = v.repeat == 1000000;
            const std::string text = million ? std::string(1000, 'a') : v.text;
            EXPECT_EQ(Sha1Hex(text, piece, million ? 1000 : v.repeat), v.digest) << v.text << " in " << piece;
        }
    }
}

TEST(Sha1, InputAfterTheResultCorruptsTheContext) {
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, "abc", 3);
    ASSERT_EQ(SHA1Result(&context), 1);
    // A second result of a finished context is the same digest.
    EXPECT_EQ(SHA1Result(&context), 1);
    EXPECT_EQ(context.messageDigest[0], 0xa9993e36u);
    SHA1Input(&context, "", 0);
    EXPECT_EQ(context.corrupted, 0);
    SHA1Input(&context, "d", 1);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(SHA1Result(&context), 0);
}

TEST(Crc32, ContinuesARegisterAcrossPieces) {
    // The register without the final inversion: the complement of zlib's value.
    EXPECT_EQ(Crc32_Buffer("abc", 3), 3403398717u);
    const char* text = "The quick brown fox jumps over the lazy dog";
    const auto length = static_cast<int64_t>(std::strlen(text));
    const uint32_t whole = Crc32_Buffer(text, length);
    EXPECT_EQ(~whole, 0x414FA339u);
    for (int64_t split = 0; split <= length; split += 7) {
        EXPECT_EQ(Crc32_Continue(Crc32_Buffer(text, split), text + split, length - split), whole) << split;
    }
}

}  // namespace
