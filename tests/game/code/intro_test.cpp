// The intro cut-scene in the real runner on the game's data (the boot
// room's music controller, then the intro room with its own instances) on
// the fake clock, keys handed over as the window hands them: the phase
// lengths, the letters, the entry sounds, the skip by holding Space, the
// any-key end of the last phase, the first panel's frame, the drawing of
// the sky, the lighthouse, the letters, the panels and the hold indicator,
// the prompt in font 4, and the letters' list freed with the room.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"

namespace intro_test {

VNL_VAR(phase);
VNL_VAR(timer);
VNL_VAR(last_phase);
VNL_VAR(z_list);
VNL_VAR(comic1_index);
VNL_VAR(comic1_alpha);
VNL_VAR(comic2_alpha);
VNL_VAR(comic3_alpha);
VNL_VAR(hold_space_timer);
VNL_VAR(lighthouse_x);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(zoom_factor);
VNL_VAR(night_factor);
VNL_VAR(orb_alpha);
VNL_VAR(u_iTime);
VNL_VAR(u_camPos);
VNL_VAR(u_stretch_int);
VNL_VAR(u_pixelSettings);
VNL_VAR(u_night_factor);
VNL_VAR(u_orb_alpha);
VNL_VAR(rel_x);
VNL_VAR(rel_y);
VNL_VAR(alpha);
VNL_VAR(scale);
VNL_VAR(target_room);
VNL_VAR(type);
VNL_VAR(fade_speed);
VNL_FUNC(ds_list_size);
VNL_FUNC(ds_list_find_value);
VNL_FUNC(instance_destroy);

using main_menu_fixture::AssetIndex;
using main_menu_fixture::CallsOf;
using main_menu_fixture::Recorded;
using main_menu_fixture::Seen;

constexpr int32_t kSpace = 32;
constexpr int32_t kDsList = 2;
// The last step of each phase 1 to 5 (the step that changes it).
constexpr int32_t kPhaseEnds[] = {201, 1019, 1180, 1668, 1829};

// The game's data from the boot room, keeping there only the music
// controller and in the intro room everything it places.
const std::vector<uint8_t>& IntroBytes() {
    static std::vector<uint8_t> made;
    if (!made.empty()) return made;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {3, 4, 5, 2, 0, 1, 6, 7, 8, 9};
    game_code_fixture::KeepInstances(d, [](size_t room, int32_t object) {
        return room == size_t(game::rm_intro) || object == game::obj_music_controller;
    });
    return made = databuild::Build(d);
}

class Intro : public main_menu_fixture::MenuRun {
protected:
    // Starts in the boot room and changes to the intro, whose instances are
    // made at the end of that frame: the intro's first step is the next
    // frame's.
    void StartIntro() {
        HarnessOptions options;
        options.gameData = IntroBytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        Step(2);
        main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_intro)});
        Step();
        ASSERT_EQ(Get(vnl_var_timer), 0);
        Recorded().clear();
    }
    vnl::Value Controller() { return First(game::obj_intro_controller); }
    double Get(const LinkRecord& variable) { return Variable(Controller(), variable).Real(); }
    void Put(const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("intro_test", nullptr, nullptr);
        vnl::SetOn(f, Controller(), variable, value);
    }
    int32_t Letters() { return Call(vnl_fn_ds_list_size, {Variable(Controller(), vnl_var_z_list)}).Int(); }
    int32_t Transitions() {
        return Call(vnl_fn_instance_number, {game::AssetRef(game::AssetType::Object, game::obj_transition)}).Int();
    }
    // The transition asked for: to the hub, "pixel_blur", 200 steps.
    void ExpectSkipTransition() {
        ASSERT_EQ(Transitions(), 1);
        const vnl::Value transition = First(game::obj_transition);
        EXPECT_EQ(AssetIndex(Variable(transition, vnl_var_target_room)), game::rm_lighthouse);
        EXPECT_EQ(Variable(transition, vnl_var_type).Text(), "pixel_blur");
        EXPECT_DOUBLE_EQ(Variable(transition, vnl_var_fade_speed).Real(), 0.005);
    }
    static void Press(int32_t key) { IO_OnKeyDown(key, 0, false); }
    static void Release(int32_t key) { IO_OnKeyUp(key, 0); }
    // The main font's page on the device (made when first drawn from).
    static uint64_t MainFontPage() {
        const CFontVN* font = Font_Get(game::fnt_main);
        if (font == nullptr || font->GetPageEntry() == nullptr) return 0;
        const GPUTexture* page = GR_Texture_GetD3D(font->GetPageEntry()->textureId);
        return page != nullptr && page->d3d != nullptr ? NullGfxDevice::IdOf(page->d3d->texture.get()) : 0;
    }
};

