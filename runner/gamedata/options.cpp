// The OPTN chunk and the "options.ini" keys: defaults, bits, the options list
// and where each value goes.
#include "runner/gamedata/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runner/core/os_info.h"
#include "runner/core/platform.h"
#include "runner/core/string_parse.h"
#include "runner/core/value_array.h"
#include "runner/data/ini.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_call.h"

GameOptions g_GameOptions;

namespace {

constexpr uint32_t kOptionsLayoutVersion = 2;

// Stand-ins for services of subsystems that do not exist yet; each later
// task replaces its call with the real one.
void WindowSetColourPending(uint32_t colour) {}

OptionsHooks g_optionsHooks;

const char* OrEmpty(const char* text) { return text ? text : ""; }

// An unsigned 32-bit number in decimal, "0x" hexadecimal or leading-0 octal;
// a number too large for 32 bits gives 0xFFFFFFFF.
uint32_t ParseColour(const char* text) {
    errno = 0;
    const unsigned long long value = std::strtoull(text, nullptr, 0);
    if (errno == ERANGE || value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return uint32_t(value);
}

// A sleep margin below 0 would make every precise sleep oversleep, so it
// becomes 0 wherever it comes from.
void SetSleepMargin(int32_t milliseconds) { Platform_SetSleepMargin(milliseconds < 0 ? 0 : milliseconds); }

void ApplyBits(uint64_t bits) {
    GameOptions& o = g_GameOptions;
    const CommandLineOptions& cl = g_CommandLineOptions;
    auto has = [bits](uint64_t bit) { return (bits & bit) != 0; };
    o.fullscreen = has(OPTION_BIT_FULLSCREEN) && !cl.inAWindow;
    o.storedBit1 = has(1ull << 1);
    o.storedBit3 = has(1ull << 3);
    o.cursorShown = has(OPTION_BIT_CURSOR_SHOWN);
    o.storedBit5 = has(1ull << 5);
    o.altEnterTogglesFullscreen = has(OPTION_BIT_ALT_ENTER);
    o.pauseWhileInactive = has(OPTION_BIT_PAUSE_INACTIVE);
    o.storedBit20 = has(1ull << 20);
    o.errorReportSwitch = has(OPTION_BIT_ERROR_REPORT);
    o.storedBit22 = has(1ull << 22);
    o.collisionEdgeRule = has(OPTION_BIT_COLLISION_EDGE);
    o.fileSandboxOff = has(OPTION_BIT_SANDBOX_OFF) && !cl.wallpaper;
    o.arrayCopyOnWrite = has(OPTION_BIT_ARRAY_COPY_ON_WRITE);
    o.strictJson = !has(OPTION_BIT_LAX_JSON);
    o.strictNumbers = !has(OPTION_BIT_LAX_NUMBERS);
    o.methodCallSelf = !has(OPTION_BIT_METHOD_SELF_OFF);
    o.audioSwitch = !has(OPTION_BIT_AUDIO_OFF);
    o.instanceChangeAllowed = has(OPTION_BIT_INSTANCE_CHANGE);
    o.primitiveOffsetsKept = has(OPTION_BIT_PRIMITIVE_OFFSETS);
    o.networkingSwitch = has(OPTION_BIT_NETWORKING);
    o.readCursorEachFrame = has(OPTION_BIT_READ_CURSOR);
    // The switches that already have a home in the core act from here.
    Array_CopyOnWrite = o.arrayCopyOnWrite;
    String_StrictNumberParsing = o.strictNumbers;
}

// The entries the runner takes itself; the last entry of each name wins.
enum RunnerOption { kSleepMargin, kDrawColour, kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision,
                    kRunnerOptionCount };
constexpr const char* kRunnerOptionNames[kRunnerOptionCount] = {"@@SleepMargin",  "@@DrawColour",
                                                                "@@VersionMajor", "@@VersionMinor",
                                                                "@@VersionBuild", "@@VersionRevision"};

int32_t RunnerOptionOf(const char* name) {
    for (int32_t k = 0; k < kRunnerOptionCount; ++k) {
        if (std::strcmp(name, kRunnerOptionNames[k]) == 0) return k;
    }
    return -1;
}

// Applies the options list: the settings the runner takes itself, then the
// version numbers, then every other entry kept in order. Only the last entry
// of a name the runner takes is parsed: a list whose entries share one long
// value would otherwise parse it once each.
void ApplyList(const std::vector<GameOptionEntry>& list) {
    GameOptions& o = g_GameOptions;
    const GameOptionEntry* last[kRunnerOptionCount] = {};
    // Only entries that are kept take a slot, so the list has no empty places.
    o.entries.clear();
    for (const GameOptionEntry& e : list) {
        const int32_t option = RunnerOptionOf(e.name);
        if (option >= 0) {
            last[option] = &e;
        } else {
            o.entries.push_back(e);
        }
    }
    if (last[kSleepMargin]) SetSleepMargin(Options_ParseInt(last[kSleepMargin]->value));
    if (last[kDrawColour]) o.drawColour = o.defaultDrawColour = ParseColour(last[kDrawColour]->value);
    int32_t* const versions[] = {&o.versionMajor, &o.versionMinor, &o.versionBuild, &o.versionRevision};
    for (int32_t k = kVersionMajor; k <= kVersionRevision; ++k) {
        if (last[k]) *versions[k - kVersionMajor] = Options_ParseInt(last[k]->value);
    }
}

// "True" is 1, "False" is 0, any other text its number (so "true" is 0).
bool OrientationValue(const char* text) {
    if (std::strcmp(text, "True") == 0) return true;
    if (std::strcmp(text, "False") == 0) return false;
    return Options_ParseInt(text) != 0;
}

}  // namespace

int32_t Options_ParseInt(const char* text) {
    if (!text) return 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

void Options_Reset() {
    GameOptions& o = g_GameOptions;
    o.fullscreen = false;
    o.entries.clear();
    o.storedBit1 = o.storedBit3 = o.storedBit5 = o.storedBit20 = o.storedBit22 = false;
    o.pauseWhileInactive = false;
    o.errorReportSwitch = false;
    o.cursorShown = true;
    o.altEnterTogglesFullscreen = true;
    o.windowColour = 0xFFFFFF;
    VM_ApplyOptionFlags(0);
}

bool Options_LoadChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    ChunkReader r(file, ChunkTag("OPTN"), chunk, size);
    int32_t marker = 0;
    if (!r.S32(0x00, &marker)) return false;
    // An older layout carries no bits and no list; nothing changes.
    if (marker >= 0) return true;
    uint32_t layout = 0;
    if (!r.U32(0x04, &layout)) return false;
    if (layout != kOptionsLayoutVersion) {
        g_pDebugConsole->Output("OPTN layout version %u is not %u; the options chunk is ignored\n", layout,
                                kOptionsLayoutVersion);
        return false;
    }
    uint64_t bits = 0;
    uint32_t colour = 0;
    uint32_t count = 0;
    if (!r.U64(0x08, &bits) || !r.U32(0x14, &colour) || !r.U32(0x3C, &count) ||
        !r.Fits(0x40, count, 8, "options list")) {
        return false;
    }
    // Every text is checked before anything changes, so a bad list leaves the
    // options as they were.
    std::vector<GameOptionEntry> list(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.Text(0x40 + 8 * i, &list[i].name) || !r.Text(0x44 + 8 * i, &list[i].value)) return false;
        list[i].name = OrEmpty(list[i].name);
        list[i].value = OrEmpty(list[i].value);
    }
    ApplyBits(bits);
    VM_ApplyOptionFlags(bits);
    g_GameOptions.windowColour = colour;
    WindowSetColourPending(colour);
    ApplyList(list);
    return true;
}

