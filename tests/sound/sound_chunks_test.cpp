// The sound chunks through the data builder and the chunk walk: what SOND,
// AUDO and AGRP register with the layer, empty slots, streamed sounds' paths,
// group files, and data files whose counts, offsets or lengths do not fit.
#include <cstring>
#include <string>
#include <vector>

#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_group.h"
#include "runner/data/save_paths.h"
#include "runner/gamedata/game_file.h"
#include "tests/sound/sound_test_support.h"

namespace sound_chunks_tests {

namespace {

using SoundChunks = SoundTest;

// Asset and image pointers in these tests point at a four-byte length, with the image bytes right
// after it, so callers compare from data + 4. The copy through memcpy works at unaligned addresses
// too.
uint32_t Length(const uint8_t* data) {
    uint32_t n = 0;
    std::memcpy(&n, data, 4);
    return n;
}

// Group 0: a WAV, a gap, an Ogg, a streamed sound; group 1: one WAV in its
// group file.
databuild::Description Game() {
    // The tests below depend on this shape: five slots including the gap, a real sound in slot 0
    // and two groups. Adding or reordering sounds changes the expected counts and indices, and
    // which entry the corruption cases hit.
    databuild::Description game;
    game.header->roomOrder = {0};
    game.rooms = std::vector<databuild::RoomDescription>{databuild::RoomDescription{}};
    std::vector<databuild::SoundDescription> sounds;
    sounds.push_back(databuild::ToneSound("snd_wav", 0.25f, 22050, false));
    sounds.emplace_back().present = false;
    sounds.push_back(databuild::ToneSound("snd_ogg", 0.25f, 22050, true));
    sounds.back().gain = 0.5f;
    // No image is given, so the 12.5 seconds expected after loading can only come from the
    // description.
    databuild::SoundDescription streamed;
    streamed.name = "snd_music";
    streamed.typeCode = 100;
    streamed.fileName = "music.ogg";
    streamed.duration = 12.5f;
    sounds.push_back(streamed);
    sounds.push_back(databuild::ToneSound("snd_far", 0.1f, 22050, false, 1));
    game.sounds = sounds;
    databuild::AudioGroupDescription group0, group1;
    group0.name = "audiogroup_default";
    group1.name = "music";
    group1.fileName = "audiogroup1.dat";
    game.audioGroups = std::vector<databuild::AudioGroupDescription>{group0, group1};
    return game;
}

TEST_F(SoundChunks, WhatTheWriterPutsTheReadersRegister) {
    const databuild::Description game = Game();
    std::vector<databuild::ExternalFile> files;
    // The main data comes back as bytes, and group 1's images go into files. That is why snd_far
    // loads with its group and duration known but no data.
    const std::vector<uint8_t> bytes = databuild::BuildWithFiles(game, &files);
    ASSERT_TRUE(Load(bytes)) << GameFile_LastError();
    ASSERT_EQ(Audio_AssetCount(), 5);

    struct Expected {
        const char* name;
        float gain;
        int32_t group;
        int32_t indexInGroup;
        double duration;
        bool hasData;
    };
    // The index within a group counts only sounds that have an image there. snd_ogg sits in slot 2
    // but is image 1 of group 0, because the gap takes no index, and the streamed sound gets -1.
    const Expected expected[] = {
        {"snd_wav", 1.0f, 0, 0, 0.25, true},    {"unused", 1.0f, -1, -1, -1.0, false},
        {"snd_ogg", 0.5f, 0, 1, 0.25, true},    {"snd_music", 1.0f, 0, -1, 12.5, false},
        {"snd_far", 1.0f, 1, 0, 0.1, false},
    };
    for (int32_t i = 0; i < 5; ++i) {
        const AudioAsset* asset = Audio_GetAsset(i);
        ASSERT_NE(asset, nullptr) << i;
        const Expected& e = expected[i];
        EXPECT_EQ(asset->name, e.name);
        EXPECT_FLOAT_EQ(asset->gain.Get(), e.gain) << e.name;
        EXPECT_EQ(asset->groupId, e.group) << e.name;
        EXPECT_EQ(asset->indexInGroup, e.indexInGroup) << e.name;
        // A quarter second at 22050 Hz is 5512.5 samples, so a duration worked out from a whole
        // number of samples would be about 2.3e-5 off and fail. The rounding of 0.1f, about
        // 1.5e-9, passes.
        EXPECT_NEAR(asset->duration, e.duration, 1e-6) << e.name;
        EXPECT_EQ(asset->data != nullptr, e.hasData) << e.name;
    }
    // The group-0 images are the writer's, byte for byte, inside the file.
    const AudioAsset* ogg = Audio_GetAsset(2);
    ASSERT_NE(ogg->data, nullptr);
    // The sizes must match before memcmp runs, since it reads the writer's full image size from
    // the loaded data.
    ASSERT_EQ(Length(ogg->data), game.sounds->at(2).image.size());
    EXPECT_EQ(std::memcmp(ogg->data + 4, game.sounds->at(2).image.data(), game.sounds->at(2).image.size()), 0);
    // Only a type-100 sound has a path: its file name in the bundle folder.
    char mapped[1024] = {};
    // The expected path goes through the same mapping, so the test does not depend on where the
    // bundle folder is.
    LoadSave_MapToBundlePath(mapped, sizeof mapped, "music.ogg");
    EXPECT_EQ(Audio_GetAsset(3)->filePath, mapped);
    EXPECT_TRUE(Audio_GetAsset(3)->streamed);
    EXPECT_EQ(Audio_GetAsset(0)->filePath, "");
    EXPECT_EQ(Audio_FindAsset("snd_far"), 4) << "the gap keeps the later slots";

    ASSERT_EQ(AudioGroups().Count(), 2);
    EXPECT_STREQ(AudioGroups().GetName(1), "music");
    EXPECT_STREQ(AudioGroups().GetFileName(1), "audiogroup1.dat");
    EXPECT_EQ(AudioGroups().Find(1)->sounds.size(), 1u);

    // Group 1's file: its one image is the writer's.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "audiogroup1.dat");
    std::vector<const uint8_t*> images;
    // The lambda captures nothing, so the vector that collects the image pointers reaches it
    // through the user argument.
    ASSERT_TRUE(Audio_WalkGroupFile(
        files[0].bytes.data(), uint32_t(files[0].bytes.size()),
        [](int32_t, const uint8_t* data, void* user) { static_cast<std::vector<const uint8_t*>*>(user)->push_back(data); },
        &images));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(Length(images[0]), game.sounds->at(4).image.size());
    EXPECT_EQ(std::memcmp(images[0] + 4, game.sounds->at(4).image.data(), game.sounds->at(4).image.size()), 0);
}

TEST_F(SoundChunks, EmptyGroupSlotsAreUnusedGroups) {
    databuild::Description game = Game();
    game.audioGroups->push_back(databuild::AudioGroupDescription{false});
    ASSERT_TRUE(Load(game)) << GameFile_LastError();
    // The empty slot still counts and keeps its index, as a gap among the sounds does.
    ASSERT_EQ(AudioGroups().Count(), 3);
    EXPECT_STREQ(AudioGroups().GetName(2), "unused");
    EXPECT_STREQ(AudioGroups().GetFileName(2), "unused.dat");
}

// Each edit makes one count, offset or length point past its chunk or the
// file: the load fails with the chunk named, and exits as other bad data does.
TEST_F(SoundChunks, CountsOffsetsAndLengthsThatDoNotFitFailTheLoad) {
    struct Case {
        const char* what;
        const char* tag;
        size_t field;  // offset in the chunk body
        uint32_t value;
        // When set, the value is subtracted from the file size. An entry placed 16 bytes before
        // the end starts inside the file, but its fields run past it.
        bool relativeToFileEnd;
        const char* message;
    };
    // Two values also catch 32-bit arithmetic. A count of 0x40000000 times four bytes an offset
    // wraps to 0, and a length of 0x7FFFFFF0 added to an offset of 16 or more passes the largest
    // signed value.
    const Case cases[] = {
        {"SOND count past the chunk", "SOND", 0, 1000, false, "SOND chunk"},
        {"SOND entry past the file", "SOND", 4, 16, true, "SOND chunk"},
        {"SOND name past the file", "SOND", 24, 0, false, "sound name"},
        {"AUDO count past the chunk", "AUDO", 0, 0x40000000, false, "AUDO chunk"},
        {"AUDO image longer than the file", "AUDO", 12, 0x7FFFFFF0, false, "AUDO chunk"},
        {"AGRP entry past the file", "AGRP", 4, 4, true, "AGRP chunk"},
    };
    const std::vector<uint8_t> good = databuild::Build(Game());
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so a failure comes from its own edit alone.
        std::vector<uint8_t> bytes = good;
        // Skipping the eight-byte chunk header leads to the body, where the count is at 0 and the
        // first entry's offset at 4. Those offsets count from the start of the file, so they index
        // bytes directly.
        const size_t body = FindChunk(bytes, c.tag) + 8;
        size_t at = body + c.field;
        uint32_t value = c.relativeToFileEnd ? uint32_t(bytes.size()) - c.value : c.value;
        if (std::string(c.what) == "SOND name past the file") {
            // The name offset is the first word of the sound's entry, outside the fixed part of
            // the body, so this case replaces both the field and the value of its row.
            at = ReadU32(bytes, body + 4);
            value = uint32_t(bytes.size()) + 8;
        }
        // Here the row's field is replaced by the first image's own position, where its length is
        // stored. The row's value is kept.
        if (std::string(c.what) == "AUDO image longer than the file") at = ReadU32(bytes, body + 4);
        WriteU32(bytes, at, value);
        EXPECT_FALSE(Load(bytes)) << c.what;
        EXPECT_NE(std::string(GameFile_LastError()).find(c.message), std::string::npos)
            << c.what << ": " << GameFile_LastError();
        // A bad SOND chunk leaves no assets at all. When AUDO or AGRP fails, the five slots from
        // SOND are already registered and stay.
        EXPECT_EQ(Audio_AssetCount(), c.tag == std::string("SOND") ? 0 : 5) << c.what << ": nothing half-registered";
    }
}

TEST_F(SoundChunks, AGroupFileWalkChecksEveryOffsetAndLength) {
    const std::vector<uint8_t> image = {1, 2, 3};
    const std::vector<uint8_t> good = databuild::WriteGroupFile({image, image});
    // The unedited file has to pass first, or the failures below would prove nothing. With no
    // callback the walk only checks.
    ASSERT_TRUE(Audio_WalkGroupFile(good.data(), uint32_t(good.size()), nullptr, nullptr));
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t keep;  // bytes kept of the file (0: all)
    };
    // The count is at byte 16 and the offsets follow from byte 20. Keeping 19 bytes cuts the count
    // short by one, and a count of 100 would need offsets up to byte 420.
    const Case cases[] = {
        {"shorter than its header", 0, 0, 19},
        {"a count past the end", 16, 100, 0},
        {"an offset past the end", 20, 1000, 0},
        {"a length past the end", 24, 0, 0},
        {"cut inside the last image", 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (std::string(c.what) == "a length past the end") {
            // Byte 24 holds the second image's offset, and the length is stored where it points.
            // Added in 32 bits, 0xFFFFFFFF would wrap to one less than the starting position and
            // seem to fit.
            WriteU32(bytes, ReadU32(bytes, 24), 0xFFFFFFFF);
        } else if (std::string(c.what) == "cut inside the last image") {
            bytes.resize(bytes.size() - 1);
        } else if (c.keep == 0) {
            WriteU32(bytes, c.at, c.value);
        }
        if (c.keep != 0) bytes.resize(c.keep);
        EXPECT_FALSE(Audio_WalkGroupFile(bytes.data(), uint32_t(bytes.size()), nullptr, nullptr)) << c.what;
    }
}

TEST_F(SoundChunks, AJsonDescriptionNamesSoundsAndGroups) {
    // The null entry is a gap like the one in Game(), so snd_far stays in slot 3. It also leaves
    // out the tone's rate, which the parser has to accept.
    const char* text = R"({"header": {"roomOrder": [0]}, "rooms": [{}],
        "sounds": [{"name": "snd_tone", "tone": {"seconds": 0.5, "rate": 22050, "ogg": true}, "type": 102},
                   null,
                   {"name": "snd_music", "type": 100, "fileName": "music.ogg", "gain": 0.25, "duration": 3},
                   {"name": "snd_far", "group": 1, "tone": {"seconds": 0.1}}],
        "audioGroups": [{"name": "audiogroup_default"}, {"name": "music", "file": "audiogroup1.dat"}]})";
    databuild::Description game;
    std::string error;
    ASSERT_TRUE(databuild::DescriptionFromJson(text, &game, &error)) << error;
    ASSERT_TRUE(Load(game)) << GameFile_LastError();
    ASSERT_EQ(Audio_AssetCount(), 4);
    EXPECT_EQ(Audio_GetAsset(0)->name, "snd_tone");
    EXPECT_NEAR(Audio_GetAsset(0)->duration, 0.5, 1e-6);
    EXPECT_NE(Audio_GetAsset(0)->data, nullptr);
    EXPECT_EQ(Audio_GetAsset(1)->name, "unused");
    EXPECT_FLOAT_EQ(Audio_GetAsset(2)->gain.Get(), 0.25f);
    EXPECT_EQ(Audio_GetAsset(3)->groupId, 1);
    EXPECT_STREQ(AudioGroups().GetFileName(1), "audiogroup1.dat");

    // In order: a name that is not a string, a sample rate too low to accept, a sound file that
    // does not exist, and a group file name that is not a string.
    const char* bad[] = {
        R"({"sounds": [{"name": 3}]})",
        R"({"sounds": [{"tone": {"seconds": 0.5, "rate": 100}}]})",
        R"({"sounds": [{"file": "no-such-file.wav"}]})",
        R"({"audioGroups": [{"name": "g", "file": 1}]})",
    };
    for (const char* t : bad) EXPECT_FALSE(databuild::DescriptionFromJson(t, &game, &error)) << t;
}

