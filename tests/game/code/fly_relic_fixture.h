// Shared by the relics' tests (and the fly swarm's): the game's data started
// in the hub with only the camera, the keeper and one relic kept (not the
// camera's regions: they take their zoom from pre-creation code, which kept
// instances lose), a 1920 by 1080 window and the GUI the camera sets; the
// real start-up on the null device, E held through the input messages, the
// mouse through the null window in GUI pixels, and a record, in call order,
// of the built-ins the relic draws and sounds with (wrappers that call the
// built-in itself).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/hub_layout.h"

namespace fly_relic_fixture {

VNL_FUNC(instance_create_layer);
VNL_FUNC(instance_destroy);

using main_menu_fixture::AssetIndex;
using main_menu_fixture::kInputLag;

// Where the relic stands in the hub, and the keeper on the shore exactly
// at the zone's edge to its right.
constexpr double kRelicX = 420, kRelicY = 1200;
constexpr double kEdgeX = kRelicX + 150;
constexpr int32_t kKeyE = 69;

struct Seen {
    std::string name;
    std::vector<vnl::Value> args;
    vnl::Value result;
    double Arg(size_t i) const { return i < args.size() ? args[i].Real() : -1; }
    std::string Text(size_t i) const { return i < args.size() ? args[i].Text() : std::string(); }
};
inline std::vector<Seen>& Recorded() {
    static std::vector<Seen> calls;
    return calls;
}
inline constexpr const char* kRecordedNames[] = {
    "audio_play_sound", "audio_sound_pitch", "draw_sprite_ext",   "draw_sprite",       "draw_sprite_stretched",
    "draw_rectangle",   "draw_set_colour",   "draw_set_alpha",    "draw_text_colour",  "draw_set_font",
    "draw_set_halign",  "draw_set_valign",   "draw_self"};
inline BuiltinFunction g_originals[std::size(kRecordedNames)] = {};
template <size_t N>
void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_originals[N](result, self, other, argc, args);
    // The keeper's net hand draws beside him in every room; its sprites and
    // shader quads are not the relics'.
    if (self != nullptr && self->objectIndex == game::obj_hand_net) return;
    Seen call{kRecordedNames[N], {}, vnl::Value::Copy(&result)};
    for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
    Recorded().push_back(std::move(call));
}
template <size_t... N>
void InstallRecorders(std::index_sequence<N...>) {
    const auto install = [](size_t n, BuiltinFunction recorder) {
        int32_t id = -1, argc = 0;
        const char* name = nullptr;
        if (Function_FindByName(kRecordedNames[n], &id) && Function_GetInfo(id, &name, &g_originals[n], &argc)) {
            Function_Replace(kRecordedNames[n], recorder);
        }
    };
    (install(N, Record<N>), ...);
}
inline std::vector<Seen> CallsOf(const std::string& name) {
    std::vector<Seen> out;
    for (const Seen& call : Recorded()) {
        if (call.name == name) out.push_back(call);
    }
    return out;
}
// The starts of one sound.
inline std::vector<Seen> PlaysOf(int32_t sound) {
    std::vector<Seen> out;
    for (const Seen& call : CallsOf("audio_play_sound")) {
        if (AssetIndex(call.args[0]) == sound) out.push_back(call);
    }
    return out;
}
// A rectangle as drawn, with the colour and alpha current at it.
struct Drawn {
    double x1, y1, x2, y2;
    bool outline;
    double colour, alpha;
};
inline std::vector<Drawn> Rectangles() {
    std::vector<Drawn> out;
    double colour = -1, alpha = -1;
    for (const Seen& call : Recorded()) {
        if (call.name == "draw_set_colour") colour = call.Arg(0);
        if (call.name == "draw_set_alpha") alpha = call.Arg(0);
        if (call.name == "draw_rectangle") {
            out.push_back({call.Arg(0), call.Arg(1), call.Arg(2), call.Arg(3), call.args[4].Bool(), colour, alpha});
        }
    }
    return out;
}

// The hub with the camera, the keeper and one relic (the flight relic's
// by default).
inline const std::vector<uint8_t>& Bytes(int32_t relic = game::obj_fly_relic) {
    static std::map<int32_t, std::vector<uint8_t>> built;
    std::vector<uint8_t>& made = built[relic];
    if (!made.empty()) return made;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {5, 3, 0, 1, 2, 4, 6, 7, 8, 9};
    d.header->windowWidth = 1920;
    d.header->windowHeight = 1080;
    d.header->optionWord |= 0x40;  // sizeable
    game_code_fixture::KeepInstances(d, [relic](size_t, int32_t object) {
        return object == relic || object == game::obj_player || object == game::obj_camera;
    });
    return made = databuild::Build(d);
}

