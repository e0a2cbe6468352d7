// Folder creation and deletion (read-only files, links that lead outside),
// path splitting, the temporary and cache folders, and the hashing and
// rounding utilities.
#include <gtest/gtest.h>

#include <ctime>

#include "runner/core/memory_manager.h"
#include "runner/core/murmur_hash.h"
#include "runner/data/path_list.h"
#include "tests/data/file_test_folder.h"

namespace {

using FileSupport = FileTestFolder;

// Copies the text and then frees the tracked string, so each result of the path functions is
// released inside the assertion that checks it. The argument must not be null, because a
// std::string is built straight from it.
std::string Take(char* tracked) {
    std::string text = tracked;
    MemoryManager_Free(tracked);
    return text;
}

// Both "/" and "\" count as separators, and the last one in the path decides the split. The
// extension is cut at the last dot of the whole path, not of the name: "a\b.d/c" has the name "c"
// but gives ".d/c", because that dot stands in the folder part.
TEST(FileSupportText, PathsSplitAtTheLastSeparator) {
    const struct {
        const char* path;
        const char* folder;      // keep clear
        const char* folderKept;  // keep set
        const char* name;
        const char* ext;
        const char* drive;
    } cases[] = {
        {"name.txt", "", "", "name.txt", ".txt", ""},
        {"/a", "", "/", "a", "", ""},
        {"a/b/c.txt", "a/b", "a/b/", "c.txt", ".txt", ""},
        {"a\\b.d/c", "a\\b.d", "a\\b.d/", "c", ".d/c", ""},
        {"C:\\x.tar.gz", "C:", "C:\\", "x.tar.gz", ".gz", "C:"},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        // With keep clear the closing separator is dropped, with keep set it stays as written:
        // "C:\x.tar.gz" gives "C:" and then "C:\".
        EXPECT_EQ(Take(Support_ExtractDirectory(c.path, false)), c.folder) << c.path;
        EXPECT_EQ(Take(Support_ExtractDirectory(c.path, true)), c.folderKept) << c.path;
        EXPECT_EQ(Take(Filename_GetName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(Filename_GetExt(c.path)), c.ext) << c.path;
        EXPECT_EQ(Take(Filename_GetDrive(c.path)), c.drive) << c.path;
    }
}

// NextPowerOfTwo rounds up and leaves a power of two as it is: 5 gives 8, 64 stays 64. Above
// 0x80000000 the next power does not fit in 32 bits, so 0x80000001 gives 0, which callers must
// expect.
TEST(FileSupportText, PowersOfTwoHashesAndEquality) {
    const struct {
        uint32_t in, out;
    } powers[] = {{0, 0}, {1, 1}, {2, 2}, {5, 8}, {64, 64}, {65, 128}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (const auto& c : powers) EXPECT_EQ(NextPowerOfTwo(c.in), c.out) << c.in;

    // These are the 32-bit MurmurHash3 results for seed 0, so a change to the seed or to the
    // mixing steps shows up here.
    const struct {
        const char* text;
        uint32_t hash;
    } hashes[] = {{"", 0}, {"hello", 0x248BFA47u}, {"The quick brown fox jumps over the lazy dog", 0x2E4FF723u}};
    for (const auto& c : hashes) EXPECT_EQ(MurmurHash3_String(c.text), c.hash) << c.text;

    EXPECT_TRUE(String_Equal("abc", "abc"));
    EXPECT_FALSE(String_Equal("abc", "abC"));
    EXPECT_FALSE(Buffer_VertexDataNeedsConversion());
}

TEST_F(FileSupport, FoldersAreMadeWithTheirParentsAndDeletedWithoutFollowingLinks) {
    const std::string tree = root_ + "/tree";
    EXPECT_TRUE(Directory_CreateRecursive((tree + "/a/b/").c_str())) << "a closing separator is fine";
    EXPECT_EQ(File_DirectoryExists((tree + "/a/b").c_str()), 1);
    EXPECT_TRUE(Directory_CreateRecursive((tree + "/a/b").c_str())) << "an existing folder";
    EXPECT_FALSE(Directory_CreateRecursive(""));
    // The last part of the path is taken as the file's name: c/d is made, while nothing is made at
    // file.txt.
    Support_CreateDirectoriesForFile((tree + "/c/d/file.txt").c_str());
    EXPECT_EQ(File_DirectoryExists((tree + "/c/d").c_str()), 1);
    EXPECT_EQ(File_DirectoryExists((tree + "/c/d/file.txt").c_str()), 0);

    WriteText(tree + "/a/b/locked.txt", "x");
    ASSERT_EQ(chmod((tree + "/a/b/locked.txt").c_str(), 0444), 0);
    // Removing an entry needs write permission on the folder that holds it, not on the entry
    // itself. The locked file and this empty read-only folder must therefore not stop the
    // deletion.
    ASSERT_EQ(chmod((tree + "/c/d").c_str(), 0555), 0);
    WriteText(root_ + "/elsewhere/keep.txt", "keep");
    // One link lies inside the tree and one is later passed as the folder to delete. Both lead to
    // the same file, so following either would lose keep.txt.
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (tree + "/a/link").c_str()), 0);
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (root_ + "/link_to_folder").c_str()), 0);

    EXPECT_TRUE(Directory_DeleteRecursive(tree.c_str()));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadText(root_ + "/elsewhere/keep.txt"), "keep") << "the link's target is left alone";
    EXPECT_FALSE(Directory_DeleteRecursive((root_ + "/link_to_folder").c_str())) << "a link is not a folder";
    EXPECT_EQ(ReadText(root_ + "/elsewhere/keep.txt"), "keep");

    WriteText(root_ + "/old.txt", "o");
    EXPECT_EQ(File_RenameUtf8((root_ + "/old.txt").c_str(), (root_ + "/new.txt").c_str()), 0);
    EXPECT_EQ(ReadText(root_ + "/new.txt"), "o");
    // The first rename moved old.txt away, so a second one from the same name has no source and
    // must report failure with a nonzero result.
    EXPECT_NE(File_RenameUtf8((root_ + "/old.txt").c_str(), (root_ + "/new2.txt").c_str()), 0);
    EXPECT_EQ(Take(Platform_GetCurrentDirectoryUtf8()), root_ + "/run");
}

