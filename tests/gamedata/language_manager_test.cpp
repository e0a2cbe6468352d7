// The LANG reader against files written by the data builder: every text read
// back, empty tables for counts of 0 or less, and malformed chunks (words
// past the chunk, texts outside the file or unterminated) refused with a
// message and the tables left empty.
#include "runner/gamedata/language_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runner/gamedata/game_data_file.h"
#include "tools/databuild/databuild.h"

namespace {

// A file of the builder holding a LANG chunk, and where that chunk's data is.
struct LangFile {
    std::vector<uint8_t> bytes;
    size_t chunk = 0;
    uint32_t size = 0;

    void SetWord(size_t word, int32_t value) { std::memcpy(bytes.data() + chunk + 4 * word, &value, 4); }
    bool Load(std::string* error) {
        GameDataFile file(bytes.data(), bytes.size());
        const bool ok = LanguageManager_Load(bytes.data() + chunk, size, file);
        *error = file.Error();
        return ok;
    }
};

LangFile Write(const databuild::Languages& languages) {
    databuild::Description d;
    d.languages = languages;
    LangFile f;
    f.bytes = databuild::Build(d);
    for (size_t at = 8; at + 8 <= f.bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, f.bytes.data() + at + 4, 4);
        if (std::memcmp(f.bytes.data() + at, "LANG", 4) == 0) {
            f.chunk = at + 8;
            f.size = size;
            return f;
        }
        at += 8 + size;
    }
    ADD_FAILURE() << "no LANG chunk";
    return f;
}

databuild::Languages TwoByThree() {
    databuild::Languages l;
    l.entries = {"greeting", "farewell", std::nullopt};
    l.languages.push_back({"English", "GB", {"hello", "goodbye", "thanks"}});
    l.languages.push_back({"Deutsch", std::nullopt, {"hallo", std::nullopt, "danke"}});
    return l;
}

std::string Text(const char* text) { return text != nullptr ? text : "<none>"; }

class LanguageManager : public ::testing::Test {
protected:
    void TearDown() override { LanguageManager_Free(); }
};

TEST_F(LanguageManager, EveryTextReadsBackAsWritten) {
    LangFile f = Write(TwoByThree());
    std::string error;
    ASSERT_TRUE(f.Load(&error)) << error;
    const LanguageTables& t = LanguageManager_Tables();
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.languageCount, 2);
    EXPECT_EQ(t.entryCount, 3);
    ASSERT_EQ(t.entryNames.size(), 3u);
    EXPECT_EQ(Text(t.entryNames[0]), "greeting");
    EXPECT_EQ(Text(t.entryNames[1]), "farewell");
    EXPECT_EQ(t.entryNames[2], nullptr) << "offset 0 gives no text";
    ASSERT_EQ(t.languages.size(), 2u);
    const databuild::Languages written = TwoByThree();
    for (size_t l = 0; l < 2; ++l) {
        const LanguageRecord& r = t.languages[l];
        EXPECT_EQ(Text(r.name), written.languages[l].name.value_or("<none>"));
        EXPECT_EQ(Text(r.region), written.languages[l].region.value_or("<none>"));
        ASSERT_EQ(r.strings.size(), 3u);
        for (size_t e = 0; e < 3; ++e) EXPECT_EQ(Text(r.strings[e]), written.languages[l].strings[e].value_or("<none>"));
    }
    // The texts are the game data's own bytes.
    EXPECT_GE(reinterpret_cast<const uint8_t*>(t.languages[1].strings[2]), f.bytes.data());
    EXPECT_LT(reinterpret_cast<const uint8_t*>(t.languages[1].strings[2]), f.bytes.data() + f.bytes.size());
}

TEST_F(LanguageManager, CountsOfZeroOrLessLeaveNoTables) {
    struct Case {
        int32_t languages, entries;
    };
    for (const Case c : {Case{0, 3}, Case{2, 0}, Case{-1, 3}, Case{2, -5}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.languages) + " x " + std::to_string(c.entries));
        // A loaded table first, so that the empty one is seen to replace it.
        LangFile full = Write(TwoByThree());
        std::string error;
        ASSERT_TRUE(full.Load(&error));
        LangFile f = Write(TwoByThree());
        f.SetWord(1, c.languages);
        f.SetWord(2, c.entries);
        EXPECT_TRUE(f.Load(&error)) << error;
        const LanguageTables& t = LanguageManager_Tables();
        EXPECT_EQ(t.state, -1);
        EXPECT_EQ(t.languageCount, 0);
        EXPECT_EQ(t.entryCount, 0);
        EXPECT_TRUE(t.entryNames.empty());
        EXPECT_TRUE(t.languages.empty());
    }
    // The builder's own empty tables: three words.
    LangFile empty = Write(databuild::Languages{});
    EXPECT_EQ(empty.size, 12u);
    std::string error;
    EXPECT_TRUE(empty.Load(&error));
    EXPECT_EQ(LanguageManager_Tables().state, -1);
}

TEST_F(LanguageManager, MalformedChunksFailWithAMessageAndLeaveNoTables) {
    struct Case {
        const char* what;
        size_t word;
        int32_t value;
        const char* message;
    };
    // Words: 1, L, E, 3 entry names, then per language name, region, 3 texts.
    const Case cases[] = {
        {"one language too many", 1, 3, "3 languages of 3 entries need 21 words, the chunk holds 16"},
        {"counts whose product wraps 32 bits", 1, 0x7FFFFFFF, "need"},
        {"both counts at their largest", 2, 0x7FFFFFFF, "need"},
        {"an entry name past the file", 4, 0x7FFFFFF0, "entry name: offset 0x7FFFFFF0"},
        {"a language name one past the file", 6, -1, "language name"},
        {"a region past the file", 7, 0x10000000, "language region"},
        {"a text past the file", 13, 0x10000000, "language text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LangFile f = Write(TwoByThree());
        f.SetWord(c.word, c.value);
        if (c.word == 2) f.SetWord(1, 0x7FFFFFFF);
        std::string error;
        EXPECT_FALSE(f.Load(&error));
        EXPECT_NE(error.find("LANG chunk: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(LanguageManager_Tables().state, -1);
        EXPECT_TRUE(LanguageManager_Tables().languages.empty());
    }
    // A text whose bytes run to the end of the file with no terminator.
    LangFile f = Write(TwoByThree());
    f.bytes.push_back('x');
    f.SetWord(8, int32_t(f.bytes.size() - 1));
    std::string error;
    EXPECT_FALSE(f.Load(&error));
    EXPECT_NE(error.find("language text"), std::string::npos) << error;
    // Too short to hold the counts.
    LangFile shortChunk = Write(TwoByThree());
    shortChunk.size = 8;
    EXPECT_FALSE(shortChunk.Load(&error));
    EXPECT_NE(error.find("LANG chunk"), std::string::npos) << error;
}

}  // namespace
