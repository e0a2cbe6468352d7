// The rendered-sound folder: one file an entry, "VSC1", the channel count,
// the loop flag, the image's kind (1 WAV, 0 Ogg Vorbis), the sample count
// and samples, the image's size and bytes, all little-endian.
#include "game/game_sound_cache.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/databuild/databuild_random.h"

namespace game {

namespace {

constexpr char kMagic[4] = {'V', 'S', 'C', '1'};

// Shifting puts the lowest byte first whatever the host's byte order: 258 is written as 2, 1 and
// six zeros.
void PutU64(std::string* out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out->push_back(char(uint8_t(value >> (8 * i))));
}

// Needs *at to be no greater than in.size(), or the unsigned subtraction wraps round. The position
// moves only on success.
bool GetU64(const std::string& in, size_t* at, uint64_t* value) {
    if (in.size() - *at < 8) return false;
    *value = 0;
    // Going through uint8_t stops a byte of 128 or more from being sign-extended over the higher
    // bits.
    for (int i = 0; i < 8; ++i) *value |= uint64_t(uint8_t(in[*at + size_t(i)])) << (8 * i);
    *at += 8;
    return true;
}

}  // namespace

std::string SoundCacheKey(const std::string& recipeText, bool music) {
    char name[40];
    // Sixteen hex digits and the suffix make 24 characters, well within the buffer. The image's
    // kind is not in the key, so a WAV and an Ogg Vorbis entry of one recipe share a file.
    std::snprintf(name, sizeof name, "%016llx-%s.snd",
                  static_cast<unsigned long long>(databuild::SeedFromText(recipeText)), music ? "mus" : "sfx");
    return name;
}

bool SoundCache_Read(const std::string& folder, const std::string& key, CachedSound* out) {
    if (folder.empty()) return false;
    // Opened at the end so that tellg gives the length; the read then has to seek back to 0.
    std::ifstream file(folder + "/" + key, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff length = file.tellg();
    if (length <= 0) return false;
    std::string bytes(size_t(length), '\0');
    file.seekg(0);
    if (!file.read(bytes.data(), length)) return false;
    // Four magic bytes and three single-byte fields, so the sample count starts at offset 7.
    size_t at = sizeof kMagic + 3;
    if (bytes.size() < at || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    const int32_t channels = uint8_t(bytes[4]);
    const bool loops = bytes[5] != 0;
    const bool wav = bytes[6] != 0;
    uint64_t count = 0, size = 0;
    // Each count is checked against the bytes left before anything is made.
    if (channels < 1 || !GetU64(bytes, &at, &count) || count > (bytes.size() - at) / 2) return false;
    std::vector<int16_t> samples(size_t(count), 0);
    std::memcpy(samples.data(), bytes.data() + at, samples.size() * 2);
    at += samples.size() * 2;
    // The image must end exactly at the end of the file, so both a cut-off entry and one with
    // extra bytes are refused.
    if (!GetU64(bytes, &at, &size) || size != bytes.size() - at) return false;
    out->channels = channels;
    out->loops = loops;
    out->wav = wav;
    out->samples = std::move(samples);
    out->image.assign(bytes.begin() + std::ptrdiff_t(at), bytes.end());
    return true;
}

void SoundCache_Write(const std::string& folder, const std::string& key, const CachedSound& sound) {
    // The channel count is stored in one byte, and 256 would wrap to 0, which the reader refuses.
    // An empty folder name turns the cache off.
    if (folder.empty() || sound.channels < 1 || sound.channels > 255) return;
    std::string bytes(kMagic, sizeof kMagic);
    bytes.push_back(char(sound.channels));
    bytes.push_back(sound.loops ? 1 : 0);
    bytes.push_back(sound.wav ? 1 : 0);
    PutU64(&bytes, sound.samples.size());
    bytes.append(reinterpret_cast<const char*>(sound.samples.data()), sound.samples.size() * 2);
    PutU64(&bytes, sound.image.size());
    bytes.append(reinterpret_cast<const char*>(sound.image.data()), sound.image.size());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The process id keeps two processes writing the same key out of each other's file. Staying in
    // the same folder lets the rename replace the entry in one step.
    const std::string temporary = folder + "/." + key + "." + std::to_string(getpid());
    {
        // The inner block closes the stream before the rename below gives the file its final name.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        if (!file) {
            std::filesystem::remove(temporary, error);
            return;
        }
    }
    std::filesystem::rename(temporary, folder + "/" + key, error);
    if (error) std::filesystem::remove(temporary, error);
}

}  // namespace game
