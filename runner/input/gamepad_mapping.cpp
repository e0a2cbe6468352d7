// The gamepad mapping database: parsing and writing mapping strings, the
// database list with its sources, look-ups and the standard-input reads.
#include "runner/input/gamepad_mapping.h"

#include <algorithm>
#include <climits>

#include "runner/core/load_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/os_info.h"
#include "runner/core/platform.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/vm/console.h"

namespace {

// Turns mapping strings into entries of a linked list, and answers look-ups and input reads from
// them. A string from the table, a file or the environment goes through GamepadMapping_Parse,
// which cuts it into GUID, name and key:value fields and stores one binding for each input it
// knows. PutAtHead links the entry in front, so for the same GUID and platform a later source wins
// over an earlier one. A read takes one entry and a device's raw arrays, turns each binding
// involved into a share, normally 0..1, and scales that to the input's range. The list head and
// its counter are shared state and change together.
const char* const kInputNames[GAMEPAD_INPUT_COUNT] = {
    "a",        "b",       "x",        "y",        "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",    "start",   "leftstick", "rightstick", "dpup",      "dpdown",        "dpleft",      "dpright",
    "leftx",    "+leftx",  "-leftx",   "lefty",    "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx",  "righty",  "+righty",  "-righty",  "back",         "misc1",         "misc2",       "misc3",
    "misc4",    "paddle1", "paddle2",  "paddle3",  "paddle4",      "touchpad",      "misc5",       "misc6",
};

// Each platform by its name in the "platform" field; writing uses the
// spelling of the second column.
struct PlatformName {
    const char* parsed;
    const char* written;
    int32_t platform;
};
// The two spellings differ at most in case, and parsing ignores case, so a written name reads back
// as the same platform.
const PlatformName kPlatforms[] = {
    {"windows", "Windows", GAMEPAD_PLATFORM_WINDOWS},
    {"mac os x", "Mac OS X", GAMEPAD_PLATFORM_MAC},
    {"linux", "linux", GAMEPAD_PLATFORM_LINUX},
    {"android", "android", GAMEPAD_PLATFORM_ANDROID},
};

// Newest first; entries are only ever added.
std::unique_ptr<GamepadMapping> g_database;
// Kept beside the list so that counting needs no walk; whatever changes the list must change this
// too.
int32_t g_databaseCount = 0;

// What one entry of a text is charged against the text's budget.
uint64_t EntryCost(const GamepadMapping& entry) {
    return sizeof(GamepadMapping) + entry.guid.size() + entry.name.size();
}
// Entries a text may add are held to this many units per byte of text, with
// this allowance on top: a real row costs well under the units its length
// gives it, while a text of tiny lines cannot make a thousand times its size.
constexpr uint64_t kBudgetPerByte = 16;
constexpr uint64_t kBudgetAllowance = 64 * 1024;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds ASCII letters only, so the result does not depend on the locale.
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

int32_t InputByName(std::string_view key) {
    for (int32_t i = 0; i < GAMEPAD_INPUT_COUNT; ++i) {
        // The position in the table is the input's number and the index into an entry's bindings,
        // so the table's order must match the GAMEPAD_INPUT constants.
        if (EqualsIgnoringCase(key, kInputNames[i])) return i;
    }
    return -1;
}

int32_t PlatformByName(std::string_view value) {
    for (const PlatformName& p : kPlatforms) {
        if (EqualsIgnoringCase(value, p.parsed)) return p.platform;
    }
    // An unknown name counts as Windows. An entry with no platform field never comes here and
    // keeps the platform its constructor set.
    return GAMEPAD_PLATFORM_WINDOWS;
}

const char* PlatformWrittenName(int32_t platform) {
    for (const PlatformName& p : kPlatforms) {
        if (p.platform == platform) return p.written;
    }
    return "Windows";
}

// The leading decimal number of the text as C's atoi reads it (blanks, a
// sign, digits), held to the int32 range instead of overflowing.
int32_t ReadNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Held one above INT32_MAX so that -2147483648 can still be reached. "99999999999" stops
        // at 2147483648 and the clamp below makes it 2147483647; the 64-bit value itself never
        // overflows, however many digits follow.
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void LogBadValue(std::string_view value) {
    // The view need not end in a terminator, so its length goes along as the precision.
    g_pOutputConsole->Output("Unable to parse gamepad mapping value - %.*s", int(value.size()), value.data());
}

// Writes one binding from its value: an optional sign, the kind letter, the
// raw index and for hats the direction bits after a point ("-a1", "b3",
// "h0.4"). Reads stay inside the value: a value too short for its letter's
// form is refused as an unknown letter is, its sign already written.
void ParseBinding(GamepadBinding* binding, std::string_view value) {
    size_t at = 0;
    int32_t flags = 0;
    // Needs a value that is not empty, which ParseField sees to. "-a4" sets the negative flag and
    // leaves 'a' as the letter and "4" as the rest.
    if (value[0] == '-') {
        flags = GAMEPAD_BIND_NEGATIVE;
        at = 1;
    } else if (value[0] == '+') {
        flags = GAMEPAD_BIND_POSITIVE;
        at = 1;
    }
    // Assigned, not added, so marks from an earlier field for the same input do not linger.
    binding->flags = flags;
    // A sign alone has no letter to read.
    if (at >= value.size()) {
        LogBadValue(value);
        return;
    }
    const char letter = value[at];
    const std::string_view rest = value.substr(at + 1);
    switch (letter) {
        case 'a':
            if (rest.empty()) break;
            binding->kind = GAMEPAD_BIND_AXIS;
            // The number ends at the first character that is no digit, so "a2~" gives axis 2 and
            // the mark is tested separately.
            binding->index = ReadNumber(rest);
            // The inversion mark follows a one-digit axis number.
            if (rest.size() >= 2 && rest[1] == '~') binding->flags |= GAMEPAD_BIND_INVERTED;
            return;
        case 'b':
            binding->kind = GAMEPAD_BIND_BUTTON;
            // A bare "b" is accepted, unlike a bare "a": ReadNumber finds no digits and answers 0,
            // so it means button 0.
            binding->index = ReadNumber(rest);
            return;
        case 'h':
            // h, the hat's one digit, a point, the direction bits.
            if (rest.size() < 3) break;
            binding->kind = GAMEPAD_BIND_HAT;
            binding->index = ReadNumber(rest);
            // In "h0.4" the rest is "0.4": the hat number stops at the point, and the mask is read
            // from position 2, giving 4.
            binding->hatMask = ReadNumber(rest.substr(2));
            return;
        default:
            break;
    }
    LogBadValue(value);
}

void ParseField(GamepadMapping* entry, std::string_view key, std::string_view value) {
    // Handled before the input names because it fills the entry itself, and before the empty test,
    // so an empty platform counts as Windows.
    if (EqualsIgnoringCase(key, "platform")) {
        entry->platform = PlatformByName(value);
        return;
    }
    // ParseBinding reads the first character without asking.
    if (value.empty()) return;
    const int32_t input = InputByName(key);
    // Keys that name no input are skipped silently; the rest of the line still counts.
    if (input >= 0) ParseBinding(&entry->bindings[input], value);
}

void PutAtHead(std::unique_ptr<GamepadMapping> entry) {
    entry->ownedByDatabase = true;
    // The old list has to move into the new entry first. Assigning the head before that would
    // destroy every entry already there.
    entry->next = std::move(g_database);
    g_database = std::move(entry);
    ++g_databaseCount;
}

void LogBadLine(std::string_view line) {
    g_pDebugConsole->Output("Unable to parse mapping string - %.*s\n", int(line.size()), line.data());
}

bool IsNegativeHalf(int32_t input) {
    return input == GAMEPAD_INPUT_LEFTX_NEGATIVE || input == GAMEPAD_INPUT_LEFTY_NEGATIVE ||
           input == GAMEPAD_INPUT_RIGHTX_NEGATIVE || input == GAMEPAD_INPUT_RIGHTY_NEGATIVE;
}
bool IsFullStick(int32_t input) {
    return input == GAMEPAD_INPUT_LEFTX || input == GAMEPAD_INPUT_LEFTY || input == GAMEPAD_INPUT_RIGHTX ||
           input == GAMEPAD_INPUT_RIGHTY;
}

// One binding's share of a standard input; false when it adds nothing.
bool BindingShare(const GamepadBinding& b, int32_t input, const float* axes, int32_t axisCount, const float* buttons,
                  int32_t buttonCount, const int32_t* hats, int32_t hatCount, float* x) {
    // The caller places x between the ends of the input's range, and a negative half runs from -1
    // to 0. Its rest is therefore x = 1, which is why each kind below mirrors its value for these
    // inputs.
    const bool negativeHalf = IsNegativeHalf(input);
    switch (b.kind) {
        case GAMEPAD_BIND_NONE:
            return false;
        case GAMEPAD_BIND_AXIS: {
            // The index comes from the mapping text and may be any number, so it is checked
            // against what the device really has.
            if (axes == nullptr || b.index < 0 || b.index >= axisCount) return false;
            float g = axes[b.index];
            // Inverted before the range test, so a sign flag picks its half of the already flipped
            // axis.
            if (b.flags & GAMEPAD_BIND_INVERTED) g = -g;
            // A signed binding ignores movement to the other side. NaN fails whichever comparison
            // applies and adds nothing.
            const bool inRange = (b.flags & GAMEPAD_BIND_POSITIVE)   ? g >= 0.0f
                                 : (b.flags & GAMEPAD_BIND_NEGATIVE) ? g <= 0.0f
                                                                     : g >= -1.0f && g <= 1.0f;
            if (!inRange) return false;
            // With "-a0" bound to "-leftx" and the axis at -0.25, m is 0.25 and x is 0.75, which
            // the caller turns into -0.25. Without a sign the full travel is used: -1, 0 and 1
            // give 0, 0.5 and 1.
            if (b.flags & (GAMEPAD_BIND_POSITIVE | GAMEPAD_BIND_NEGATIVE)) {
                // Half an axis spans the whole input from its rest: a
                // trigger on "-a4" reads 0 at rest and 1 pressed.
                const float m = (b.flags & GAMEPAD_BIND_POSITIVE) ? g : -g;
                *x = negativeHalf ? 1.0f - m : m;
            } else {
                *x = (g + 1.0f) * 0.5f;
            }
            return true;
        }
        case GAMEPAD_BIND_BUTTON:
            // On a negative half a released button gives x = 1, which scales to 0, and a pressed
            // one x = 0, which scales to -1.
            if (buttons == nullptr || b.index < 0 || b.index >= buttonCount) return false;
            *x = negativeHalf ? 1.0f - buttons[b.index] : buttons[b.index];
            return true;
        case GAMEPAD_BIND_HAT: {
            if (hats == nullptr || b.index < 0 || b.index >= hatCount) return false;
            // One shared bit is enough, so a hat held up and right (3) satisfies a mask of 1 as
            // well as a mask of 2.
            const bool set = (hats[b.index] & b.hatMask) != 0;
            *x = (set != negativeHalf) ? 1.0f : 0.0f;
            return true;
        }
        default:
            g_pDebugConsole->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", b.kind);
            return false;
    }
}

void Mark(const GamepadMapping* entry, int32_t kind, uint8_t* flags, int32_t size) {
    if (flags == nullptr || size <= 0) return;
    // Cleared before the entry is looked at, so without a mapping the caller gets all zeros and
    // not old marks.
    std::fill(flags, flags + size, uint8_t(0));
    if (entry == nullptr) return;
    for (const GamepadBinding& b : entry->bindings) {
        if (b.kind == kind && b.index >= 0 && b.index < size) flags[b.index] = 1;
    }
}

}  // namespace

