// The alias tables, the whitelists, the reading of a typist sound argument
// and sound playback, on the real start-up with sounds made at run time
// from buffers (the harness's audio device), and the parser's in-line sound
// and sprite look-ups that read the same tables.
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "tests/textlib/textlib_fixture.h"

namespace external_test {

// Drives the sound and sprite scripts through their link records and checks what they return,
// throw, store and log. The fixture class starts the runner before each test. MakeSound then
// supplies sounds that have no asset name, so a test can register one under an alias, play it, or
// free it first. Results come back three ways: as a number where -1 means no sound, as an array
// that Numbers flattens for comparison, or as an error text that Caught returns. Order matters
// inside the tests, because an alias stays registered until it is removed by name.
VNL_FUNC(audio_create_buffer_sound);
VNL_FUNC(audio_free_buffer_sound);
VNL_FUNC(audio_sound_get_asset);
VNL_FUNC(buffer_create);
VNL_FUNC(buffer_fill);
VNL_FUNC(is_method);
VNL_GLOBAL(ruzovazo_external_sound_add);
VNL_GLOBAL(ruzovazo_external_sprite_remove);
VNL_GLOBAL(ruzovazo_whitelist_sprite);
VNL_GLOBAL(__ruzovazo_parse_sound_array_string);
VNL_GLOBAL(__ruzovazo_play_sound);

class ExternalTest : public textlib_fixture::TextlibRun {
protected:
    // The base set-up has to run before Start. A fatal failure here makes googletest skip the test
    // body, so no test calls a script on a runner that did not start.
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start({.inlineAssets = true}));
    }
    // A short silent sound made from a buffer.
    vnl::Value MakeSound() {
        // The frame is what the error handler below needs to read the message out of the thrown
        // struct.
        vnl::Frame f("external_test", nullptr, nullptr);
        vnl::Value sound;
        vnl::Try(
            [&] {
                // The size 4096 is repeated in the create, fill and sound calls. Change the three
                // together, or the filled part and the part used as sound no longer match the
                // buffer.
                const vnl::Value buffer = Call(vnl_fn_buffer_create, {4096, 0, 1});
                Call(vnl_fn_buffer_fill, {buffer, 0, 1, 0, 4096});
                sound = Call(vnl_fn_audio_create_buffer_sound, {buffer, 4, 44100, 0, 4096, 0});
            },
            [&](const vnl::Value& error) {
                ADD_FAILURE() << vnl::Call(f, vnl_fn_variable_struct_get, error, "message").Text();
            });
        // After an error the value is still the undefined one it started as. The failure is
        // already recorded, but the test goes on unless it checks the value itself.
        return sound;
    }
    // Runs the script and returns the message of the error it throws, or an empty string if it
    // throws nothing. Searching the result for a fragment therefore also fails when no error came.
    std::string Caught(const LinkRecord& script, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("external_test", nullptr, nullptr);
        std::string message;
        vnl::Try([&] { Call(script, args); },
                 [&](const vnl::Value& error) {
                     message = vnl::Call(f, vnl_fn_variable_struct_get, error, "message").Text();
                 });
        return message;
    }
    // Copies a runner array into a vector, so that one comparison covers its length, its order and
    // its values.
    std::vector<double> Numbers(const vnl::Value& array) {
        std::vector<double> out;
        vnl::Frame f("external_test", nullptr, nullptr);
        for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, array).Int(); ++i) {
            out.push_back(vnl::Index(array, i).Real());
        }
        return out;
    }
};

TEST_F(ExternalTest, TheStartUpBindsEachFunctionToItsGlobal) {
    for (const LinkRecord* global : {&vnl_global_ruzovazo_external_sound_add, &vnl_global_ruzovazo_external_sprite_remove,
                                     &vnl_global_ruzovazo_whitelist_sprite,
                                     &vnl_global___ruzovazo_parse_sound_array_string, &vnl_global___ruzovazo_play_sound}) {
        // The value is read from the global at this point, after start-up, so a global that was
        // declared but not bound to a method fails here.
        EXPECT_TRUE(Call(vnl_fn_is_method, {vnl::GetGlobal(*global)}).Bool());
    }
}

