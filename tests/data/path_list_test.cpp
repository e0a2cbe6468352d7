// The read and write allow-lists and file existence: what a directory entry
// covers (nothing beside it, no ".." escape), case rules per entry kind, the
// adders that skip what is covered, and LoadSave_FileExists through the read
// mapping.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "runner/data/file_exists.h"
#include "runner/data/path_list.h"
#include "runner/data/save_paths.h"

namespace {

// Tests path matching against the allow-lists, and then the file lookups that depend on them. The
// matching tests fill a PathList of their own, while the adders work on the process-wide read and
// write lists. Entries there outlive a test, so EntryCount, which walks the linked list from its
// head, is used for differences from an earlier count. The existence tests build a real folder
// tree, point the path sources at it and remove it afterwards.
int32_t EntryCount(const PathList& list) {
    int32_t count = 0;
    for (PathListEntry* entry = list.head.load(); entry != nullptr; entry = entry->next) ++count;
    return count;
}

// Works on the text alone, so none of these paths has to exist. A ".." at the root of an absolute
// path is dropped, but one that a relative path cannot cancel is kept: in "a/../../b" the first
// removes "a" and the second stays, giving "../b". Backslashes count as separators.
TEST(PathList, PathsAreNormalisedLexically) {
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"/a/b/", "/a/b"},       {"/a//b///c", "/a/b/c"}, {"/a/./b/.", "/a/b"},   {"/a/b/../c", "/a/c"},
        {"/a/../../x", "/x"},    {"/..", "/"},            {"/", "/"},             {"a/../../b", "../b"},
        {"a\\b\\..\\c", "a/c"},  {"", ""},                {"./", ""},             {"C:/x/../y", "C:/y"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathList_Normalise(c.path), c.normal) << c.path;
}

TEST(PathList, ADirectoryEntryCoversWhatLiesBelowItAndNothingElse) {
    // Three spellings of one folder, with a trailing slash, without it, and with "." and doubled
    // slashes; the same table must hold for each.
    for (const char* folder : {"/tmp/game/", "/tmp/game", "/tmp/./game//"}) {
        SCOPED_TRACE(folder);
        PathList list;
        PathList_Add(&list, folder, true);
        // Paths are judged after normalising: "/tmp/game/sub/../x" becomes "/tmp/game/x" and is
        // covered, while "/tmp/game/sub/../../x" becomes "/tmp/x" and is not. The match must end
        // at a separator or at the end of the path, which keeps "/tmp/game2" out.
        const struct {
            const char* path;
            bool covered;
        } cases[] = {
            {"/tmp/game/save.txt", true},
            {"/tmp/game/sub/deep/x", true},
            {"/tmp/game", true},
            {"/tmp/game/./a//b", true},
            {"/tmp/game/sub/../x", true},
            {"/tmp/other/../game/x", true},
            // Siblings sharing the folder's name as a prefix.
            {"/tmp/gameX/y", false},
            {"/tmp/game2", false},
            // Escapes through "..".
            {"/tmp/game/../../etc/passwd", false},
            {"/tmp/game/..", false},
            {"/tmp/game/sub/../../x", false},
            // Directory entries keep case.
            {"/TMP/game/x", false},
            {"/tmp/Game/x", false},
            {"tmp/game/x", false},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(PathList_MatchesDirectory(&list, c.path), c.covered) << c.path;
            // The list holds only a directory entry, so the general match has to agree with the
            // directory one.
            EXPECT_EQ(PathList_Matches(&list, c.path), c.covered) << c.path;
        }
    }
}

