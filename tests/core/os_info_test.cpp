// The locale texts the environment may hold and what they name; the machine
// id read from the system.
#include "runner/core/os_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A text is accepted only with both a language and a region. The region may be followed by a "."
// or "@" part, which is dropped, while "en_US-x" is refused.
TEST(OsInfo, LocaleTextsGiveTheirLanguageAndRegion) {
    const struct {
        const char* text;
        const char* language;  // null: names none
        const char* region;
    } cases[] = {
        {"ru_RU.UTF-8", "ru", "RU"},
        {"en_US", "en", "US"},
        {"pt_BR@euro", "pt", "BR"},
        {"es_419.UTF-8", "es", "419"},
        {"fil_PH", "fil", "PH"},
        {"abcdefghijklmnopqrst_UVWXYZABCDEFGHIJ", "abcdefghijklmno", "UVWXYZABCDEFGHI"},  // 15 each
        {"C", nullptr, nullptr},
        {"C.UTF-8", nullptr, nullptr},
        {"POSIX", nullptr, nullptr},
        {"de", nullptr, nullptr},
        {"_US", nullptr, nullptr},
        {"en_", nullptr, nullptr},
        {"en_US-x", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The buffers hold a known word beforehand, so a refused text can be shown to leave both
        // untouched. Their 16 bytes take 15 characters and a NUL, which is why the 20 letter
        // language is cut to 15.
        char language[16] = "unchanged";
        char region[16] = "unchanged";
        const bool named = OS_ParseLocale(c.text, language, region);
        EXPECT_EQ(named, c.language != nullptr) << c.text;
        EXPECT_STREQ(language, c.language ? c.language : "unchanged") << c.text;
        EXPECT_STREQ(region, c.region ? c.region : "unchanged") << c.text;
    }
    char language[16];
    char region[16];
    EXPECT_FALSE(OS_ParseLocale(nullptr, language, region));
}

TEST(OsInfo, TheMachineIdIsOneLineOrNotSupported) {
    char id[2048];
    OS_GetMachineId(id, sizeof id);
    ASSERT_GT(std::strlen(id), 0u);
    EXPECT_EQ(std::strchr(id, '\n'), nullptr);
    // Sixteen bytes hold 15 characters and the NUL. When the full id is shorter, substr returns
    // all of it and the comparison still holds.
    char small[16];
    OS_GetMachineId(small, sizeof small);
    EXPECT_EQ(std::string(id).substr(0, 15), small) << "cut to the buffer";
    EXPECT_EQ(OS_GetType(), 0);
    EXPECT_EQ(OS_GetVersion(), 655360);
}

}  // namespace