TEST_F(ExternalTest, AliasesAreAddedQueriedAndRemoved) {
    const vnl::Value sound = MakeSound();
    // The rest of the test stores and compares this handle, so it stops here if the sound could
    // not be made.
    ASSERT_FALSE(sound.IsUndefined());
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_external_sound_exists, {"step"}).Real(), 0);
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_add, {sound, "step"});
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_external_sound_exists, {"step"}).Real(), 1);
    // A taken alias is refused even for the very sound it already names. Adding is not a silent
    // overwrite.
    EXPECT_NE(Caught(vnl_self_vnl_Script_ruzovazo_external_sound_add, {sound, "step"})
                  .find("External sound alias \"step\" already exists"),
              std::string::npos);
    EXPECT_NE(Caught(vnl_self_vnl_Script_ruzovazo_external_sound_add, {-1.0, "other"}).find("Audio asset -1 could not be found"),
              std::string::npos);
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_external_sound_exists, {"other"}).Real(), 0) << "nothing stored";
    // Removing an unknown alias must neither raise an error nor create an entry, and "step" must
    // survive both this and the refused adds above.
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_remove, {"never_added"});
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_external_sound_exists, {"never_added"}).Real(), 0);
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_external_sound_exists, {"step"}).Real(), 1);
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_remove, {"step"});
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_external_sound_exists, {"step"}).Real(), 0);

    // The sprite side refuses a bad handle in the same way and leaves no alias behind, and the
    // removal that follows finds nothing to remove.
    EXPECT_NE(Caught(vnl_self_vnl_Script_ruzovazo_external_sprite_add, {-1.0, "coin"}).find("Sprite asset -1 could not be found"),
              std::string::npos);
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_external_sprite_exists, {"coin"}).Real(), 0);
    Call(vnl_self_vnl_Script_ruzovazo_external_sprite_remove, {"coin"});

    Call(vnl_self_vnl_Script_ruzovazo_whitelist_sound, {sound});
    Call(vnl_self_vnl_Script_ruzovazo_whitelist_sprite, {"spr"});
    // The whitelists are checked directly in the maps held by the system state. Each key is the
    // value that was passed in: the handle for the sound, the text for the sprite.
    const vnl::Value state = Field(System(), "__state");
    EXPECT_TRUE(Call(vnl_fn_ds_map_exists, {Field(state, "__sound_whitelist_map"), sound}).Bool());
    EXPECT_TRUE(Call(vnl_fn_ds_map_exists, {Field(state, "__sprite_whitelist_map"), "spr"}).Bool());
}

TEST_F(ExternalTest, PlayingResolvesAliasesAndAnswersMinusOneForNoSound) {
    const vnl::Value sound = MakeSound();
    const vnl::Value gone = MakeSound();
    // Freed before use, so this handle once named a real sound and now names none. That is a
    // different case from -1 or an unknown name.
    Call(vnl_fn_audio_free_buffer_sound, {gone});
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_add, {sound, "step"});
    for (const vnl::Value& missing : {vnl::Value(-1.0), vnl::Value("no_such_sound"), gone}) {
        EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_play_sound, {missing, 1.0, 1.0}).Real(), -1);
    }
    // Never whitelisted, played by its alias and as itself alike.
    const double byAlias = Call(vnl_self_vnl_Script___ruzovazo_play_sound, {"step", 1.0, 1.0}).Real();
    const double bySound = Call(vnl_self_vnl_Script___ruzovazo_play_sound, {sound, 1.0, 1.0}).Real();
    EXPECT_GE(byAlias, 400000);
    EXPECT_GE(bySound, 400000);
    // Both calls play the same sound, yet the numbers differ, because each play returns a playback
    // of its own and not the sound's handle.
    EXPECT_NE(byAlias, bySound);
}

