// The UTF-8 codec over byte buffers: the byte tables for read, peek and
// write, every code point written and read back, what the decoder accepts
// without checking, and reads cut short by the end of the data.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/textlib/textlib_fixture.h"

namespace buffer_unicode_test {

VNL_FUNC(buffer_create);
VNL_FUNC(buffer_delete);
VNL_FUNC(buffer_peek);
VNL_FUNC(buffer_seek);
VNL_FUNC(buffer_tell);
VNL_FUNC(buffer_write);

using textlib_fixture::TextlibRun;

constexpr int32_t kFixed = 0;
constexpr int32_t kGrow = 1;
constexpr int32_t kU8 = 1;
constexpr int32_t kSeekStart = 0;

class BufferUnicodeTest : public TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start());
    }
    void TearDown() override {
        for (const vnl::Value& buffer : buffers_) Call(vnl_fn_buffer_delete, {buffer});
        buffers_.clear();
        TextlibRun::TearDown();
    }
    // A fixed buffer holding exactly the bytes, position 0.
    vnl::Value Holding(const std::vector<uint8_t>& bytes) {
        const vnl::Value buffer = Call(vnl_fn_buffer_create, {int32_t(bytes.size()), kFixed, 1});
        for (uint8_t byte : bytes) Call(vnl_fn_buffer_write, {buffer, kU8, int32_t(byte)});
        Call(vnl_fn_buffer_seek, {buffer, kSeekStart, 0});
        buffers_.push_back(buffer);
        return buffer;
    }
    vnl::Value Growing() {
        const vnl::Value buffer = Call(vnl_fn_buffer_create, {16, kGrow, 1});
        buffers_.push_back(buffer);
        return buffer;
    }
    std::vector<uint8_t> Bytes(const vnl::Value& buffer, int32_t count) {
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < count; ++i) bytes.push_back(uint8_t(Call(vnl_fn_buffer_peek, {buffer, i, kU8}).Int()));
        return bytes;
    }
    int32_t Tell(const vnl::Value& buffer) { return Call(vnl_fn_buffer_tell, {buffer}).Int(); }

    std::vector<vnl::Value> buffers_;
};

// Code points and their bytes: the table, the ends of each length, and
// what the decoder takes without checking (decode-only rows).
struct Row {
    double code;
    std::vector<uint8_t> bytes;
    bool encodes;  // false: only decoding gives this
};
const Row kRows[] = {
    {65, {0x41}, true},
    {0, {0x00}, true},
    {127, {0x7F}, true},
    {128, {0xC2, 0x80}, true},
    {233, {0xC3, 0xA9}, true},
    {2047, {0xDF, 0xBF}, true},
    {2048, {0xE0, 0xA0, 0x80}, true},
    {8364, {0xE2, 0x82, 0xAC}, true},
    {65535, {0xEF, 0xBF, 0xBF}, true},
    {65536, {0xF0, 0x90, 0x80, 0x80}, true},
    {128512, {0xF0, 0x9F, 0x98, 0x80}, true},
    {1114111, {0xF4, 0x8F, 0xBF, 0xBF}, true},
    {0xD800, {0xED, 0xA0, 0x80}, true},       // a surrogate passes through
    {0, {0xC0, 0x80}, false},                 // overlong
    {127, {0xC1, 0xBF}, false},               // overlong
    {128, {0x80}, false},                     // a continuation byte as lead
    {0xBF, {0xBF}, false},
    {255, {0xFF}, false},                     // no lead byte at all
    {0xF8, {0xF8}, false},
    {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}, false},  // above the last code point
    {0x41, {0xC1, 0x01}, false},              // the follower's top bits ignored
};

TEST_F(BufferUnicodeTest, ReadAndPeekDecodeTheByteTable) {
    for (const Row& row : kRows) {
        const std::string what = "code " + std::to_string(row.code);
        // A byte before the sequence, to peek at an offset other than 0.
        std::vector<uint8_t> bytes = {0x21};
        bytes.insert(bytes.end(), row.bytes.begin(), row.bytes.end());
        bytes.push_back(0x5A);
        const vnl::Value buffer = Holding(bytes);
        Call(vnl_fn_buffer_seek, {buffer, kSeekStart, 1});
        EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_buffer_peek_unicode, {buffer, 1}).Real(), row.code) << what;
        EXPECT_EQ(Tell(buffer), 1) << what << ": peek leaves the position";
        EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_buffer_read_unicode, {buffer}).Real(), row.code) << what;
        EXPECT_EQ(Tell(buffer), 1 + int32_t(row.bytes.size())) << what;
        EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_buffer_read_unicode, {buffer}).Real(), 0x5A) << what;
    }
}