void Options_SetHooks(const OptionsHooks& hooks) { g_optionsHooks = hooks; }

const OptionsHooks& Options_Hooks() { return g_optionsHooks; }

void Options_ReadIniWindows(const IniFile* ini) {
    if (!ini) return;
    for (const IniSection& section : ini->Sections()) {
        auto files = section.keys.find("PreGraphicsInitFile");
        if (files == section.keys.end()) continue;
        auto argument = section.keys.find("PreGraphicsInitArg");
        if (g_optionsHooks.callFileFunction == nullptr) continue;
        g_optionsHooks.callFileFunction(files->second.value.c_str(), "PreGraphicsInitialisation",
                                        argument == section.keys.end() ? "" : argument->second.value.c_str());
    }
    CommandLineOptions& cl = g_CommandLineOptions;
    if (const IniKey* key = ini->FindKey("Windows", "VertexBufferMethod"); key && !cl.vertexBufferMethodGiven) {
        const int32_t method = Options_ParseInt(key->value.c_str());
        if (method >= VERTEX_BUFFER_METHOD_SINGLE && method <= VERTEX_BUFFER_METHOD_NONE) {
            cl.vertexBufferMethod = method;
        }
    }
    if (const IniKey* key = ini->FindKey("Windows", "AlternateSyncMethod"); key && !cl.manualVsyncGiven) {
        if (Options_ParseInt(key->value.c_str()) != 0) cl.manualVsync = true;
    }
    if (const IniKey* key = ini->FindKey("Windows", "SleepMargin"); key && !cl.sleepMarginGiven) {
        SetSleepMargin(Options_ParseInt(key->value.c_str()));
    }
}

void Options_ReadIniDefault(const IniFile* ini) {
    Options_ReadIniWindows(ini);
    if (!ini) return;
    static const char* const kOrientationKeys[4] = {"OrientLandscape", "OrientPortrait", "OrientLandscapeFlipped",
                                                     "OrientPortraitFlipped"};
    bool* orientation = g_GameOptions.orientation;
    for (int i = 0; i < 4; ++i) {
        if (const IniKey* key = ini->FindKey("DEFAULT", kOrientationKeys[i])) {
            orientation[i] = OrientationValue(key->value.c_str());
        }
    }
    Display_SetAllowedOrientations(orientation[ORIENT_LANDSCAPE], orientation[ORIENT_PORTRAIT],
                                   orientation[ORIENT_LANDSCAPE_FLIPPED]);
    CommandLineOptions& cl = g_CommandLineOptions;
    if (const IniKey* key = ini->FindKey("DEFAULT", "Debug")) {
        cl.debug = Options_ParseInt(key->value.c_str()) != 0;
        // As "-debug": the overlay opens with the FPS window collapsed.
        if (cl.debug) cl.debugOverlayMasks[0] = cl.debugOverlayMasks[1] = DEBUG_OVERLAY_MASK_MAIN;
    }
    if (const IniKey* key = ini->FindKey("DEFAULT", "Trace")) {
        cl.byteCodeTrace = Options_ParseInt(key->value.c_str()) != 0;
    }
}
