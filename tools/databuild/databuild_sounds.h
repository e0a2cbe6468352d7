// Sounds in the game-data file: the SOND, AUDO and AGRP chunk writers, the
// audio-group files written beside the data file, and the "sounds" and
// "audioGroups" lists of a JSON description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/databuild/databuild_texture_groups.h"  // ExternalFile

struct json_object;

namespace databuild {

class ChunkBuilder;
class ContainerWriter;

// One SOND entry; an absent one is written as offset 0. A sound with an
// image gets the next index within its group (in SOND order): group 0's
// images go into the AUDO chunk, another group's into its group file.
struct SoundDescription {
    bool present = true;
    std::optional<std::string> name;
    int32_t typeCode = 0;  // 100: streamed from fileName beside the data file
    std::optional<std::string> fileName;
    float gain = 1.0f;
    int32_t group = 0;
    float duration = -1.0f;  // seconds
    std::vector<uint8_t> image;  // a WAV or Ogg Vorbis file; empty: none
};

// One AGRP entry; an absent one is written as offset 0. fileName names the
// group's file beside the data file (group 0's is not written).
struct AudioGroupDescription {
    bool present = true;
    std::optional<std::string> name;
    std::optional<std::string> fileName;
};

// The index within its group of each sound (-1 for one without an image).
std::vector<int32_t> SoundIndicesInGroups(const std::vector<SoundDescription>& sounds);

void WriteSounds(ChunkBuilder& chunk, const std::vector<SoundDescription>& sounds);
// The images of group 0, slot i holding the sound of index i.
void WriteAudio(ChunkBuilder& chunk, const std::vector<SoundDescription>& sounds);
void WriteAudioGroups(ChunkBuilder& chunk, const std::vector<AudioGroupDescription>& groups);
// A group file: "FORM" and the size, "AUDO" and its size, the count, the
// offsets of the images from the file's start, then each image as a 32-bit
// length and its bytes.
std::vector<uint8_t> WriteGroupFile(const std::vector<std::vector<uint8_t>>& images);
// The group files of every group other than 0 that has a file name.
std::vector<ExternalFile> GroupFiles(const std::vector<SoundDescription>& sounds,
                                     const std::vector<AudioGroupDescription>& groups);

// A sound of a test tone: seconds of a 440 Hz sine at the rate, as a WAV
// image or, with ogg, Ogg Vorbis; the duration set to the seconds.
SoundDescription ToneSound(const std::string& name, float seconds, int32_t rate, bool ogg, int32_t group = 0);

// Reads the "sounds" array:
//   [{"name": "snd_jump", "type": 0, "gain": 1, "group": 0, "duration": 0.5,
//     "file": "jump.wav" | "tone": {"seconds": 0.5, "rate": 44100, "ogg": false},
//     "fileName": "music.ogg"}, null]
// and the "audioGroups" array: [{"name": "audiogroup_default"},
// {"name": "music", "file": "audiogroup1.dat"}, null]. Files are read
// relative to baseDir. False with a message naming the entry in error.
bool SoundsFromJson(json_object* array, std::vector<SoundDescription>* out, std::string* error,
                    const std::string& baseDir);
bool AudioGroupsFromJson(json_object* array, std::vector<AudioGroupDescription>* out, std::string* error);

}  // namespace databuild