class RelicRun : public main_menu_fixture::MenuRun {
protected:
    void TearDown() override {
        IO_OnKeyUp(kKeyE, 0);
        Recorded().clear();
        MenuRun::TearDown();
    }
    // Starts in the hub, the keeper set at (x, y) (on the shore by
    // default); the record starts empty.
    bool StartHub(double keeperX = kEdgeX, double keeperY = kRelicY) {
        HarnessOptions options;
        options.gameData = Bytes(relicObject_);
        options.nullGraphics = true;
        if (!harness_.Start(options)) return false;
        Inject(WindowEventKind::Resized, 1920, 1080);
        Inject(WindowEventKind::FocusGained);
        if (harness_.StepFrames(1) != 1) return false;
        // The keeper's Create made the in-game interface; its drawing is no
        // part of these tests' record.
        MenuRun::Call(vnl_fn_instance_destroy, {game::AssetRef(game::AssetType::Object, game::obj_ui)});
        PlaceKeeper(keeperX, keeperY);
        if (harness_.StepFrames(2) != 2) return false;
        InstallRecorders(std::make_index_sequence<std::size(kRecordedNames)>());
        Recorded().clear();
        return true;
    }
    void PlaceKeeper(double x, double y = kRelicY) {
        const vnl::Value keeper = First(game::obj_player);
        PutOn(keeper, "x", x);
        PutOn(keeper, "y", y);
        PutOn(keeper, "vsp", 0);
    }
    vnl::Value Relic() { return First(relicObject_); }
    vnl::Value Var(const char* name) { return VarOf(Relic(), name); }
    double Real(const char* name) { return Var(name).Real(); }
    std::string State() { return Var("state").Text(); }
    void Set(const char* name, const vnl::Value& value) { PutOn(Relic(), name, value); }
    vnl::Value VarOf(const vnl::Value& instance, const char* name) {
        return MenuRun::Call(main_menu_fixture::vnl_fn_variable_instance_get, {instance, name});
    }
    void PutOn(const vnl::Value& instance, const char* name, const vnl::Value& value) {
        MenuRun::Call(main_menu_fixture::vnl_fn_variable_instance_set, {instance, name, value});
    }
    // Element i of an array variable of the relic, as reals.
    std::vector<double> Triple(const char* list, int32_t i) {
        const vnl::Value pose = vnl::Index(Var(list), i);
        return {vnl::Index(pose, 0).Real(), vnl::Index(pose, 1).Real(), vnl::Index(pose, 2).Real()};
    }
    static void HoldE() { IO_OnKeyDown(kKeyE, 0, false); }
    static void ReleaseE() { IO_OnKeyUp(kKeyE, 0); }
    // One frame, recorded afresh.
    void Frame() {
        Recorded().clear();
        Step();
    }
    // Holds E and steps until the relic's count first reads 1; the steps
    // that passed before the key was seen (the input's lag), or -1.
    int32_t HoldFirstStep(int32_t limit = 10) {
        HoldE();
        for (int32_t i = 0; i < limit; ++i) {
            Step();
            if (Real("hold_timer") == 1) return i;
        }
        return -1;
    }

    // The panel and button i as the relic lays them out (its variables).
    struct Box {
        double left, top, width, height;
        double CentreX() const { return left + width / 2; }
        double CentreY() const { return top + height / 2; }
    };
    Box Panel() {
        const double h = Real("ui_menu_h");
        return {Real("ui_smooth_x") + Real("tooltip_offset_x"), Real("ui_smooth_y") + Real("tooltip_offset_y") - h / 2,
                Real("ui_menu_w"), h};
    }
    Box Button(int32_t i) {
        const Box panel = Panel();
        const vnl::Value corner = vnl::Index(Var("ui_btn_coords"), i);
        return {panel.left + vnl::Index(corner, 0).Real(), panel.top + vnl::Index(corner, 1).Real(), Real("ui_btn_w"),
                Real("ui_btn_h")};
    }
    // Turns the relic "active" as its assembly leaves it, laid out by the
    // next step; then steps until the camera has settled, so that the panel
    // stays where a click is aimed.
    void MakeActive() {
        Set("state", "active");
        Set("ui_dirty", true);
        SetGlobal("can_fly", true);
        Step();
        ASSERT_FALSE(Var("ui_dirty").Bool());
        double x = Real("ui_smooth_x"), y = Real("ui_smooth_y");
        for (int32_t i = 0; i < 900; ++i) {
            Step();
            const double nx = Real("ui_smooth_x"), ny = Real("ui_smooth_y");
            const bool still = std::abs(nx - x) < 0.1 && std::abs(ny - y) < 0.1;
            x = nx;
            y = ny;
            if (still) return;
        }
        FAIL() << "the panel kept moving";
    }
    // Clicks the middle of button i as the relic has it now.
    void ClickButton(int32_t i) {
        const Box button = Button(i);
        ClickAt(std::round(button.CentreX()), std::round(button.CentreY()));
    }
    // Whether the text library drew `text` through draw_text_ruzovazo in
    // the last frame, at (x, y).
    void ExpectDrawnThisFrame(const std::string& text, double x, double y) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(DrawnThisFrame(text)) << "not drawn in the last frame";
        const vnl::Value element = MenuRun::Call(vnl_self_vnl_Script_ruzovazo, {text.c_str(), "__draw_text_ruzovazo__"});
        EXPECT_EQ(MenuRun::Call(vnl_fn_struct_get, {element, "__matrix_x"}).Real(), x);
        EXPECT_EQ(MenuRun::Call(vnl_fn_struct_get, {element, "__matrix_y"}).Real(), y);
    }
    // Whether the text library drew `text` through draw_text_ruzovazo in the
    // last frame. A text the cache no longer holds is made anew and reads as
    // drawn: this tells only that a text was drawn, never that it was not.
    bool DrawnThisFrame(const std::string& text) {
        const vnl::Value element = MenuRun::Call(vnl_self_vnl_Script_ruzovazo, {text.c_str(), "__draw_text_ruzovazo__"});
        vnl::Frame f("relic_fixture", nullptr, nullptr);
        const double frames = vnl::Member(vnl::Member(textlib::System(f), vnl_var___state), vnl_var___frames).Real();
        return MenuRun::Call(vnl_fn_struct_get, {element, "__last_drawn"}).Real() == frames;
    }

    // The object whose first instance the helpers read and write.
    int32_t relicObject_ = game::obj_fly_relic;
};

}  // namespace fly_relic_fixture
