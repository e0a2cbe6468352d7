// Audio groups on the test device with the fake clock and loader threads
// that run when the test says: refusals, load progress and the loaded
// notices, the image handed back after an unload that waits for the group's
// voices, sounds attached to a loaded group, the group gain, the asset-data
// interface, a load that fixed-frame delivery completes by the next tick,
// and shutdown while a group loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/jobs.h"
#include "tests/audio/sound_asset_support.h"

namespace {

class Groups : public SoundAssetLayer {
protected:
    void SetUp() override {
        SoundAssetLayer::SetUp();
        SteppedThreads::Install();
    }

    int32_t State(int32_t group) {
        int32_t state = -1;
        EXPECT_EQ(ZQAL_GroupGetState(group, &state), ZQAL_OK);
        return state;
    }
    double Progress(int32_t group) {
        double progress = -1.0;
        EXPECT_EQ(ZQAL_GroupGetLoadProgress(group, &progress), ZQAL_OK);
        return progress;
    }
    std::vector<int32_t> PollLoaded() {
        std::vector<int32_t> ids;
        int32_t id = -1;
        while (ZQAL_GroupPollLoaded(&id) == ZQAL_OK) ids.push_back(id);
        return ids;
    }
    // The group file image a load hands over (the sounds' data point into
    // their own copies here; only the pointer matters to the layer).
    void* File() { return groupFile.data(); }
    // Gives the group's sounds their images again, as a group file read does.
    void GiveImages(int32_t group, const std::vector<uint8_t>& image, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const std::vector<uint8_t>& data = images.emplace_back(LengthPrefixed(image));
            ASSERT_EQ(ZQAL_GroupSetAssetData(group, i, data.data()), ZQAL_OK);
        }
    }
    // Load, the loader's work, then the tick that sees it.
    void LoadNow(int32_t group) {
        ASSERT_EQ(ZQAL_GroupLoad(group, File()), ZQAL_OK);
        SteppedThreads::RunAll();
        ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
        ASSERT_EQ(State(group), kAudioGroupLoaded);
    }

    const std::vector<int16_t> saw = SawSamples(24000);
    const std::vector<uint8_t> wav = WavImage(saw, 1, 48000);
    std::vector<uint8_t> groupFile = std::vector<uint8_t>(16, 0);
};

TEST_F(Groups, RefusedLoadsAndUnloadsLogNothingAndACycleLogsFourLines) {
    StartWith(4, [&] {
        Register("snd_a", 101, &wav, 1);
        Register("snd_b", 101, &wav, 1);
        Register("snd_c", 101, &wav, 2);
    });
    CapturedLogLines().clear();
    const auto refusedLoad = [&](int32_t group, const char* why) {
        SCOPED_TRACE(why);
        EXPECT_EQ(ZQAL_GroupLoad(group, File()), ZQAL_NOT_ALLOWED);
        EXPECT_STREQ(ZQAL_GetLastError(), "Failed to load audio group\n");
    };
    const auto refusedUnload = [&](int32_t group, const char* why) {
        SCOPED_TRACE(why);
        EXPECT_EQ(ZQAL_GroupUnload(group), ZQAL_NOT_ALLOWED);
        EXPECT_STREQ(ZQAL_GetLastError(), "Failed to unload audio group\n");
    };
    refusedLoad(0, "group 0");
    refusedLoad(3, "no sounds");
    refusedLoad(9, "no such group");
    refusedUnload(0, "group 0");
    refusedUnload(9, "no such group");
    refusedUnload(2, "not loaded");
    EXPECT_TRUE(CapturedLogLines().empty());

    ASSERT_EQ(ZQAL_GroupLoad(1, File()), ZQAL_OK);
    refusedLoad(1, "loading");
    SteppedThreads::RunAll();
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    refusedLoad(1, "loaded");
    ASSERT_EQ(ZQAL_GroupUnload(1), ZQAL_OK);
    refusedLoad(1, "unloading");
    refusedUnload(1, "unloading");
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(CapturedLogLines(), (std::vector<std::string>{
                                      "5:Audio group 1 -> Loading...\n",
                                      "5:Audio group 1 -> Loaded\n",
                                      "5:Audio group 1 -> Unloading...\n",
                                      "5:Audio group 1 -> Unloaded\n",
                                  }));
    EXPECT_EQ(State(1), kAudioGroupUnloaded);
}

