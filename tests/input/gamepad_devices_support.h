// A fixture for the gamepad device layers and built-ins: the null
// game-controller backend installed, the window in front (a test may put it
// behind), the pads' events recorded as "type slot", the consoles captured,
// the pad table and the mapping database emptied before and after.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pads/null/null_pads.h"
#include "platform/pads/pads_platform.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/input/gamepad.h"
#include "runner/input/gamepad_devices.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/input/input_hooks.h"
#include "runner/object/object_services.h"
#include "tests/support/text_console.h"

namespace gamepad_devices_support {

class NullPadsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<NullPadsBackend>();
        pads = backend.get();
        PlatformPads_Install(std::move(backend));
        savedHooks_ = IO_GetHooks();
        InputHooks hooks = savedHooks_;
        hooks.windowInFront = [] { return Front(); };
        IO_SetHooks(hooks);
        saved_ = Object_Services();
        ObjectServices services = saved_;
        services.postAsyncEvent = Record;
        Object_SetServices(&services);
        savedOutput_ = g_pOutputConsole;
        savedDebug_ = g_pDebugConsole;
        g_pOutputConsole = &output;
        g_pDebugConsole = &debug;
        Front() = true;
        Events().clear();
        GamepadMapping_Clear();
    }
    void TearDown() override {
        Gamepad_Shutdown();
        GamepadMapping_Clear();
        g_CommandLineOptions.noDirectInput = false;
        PlatformPads_Install(nullptr);
        IO_SetHooks(savedHooks_);
        Object_SetServices(&saved_);
        g_pOutputConsole = savedOutput_;
        g_pDebugConsole = savedDebug_;
    }
    // Window creation and the game's preparation.
    static void Start() {
        DInput_CreatePadPool();
        XInput_Load();
    }
    // Whether the game window is in front.
    static bool& Front() {
        static bool front = true;
        return front;
    }
    // The events posted, as "gamepad discovered 4".
    static std::vector<std::string>& Events() {
        static std::vector<std::string> events;
        return events;
    }

    NullPadsBackend* pads = nullptr;
    TextConsole output;
    TextConsole debug;

private:
    static std::string MapEntry(CDS_Map* map, const char* key, bool text) {
        RValue k{};
        Value_SetString(&k, key);
        const DsMapPair* pair = map->Find(&k);
        RValue_Free(&k);
        if (pair == nullptr) return "?";
        return text ? std::string(pair->value.str && pair->value.str->text ? pair->value.str->text : "")
                    : std::to_string(int(pair->value.real));
    }
    static void Record(int32_t map, int32_t) {
        CDS_Map* found = DsMap_FromIndex(map);
        Events().push_back(found == nullptr ? "<no map>"
                                            : MapEntry(found, "event_type", true) + " " + MapEntry(found, "pad_index", false));
        DestroyDsMap(map, true);
    }

    InputHooks savedHooks_{};
    ObjectServices saved_{};
    tagIConsole* savedOutput_ = nullptr;
    tagIConsole* savedDebug_ = nullptr;
};

}  // namespace gamepad_devices_support
