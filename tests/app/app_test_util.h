// Shared fixture of the start-up tests: consoles that capture their lines,
// state put back to its start values around each test, and loading a
// databuild fixture from memory the way start-up loads a file.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pads/pads_platform.h"
#include "runner/app/builtin_families.h"
#include "runner/app/game_load.h"
#include "runner/app/process_services.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/core/string_parse.h"
#include "runner/core/gc.h"
#include "runner/core/value_array.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/debug_info.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/options.h"
#include "runner/gamedata/save_area.h"
#include "runner/lib/builtins_type.h"
#include "runner/sound/audio_interface.h"
#include "runner/vm/code.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "tests/support/text_console.h"
#include "tools/databuild/databuild.h"

class AppTest : public ::testing::Test {
public:
    // Puts every piece of start-up state back to its start values.
    static void ResetState() {
        // A test that ran the game's preparation started audio.
        if (Audio_LayerState() == kAudioLayerRunning) Audio_Quit();
        // It also started the game-controller backend, which lasts for the
        // process: a later harness run would find it and read no null pads.
        PlatformPads_Install(nullptr);
        GameFile_Free();
        Code_SetDescriptor(nullptr);
        Script_Free();
        // A load makes the global object; drop it as the runner's shutdown
        // does, so that the next test's start-up makes its own.
        GC_Shutdown();
        Object_ForgetPrototypes();
        MethodCache_Forget();
        VM_ClearStaticStructMap();
        GC_CollectAll();
        GC_Reset();
        Code_Variable_Free();
        Function_FreeAll();
        CommandLine_ResetOptions();
        Platform_ResetSaveDirectory();
        // A load computes the game folder and the bundle folder from the
        // game-data path once; a later harness run must not find them.
        Platform_ResetGameFolder();
        SavePath_FreeCachedPaths();
        g_GameOptions = GameOptions{};
        Platform_SetSleepMargin(10);
        Array_CopyOnWrite = true;
        String_StrictNumberParsing = false;
    }

    // Loads bytes as start-up does after reading the file: pre-scan, then the
    // chunk walk. False when either step fails.
    static bool Load(const std::vector<uint8_t>& bytes) {
        if (!GameFile_SetMemory(bytes.data(), bytes.size())) return false;
        if (!GameFile_PreScan(GameFile_Data(), GameFile_Size())) return false;
        return LoadGameData();
    }

    static bool Load(const databuild::Description& description) { return Load(databuild::Build(description)); }

protected:
    void SetUp() override {
        savedConsoles_[0] = g_pOutputConsole;
        savedConsoles_[1] = g_pDebugConsole;
        savedConsoles_[2] = g_pStartupConsole;
        g_pOutputConsole = &output;
        g_pDebugConsole = &debug;
        g_pStartupConsole = &startup;
        Log_SetSink(CaptureLog, &raised);
        ResetState();
        // As start-up does before the pre-scan.
        Startup_InstallGameFileHooks();
    }

    void TearDown() override {
        ResetState();
        Log_SetSink(nullptr, nullptr);
        g_pOutputConsole = savedConsoles_[0];
        g_pDebugConsole = savedConsoles_[1];
        g_pStartupConsole = savedConsoles_[2];
    }

    // All lines of every console, for checks that a message was shown.
    std::string AllText() const { return output.text + debug.text + startup.text + raised; }

    TextConsole output;
    TextConsole debug;
    TextConsole startup;
    std::string raised;  // runtime errors and log lines

private:
    static void CaptureLog(LogLevel, const char* area, const char* text, void* user) {
        *static_cast<std::string*>(user) += std::string(area) + ": " + text + "\n";
    }

    tagIConsole* savedConsoles_[3] = {};
};

// Little-endian helpers for tests that edit built files.
inline uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

inline void WriteU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// File offset of the first chunk with this tag (of its tag bytes); asserts
// that there is one.
inline size_t FindChunk(const std::vector<uint8_t>& bytes, const char* tag) {
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + ReadU32(bytes, at + 4)) {
        if (std::string(reinterpret_cast<const char*>(&bytes[at]), 4) == tag) return at;
    }
    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

// Sets or clears environment variables for one test and puts them back.
class EnvironmentGuard {
public:
    void Set(const char* name, const char* value) {
        const char* old = getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