TEST_F(BufferUnicodeTest, EveryLeadByteTakesItsLengthWhateverFollows) {
    // Followers with their top bits wrong: only the lead byte decides.
    for (int32_t lead = 0; lead < 256; ++lead) {
        const int32_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
        const vnl::Value buffer = Holding({uint8_t(lead), 0xFF, 0x00, 0x7F, 0x41});
        const double peeked = Call(vnl_self_vnl_Script___ruzovazo_buffer_peek_unicode, {buffer, 0}).Real();
        const double read = Call(vnl_self_vnl_Script___ruzovazo_buffer_read_unicode, {buffer}).Real();
        EXPECT_EQ(Tell(buffer), length) << lead;
        EXPECT_EQ(read, peeked) << lead;
        EXPECT_LE(read, 0x1FFFFF) << lead;
        if (length == 1) {
            EXPECT_EQ(read, lead);
        }
    }
}

TEST_F(BufferUnicodeTest, WriteEncodesTheByteTable) {
    for (const Row& row : kRows) {
        if (!row.encodes) continue;
        const vnl::Value buffer = Growing();
        Call(vnl_self_vnl_Script___ruzovazo_buffer_write_unicode, {buffer, row.code});
        EXPECT_EQ(Tell(buffer), int32_t(row.bytes.size())) << row.code;
        EXPECT_EQ(Bytes(buffer, int32_t(row.bytes.size())), row.bytes) << row.code;
    }
    // A fraction is dropped before the bits are taken.
    const vnl::Value fraction = Growing();
    Call(vnl_self_vnl_Script___ruzovazo_buffer_write_unicode, {fraction, 233.9});
    EXPECT_EQ(Bytes(fraction, 2), (std::vector<uint8_t>{0xC3, 0xA9}));
}

TEST_F(BufferUnicodeTest, NothingIsWrittenAboveTheLastCodePointOrForUndefined) {
    const vnl::Value buffer = Growing();
    for (const vnl::Value& value : {vnl::Value(1114112.0), vnl::Value(1e300), vnl::Value()}) {
        Call(vnl_self_vnl_Script___ruzovazo_buffer_write_unicode, {buffer, value});
        EXPECT_EQ(Tell(buffer), 0);
    }
}

TEST_F(BufferUnicodeTest, EveryCodePointComesBackFromWhereItWasWritten) {
    const vnl::Value buffer = Growing();
    constexpr int32_t kLast = 1114111;
    for (int32_t code = 0; code <= kLast; ++code) {
        Call(vnl_self_vnl_Script___ruzovazo_buffer_write_unicode, {buffer, code});
    }
    Call(vnl_fn_buffer_seek, {buffer, kSeekStart, 0});
    int32_t wrong = 0;
    for (int32_t code = 0; code <= kLast; ++code) {
        const double read = Call(vnl_self_vnl_Script___ruzovazo_buffer_read_unicode, {buffer}).Real();
        if (read != code && ++wrong <= 5) ADD_FAILURE() << code << " came back as " << read;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(BufferUnicodeTest, ASequenceCutShortByTheEndFailsAsTheBufferFails) {
    // Read: the buffer built-in's error; peek: undefined, refused by the bits.
    const vnl::Value readCut = Holding({0xE2, 0x82});
    EXPECT_NE(CallCaught(vnl_self_vnl_Script___ruzovazo_buffer_read_unicode, {readCut}), "");
    const vnl::Value peekCut = Holding({0xF0, 0x9F});
    EXPECT_NE(CallCaught(vnl_self_vnl_Script___ruzovazo_buffer_peek_unicode, {peekCut, 0}), "");
    EXPECT_NE(CallCaught(vnl_self_vnl_Script___ruzovazo_buffer_peek_unicode, {peekCut, 2}), "");
    EXPECT_EQ(Tell(peekCut), 0);
}

}  // namespace buffer_unicode_test
