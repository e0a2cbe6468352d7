// The ini built-ins through their rows on real folders: the exact text a
// close writes and returns, the flush command, where files are read from and
// written to, what is never written (an ini only read, an ini from a string,
// a name outside the save area), the defaults, deletes, the messages with
// nothing open, a failed write kept for the next try, and the shutdown.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/core/shared_string.h"
#include "runner/data/builtins_ini.h"
#include "tests/data/builtin_args.h"
#include "tests/data/file_test_folder.h"
#include "tests/data/full_disk.h"

namespace ini_builtins_tests {

namespace {

// Messages in the order they were raised. Held outside the fixture because the hook that fills it
// captures nothing.
std::vector<std::string> g_raised;

using Out = RowResult;

// Goes through the table of rows by name, so a test covers the row's entry as well as the function
// behind it.
Out Call(const char* name, std::initializer_list<Arg> args) {
    return CallRow({Builtins_IniRows()}, name, args);
}
// Gives the number without checking the kind of the result; tests that care about the kind use
// Call.
double Real(const char* name, std::initializer_list<Arg> args) {
    return Call(name, args).real;
}
std::string Text(const char* name, std::initializer_list<Arg> args) {
    return Call(name, args).text;
}

class IniBuiltins : public FileTestFolder {
protected:
    void SetUp() override {
        FileTestFolder::SetUp();
        g_raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
        Directory_CreateRecursive(saveArea.c_str());
    }
    // The shutdown comes first because it may still write an ini the test left open, and for that
    // it needs the save area and the path sources that the base TearDown takes away.
    void TearDown() override {
        Ini_Shutdown();
        Core_SetRaiseErrorHook(nullptr);
        FileTestFolder::TearDown();
    }
};

TEST_F(IniBuiltins, AMissingFileOpensEmptyAndItsCloseWritesAndReturnsTheRenderedText) {
    Call("ini_open", {"prefs.ini"});
    EXPECT_EQ(Real("ini_section_exists", {"a"}), 0);
    // A real is stored as text with six decimals, so 1.5 becomes "1.500000". Rendering puts quotes
    // around each value and ends each line with a carriage return and a line feed.
    Call("ini_write_real", {"a", "b", 1.5});
    const std::string expected = "[a]\r\nb=\"1.500000\"\r\n";
    EXPECT_EQ(Text("ini_close", {}), expected);
    EXPECT_EQ(ReadText(saveArea + "prefs.ini"), expected);

    // Its folders are made.
    Call("ini_open", {"cfg/deep/prefs.ini"});
    Call("ini_write_string", {"s", "k", "v"});
    Call("ini_close", {});
    EXPECT_EQ(ReadText(saveArea + "cfg/deep/prefs.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(IniBuiltins, TheFlushCommandWritesAtOnceAndKeepsTheIniOpen) {
    Call("ini_open", {"flush.ini"});
    Call("ini_write_string", {"s", "k", "v"});
    // A write changes the ini in memory and does not reach the disk until a flush or a close.
    EXPECT_FALSE(Exists(saveArea + "flush.ini"));
    // The command travels as an ordinary write: the reserved section and key with the value NOW
    // cause the flush, and the triple itself is not stored.
    Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(ReadText(saveArea + "flush.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Real("ini_section_exists", {"SYSTEM_COMMAND"}), 0);
    EXPECT_EQ(Text("ini_read_string", {"s", "k", ""}), "v") << "still open";
    // Other commands store nothing and write nothing.
    Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "LATER"});
    Call("ini_write_string", {"s", "k", "w"});
    EXPECT_EQ(ReadText(saveArea + "flush.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Text("ini_close", {}), "[s]\r\nk=\"w\"\r\n");
    EXPECT_EQ(ReadText(saveArea + "flush.ini"), "[s]\r\nk=\"w\"\r\n");
}

// Reads and writes both stop at the first match. Of k=1, m=x, k=2 the first k becomes 3 in its old
// place, and the second k is not rendered.
TEST_F(IniBuiltins, WritingAKeyGivenTwiceChangesTheFirst) {
    WriteText(saveArea + "twice.ini", "[s]\nk=1\nm=x\nk=2\n");
    Call("ini_open", {"twice.ini"});
    EXPECT_EQ(Text("ini_read_string", {"s", "k", ""}), "1");
    Call("ini_write_string", {"s", "k", "3"});
    EXPECT_EQ(Text("ini_close", {}), "[s]\r\nk=\"3\"\r\nm=\"x\"\r\n");
}

TEST_F(IniBuiltins, ReadsTheSaveAreaFirstThenTheBundleAndWritesOnlyTheSaveArea) {
    const std::string bundleText = "[s]\nk=bundle\n";
    WriteText(gameFolder + "shared.ini", bundleText);
    Call("ini_open", {"shared.ini"});
    EXPECT_EQ(Text("ini_read_string", {"s", "k", ""}), "bundle");
    Call("ini_write_string", {"s", "k", "saved"});
    Call("ini_close", {});
    EXPECT_EQ(ReadText(gameFolder + "shared.ini"), bundleText);
    EXPECT_EQ(ReadText(saveArea + "shared.ini"), "[s]\r\nk=\"saved\"\r\n");
    // Both files exist now, and the copy in the save area hides the one in the game folder.
    Call("ini_open", {"shared.ini"});
    EXPECT_EQ(Text("ini_read_string", {"s", "k", ""}), "saved");
}

TEST_F(IniBuiltins, AnIniThatWasOnlyReadIsNeverRewritten) {
    // The comments, the spaces around "=" and the plain line feeds are all lost in rendering, so a
    // rewrite of the file could not go unnoticed.
    const std::string text = "; the player's choices\n[s]\nk = v ; why\nn=2.5\n";
    WriteText(saveArea + "read.ini", text);
    Call("ini_open", {"read.ini"});
    EXPECT_EQ(Text("ini_read_string", {"s", "k", ""}), "v");
    EXPECT_EQ(Real("ini_read_real", {"s", "n", 0}), 2.5);
    EXPECT_EQ(Real("ini_key_exists", {"s", "k"}), 1);
    EXPECT_EQ(Real("ini_section_exists", {"s"}), 1);
    // Deletes of what is not there change nothing either.
    Call("ini_key_delete", {"s", "absent"});
    Call("ini_section_delete", {"absent"});
    // The close returns the rendered text even though nothing was written, so its result may
    // differ from what the file holds.
    EXPECT_EQ(Text("ini_close", {}), "[s]\r\nk=\"v\"\r\nn=\"2.5\"\r\n");
    EXPECT_EQ(ReadText(saveArea + "read.ini"), text);
}

TEST_F(IniBuiltins, AnIniFromAStringIsNeverWritten) {
    Call("ini_open_from_string", {"[s]\nk=v\n"});
    Call("ini_write_string", {"s", "m", "n"});
    // The ini has unsaved changes here but no file name, so neither the flush nor the close has a
    // place to write to.
    Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(Text("ini_close", {}), "[s]\r\nk=\"v\"\r\nm=\"n\"\r\n");
    EXPECT_EQ(Call("ini_close", {}).text, "");
    // EntryCount gives -1 for a folder it cannot read, so 0 also shows that the save area is
    // there.
    EXPECT_EQ(EntryCount(saveArea), 0) << "nothing was made in the save area";

    // A missing text is the empty one.
    Call("ini_open_from_string", {Arg::Undefined()});
    EXPECT_EQ(Real("ini_section_exists", {"s"}), 0);
    EXPECT_EQ(Text("ini_close", {}), "");
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(IniBuiltins, ReadsGiveTheValueOrTheDefault) {
    Call("ini_open_from_string", {"[s]\nname=Keeper\nvolume=0.75\nword=loud\n"});
    // A stored value comes back as its own text, "0.75", whatever type the default has. A numeric
    // default is turned into text: 3 gives "3" and 0.5 gives "0.50".
    const struct {
        const char* key;
        Arg fallback;
        const char* text;
    } strings[] = {
        {"name", Arg("x"), "Keeper"},
        {"volume", Arg(1), "0.75"},
        {"missing", Arg(3), "3"},
        {"missing", Arg(0.5), "0.50"},  // as a number renders in text
        {"missing", Arg("fallback"), "fallback"},
    };
    for (const auto& c : strings) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text("ini_read_string", {"s", c.key, c.fallback}), c.text);
    }
    // The default stands in for a missing key, not for a bad value: "word" exists but holds
    // "loud", so the result is 0 and not the default 2.
    const struct {
        const char* key;
        double fallback;
        double real;
    } reals[] = {
        {"volume", 1, 0.75},
        {"word", 2, 0},  // text that is no number
        {"missing", 7, 7},
    };
    for (const auto& c : reals) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Real("ini_read_real", {"s", c.key, c.fallback}), c.real);
    }
    EXPECT_EQ(Real("ini_key_exists", {"s", "missing"}), 0);
    EXPECT_EQ(Real("ini_key_exists", {"S", "name"}), 0) << "names are case-sensitive";
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(IniBuiltins, DeletedKeysAndSectionsAreNotRendered) {
    Call("ini_open", {"del.ini"});
    Call("ini_write_string", {"a", "x", "1"});
    Call("ini_write_string", {"a", "y", "2"});
    Call("ini_write_string", {"b", "z", "3"});
    Call("ini_write_string", {"c", "w", "4"});
    Call("ini_key_delete", {"a", "x"});
    // Section b lies between two that stay. The read from c and the rendered text show that
    // removing it disturbs neither neighbour, and a keeps its remaining key y.
    Call("ini_section_delete", {"b"});
    EXPECT_EQ(Real("ini_key_exists", {"a", "x"}), 0);
    EXPECT_EQ(Real("ini_section_exists", {"b"}), 0);
    EXPECT_EQ(Text("ini_read_string", {"c", "w", ""}), "4");
    EXPECT_EQ(Text("ini_close", {}), "[a]\r\ny=\"2\"\r\n[c]\r\nw=\"4\"\r\n");
    EXPECT_EQ(ReadText(saveArea + "del.ini"), "[a]\r\ny=\"2\"\r\n[c]\r\nw=\"4\"\r\n");
}

TEST_F(IniBuiltins, WithNothingOpenEachBuiltInRaisesItsMessage) {
    // The messages fall into three groups: reads, which include the two existence checks, then
    // writes, then deletes.
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"ini_read_string", "Trying to read from undefined INI file"},
        {"ini_read_real", "Trying to read from undefined INI file"},
        {"ini_key_exists", "Trying to read from undefined INI file"},
        {"ini_section_exists", "Trying to read from undefined INI file"},
        {"ini_write_string", "Trying to write to undefined INI file"},
        {"ini_write_real", "Trying to write to undefined INI file"},
        {"ini_key_delete", "Trying to change undefined INI file"},
        {"ini_section_delete", "Trying to change undefined INI file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_raised.clear();
        // Section, key, and the default or the value written (the ones
        // taking fewer read only the first).
        const Out out = Call(c.name, {"s", "k", 4});
        // The list is cleared for each case and compared as a whole, so a second message from the
        // same call would fail too.
        EXPECT_EQ(g_raised, std::vector<std::string>{c.message});
        if (std::strcmp(c.name, "ini_read_real") == 0) {
            EXPECT_EQ(out.kind, VALUE_REAL);
            EXPECT_EQ(out.real, 4) << "the default is still the answer";
        }
    }
    g_raised.clear();
    // Closing with nothing open is no error: it raises nothing and still returns a string, though
    // an empty one.
    const Out closed = Call("ini_close", {});
    EXPECT_EQ(closed.kind, VALUE_STRING);
    EXPECT_EQ(closed.text, "");
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(IniBuiltins, OpeningAnotherIniClosesAndWritesTheOpenOne) {
    Call("ini_open", {"first.ini"});
    Call("ini_write_string", {"s", "k", "1"});
    // An empty name opens nothing and leaves the open ini alone.
    Call("ini_open", {""});
    Call("ini_open", {Arg::Undefined()});
    EXPECT_FALSE(Exists(saveArea + "first.ini"));
    EXPECT_EQ(Text("ini_read_string", {"s", "k", ""}), "1");
    Call("ini_open", {"second.ini"});
    EXPECT_EQ(ReadText(saveArea + "first.ini"), "[s]\r\nk=\"1\"\r\n");
    // second.ini does not exist, so it opens empty. Finding s/k here would mean that contents of
    // first.ini had been carried over.
    EXPECT_EQ(Real("ini_key_exists", {"s", "k"}), 0);
    Call("ini_write_string", {"t", "k", "2"});
    // Opening from a string closes the open ini in the same way, so second.ini is written at this
    // point.
    Call("ini_open_from_string", {"[u]\n"});
    EXPECT_EQ(ReadText(saveArea + "second.ini"), "[t]\r\nk=\"2\"\r\n");
    // A section without keys is still rendered, as its header line alone.
    EXPECT_EQ(Text("ini_close", {}), "[u]\r\n");
}

TEST_F(IniBuiltins, LargeRealsKeepEveryDigit) {
    Call("ini_open_from_string", {""});
    // The values are written out in full and not with an exponent, so -1.7976931348623157e308
    // takes 309 digits before the point, and a short buffer would cut it off. At the other end
    // 1e-7 becomes "0.000000" and reads back as 0.
    for (double value : {1e300, -1.7976931348623157e308, 123456789.125, 1e-7}) {
        SCOPED_TRACE(value);
        Call("ini_write_real", {"s", "k", value});
        // Six decimals, so the smallest values keep only those.
        EXPECT_EQ(Real("ini_read_real", {"s", "k", 0}), value == 1e-7 ? 0.0 : value);
    }
}

TEST_F(IniBuiltins, ANameOutsideTheSaveAreaIsNeverWritten) {
    // The elsewhere folder exists and can be written to, so the file stays absent because the name
    // is refused and not because the write failed.
    const std::string outside = root_ + "/elsewhere/escape.ini";
    Call("ini_open", {outside});
    Call("ini_write_string", {"s", "k", "v"});
    // The refused name affects the file alone; the ini can be changed and closed as usual and
    // still returns its text.
    EXPECT_EQ(Text("ini_close", {}), "[s]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(Exists(outside));
}

TEST_F(IniBuiltins, AFailedWriteIsTriedAgainAtTheClose) {
    WriteText(saveArea + "full.ini", "[s]\r\nk=\"old\"\r\n");
    Call("ini_open", {"full.ini"});
    Call("ini_write_string", {"s", "k", "a value longer than the disk holds"});
    {
        // No file may grow past 8 bytes in this block, while the new text needs 45: 5 for the
        // section line and 40 for the key line. The limit is lifted when the block ends, before
        // the close.
        FullDisk disk(8);
        ASSERT_TRUE(disk.Ok());
        Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    }
    EXPECT_EQ(ReadText(saveArea + "full.ini"), "[s]\r\nk=\"old\"\r\n")
        << "the old file stays whole";
    // Nothing was changed since the flush, so this close writes because the failed flush left the
    // changes marked as unsaved. If a failed write cleared that mark, the new value would be lost
    // here.
    Call("ini_close", {});
    EXPECT_EQ(ReadText(saveArea + "full.ini"),
              "[s]\r\nk=\"a value longer than the disk holds\"\r\n");
}

TEST_F(IniBuiltins, AnIniLeftOpenIsWrittenAtShutdown) {
    Call("ini_open", {"left.ini"});
    Call("ini_write_real", {"s", "k", 2});
    // TearDown calls this again with nothing open, so a second shutdown has to be harmless.
    Ini_Shutdown();
    EXPECT_EQ(ReadText(saveArea + "left.ini"), "[s]\r\nk=\"2.000000\"\r\n");
    EXPECT_EQ(Text("ini_close", {}), "") << "nothing is open after it";
}

}  // namespace

}  // namespace ini_builtins_tests