TEST(PathList, FileEntriesMatchTheSamePathInAnyCaseOnly) {
    // Letters beyond ASCII change case by the runner's UTF-8 character set.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    // Without a UTF-8 character type the Ä entry could not match its lower-case form, so the test
    // stops here if the locale cannot be set.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    PathList list;
    PathList_Add(&list, "/tmp/Save.DAT", false);
    PathList_Add(&list, "/data/ÄBC.txt", false);
    // A file entry has to match the whole path: a longer name, a shorter one and a path below the
    // file all fail.
    const struct {
        const char* path;
        bool matches;
    } cases[] = {
        {"/tmp/Save.DAT", true},   {"/tmp/save.dat", true},     {"/TMP/SAVE.DAT", true},
        {"/tmp/./save.dat", true}, {"/tmp/save.dat.bak", false}, {"/tmp/save.da", false},
        {"/tmp/Save.DAT/x", false}, {"/data/äbc.TXT", true},     {"/data/abc.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PathList_Matches(&list, c.path), c.matches) << c.path;
    EXPECT_FALSE(PathList_MatchesDirectory(&list, "/tmp/Save.DAT")) << "folders only";
    // The locale belongs to the whole process, so it is put back for later tests. The old name was
    // copied into a string because a later setlocale call may overwrite the one it returned.
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(PathList, TheAddersSkipWhatTheListCoversAlready) {
    // The lists live for the process and never lose an entry: each run of
    // the test (--gtest_repeat) adds under a root of its own.
    static int run = 0;
    const std::string root = "/adders" + std::to_string(++run);
    const auto at = [&root](const char* rest) { return root + rest; };
    // Both counts are taken before the first add; the expectations below are offsets from them.
    const int32_t read = EntryCount(g_FileReadAllowList);
    const int32_t write = EntryCount(g_FileWriteAllowList);
    AllowList_AddReadFolder(at("/folder/").c_str());
    AllowList_AddReadFolder(at("/folder").c_str());
    AllowList_AddReadFolder(at("/folder/inner").c_str());
    EXPECT_EQ(EntryCount(g_FileReadAllowList), read + 1) << "the same folder, and one inside it";
    AllowList_AddReadFolder(at("/folderX").c_str());
    EXPECT_EQ(EntryCount(g_FileReadAllowList), read + 2) << "a sibling is another folder";
    AllowList_AddReadFile(at("/folder/file.txt").c_str());
    AllowList_AddReadFile(at("/Other.txt").c_str());
    AllowList_AddReadFile(at("/other.TXT").c_str());
    // Only one of these three adds makes an entry: the folder entry covers file.txt already, and
    // other.TXT equals Other.txt apart from case.
    EXPECT_EQ(EntryCount(g_FileReadAllowList), read + 3);
    EXPECT_TRUE(AllowList_ReadFolderMatches(at("/folder/a").c_str()));
    EXPECT_FALSE(AllowList_ReadFolderMatches(at("/other.txt").c_str())) << "a file entry is no folder";

    EXPECT_EQ(EntryCount(g_FileWriteAllowList), write) << "the lists are apart";
    EXPECT_FALSE(AllowList_WriteMatches(at("/folder/a").c_str()));
    AllowList_AddWriteFolder(at("/w/").c_str());
    AllowList_AddWriteFolder(at("/w").c_str());
    AllowList_AddWriteFile(at("/w.txt").c_str());
    AllowList_AddWriteFile(at("/W.TXT").c_str());
    // Four adds make two entries: the folder once for both spellings, and the file once for both
    // cases.
    EXPECT_EQ(EntryCount(g_FileWriteAllowList), write + 2);
    EXPECT_TRUE(AllowList_WriteMatches(at("/w/x").c_str()));
    EXPECT_TRUE(AllowList_WriteMatches(at("/w.TXT").c_str()));

    // AllowList_AddRead appends without looking, so the same path twice makes two entries and
    // brings the total from 3 to 5. Callers who want no duplicates use the other adders.
    AllowList_AddRead(at("/direct").c_str(), false);
    AllowList_AddRead(at("/direct").c_str(), false);
    EXPECT_EQ(EntryCount(g_FileReadAllowList), read + 5) << "the flagged adder does not check";
}

// Builds a fresh temporary tree for each test and makes its game folder the working folder of the
// path mapping. The folder's path is a static member because the callback is a lambda without
// captures and cannot reach the fixture object.
class FileExistsTest : public ::testing::Test {
protected:
    // The game folder holds file.txt and sub/inner.txt; the folder beside it
    // (outside the game folder) holds inner.txt.
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vandrel_exists_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        folder_ = root_ + "/game";
        outside_ = root_ + "/outside";
        ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(outside_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((folder_ + "/sub").c_str(), 0700), 0);
        std::ofstream(folder_ + "/file.txt") << "x";
        std::ofstream(folder_ + "/sub/inner.txt") << "y";
        std::ofstream(outside_ + "/inner.txt") << "z";
        g_gameFolder = folder_ + "/";
        SavePathSources sources;
        // The callback hands out a pointer into g_gameFolder, so that string must not change while
        // the source is in use.
        sources.workingFolder = [] { return g_gameFolder.c_str(); };
        LoadSave_SetPathSources(sources);
    }
    void TearDown() override {
        // Default sources go back in before the folders disappear, so that later tests do not map
        // names into a removed tree.
        LoadSave_SetPathSources(SavePathSources{});
        // rmdir removes only empty folders, so files go first and then folders from the inside
        // out. A file added in SetUp needs its removal here.
        std::remove((outside_ + "/inner.txt").c_str());
        std::remove((folder_ + "/sub/inner.txt").c_str());
        std::remove((folder_ + "/file.txt").c_str());
        rmdir((folder_ + "/sub").c_str());
        rmdir(folder_.c_str());
        rmdir(outside_.c_str());
        rmdir(root_.c_str());
    }

    static std::string g_gameFolder;
    std::string root_;
    std::string folder_;
    std::string outside_;
};

std::string FileExistsTest::g_gameFolder;

TEST_F(FileExistsTest, AFileExistsWhereTheReadMappingFindsOneAndAFolderNever) {
    const struct {
        std::string path;
        bool direct;  // File_ExistsNotDirectory
    } direct[] = {
        {folder_ + "/file.txt", true}, {folder_ + "/sub", false}, {folder_, false},
        {folder_ + "/none", false},    {"", false},
    };
    for (const auto& c : direct) EXPECT_EQ(File_ExistsNotDirectory(c.path.c_str()), c.direct) << c.path;

    // Relative names are read from the game folder.
    EXPECT_TRUE(LoadSave_FileExists("file.txt"));
    EXPECT_TRUE(LoadSave_FileExists("sub/inner.txt"));
    EXPECT_FALSE(LoadSave_FileExists("sub"));
    EXPECT_FALSE(LoadSave_FileExists("none.txt"));
    EXPECT_FALSE(LoadSave_FileExists(""));

    // Paths elsewhere only once the read list lets them through.
    const std::string inner = outside_ + "/inner.txt";
    // This has to be checked before the folder is added, as list entries cannot be taken back. The
    // random folder name keeps entries from earlier runs from covering it.
    EXPECT_FALSE(LoadSave_FileExists(inner.c_str()));
    AllowList_AddReadFolder((outside_ + "/").c_str());
    EXPECT_TRUE(LoadSave_FileExists(inner.c_str()));
    EXPECT_FALSE(LoadSave_FileExists(outside_.c_str())) << "the folder itself";
    EXPECT_FALSE(LoadSave_FileExists((outside_ + "/../elsewhere.txt").c_str())) << "beside the folder";

    char mapped[8];
    // "file.txt" alone needs 9 bytes with its terminator, so no mapped form of it fits into 8.
    LoadSave_MapToBundlePath(mapped, sizeof mapped, "file.txt");
    EXPECT_STREQ(mapped, "") << "a path that does not fit is refused, not cut";
}

}  // namespace
