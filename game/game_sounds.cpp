// The sound side of the game's data: effects and music rendered from their
// recipes, silent placeholders elsewhere, encoded into group 0's images.
#include <cmath>
#include <map>

#include "game/game_assets.h"
#include "game/game_sound_cache.h"
#include "tools/databuild/databuild_audio.h"
#include "tools/databuild/databuild_music.h"

namespace game {

namespace {

using vnl::AssetKind;

// Vorbis quality (-0.1 .. 1) per kind.
constexpr float kEffectQuality = 0.5f;
constexpr float kMusicQuality = 0.4f;
// A placeholder's length: 50 ms.
constexpr size_t kPlaceholderFrames = databuild::kSynthRate / 20;
// Type codes: an in-memory WAV image; Ogg Vorbis decoded while playing;
// Ogg Vorbis decoded whole on load.
constexpr int32_t kTypeWav = 101, kTypeStreamedVorbis = 102, kTypeDecodedVorbis = 103;

// Reads the recipe a row names; false with the problem.
bool ReadRecipe(const AssetFolder& folder, const TableRow& row, bool music, std::string* text,
                std::vector<std::string>* errors) {
    // Both messages carry this place, in the form "index/sounds.txt:12", so a bad recipe can be
    // traced to the row that names it.
    const std::string where = std::string(TableFile(AssetKind::Sound)) + ":" + std::to_string(row.line);
    const char* suffix = music ? ".mus" : ".sfx";
    if (!EndsWith(row.source, suffix)) {
        if (errors)
            errors->push_back(where + ": a " + (music ? "music" : "sfx") + " row's source is a " + suffix +
                              " recipe, not " + row.source);
        return false;
    }
    if (!ReadTextFile(folder.path + "/" + row.source, text)) {
        if (errors) errors->push_back(row.source + ": cannot be read (" + where + ")");
        return false;
    }
    return true;
}

// Renders a recipe's text into sound; false with the problem.
bool Render(const std::string& text, const std::string& source, bool music, RenderedSound* sound,
            std::vector<std::string>* errors) {
    if (music) {
        databuild::MusicRecipe recipe;
        if (!databuild::ReadMusic(text, source, &recipe, errors)) return false;
        // Samples are interleaved left and right, which is why two channels are set here and
        // CompileSounds divides by the channel count to get frames. Music is marked as looping
        // whatever its recipe says.
        sound->samples = databuild::ToPcm16(databuild::RenderMusic(recipe));
        sound->channels = 2;
        sound->loops = true;
    } else {
        databuild::EffectRecipe recipe;
        if (!databuild::ReadEffectRecipe(text, source, &recipe, errors)) return false;
        sound->samples = databuild::ToPcm16(databuild::RenderEffect(recipe));
        // An effect leaves channels at the default of RenderedSound and loops only when its recipe
        // gives a loop fade above zero.
        sound->loops = recipe.loopFade > 0.0;
    }
    return true;
}

// The sound's image in the data file: WAV or Ogg Vorbis; empty with the
// problem in error.
std::vector<uint8_t> Encode(const RenderedSound& sound, bool music, bool wavSounds, std::string* error) {
    // The WAV form ignores the quality constants and leaves error alone; only the Vorbis encoder
    // is handed it.
    if (wavSounds) {
        databuild::WavDescription wav;
        wav.sampleRate = databuild::kSynthRate;
        wav.channels = sound.channels;
        wav.samples = databuild::PcmBytes(sound.samples);
        return databuild::WriteWav(wav);
    }
    return databuild::EncodeOggVorbis(sound.samples, sound.channels, databuild::kSynthRate,
                                      music ? kMusicQuality : kEffectQuality, error);
}

}  // namespace

bool CompileSounds(const AssetFolder& folder, const BuildSwitches& switches, databuild::Description* d,
                   databuild::CheckedAssets* checked, std::vector<RenderedSound>* rendered,
                   std::vector<std::string>* errors) {
    std::vector<databuild::CheckedAsset>& entries = (*checked)[AssetKind::Sound];
    std::map<int32_t, const TableRow*> rows;
    // Pointers into folder's own rows, keyed by asset index. An index that the table skips has no
    // entry here and is given a silent placeholder below.
    for (const TableRow& row : folder.tables[size_t(AssetKind::Sound)]) rows[row.index] = &row;
    bool ok = true;
    // Results gather in locals and are moved out only when every entry has succeeded, so a failed
    // run leaves d and rendered as they were. The placeholder flags in checked are changed on the
    // way and are not put back.
    std::vector<RenderedSound> made;
    std::vector<databuild::SoundDescription> sounds;
    // A failed entry clears ok and moves on to the next, so one run reports the problems of all
    // the sounds.
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto row = rows.find(int32_t(i));
        RenderedSound sound;
        sound.name = entries[i].name;
        // The flag counts even for a row without a source: its placeholder is then stereo and
        // typed as streamed music.
        const bool music = row != rows.end() && HasFlag(*row->second, "music");
        std::vector<uint8_t> image;
        std::string key;      // the cache's key of a recipe's sound
        bool fresh = false;  // rendered now, not taken from the cache
        if (row != rows.end() && !row->second->source.empty()) {
            std::string text;
            if (!ReadRecipe(folder, *row->second, music, &text, errors)) {
                ok = false;
                continue;
            }
            sound.source = row->second->source;
            // The key is made from the recipe's text and the music flag, not from the image form,
            // so a hit may hold an image of the other form.
            key = SoundCacheKey(text, music);
            CachedSound cached;
            if (SoundCache_Read(switches.soundCache, key, &cached)) {
                sound.channels = cached.channels;
                sound.loops = cached.loops;
                sound.samples = std::move(cached.samples);
                // Cached samples serve either form, but the image only the form it was written in.
                // On a mismatch it stays empty and the samples are encoded again below, without
                // rendering.
                if (cached.wav == switches.wavSounds) image = std::move(cached.image);
            } else if (!Render(text, sound.source, music, &sound, errors)) {
                ok = false;
                continue;
            } else {
                fresh = true;
            }
            entries[i].placeholder = false;
        } else {
            sound.channels = music ? 2 : 1;
            sound.samples.assign(kPlaceholderFrames * size_t(sound.channels), 0);
        }
        // Empty here means a placeholder, a fresh rendering or a cached sound whose image has the
        // other form.
        if (image.empty()) {
            std::string error;
            image = Encode(sound, music, switches.wavSounds, &error);
            if (image.empty()) {
                if (errors) errors->push_back(entries[i].where + ": " + sound.name + " cannot be encoded: " + error);
                ok = false;
                continue;
            }
            // Only a fresh rendering is stored. A placeholder has no key, and a cached sound
            // encoded again for the other form does not replace its entry.
            if (fresh && switches.writeSoundCache) {
                SoundCache_Write(switches.soundCache, key,
                                 {sound.channels, sound.loops, sound.samples, switches.wavSounds, image});
            }
        }
        databuild::SoundDescription description;
        description.name = sound.name;
        description.gain = 1.0f;
        description.group = 0;
        // One frame holds a sample for each channel, so a stereo placeholder of 2 x
        // kPlaceholderFrames samples still lasts a twentieth of a second.
        const size_t frames = sound.samples.size() / size_t(sound.channels);
        description.duration = float(double(frames) / databuild::kSynthRate);
        // The WAV switch outranks the kind of sound; without it music is streamed and effects are
        // decoded on load.
        description.typeCode = switches.wavSounds ? kTypeWav : music ? kTypeStreamedVorbis : kTypeDecodedVorbis;
        description.image = std::move(image);
        sounds.push_back(std::move(description));
        // Pushed in step with sounds, so the same position in both lists is the same sound, and
        // with no failure that position is the asset index.
        made.push_back(std::move(sound));
    }
    if (!ok) return false;
    d->sounds = std::move(sounds);
    databuild::AudioGroupDescription group;
    group.name = "audiogroup_default";
    // The only group, at position 0, which is the group number given to every sound above.
    d->audioGroups = std::vector<databuild::AudioGroupDescription>{group};
    if (rendered) *rendered = std::move(made);
    return true;
}

}  // namespace game
