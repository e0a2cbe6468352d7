// Shared by the main menu's tests: the game's data started in the menu room
// on the null device, the mouse moved and pressed through the null window in
// GUI pixels, and a record of a few built-ins as the game's code called them
// (wrappers that call the built-in itself) for sounds, gains, pitches, drawing,
// activation, room changes and the opening of files for writing.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/input/virtual_keys.h"
#include "runner/vm/function_registry.h"
#include "tests/game/code/save_load_fixture.h"

namespace main_menu_fixture {

VNL_FUNC(variable_instance_get);
VNL_FUNC(variable_instance_set);
VNL_FUNC(draw_set_font);
VNL_FUNC(string_width);
VNL_FUNC(string_height);
VNL_FUNC(file_exists);
VNL_VAR(enabled);

struct Seen {
    std::string name;
    std::vector<vnl::Value> args;
    double Arg(size_t i) const { return i < args.size() ? args[i].Real() : -1; }
    std::string Text(size_t i) const { return i < args.size() ? args[i].Text() : std::string(); }
};
inline std::vector<Seen>& Recorded() {
    static std::vector<Seen> calls;
    return calls;
}
inline constexpr const char* kRecordedNames[] = {
    "audio_play_sound",     "audio_master_gain",     "game_end",         "draw_text",
    "draw_text_transformed", "draw_text_color",      "draw_set_alpha",   "draw_set_colour",
    "draw_set_halign",      "draw_set_valign",       "draw_rectangle",   "draw_circle",
    "audio_stop_sound",     "room_goto",             "instance_activate_all", "instance_deactivate_all",
    "instance_activate_object", "file_text_open_write", "draw_set_font",  "draw_sprite_ext",
    "draw_sprite_stretched", "shader_set",           "shader_set_uniform_f", "shader_reset",
    "audio_sound_pitch"};
inline BuiltinFunction g_originals[std::size(kRecordedNames)] = {};
template <size_t N>
void Record(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Seen call{kRecordedNames[N], {}};
    for (int i = 0; i < argc; ++i) call.args.push_back(vnl::Value::Copy(&args[i]));
    Recorded().push_back(std::move(call));
    g_originals[N](result, self, other, argc, args);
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
inline int32_t AssetIndex(const vnl::Value& ref) { return int32_t(ref.Raw()->v64 & 0xFFFFFFFF); }
// How many times a sound was started.
inline int32_t Plays(int32_t sound) {
    int32_t count = 0;
    for (const Seen& call : CallsOf("audio_play_sound")) count += AssetIndex(call.args[0]) == sound;
    return count;
}

// One outlined text as drawn: its stamps with the colour and alpha current
// at each.
struct Stamp {
    double x, y, colour, alpha;
};
struct Outlined {
    std::vector<Stamp> stamps;
    double X() const { return stamps.back().x; }
    double Y() const { return stamps.back().y; }
    double TextColour() const { return stamps.back().colour; }
    double OutlineColour() const { return stamps.front().colour; }
    double Alpha() const { return stamps.front().alpha; }
    // The outline width: the first stamp sits at (x - t, y - t).
    double Width() const { return stamps.back().x - stamps.front().x; }
};
// A primitive with the colour and alpha current at it.
struct Shape {
    std::string name;
    std::vector<double> args;
    double colour;
    double alpha;
};
// The texts and primitives of the record, in drawing order.
struct DrawnFrame {
    std::vector<std::pair<std::string, Stamp>> texts;
    std::vector<Shape> shapes;
    static DrawnFrame FromRecord() {
        DrawnFrame out;
        double colour = 0xFFFFFF, alpha = 1;
        for (const auto& call : Recorded()) {
            if (call.name == "draw_set_colour") colour = call.Arg(0);
            if (call.name == "draw_set_alpha") alpha = call.Arg(0);
            if (call.name == "draw_text") out.texts.push_back({call.Text(2), Stamp{call.Arg(0), call.Arg(1), colour, alpha}});
            if (call.name == "draw_rectangle" || call.name == "draw_circle") {
                Shape shape{call.name, {}, colour, alpha};
                for (size_t i = 0; i < call.args.size(); ++i) shape.args.push_back(call.Arg(i));
                out.shapes.push_back(shape);
            }
        }
        return out;
    }
    // The nine stamps of an outlined text (a failure when not drawn so).
    Outlined Text(const std::string& text) const {
        Outlined out;
        for (const auto& [t, stamp] : texts) {
            if (t == text) out.stamps.push_back(stamp);
        }
        EXPECT_EQ(out.stamps.size(), 9u) << text;
        if (out.stamps.empty()) out.stamps.push_back({-1, -1, -1, -1});
        return out;
    }
    bool Drawn(const std::string& text) const {
        for (const auto& entry : texts) {
            if (entry.first == text) return true;
        }
        return false;
    }
};

// Frames from an injected event to the step that sees it.
constexpr int32_t kInputLag = 2;

// The game's own rooms with the main menu first.
inline const std::vector<uint32_t> kMenuFirst = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9};

// A run of its own home folder, so that the save area is the test's.
class MenuRun : public save_load_fixture::SaveRun {
protected:
    void TearDown() override {
        Recorded().clear();
        SaveRun::TearDown();
    }
    // The save file where the game's code looks for it (known once started).
    std::filesystem::path SaveFile() const { return SavePath(); }
    // Writes a save now, or at the start of the run when called before it.
    void WriteSave() {
        if (saveArea_.empty()) {
            pendingSave_ = true;
        } else {
            SaveRun::WriteSave("{\"globals\":{}}");
        }
    }
    bool pendingSave_ = false;
    // Starts in the menu room, with the recorders installed.
    bool StartMenu() {
        if (!Start(kMenuFirst)) return false;
        saveArea_ = Platform_GetSaveDirectory();
        if (!saveArea_.empty() && saveArea_.back() != '/') saveArea_ += '/';
        if (pendingSave_) WriteSave();
        Inject(WindowEventKind::FocusGained);
        if (harness_.StepFrames(2) != 2) return false;
        InstallRecorders(std::make_index_sequence<std::size(kRecordedNames)>());
        Recorded().clear();
        return true;
    }
    void Inject(WindowEventKind kind, int32_t a = 0, int32_t b = 0, int32_t button = 0) {
        WindowEvent event;
        event.kind = kind;
        if (kind == WindowEventKind::Resized) {
            event.width = a;
            event.height = b;
        } else {
            event.x = a;
            event.y = b;
            event.button = button;
        }
        harness_.Window()->Inject(event);
    }
    // Puts the cursor on the window pixel that the GUI transform maps to the
    // GUI pixel (x, y) (the transform of the last GUI pass; the GUI built-ins
    // floor), or the nearest one when none maps there exactly.
    bool MoveTo(double x, double y) {
        const auto gx = [](float wx, float wy) { return std::floor(Input_TransformX(wx, wy)); };
        const auto gy = [](float wx, float wy) { return std::floor(Input_TransformY(wx, wy)); };
        const double sx = Input_TransformX(1, 0) - Input_TransformX(0, 0);
        const double sy = Input_TransformY(0, 1) - Input_TransformY(0, 0);
        const int32_t cx = int32_t(std::lround((x - Input_TransformX(0, 0)) / sx));
        const int32_t cy = int32_t(std::lround((y - Input_TransformY(0, 0)) / sy));
        bool exact = false;
        mouseX_ = cx;
        mouseY_ = cy;
        for (int32_t wx = cx - 3; wx <= cx + 3 && !exact; ++wx) {
            for (int32_t wy = cy - 3; wy <= cy + 3 && !exact; ++wy) {
                if (gx(float(wx), float(wy)) == x && gy(float(wx), float(wy)) == y) {
                    mouseX_ = wx, mouseY_ = wy, exact = true;
                }
            }
        }
        Inject(WindowEventKind::MouseMove, mouseX_, mouseY_);
        harness_.Window()->SetCursorPosition(mouseX_, mouseY_);
        return exact;
    }
    // Whether a GUI x is some window pixel's image on row y.
    bool Reachable(double x, double y) {
        const double sx = Input_TransformX(1, 0) - Input_TransformX(0, 0);
        const int32_t cx = int32_t(std::lround((x - Input_TransformX(0, 0)) / sx));
        for (int32_t wx = cx - 3; wx <= cx + 3; ++wx) {
            if (std::floor(Input_TransformX(float(wx), 0)) == x) return true;
        }
        (void)y;
        return false;
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    // Moves there, steps so the GUI pass maps the point, presses for a step
    // and releases in the next.
    void ClickAt(double x, double y) {
        MoveTo(x, y);
        Step(kInputLag);
        Press();
        Release();
    }
    void Press() {
        Inject(WindowEventKind::MouseButtonDown, mouseX_, mouseY_, 1);
        Step(kInputLag);
    }
    void Release() {
        Inject(WindowEventKind::MouseButtonUp, mouseX_, mouseY_, 1);
        Step(kInputLag);
    }

    vnl::Value Menu() { return First(game::obj_main_menu); }
    vnl::Value MenuVar(const char* name) { return Call(vnl_fn_variable_instance_get, {Menu(), name}); }
    void SetMenuVar(const char* name, const vnl::Value& value) {
        Call(vnl_fn_variable_instance_set, {Menu(), name, value});
    }
    // A text's size in the menu font.
    double TextWidth(const char* text) {
        Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_menu)});
        return Call(vnl_fn_string_width, {text}).Real();
    }
    double TextHeight(const char* text) {
        Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, game::fnt_menu)});
        return Call(vnl_fn_string_height, {text}).Real();
    }
    // The middle of button i's text and of the delete-save and answer texts.
    std::pair<double, double> ButtonPoint(int32_t i) { return {125, 420 + 110 * i}; }
    bool TransitionTo(int32_t room) {
        const vnl::Value controller = First(game::obj_transition);
        if (Call(vnl_fn_instance_exists, {controller}).Bool() == false) return false;
        const vnl::Value target = Call(vnl_fn_variable_instance_get, {controller, "target_room"});
        return (target.Kind() == VALUE_REF ? AssetIndex(target) : target.Int()) == room;
    }

    int32_t mouseX_ = 0;
    int32_t mouseY_ = 0;
};

}  // namespace main_menu_fixture
