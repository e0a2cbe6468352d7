// The ini reader's parsing rules: comments, quoting, where keys and values
// end, which duplicate wins, and what is dropped.
#include "runner/data/ini.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace
