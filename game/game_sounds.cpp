// The sound side of the game's data: effects and music rendered from their
// recipes, silent placeholders elsewhere, encoded into group 0's images.
#include <cmath>
#include <map>

#include "game/game_assets.h"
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

// Renders the recipe a row names into sound; false with the problem.
bool RenderRow(const AssetFolder& folder, const TableRow& row, RenderedSound* sound,
               std::vector<std::string>* errors) {
    const std::string where = std::string(TableFile(AssetKind::Sound)) + ":" + std::to_string(row.line);
    const bool music = HasFlag(row, "music");
    const char* suffix = music ? ".mus" : ".sfx";
    if (!EndsWith(row.source, suffix)) {
        if (errors)
            errors->push_back(where + ": a " + (music ? "music" : "sfx") + " row's source is a " + suffix +
                              " recipe, not " + row.source);
        return false;
    }
    std::string text;
    if (!ReadTextFile(folder.path + "/" + row.source, &text)) {
        if (errors) errors->push_back(row.source + ": cannot be read (" + where + ")");
        return false;
    }
    if (music) {
        databuild::MusicRecipe recipe;
        if (!databuild::ReadMusic(text, row.source, &recipe, errors)) return false;
        sound->samples = databuild::ToPcm16(databuild::RenderMusic(recipe));
        sound->channels = 2;
        sound->loops = true;
    } else {
        databuild::EffectRecipe recipe;
        if (!databuild::ReadEffectRecipe(text, row.source, &recipe, errors)) return false;
        sound->samples = databuild::ToPcm16(databuild::RenderEffect(recipe));
        sound->loops = recipe.loopFade > 0.0;
    }
    sound->source = row.source;
    return true;
}

}  // namespace

bool CompileSounds(const AssetFolder& folder, const BuildSwitches& switches, databuild::Description* d,
                   databuild::CheckedAssets* checked, std::vector<RenderedSound>* rendered,
                   std::vector<std::string>* errors) {
    std::vector<databuild::CheckedAsset>& entries = (*checked)[AssetKind::Sound];
    std::map<int32_t, const TableRow*> rows;
    for (const TableRow& row : folder.tables[size_t(AssetKind::Sound)]) rows[row.index] = &row;
    bool ok = true;
    std::vector<RenderedSound> made;
    std::vector<databuild::SoundDescription> sounds;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto row = rows.find(int32_t(i));
        RenderedSound sound;
        sound.name = entries[i].name;
        const bool music = row != rows.end() && HasFlag(*row->second, "music");
        if (row != rows.end() && !row->second->source.empty()) {
            if (!RenderRow(folder, *row->second, &sound, errors)) {
                ok = false;
                continue;
            }
            entries[i].placeholder = false;
        } else {
            sound.channels = music ? 2 : 1;
            sound.samples.assign(kPlaceholderFrames * size_t(sound.channels), 0);
        }
        databuild::SoundDescription description;
        description.name = sound.name;
        description.gain = 1.0f;
        description.group = 0;
        const size_t frames = sound.samples.size() / size_t(sound.channels);
        description.duration = float(double(frames) / databuild::kSynthRate);
        if (switches.wavSounds) {
            databuild::WavDescription wav;
            wav.sampleRate = databuild::kSynthRate;
            wav.channels = sound.channels;
            wav.samples = databuild::PcmBytes(sound.samples);
            description.typeCode = kTypeWav;
            description.image = databuild::WriteWav(wav);
        } else {
            std::string error;
            description.typeCode = music ? kTypeStreamedVorbis : kTypeDecodedVorbis;
            description.image = databuild::EncodeOggVorbis(sound.samples, sound.channels, databuild::kSynthRate,
                                                           music ? kMusicQuality : kEffectQuality, &error);
            if (description.image.empty()) {
                if (errors) errors->push_back(entries[i].where + ": " + sound.name + " cannot be encoded: " + error);
                ok = false;
                continue;
            }
        }
        sounds.push_back(std::move(description));
        made.push_back(std::move(sound));
    }
    if (!ok) return false;
    d->sounds = std::move(sounds);
    databuild::AudioGroupDescription group;
    group.name = "audiogroup_default";
    d->audioGroups = std::vector<databuild::AudioGroupDescription>{group};
    if (rendered) *rendered = std::move(made);
    return true;
}

}  // namespace game
