// DDS headers: the format codes, the rules of the header, the extended
// header, the block data copied from after the headers, and files too short
// for the blocks their header promises.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image_test_util.h"
#include "runner/sprite/read_dds.h"

namespace dds_tests {

namespace {

using namespace image_test;

// The header fields a test may vary, with defaults that form a valid file. An 8 x 4 DXT5 image is
// two blocks of 16 bytes, hence the payload of 32, so a test changes only what it is about.
struct DDSFields {
    uint32_t headerSize = 124;
    uint32_t width = 8;
    uint32_t height = 4;
    uint32_t levels = 1;
    uint32_t formatSize = 32;
    uint32_t formatFlags = 4;
    const char* fourCC = "DXT5";
    uint32_t dxgiFormat = 98;
    size_t payload = 32;  // two 4 x 4 blocks
};

// Lays the file out as "DDS " plus 124 header bytes, 128 in all, and 20 more for DX10. The fields
// are written as given, even when they contradict the payload.
Bytes MakeDDS(const DDSFields& f) {
    const bool extended = std::strcmp(f.fourCC, "DX10") == 0;
    Bytes out(extended ? 148 : 128, 0);
    // Counts in 4-byte words from the start of the file, with the magic as word 0. The format code
    // at byte 84 is therefore word 21, and word 32 at byte 128 opens the extended header.
    auto word = [&out](int index, uint32_t value) { std::memcpy(out.data() + index * 4, &value, 4); };
    std::memcpy(out.data(), "DDS ", 4);
    word(1, f.headerSize);
    word(3, f.height);
    word(4, f.width);
    word(7, f.levels);
    word(19, f.formatSize);
    word(20, f.formatFlags);
    std::memcpy(out.data() + 84, f.fourCC, 4);
    if (extended) word(32, f.dxgiFormat);
    // Bytes count up from 1, so the first block byte differs from the zeroed header, and its value
    // gives its place.
    for (size_t i = 0; i < f.payload; ++i) out.push_back(uint8_t(i + 1));
    return out;
}

TEST(DDSHeader, FourCharacterCodeGivesTheFormat) {
    DDSFields bc3;
    DDSFields bc7;
    bc7.fourCC = "DX10";
    DDSFields page;
    page.fourCC = "\xFF\xFF\xFF\xFF";
    page.payload = 0;
    DDSFields mips;
    mips.levels = 4;  // 8 x 4, 4 x 2, 2 x 1, 1 x 1: one block each after the first
    mips.payload = 32 + 16 * 3;
    DDSFields bc1;  // 8 bytes a block
    bc1.fourCC = "DXT1";
    bc1.payload = 16;
    DDSFields bc2;
    bc2.fourCC = "DXT3";
    struct Case {
        DDSFields fields;
        int32_t format;
        int32_t levels;
    };
    // The sizes just meet the need: the four levels take 32 + 3 * 16 = 80 bytes, and DXT1 takes 2
    // * 8 = 16. The code of four 0xFF bytes is accepted without any block data.
    const Case cases[] = {{bc3, 5, 1}, {bc7, 16, 1}, {page, 17, 1}, {mips, 5, 4}, {bc1, 1, 1}, {bc2, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.fourCC);
        const Bytes dds = MakeDDS(c.fields);
        // The format starts at a value no case expects, so a reader that leaves it unset is
        // noticed.
        int32_t w = 0, h = 0, levels = 0, format = -7;
        ASSERT_TRUE(ReadDDS_Header(dds.data(), dds.size(), &w, &h, &levels, &format));
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 4);
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(format, c.format);
    }
}

TEST(DDSData, StartsAfterTheHeaders) {
    DDSFields bc7;
    bc7.fourCC = "DX10";
    for (const DDSFields& fields : {DDSFields{}, bc7}) {
        const Bytes dds = MakeDDS(fields);
        size_t length = 0;
        void* block = ReadDDS_Data(dds.data(), dds.size(), &length);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(length, 32u);
        EXPECT_EQ(length, dds.size() - (std::strcmp(fields.fourCC, "DX10") == 0 ? 148 : 128));
        EXPECT_EQ(static_cast<uint8_t*>(block)[0], 1);
        // Byte 31 holding 32 shows that the copy starts right after the headers and reaches the
        // end of the file.
        EXPECT_EQ(static_cast<uint8_t*>(block)[31], 32);
        // The block belongs to the caller and goes back through the reader's own free function.
        ReadDDS_Free(block);
    }
}

TEST(DDSHeader, BrokenRulesAreRefused) {
    struct Case {
        const char* name;
        DDSFields fields;
        size_t cut;  // bytes removed from the end
    };
    std::vector<Case> cases;
    // Every case starts from the valid defaults, so the refusal is due to its own change or cut.
    // The parameter is auto because each lambda has a type of its own.
    auto add = [&cases](const char* name, auto change, size_t cut = 0) {
        DDSFields f;
        change(f);
        cases.push_back({name, f, cut});
    };
    add("header size", [](DDSFields& f) { f.headerSize = 128; });
    add("format size", [](DDSFields& f) { f.formatSize = 28; });
    add("flags with alpha", [](DDSFields& f) { f.formatFlags = 5; });
    add("other code", [](DDSFields& f) { f.fourCC = "DXT2"; });
    add("short BC1 blocks", [](DDSFields& f) {
        f.fourCC = "DXT1";
        f.payload = 15;
    });
    add("DX10 not BC7", [](DDSFields& f) {
        f.fourCC = "DX10";
        f.dxgiFormat = 71;
    });
    add("no width", [](DDSFields& f) { f.width = 0; });
    add("too tall", [](DDSFields& f) { f.height = 0x10000000; });
    add("absurd levels", [](DDSFields& f) { f.levels = 0xFFFFFFFF; });
    add("short blocks", [](DDSFields&) {}, 1);
    // Two levels need 32 + 16 = 48 bytes, and only 32 are there.
    add("short mips", [](DDSFields& f) { f.levels = 2; });
    add("cut header", [](DDSFields& f) { f.payload = 0; }, 1);
    // Leaves 147 bytes, enough for the plain header but one short of the extended one.
    add("cut extended header", [](DDSFields& f) {
        f.fourCC = "DX10";
        f.payload = 0;
    }, 1);
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes full = MakeDDS(c.fields);
        const Bytes dds(full.begin(), full.end() - long(c.cut));
        int32_t w = 0, h = 0, levels = 0, format = 0;
        EXPECT_FALSE(ReadDDS_Header(dds.data(), dds.size(), &w, &h, &levels, &format));
        // Starts at a value other than 0 to show that a failed read resets the length.
        size_t length = 99;
        EXPECT_EQ(ReadDDS_Data(dds.data(), dds.size(), &length), nullptr);
        EXPECT_EQ(length, 0u);
    }
    // Both calls log their refusal, which makes two lines for each case.
    EXPECT_EQ(log.lines.size(), cases.size() * 2);
}

}  // namespace

}  // namespace dds_tests
