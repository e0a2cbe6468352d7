// The numbered binary and text files and the file-system built-ins, called
// through their rows: the id tables and their errors, text reads line by
// line, appends of bundle files, writes of reals, the shutdown write-back,
// existence, renames, copies, listings over both places and name parts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/core/shared_string.h"
#include "runner/data/builtins_file.h"
#include "tests/data/builtin_args.h"
#include "tests/data/file_test_folder.h"
#include "tests/data/full_disk.h"

namespace {

// Calls the file built-ins by name through their rows and judges them by their results, by the
// messages they raise or print, and by the files left on disk. Raised messages are gathered here
// by a hook that the fixture installs, and several tests clear the list midway to tell one error
// from an earlier one. Tests place files in saveArea, which the built-ins may write, or in
// gameFolder, which stands for the bundle and must stay unchanged. Open files are known by ids
// from 1 to 31, counted apart for binary and text files.
std::vector<std::string> g_raised;

using Out = RowResult;

// Both row lists are handed over, so a test can name a built-in from either one.
Out Call(const char* name, std::initializer_list<Arg> args) {
    return CallRow({Builtins_FileRows(), Builtins_FileSystemRows()}, name, args);
}
// Takes the real field whatever the kind of the result, so a bool compares as 0 or 1. Tests that
// care about the kind use Call.
double Real(const char* name, std::initializer_list<Arg> args) { return Call(name, args).real; }
std::string Text(const char* name, std::initializer_list<Arg> args) { return Call(name, args).text; }

class FileBuiltins : public FileTestFolder {
protected:
    void SetUp() override {
        FileTestFolder::SetUp();
        g_raised.clear();
        // Records the message in place of the normal handling, so the built-in returns and its
        // result can be checked as well.
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
        // The tests count on ids starting at 1, so no slot may remain taken from before.
        File_ClearTables();
        Directory_CreateRecursive(saveArea.c_str());
    }
    void TearDown() override {
        // Runs before the base TearDown, so the tables are emptied while that fixture is still in
        // place.
        File_ClearTables();
        Core_SetRaiseErrorHook(nullptr);
        FileTestFolder::TearDown();
    }
    // Gives an empty string when nothing was raised, so a case that expects no error can be
    // compared in the same way.
    std::string LastRaised() const { return g_raised.empty() ? "" : g_raised.back(); }
};

TEST_F(FileBuiltins, TheThirtySecondOpenRaisesInEachTableApart) {
    for (int32_t id = 1; id < 32; ++id) {
        EXPECT_EQ(Real("file_bin_open", {"b" + std::to_string(id), 1}), id);
    }
    EXPECT_EQ(Real("file_bin_open", {"b32", 1}), -1);
    EXPECT_EQ(LastRaised(), "Cannot open another file (maximum exceeded).");
    g_raised.clear();
    for (int32_t id = 1; id < 32; ++id) EXPECT_EQ(Real("file_text_open_write", {"t" + std::to_string(id)}), id);
    EXPECT_TRUE(g_raised.empty()) << "the text table is independent of the binary one";
    // Opening from a string takes a slot in the text table too, so it fails once the 31 text files
    // are open.
    EXPECT_EQ(Real("file_text_open_from_string", {"x"}), -1);
    EXPECT_EQ(LastRaised(), "Cannot open another file (maximum exceeded).");

    // Frees slot 7 in the middle of the full table; the open below must then return 7.
    EXPECT_EQ(Real("file_bin_close", {7}), 1) << "a new file written at close";
    EXPECT_TRUE(Exists(saveArea + "b7"));
    EXPECT_EQ(Real("file_bin_open", {"again", 1}), 7) << "the lowest free id comes back";
}

TEST_F(FileBuiltins, MisusedIdsRaiseWithoutTouchingOtherSlots) {
    WriteText(saveArea + "in.txt", "abc");
    const double text = Real("file_text_open_read", {"in.txt"});
    // The text file takes id 1, which the cases rely on: id 1 is open for reading in the text
    // table, yet unopened in the binary one.
    ASSERT_EQ(text, 1);
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;  // null: no error
        double result;
    } cases[] = {
        {"file_text_close", {5}, nullptr, 0},  // a free id in range: silently 0
        {"file_text_close", {0}, "Trying to close text file that has not been opened.", 0},
        {"file_text_close", {32}, "Trying to close text file that has not been opened.", 0},
        {"file_bin_close", {1}, "Trying to close unopened file.", 0},
        {"file_bin_rewrite", {0}, "Trying to rewrite unopened file.", 0},
        {"file_bin_position", {3}, "File is not opened.", 0},
        {"file_text_readln", {2}, "File is not opened for reading.", 0},
        {"file_text_write_string", {1, 0}, "File not opened for writing.", 0},
        {"file_text_eof", {32}, "File is not opened for reading.", 0},
    };
    for (const Case& c : cases) {
        g_raised.clear();
        std::vector<Arg> args(c.args.begin(), c.args.end());
        Out out;
        // Call takes an initializer list, which cannot be built from a vector at run time, so one
        // and two arguments are spelled out.
        if (args.size() == 1) out = Call(c.name, {args[0]});
        else out = Call(c.name, {args[0], args[1]});
        EXPECT_EQ(LastRaised(), c.message != nullptr ? c.message : "") << c.name << " " << c.args[0];
        // The number is compared just for real results; a case that answers with another kind is
        // judged by its message.
        if (out.kind == VALUE_REAL) {
            EXPECT_EQ(out.real, c.result) << c.name;
        }
    }
    // The read starts at the first character, so no misused call closed the file or moved its
    // position.
    EXPECT_EQ(Text("file_text_read_string", {text}), "abc") << "the open file is untouched";
}

