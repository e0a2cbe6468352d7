// The sound chunks, group files and their JSON.
#include "tools/databuild/databuild_sounds.h"

#include <json-c/json.h>

#include <cmath>

#include "tools/databuild/databuild.h"
#include "tools/databuild/databuild_audio.h"

namespace databuild {

namespace {

// The shifts put the least significant byte first whatever the host's own byte order: 0x01020304
// is appended as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
// Overwrites four bytes that must already exist, so at + 4 may not pass out.size(). WriteGroupFile
// reserves zeros first and patches them here once the sizes and offsets are known.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The result is false in every case, so a reader can report and leave in one statement. A null
// error drops the text.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// A missing key leaves *out as it was and still succeeds, so the struct's defaults stand. A JSON
// null clears the text; a value of another type is the one failure.
bool Text(json_object* o, const char* key, std::optional<std::string>* out) {
    json_object* value = nullptr;
    if (!json_object_object_get_ex(o, key, &value)) return true;
    if (value == nullptr) {
        out->reset();
        return true;
    }
    if (!json_object_is_type(value, json_type_string)) return false;
    *out = json_object_get_string(value);
    return true;
}

// A missing key keeps the default, but a JSON null is refused here, unlike in Text. The value
// passes through double, so an integer T drops the fraction: 100.9 is read as 100.
template <typename T>
bool Number(json_object* o, const char* key, T* out) {
    json_object* value = nullptr;
    if (!json_object_object_get_ex(o, key, &value)) return true;
    if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double)) return false;
    *out = T(json_object_get_double(value));
    return true;
}

}  // namespace

// Keeps one running counter per group. Sounds with images in groups 0, 1, 0 get the indices 0, 0,
// 1; an entry without an image gets -1 and uses up no index.
std::vector<int32_t> SoundIndicesInGroups(const std::vector<SoundDescription>& sounds) {
    std::vector<int32_t> indices(sounds.size(), -1);
    std::vector<int32_t> next;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundDescription& s = sounds[i];
        if (!s.present || s.image.empty() || s.group < 0) continue;
        // Group numbers may come in any order, so the counters grow to the highest group met so
        // far, new ones starting at 0.
        if (next.size() <= size_t(s.group)) next.resize(size_t(s.group) + 1, 0);
        indices[i] = next[size_t(s.group)]++;
    }
    return indices;
}

void WriteSounds(ChunkBuilder& c, const std::vector<SoundDescription>& sounds) {
    const std::vector<int32_t> indices = SoundIndicesInGroups(sounds);
    c.U32(uint32_t(sounds.size()));
    std::vector<uint32_t> slots;
    // The whole offset table is laid down before the first entry, since the entries vary in length
    // and their places aren't known yet.
    for (size_t i = 0; i < sounds.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundDescription& s = sounds[i];
        // The slot of an absent entry is never pointed anywhere, but it stays in the table so that
        // later sounds keep their positions.
        if (!s.present) continue;
        c.PointAt(slots[i], c.Size());
        c.String(s.name);
        c.S32(s.typeCode);
        c.U32(0);
        c.String(s.fileName);
        c.U32(0);
        c.F32(s.gain);
        c.U32(0);
        c.S32(s.group);
        // This index is right only while WriteAudio and GroupFiles pick images by the same test
        // and in the same order as SoundIndicesInGroups.
        c.S32(indices[i]);
        c.F32(s.duration);
    }
}

void WriteAudio(ChunkBuilder& c, const std::vector<SoundDescription>& sounds) {
    std::vector<const SoundDescription*> images;
    for (const SoundDescription& s : sounds) {
        // The test matches SoundIndicesInGroups, narrowed to group 0, so an image's position in
        // this list equals the index WriteSounds stores.
        if (s.present && !s.image.empty() && s.group == 0) images.push_back(&s);
    }
    c.U32(uint32_t(images.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < images.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < images.size(); ++i) {
        // Rounds up to a multiple of four: 13 becomes 16, and 16 stays. This must come before
        // PointAt, or the slot would point at the padding.
        c.PadTo((c.Size() + 3) & ~3u);
        c.PointAt(slots[i], c.Size());
        c.U32(uint32_t(images[i]->image.size()));
        c.Bytes(images[i]->image.data(), images[i]->image.size());
    }
}

void WriteAudioGroups(ChunkBuilder& c, const std::vector<AudioGroupDescription>& groups) {
    c.U32(uint32_t(groups.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < groups.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < groups.size(); ++i) {
        if (!groups[i].present) continue;
        c.PointAt(slots[i], c.Size());
        c.String(groups[i].name);
        c.String(groups[i].fileName);
    }
}

std::vector<uint8_t> WriteGroupFile(const std::vector<std::vector<uint8_t>>& images) {
    // A 16-byte header whose two zeroed words, at 4 and 12, are sizes filled in at the end.
    std::vector<uint8_t> out = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'U', 'D', 'O', 0, 0, 0, 0};
    Put32(out, uint32_t(images.size()));
    // The table starts at byte 20, after the header and the count. With two images it covers bytes
    // 20 to 27, and the first image's length word lands at 28.
    const size_t table = out.size();
    out.resize(table + 4 * images.size(), 0);
    for (size_t i = 0; i < images.size(); ++i) {
        while (out.size() % 4 != 0) out.push_back(0);
        // Taken after the padding, so the offset leads to the image's length word, not to its
        // first data byte.
        Set32(out, table + 4 * i, uint32_t(out.size()));
        Put32(out, uint32_t(images[i].size()));
        out.insert(out.end(), images[i].begin(), images[i].end());
    }
    // Each size counts only what follows its own field. With no images the file is 20 bytes long,
    // giving 12 here and 4 for the inner one.
    Set32(out, 4, uint32_t(out.size() - 8));
    Set32(out, 12, uint32_t(out.size() - 16));
    return out;
}

std::vector<ExternalFile> GroupFiles(const std::vector<SoundDescription>& sounds,
                                     const std::vector<AudioGroupDescription>& groups) {
    std::vector<ExternalFile> files;
    // Starts at 1 because group 0's images go into the data file through WriteAudio. The position
    // in groups is the number a sound's group refers to.
    for (size_t g = 1; g < groups.size(); ++g) {
        if (!groups[g].present || !groups[g].fileName || groups[g].fileName->empty()) continue;
        std::vector<std::vector<uint8_t>> images;
        for (const SoundDescription& s : sounds) {
            if (s.present && !s.image.empty() && s.group == int32_t(g)) images.push_back(s.image);
        }
        // A named group without images still gets a file, with a count of 0.
        files.push_back({*groups[g].fileName, WriteGroupFile(images)});
    }
    return files;
}

SoundDescription ToneSound(const std::string& name, float seconds, int32_t rate, bool ogg, int32_t group) {
    SoundDescription s;
    s.name = name;
    s.group = group;
    s.duration = seconds;
    s.typeCode = ogg ? 102 : 0;  // Ogg decoded while playing; WAV plain
    // Rounded to the nearest whole sample: 0.5 s at 44100 gives 22050.
    std::vector<int16_t> samples(size_t(std::lround(double(seconds) * rate)));
    for (size_t i = 0; i < samples.size(); ++i) {
        // The peak of 8000 is about a quarter of the 16-bit range, so the conversion cannot
        // overflow.
        samples[i] = int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / rate)));
    }
    if (ogg) {
        std::string ignored;
        s.image = EncodeOggVorbis(samples, 1, rate, 0.4f, &ignored);
    } else {
        WavDescription wav;
        wav.sampleRate = rate;
        wav.samples = PcmBytes(samples);
        s.image = WriteWav(wav);
    }
    return s;
}

