// A folder of the game's sounds as rendered and encoded before, so that
// making the game's data again (the build's tool, then each test program
// that makes the data from assets/) renders and encodes each recipe once.
// An entry is found by a key over what shapes its samples: the recipe's text
// and its kind; it also holds the image encoded one way (WAV or Ogg
// Vorbis), which a build that encodes the other way makes again from the
// samples. The build empties the
// folder whenever it writes the game's data anew, so its entries always
// come from the renderer of the same build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game {

struct CachedSound {
    int32_t channels = 1;
    bool loops = false;
    std::vector<int16_t> samples;
    bool wav = false;            // the image is a WAV image, not Ogg Vorbis
    std::vector<uint8_t> image;  // the encoded sound as the data file carries it
};

// The entry's file name for a recipe's text rendered as music or an effect.
std::string SoundCacheKey(const std::string& recipeText, bool music);
// The entry under key in folder; false (out untouched) when there is none
// or the file is not a whole entry.
bool SoundCache_Read(const std::string& folder, const std::string& key, CachedSound* out);
// Writes the entry under key in folder (made if missing), whole or not at
// all: a reader in another process never sees half an entry. Failures are
// ignored: the sound is rendered again next time.
void SoundCache_Write(const std::string& folder, const std::string& key, const CachedSound& sound);

}  // namespace game
