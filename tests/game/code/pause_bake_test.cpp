// The outlined fonts that the pause menu's Create bakes for the whole game,
// in the real start-up on the file the build writes (nothing faked; the
// record of the main menu's tests installed after the start): a run going
// from the boot room to the main menu, the hub, the pause, back to the main
// menu by its confirmation and to the hub again bakes no font after the
// boot room and goes on without the text library's fatal error, both fonts
// known to the library; a marked-up "[fnt_main_out]" text then draws quads
// from a page other than the main font's.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/input/input_messages.h"
#include "tests/game/code/main_menu_fixture.h"

namespace pause_bake_test {

using main_menu_fixture::AssetIndex;
using main_menu_fixture::CallsOf;
using main_menu_fixture::Recorded;

class PauseBake : public main_menu_fixture::MenuRun {
protected:
    bool Paused() { return Global("pause").Bool(); }
    bool FontKnown(const char* name) { return Call(vnl_self_vnl_Script_ruzovazo_font_exists, {name}).Bool(); }
    void GoTo(int32_t room) {
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, room)});
        ASSERT_GT(StepUntil(10, [&] { return Room() == room; }), 0);
        Step(5);
    }
    // Bakes since the record started: each draws through the 2-pixel
    // outline program.
    static int32_t Bakes() {
        int32_t count = 0;
        for (const auto& call : CallsOf("shader_set")) {
            count += AssetIndex(call.args[0]) == game::shd_ruzovazo_outline_8dir_2px;
        }
        return count;
    }
    static uint64_t PageOf(int32_t font) {
        const CFontVN* record = Font_Get(font);
        if (record == nullptr || record->GetPageEntry() == nullptr) return 0;
        const GPUTexture* page = GR_Texture_GetD3D(record->GetPageEntry()->textureId);
        return page != nullptr && page->d3d != nullptr ? NullGfxDevice::IdOf(page->d3d->texture.get()) : 0;
    }
};

TEST_F(PauseBake, TheFontsAreBakedOnceForTheWholeRun) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
    Recorded().clear();
    EXPECT_TRUE(FontKnown("fnt_main_out"));
    EXPECT_TRUE(FontKnown("fnt_main_small_out"));
    ASSERT_GT(StepUntil(600, [this] { return Room() == game::rm_main_menu; }), 0) << AllText();
    GoTo(game::rm_lighthouse);
    IO_OnKeyDown(27, 0, false);
    Step();
    IO_OnKeyUp(27, 0);
    Step();
    ASSERT_TRUE(Paused());
    // "В ГЛАВНОЕ МЕНЮ", then "ДА".
    ClickAt(960, 630);
    ClickAt(880, 920);
    ASSERT_EQ(Room(), game::rm_main_menu);
    EXPECT_FALSE(Paused());
    GoTo(game::rm_lighthouse);
    EXPECT_TRUE(harness_.Running()) << AllText();
    EXPECT_EQ(Bakes(), 0);
    EXPECT_TRUE(FontKnown("fnt_main_out"));
    EXPECT_TRUE(FontKnown("fnt_main_small_out"));

    auto& device = *dynamic_cast<NullGfxDevice*>(g_pDevice);
    device.ClearRecord();
    Call(vnl_self_vnl_Script_draw_text_ruzovazo, {10.0, 10.0, "[fnt_main_out]Пыльца"});
    const uint64_t mainPage = PageOf(game::fnt_main);
    int32_t quads = 0;
    for (const NullGfxDraw& d : device.Draws()) {
        if (d.textures[0] != 0 && d.textures[0] != mainPage && !d.vertices.empty()) ++quads;
    }
    EXPECT_GT(quads, 0) << "drawn from the baked page";
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
    // A bake of a new name is seen by the count.
    Call(vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px,
         {"fnt_main_small", "fnt_probe_out", 0, 0, vnl::Value()});
    EXPECT_GT(Bakes(), 0);
}

}  // namespace pause_bake_test