// Played sounds as (sound, priority, argument count).
struct Played {
    int32_t sound;
    double priority;
    size_t argc;
    bool operator==(const Played&) const = default;
};

TEST_F(Intro, PhasesLettersSoundsAndTheFirstPanelWithoutInput) {
    StartIntro();
    std::map<int32_t, std::vector<Played>> sounds;
    std::map<int32_t, int32_t> stops;
    std::vector<double> phases(1), comicIndex(1), comicAlpha(1);
    int32_t births = 0, most = 0, firstBirth = 0, lastBirth = 0, previous = 0;
    for (int32_t step = 1; step <= 1835; ++step) {
        Step();
        for (const Seen& call : CallsOf("audio_play_sound")) {
            if (AssetIndex(call.args[0]) == game::mus_menu) continue;  // the music controller's track
            sounds[step].push_back({AssetIndex(call.args[0]), call.Arg(1), call.args.size()});
        }
        for (const Seen& call : CallsOf("audio_stop_sound")) stops[step] = AssetIndex(call.args[0]);
        Recorded().clear();
        phases.push_back(Get(vnl_var_phase));
        comicIndex.push_back(Get(vnl_var_comic1_index));
        comicAlpha.push_back(Get(vnl_var_comic1_alpha));
        const int32_t letters = Letters();
        if (letters > previous) {
            ++births;
            if (firstBirth == 0) firstBirth = step;
            lastBirth = step;
        }
        most = std::max(most, letters);
        previous = letters;
    }
    // Each phase changes in its last step: 201, 818, 161, 488 and 161 long.
    for (int32_t p = 1; p <= 5; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(phases[size_t(kPhaseEnds[p - 1]) - 1], p);
        EXPECT_EQ(phases[size_t(kPhaseEnds[p - 1])], p + 1);
    }
    EXPECT_EQ(phases[1835], 6);
    // Entry sounds in each phase's first step, and none otherwise.
    const std::map<int32_t, std::vector<Played>> expected = {
        {202, {{game::snd_intro_slide, 1, 4}}},
        {1020, {{game::snd_intro_page, 1, 4}, {game::snd_intro_chime_1, 1, 4}}},
        {1181, {{game::snd_intro_wind, 10, 3}, {game::snd_intro_night, 1, 4}}},
        {1669, {{game::snd_intro_page, 1, 4}, {game::snd_intro_chime_2, 1, 4}}},
        {1830, {{game::snd_intro_page, 1, 4}}},
    };
    EXPECT_EQ(sounds, expected);
    EXPECT_EQ(stops, (std::map<int32_t, int32_t>{{1181, game::mus_menu}}));
    EXPECT_FALSE(Call(vnl_fn_audio_is_playing, {game::AssetRef(game::AssetType::Sound, game::mus_menu)}).Bool());
    // A letter every 40 steps of phases 2 to 4, living 124 steps.
    EXPECT_EQ(firstBirth, 201 + 40);
    EXPECT_EQ(births, 36);
    EXPECT_EQ(lastBirth, 201 + 40 * 36);
    EXPECT_EQ(most, 4);
    EXPECT_EQ(Letters(), 0);
    // The first panel's last frame advance is the 139th step of phase 5.
    const size_t last = size_t(kPhaseEnds[3]) + 139;
    EXPECT_GT(comicIndex[last], comicIndex[last - 1]);
    EXPECT_EQ(comicIndex[last + 1], comicIndex[last]);
    EXPECT_GT(comicAlpha[last - 1], 1e-5);
    EXPECT_LE(comicAlpha[last], 1e-5);
    EXPECT_EQ(Transitions(), 0);
}

