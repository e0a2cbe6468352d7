// The music track reader: tempo and time, instruments with their patches,
// patterns of notes per channel and the song order.
#include <cmath>
#include <cstdlib>
#include <map>

#include "tools/databuild/databuild_music.h"

namespace databuild {

namespace {

// The longest pattern, in bars; the order lines chain and repeat patterns to make a longer song.
constexpr int32_t kMaxBars = 64;
// The rendering a track may ask for: voices' frames summed over the song.
constexpr double kMaxVoiceSeconds = 4.0 * 3600.0;

// A note name ("C4", "F#3", "Bb2") as a MIDI key, or -1.
int32_t NoteKey(const std::string& word) {
    // Semitones above C, indexed from the letter A. A and B are 9 and 11 because an octave's
    // numbering starts at C.
    static const int32_t kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A .. G
    // Two characters are a letter and an octave digit, three have a sharp or flat in between.
    if (word.size() < 2 || word.size() > 3 || word[0] < 'A' || word[0] > 'G') return -1;
    int32_t key = kSteps[word[0] - 'A'];
    size_t at = 1;
    // The step past the accidental happens inside the comparison, so afterwards at is the place
    // where the octave digit must be.
    if (word[at] == '#' || word[at] == 'b') key += word[at++] == '#' ? 1 : -1;
    // Exactly one character may be left. "C#" fails on the length before word[at] is read, and
    // "C44" fails because two are left.
    if (at + 1 != word.size() || word[at] < '0' || word[at] > '8') return -1;
    // C4 gives 0 + 12 * 5 = 60, and Bb2 gives 11 - 1 + 12 * 3 = 46. The lowest key is Cb0 at 11,
    // so a real note can't be mistaken for the -1 of a bad name.
    return key + 12 * (word[at] - '0' + 1);
}

// "a/b" or "a" of a whole note, in ticks; 0 when it is not a whole number
// of ticks from 1 tick to 64 whole notes.
int32_t DurationTicks(const std::string& word) {
    // Without a slash, substr takes the whole word as a and the divisor is 1, so "2" means two
    // whole notes.
    const size_t slash = word.find('/');
    const std::string a = word.substr(0, slash);
    const std::string b = slash == std::string::npos ? "1" : word.substr(slash + 1);
    // Reads a plain positive number up to hi and gives 0 for anything else, a written 0 included.
    // The limit of three digits keeps atoi far from overflow and still admits 768.
    const auto whole = [](const std::string& text, int32_t hi) {
        if (text.empty() || text.size() > 3) return 0;
        for (char c : text) {
            if (c < '0' || c > '9') return 0;
        }
        const int32_t v = std::atoi(text.c_str());
        return v <= hi ? v : 0;
    };
    const int32_t num = whole(a, 64), den = whole(b, kTicksPerWhole);
    // Only exact divisions pass: 1/12 is 768 / 12 = 64 ticks, while 1/5 leaves a remainder of 3
    // and is refused. The product is at most 64 * 768 = 49152.
    if (num == 0 || den == 0 || (num * kTicksPerWhole) % den != 0) return 0;
    return num * kTicksPerWhole / den;
}

// Serves two purposes: such a key ends the instrument or pattern being read, and it can't be an
// instrument's name, since a channel line starting with it would be taken for the key itself.
bool IsTopKey(const std::string& key) {
    for (const char* top : {"tempo", "time", "reverb", "seed", "instrument", "drums", "pattern", "order"}) {
        if (key == top) return true;
    }
    return false;
}

}  // namespace

// Works in two stages: the lines are read one by one into a local recipe, then the checks that
// need the whole track run on it. The caller's recipe is replaced only on success, and errors may
// be null.
bool ReadMusic(const std::string& text, const std::string& file, MusicRecipe* out,
               std::vector<std::string>* errors) {
    MusicRecipe r;
    r.seed = SeedFromText(file);
    bool ok = true;
    // Notes a problem without stopping, so one run can report bad lines all over the text.
    const auto fail = [&](int32_t line, const std::string& message) {
        if (errors) errors->push_back(file + ":" + std::to_string(line) + ": " + message);
        ok = false;
    };
    enum class In { Top, Instrument, Pattern } in = In::Top;
    // Per channel line: the pattern, the channel and the line, so that the
    // bars are checked once the time signature is known.
    struct Placed {
        // Indices, not pointers, because the pattern and channel vectors still grow while lines
        // are read.
        size_t pattern, channel;
        // The channel's running total once this line is added, so that an overrun is reported at
        // the line that crosses the end and not at the channel's first.
        int64_t ticksAfter;
        int32_t line;
    };
    std::vector<Placed> placed;
    int32_t orderLine = 0;
    std::map<std::string, int32_t> instruments, patterns;
    std::map<int32_t, size_t> channelOf;  // the current pattern's channel of an instrument
    for (const RecipeLine& line : RecipeLines(text)) {
        const std::string& key = line.words[0];
        const size_t n = line.words.size();
        std::string error;
        const auto findInstrument = [&](const std::string& name) {
            const auto found = instruments.find(name);
            return found == instruments.end() ? -1 : found->second;
        };
        const auto findPattern = [&](const std::string& name) {
            const auto found = patterns.find(name);
            return found == patterns.end() ? -1 : found->second;
        };
        // The block closes before the line itself is checked. After a faulty instrument or pattern
        // line the state therefore stays Top, and the lines meant for its block are reported as
        // unknown keys.
        if (IsTopKey(key)) in = In::Top;
        if (key == "tempo") {
            if (n != 2) error = "tempo takes one number";
            else line.Number(1, 20, 300, &r.tempo, &error);
        } else if (key == "time") {
            const size_t slash = n == 2 ? line.words[1].find('/') : std::string::npos;
            const int32_t beats = slash == std::string::npos ? 0 : std::atoi(line.words[1].substr(0, slash).c_str());
            const std::string unit = slash == std::string::npos ? "" : line.words[1].substr(slash + 1);
            // Comparing with to_string refuses what atoi lets through, such as "03/4" or "3x/4".
            // With no slash beats is 0, which ends the test before words[1] is touched, as that
            // word may not exist.
            if (beats < 1 || beats > 16 || line.words[1].substr(0, slash) != std::to_string(beats) ||
                (unit != "1" && unit != "2" && unit != "4" && unit != "8" && unit != "16")) {
                error = "time is \"time <beats>/<note>\": 1 to 16 beats of a 1, 2, 4, 8 or 16th note";
            } else {
                r.beats = beats;
                r.beatNote = std::atoi(unit.c_str());
            }
        } else if (key == "reverb") {
            if (n != 2) error = "reverb takes one number";
            else line.Number(1, 0, 1, &r.reverb, &error);
        } else if (key == "seed") {
            double seed = 0;
            // Overrides the seed made from the file's name. The cast drops any fraction.
            if (n != 2) error = "seed takes one number";
            else if (line.Number(1, 0, 4294967295.0, &seed, &error)) r.seed = uint64_t(seed);
        } else if (key == "instrument" || key == "drums") {
            MusicInstrument instrument;
            instrument.drums = key == "drums";
            instrument.line = line.line;
            if (n != 4) {
                error = key + " is \"" + key + " <name> <volume> <pan>\"";
            } else if (findInstrument(line.words[1]) >= 0 || IsTopKey(line.words[1])) {
                error = "the instrument name \"" + line.words[1] + "\" is taken";
            } else if (line.Number(2, 0, 4, &instrument.volume, &error) &&
                       line.Number(3, -1, 1, &instrument.pan, &error)) {
                instrument.name = line.words[1];
                // The number is taken before the push, so it is the index the new instrument is
                // about to get.
                instruments[instrument.name] = int32_t(r.instruments.size());
                instrument.patch.freqStart = instrument.patch.freqEnd = 1.0;
                r.instruments.push_back(std::move(instrument));
                // A drum channel opens no block, so a patch key right after its line is an unknown
                // key.
                if (key == "instrument") in = In::Instrument;
            }
        } else if (key == "pattern") {
            double bars = 0;
            if (n != 3) {
                error = "pattern is \"pattern <name> <bars>\"";
            } else if (findPattern(line.words[1]) >= 0) {
                error = "a pattern \"" + line.words[1] + "\" is already given";
            } else if (line.Number(2, 1, kMaxBars, &bars, &error)) {
                // The number is read as a double, so 2.5 gets this far and has to be refused
                // before the cast.
                if (bars != std::floor(bars)) {
                    error = "a pattern has a whole number of bars";
                } else {
                    patterns[line.words[1]] = int32_t(r.patterns.size());
                    // Channels belong to one pattern; without this, the new pattern's first line
                    // would reuse a channel index of the previous pattern.
                    channelOf.clear();
                    r.patterns.push_back({line.words[1], int32_t(bars), {}});
                    in = In::Pattern;
                }
            }
        } else if (key == "order") {
            // Keeps the last order line, where problems of the whole song are reported.
            orderLine = line.line;
            for (size_t i = 1; i < n && error.empty(); ++i) {
                // Looks only at patterns read so far, so a pattern must stand above the order line
                // that uses it.
                const int32_t p = findPattern(line.words[i]);
                if (p < 0) error = "the order names no pattern \"" + line.words[i] + "\"";
                else r.order.push_back(p);
            }
        } else if (in == In::Instrument) {
            // On false, whatever error text there is gets replaced by the unknown key message; a
            // text set along with true is kept. The block is entered only right after a push, so
            // back() is the open instrument.
            if (!ReadLayerKey(line, false, &r.instruments.back().patch, &error))
                error = "unknown key \"" + key + "\"";
        } else if (in == In::Pattern) {
            const int32_t instrument = findInstrument(key);
            if (instrument < 0) {
                // An odd word count is the name plus whole pairs. The name alone also passes and
                // gives a channel without notes.
                error = "\"" + key + "\" is neither a key nor an instrument";
            } else if (n % 2 != 1) {
                error = "a channel line is the instrument, then notes each with its duration";
            } else {
                MusicPattern& pattern = r.patterns.back();
                // emplace either finds the instrument's channel or books the next index for it,
                // which is how a second line of the same instrument carries on where the first
                // ended.
                const auto [at, added] = channelOf.emplace(instrument, pattern.channels.size());
                if (added) pattern.channels.push_back({instrument, {}, 0});
                const size_t c = at->second;
                // Taken after the push above, which may move the channels.
                MusicChannel& channel = pattern.channels[c];
                const bool drums = r.instruments[size_t(instrument)].drums;
                for (size_t i = 1; i + 1 < n && error.empty(); i += 2) {
                    MusicNote note;
                    const std::string& what = line.words[i];
                    // A rest and an unknown name both give -1, so the check below also looks at
                    // the word itself.
                    note.key = what == "r" ? -1 : drums ? DrumHit(what) : NoteKey(what);
                    note.ticks = DurationTicks(line.words[i + 1]);
                    if (note.key < 0 && what != "r") {
                        error = drums ? "\"" + what + "\" is no drum hit (kick, snare, hat, openhat, clap, tom)"
                                      : "\"" + what + "\" is not a note name (C4, F#3, Bb2, or r)";
                    } else if (note.ticks == 0) {
                        error = "\"" + line.words[i + 1] + "\" is not a duration (1/4, 3/8, 1/12, 2)";
                    } else {
                        channel.notes.push_back(note);
                        channel.ticks += note.ticks;
                    }
                }
                placed.push_back({r.patterns.size() - 1, c, channel.ticks, line.line});
            }
        } else {
            error = "unknown key \"" + key + "\"";
        }
        if (!error.empty()) fail(line.line, error);
    }
    // The checks below would only pile up follow-on messages, such as a missing instrument whose
    // own line was refused.
    if (!ok) return false;
    if (r.instruments.empty()) fail(1, "the track has no instrument");
    if (r.order.empty()) fail(orderLine ? orderLine : 1, "the track has no order of patterns");
    // 3/4 gives 3 * 768 / 4 = 576 ticks. The division is exact because each beat note allowed
    // divides 768.
    const int64_t barTicks = int64_t(r.beats) * kTicksPerWhole / r.beatNote;
    for (const Placed& p : placed) {
        const MusicPattern& pattern = r.patterns[p.pattern];
        // Only an overrun is an error; a channel may end before its pattern does.
        if (p.ticksAfter > barTicks * pattern.bars)
            fail(p.line, "the notes run past the pattern's " + std::to_string(pattern.bars) + " bar" +
                             (pattern.bars == 1 ? "" : "s"));
    }
    if (!ok) return false;
    // The song's length, and what its voices cost to render: each pattern
    // summed once, then counted per use.
    const double tickSeconds = 240.0 / (r.tempo * kTicksPerWhole);
    std::vector<double> voicesOf(r.patterns.size(), 0.0);
    for (size_t p = 0; p < r.patterns.size(); ++p) {
        for (const MusicChannel& channel : r.patterns[p].channels) {
            const MusicInstrument& instrument = r.instruments[size_t(channel.instrument)];
            for (const MusicNote& note : channel.notes) {
                // Rests sound no voice and cost nothing, though their ticks counted towards the
                // bar check.
                if (note.key < 0) continue;
                // At tempo 120 a tick is 240 / (120 * 768) = 1/384 s, so a quarter note of 192
                // ticks with a release of 0.2 costs 0.7 s. A drum hit counts as the longest one,
                // whatever its written length.
                voicesOf[p] += instrument.drums ? kMaxHitSeconds
                                                : double(note.ticks) * tickSeconds + instrument.patch.release;
            }
        }
    }
    double song = 0.0, voices = 0.0;
    for (int32_t p : r.order) {
        // The length comes from the bars, not the notes, so silent or partly filled patterns count
        // in full.
        song += double(barTicks * r.patterns[size_t(p)].bars) * tickSeconds;
        voices += voicesOf[size_t(p)];
    }
    if (song > kMaxSongSeconds)
        fail(orderLine, "the song lasts " + std::to_string(int64_t(song)) + " s, longer than " +
                            std::to_string(int64_t(kMaxSongSeconds)) + " s");
    else if (voices > kMaxVoiceSeconds)
        fail(orderLine, "the song's notes would take too long to render");
    if (ok) *out = std::move(r);
    return ok;
}

}  // namespace databuild