TEST_F(Groups, ProgressNoticesAndTheImageHandedBack) {
    const std::vector<uint8_t> ogg = OggImage(saw, 1, 48000);
    int32_t decoded = -1, plain = -1;
    StartWith(2, [&] {
        decoded = Register("snd_decoded", 103, &ogg, 1);
        plain = Register("snd_plain", 101, &wav, 1);
    });
    EXPECT_EQ(PollLoaded(), std::vector<int32_t>{0});
    EXPECT_EQ(Progress(1), 0.0);
    ASSERT_EQ(ZQAL_GroupLoad(1, File()), ZQAL_OK);
    EXPECT_EQ(State(1), kAudioGroupLoading);
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(Progress(1), 0.0);
    EXPECT_EQ(Progress(0), 100.0);
    SteppedThreads::RunAll();
    EXPECT_EQ(Progress(1), 0.0);  // until a tick has seen the loader finish
    EXPECT_TRUE(PollLoaded().empty());
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(Progress(1), 100.0);
    EXPECT_EQ(PollLoaded(), std::vector<int32_t>{1});
    EXPECT_TRUE(zqalIsBuffer(Asset(decoded).bufferName));
    EXPECT_TRUE(zqalIsBuffer(Asset(plain).bufferName));
    void* back = nullptr;
    EXPECT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_NOTHING_TO_REPORT);

    ASSERT_EQ(ZQAL_GroupUnload(1), ZQAL_OK);
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(Asset(decoded).bufferName, -1);
    EXPECT_EQ(Asset(plain).bufferName, -1);
    EXPECT_EQ(Asset(plain).data, nullptr);
    EXPECT_EQ(Progress(1), 0.0);
    ASSERT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_OK);
    EXPECT_EQ(back, File());
    EXPECT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_NOTHING_TO_REPORT);

    // Loaded again from a new read of the file.
    GiveImages(1, wav, 2);
    LoadNow(1);
    EXPECT_TRUE(zqalIsBuffer(Asset(plain).bufferName));
    EXPECT_EQ(ZQAL_GroupPollLoaded(nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_GroupPollDataToFree(nullptr), ZQAL_NULL_ARGUMENT);
}

TEST_F(Groups, TheInterfaceDescribesGroupsAndRefusesUnknownOnes) {
    int32_t plain = -1;
    StartWith(3, [&] {
        Register("snd_zero", 101, &wav, 0);
        plain = Register("snd_one", 101, &wav, 1);
        Register("snd_one_b", 101, &wav, 1);
    });
    int32_t count = -1;
    ASSERT_EQ(ZQAL_GroupGetCount(&count), ZQAL_OK);
    EXPECT_EQ(count, 3);
    const char* text = nullptr;
    ASSERT_EQ(ZQAL_GroupGetName(1, &text), ZQAL_OK);
    EXPECT_STREQ(text, "audiogroup1");
    ASSERT_EQ(ZQAL_GroupGetFilename(1, &text), ZQAL_OK);
    EXPECT_STREQ(text, "audiogroup1.dat");
    ASSERT_EQ(ZQAL_GroupGetName(7, &text), ZQAL_OK);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(ZQAL_GroupGetNumAssets(1, &count), ZQAL_OK);
    EXPECT_EQ(count, 2);
    std::vector<int32_t> ids(3, -1);
    ASSERT_EQ(ZQAL_GroupGetAssetIds(1, ids.data(), 2), ZQAL_OK);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, -1}));
    ids.assign(3, -1);
    ASSERT_EQ(ZQAL_GroupGetAssetIds(1, ids.data(), 1), ZQAL_OK);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, -1, -1}));
    EXPECT_EQ(State(0), kAudioGroupLoaded);

    float gain = 0.0f;
    int32_t state = 0;
    const struct {
        const char* name;
        int32_t code;
    } unknown[] = {
        {"GetState", ZQAL_GroupGetState(7, &state)},
        {"GetNumAssets", ZQAL_GroupGetNumAssets(-1, &count)},
        {"GetGain", ZQAL_GroupGetGain(7, &gain)},
        {"SetGain", ZQAL_GroupSetGain(7, 1.0f, 0)},
    };
    for (const auto& test : unknown) EXPECT_EQ(test.code, ZQAL_NO_SUCH_INDEX) << test.name;
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio group\n");
    EXPECT_EQ(ZQAL_GroupCreate("x", "y", nullptr), ZQAL_NULL_ARGUMENT);

    EXPECT_EQ(ZQAL_GroupSetAssetData(1, 5, wav.data()), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(),
                 "An audio asset from the given audio group with the given index could not be found\n");
    // New data: the sound lets its buffer go.
    LoadNow(1);
    const int32_t old = Asset(plain).bufferName;
    ASSERT_TRUE(zqalIsBuffer(old));
    const std::vector<uint8_t>& data = images.emplace_back(LengthPrefixed(wav));
    ASSERT_EQ(ZQAL_GroupSetAssetData(1, 0, data.data()), ZQAL_OK);
    EXPECT_FALSE(zqalIsBuffer(old));
    EXPECT_EQ(Asset(plain).bufferName, -1);
    EXPECT_EQ(Asset(plain).data, data.data());
}

