// The ini reader's parsing rules (comments, quoting, where keys and values
// end, which duplicate wins, and what is dropped) and the editor's: where new
// keys and sections go, what the rendering holds, and when the ini counts as
// changed.
#include "runner/data/ini.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(IniParse, KeysAndValuesFollowTheTolerantRules) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;  // null: the key is absent
    };
    const Case cases[] = {
        {"[s]\nk=v\n", "s", "k", "v"},
        {"[s]\r\nk = v \t\r\n", "s", "k", "v"},
        {"; top\n[s] ; after the header\n# whole line\nk = v ; trailing\n", "s", "k", "v"},
        {"[s]\nk=\"a ; b \"\n", "s", "k", "a ; b "},
        {"[s]\nk='x' tail\nn=2\n", "s", "k", "x"},
        {"[s]\nk='x' tail\nn=2\n", "s", "n", "2"},
        {"[s]\nk=\"open\nn=2\n", "s", "k", "open"},
        {"[s]\nk=\nv\n", "s", "k", nullptr},
        {"[s]\nk= ; comment\nv\n", "s", "k", nullptr},
        {"[s]\nk=", "s", "k", ""},
        {"[s]\nk=1\nk=2\n", "s", "k", "1"},
        {"x=1\n[s]\ny=2\n", "s", "x", nullptr},
        {"\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
        {"[ a b ]\nk=v\n", " a b ", "k", "v"},
        {"[s]\nab\ncd=1\n", "s", "ab\ncd", "1"},
        {"[s]\n=v\n", "s", "", "v"},
        {"[s]\nk=v\n", "S", "k", nullptr},
        {"[s]\nk=v\n", "s", "K", nullptr},
        {"[s]\nk=v\n[t\nm=1\n", "s", "k", "v"},
        {"[s]\nk=v\n[t\nm=1\n", "t", "m", nullptr},
        {"[s]\na=1\n[t]\nb=2\n[s]\nc=3\n", "s", "c", nullptr},
        {"[s]\na=1\n[t]\nb=2\n[s]\nc=3\n", "t", "b", "2"},
        {"[s]\nno equals here", "s", "no equals here", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniFile ini;
        ini.LoadFromText(c.text, std::strlen(c.text));
        const IniKey* key = ini.FindKey(c.section, c.key);
        if (!c.value) {
            EXPECT_EQ(key, nullptr);
        } else {
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->value, c.value);
        }
    }
}

TEST(IniParse, SectionsKeepTheFileOrder) {
    const char text[] = "[b]\nk=1\n[a]\nk=2\n[b]\nk=3\n[c]\n";
    IniFile ini;
    ini.LoadFromText(text, sizeof text - 1);
    ASSERT_EQ(ini.Sections().size(), 3u);
    EXPECT_EQ(ini.Sections()[0].name, "b");
    EXPECT_EQ(ini.Sections()[1].name, "a");
    EXPECT_EQ(ini.Sections()[2].name, "c");
    EXPECT_EQ(ini.FindKey("b", "k")->value, "1");
}

TEST(IniParse, TextNeedNotBeTerminated) {
    const char text[] = "[s]\nk=value";
    IniFile ini;
    ini.LoadFromText(text, 7);  // ends after "k=v"
    ASSERT_NE(ini.FindKey("s", "k"), nullptr);
    EXPECT_EQ(ini.FindKey("s", "k")->value, "v");
}

TEST(IniParse, MissingFileGivesAnEmptyIni) {
    IniFile ini;
    EXPECT_FALSE(ini.LoadFile("/nonexistent/vandrel/options.ini"));
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_FALSE(ini.LoadFile(nullptr));
}

// One edit of an ini: SetValue, DeleteKey when the value is null, or
// DeleteSection when the key is null too.
struct Edit {
    const char* section;
    const char* key;
    const char* value;
};