const char* GamepadInput_Name(int32_t input) {
    return input >= 0 && input < GAMEPAD_INPUT_COUNT ? kInputNames[input] : nullptr;
}

// The platform starts as the running system's, so an entry that names none can still be found by
// GamepadMapping_Find here.
GamepadMapping::GamepadMapping(std::string_view guidText, std::string_view nameText)
    : guid(guidText), name(nameText), platform(OS_GetType()) {}

GamepadMapping::~GamepadMapping() {
    // Unlinked one by one: a long list must not destroy itself recursively.
    std::unique_ptr<GamepadMapping> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

// Writes the form GamepadMapping_Parse reads, with the sign ahead of the letter. The comma after
// the last field does no harm when read back: the empty field behind it has no colon and ends the
// bindings.
std::string GamepadMapping::ToString() const {
    std::string out = guid + "," + name + ",platform:" + PlatformWrittenName(platform) + ",";
    for (int32_t i = 0; i < GAMEPAD_INPUT_COUNT; ++i) {
        const GamepadBinding& b = bindings[i];
        const char letter = b.kind == GAMEPAD_BIND_AXIS     ? 'a'
                            : b.kind == GAMEPAD_BIND_BUTTON ? 'b'
                            : b.kind == GAMEPAD_BIND_HAT    ? 'h'
                                                            : 0;
        if (letter == 0) continue;
        out += kInputNames[i];
        out += ':';
        if (b.flags & GAMEPAD_BIND_POSITIVE) out += '+';
        else if (b.flags & GAMEPAD_BIND_NEGATIVE) out += '-';
        out += letter;
        out += std::to_string(b.index);
        if (b.kind == GAMEPAD_BIND_HAT) out += "." + std::to_string(b.hatMask);
        if ((b.flags & GAMEPAD_BIND_INVERTED) && !(b.flags & (GAMEPAD_BIND_POSITIVE | GAMEPAD_BIND_NEGATIVE))) out += '~';
        out += ',';
    }
    return out;
}

// Needs two commas, else answers null. "abc,Pad,a:b0," gives GUID "abc", name "Pad" and button 0
// for input "a". A bad binding or an unknown key does not reject the entry.
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(std::string_view text) {
    const size_t guidEnd = text.find(',');
    if (guidEnd == std::string_view::npos) return nullptr;
    const size_t nameEnd = text.find(',', guidEnd + 1);
    if (nameEnd == std::string_view::npos) return nullptr;
    auto entry = std::make_unique<GamepadMapping>(text.substr(0, guidEnd),
                                                  text.substr(guidEnd + 1, nameEnd - guidEnd - 1));
    std::string_view rest = text.substr(nameEnd + 1);
    for (;;) {
        const size_t end = rest.find(',');
        // For the last field end is npos, and substr then takes everything that is left.
        const std::string_view field = rest.substr(0, end);
        const size_t colon = field.find(':');
        // A field without ':' ends the bindings; the entry is kept.
        if (colon == std::string_view::npos) break;
        ParseField(entry.get(), field.substr(0, colon), field.substr(colon + 1));
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    return entry;
}

int32_t GamepadMapping_AddFromText(const char* text, size_t length) {
    if (text == nullptr) return 0;
    const std::string_view all(text, length);
    // A text of 1000 bytes may add entries worth 16 * 1000 + 65536 = 81536 units.
    LoadBudget budget(kBudgetPerByte * uint64_t(length) + kBudgetAllowance);
    int32_t added = 0;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(at, end - at);
        // Skips a whole run of line ends, so "\r\n" and blank lines yield no empty lines; only a
        // text that starts with a line end does. At the end of the text the search finds nothing,
        // and the next line stops the loop.
        at = all.find_first_not_of("\r\n", end);
        if (at == std::string_view::npos) at = all.size();
        if (line.empty() || line[0] == '#') continue;
        std::unique_ptr<GamepadMapping> entry = GamepadMapping_Parse(line);
        if (!entry) {
            LogBadLine(line);
            continue;
        }
        // Charged before the entry is linked. When the budget runs out, the entries already added
        // stay and are counted in the result.
        if (!budget.Take(EntryCost(*entry))) {
            g_pDebugConsole->Output("Gamepad mappings: more entries than the text's size allows; the rest is ignored\n");
            break;
        }
        PutAtHead(std::move(entry));
        ++added;
    }
    return added;
}

int32_t GamepadMapping_AddFromTable(const char* const* table) {
    int32_t added = 0;
    // The table ends with a null pointer; a null table adds nothing. No budget applies here,
    // unlike in GamepadMapping_AddFromText.
    for (; table != nullptr && *table != nullptr; ++table) {
        std::unique_ptr<GamepadMapping> entry = GamepadMapping_Parse(*table);
        if (!entry) {
            LogBadLine(*table);
            continue;
        }
        PutAtHead(std::move(entry));
        ++added;
    }
    return added;
}

int32_t GamepadMapping_AddFromFile(const char* name) {
    uint32_t size = 0;
    uint8_t* block = nullptr;
    // A file in the save area hides the bundled one of the same name. The choice rests on
    // existence alone: if the save file then fails to read, the bundled one is not tried.
    if (LoadSave_SaveFileExists(name)) {
        block = LoadSave_ReadSaveFile(name, &size);
    } else if (LoadSave_FileExists(name)) {
        block = LoadSave_ReadBundleFile(name, &size);
    }
    if (block == nullptr) return 0;
    const int32_t added = GamepadMapping_AddFromText(reinterpret_cast<const char*>(block), size);
    // The block can go at once because each entry keeps its own copies of GUID and name.
    MemoryManager_Free(block);
    return added;
}

const GamepadMapping* GamepadMapping_First() { return g_database.get(); }

void GamepadMapping_AddEntry(std::unique_ptr<GamepadMapping> entry) {
    if (entry) PutAtHead(std::move(entry));
}

std::string GamepadMapping_GuidText(const uint8_t guid[16]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int32_t i = 0; i < 16; ++i) {
        // The high half of the byte comes first: 0x3c becomes "3c". Bytes keep the order they are
        // given in.
        text[2 * i] = kDigits[guid[i] >> 4];
        text[2 * i + 1] = kDigits[guid[i] & 15];
    }
    return text;
}

