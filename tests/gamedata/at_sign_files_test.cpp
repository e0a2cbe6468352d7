// Tests of the "@" file rule: how names split, which names are refused, and
// a folder of real files where only plain files move, and only inside it.
#include "runner/gamedata/at_sign_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One name and what the splitter must make of it. The parts stay empty for plain and rejected
// names alike, so the kind is what tells those two apart.
struct SplitCase {
    const char* name;
    AtSignName kind;
    std::vector<std::string> parts;
};

TEST(AtSignFilesTest, SplitsNamesAndRefusesPartsThatLeaveTheFolder) {
    // A part is refused when it is empty or is exactly "." or "..". Three dots are an ordinary
    // name, so "...@x" still splits, while ".." is refused in the middle of "a@..@b" as well as at
    // the front.
    const SplitCase cases[] = {
        {"plain.txt", AtSignName::Plain, {}},
        {"X@Y", AtSignName::Split, {"X", "Y"}},
        {"A@B@C.png", AtSignName::Split, {"A", "B", "C.png"}},
        {"...@x", AtSignName::Split, {"...", "x"}},
        {"a b@c d", AtSignName::Split, {"a b", "c d"}},
        {"@abs", AtSignName::Rejected, {}},      // an empty first part would be the root
        {"dir@", AtSignName::Rejected, {}},      // no file name
        {"a@@b", AtSignName::Rejected, {}},      // an empty folder part
        {"..@escape", AtSignName::Rejected, {}},
        {"a@..@b", AtSignName::Rejected, {}},
        {".@x", AtSignName::Rejected, {}},
        {"a@.", AtSignName::Rejected, {}},
        {"@", AtSignName::Rejected, {}},
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(AtSignFiles_Split(c.name, &parts), c.kind) << c.name;
        EXPECT_EQ(parts, c.parts) << c.name;
    }
}

class AtSignFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vandrel_at_XXXXXX";
        // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array
        // and not a literal. The outside folder is a sibling of the work folder, which puts a file
        // that leaves the work folder where the test can look for it.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        work_ = base_ / "work";
        outside_ = base_ / "outside";
        fs::create_directories(work_);
        fs::create_directories(outside_);
    }

    void TearDown() override {
        std::error_code ec;
        // Gives the read-only file its owner rights back before the tree is removed. The error
        // code keeps this quiet in a test that never made the file.
        fs::permissions(work_ / "ro@x", fs::perms::owner_all, ec);
        fs::remove_all(base_, ec);
    }

    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next step runs.
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path base_;
    fs::path work_;
    fs::path outside_;
};

TEST_F(AtSignFolderTest, MovesPlainFilesIntoTheirFoldersAndNothingElse) {
    Write(work_ / "X@Y", "xy");
    Write(work_ / "A@B@C", "abc");
    Write(work_ / ".hidden@x", "");
    Write(work_ / "ro@x", "");
    // Renaming on POSIX needs write access to the folder, not to the file, so the missing write
    // bit alone would not stop a move. The file stays only if the mover checks for it.
    fs::permissions(work_ / "ro@x", fs::perms::owner_read | fs::perms::group_read);
    fs::create_directories(work_ / "dir@x");
    // Read as a path this is "../escape", which is the base folder's "escape" that is checked
    // below.
    Write(work_ / "..@escape", "");
    Write(work_ / "@abs", "");
    Write(work_ / "a@@b", "");
    // A link in the folder that points outside it must not carry a file out.
    fs::create_directory_symlink(outside_, work_ / "link");
    Write(work_ / "link@planted", "");
    // A file link is not a plain file.
    Write(work_ / "target.txt", "");
    fs::create_symlink(work_ / "target.txt", work_ / "sym@x");
    // An existing target keeps its contents.
    fs::create_directories(work_ / "taken");
    Write(work_ / "taken" / "f", "old");
    Write(work_ / "taken@f", "new");

    // Only "X@Y" and "A@B@C" count. "target.txt" has no "@" and adds nothing.
    EXPECT_EQ(Platform_MoveAtSignFiles(work_.c_str()), 2);

    EXPECT_EQ(Read(work_ / "X" / "Y"), "xy");
    EXPECT_EQ(Read(work_ / "A" / "B" / "C"), "abc");
    EXPECT_FALSE(fs::exists(work_ / "X@Y"));
    EXPECT_FALSE(fs::exists(work_ / "A@B@C"));
    for (const char* stays : {".hidden@x", "ro@x", "dir@x", "..@escape", "@abs", "a@@b", "link@planted",
                              "sym@x", "taken@f"}) {
        // symlink_status looks at the entry itself, so "sym@x" is found as a link without
        // following it to its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(work_ / stays))) << stays;
    }
    EXPECT_TRUE(fs::is_directory(work_ / "dir@x"));
    EXPECT_TRUE(fs::is_empty(outside_));
    EXPECT_FALSE(fs::exists(base_ / "escape"));
    EXPECT_EQ(Read(work_ / "taken" / "f"), "old");
}

TEST_F(AtSignFolderTest, AMissingFolderMovesNothing) {
    // The folder "none" is never made; the call reports zero moves for it.
    EXPECT_EQ(Platform_MoveAtSignFiles((base_ / "none").c_str()), 0);
}

}  // namespace