TEST(IniEdit, RenderingFollowsInsertionOrderAfterEdits) {
    struct Case {
        const char* text;
        std::vector<Edit> edits;
        const char* rendered;
    };
    const Case cases[] = {
        // Keys come back in the file's order, not their names' order.
        {"[z]\nb=2\na=1\n[y]\nk=v\n", {}, "[z]\r\nb=\"2\"\r\na=\"1\"\r\n[y]\r\nk=\"v\"\r\n"},
        // A new key goes last in its section, a new section last of all.
        {"[z]\nb=2\na=1\n[y]\nk=v\n",
         {{"y", "c", "3"}, {"x", "q", "w"}, {"z", "b", "two"}},
         "[z]\r\nb=\"two\"\r\na=\"1\"\r\n[y]\r\nk=\"v\"\r\nc=\"3\"\r\n[x]\r\nq=\"w\"\r\n"},
        // The first of two equal keys is the one written, in its place.
        {"[s]\nk=1\nm=x\nk=2\n", {{"s", "k", "3"}}, "[s]\r\nk=\"3\"\r\nm=\"x\"\r\n"},
        // A key deleted and written again goes last; a section deleted and
        // written again comes after every other.
        {"[a]\nx=1\ny=2\n[b]\nz=3\n[c]\nw=4\n",
         {{"a", "x", nullptr}, {"b", nullptr, nullptr}, {"b", "n", "5"}, {"a", "x", "6"}},
         "[a]\r\ny=\"2\"\r\nx=\"6\"\r\n[c]\r\nw=\"4\"\r\n[b]\r\nn=\"5\"\r\n"},
        // Values keep their blanks and comment marks inside the quotes.
        {"[s]\nk=\" a ; b \"\n", {{"s", "e", ""}}, "[s]\r\nk=\" a ; b \"\r\ne=\"\"\r\n"},
        // The flush command and other system commands store nothing.
        {"", {{"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"}, {"SYSTEM_COMMAND", "other", "x"}}, ""},
        {"[only]\n", {{"only", nullptr, nullptr}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniFile ini;
        ini.LoadFromText(c.text, std::strlen(c.text));
        for (const Edit& edit : c.edits) {
            if (edit.key == nullptr) {
                EXPECT_TRUE(ini.DeleteSection(edit.section));
            } else if (edit.value == nullptr) {
                EXPECT_TRUE(ini.DeleteKey(edit.section, edit.key));
            } else {
                EXPECT_TRUE(ini.SetValue(edit.section, edit.key, edit.value));
            }
        }
        EXPECT_EQ(ini.Serialise(), c.rendered);
        // What is rendered parses back to the same keys and values.
        IniFile again;
        const std::string rendered = c.rendered;
        again.LoadFromText(rendered.data(), rendered.size());
        EXPECT_EQ(again.Serialise(), c.rendered);
    }
}

TEST(IniEdit, OnlyRealChangesMakeTheIniDirtyAndNullNamesAreRefused) {
    const char text[] = "[s]\nk=v\n";
    IniFile ini;
    ini.LoadFromText(text, sizeof text - 1);
    EXPECT_FALSE(ini.Dirty());
    EXPECT_FALSE(ini.DeleteKey("s", "absent"));
    EXPECT_FALSE(ini.DeleteKey("absent", "k"));
    EXPECT_FALSE(ini.DeleteKey(nullptr, "k"));
    EXPECT_FALSE(ini.DeleteSection("absent"));
    EXPECT_FALSE(ini.DeleteSection(nullptr));
    EXPECT_FALSE(ini.Dirty());
    EXPECT_FALSE(ini.SetValue(nullptr, "k", "v"));
    EXPECT_FALSE(ini.SetValue("s", nullptr, "v"));
    EXPECT_TRUE(ini.SetValue("s", "k", nullptr));
    EXPECT_EQ(ini.FindKey("s", "k")->value, "");
    EXPECT_TRUE(ini.Dirty());
    // An ini without a file name stays changed: there is nowhere to write.
    ini.Serialise();
    EXPECT_TRUE(ini.Dirty());
    EXPECT_TRUE(ini.FileName().empty());

    IniFile named("settings.ini");
    EXPECT_EQ(named.FileName(), "settings.ini");
    named.Destroy();
    EXPECT_TRUE(named.FileName().empty());
    EXPECT_TRUE(named.Sections().empty());
    EXPECT_TRUE(IniFile::CreateEmpty()->FileName().empty());
}

}  // namespace