// A sound attached to a group that is loaded is prepared at once; to an
// unloaded group, not until the group loads.
TEST_F(Groups, ASoundAttachedToALoadedGroupIsPreparedAtOnce) {
    StartWith(3, [&] {
        Register("snd_one", 101, &wav, 1);
        Register("snd_two", 101, &wav, 2);
    });
    LoadNow(1);
    const auto attach = [&](int32_t group) {
        auto asset = std::make_unique<AudioAsset>();
        asset->groupId = group;
        asset->data = images.emplace_back(LengthPrefixed(wav)).data();
        AudioAsset* record = asset.get();
        AddAsset(std::move(asset), Audio_AssetTables().assets, 0);
        AudioGroups().Find(group)->AddSound(record);
        return record;
    };
    EXPECT_TRUE(zqalIsBuffer(attach(1)->bufferName));
    EXPECT_FALSE(zqalIsBuffer(attach(2)->bufferName));
}

TEST_F(Groups, TwoLoadsComeOutInTheOrderTheirTicksSawThem) {
    StartWith(3, [&] {
        Register("snd_one", 101, &wav, 1);
        Register("snd_two", 101, &wav, 2);
    });
    PollLoaded();
    ASSERT_EQ(ZQAL_GroupLoad(1, File()), ZQAL_OK);
    ASSERT_EQ(ZQAL_GroupLoad(2, File()), ZQAL_OK);
    ASSERT_EQ(SteppedThreads::Live().size(), 2u);
    SteppedThreads::Run(SteppedThreads::Live()[1]);
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(State(1), kAudioGroupLoading);
    EXPECT_EQ(State(2), kAudioGroupLoaded);
    SteppedThreads::RunAll();
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(PollLoaded(), (std::vector<int32_t>{2, 1}));
    EXPECT_TRUE(SteppedThreads::Live().empty());
}

// Unloading while a voice of the group plays: state 3 at once, the voice
// fades, and the tick after its source stopped frees the buffers.
TEST_F(Groups, AnUnloadWaitsForTheGroupsVoicesToFadeOut) {
    int32_t sound = -1;
    StartWith(2, [&] { sound = Register("snd_one", 101, &wav, 1); });
    LoadNow(1);
    AudioNoise* voice = Play(sound);
    ASSERT_NE(voice, nullptr);
    RenderPeriods(2);
    CapturedLogLines().clear();
    ASSERT_EQ(ZQAL_GroupUnload(1), ZQAL_OK);
    EXPECT_EQ(State(1), kAudioGroupUnloading);
    EXPECT_EQ(voice->stopping, 1);
    EXPECT_EQ(Source(voice)->state, AL_STOPPING_ZQ);
    const int32_t buffer = Asset(sound).bufferName;
    int32_t ticksUnloading = 0;
    while (voice->active != 0 && ticksUnloading < 50) {
        RenderPeriods(1);
        if (voice->active != 0) {
            EXPECT_EQ(State(1), kAudioGroupUnloading);
            EXPECT_TRUE(zqalIsBuffer(buffer));
        }
        ++ticksUnloading;
    }
    // The stopped source was seen by a tick's first steps; its group step
    // then found no voice left.
    EXPECT_GT(ticksUnloading, 1);
    EXPECT_EQ(State(1), kAudioGroupUnloaded);
    EXPECT_FALSE(zqalIsBuffer(buffer));
    EXPECT_EQ(CapturedLogLines(), (std::vector<std::string>{"5:Audio group 1 -> Unloading...\n",
                                                           "5:Audio group 1 -> Unloaded\n"}));
    void* back = nullptr;
    EXPECT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_OK);
}

