// Particle-system assets in the game-data file: the PSEM chunk (emitter
// templates, each with its particle type) and the PSYS chunk (systems made
// of emitter templates).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct json_object;

namespace databuild {

class ChunkBuilder;

// One PSEM record (236 bytes); an absent one is written as offset 0.
// Colours are 0xBBGGRR with the alpha x 255 in the top byte.
struct ParticleEmitterDescription {
    bool present = true;
    std::optional<std::string> name;
    bool enabled = true;
    int32_t mode = 0;  // 0 stream, 1 burst
    float number = 1.0f;
    bool relative = false;
    float delayMin = 0.0f, delayMax = 0.0f;
    int32_t delayUnit = 1;
    float intervalMin = 0.0f, intervalMax = 0.0f;
    int32_t intervalUnit = 1;
    int32_t distribution = 0, regionShape = 0;
    float centreX = 0.0f, centreY = 0.0f, width = 0.0f, height = 0.0f;
    int32_t sprite = -1, shape = 0;
    float frame = 0.0f;
    bool animate = true, stretch = false, randomFrame = false;
    uint32_t colours[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    bool additive = false;
    float lifeMin = 100.0f, lifeMax = 100.0f;
    float xscale = 1.0f, yscale = 1.0f;
    float sizeXMin = 1.0f, sizeXMax = 1.0f, sizeYMin = 1.0f, sizeYMax = 1.0f;
    float sizeXIncr = 0.0f, sizeYIncr = 0.0f, sizeXWiggle = 0.0f, sizeYWiggle = 0.0f;
    float speedMin = 0.0f, speedMax = 0.0f, speedIncr = 0.0f, speedWiggle = 0.0f;
    float gravAmount = 0.0f, gravDir = 270.0f;
    float dirMin = 0.0f, dirMax = 0.0f, dirIncr = 0.0f, dirWiggle = 0.0f;
    float angMin = 0.0f, angMax = 0.0f, angIncr = 0.0f, angWiggle = 0.0f;
    bool angRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

// One PSYS record; an absent one is written as offset 0.
struct ParticleSystemDescription {
    bool present = true;
    std::optional<std::string> name;
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;  // 0 oldest first
    bool globalSpace = false;
    std::vector<int32_t> emitters;  // indices into the PSEM table
};

// Each chunk: a zero word, the entry count, the record offsets, then the
// records in entry order.
void WriteParticleEmitters(ChunkBuilder& chunk, const std::vector<ParticleEmitterDescription>& emitters);
void WriteParticleSystems(ChunkBuilder& chunk, const std::vector<ParticleSystemDescription>& systems);

// Reads the "particleEmitters" and "particleSystems" arrays of a JSON
// description: objects whose members carry the field names above (colours
// as a three-number array), or null for an absent entry:
//   "particleEmitters": [{"name": "spark", "mode": 1, "number": 4, "width": 10,
//                         "colours": [4294967295, 2164260863, 16777215]}, null],
//   "particleSystems": [{"name": "ps_fire", "emitters": [0]}]
// False with a message naming the entry in error.
bool ParticleEmittersFromJson(json_object* array, std::vector<ParticleEmitterDescription>* out, std::string* error);
bool ParticleSystemsFromJson(json_object* array, std::vector<ParticleSystemDescription>* out, std::string* error);

}  // namespace databuild
