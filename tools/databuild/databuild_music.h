// Music from text: sequenced tracks (".mus") and the sequencer that renders
// them in stereo. Key-value lines (a word starting with "#" starts a
// comment):
//
//   tempo 96                 quarter notes a minute
//   time 3/4                 beats a bar / beat note
//   reverb 0.15              the small reverb's mix (default 0.15)
//   seed 7                   noise seed (default: from the file's name)
//   instrument lead 0.8 -0.3 name, volume, pan (-1 left .. 1 right); the
//     wave triangle          patch's layer keys follow (as in an effect
//     env 0.01 0.1 0.6 0.2   recipe, without freq, steps and start)
//   drums kit 0.9 0          a drum channel: named hits (kick, snare, hat,
//                            openhat, clap, tom)
//   pattern a 2              name and bars; then one line per channel:
//     lead C4 1/8 E4 1/8 r 1/4    the instrument, then notes and durations
//     kit kick 1/4 hat 1/4        ("r" rests; a second line of the same
//                                 instrument carries on)
//   order a a b              the song (further order lines carry on)
//
// The song renders to a whole number of bars, twice, and the second pass
// is kept: what rings past the last bar is then heard at the start, and the
// track loops without a seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/databuild/databuild_synth.h"

namespace databuild {

// Durations are counted in 768ths of a whole note (triplets included).
constexpr int32_t kTicksPerWhole = 768;
// The longest song, in seconds.
constexpr double kMaxSongSeconds = 300.0;

struct MusicInstrument {
    std::string name;
    bool drums = false;
    SynthLayer patch;  // frequencies 1: the notes give them
    double volume = 1.0, pan = 0.0;
    int32_t line = 0;
};

// A note (a MIDI key, or a drum hit's number on a drum channel) or a rest
// (-1), with its length.
struct MusicNote {
    int32_t key = -1;
    int32_t ticks = 0;
};

struct MusicChannel {
    int32_t instrument = 0;
    std::vector<MusicNote> notes;
    int64_t ticks = 0;  // the notes' lengths summed
};

struct MusicPattern {
    std::string name;
    int32_t bars = 1;
    std::vector<MusicChannel> channels;
};

struct MusicRecipe {
    double tempo = 120.0;
    int32_t beats = 4, beatNote = 4;
    double reverb = 0.15;
    uint64_t seed = 0;
    std::vector<MusicInstrument> instruments;
    std::vector<MusicPattern> patterns;
    std::vector<int32_t> order;  // pattern numbers
};

// A drum hit's number by name, or -1; the longest hit lasts kMaxHitSeconds.
int32_t DrumHit(const std::string& name);
constexpr double kMaxHitSeconds = 0.3;

// Reads a track; each problem is added to errors as "file:line: text" and
// the result is false when there was one. Its cost is linear in the text,
// and a track whose notes would take more than a set budget of rendering
// is refused.
bool ReadMusic(const std::string& text, const std::string& file, MusicRecipe* out,
               std::vector<std::string>* errors);

// The frames of one pass of the song.
size_t MusicFrames(const MusicRecipe& recipe);
// The track: interleaved stereo at kSynthRate, MusicFrames frames, peak
// -1 dBFS, its end leading into its start.
std::vector<float> RenderMusic(const MusicRecipe& recipe);

}  // namespace databuild