TEST_F(FileBuiltins, BinaryFilesReadWriteAndMeasure) {
    EXPECT_EQ(Real("file_bin_open", {"missing.bin", 0}), -1);
    EXPECT_NE(printed.find("Error opening binary file missing.bin\n"), std::string::npos);

    const double id = Real("file_bin_open", {"sub/new.bin", 1});
    ASSERT_EQ(id, 1);
    // Writes 256 to 265; the low byte alone is kept, so the file holds 0 to 9.
    for (int32_t i = 0; i < 10; ++i) Call("file_bin_write_byte", {id, 256 + i});
    Call("file_bin_seek", {id, 4});
    EXPECT_EQ(Real("file_bin_size", {id}), 10);
    EXPECT_EQ(Real("file_bin_position", {id}), 4) << "size leaves the position";
    EXPECT_EQ(Real("file_bin_read_byte", {id}), 0);
    EXPECT_EQ(LastRaised(), "Error reading byte.") << "mode 1 cannot read";
    EXPECT_EQ(Real("file_bin_close", {id}), 1);
    // The length is passed because the first byte is 0, which would otherwise end the literal at
    // once. The folder sub did not exist before, so it was made along the way.
    EXPECT_EQ(ReadText(saveArea + "sub/new.bin"), std::string("\0\1\2\3\4\5\6\7\x08\x09", 10));

    const double both = Real("file_bin_open", {"sub/new.bin", 2});
    // A seek before the start lands on position 0, so the next two reads give bytes 0 and 1.
    Call("file_bin_seek", {both, -3});
    EXPECT_EQ(Real("file_bin_read_byte", {both}), 0);
    EXPECT_EQ(Real("file_bin_read_byte", {both}), 1);
    Call("file_bin_seek", {both, 10});
    // Clears the equal message left by the failed read in mode 1, which would let the check below
    // pass on its own.
    g_raised.clear();
    EXPECT_EQ(Real("file_bin_read_byte", {both}), 0);
    EXPECT_EQ(LastRaised(), "Error reading byte.") << "at the end";
    Call("file_bin_rewrite", {both});
    EXPECT_EQ(Real("file_bin_size", {both}), 0) << "rewrite starts empty";
    Call("file_bin_write_byte", {both, 65});
    EXPECT_EQ(Real("file_bin_close", {both}), 1);
    EXPECT_EQ(ReadText(saveArea + "sub/new.bin"), "A");

    const double readOnly = Real("file_bin_open", {"sub/new.bin", 0});
    EXPECT_EQ(Real("file_bin_close", {readOnly}), 0) << "a read-only close writes nothing";
}

