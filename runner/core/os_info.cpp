// The machine facts of os_info.h on this system: the locale from the
// environment, the interfaces from getifaddrs and the machine id from
// /etc/machine-id.
#include "runner/core/os_info.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Answers questions about the machine with fixed values or by asking the system. Both locale
// getters go through UserLocale, which hands the environment variables to OS_ParseLocale in turn
// and stops at the first that parses, so language and region come as a pair from one variable.
// This constant is the size of each code buffer, terminator included.
constexpr size_t kCodeBytes = 16;
constexpr const char* kNoMachineId = "NOT SUPPORTED";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies the run [from, to) cut to 15 characters.
void CopyCode(char* out, const char* from, const char* to) {
    size_t length = static_cast<size_t>(to - from);
    // Leaves room for the terminator: a run of 20 letters is cut to 15, and the zero goes to
    // out[15].
    if (length > kCodeBytes - 1) length = kCodeBytes - 1;
    std::memcpy(out, from, length);
    out[length] = '\0';
}

// The locale the environment names, as POSIX ranks the variables, in
// language and region; "en" and "US" when none names one.
void UserLocale(char* language, char* region) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but does not parse, such as LC_ALL=C, does not end the search.
        if (value && OS_ParseLocale(value, language, region)) return;
    }
    std::strcpy(language, "en");
    std::strcpy(region, "US");
}

}  // namespace

int OS_GetType() { return 0; }
int OS_GetDeviceKind() { return -1; }
double OS_GetVersion() { return 10.0 * 65536.0; }

// For "pt_BR.UTF-8", p stops at the underscore and q at the dot, giving "pt" and "BR". Regions may
// have digits, as in "es_419". Nothing is copied until the whole form has been checked.
bool OS_ParseLocale(const char* text, char* language, char* region) {
    if (!text) return false;
    const char* p = text;
    while (IsLetter(*p)) ++p;
    if (p == text || *p != '_') return false;
    const char* regionStart = p + 1;
    const char* q = regionStart;
    while (IsLetter(*q) || IsDigit(*q)) ++q;
    if (q == regionStart || (*q != '\0' && *q != '.' && *q != '@')) return false;
    CopyCode(language, text, p);
    CopyCode(region, regionStart, q);
    return true;
}

const char* OS_GetLanguageCode() {
    static char language[kCodeBytes];
    char region[kCodeBytes];
    UserLocale(language, region);
    return language;
}

const char* OS_GetRegionCode() {
    static char region[kCodeBytes];
    char language[kCodeBytes];
    UserLocale(language, region);
    return region;
}

bool OS_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        connected = (flags & IFF_LOOPBACK) == 0 && (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0;
    }
    freeifaddrs(list);
    return connected;
}

void OS_GetMachineId(char* text, size_t size) {
    // Written first, so that the early return below already leaves an answer.
    std::snprintf(text, size, "%s", kNoMachineId);
    FILE* file = std::fopen("/etc/machine-id", "r");
    if (!file) return;
    // fgets takes its size as an int, so larger sizes are capped.
    const int limit = static_cast<int>(size < 0x7FFFFFFF ? size : 0x7FFFFFFF);
    if (std::fgets(text, limit, file) != nullptr) {
        text[std::strcspn(text, "\r\n")] = '\0';
    } else {
        text[0] = '\0';
    }
    std::fclose(file);
    // An empty file, a failed read and a blank first line all end here with empty text and get the
    // fallback again.
    if (text[0] == '\0') std::snprintf(text, size, "%s", kNoMachineId);
}

int Display_GetOrientation() { return 0; }

void Display_SetAllowedOrientations(bool, bool, bool) {}
