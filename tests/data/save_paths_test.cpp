// The bundle and save mappings (current folder, working folder, save area,
// allow-lists, sandbox switch), the read order, the whole-file reader, a
// writer that keeps the old file when a write fails and clears what killed
// saves left.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/data/path_list.h"
#include "tests/data/file_test_folder.h"
#include "tests/data/full_disk.h"

namespace {

using SavePaths = FileTestFolder;

// Maps names to paths for reading and writing, then reads, writes and deletes files through those
// mappings and checks what is on disk. Bundle and Save wrap the two mapping calls, returning the
// path as a string and the result code on request; an empty string means the name was refused. The
// fixture supplies the game folder, the save area, the captured messages and the sandbox switch.
// Tests compare the two folders directly, since a file of one name can exist in both.
std::string Bundle(const char* name, int32_t* code = nullptr) {
    char out[2048];
    const int32_t result = LoadSave_MapToBundlePath(out, sizeof out, name);
    if (code != nullptr) *code = result;
    return out;
}

std::string Save(const char* name, int32_t* code = nullptr) {
    char out[2048];
    const int32_t result = LoadSave_MapToSavePath(out, sizeof out, name);
    if (code != nullptr) *code = result;
    return out;
}

// Names below the current folder or the game folder are cut to their relative part and placed
// under the target root, so run/under_current.txt maps to under_current.txt in either area. A path
// already in the save area can be written as it stands but is refused for reading.
TEST_F(SavePaths, NamesMapIntoTheBundleForReadingAndTheSaveAreaForWriting) {
    const std::string run = root_ + "/run/";
    const struct {
        std::string name;
        std::string read;   // "" refused
        std::string write;  // "" refused (-1)
    } cases[] = {
        {"scores.txt", gameFolder + "scores.txt", saveArea + "scores.txt"},
        {"a/b/../c.txt", gameFolder + "a/c.txt", saveArea + "a/c.txt"},
        {"sub\\x.txt", gameFolder + "sub/x.txt", saveArea + "sub/x.txt"},
        {run + "under_current.txt", gameFolder + "under_current.txt", saveArea + "under_current.txt"},
        // The working folder (the game folder here) counts as inside.
        {gameFolder + "a.txt", gameFolder + "a.txt", saveArea + "a.txt"},
        {saveArea + "kept.txt", "", saveArea + "kept.txt"},
        {root_ + "/elsewhere/x.txt", "", ""},
        {"../../x.txt", "", ""},
    };
    for (const auto& c : cases) {
        // 7 is neither of the expected codes, so a mapping that left its result unset would be
        // noticed.
        int32_t readCode = 7;
        int32_t writeCode = 7;
        EXPECT_EQ(Bundle(c.name.c_str(), &readCode), c.read) << c.name;
        EXPECT_EQ(readCode, 0) << c.name;
        EXPECT_EQ(Save(c.name.c_str(), &writeCode), c.write) << c.name;
        // The two mappings report a refusal differently: writing gives -1, reading gives 0 with an
        // empty path. A caller of the read mapping has to look at the path, not just the code.
        EXPECT_EQ(writeCode, c.write.empty() ? -1 : 0) << c.name;
    }

    int32_t code = 0;
    EXPECT_EQ(Bundle(nullptr, &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(Save(nullptr, &code), "");
    EXPECT_EQ(code, -1);
    EXPECT_EQ(Save("", &code), "");
    EXPECT_EQ(code, -1);

    char small[8];
    // Even the bare name needs 11 bytes with its terminator. The buffer must come back as an empty
    // string, so that no half path can be used by mistake.
    EXPECT_EQ(LoadSave_MapToSavePath(small, sizeof small, "scores.txt"), -1) << "too long is refused, not cut";
    EXPECT_STREQ(small, "");
}

TEST_F(SavePaths, PathsElsewhereNeedAnAllowListEntryOrTheSandboxOff) {
    const std::string file = root_ + "/elsewhere/Chosen.TXT";
    // Cleared so that the comparison below sees the message of this one call and nothing printed
    // earlier.
    printed.clear();
    EXPECT_EQ(Save(file.c_str()), "");
    EXPECT_EQ(printed, "Error! not allowing file operation with filename '" + file + "'.\n");
    EXPECT_EQ(Bundle(file.c_str()), "");

    AllowList_AddWriteFile(file.c_str());
    AllowList_AddReadFile(file.c_str());
    const std::string otherCase = root_ + "/elsewhere/chosen.txt";
    // The path comes back in the caller's spelling, not in that of the list entry, which matters
    // on a file system that tells cases apart.
    EXPECT_EQ(Save(otherCase.c_str()), otherCase) << "file entries ignore letter case";
    EXPECT_EQ(Bundle(otherCase.c_str()), otherCase);

    const std::string folder = root_ + "/elsewhere/Folder/";
    AllowList_AddWriteFolder(folder.c_str());
    EXPECT_EQ(Save((folder + "in.txt").c_str()), folder + "in.txt");
    EXPECT_EQ(Save((root_ + "/elsewhere/folder/in.txt").c_str()), "") << "folder entries keep their case";

    // A listed path that the sandbox redirects anyway says so.
    AllowList_AddWriteFile((gameFolder + "listed.txt").c_str());
    // Being listed does not lift the redirection for a path inside the game folder: the write
    // still goes to the save area, and the warning tells where it went.
    printed.clear();
    EXPECT_EQ(Save((gameFolder + "listed.txt").c_str()), saveArea + "listed.txt");
    EXPECT_EQ(printed, "Warning! Save location - redirected to: '" + saveArea + "listed.txt'\n");

    sandboxOff = true;
    // This path was never put on a list, so only the switch can let it through both mappings.
    const std::string anywhere = root_ + "/elsewhere/free.txt";
    EXPECT_EQ(Save(anywhere.c_str()), anywhere);
    EXPECT_EQ(Bundle(anywhere.c_str()), anywhere);
}

TEST_F(SavePaths, ReadsLookInTheSaveAreaFirstAndWholeFilesEndInAZeroByte) {
    WriteText(gameFolder + "scores.txt", "shipped");
    uint32_t size = 99;
    uint8_t* data = LoadSave_ReadNamedFile("scores.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "shipped");
    // The reader hands over a buffer that the caller owns and must release with
    // MemoryManager_Free.
    MemoryManager_Free(data);

    ASSERT_TRUE(LoadSave_WriteFile((gameFolder + "scores.txt").c_str(), "saved!", 6));
    EXPECT_EQ(ReadText(saveArea + "scores.txt"), "saved!") << "written into the save area";
    EXPECT_EQ(ReadText(gameFolder + "scores.txt"), "shipped") << "the bundle is never written";
    EXPECT_TRUE(LoadSave_SaveFileExists("scores.txt"));
    // Both areas now hold a scores.txt. The six bytes of "saved!" coming back show that the save
    // area wins over the shipped file.
    data = LoadSave_ReadNamedFile("scores.txt", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "saved!");
    MemoryManager_Free(data);

    ASSERT_TRUE(LoadSave_WriteFile("deep/er/empty.bin", "", 0)) << "folders are made";
    size = 99;
    data = LoadSave_ReadSaveFile("deep/er/empty.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    // The buffer is one byte longer than the reported size and ends in zero, so an empty file
    // still gives a valid pointer. Null therefore means failure, never emptiness.
    EXPECT_EQ(data[0], 0);
    MemoryManager_Free(data);

    EXPECT_TRUE(LoadSave_DeleteSaveFile("scores.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("scores.txt"));
    size = 99;
    EXPECT_EQ(LoadSave_ReadNamedFile("missing.txt", &size), nullptr);
    // On failure the size keeps its earlier value, here 99, so callers must test the pointer
    // before using it.
    EXPECT_EQ(size, 99u) << "the size is left alone";
    EXPECT_EQ(LoadSave_ReadWholeFile(saveArea.c_str(), &size), nullptr) << "a folder is not a file";
    EXPECT_FALSE(LoadSave_WriteFile((root_ + "/elsewhere/x").c_str(), "x", 1));
}

TEST_F(SavePaths, AFailedWriteKeepsTheOldFileWhole) {
    ASSERT_TRUE(LoadSave_WriteFile("keep.bin", "old contents", 12));
    const std::vector<uint8_t> large(16384, 0xAB);
    // Starts as true, so that the false expected below can only come from the write itself.
    bool written = true;
    {
        // The save is 16384 bytes against a limit of 4096, so it cannot finish. The inner block
        // ends the limit before the checks, which then read files under normal conditions.
        const FullDisk full(4096);
        ASSERT_TRUE(full.Ok());
        written = LoadSave_WriteFile("keep.bin", large.data(), static_cast<uint32_t>(large.size()));
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(saveArea + "keep.bin"), "old contents");
    // The one entry is keep.bin; a second would be a temporary file that the failed write did not
    // clean up.
    EXPECT_EQ(EntryCount(saveArea), 1) << "no partial file is left beside it";
}

// The temporary files of a save's name that a process killed in the middle
// of a save left beside it go at the next save of that name; those of a
// process still running (this one, or another) and other names' stay.
TEST_F(SavePaths, ASaveRemovesTheTemporaryFilesThatKilledSavesLeft) {
    ASSERT_TRUE(LoadSave_WriteFile("keep.bin", "old", 3));
    // A process that has ended: its id names no running process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit, which skips exit handlers and static destructors, so it does not
    // run the test program's own cleanup a second time.
    if (child == 0) _exit(0);
    // Waiting is needed for more than order: until the child is reaped its id still names a
    // process, and its leftovers would count as belonging to a live one.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string ended = std::to_string(child), own = std::to_string(getpid());
    // Two different numbers after the process id show that a save clears all leftovers of that
    // process, not just the first.
    const std::vector<std::string> leftovers = {"keep.bin.tmp" + ended + ".0", "keep.bin.tmp" + ended + ".17"};
    // Each name misses one condition for removal: process 1 and this process are running,
    // other.bin is another save, "x" is no process id, and the last two lack the final number or
    // the dot as well.
    const std::vector<std::string> kept = {
        "keep.bin.tmp1.0", "keep.bin.tmp" + own + ".99", "other.bin.tmp" + ended + ".0",
        "keep.bin.tmpx.0", "keep.bin.tmp" + ended + ".", "keep.bin.tmp" + ended};
    for (const auto* names : {&leftovers, &kept}) {
        for (const std::string& name : *names) std::ofstream(saveArea + name) << "partial";
    }
    ASSERT_TRUE(LoadSave_WriteFile("keep.bin", "new", 3));
    EXPECT_EQ(ReadText(saveArea + "keep.bin"), "new");
    // A stream that cannot open the file is not good, so this checks that the leftover is gone.
    for (const std::string& name : leftovers) EXPECT_FALSE(std::ifstream(saveArea + name).good()) << name;
    for (const std::string& name : kept) EXPECT_EQ(ReadText(saveArea + name), "partial") << name;
}

}  // namespace