// A compressed sound of the group decodes from the group file image while it
// plays: the unload hands the image back only once its decode task is gone
// too, not as soon as the voice stops (the decoder read the freed image).
TEST_F(Groups, AnUnloadKeepsTheImageUntilTheGroupsDecodeTasksAreGone) {
    const std::vector<uint8_t> ogg = OggImage(saw, 1, 48000);
    int32_t sound = -1;
    StartWith(2, [&] { sound = Register("snd_compressed", 102, &ogg, 1); });
    LoadNow(1);
    ASSERT_NE(StartStream(sound, true), nullptr);
    RenderPeriods(3);
    const std::vector<AudioAsset*> sounds = {&Asset(sound)};
    ASSERT_TRUE(DecodeTaskManager_HoldsTaskOf(Manager(), sounds));
    ASSERT_EQ(ZQAL_GroupUnload(1), ZQAL_OK);
    int32_t periods = 0;
    while (State(1) != kAudioGroupUnloaded && periods < 100) {
        RenderPeriods(1);
        ++periods;
        if (State(1) == kAudioGroupUnloaded) {
            EXPECT_FALSE(DecodeTaskManager_HoldsTaskOf(Manager(), sounds)) << "the image went back under a decoder";
        } else {
            void* early = nullptr;
            EXPECT_NE(ZQAL_GroupPollDataToFree(&early), ZQAL_OK);
        }
    }
    EXPECT_EQ(State(1), kAudioGroupUnloaded);
    void* back = nullptr;
    EXPECT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_OK);
    EXPECT_EQ(back, File());
}

TEST_F(Groups, TheGroupGainFadesItsVoicesAndStopAllFadesThemOut) {
    int32_t sound = -1;
    StartWith(2, [&] { sound = Register("snd_one", 101, &wav, 1); });
    LoadNow(1);
    AudioNoise* voice = Play(sound);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(ZQAL_GroupSetGain(1, 0.5f, 0), ZQAL_OK);
    float gain = 0.0f;
    ASSERT_EQ(ZQAL_GroupGetGain(1, &gain), ZQAL_OK);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    EXPECT_FLOAT_EQ(voice->CalcGain(), 0.5f);
    // Below 0 is 0, over 100 ms of the audio clock.
    ASSERT_EQ(ZQAL_GroupSetGain(1, -3.0f, 100), ZQAL_OK);
    fake.AdvanceMilliseconds(50);
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_NEAR(voice->CalcGain(), 0.25f, 1e-4f);
    EXPECT_NEAR(Source(voice)->targetGain, 0.25f, 1e-4f);
    ASSERT_EQ(ZQAL_GroupSetGain(1, std::nanf(""), -5), ZQAL_OK);
    ASSERT_EQ(ZQAL_GroupGetGain(1, &gain), ZQAL_OK);
    EXPECT_EQ(gain, 0.0f);

    // Heard again, then faded out.
    ASSERT_EQ(ZQAL_GroupSetGain(1, 1.0f, 0), ZQAL_OK);
    RenderPeriods(2);
    EXPECT_EQ(ZQAL_GroupStopAll(1), ZQAL_OK);
    EXPECT_EQ(voice->stopping, 1);
    EXPECT_EQ(State(1), kAudioGroupLoaded);
    EXPECT_EQ(ZQAL_GroupStopAll(42), ZQAL_OK);
}