TEST_F(FileSupport, TemporaryFoldersAreNumberedFromTheTimeAndAllowed) {
    const std::string base = root_ + "/tmp/";
    std::string first;
    std::string second;
    ASSERT_TRUE(TempDirectory_MakeUnique(base, "Game", 1700000000, &first));
    // The number 1700000000 is taken by the first folder, so the second call moves on to
    // 1700000001 instead of sharing or failing.
    ASSERT_TRUE(TempDirectory_MakeUnique(base, "Game", 1700000000, &second)) << "a second runner, same second";
    EXPECT_EQ(first, base + "Game.1700000000/");
    EXPECT_EQ(second, base + "Game.1700000001/");
    struct stat info {};
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Read before the folder is made, so the number in its name cannot be lower. It may be higher
    // if the second turns over or the number is taken, hence the comparison with GE below.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    TempDirectory_Create();
    const char* made = TempDirectory_Get();
    ASSERT_NE(made, nullptr);
    // Copied because the name is still needed after TempDirectory_Delete, when TempDirectory_Get
    // returns null.
    const std::string folder = made;
    EXPECT_EQ(folder.rfind(base + "Game.", 0), 0u) << folder;
    // The 5 skips "Game." after the base, and stoll stops at the closing slash.
    EXPECT_GE(std::stoll(folder.substr(base.size() + 5)), before);
    char mapped[2048];
    // The folder lies outside both save/ and game/, so the mappings accept it because creating it
    // put it on their lists.
    EXPECT_EQ(LoadSave_MapToSavePath(mapped, sizeof mapped, (folder + "x.txt").c_str()), 0) << "on the write list";
    EXPECT_EQ(LoadSave_MapToBundlePath(mapped, sizeof mapped, (folder + "x.txt").c_str()), 0);
    EXPECT_EQ(std::string(mapped), folder + "x.txt") << "on the read list";
    TempDirectory_Delete();
    EXPECT_EQ(TempDirectory_Get(), nullptr);
    EXPECT_FALSE(Exists(folder));
}

TEST_F(FileSupport, TheCacheFolderMustBeThisUsersOwnAndPrivate) {
    folderName = "";
    EXPECT_EQ(CacheDirectory_Get(), nullptr) << "no project name";

    folderName = "Game";
    const char* cache = CacheDirectory_Get();
    ASSERT_NE(cache, nullptr);
    // SetUp unset XDG_CACHE_HOME, so the path comes from HOME with .cache added.
    EXPECT_EQ(std::string(cache), root_ + "/home/.cache/Game/");
    struct stat info {};
    ASSERT_EQ(stat(cache, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Under XDG_CACHE_HOME, a folder others may write to is refused.
    CacheDirectory_Reset();
    setenv("XDG_CACHE_HOME", (root_ + "/xdg").c_str(), 1);
    ASSERT_TRUE(Directory_CreateRecursive((root_ + "/xdg/Game").c_str()));
    // The mode is set with chmod because the umask does not apply to it, so the folder really is
    // open to others.
    ASSERT_EQ(chmod((root_ + "/xdg/Game").c_str(), 0777), 0);
    EXPECT_EQ(CacheDirectory_Get(), nullptr);
    ASSERT_EQ(chmod((root_ + "/xdg/Game").c_str(), 0700), 0);
    // No reset comes between the refusal and this call: a refused folder is not remembered, while
    // a found one needs CacheDirectory_Reset before a new location is looked up.
    cache = CacheDirectory_Get();
    ASSERT_NE(cache, nullptr) << "tried again at the next request";
    EXPECT_EQ(std::string(cache), root_ + "/xdg/Game/");
}

}  // namespace
