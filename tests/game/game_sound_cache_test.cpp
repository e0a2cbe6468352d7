// The folder of rendered sounds: an entry reads back as written, and a file
// that is not a whole entry (cut short, another file's bytes, counts past
// its end) is no entry, so the sound is rendered again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_sound_cache.h"
#include "tests/support/temp_path.h"

namespace game_sound_cache_test {

// Both tests use a folder made from the same name, so it is removed after each one. The first test
// depends on this, as it expects to find no entry before it writes one.
class SoundCache : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A file that cannot be opened gives an empty string, which is why the caller checks for that.
    std::string Bytes(const std::string& key) {
        std::ifstream file(folder_ + "/" + key, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // Replaces the whole file, and the temporary stream closes it before the next read. It does
    // not create the folder, so SoundCache_Write has to run first.
    void Put(const std::string& key, const std::string& bytes) {
        std::ofstream(folder_ + "/" + key, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string folder_ = Test_TempPath("sound_cache");
};

TEST_F(SoundCache, AnEntryReadsBackAsWritten) {
    const std::string key = game::SoundCacheKey("tone 440 0.2", false);
    EXPECT_NE(key, game::SoundCacheKey("tone 440 0.2", true)) << "music and an effect are apart";
    EXPECT_NE(key, game::SoundCacheKey("tone 441 0.2", false));
    game::CachedSound none;
    EXPECT_FALSE(game::SoundCache_Read(folder_, key, &none)) << "nothing written yet";

    // The samples include both ends of the 16-bit range and a negative value, so a lost sign or a
    // narrowed sample would show.
    const game::CachedSound sound{2, true, {1, -2, 300, -32768, 32767, 0}, true, {'R', 'I', 'F', 'F', 9}};
    game::SoundCache_Write(folder_, key, sound);
    game::CachedSound read;
    ASSERT_TRUE(game::SoundCache_Read(folder_, key, &read));
    EXPECT_EQ(read.channels, 2);
    EXPECT_TRUE(read.loops);
    EXPECT_TRUE(read.wav);
    EXPECT_EQ(read.samples, sound.samples);
    EXPECT_EQ(read.image, sound.image);
    EXPECT_FALSE(game::SoundCache_Read("", key, &read)) << "no folder: no cache";
}

TEST_F(SoundCache, AFileThatIsNotAWholeEntryIsNone) {
    const std::string key = game::SoundCacheKey("noise 0.1", false);
    game::SoundCache_Write(folder_, key, {1, false, {5, 6, 7}, false, {'O', 'g', 'g', 'S'}});
    const std::string whole = Bytes(key);
    ASSERT_FALSE(whole.empty());
    // Tries each length from 0 to one byte short of the whole, so a cut inside any field, the
    // samples or the image must be refused.
    for (size_t length = 0; length < whole.size(); ++length) {
        Put(key, whole.substr(0, length));
        game::CachedSound read;
        EXPECT_FALSE(game::SoundCache_Read(folder_, key, &read)) << "cut to " << length;
    }
    std::string longer = whole + "x";
    Put(key, longer);
    game::CachedSound read;
    EXPECT_FALSE(game::SoundCache_Read(folder_, key, &read)) << "bytes past the image";
    std::string other = whole;
    other[0] = 'X';
    Put(key, other);
    EXPECT_FALSE(game::SoundCache_Read(folder_, key, &read)) << "another file's bytes";
    std::string silent = whole;
    // Byte 4 belongs to the channel count, which is 1 in this entry, so zeroing it leaves none.
    silent[4] = 0;
    Put(key, silent);
    EXPECT_FALSE(game::SoundCache_Read(folder_, key, &read)) << "no channels";
    std::string huge = whole;
    // Bytes 7 to 14 are the eight bytes of the sample count. With all bits set, multiplying it by
    // a sample's size would wrap around.
    for (size_t i = 7; i < 15; ++i) huge[i] = char(0xFF);
    Put(key, huge);
    EXPECT_FALSE(game::SoundCache_Read(folder_, key, &read)) << "a sample count past the end";
    // The same object went through the four refusals above, so this shows that none of them left
    // part of an entry in it.
    EXPECT_TRUE(read.samples.empty() && read.image.empty()) << "left untouched";
}

}  // namespace game_sound_cache_test