TEST_F(FileBuiltins, TextLinesReadWithTheirEnds) {
    WriteText(saveArea + "lines.txt", "a\r\nb");
    const double id = Real("file_text_open_read", {"lines.txt"});
    EXPECT_EQ(Real("file_text_eoln", {id}), 0);
    // The read stops in front of the line end and leaves it, so the CR is still there for eoln and
    // readln.
    EXPECT_EQ(Text("file_text_read_string", {id}), "a");
    EXPECT_EQ(Real("file_text_eoln", {id}), 1) << "at the CR";
    EXPECT_EQ(Text("file_text_readln", {id}), "\r\n");
    EXPECT_EQ(Real("file_text_eoln", {id}), 0) << "the next line";
    EXPECT_EQ(Text("file_text_read_string", {id}), "b");
    EXPECT_EQ(Real("file_text_eof", {id}), 1);
    EXPECT_EQ(Text("file_text_readln", {id}), "\xFF") << "the end marker";
    // A file opened for reading has nothing to write back, so its close answers 0, the same as for
    // a free id.
    EXPECT_EQ(Real("file_text_close", {id}), 0);

    // The literal is split because "\xFF7" would be taken as one longer hex escape.
    const double numbers = Real("file_text_open_from_string", {"  12.5e1x\n\xFF" "7"});
    // Leading spaces are skipped and the exponent is read: 12.5e1 is 125. The read stops at the x,
    // which the next call returns.
    EXPECT_EQ(Real("file_text_read_real", {numbers}), 125);
    EXPECT_EQ(Text("file_text_read_string", {numbers}), "x");
    EXPECT_EQ(Text("file_text_readln", {numbers}), "\n");
    EXPECT_EQ(Text("file_text_read_string", {numbers}), "7") << "0xFF never reaches the text";

    EXPECT_EQ(Real("file_text_open_read", {"nowhere.txt"}), -1);
    EXPECT_NE(printed.find("ERROR!!! :: Failed to open file: nowhere.txt\n"), std::string::npos);
    EXPECT_EQ(Real("file_text_open_from_string", {3}), -1);
    EXPECT_NE(printed.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
}

TEST_F(FileBuiltins, TextWritesRealsAndAppendsToBundleCopies) {
    struct Case {
        double value;
        // Reals are written with up to six significant digits and a space after them, so 1234567
        // turns into 1.23457e+06.
        const char* written;
    } cases[] = {{0.1, "0.1 "}, {1234567, "1.23457e+06 "}, {-2, "-2 "}};
    for (const Case& c : cases) {
        // The same name is opened each round, and the exact comparison shows that open_write
        // starts from an empty file.
        const double id = Real("file_text_open_write", {"real.txt"});
        Call("file_text_write_real", {id, c.value});
        EXPECT_EQ(Real("file_text_close", {id}), 1);
        EXPECT_EQ(ReadText(saveArea + "real.txt"), c.written);
    }

    WriteText(gameFolder + "shipped.txt", "line1\r\n");
    const double id = Real("file_text_open_append", {"shipped.txt"});
    ASSERT_EQ(id, 1);
    Call("file_text_write_string", {id, "line2"});
    Call("file_text_writeln", {id});
    EXPECT_EQ(Real("file_text_close", {id}), 1);
    // The append begins with the bundle's content and puts the whole into the save area. writeln
    // ends the line with CR and LF.
    EXPECT_EQ(ReadText(saveArea + "shipped.txt"), "line1\r\nline2\r\n");
    EXPECT_EQ(ReadText(gameFolder + "shipped.txt"), "line1\r\n") << "the bundle is never written";

    const double refused = Real("file_text_open_write", {"/elsewhere/x.txt"});
    EXPECT_EQ(refused, 1) << "a refused name still gets an id";
    Call("file_text_write_string", {refused, "lost"});
    // Writes to the refused name go nowhere, and the 0 from close is the sign of it.
    EXPECT_EQ(Real("file_text_close", {refused}), 0);
}

TEST_F(FileBuiltins, ShutdownWritesBackEveryFileOpenForWriting) {
    const double text = Real("file_text_open_write", {"left_open.txt"});
    Call("file_text_write_string", {text, "kept\n"});
    const double binary = Real("file_bin_open", {"left_open.bin", 1});
    Call("file_bin_write_byte", {binary, 66});
    WriteText(saveArea + "read_only.txt", "same");
    Real("file_text_open_read", {"read_only.txt"});
    File_ShutdownFiles();
    // The text was written with a bare LF and reaches the disk as CR LF.
    EXPECT_EQ(ReadText(saveArea + "left_open.txt"), "kept\r\n");
    EXPECT_EQ(ReadText(saveArea + "left_open.bin"), "B");
    EXPECT_EQ(ReadText(saveArea + "read_only.txt"), "same");
    // Id 1 is free again though none of the files was closed by a call, so the shutdown releases
    // the slots as well as writing.
    EXPECT_EQ(Real("file_text_open_write", {"next.txt"}), 1) << "every slot is free again";
}

TEST_F(FileBuiltins, ExistenceDeletionRenameAndCopy) {
    Directory_CreateRecursive((saveArea + "folder").c_str());
    WriteText(saveArea + "a.txt", "A");
    WriteText(saveArea + "b.txt", "B");
    WriteText(gameFolder + "bundled.txt", "G");
    EXPECT_EQ(Real("file_exists", {"a.txt"}), 1);
    EXPECT_EQ(Real("file_exists", {"bundled.txt"}), 1);
    EXPECT_EQ(Real("file_exists", {"folder"}), 0) << "a folder is no file";
    EXPECT_EQ(Real("directory_exists", {"folder"}), 1);
    EXPECT_EQ(Real("directory_exists", {"a.txt"}), 0) << "a file is no folder";

    Out renamed = Call("file_rename", {"a.txt", "b.txt"});
    EXPECT_EQ(renamed.kind, VALUE_BOOL);
    EXPECT_EQ(renamed.real, 0) << "an existing destination is never replaced";
    EXPECT_EQ(ReadText(saveArea + "b.txt"), "B");
    // Works from a.txt, so the refused rename above must have left the source where it was.
    EXPECT_EQ(Real("file_rename", {"a.txt", "c.txt"}), 1);
    EXPECT_EQ(ReadText(saveArea + "c.txt"), "A");

    EXPECT_EQ(Real("file_delete", {"bundled.txt"}), 0) << "the bundle is never changed";
    EXPECT_TRUE(Exists(gameFolder + "bundled.txt"));
    EXPECT_EQ(Real("file_delete", {"c.txt"}), 1);
    EXPECT_FALSE(Exists(saveArea + "c.txt"));

    EXPECT_EQ(Real("file_copy", {"missing.txt", "copy.txt"}), -1);
    EXPECT_NE(printed.find("Unable to open source file missing.txt\n"), std::string::npos);
    // A copy answers 0 on success and -1 on failure, unlike the other calls here. The folder deep
    // is made for it.
    EXPECT_EQ(Real("file_copy", {"bundled.txt", "deep/copy.txt"}), 0);
    EXPECT_EQ(ReadText(saveArea + "deep/copy.txt"), "G");

    EXPECT_EQ(Real("directory_create", {"made/inner"}), 1);
    EXPECT_EQ(Real("directory_exists", {"made/inner"}), 1);
    // Removes the folder together with inner, so it need not be empty.
    Call("directory_destroy", {"made"});
    EXPECT_EQ(Real("directory_exists", {"made"}), 0);
}

// A copy over an existing file replaces it only once the copy is whole, and
// the replaced file keeps its permissions.
TEST_F(FileBuiltins, ACopyOverAFileKeepsItWholeUntilTheCopyIsAndKeepsItsMode) {
    WriteText(saveArea + "large.bin", std::string(16384, 'L'));
    WriteText(saveArea + "small.bin", "S");
    WriteText(saveArea + "dest.bin", "old contents");
    chmod((saveArea + "dest.bin").c_str(), 0600);

    {
        // 16384 bytes do not fit within the limit of 4096, so the copy fails partway. The block
        // ends the limit before the small copy below.
        const FullDisk full(4096);
        ASSERT_TRUE(full.Ok());
        EXPECT_EQ(Real("file_copy", {"large.bin", "dest.bin"}), -1);
    }
    EXPECT_EQ(ReadText(saveArea + "dest.bin"), "old contents");

    EXPECT_EQ(Real("file_copy", {"small.bin", "dest.bin"}), 0);
    EXPECT_EQ(ReadText(saveArea + "dest.bin"), "S");
    struct stat info {};
    ASSERT_EQ(stat((saveArea + "dest.bin").c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions, which must still be the 0600
    // set above.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileBuiltins, ListingsCoverBothPlacesOnceWithTheAttributeFilter) {
    WriteText(saveArea + "a.txt", "");
    WriteText(saveArea + "c.txt", "");
    WriteText(saveArea + "note.md", "");
    WriteText(gameFolder + "a.txt", "");
    WriteText(gameFolder + "b.txt", "");
    // A folder whose name fits the mask, so that it can show up just when the attributes ask for
    // folders.
    Directory_CreateRecursive((saveArea + "dir.txt").c_str());
    WriteText(saveArea + "locked.txt", "");
    chmod((saveArea + "locked.txt").c_str(), 0444);

    // Collects names until an empty one, which marks the end, and then closes the listing so that
    // the next one starts afresh.
    auto list = [](const char* mask, int32_t attributes) {
        std::vector<std::string> names;
        for (std::string name = Text("file_find_first", {mask, attributes}); !name.empty();
             name = Text("file_find_next", {})) {
            names.push_back(name);
        }
        Call("file_find_close", {});
        return names;
    };
    using Names = std::vector<std::string>;
    // a.txt lies in both places and is listed once. b.txt comes last because it is found in the
    // bundle alone, after the names of the save area.
    EXPECT_EQ(list("*.txt", 0), (Names{"a.txt", "c.txt", "locked.txt", "b.txt"})) << "save area first, once each";
    // Attribute 16 adds folders to the ordinary files, whereas attribute 1 below narrows the
    // listing to read-only ones.
    EXPECT_EQ(list("*.txt", 16), (Names{"a.txt", "c.txt", "dir.txt", "locked.txt", "b.txt"}));
    // Root may write to a file in spite of its mode, so the read-only case is left out for that
    // user.
    if (geteuid() != 0) {
        EXPECT_EQ(list("*.txt", 1), (Names{"locked.txt"})) << "read-only files only";
    }
    EXPECT_EQ(list("*.png", 0), Names{});
    EXPECT_EQ(Text("file_find_next", {}), "") << "no listing";

    // The second argument is a mask: a folder tested against 16 and 32 answers 16, and a plain
    // bundle file tested against 0x37 answers 32.
    EXPECT_EQ(Real("file_attributes", {"dir.txt", 16 | 32}), 16);
    EXPECT_EQ(Real("file_attributes", {"b.txt", 0x37}), 32);
    EXPECT_EQ(Real("file_attributes", {"none.txt", 0x37}), 0);
    chmod((saveArea + "locked.txt").c_str(), 0644);
}

TEST_F(FileBuiltins, NamePartsAndParameters) {
    WriteText(gameFolder + "shipped.txt", "");
    const std::string bundle = Platform_GetBundleDirectory();
    // The extension starts at the last dot of the whole name, even one in a folder: "dir.v2/file"
    // gives ".v2/file". For a bare name that the bundle holds, filename_dir gives the bundle
    // folder without its final slash and filename_path gives it with the slash; an unknown name
    // gives nothing.
    struct Case {
        const char* function;
        std::vector<std::string> args;
        std::string result;
    } cases[] = {
        {"filename_name", {"a/b\\c.txt"}, "c.txt"},
        {"filename_name", {"plain"}, "plain"},
        {"filename_ext", {"dir.v2/file"}, ".v2/file"},
        {"filename_ext", {"noext"}, ""},
        {"filename_drive", {"C:\\x"}, "C:"},
        {"filename_drive", {"/x"}, ""},
        {"filename_change_ext", {"name", "png"}, "name.png"},
        {"filename_change_ext", {"name", ".png"}, "name.png"},
        {"filename_change_ext", {"name.jpg", ".png"}, "name.png"},
        {"filename_change_ext", {"name.jpg", ""}, "name"},
        {"filename_dir", {"a/b/c.txt"}, "a/b"},
        {"filename_dir", {"/c.txt"}, ""},
        {"filename_dir", {"shipped.txt"}, bundle.substr(0, bundle.size() - 1)},
        {"filename_dir", {"unknown.txt"}, ""},
        {"filename_path", {"a/b/c.txt"}, "a/b/"},
        {"filename_path", {"shipped.txt"}, bundle},
        {"filename_path", {""}, ""},
    };
    for (const Case& c : cases) {
        const Out out = c.args.size() == 1 ? Call(c.function, {c.args[0]}) : Call(c.function, {c.args[0], c.args[1]});
        EXPECT_EQ(out.text, c.result) << c.function << "(" << c.args[0] << ")";
    }

    // Static, because the source's get function captures nothing yet has to reach the strings.
    static const char* kTokens[] = {"/game/runner", "-game", "data.win"};
    ParameterSource source;
    source.count = [] { return 3; };
    source.get = [](int32_t n) { return kTokens[n]; };
    Parameter_SetSource(source);
    EXPECT_EQ(Real("parameter_count", {}), 3);
    EXPECT_EQ(Text("parameter_string", {1}), "-game");
    EXPECT_EQ(Call("parameter_string", {-1}).kind, VALUE_STRING);
    EXPECT_EQ(Text("parameter_string", {-1}), "");
    // Index 3 is one past the last token, and get does no check of its own, so the built-in must
    // compare with the count first.
    EXPECT_EQ(Text("parameter_string", {3}), "") << "parameter_string(parameter_count)";
    // Puts an empty source back, so that later tests do not see these tokens.
    Parameter_SetSource(ParameterSource{});

    setenv("VANDREL_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(Text("environment_get_variable", {"VANDREL_TEST_VARIABLE"}), "value");
    unsetenv("VANDREL_TEST_VARIABLE");
    EXPECT_EQ(Text("environment_get_variable", {"VANDREL_TEST_VARIABLE"}), "");
}

TEST_F(FileBuiltins, NullNamesRaiseForTheFolderParts) {
    RValue nullName{};
    // Makes a string value without text, which is not the same as an empty string.
    Value_SetString(&nullName, nullptr);
    for (const char* name : {"filename_dir", "filename_path"}) {
        for (const BuiltinRow& row : Builtins_FileSystemRows()) {
            if (std::strcmp(row.name, name) != 0) continue;
            RValue result{};
            RValue_InitUndefined(&result);
            g_raised.clear();
            // The row's function is called directly with the null string as its one argument, not
            // through CallRow.
            row.function(result, nullptr, nullptr, 1, &nullName);
            EXPECT_EQ(LastRaised(), std::string("null string passed to ") + name);
            RValue_Free(&result);
        }
    }
    RValue_Free(&nullName);
}

}  // namespace
