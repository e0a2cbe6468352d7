// Fuzz target for the effect-recipe and music-track readers: the input is
// read as both. Whatever is accepted must keep the limits the renderers
// rely on (layers, envelopes inside the sound, notes inside their bars, the
// song's length).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/databuild/databuild_music.h"
#include "tools/databuild/databuild_synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    databuild::EffectRecipe effect;
    if (databuild::ReadEffectRecipe(text, "fuzz.sfx", &effect, &errors)) {
        if (!errors.empty() || effect.layers.empty() || effect.layers.size() > 6 || effect.length <= 0 ||
            effect.length > databuild::kMaxEffectSeconds)
            std::abort();
        for (const databuild::SynthLayer& layer : effect.layers) {
            if (layer.start >= effect.length || layer.attack + layer.decay + layer.release > effect.length + 1e-6)
                std::abort();
        }
    } else if (errors.empty()) {
        std::abort();
    }
    errors.clear();
    databuild::MusicRecipe music;
    if (databuild::ReadMusic(text, "fuzz.mus", &music, &errors)) {
        if (!errors.empty() || music.order.empty() || music.instruments.empty()) std::abort();
        const int64_t bar = int64_t(music.beats) * databuild::kTicksPerWhole / music.beatNote;
        for (const databuild::MusicPattern& pattern : music.patterns) {
            for (const databuild::MusicChannel& channel : pattern.channels) {
                if (channel.ticks > bar * pattern.bars || size_t(channel.instrument) >= music.instruments.size())
                    std::abort();
            }
        }
        if (double(databuild::MusicFrames(music)) > (databuild::kMaxSongSeconds + 1) * databuild::kSynthRate)
            std::abort();
    } else if (errors.empty()) {
        std::abort();
    }
    return 0;
}