// Holding Space: in phase 1 the 120th held step asks for the transition,
// and later held steps ask again without a second one; a hold of 100 loses
// 2 a step while let go, so after 10 it stands at 80 and 40 more skip.
TEST_F(Intro, HoldingSpaceSkips) {
    StartIntro();
    Step();
    Press(kSpace);
    Step();
    ASSERT_EQ(Get(vnl_var_hold_space_timer), 1) << "a key handed over between frames counts in the next step";
    Step(118);
    EXPECT_EQ(Get(vnl_var_hold_space_timer), 119);
    EXPECT_EQ(Transitions(), 0);
    Step();
    ExpectSkipTransition();
    EXPECT_EQ(Get(vnl_var_phase), 1);
    Step(5);
    EXPECT_EQ(Transitions(), 1);
}

TEST_F(Intro, AHoldLetGoLosesTwoAStep) {
    StartIntro();
    Step();
    Put(vnl_var_phase, 4);
    Press(kSpace);
    Step(100);
    ASSERT_EQ(Get(vnl_var_hold_space_timer), 100);
    Release(kSpace);
    Step(10);
    EXPECT_EQ(Get(vnl_var_hold_space_timer), 80);
    Press(kSpace);
    Step(39);
    EXPECT_EQ(Transitions(), 0);
    Step();
    ExpectSkipTransition();
}

// Before phase 6 a key or button does nothing; in phase 6 any key (Space
// with a single press too) or any button starts the transition.
TEST_F(Intro, InThePromptPhaseAnyKeyOrButtonEnds) {
    StartIntro();
    Step(3);
    const auto key = [this](int32_t vk) {
        WindowEvent event;
        event.kind = WindowEventKind::KeyDown;
        event.vk = vk;
        harness_.Window()->Inject(event);
        Step(main_menu_fixture::kInputLag);
        event.kind = WindowEventKind::KeyUp;
        harness_.Window()->Inject(event);
        Step(main_menu_fixture::kInputLag);
    };
    const auto button = [this](int32_t which) {
        WindowEvent event;
        event.kind = WindowEventKind::MouseButtonDown;
        event.button = which;
        harness_.Window()->Inject(event);
        Step(main_menu_fixture::kInputLag);
        event.kind = WindowEventKind::MouseButtonUp;
        harness_.Window()->Inject(event);
        Step(main_menu_fixture::kInputLag);
    };
    key('A');
    key(kSpace);
    button(2);
    EXPECT_EQ(Transitions(), 0);
    EXPECT_EQ(Room(), game::rm_intro);
    const struct {
        const char* name;
        std::function<void()> act;
    } ends[] = {{"a letter key", [&] { key('A'); }},
                {"Space, once", [&] { key(kSpace); }},
                {"the right button", [&] { button(2); }}};
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        // A fresh intro in its last phase, no transition running.
        if (Room() != game::rm_intro) {
            Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_intro)});
            Step();
        }
        Call(vnl_fn_instance_destroy, {game::AssetRef(game::AssetType::Object, game::obj_transition)});
        Put(vnl_var_phase, 6);
        Step();
        ASSERT_EQ(Transitions(), 0);
        const vnl::Value list = Variable(Controller(), vnl_var_z_list);
        ASSERT_TRUE(Call(vnl_fn_ds_exists, {list, kDsList}).Bool());
        end.act();
        ExpectSkipTransition();
        // The transition changes room and plays over the hub; the letters'
        // list went with the intro.
        ASSERT_GT(StepUntil(400, [this] { return Room() == game::rm_lighthouse; }), 0) << AllText();
        EXPECT_FALSE(Call(vnl_fn_ds_exists, {list, kDsList}).Bool());
    }
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

