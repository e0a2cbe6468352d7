// The file dialogs' filter text, default extension and confirm rule, on a
// small folder tree made for each test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runner/dialog/file_dialog.h"

namespace file_dialog_test {

// Checks the rules behind the file dialogs in two parts. The filter tests work on text alone: a
// filter string is split into descriptions and patterns, names are matched against those patterns,
// and a default extension is drawn from the same string. The confirm test needs real files, so its
// fixture builds a small folder tree and passes typed names through FileChooser_Confirm, comparing
// both the verdict and the resulting path.
TEST(FileDialogFilter, SplitsPairsAndPatterns) {
    // Bars separate descriptions from pattern lists in turn, and semicolons separate patterns,
    // whose outer spaces are dropped. The last description has no partner and is kept with an
    // empty list.
    const std::vector<FileDialogFilter> filters =
        FileDialog_ParseFilter("Text|*.txt|Images| *.png ; *.JPG|All");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].description, "Text");
    EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.txt"});
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.png", "*.JPG"}));
    EXPECT_EQ(filters[2].description, "All");
    EXPECT_TRUE(filters[2].patterns.empty());
    EXPECT_TRUE(FileDialog_ParseFilter("").empty());
    EXPECT_TRUE(FileDialog_ParseFilter(nullptr).empty());

    EXPECT_TRUE(FileDialog_Matches(filters[1].patterns, "photo.jpg")) << "case is not asked";
    EXPECT_FALSE(FileDialog_Matches(filters[1].patterns, "notes.txt"));
    // An empty pattern list matches any name, so a filter such as "All" above, which has no
    // patterns, hides nothing.
    EXPECT_TRUE(FileDialog_Matches({}, "anything"));
}

TEST(FileDialogFilter, DefaultExtension) {
    // The first pattern of the first pair decides: "*.sav;*.bak" gives "sav". A wildcard extension
    // or a pattern without a dot gives an empty text, and a dot in the description, as in "a.b",
    // is not looked at.
    const struct {
        const char* filter;
        const char* extension;
    } cases[] = {
        {"Text|*.txt", "txt"},           {"Saves|*.sav;*.bak", "sav"}, {"Text|*.txt|Data|*.dat", "txt"},
        {"All|*.*", ""},                 {"No dot|*", ""},             {"No pattern", ""},
        {"a.b|*.ini", "ini"},            {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileDialog_DefaultExtension(c.filter), c.extension) << c.filter;
    }
}

class ConfirmRule : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array,
        // and root_ can be set only after the call.
        char pattern[] = "/tmp/vandrel_chooser_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(::mkdir((root_ + "/sub").c_str(), 0755), 0);
        std::ofstream(root_ + "/there.txt") << "x";
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

    std::string root_;
};

TEST_F(ConfirmRule, EachVerdict) {
    // At 300 characters the name is longer than the 255 bytes that common file systems allow for
    // one path component.
    const std::string longName(300, 'n');
    // The extension is added only to a name without one, and before the disk is asked: "there"
    // becomes "there.txt", which exists, so a save asks to replace it. A name may carry its own
    // folder, and an absolute one overrides the folder given.
    const struct {
        bool save;
        std::string folder, name, extension;
        bool replace;
        FileChooserVerdict verdict;
        std::string path;  // relative to the root; empty: not checked
    } cases[] = {
        {true, root_, "save", "txt", false, FileChooserVerdict::Accept, "/save.txt"},
        {true, root_, "save.dat", "txt", false, FileChooserVerdict::Accept, "/save.dat"},
        {true, root_, "there", "txt", false, FileChooserVerdict::AskReplace, "/there.txt"},
        {true, root_, "there.txt", "", true, FileChooserVerdict::Accept, "/there.txt"},
        {false, root_, "there.txt", "", false, FileChooserVerdict::Accept, "/there.txt"},
        {false, root_, "missing.txt", "", false, FileChooserVerdict::MissingFile, ""},
        {true, root_ + "/nowhere", "a.txt", "", false, FileChooserVerdict::NoFolder, ""},
        {false, root_, "nowhere/a.txt", "", false, FileChooserVerdict::NoFolder, ""},
        {false, root_, "sub", "", false, FileChooserVerdict::IsFolder, "/sub"},
        {true, root_, "", "txt", false, FileChooserVerdict::NoName, ""},
        {true, root_, longName, "txt", false, FileChooserVerdict::TooLong, ""},
        {false, "/elsewhere", root_ + "/there.txt", "", false, FileChooserVerdict::Accept, "/there.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        EXPECT_EQ(FileChooser_Confirm(c.save, c.folder, c.name, c.extension, c.replace, &path), c.verdict);
        if (!c.path.empty()) {
            EXPECT_EQ(path, root_ + c.path);
        }
    }
}

}  // namespace file_dialog_test