TEST_F(ExternalTest, AnAliasShadowsTheSoundAssetOfItsName) {
    const vnl::Value asset = Call(vnl_fn_asset_get_index, {"snd_step"});
    // Played before the alias exists, as the baseline: the name leads to the asset.
    const double asItself = Call(vnl_self_vnl_Script___ruzovazo_play_sound, {"snd_step", 1.0, 1.0}).Real();
    ASSERT_GE(asItself, 400000);
    // The returned number identifies a playback, so it has to be mapped back to its sound before
    // it can be compared with the asset.
    EXPECT_EQ(Call(vnl_fn_audio_sound_get_asset, {asItself}).Real(), asset.Real());

    const vnl::Value sound = MakeSound();
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_add, {sound, "snd_step"});
    const double byAlias = Call(vnl_self_vnl_Script___ruzovazo_play_sound, {"snd_step", 1.0, 1.0}).Real();
    ASSERT_GE(byAlias, 400000);
    EXPECT_EQ(Call(vnl_fn_audio_sound_get_asset, {byAlias}).Real(), sound.Real()) << "the alias wins";
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"snd_step"}).Real(), asset.Real())
        << "the single-name form reads no alias";
    // The bracketed form does look at aliases, so the same name gives the made sound here and the
    // asset in the bare form above.
    EXPECT_EQ(Numbers(Call(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"[\"snd_step\"]"})),
              std::vector<double>{sound.Real()});

    // A name of an asset that is no sound plays nothing.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script___ruzovazo_play_sound, {"spr_coin", 1.0, 1.0}), "");
    // The call is made twice on purpose: the first shows that no error is raised, this one reads
    // the answer.
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_play_sound, {"spr_coin", 1.0, 1.0}).Real(), -1);
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"[\"spr_coin\"]"}), "");

    // Removed, the name plays the asset again.
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_remove, {"snd_step"});
    const double again = Call(vnl_self_vnl_Script___ruzovazo_play_sound, {"snd_step", 1.0, 1.0}).Real();
    EXPECT_EQ(Call(vnl_fn_audio_sound_get_asset, {again}).Real(), asset.Real());
}

TEST_F(ExternalTest, ASoundFreedAfterItsAliasPlaysNothing) {
    const vnl::Value sound = MakeSound();
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_add, {sound, "blip"});
    // The sound must be freed after the alias is added, since the add refuses a handle it cannot
    // find.
    Call(vnl_fn_audio_free_buffer_sound, {sound});
    // The alias stays (nothing cleans the table), but it resolves to no
    // sound: -1 and nothing played, in either form.
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_external_sound_exists, {"blip"}).Real(), 1);
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_play_sound, {"blip", 1.0, 1.0}).Real(), -1);
    // The dead alias is left out of the array and does not appear as -1, so two names give one
    // number, the asset of "snd_step".
    EXPECT_EQ(Numbers(Call(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"[\"blip\", \"snd_step\"]"})),
              std::vector<double>{Call(vnl_fn_asset_get_index, {"snd_step"}).Real()});
    // A new sound under the same alias needs the old alias removed first.
    EXPECT_NE(Caught(vnl_self_vnl_Script_ruzovazo_external_sound_add, {MakeSound(), "blip"}).find("already exists"),
              std::string::npos);
}

TEST_F(ExternalTest, SoundArrayStringsResolveNamesInOrder) {
    const vnl::Value first = MakeSound();
    const vnl::Value last = MakeSound();
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_add, {first, "one"});
    Call(vnl_self_vnl_Script_ruzovazo_external_sound_add, {last, "three"});
    // "two" is not registered and is dropped without a gap: three names give two sounds, still in
    // the order written.
    EXPECT_EQ(Numbers(Call(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"[\"one\",\"two\",\"three\"]"})),
              (std::vector<double>{first.Real(), last.Real()}));
    // Spaces before the bracket do not stop the text from being read as an array.
    EXPECT_EQ(Numbers(Call(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"   [\"three\"]"})),
              std::vector<double>{last.Real()});
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"one"}).Real(), -1)
        << "the single-name form reads no alias";
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"  obj_textlib_probe"}).Real(), -1)
        << "leading spaces before a name";
    // The same name without the spaces does resolve, so the -1 above comes from the spaces and not
    // from an unknown name.
    EXPECT_NE(Call(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {"obj_textlib_probe"}).Real(), -1);
    EXPECT_NE(Caught(vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, {" [not json"})
                  .find("Could not parse sound array string (please check the debug log)"),
              std::string::npos);
    // The two spaces after the colon matter: one belongs to the log prefix, the other is the
    // leading space of the text itself. Trimmed text would show one space and match no line.
    EXPECT_EQ(LogLines("RedoveruVA:  [not json").size(), 1u) << "the untrimmed text traced first";
}

}  // namespace external_test
