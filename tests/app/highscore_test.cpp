// The high-score table on its own: insertion order and ties, the bytes of
// "hiscore.dat" with their padding, loads of good, short, foreign and
// overlong files, and saves that fail without losing the changes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runner/app/highscore.h"
#include "runner/core/log.h"
#include "runner/data/save_paths.h"

namespace highscore_tests {
namespace {

// Drives the score table through its public calls and compares it either as text rows or as raw
// file bytes. The table is shared by the whole process, so the fixture resets it before and after
// each test and gives each test its own temporary folder. The save path and the log lines are held
// in two globals that the installed callbacks use, and a test can redirect saving by assigning a
// new path. The byte helpers build save files independently of the encoder, so loading and saving
// are each checked against a layout written out here.
std::string g_saveArea;
std::vector<std::string> g_logged;

using Bytes = std::vector<uint8_t>;

// Writes the lowest byte first whatever the host's byte order: 5 becomes 05 00 00 00.
void AppendU32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(value >> shift));
}

// A file of the entries given (the rest left out), with its true length or
// the one given.
Bytes FileOf(const std::vector<std::pair<std::string, int32_t>>& entries, int64_t total = -1) {
    // The last four bytes hold the place of the file length, which is filled in once the entries
    // have been appended.
    Bytes out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    for (const auto& [name, score] : entries) {
        // The stored length counts the name only, not its padding: "one" stores 3 but takes four
        // bytes. Padding by the size of the whole file works because the header is 8 bytes and
        // each entry ends on a multiple of four.
        AppendU32(out, uint32_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        while (out.size() % 4 != 0) out.push_back(0xF0);
        AppendU32(out, uint32_t(score));
    }
    // Only a negative total asks for the true length, so 0 can be passed as a deliberately wrong
    // claim.
    const uint32_t length = total < 0 ? uint32_t(out.size()) : uint32_t(total);
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(length >> (8 * i));
    return out;
}

// The table as "name=score" rows, "-" for an entry without name.
std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int32_t position = 1; position <= HIGHSCORE_ENTRIES; ++position) {
        const char* name = HighScore_GetName(position);
        // The null check must come first, as building a std::string from a null pointer is
        // undefined.
        rows.push_back(std::string(name ? name : "-") + "=" + std::to_string(HighScore_GetValue(position)));
    }
    return rows;
}

// Fills the rows up to the full table, so a test lists only the places it changed and still checks
// all the others.
std::vector<std::string> Expect(std::vector<std::string> top) {
    while (top.size() < size_t(HIGHSCORE_ENTRIES)) top.push_back("<nobody>=0");
    return top;
}

