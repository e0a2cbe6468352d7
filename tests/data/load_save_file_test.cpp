// Buffered file handles: the byte-order mark, the open modes, text writes
// with line-end conversion, number reads, reads past the end, seeks and the
// write-back at close.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/data/load_save_file.h"
#include "tests/data/file_test_folder.h"

namespace {

// Opens buffered file handles, works on them and checks position, size and, after a close, the
// bytes on disk. The tests of open modes and writes use real files in the fixture's save area,
// where PutSave plants starting contents without going through a handle. Those of number reads and
// of reads past the end wrap bytes in memory with LoadSave_FileFromBytes instead. Writes change
// only the handle's buffer until LoadSave_FileClose, which takes the handle over by std::move, so
// disk checks come after it.
class LoadSaveFileTest : public FileTestFolder {
protected:
    std::string SaveFile(const std::string& name) { return saveArea + name; }
    // Makes the save area first, so that a test can plant a file there before anything has been
    // saved.
    void PutSave(const std::string& name, const std::string& bytes) {
        Directory_CreateRecursive(saveArea.c_str());
        WriteText(SaveFile(name), bytes);
    }
};

// The mark counts from three bytes on: the mark alone leaves the position at 3, equal to the size,
// while two of its bytes are kept as data at position 0.
TEST_F(LoadSaveFileTest, TextModeSkipsTheByteOrderMarkOnlyWhenTheFileIsLongerThanIt) {
    struct Case {
        std::string bytes;
        const char* mode;
        uint32_t position;
    } cases[] = {
        {"\xEF\xBB\xBF", "rt", 3},           // the mark alone: position 3 is the end
        {"\xEF\xBB", "rt", 0},               // two bytes are kept
        {"\xEF\xBB\xBFhi", "rt", 3},
        {"\xEF\xBB\xBFhi", "rb", 0},         // binary mode keeps the mark
        {"\xEF\xBB\xBFhi", "a+t", 5},        // append starts at the end
    };
    for (const Case& c : cases) {
        PutSave("bom.txt", c.bytes);
        auto file = LoadSave_FileOpen(SaveFile("bom.txt").c_str(), c.mode);
        ASSERT_NE(file, nullptr) << c.mode;
        EXPECT_EQ(LoadSave_FileTell(file.get()), static_cast<int32_t>(c.position)) << c.mode << " " << c.bytes.size();
        // Skipping moves the position and removes nothing: with "hi" after the mark the position
        // is 3, yet the size is still 5.
        EXPECT_EQ(file->buffer->size, c.bytes.size());
    }
}

// The steps share one path and depend on their order: the file is missing, then holds "old
// contents", then "new", then "newer".
TEST_F(LoadSaveFileTest, OpenModesReadReplaceAndStartEmpty) {
    const std::string path = SaveFile("data.bin");
    EXPECT_EQ(LoadSave_FileOpen(path.c_str(), "r"), nullptr) << "reading a missing file";
    auto append = LoadSave_FileOpen(path.c_str(), "a");
    ASSERT_NE(append, nullptr) << "append on a missing file starts empty";
    EXPECT_EQ(append->buffer->size, 0u);
    EXPECT_EQ(append->write, 1);
    EXPECT_FALSE(Exists(path)) << "nothing reaches the disk before the close";

    PutSave("data.bin", "old contents");
    auto write = LoadSave_FileOpen(path.c_str(), "wb");
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->buffer->size, 0u) << "w starts empty";
    LoadSave_FileWrite("new", 1, 3, write.get());
    EXPECT_EQ(ReadText(path), "old contents");
    EXPECT_TRUE(LoadSave_FileClose(std::move(write)));
    EXPECT_EQ(ReadText(path), "new") << "the file is replaced by the bytes written";

    auto read = LoadSave_FileOpen(path.c_str(), "rb");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->write, 0);
    // The result of the close tells whether the file was written, so false is the normal answer
    // for a read-only handle and no sign of an error.
    EXPECT_FALSE(LoadSave_FileClose(std::move(read))) << "a read-only handle writes nothing";

    auto readWrite = LoadSave_FileOpen(path.c_str(), "r+");
    // Offset 0 with whence 2 is the end of the loaded "new", position 3, so the two bytes written
    // next extend it to "newer".
    LoadSave_FileSeek(readWrite.get(), 0, 2);
    LoadSave_FileWrite("er", 1, 2, readWrite.get());
    EXPECT_TRUE(LoadSave_FileClose(std::move(readWrite)));
    EXPECT_EQ(ReadText(path), "newer");
}

