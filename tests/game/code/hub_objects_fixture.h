// Shared by the tests of the well, the biome cards and the boat: the game's
// data started in the hub with only the keeper (as a plain instance of its
// object, without events: it stands where the test puts it), the well, the
// biome menu and the boat placed there, and every other room emptied; the
// GUI set to the game's 1920 by 1080; the menu fixture's mouse and key input
// and its record of built-in calls, with the well's sound and particle
// built-ins recorded as well (wrappers that call the built-in itself).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/hub_layout.h"

namespace hub_objects_fixture {

VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(instance_create_depth);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(array_length);
VNL_GLOBAL(add_item_to_inventory);
VNL_GLOBAL(inventory);

// The hub first, then the other rooms in their order.
inline const std::vector<uint32_t> kHubFirst = {5, 0, 1, 2, 3, 4, 6, 7, 8, 9};

inline const std::vector<uint8_t>& HubBytes() {
    static std::vector<uint8_t> made;
    if (!made.empty()) return made;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = kHubFirst;
    (*d.objects)[size_t(game::obj_player)].events.clear();
    game_code_fixture::KeepInstances(d, [](size_t room, int32_t object) {
        return room == size_t(game::rm_lighthouse) &&
               (object == game::obj_player || object == game::obj_shop || object == game::obj_biome_select_menu ||
                object == game::obj_board);
    });
    return made = databuild::Build(d);
}

// The calls the menu fixture does not record.
struct BuiltinCall {
    std::string name;
    std::vector<vnl::Value> args;
    double Arg(size_t i) const { return i < args.size() ? args[i].Real() : -1; }
};
inline std::vector<BuiltinCall>& Calls() {
    static std::vector<BuiltinCall> calls;
    return calls;
}
inline constexpr const char* kNames[] = {"audio_sound_pitch", "audio_sound_gain", "part_particles_burst",
                                         "part_system_create"};
inline BuiltinFunction g_originals[std::size(kNames)] = {};
template <size_t N>
void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_originals[N](result, self, other, argc, args);
    BuiltinCall call{kNames[N], {}};
    for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
    Calls().push_back(std::move(call));
}
template <size_t... N>
void InstallRecorders(std::index_sequence<N...>) {
    const auto install = [](size_t n, BuiltinFunction recorder) {
        int32_t id = -1, argc = 0;
        const char* name = nullptr;
        if (Function_FindByName(kNames[n], &id) && Function_GetInfo(id, &name, &g_originals[n], &argc)) {
            Function_Replace(kNames[n], recorder);
        }
    };
    (install(N, Record<N>), ...);
}
inline std::vector<BuiltinCall> CallsOf(const std::string& name) {
    std::vector<BuiltinCall> out;
    for (const BuiltinCall& call : Calls()) {
        if (call.name == name) out.push_back(call);
    }
    return out;
}

constexpr int32_t kKeyE = 69;

class HubObjectsRun : public main_menu_fixture::MenuRun {
protected:
    void SetUp() override {
        MenuRun::SetUp();
        HarnessOptions options;
        options.gameData = HubBytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(Room(), game::rm_lighthouse);
        Call(vnl_fn_display_set_gui_size, {1920, 1080});
        Inject(WindowEventKind::FocusGained);
        Step(2);
        main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
        InstallRecorders(std::make_index_sequence<std::size(kNames)>());
        ClearRecords();
    }
    void TearDown() override {
        IO_OnKeyUp(kKeyE, 0);
        Calls().clear();
        MenuRun::TearDown();
    }
    static void ClearRecords() {
        main_menu_fixture::Recorded().clear();
        Calls().clear();
    }
    static vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    int32_t Number(int32_t object) { return Call(vnl_fn_instance_number, {Object(object)}).Int(); }
    vnl::Value Player() { return First(game::obj_player); }
    double Get(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    void Put(const vnl::Value& target, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("hub_objects_test", nullptr, nullptr);
        vnl::SetOn(f, target, variable, value);
    }
    vnl::Value Element(const vnl::Value& instance, const LinkRecord& array, int32_t i) {
        return vnl::Index(Variable(instance, array), i);
    }
    int32_t Length(const vnl::Value& array) { return Call(vnl_fn_array_length, {array}).Int(); }
    // Calls a method value an instance holds.
    vnl::Value Method(const vnl::Value& instance, const LinkRecord& method, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("hub_objects_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, Variable(instance, method), args);
    }
    // Puts the keeper at a room point.
    void PlacePlayer(double x, double y) {
        Put(Player(), vnl_var_x, x);
        Put(Player(), vnl_var_y, y);
    }
    // One caught soul into the inventory, as a creature delivers it.
    bool AddButterfly() { return AddSoul("butterfly", "бабочка", game::spr_icon_soul_butterfly, 15, 120, 16776960); }
    bool AddFish() { return AddSoul("fish", "рыбка", game::spr_icon_soul_fish, 25, 320, 255); }
    bool AddSoul(const char* id, const char* name, int32_t icon, double price, double time, double colour) {
        vnl::Frame f("hub_objects_test", nullptr, nullptr);
        return vnl::CallMethodArgs(f, vnl::GetGlobal(vnl_global_add_item_to_inventory),
                                   {id, name, game::AssetRef(game::AssetType::Sprite, icon), price, time, colour})
            .Bool();
    }
    vnl::Value Inventory() { return vnl::GetGlobal(vnl_global_inventory); }
    // The sounds started, by asset index, in order.
    std::vector<int32_t> Sounds() {
        std::vector<int32_t> sounds;
        for (const auto& call : main_menu_fixture::CallsOf("audio_play_sound")) {
            sounds.push_back(main_menu_fixture::AssetIndex(call.args[0]));
        }
        return sounds;
    }
    static void PressKey(int32_t key) { IO_OnKeyDown(key, 0, false); }
    static void ReleaseKey(int32_t key) { IO_OnKeyUp(key, 0); }
};

}  // namespace hub_objects_fixture
