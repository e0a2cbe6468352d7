// Shared by the transition tests: the game's data with two rooms emptied of
// their instances (the intro room, where runs start, and the skill-tree
// room), the real start-up on it with the null graphics device, the request
// as the game's code makes it, and reads of the controller.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_code.h"
#include "platform/gfx/null/null_gfx.h"
#include "runner/debug/debug_link.h"
#include "runner/gfx/gfx_globals.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/transition_game_data.h"

VNL_FUNC(variable_instance_get);
VNL_FUNC(variable_instance_set);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_VAR(alarm);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(gpu_get_ztestenable);
VNL_FUNC(gpu_get_zwriteenable);
VNL_FUNC(gpu_set_ztestenable);
VNL_FUNC(gpu_set_zwriteenable);
VNL_FUNC(shader_get_sampler_index);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(sprite_get_texture);
VNL_FUNC(surface_exists);
VNL_FUNC(surface_get_height);
VNL_FUNC(surface_get_width);

namespace transition_fixture {

using transition_game_data::kOtherRoom;
using transition_game_data::kStartRoom;
using transition_game_data::TwoRoomBytes;

class TransitionRun : public game_code_fixture::GameRun {
protected:
    // The two-room game on the null device.
    bool StartTwoRooms() {
        HarnessOptions options;
        options.gameData = TwoRoomBytes();
        options.nullGraphics = true;
        return harness_.Start(options);
    }
    // The game's data in its own room order (boot room first) on the null device.
    bool StartGame(const std::vector<uint32_t>& order) { return Start(order, true); }

    NullGfxDevice* Device() { return dynamic_cast<NullGfxDevice*>(g_pDevice); }

    static vnl::Value RoomRef(int32_t room) { return game::AssetRef(game::AssetType::Room, room); }
    static vnl::Value ObjectRef(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

    void Request(const vnl::Value& target, const vnl::Value& type, const vnl::Value& duration,
                 const vnl::Value& params = vnl::Value()) {
        Call(vnl_self_vnl_Script_room_goto_transition, {target, type, duration, params});
    }
    // A request as an update event makes it: the controller then waits one
    // more step, so the frame after the request is drawn in the room being
    // left (a request between frames is in the next frame's alarm pass).
    void RequestInUpdate(const vnl::Value& target, const vnl::Value& type, const vnl::Value& duration,
                         const vnl::Value& params = vnl::Value()) {
        Request(target, type, duration, params);
        vnl::Frame f("transition_test", nullptr, nullptr);
        vnl::With(f, Controller(), [&] { vnl::SetElement(f, vnl_var_alarm, 0, 2); });
    }
    vnl::Value Controller() { return First(game::obj_transition); }
    bool ControllerExists() { return Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool(); }
    vnl::Value Get(const vnl::Value& instance, const char* name) {
        return Call(vnl_fn_variable_instance_get, {instance, name});
    }
    vnl::Value Get(const char* name) { return Get(Controller(), name); }
    void Set(const char* name, const vnl::Value& value) {
        Call(vnl_fn_variable_instance_set, {Controller(), name, value});
    }
    // A struct of the members given.
    vnl::Value Params(std::initializer_list<std::pair<const char*, vnl::Value>> members) {
        vnl::Value record = vnl::Struct();
        for (const auto& [name, value] : members) Call(vnl_fn_struct_set, {record, name, value});
        return record;
    }
    // Steps until the controller is gone; the frames that took, -1 past limit.
    int32_t FramesUntilEnded(int32_t limit) {
        return StepUntil(limit, [this] { return !ControllerExists(); });
    }
    // How often text occurs in the run's output.
    int32_t Occurrences(const std::string& text) {
        const std::string all = AllText();
        int32_t count = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
        return count;
    }
    // How many of the debugger's event messages of the run so far begin
    // with the text (surfaces made and freed are told to the debugger).
    int32_t DebuggerEvents(const std::string& prefix) {
        for (DebugEventMessage& message : Debug_TakeEventMessages(nullptr)) events_.push_back(std::move(message.text));
        int32_t count = 0;
        for (const std::string& text : events_) count += text.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

private:
    std::vector<std::string> events_;
};

}  // namespace transition_fixture
