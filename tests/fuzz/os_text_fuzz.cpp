// Fuzz target for the two readers of outside text on the OS side: the
// locale of the environment (LANG and kin) and the slash clean-up of urls
// the game opens. The input, cut at its first NUL, is parsed as a locale
// and cleaned as a url; the sanitizers catch reads and writes outside the
// exact-size copies, and broken invariants trap.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/app/os_services.h"
#include "runner/core/os_info.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A parsed locale is a run of letters and a region, each 1 to 15
// characters; the language is where the text starts.
void ParseLocale(const char* text) {
    char language[16];
    char region[16];
    std::memset(language, 0x55, sizeof language);
    std::memset(region, 0x55, sizeof region);
    if (!OS_ParseLocale(text, language, region)) return;
    const size_t languageLength = std::strlen(language);
    const size_t regionLength = std::strlen(region);
    Check(languageLength >= 1 && languageLength <= 15);
    Check(regionLength >= 1 && regionLength <= 15);
    Check(std::strncmp(text, language, languageLength) == 0);
    for (size_t i = 0; i < languageLength; ++i) Check(IsLetter(language[i]));
}

// The cleaned url is no longer, holds no backslash, and keeps a doubled
// slash only right after a colon.
void CleanUrl(const char* text, size_t length) {
    std::vector<char> url(text, text + length + 1);
    OpenURL_CleanSlashes(url.data());
    const size_t cleaned = std::strlen(url.data());
    Check(cleaned <= length);
    for (size_t i = 0; i < cleaned; ++i) {
        Check(url[i] != '\\');
        if (url[i] == '/' && url[i + 1] == '/') Check(i > 0 && url[i - 1] == ':');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const size_t length = std::strlen(text.data());
    // An exact-size copy, so a read past the terminator is caught.
    std::vector<char> exact(text.data(), text.data() + length + 1);
    ParseLocale(exact.data());
    CleanUrl(exact.data(), length);
    return 0;
}
