// Shared by the tests of the in-game interface and the music controller: the
// game's data with every room holding only its interface and music
// instances (obj_ui in the play rooms, the music controller in the boot
// room, where runs start), a 1920 by 1080 sizeable window, the real
// start-up on it with the game's own code (no service faked) and reads and
// writes of instance variables and globals as the game's code makes them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_code.h"
#include "game/view/camera.h"
#include "platform/gfx/null/null_gfx.h"
#include "platform/window/null/null_window.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/input/input_messages.h"
#include "runner/input/virtual_keys.h"
#include "tests/game/code/game_code_fixture.h"

namespace ui_fixture {

VNL_FUNC(display_set_gui_size);
VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(window_get_width);
VNL_FUNC(application_surface_enable);

// Rooms by their index: the run starts in the boot room.
inline const std::vector<uint32_t> kOrder = {3, 2, 5, 0, 1, 4, 6, 7, 8, 9};

// The game's data keeping, in every room, only the instances of obj_ui and
// obj_music_controller, without creation codes; with `withoutSprites`, the
// sprites named are left out of the data (absent: sprite_exists is false).
inline const std::vector<uint8_t>& MakeBytes(const std::set<int32_t>& withoutSprites) {
    static std::map<std::set<int32_t>, std::vector<uint8_t>> made;
    const auto found = made.find(withoutSprites);
    if (found != made.end()) return found->second;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = kOrder;
    d.header->windowWidth = game::kGuiWidth;
    d.header->windowHeight = game::kGuiHeight;
    d.header->optionWord |= 0x40;  // sizeable
    game_code_fixture::KeepInstances(d, [](size_t, int32_t object) {
        return object == game::obj_ui || object == game::obj_music_controller;
    });
    for (int32_t sprite : withoutSprites) {
        (*d.sprites)[size_t(sprite)].present = false;
    }
    return made[withoutSprites] = databuild::Build(d);
}

inline const std::vector<uint8_t>& Bytes() { return MakeBytes({}); }

class UiRun : public game_code_fixture::GameRun {
protected:
    // Starts in the boot room with the given data and arguments, grows the
    // window to 1920 by 1080, sets the GUI to the same size and turns the
    // application surface off, as the camera does in the play rooms.
    void StartUi(const std::vector<uint8_t>& bytes = Bytes(), const std::string& arguments = "") {
        HarnessOptions options;
        options.gameData = bytes;
        options.nullGraphics = true;
        options.arguments = arguments;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(Room(), game::rm_boot);
        WindowEvent event;
        event.kind = WindowEventKind::Resized;
        event.width = game::kGuiWidth;
        event.height = game::kGuiHeight;
        harness_.Window()->Inject(event);
        Step(2);
        ASSERT_EQ(Call(vnl_fn_window_get_width, {}).Real(), game::kGuiWidth);
        Call(vnl_fn_display_set_gui_size, {game::kGuiWidth, game::kGuiHeight});
        Call(vnl_fn_application_surface_enable, {false});
        Step();
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    // Changes room between frames and runs the frame that starts the new
    // room: the room's Room Start, then that frame's Step.
    void GoTo(int32_t room) {
        Call(vnl_fn_room_goto, {RoomRef(room)});
        Step();
        ASSERT_EQ(Room(), room);
    }
    static vnl::Value RoomRef(int32_t room) { return game::AssetRef(game::AssetType::Room, room); }
    static vnl::Value SoundRef(int32_t sound) { return game::AssetRef(game::AssetType::Sound, sound); }
    static vnl::Value ObjectRef(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    vnl::Value Ui() { return First(game::obj_ui); }
    vnl::Value Music() { return First(game::obj_music_controller); }
    double Get(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("ui_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    // The window pixel that the last drawn GUI pass maps nearest to a GUI
    // point (the null display keeps the back buffer smaller than the window).
    static void WindowPoint(double gx, double gy, int32_t* x, int32_t* y) {
        const double c = Input_TransformX(0, 0), f = Input_TransformY(0, 0);
        const double a = Input_TransformX(1, 0) - c, b = Input_TransformX(0, 1) - c;
        const double d = Input_TransformY(1, 0) - f, e = Input_TransformY(0, 1) - f;
        const double det = a * e - b * d;
        *x = int32_t(std::lround(((gx - c) * e - (gy - f) * b) / det));
        *y = int32_t(std::lround(((gy - f) * a - (gx - c) * d) / det));
    }
    // The mouse moved to (about) a GUI pixel; an event sent between frames
    // shows in the second frame after, which this runs.
    void MouseAt(double gx, double gy) {
        int32_t x = 0, y = 0;
        WindowPoint(gx, gy, &x, &y);
        WindowEvent event;
        event.kind = WindowEventKind::MouseMove;
        event.x = x;
        event.y = y;
        harness_.Window()->Inject(event);
        Step(2);
    }
    // The left button pressed at (about) a GUI pixel: the press is seen in
    // the second frame, which this runs; the release follows between frames.
    void Press(double gx, double gy) {
        int32_t x = 0, y = 0;
        WindowPoint(gx, gy, &x, &y);
        WindowEvent event;
        event.kind = WindowEventKind::MouseButtonDown;
        event.button = 1;
        event.x = x;
        event.y = y;
        harness_.Window()->Inject(event);
        Step(2);
        event.kind = WindowEventKind::MouseButtonUp;
        harness_.Window()->Inject(event);
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
};

}  // namespace ui_fixture