// Entries are appended to out, not swapped in, and those read before a bad one remain there when
// the result is false.
bool SoundsFromJson(json_object* array, std::vector<SoundDescription>* out, std::string* error,
                    const std::string& baseDir) {
    if (!json_object_is_type(array, json_type_array)) return Fail(error, "sounds must be an array");
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        json_object* o = json_object_array_get_idx(array, i);
        const std::string where = "sound " + std::to_string(i);
        SoundDescription s;
        // A null entry is kept as an absent sound, so the sounds after it don't move down by one.
        if (o == nullptr) {
            s.present = false;
            out->push_back(std::move(s));
            continue;
        }
        if (!json_object_is_type(o, json_type_object)) return Fail(error, where + " must be an object or null");
        if (!Text(o, "name", &s.name) || !Text(o, "fileName", &s.fileName)) {
            return Fail(error, where + ": name and fileName must be texts");
        }
        if (!Number(o, "type", &s.typeCode) || !Number(o, "gain", &s.gain) || !Number(o, "group", &s.group) ||
            !Number(o, "duration", &s.duration)) {
            return Fail(error, where + ": type, gain, group and duration must be numbers");
        }
        json_object* tone = nullptr;
        std::optional<std::string> file;
        if (!Text(o, "file", &file)) return Fail(error, where + ": file must be a text");
        // A file takes precedence: when both keys are given, the tone is not looked at.
        if (file) {
            const std::string path = baseDir.empty() ? *file : baseDir + "/" + *file;
            if (!ReadFileBytes(path, &s.image)) return Fail(error, where + ": cannot read " + path);
        } else if (json_object_object_get_ex(o, "tone", &tone) && tone != nullptr) {
            float seconds = 1.0f;
            int32_t rate = 44100;
            // Number stores each value before its range is checked. The limits cap a tone at 600 x
            // 48000 = 28,800,000 samples.
            if (!Number(tone, "seconds", &seconds) || !Number(tone, "rate", &rate) || seconds <= 0.0f ||
                seconds > 600.0f || rate < 8000 || rate > 48000) {
                return Fail(error, where + ": tone needs seconds (up to 600) and a rate of 8000 to 48000");
            }
            json_object* ogg = nullptr;
            const bool isOgg = json_object_object_get_ex(tone, "ogg", &ogg) && json_object_get_boolean(ogg);
            // Only the image is taken from the made sound; name, type, gain and group remain those
            // of the JSON entry.
            const SoundDescription made = ToneSound("", seconds, rate, isOgg);
            s.image = made.image;
            // A negative duration, the default, means that none was given; an explicit one of 0 or
            // more is kept.
            if (s.duration < 0.0f) s.duration = seconds;
        }
        out->push_back(std::move(s));
    }
    return true;
}

bool AudioGroupsFromJson(json_object* array, std::vector<AudioGroupDescription>* out, std::string* error) {
    if (!json_object_is_type(array, json_type_array)) return Fail(error, "audioGroups must be an array");
    for (size_t i = 0; i < json_object_array_length(array); ++i) {
        json_object* o = json_object_array_get_idx(array, i);
        AudioGroupDescription g;
        // An absent group holds its place too, because groups are referred to by their position in
        // this list.
        if (o == nullptr) {
            g.present = false;
        } else if (!json_object_is_type(o, json_type_object) || !Text(o, "name", &g.name) ||
                   !Text(o, "file", &g.fileName)) {
            return Fail(error, "audio group " + std::to_string(i) + " must be an object with texts name and file");
        }
        out->push_back(std::move(g));
    }
    return true;
}

}  // namespace databuild