const GamepadMapping* GamepadMapping_Find(std::string_view guidText) {
    const int32_t platform = OS_GetType();
    for (const GamepadMapping* entry = g_database.get(); entry != nullptr; entry = entry->next.get()) {
        // The walk starts at the newest entry, so the last one added for a GUID wins. An entry for
        // another platform is passed over even when its GUID matches.
        if (entry->platform == platform && EqualsIgnoringCase(entry->guid, guidText)) return entry;
    }
    return nullptr;
}

const GamepadMapping* GamepadMapping_Find(const uint8_t guid[16]) {
    return GamepadMapping_Find(GamepadMapping_GuidText(guid));
}

int32_t GamepadMapping_Count() { return g_databaseCount; }

void GamepadMapping_Clear() {
    // Destroys the entries, so pointers from GamepadMapping_Find or GamepadMapping_First must not
    // be used afterwards.
    g_database.reset();
    g_databaseCount = 0;
}

void GamepadMapping_MarkAxes(const GamepadMapping* entry, uint8_t* flags, int32_t size) {
    Mark(entry, GAMEPAD_BIND_AXIS, flags, size);
}

void GamepadMapping_MarkButtons(const GamepadMapping* entry, uint8_t* flags, int32_t size) {
    Mark(entry, GAMEPAD_BIND_BUTTON, flags, size);
}