void WriteSaveFile(const Bytes& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // following load opens the file.
    std::ofstream(g_saveArea + "hiscore.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadSaveFile() {
    std::ifstream in(g_saveArea + "hiscore.dat", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HighScoreTable : public testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vandrel_scores_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        g_saveArea = root_ + "/save/";
        std::filesystem::create_directories(g_saveArea);
        SavePathSources sources;
        // Reads the global at each call instead of keeping a copy, which is what lets a test move
        // the save area after the set-up.
        sources.saveArea = [] { return g_saveArea.c_str(); };
        LoadSave_SetPathSources(sources);
        g_logged.clear();
        Log_SetSink([](LogLevel, const char* area, const char* text, void*) {
            g_logged.push_back(std::string(area) + ": " + text);
        }, nullptr);
        // Clearing resets the entries, while forgetting the run lets the next load-once read the
        // file again; a fresh test needs both.
        HighScore_Clear();
        HighScore_ForgetRun();
    }
    void TearDown() override {
        // The sink and the path source are put back so that later tests in the process do not log
        // into or save through this fixture's globals.
        Log_SetSink(nullptr, nullptr);
        LoadSave_SetPathSources(SavePathSources{});
        HighScore_Clear();
        HighScore_ForgetRun();
        std::filesystem::remove_all(root_);
    }

    std::string root_;
};

TEST_F(HighScoreTable, InsertionsKeepRankOrderTiesBelowAndTheTenthDropsOut) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int32_t>> adds;
        std::vector<std::string> top;
        bool changed;
    };
    // An entry must be strictly higher than the one it displaces. Empty places score 0, so 0 and
    // -5 are refused and 1 gets in. With ten entries from 100 down to 10, a 15 lands below the 20
    // and pushes out the 10.
    const Case cases[] = {
        {"ties stay above the newer entry",
         {{"a", 50}, {"b", 70}, {"c", 70}, {"d", 10}},
         {"b=70", "c=70", "a=50", "d=10"},
         true},
        {"no entry is lower than 0", {{"zero", 0}}, {}, false},
        {"nor than a negative score", {{"minus", -5}}, {}, false},
        {"1 beats the empty places", {{"one", 1}}, {"one=1"}, true},
        {"an eleventh better score pushes the tenth out",
         {{"s1", 10}, {"s2", 20}, {"s3", 30}, {"s4", 40}, {"s5", 50}, {"s6", 60}, {"s7", 70}, {"s8", 80},
          {"s9", 90}, {"s10", 100}, {"s11", 15}},
         {"s10=100", "s9=90", "s8=80", "s7=70", "s6=60", "s5=50", "s4=40", "s3=30", "s2=20", "s11=15"},
         true},
        {"a full table refuses a score equal to its last",
         {{"s1", 5}, {"s2", 5}, {"s3", 5}, {"s4", 5}, {"s5", 5}, {"s6", 5}, {"s7", 5}, {"s8", 5},
          {"s9", 5}, {"s10", 5}, {"late", 5}},
         {"s1=5", "s2=5", "s3=5", "s4=5", "s5=5", "s6=5", "s7=5", "s8=5", "s9=5", "s10=5"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a reset here, the changed flag set by the first case would still be set in the
        // next one, which expects it clear.
        HighScore_Clear();
        HighScore_ForgetRun();
        for (const auto& [name, score] : c.adds) HighScore_Add(name, score);
        EXPECT_EQ(Rows(), Expect(c.top));
        EXPECT_EQ(HighScore_Changed(), c.changed);
    }
    HighScore_Clear();
    HighScore_Add("x", 3);
    HighScore_Add("y", 2);
    EXPECT_EQ(HighScore_LastPosition(), 1);
}

TEST_F(HighScoreTable, PositionsOutsideOneToTenHaveNoNameAndScoreZero) {
    // Every place holds 100, so a read that strayed onto a neighbouring entry would not answer 0.
    for (int32_t i = 0; i < HIGHSCORE_ENTRIES; ++i) HighScore_Add("x", 100);
    for (int32_t position : {0, -1, 11, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(HighScore_GetName(position), nullptr);
        EXPECT_EQ(HighScore_GetValue(position), 0);
    }
}

TEST_F(HighScoreTable, ClearRestoresTheDefaultsWithoutMarkingTheTableChanged) {
    HighScore_Add("kept", 9);
    HighScore_Save();
    // The second save below proves something only if the flag is already clear at this point.
    ASSERT_FALSE(HighScore_Changed());
    const Bytes saved = ReadSaveFile();
    HighScore_Clear();
    EXPECT_EQ(Rows(), Expect({}));
    EXPECT_FALSE(HighScore_Changed());
    // With the flag clear this save writes nothing. Had it written, the file would hold ten
    // default entries in place of "kept".
    HighScore_Save();
    EXPECT_EQ(ReadSaveFile(), saved) << "a clear alone leaves the file as it was";
}

TEST_F(HighScoreTable, EntriesArePaddedToFourBytesWithF0) {
    HighScore_Add("abcde", 7);
    HighScore_Add("wxyz", 5);
    HighScore_Add("", -1);  // ranks below nothing: not added
    const Bytes bytes = HighScore_Encode();
    Bytes expected = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    AppendU32(expected, 5);
    // Five name bytes need three of padding to reach eight, while the four of "wxyz" below need
    // none.
    expected.insert(expected.end(), {'a', 'b', 'c', 'd', 'e', 0xF0, 0xF0, 0xF0});
    AppendU32(expected, 7);
    AppendU32(expected, 4);
    expected.insert(expected.end(), {'w', 'x', 'y', 'z'});
    AppendU32(expected, 5);
    // Two of the ten places are taken, so eight default entries follow, and they are written out
    // in full.
    for (int i = 0; i < 8; ++i) {
        AppendU32(expected, 8);
        expected.insert(expected.end(), {'<', 'n', 'o', 'b', 'o', 'd', 'y', '>'});
        AppendU32(expected, 0);
    }
    // Header 8, entries 16 and 12, then eight of 16 bytes make 164, so the first length byte is
    // 0xA4 and the other three are 0.
    const uint32_t total = uint32_t(expected.size());
    for (int i = 0; i < 4; ++i) expected[4 + i] = uint8_t(total >> (8 * i));
    EXPECT_EQ(bytes, expected);
}

TEST_F(HighScoreTable, ASavedTableLoadsBackWithEntriesWithoutName) {
    HighScore_Add("\xD0\x90\xD0\xBD\xD1\x8F", 300);  // "Аня"
    // A null name is accepted and must come back as null, distinct from the "<nobody>" of an empty
    // place.
    HighScore_Add(nullptr, 200);
    HighScore_Add("Bo", -7);  // no entry lower: not added
    HighScore_Add("Cy", 1);
    HighScore_Save();
    EXPECT_FALSE(HighScore_Changed());
    HighScore_Clear();
    // Sets the changed flag and takes the first place, so the load has to replace an entry and
    // clear the flag to pass.
    HighScore_Add("tmp", 5);
    HighScore_Load();
    EXPECT_FALSE(HighScore_Changed()) << "a load clears the changed flag";
    EXPECT_EQ(Rows(), Expect({"\xD0\x90\xD0\xBD\xD1\x8F=300", "-=200", "Cy=1"}));
}

TEST_F(HighScoreTable, LoadsOfShortForeignOrOverlongFiles) {
    const Bytes good = FileOf({{"one", 3}, {"two", 2}});
    Bytes foreign = good;
    foreign[0] = 'X';
    // Claims 4096 bytes where the file has 20, and not even its intact first entry is taken.
    Bytes longClaim = FileOf({{"one", 3}}, 0x1000);
    // Cut files whose stored length (0) does not claim the bytes cut off.
    Bytes cutInName = FileOf({{"one", 3}, {"second", 2}}, 0);
    // Header, first entry and second length field, then only three of the six bytes that the
    // length promises.
    cutInName.resize(8 + 12 + 4 + 3);  // the second name runs past the end
    Bytes cutInScore = FileOf({{"one", 3}, {"two", 2}}, 0);
    // Leaves two of the four score bytes. The name was read whole and is stored, while the score
    // stays at the cleared table's 0.
    cutInScore.resize(cutInScore.size() - 2);
    Bytes cutInLength = FileOf({{"one", 3}}, 0);
    // Two bytes where a four-byte length field should start.
    cutInLength.insert(cutInLength.end(), {1, 0});
    // One byte over the limit. Reading stops there, so the valid entry "three" behind it is not
    // loaded either.
    std::string tooLong(257, 'z');
    const Bytes overlong = FileOf({{"one", 3}, {tooLong, 2}, {"three", 1}});
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> top;
    };
    const Case cases[] = {
        {"two entries, the rest kept", good, {"one=3", "two=2"}},
        {"a foreign magic is ignored", foreign, {}},
        {"a stored length past the file is ignored whole", longClaim, {}},
        {"too short for the header", Bytes{'H', 'I', 'S'}, {}},
        {"a name past the end stops at its entry", cutInName, {"one=3"}},
        {"a score past the end keeps the old one", cutInScore, {"one=3", "two=0"}},
        {"a length past the end", cutInLength, {"one=3"}},
        {"a name over 256 bytes stops the reading", overlong, {"one=3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whatever a bad file leaves untouched then shows as a default row rather than as the
        // previous case's entry.
        HighScore_Clear();
        WriteSaveFile(c.bytes);
        HighScore_Load();
        EXPECT_EQ(Rows(), Expect(c.top));
    }
    std::filesystem::remove(g_saveArea + "hiscore.dat");
    HighScore_Clear();
    HighScore_Add("left", 4);
    HighScore_Load();
    EXPECT_EQ(Rows(), Expect({"left=4"})) << "a missing file keeps the table";
    // The flag is cleared even though no file was read, so the entry added above no longer counts
    // as a change.
    EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScoreTable, LongNamesAreCutAtACharacterBoundaryAndEveryEntryLoadsBack) {
    const std::string ascii(300, 'n');
    // 255 ASCII bytes and a two-byte letter straddling the limit.
    const std::string straddling = std::string(255, 'm') + "\xD0\x96" + "tail";
    HighScore_Add(ascii.c_str(), 90);
    // The letter's first byte would be byte 256 and its second byte 257. A cut at 256 would leave
    // half a character, so the name ends at 255.
    HighScore_Add(straddling.c_str(), 80);
    // Adds seven entries, 70 down to 10, which with the two long names fill nine places and leave
    // the tenth at its default 0.
    for (int32_t score = 70; score > 0; score -= 10) HighScore_Add("rest", score);
    EXPECT_EQ(std::strlen(HighScore_GetName(1)), HIGHSCORE_NAME_MAX);
    EXPECT_EQ(std::string(HighScore_GetName(2)), std::string(255, 'm'));
    HighScore_Save();
    HighScore_Clear();
    HighScore_Load();
    EXPECT_EQ(std::string(HighScore_GetName(1)), std::string(256, 'n'));
    EXPECT_EQ(HighScore_GetValue(10), 0);
    // A stored name over the limit would have stopped the load at its entry and left this place at
    // 0.
    EXPECT_EQ(HighScore_GetValue(9), 10) << "every entry below the long names loaded";
}

TEST_F(HighScoreTable, ASaveThatCannotBeWrittenLogsAndKeepsTheChanges) {
    // The save area lies under a file: no folder can be made there.
    std::filesystem::create_directories(root_);
    std::ofstream(root_ + "/blocker") << "x";
    g_saveArea = root_ + "/blocker/save/";
    HighScore_Add("kept", 12);
    HighScore_Save();
    // The flag survives the failed save, which is what makes the later save write again.
    EXPECT_TRUE(HighScore_Changed());
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_NE(g_logged[0].find("hiscore.dat"), std::string::npos) << g_logged[0];
    // Once the area can be written the same changes reach the file.
    g_saveArea = root_ + "/save/";
    HighScore_Save();
    EXPECT_FALSE(HighScore_Changed());
    HighScore_Clear();
    HighScore_Load();
    EXPECT_EQ(Rows(), Expect({"kept=12"}));
    // The load above cleared the flag, so this call has nothing to save.
    HighScore_Save();
    EXPECT_EQ(g_logged.size(), 1u) << "an unchanged table writes nothing";
}

TEST_F(HighScoreTable, LoadOnceReadsTheFileOnlyUntilLoadedOrMarked) {
    WriteSaveFile(FileOf({{"file", 8}}));
    HighScore_LoadOnce();
    EXPECT_EQ(Rows(), Expect({"file=8"}));
    // The file now differs from the table, so a second read would show up as "other=9".
    WriteSaveFile(FileOf({{"other", 9}}));
    HighScore_LoadOnce();
    EXPECT_EQ(Rows(), Expect({"file=8"}));
    HighScore_ForgetRun();
    // Marking counts as a load without reading: after the run is forgotten, the next load-once
    // would otherwise take in "other=9".
    HighScore_MarkLoaded();
    HighScore_LoadOnce();
    EXPECT_EQ(Rows(), Expect({"file=8"}));
    HighScore_ForgetRun();
    HighScore_LoadOnce();
    EXPECT_EQ(Rows(), Expect({"other=9"}));
}

}  // namespace
}  // namespace highscore_tests
