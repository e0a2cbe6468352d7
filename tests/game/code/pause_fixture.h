// Shared by the pause menu's tests: the game's data with every room holding
// only the pause menu, the music controller and the in-game interface (the
// boot room first, a sizeable 1920 by 1080 window), the real start-up on the
// null device with a save area of the run's own, the GUI at 1920 by 1080,
// Escape and the mouse injected through the null window, and the record of
// the main menu's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/code/main_menu_fixture.h"

namespace pause_fixture {

VNL_FUNC(display_set_gui_size);
VNL_FUNC(application_surface_enable);
VNL_FUNC(window_get_width);

using main_menu_fixture::kInputLag;

// Rooms by their index: boot, the third biome, the hub, then the rest.
inline const std::vector<uint32_t> kOrder = {3, 2, 5, 0, 1, 4, 6, 7, 8, 9};

inline const std::vector<uint8_t>& Bytes() {
    static std::vector<uint8_t> made;
    if (!made.empty()) return made;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = kOrder;
    d.header->windowWidth = 1920;
    d.header->windowHeight = 1080;
    d.header->optionWord |= 0x40;  // sizeable
    game_code_fixture::KeepInstances(d, [](size_t, int32_t object) {
        return object == game::obj_pause || object == game::obj_music_controller || object == game::obj_ui;
    });
    return made = databuild::Build(d);
}

class PauseRun : public main_menu_fixture::MenuRun {
protected:
    // Starts in the boot room with the window and GUI at 1920 by 1080 and
    // the application surface off, as the camera has it in the play rooms;
    // the record starts empty.
    bool StartPause() {
        HarnessOptions options;
        options.gameData = Bytes();
        options.nullGraphics = true;
        if (!harness_.Start(options)) return false;
        saveArea_ = Platform_GetSaveDirectory();
        if (!saveArea_.empty() && saveArea_.back() != '/') saveArea_ += '/';
        Inject(WindowEventKind::Resized, 1920, 1080);
        Inject(WindowEventKind::FocusGained);
        if (harness_.StepFrames(2) != 2) return false;
        Call(vnl_fn_display_set_gui_size, {1920, 1080});
        Call(vnl_fn_application_surface_enable, {false});
        if (harness_.StepFrames(1) != 1) return false;
        main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
        main_menu_fixture::Recorded().clear();
        return true;
    }
    // Changes room between frames and runs the frame that starts it.
    void GoTo(int32_t room) {
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        Step();
        ASSERT_EQ(Room(), room);
    }
    // Escape pressed, seen by the Step of the frame this ends on, then let go.
    void Escape() {
        WindowEvent event;
        event.kind = WindowEventKind::KeyDown;
        event.vk = 27;
        harness_.Window()->Inject(event);
        Step(kInputLag);
        event.kind = WindowEventKind::KeyUp;
        harness_.Window()->Inject(event);
    }
    bool Paused() { return Global("pause").Bool(); }
    vnl::Value Pause() { return First(game::obj_pause); }
    vnl::Value PauseVar(const char* name) {
        return Call(main_menu_fixture::vnl_fn_variable_instance_get, {Pause(), name});
    }
    void SetPauseVar(const char* name, const vnl::Value& value) {
        Call(main_menu_fixture::vnl_fn_variable_instance_set, {Pause(), name, value});
    }
    bool Active(int32_t object) {
        return Call(vnl_fn_instance_exists, {game::AssetRef(game::AssetType::Object, object)}).Bool();
    }
    // The centre of pause button i.
    static double ButtonY(int32_t i) { return 450 + 90 * i; }
};

}  // namespace pause_fixture
