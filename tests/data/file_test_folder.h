// A private folder tree for the file tests: HOME, XDG_* and TMPDIR point
// inside it, the current folder is its "run" folder, and the path mappings
// see "save/" as the save area and "game/" as the game folder. Everything is
// put back and removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/data/file_support.h"
#include "runner/data/save_paths.h"

// Fixture that builds a fresh tree under /tmp for each test and undoes its changes to the process
// afterwards. A derived fixture calls this SetUp before its own steps and this TearDown after
// them, since its own steps need the tree and the path sources.
class FileTestFolder : public ::testing::Test {
public:
    // These are static because the hooks installed in SetUp capture nothing and so have no fixture
    // object to read. A test may change them midway: the hooks read the current value at each
    // call.
    static std::string saveArea;
    static std::string gameFolder;
    static std::string folderName;
    static bool sandboxOff;
    static std::string printed;

protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vandrel_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // The save folder is not made here; a test that needs it in place makes it, as IniBuiltins
        // does.
        for (const char* sub : {"/run", "/game", "/home", "/tmp", "/elsewhere"}) {
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
        }
        char current[PATH_MAX];
        ASSERT_NE(getcwd(current, sizeof current), nullptr);
        previousFolder_ = current;
        ASSERT_EQ(chdir((root_ + "/run").c_str()), 0);
        for (const char* name : kVariables) {
            const char* value = getenv(name);
            // An empty optional marks a variable that was unset, which differs from one set to an
            // empty text. The values are stored in the order of kVariables, and TearDown pairs
            // them by index.
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", (root_ + "/home").c_str(), 1);
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        // Unset so that values from the user's own session cannot lead the paths out of the tree.
        unsetenv("XDG_CACHE_HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        saveArea = root_ + "/save/";
        gameFolder = root_ + "/game/";
        // Static values outlive a test, so what the previous one left behind is overwritten here.
        folderName = "Game";
        sandboxOff = false;
        printed.clear();
        SavePathSources sources;
        sources.saveArea = [] { return saveArea.c_str(); };
        sources.workingFolder = [] { return gameFolder.c_str(); };
        sources.folderName = [] { return folderName.c_str(); };
        sources.sandboxDisabled = [] { return sandboxOff; };
        LoadSave_SetPathSources(sources);
        Core_SetPrintHooks([](const char* text) { printed += text; }, nullptr);
    }

    void TearDown() override {
        Core_SetPrintHooks(nullptr, nullptr);
        LoadSave_SetPathSources(SavePathSources{});
        // Without this a cache folder found in this tree would still be handed out in the next
        // test.
        CacheDirectory_Reset();
        // The current folder lies inside the tree, so the process leaves it before the tree is
        // deleted.
        ASSERT_EQ(chdir(previousFolder_.c_str()), 0);
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) setenv(kVariables[i], saved_[i]->c_str(), 1);
            else unsetenv(kVariables[i]);
        }
        Directory_DeleteRecursive(root_.c_str());
    }

    // The temporary stream closes at the end of the statement, so the text can be read back right
    // after the call. Parent folders are not made, and a failed open goes unreported.
    static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A file that cannot be opened reads as an empty text, so use Exists to tell a missing file
    // from an empty one.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The entries of a folder other than "." and ".."; -1 when it cannot be read.
    static int32_t EntryCount(const std::string& path) {
        DIR* folder = opendir(path.c_str());
        if (folder == nullptr) return -1;
        int32_t entries = 0;
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            entries += name != "." && name != ".." ? 1 : 0;
        }
        closedir(folder);
        return entries;
    }
    // lstat looks at the link itself, so a link counts as existing even when its target is gone.
    static bool Exists(const std::string& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0;
    }

    std::string root_;

private:
    static constexpr const char* kVariables[] = {"HOME", "TMPDIR", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                                 "XDG_CONFIG_HOME"};
    std::string previousFolder_;
    std::vector<std::optional<std::string>> saved_;
};

inline std::string FileTestFolder::saveArea;
inline std::string FileTestFolder::gameFolder;
inline std::string FileTestFolder::folderName;
inline bool FileTestFolder::sandboxOff = false;
inline std::string FileTestFolder::printed;