TEST_F(Intro, TheSkyTheLighthouseTheLettersThePanelsAndTheIndicator) {
    StartIntro();
    Step();
    Put(vnl_var_phase, 2);
    Put(vnl_var_last_phase, 2);
    Step(60);
    ASSERT_EQ(Letters(), 1);
    Put(vnl_var_comic1_alpha, 0.5);
    Put(vnl_var_comic3_alpha, 0.25);
    Put(vnl_var_hold_space_timer, 60);
    Recorded().clear();
    Step();
    // The sky: shader 51, its six uniforms, the stretched canvas, the reset
    // (the camera's post pass sets a shader of its own too).
    const auto& calls = Recorded();
    const auto sky = std::find_if(calls.begin(), calls.end(), [](const Seen& call) {
        return call.name == "shader_set" && AssetIndex(call.args[0]) == game::shd_intro_bg;
    });
    ASSERT_GE(std::distance(sky, calls.end()), 9);
    const std::vector<Seen> uniforms(sky + 1, sky + 7);
    const LinkRecord* handles[] = {&vnl_var_u_iTime, &vnl_var_u_camPos, &vnl_var_u_stretch_int,
                                   &vnl_var_u_pixelSettings, &vnl_var_u_night_factor, &vnl_var_u_orb_alpha};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(uniforms[i].name, "shader_set_uniform_f");
        EXPECT_EQ(uniforms[i].Arg(0), Get(*handles[i]));
        EXPECT_GE(uniforms[i].Arg(0), 0) << "the program declares it";
    }
    EXPECT_EQ(uniforms[0].args.size(), 2u);
    EXPECT_EQ(uniforms[1].args.size(), 3u);
    EXPECT_EQ(uniforms[1].Arg(1), Get(vnl_var_cam_x));
    EXPECT_EQ(uniforms[1].Arg(2), Get(vnl_var_cam_y));
    EXPECT_EQ(uniforms[2].Arg(1), Get(vnl_var_zoom_factor));
    EXPECT_EQ(uniforms[3].args.size(), 4u);
    EXPECT_EQ(uniforms[3].Arg(1), 1);
    EXPECT_EQ(uniforms[3].Arg(2), 405);
    EXPECT_EQ(uniforms[3].Arg(3), 0.05);
    EXPECT_EQ(uniforms[4].Arg(1), Get(vnl_var_night_factor));
    EXPECT_EQ(uniforms[5].Arg(1), Get(vnl_var_orb_alpha));
    const Seen& stretched = *(sky + 7);
    ASSERT_EQ(stretched.name, "draw_sprite_stretched");
    EXPECT_EQ(AssetIndex(stretched.args[0]), game::spr_canvas);
    EXPECT_EQ(std::vector<double>({stretched.Arg(1), stretched.Arg(2), stretched.Arg(3), stretched.Arg(4),
                                   stretched.Arg(5)}),
              (std::vector<double>{0, 0, 0, 720, 405}));
    EXPECT_EQ((sky + 8)->name, "shader_reset");

    // The lighthouse (phase 2 on) and the two panels whose alpha is above 0.
    const auto sprites = CallsOf("draw_sprite_ext");
    ASSERT_EQ(sprites.size(), 3u);
    const struct {
        int32_t sprite;
        double frame, x, y, alpha;
    } drawn[] = {{game::spr_intro_lighthouse, 0, Get(vnl_var_lighthouse_x), 120, 1},
                 {game::spr_comic_1, Get(vnl_var_comic1_index), 0, 405, 0.5},
                 {game::spr_comic_3, 0, 720, 405, 0.25}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(AssetIndex(sprites[i].args[0]), drawn[i].sprite);
        EXPECT_EQ(sprites[i].Arg(1), drawn[i].frame);
        EXPECT_EQ(sprites[i].Arg(2), drawn[i].x);
        EXPECT_EQ(sprites[i].Arg(3), drawn[i].y);
        EXPECT_EQ(std::vector<double>({sprites[i].Arg(4), sprites[i].Arg(5), sprites[i].Arg(6)}),
                  (std::vector<double>{1, 1, 0}));
        EXPECT_EQ(sprites[i].Arg(7), 0xFFFFFF);
        EXPECT_EQ(sprites[i].Arg(8), drawn[i].alpha);
    }

    // The letter: "Z" at the lighthouse plus its place, at its scale and alpha.
    const vnl::Value z = Call(vnl_fn_ds_list_find_value, {Variable(Controller(), vnl_var_z_list), 0});
    const auto letters = CallsOf("draw_text_transformed");
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letters[0].Text(2), "Z");
    EXPECT_EQ(letters[0].Arg(0), Get(vnl_var_lighthouse_x) + vnl::Member(z, vnl_var_rel_x).Real());
    EXPECT_EQ(letters[0].Arg(1), 120 + vnl::Member(z, vnl_var_rel_y).Real());
    EXPECT_EQ(letters[0].Arg(3), vnl::Member(z, vnl_var_scale).Real());
    EXPECT_EQ(letters[0].Arg(4), vnl::Member(z, vnl_var_scale).Real());
    EXPECT_EQ(letters[0].Arg(5), 0);
    const auto alphas = CallsOf("draw_set_alpha");
    EXPECT_TRUE(std::any_of(alphas.begin(), alphas.end(),
                            [&](const Seen& a) { return a.Arg(0) == vnl::Member(z, vnl_var_alpha).Real(); }));

    // The hold indicator, the hold let go to 58 in this step (its circles;
    // the light controller draws its lights' squares too).
    main_menu_fixture::DrawnFrame frame = main_menu_fixture::DrawnFrame::FromRecord();
    std::erase_if(frame.shapes, [](const main_menu_fixture::Shape& shape) { return shape.name != "draw_circle"; });
    ASSERT_EQ(frame.shapes.size(), 2u);
    EXPECT_EQ(frame.shapes[0].args, (std::vector<double>{680, 40, 18, 0}));
    EXPECT_EQ(frame.shapes[0].colour, 4210752);
    EXPECT_EQ(frame.shapes[0].alpha, 0.6);
    EXPECT_EQ(frame.shapes[1].args, (std::vector<double>{680, 40, 18.0 * 58 / 120, 0}));
    EXPECT_EQ(frame.shapes[1].colour, 0xFFFFFF);
    EXPECT_EQ(frame.shapes[1].alpha, 0.9);
    EXPECT_EQ(alphas.back().Arg(0), 1);
}

// Phase 1 draws no lighthouse and no prompt; the prompt of phase 6 is
// drawn in the GUI pass with font 4 current: its quads sample font 4's page.
TEST_F(Intro, ThePromptOfTheLastPhaseInFont4) {
    StartIntro();
    Step();
    auto& device = *dynamic_cast<NullGfxDevice*>(g_pDevice);
    const auto mainFontDraws = [&] {
        device.ClearRecord();
        Recorded().clear();
        Step();
        const uint64_t page = MainFontPage();
        int32_t count = 0;
        for (const NullGfxDraw& d : device.Draws()) count += page != 0 && d.textures[0] == page;
        return count;
    };
    EXPECT_EQ(mainFontDraws(), 0);
    EXPECT_TRUE(CallsOf("draw_sprite_ext").empty());
    Put(vnl_var_phase, 6);
    EXPECT_GT(mainFontDraws(), 0);
    const auto fonts = CallsOf("draw_set_font");
    EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(),
                            [](const Seen& call) { return AssetIndex(call.args[0]) == game::fnt_main; }));
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

}  // namespace intro_test
