// Zip archives without a runner: the check that keeps entries inside their
// folder, archives built in memory read back byte for byte, and hostile
// archives made here (names that climb out, absolute and drive-letter
// names, an entry whose headers claim a huge size, a damaged entry) whose
// bad entries are skipped with their log lines.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/net/unzip.h"
#include "runner/net/zip_file.h"
#include "tests/support/zip_archives.h"

namespace zip_test {

// Builds archives in memory, passes them to Unzip_ReadArchive, and checks the items returned, the
// entry count and the text printed on the console. Read is the shortcut for archives that must be
// accepted; the tests that damage an archive call the reader directly. Console text gathers in
// g_log, which all captures share, so a LogCapture has to exist before the read it watches, and
// two must not overlap. ClaimSize and single byte edits turn a well-formed archive into a hostile
// one.
std::string g_log;
void Capture(const char* text) { g_log += text; }

// Captures the output console while it lives.
class LogCapture {
public:
    LogCapture() {
        // Text left by an earlier test or loop round would otherwise satisfy a later find.
        g_log.clear();
        Core_SetPrintHooks(Capture, nullptr);
    }
    ~LogCapture() { Core_SetPrintHooks(nullptr, nullptr); }
    // A copy's destructor would remove the hooks while the first capture is still in use.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

using zip_archives::Archive;
using zip_archives::File;
using zip_archives::Get32;
using zip_archives::Put32;
using zip_archives::SharedDataArchive;

std::vector<UnzipItem> Read(const std::vector<uint8_t>& archive, const std::string& folder, int64_t* count) {
    std::vector<UnzipItem> items;
    // EXPECT and not ASSERT, which would return without a value from a function that must return
    // items.
    EXPECT_TRUE(Unzip_ReadArchive(archive.data(), archive.size(), folder, &items, count));
    return items;
}

// Sets the uncompressed size in every local and central header.
void ClaimSize(std::vector<uint8_t>* archive, uint32_t size) {
    // Tries every offset instead of walking the headers, so an entry's data must not contain
    // either signature. The bound of 46, the fixed length of a central header, keeps both writes
    // inside the vector.
    for (size_t at = 0; at + 46 <= archive->size(); ++at) {
        const uint32_t signature = Get32(*archive, at);
        if (signature == 0x04034b50) Put32(archive, at + 22, size);
        // Two bytes further than in a local header, because a central header has one more version
        // field in front.
        if (signature == 0x02014b50) Put32(archive, at + 24, size);
    }
}

TEST(ZipPath, OnlyNamesThatStayBelowTheFolderAreInside) {
    struct Case {
        const char* path;
        bool inside;
    };
    // What counts is where the path ends: sub/../c.txt goes down one level and up one and stays
    // inside, while a/../../x ends one level above. The folder itself does not count as inside, so
    // a/.. fails. /save/outside/x shares the folder's characters but not its separator.
    const Case cases[] = {
        {"/save/out/a.txt", true},
        {"/save/out/sub/b.txt", true},
        {"/save/out\\sub\\b.txt", true},
        {"/save/out/sub/../c.txt", true},
        {"/SAVE/OUT/a.txt", true},
        {"/save/out/../x", false},
        {"/save/out/..\\x", false},
        {"/save/out/a/../../x", false},
        {"/save/out/a/..", false},
        {"/save/out/a/../", false},
        {"/save/out//abs", false},
        {"/save/out/\\abs", false},
        {"/save/out/C:\\x", false},
        {"/save/out/c:x", false},
        {"/save/out/", false},
        {"/save/out", false},
        {"/save/outside/x", false},
        {"/save/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipPath_IsInside("/save/out", c.path), c.inside) << c.path;
    EXPECT_FALSE(ZipPath_IsInside("", "/a")) << "no folder, nothing inside";
}

TEST(Unzip, AnArchiveBuiltInMemoryReadsBackByteForByte) {
    std::string binary(70000, '\0');
    // The i / 7 term stretches the repeat from 256 bytes to 1792, so a block copied to a wrong
    // offset is likelier to show.
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = char(i * 31 + i / 7);
    const std::vector<File> files = {{"one.txt", "first"}, {"sub/two.bin", binary}, {"empty.txt", ""},
                                     {"three.txt", "third"}};
    int64_t count = 0;
    const std::vector<UnzipItem> items = Read(Archive(files), "/out", &count);
    // The count covers the empty entry too, so it is one more than the items.
    EXPECT_EQ(count, 4);
    ASSERT_EQ(items.size(), 3u) << "the empty entry gives no file";
    EXPECT_EQ(items[0].path, "/out/one.txt");
    EXPECT_EQ(std::string(items[0].bytes.begin(), items[0].bytes.end()), "first");
    EXPECT_EQ(items[1].path, "/out/sub/two.bin");
    EXPECT_EQ(std::string(items[1].bytes.begin(), items[1].bytes.end()), binary);
    EXPECT_EQ(items[2].path, "/out/three.txt");
}

TEST(Unzip, EntriesThatLeaveTheFolderAreSkippedWithTheirLogLines) {
    const std::vector<File> files = {{"../x", "1"},   {"..\\x", "2"}, {"a/../../x", "3"}, {"a/..", "4"},
                                     {"/abs", "5"},   {"C:\\x", "6"}, {"ok.txt", "7"}};
    LogCapture capture;
    int64_t count = 0;
    const std::vector<UnzipItem> items = Read(Archive(files), "/save/out", &count);
    // Skipped entries are counted as well: seven in the archive, one item returned.
    EXPECT_EQ(count, 7);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, "/save/out/ok.txt");
    for (const char* name : {"../x", "..\\x", "a/../../x", "a/..", "/abs", "C:\\x"}) {
        const std::string line = std::string("UNZIP: Suspicious zip entry file will be ignored: /save/out/") + name;
        EXPECT_NE(g_log.find(line), std::string::npos) << line;
    }
}

TEST(Unzip, EntriesClaimingHugeSizesOrFailingTheirCheckAreSkipped) {
    const std::string text(3000, 'k');
    struct Case {
        const char* what;
        uint32_t claimed;
        const char* logged;
    };
    const Case cases[] = {
        {"more than a buffer holds", 0xFFFFFFF0u, "claims 4294967280 bytes, more than a buffer holds"},
        {"a gigabyte the data does not have", 0x40000000u, "is damaged (3000 of 1073741824 bytes read)"},
        {"fewer bytes than the data has", 10u, "is damaged"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> archive = Archive({{"big.bin", text}, {"small.txt", "ok"}});
        // The claim lands on small.txt too, so the checks below speak only of big.bin.
        ClaimSize(&archive, c.claimed);
        LogCapture capture;
        std::vector<UnzipItem> items;
        int64_t count = 0;
        Unzip_ReadArchive(archive.data(), archive.size(), "/out", &items, &count);
        for (const UnzipItem& item : items) EXPECT_NE(item.path, "/out/big.bin") << c.what;
        EXPECT_NE(g_log.find(c.logged), std::string::npos) << c.what << ": " << g_log;
    }

    // A flipped data byte fails the entry's checksum.
    std::string noise(200, '\0');
    // These bytes hardly repeat and so barely shrink, which keeps the entry's data well past the
    // 41 bytes the flip needs.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
    std::vector<uint8_t> archive = Archive({{"plain.txt", noise}});
    // Data follows the 30 fixed header bytes, the name and the extra field, whose lengths are
    // little-endian. The name plain.txt has 9 bytes, so with no extra field the data starts at 39.
    const size_t data = 30 + (archive[26] | archive[27] << 8) + (archive[28] | archive[29] << 8);
    archive[data + 40] ^= 0x55;
    LogCapture capture;
    std::vector<UnzipItem> items;
    Unzip_ReadArchive(archive.data(), archive.size(), "/out", &items, nullptr);
    EXPECT_TRUE(items.empty());
    EXPECT_NE(g_log.find("UNZIP: Entry /out/plain.txt is damaged"), std::string::npos) << g_log;
}

TEST(Unzip, EntriesSharingTheirDataAreRefusedOnceTheArchiveIsSpent) {
    const std::vector<uint8_t> archive = SharedDataArchive(60);
    LogCapture capture;
    std::vector<UnzipItem> items;
    int64_t count = 0;
    ASSERT_TRUE(Unzip_ReadArchive(archive.data(), archive.size(), "/out", &items, &count));
    EXPECT_EQ(count, 60);
    EXPECT_GE(items.size(), 1u);
    // Deflate reaches at most about 1032 to 1, so 1100 leaves a little room above what real data
    // can give.
    EXPECT_LT(items.size() * 60000, archive.size() * 1100) << "no more than the archive's bytes can inflate to";
    EXPECT_NE(g_log.find("claims more data than the archive holds"), std::string::npos);
}

TEST(Unzip, BytesThatAreNoArchiveAreRefusedAndNoBytesAreAnEmptyArchive) {
    // Starts with a local header's signature, so looking at the first four bytes alone would
    // accept it.
    const std::vector<uint8_t> junk = {'P', 'K', 3, 4, 0, 0, 1, 2, 3};
    std::vector<UnzipItem> items;
    EXPECT_FALSE(Unzip_ReadArchive(junk.data(), junk.size(), "/out", &items, nullptr));
    // Starts at -1 to prove that the call itself writes the 0.
    int64_t count = -1;
    EXPECT_TRUE(Unzip_ReadArchive(nullptr, 0, "/out", &items, &count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(items.empty());
}

}  // namespace zip_test