// Under fixed-frame delivery the tick joins a loading group's loader before
// it reads the flag: a load started in one frame is loaded by the next tick,
// on real threads too.
TEST_F(Groups, FixedFrameDeliveryCompletesALoadByTheNextTick) {
    InstallDefaultHostTables();
    InstallLogCapture();
    Jobs_SetFixedFrameDelivery(true);
    int32_t sound = -1;
    StartWith(2, [&] {
        for (int32_t i = 0; i < 4; ++i) sound = Register("snd", 101, &wav, 1);
    });
    ASSERT_EQ(ZQAL_GroupLoad(1, File()), ZQAL_OK);
    ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
    EXPECT_EQ(State(1), kAudioGroupLoaded);
    EXPECT_TRUE(zqalIsBuffer(Asset(sound).bufferName));
    Jobs_SetFixedFrameDelivery(false);
}

// Shutdown while a group of ten sounds loads on a real thread: the loader
// is joined before anything it uses goes, and the image comes back.
TEST_F(Groups, QuitWhileATenSoundGroupLoadsLeavesNothingBehind) {
    InstallDefaultHostTables();
    InstallLogCapture();
    const std::vector<uint8_t> ogg = OggImage(saw, 1, 48000);
    StartWith(2, [&] {
        for (int32_t i = 0; i < 10; ++i) Register("snd", i % 2 == 0 ? 103 : 101, i % 2 == 0 ? &ogg : &wav, 1);
    });
    ASSERT_EQ(ZQAL_GroupLoad(1, File()), ZQAL_OK);
    ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
    void* back = nullptr;
    ASSERT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_OK);
    EXPECT_EQ(back, File());
    EXPECT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_NOTHING_TO_REPORT);
    int32_t count = -1;
    ASSERT_EQ(ZQAL_GroupGetCount(&count), ZQAL_OK);
    EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

// The list forms that the chunk readers use answer as the one-at-a-time forms
// called in order: the groups made together get the sounds registered before
// them, in table order; each index's data goes to the first sound of the
// group with that index, a second sound of the same index keeps its own, and
// an index with no sound answers 5 while the others still take theirs.
TEST_F(Groups, TheListFormsAnswerAsTheOneAtATimeFormsInOrder) {
    int32_t first = -1, second = -1, repeat = -1;
    StartWith(1, [&] {
        first = Register("snd_first", 101, nullptr, 1);
        Register("snd_other_group", 101, nullptr, 2);
        second = Register("snd_second", 101, nullptr, 1);
        nextIndexInGroup[1] = 0;
        repeat = Register("snd_repeat", 101, nullptr, 1);
    });
    const char* names[] = {"music", "voices"};
    const char* files[] = {"audiogroup1.dat", "audiogroup2.dat"};
    int32_t firstId = -1;
    ASSERT_EQ(ZQAL_GroupCreateList(names, files, 2, &firstId), ZQAL_OK);
    EXPECT_EQ(firstId, 1);
    std::vector<int32_t> ids(3, -1);
    ASSERT_EQ(ZQAL_GroupGetAssetIds(1, ids.data(), 3), ZQAL_OK);
    EXPECT_EQ(ids, (std::vector<int32_t>{first, second, repeat}));
    ASSERT_EQ(ZQAL_GroupGetNumAssets(2, &firstId), ZQAL_OK);
    EXPECT_EQ(firstId, 1);

    const uint8_t a[8] = {}, b[8] = {}, c[8] = {};
    const uint8_t* data[] = {a, b, c};
    EXPECT_EQ(ZQAL_GroupSetAssetDataList(1, data, 3), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(),
                 "An audio asset from the given audio group with the given index could not be found\n");
    EXPECT_EQ(Asset(first).data, a);
    EXPECT_EQ(Asset(second).data, b);
    EXPECT_EQ(Asset(repeat).data, nullptr);
    EXPECT_EQ(ZQAL_GroupSetAssetDataList(1, data, 2), ZQAL_OK);
    EXPECT_EQ(ZQAL_GroupSetAssetDataList(1, nullptr, 0), ZQAL_OK);
    EXPECT_EQ(ZQAL_GroupCreateList(names, files, 1, nullptr), ZQAL_NULL_ARGUMENT);
}

}  // namespace