float getMappedPadValueForMappingInput(const GamepadMapping* entry, int32_t input, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount) {
    if (entry == nullptr || input < 0 || input >= GAMEPAD_INPUT_COUNT) return 0.0f;
    // A full stick sums its two halves and its own binding; anything else
    // reads its own binding alone.
    int32_t contributing[3] = {input, -1, -1};
    float lowest = 0.0f;
    if (IsFullStick(input)) {
        // Relies on the numbering: each full stick is directly followed by its positive and then
        // its negative half, as in "leftx", "+leftx", "-leftx".
        contributing[0] = input + 1;
        contributing[1] = input + 2;
        contributing[2] = input;
        lowest = -1.0f;
    }
    float sum = 0.0f;
    for (int32_t which : contributing) {
        if (which < 0) continue;
        // A full stick covers -1..1, a negative half -1..0, and the rest 0..1.
        const float lo = IsFullStick(which) || IsNegativeHalf(which) ? -1.0f : 0.0f;
        const float hi = IsNegativeHalf(which) ? 0.0f : 1.0f;
        float x = 0.0f;
        if (BindingShare(entry->bindings[which], which, axes, axisCount, buttons, buttonCount, hats, hatCount, &x)) {
            // For a full axis at 0.5 bound to "leftx", x is 0.75 and the share is -1 + 2 * 0.75 =
            // 0.5, the axis value again.
            sum += lo + (hi - lo) * x;
        }
    }
    // Bindings may overlap: 0.8 from a half and 0.8 from the full stick make 1.6, held to 1. Two
    // buttons on opposite halves, both pressed, cancel to 0.
    return std::clamp(sum, lowest, 1.0f);
}

void GamepadMapping_LoadAtStartUp() {
    // The order sets the precedence: each source goes in front of the one before, so the file
    // overrides the table and the environment overrides both.
    GamepadMapping_AddFromTable(g_GamepadMappingTable);
    GamepadMapping_AddFromFile("gamecontrollerdb.txt");
    if (char* value = Platform_GetEnvUtf8("SDL_GAMECONTROLLERCONFIG")) {
        // The variable is parsed as a single mapping, not split into lines as a file is.
        std::unique_ptr<GamepadMapping> entry = GamepadMapping_Parse(value);
        if (entry) PutAtHead(std::move(entry));
        else LogBadLine(value);
        // Freed whether or not the value parsed, and only after LogBadLine has printed it.
        MemoryManager_Free(value);
    }
}