TEST_F(LoadSaveFileTest, TextWritesTurnLoneLineFeedsIntoPairs) {
    struct Case {
        std::string text;
        std::string written;
    } cases[] = {
        {std::string("a\nb\r\nc"), "a\r\nb\r\nc"},
        {"\n", "\r\n"},
        {"\r\n\n", "\r\n\r\n"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto file = LoadSave_FileOpen(SaveFile("t.txt").c_str(), "w");
        // The count returned is of bytes stored, not of characters passed: "a\nb\r\nc" has 6 bytes
        // and gives 7, since only its first line feed gains a CR. An existing pair stays as it is.
        EXPECT_EQ(LoadSave_FileWriteText(file.get(), c.text.c_str()), static_cast<int32_t>(c.written.size()));
        EXPECT_TRUE(LoadSave_FileClose(std::move(file)));
        EXPECT_EQ(ReadText(SaveFile("t.txt")), c.written);
    }
}

// Leading blanks and line ends are passed over but not counted as consumed: "  12.5e1x" skips 2
// bytes, takes 6 and stops at 8, on the x. Blanks alone are passed too, ending at 3 with 0
// consumed, while "abc" leaves the position at 0.
TEST_F(LoadSaveFileTest, NumbersStopAtTheFirstByteTheyCannotTake) {
    struct Case {
        std::string bytes;
        double value;
        int32_t consumed;
        int32_t position;
    } cases[] = {
        {"  12.5e1x", 125, 6, 8},
        {"\r\n-3", -3, 2, 4},
        {"0x10 ", 16, 4, 4},
        {"abc", 0, 0, 0},
        {"   ", 0, 0, 3},
        {"7", 7, 1, 1},  // the last byte of the buffer, with nothing after it
    };
    for (const Case& c : cases) {
        auto file = LoadSave_FileFromBytes(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        RValue value{};
        EXPECT_EQ(LoadSave_FileReadReal(file.get(), &value), c.consumed) << c.bytes;
        // The value is a real even when nothing could be read; the consumed count of 0 is what
        // tells "abc" from a genuine 0.
        EXPECT_EQ(RValue_Kind(&value), VALUE_REAL);
        EXPECT_DOUBLE_EQ(value.real, c.value) << c.bytes;
        EXPECT_EQ(LoadSave_FileTell(file.get()), c.position) << c.bytes;
    }
}

TEST_F(LoadSaveFileTest, ReadsPastTheEndGiveTheMarkerAndKeepMoving) {
    auto file = LoadSave_FileFromBytes("a\r", 2);
    EXPECT_FALSE(LoadSave_FileEOLN(file.get()));
    EXPECT_EQ(LoadSave_FileGetChar(file.get()), 'a');
    EXPECT_TRUE(LoadSave_FileEOLN(file.get())) << "at the CR";
    EXPECT_FALSE(LoadSave_FileEOF(file.get()));
    EXPECT_EQ(LoadSave_FileGetChar(file.get()), '\r');
    EXPECT_TRUE(LoadSave_FileEOF(file.get()));
    EXPECT_TRUE(LoadSave_FileEOLN(file.get()));
    EXPECT_EQ(LoadSave_FileGetChar(file.get()), 0xFF);
    EXPECT_EQ(LoadSave_FileTell(file.get()), 3) << "size + 1";
    char bytes[4];
    EXPECT_EQ(LoadSave_FileRead(bytes, 1, 4, file.get()), 0);

    // With whence 2 the offset counts backwards from the end, unlike fseek: size 2 less 1 gives 1.
    // The next call starts from there, and 1 - 5 is clamped to 0.
    EXPECT_EQ(LoadSave_FileSeek(file.get(), 1, 2), 1) << "back from the end";
    EXPECT_EQ(LoadSave_FileSeek(file.get(), -5, 1), 0) << "clamped at the start";
    EXPECT_EQ(LoadSave_FileSeek(file.get(), 9, 0), 9) << "no upper clamp";
    EXPECT_EQ(LoadSave_FileSeek(file.get(), 1, 7), 9) << "an unknown whence leaves the position";
}

// file_text_read_real after reads went past the end takes nothing: the copy
// it parses from once began at the position and ran past the data.
TEST_F(LoadSaveFileTest, ANumberReadPastTheEndReadsNothing) {
    // Offset 0 is the end itself, the others lie beyond it. Each must leave the position where the
    // seek put it.
    for (const int32_t past : {0, 1, 2, 4096}) {
        auto file = LoadSave_FileFromBytes("12", 2);
        LoadSave_FileSeek(file.get(), 2 + past, 0);
        RValue value{};
        EXPECT_EQ(LoadSave_FileReadReal(file.get(), &value), 0) << past;
        EXPECT_EQ(value.real, 0.0) << past;
        EXPECT_EQ(LoadSave_FileTell(file.get()), 2 + past) << past;
    }
}

TEST_F(LoadSaveFileTest, WritesPastTheEndGrowTheFileToExactlyTheirEnd) {
    auto file = LoadSave_FileOpen(SaveFile("grow.bin").c_str(), "wb");
    LoadSave_FileWrite("ab", 1, 2, file.get());
    LoadSave_FileSeek(file.get(), 5, 0);
    LoadSave_FileWrite("c", 1, 1, file.get());
    // The write at position 5 follows a 2-byte file, so positions 2 to 4 become zero bytes and the
    // size is 5 + 1.
    EXPECT_EQ(file->buffer->size, 6u) << "the end is the last byte written";
    EXPECT_TRUE(LoadSave_FileEOF(file.get()));
    std::string expected("ab\0\0\0c", 6);
    // Thousands of one-byte writes make the buffer grow repeatedly; checking after each one shows
    // that the size follows the data and not any spare room.
    for (int32_t i = 0; i < 5000; ++i) {
        const auto byte = static_cast<char>('A' + i % 26);
        LoadSave_FileWrite(&byte, 1, 1, file.get());
        expected += byte;
        ASSERT_EQ(file->buffer->size, expected.size());
    }
    LoadSave_FileSeek(file.get(), 1, 0);
    LoadSave_FileWrite("B", 1, 1, file.get());
    expected[1] = 'B';
    EXPECT_EQ(file->buffer->size, expected.size()) << "a write inside leaves the end";
    EXPECT_TRUE(LoadSave_FileClose(std::move(file)));
    EXPECT_EQ(ReadText(SaveFile("grow.bin")), expected);
}

TEST_F(LoadSaveFileTest, CloseFailsForARefusedName) {
    // Opening for writing succeeds even for a name outside the permitted folders; the refusal
    // shows only at the close, so callers must check that result.
    auto file = LoadSave_FileOpen("/elsewhere/out.txt", "w");
    ASSERT_NE(file, nullptr);
    LoadSave_FileWrite("x", 1, 1, file.get());
    EXPECT_FALSE(LoadSave_FileClose(std::move(file)));
    EXPECT_FALSE(Exists("/elsewhere/out.txt"));
}

}  // namespace