TEST_F(SoundChunks, NoAudioRegistersNothing) {
    // The option has to be set before the load, because registration happens during it. The load
    // itself still succeeds.
    g_CommandLineOptions.noAudio = true;
    ASSERT_TRUE(Load(Game())) << GameFile_LastError();
    EXPECT_EQ(Audio_AssetCount(), 0);
    EXPECT_EQ(AudioGroups().Count(), 0);
}

}  // namespace

namespace {

// The layer's refusal during registration is a runtime error, as anywhere:
// with no script running it is shown and ends the game.
TEST_F(SoundChunks, AnImageWithoutItsSoundIsARuntimeError) {
    std::vector<uint8_t> bytes = databuild::Build(Game());
    const size_t body = FindChunk(bytes, "SOND") + 8;
    // Group 0 has only images 0 and 1. With the first sound claiming index 7, image 0 no longer
    // has a sound to go to.
    WriteU32(bytes, ReadU32(bytes, body + 4) + 32, 7);  // the first sound's index within its group
    // Load returns true because every offset and length still fits, so the error shows only in the
    // output and the VM error state.
    EXPECT_TRUE(Load(bytes)) << "the data itself fits";
    EXPECT_NE(output.text.find("ERROR!!! :: "), std::string::npos) << AllText();
    EXPECT_NE(output.text.find("An audio asset from the given audio group with the given index could not be found"),
              std::string::npos);
    EXPECT_TRUE(g_VMErrorState.occurred);
}

}  // namespace

}  // namespace sound_chunks_tests
