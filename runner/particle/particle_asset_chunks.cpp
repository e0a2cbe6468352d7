// The PSEM and PSYS chunks. Both begin with a word the reader skips, the
// entry count and one file offset per entry (0: an empty entry). A PSEM
// record (236 bytes) holds an emitter's settings and the particle type it
// emits; a PSYS record an asset's name, origin, draw order, space and the
// indices of its emitter assets. Offsets and names count from the start of
// the file. Every record is checked against the file before anything is
// made, so a bad chunk leaves the tables as they were.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/core/load_budget.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_asset_tables.h"
#include "runner/particle/particle_type.h"

namespace {

constexpr uint32_t kEmitterRecordSize = 236;
constexpr uint32_t kSystemRecordHead = 24;  // up to the emitter indices

int32_t S32At(const uint8_t* p) { return int32_t(ReadLE32(p)); }

float F32At(const uint8_t* p) {
    const uint32_t bits = ReadLE32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool BoolAt(const uint8_t* p) { return ReadLE32(p) != 0; }

// A float stored where a whole number is meant, truncated toward zero;
// values out of range (or not numbers) saturate instead of being undefined.
int32_t Truncated(float value) {
    if (std::isnan(value)) return 0;
    const float t = std::trunc(value);
    if (t >= 2147483648.0f) return INT32_MAX;
    if (t < -2147483648.0f) return INT32_MIN;
    return int32_t(t);
}

// Records of a well-formed chunk never share bytes and its names are few and
// short, so records and copied names together fit in twice the file: a chunk
// whose entries point at one long record or name again and again runs the
// budget out and is refused instead of being copied over and over.
LoadBudget ChunkBudget(const GameDataFile& file) { return LoadBudget(2 * uint64_t(file.Size())); }

// The entry count and the offset table of either chunk; false with the
// file's error set when they do not fit in the chunk.
bool ReadHead(const char* tag, const uint8_t* chunk, uint32_t size, GameDataFile& file, uint32_t* count) {
    if (size < 8) return file.Fail("%s chunk: %u bytes cannot hold the entry count", tag, size);
    *count = ReadLE32(chunk + 4);
    if (uint64_t(*count) * 4 > size - 8) {
        return file.Fail("%s chunk: %u entry offsets do not fit in the chunk's %u bytes", tag, *count, size);
    }
    return true;
}

// One PSEM record, read into a particle type and an emitter template.
void MakeEmitterAsset(const uint8_t* r, const char* name, ParticleEmitterAsset* e, ParticleType* t) {
    t->sprite = S32At(r + 72);
    t->shape = S32At(r + 76);
    t->subimage = Truncated(F32At(r + 80));
    t->animate = BoolAt(r + 84);
    t->stretch = BoolAt(r + 88);
    t->randomSubimage = BoolAt(r + 92);
    t->colourMode = PARTICLE_COLOUR_THREE;
    for (int i = 0; i < 3; ++i) t->colour[i] = S32At(r + 96 + 4 * uint32_t(i));
    t->alpha1 = float(r[99]) / 255.0f;
    t->alpha2 = float(r[103]) / 255.0f;
    t->alpha3 = float(r[107]) / 255.0f;
    t->additive = BoolAt(r + 108);
    t->lifeMin = Truncated(F32At(r + 112));
    t->lifeMax = Truncated(F32At(r + 116));
    t->xscale = F32At(r + 120);
    t->yscale = F32At(r + 124);
    t->sizeXMin = F32At(r + 128);
    t->sizeXMax = F32At(r + 132);
    t->sizeYMin = F32At(r + 136);
    t->sizeYMax = F32At(r + 140);
    t->sizeXIncr = F32At(r + 144);
    t->sizeYIncr = F32At(r + 148);
    t->sizeXWiggle = F32At(r + 152);
    t->sizeYWiggle = F32At(r + 156);
    t->speedMin = F32At(r + 160);
    t->speedMax = F32At(r + 164);
    t->speedIncr = F32At(r + 168);
    t->speedWiggle = F32At(r + 172);
    t->gravAmount = F32At(r + 176);
    t->gravDir = F32At(r + 180);
    t->dirMin = F32At(r + 184);
    t->dirMax = F32At(r + 188);
    t->dirIncr = F32At(r + 192);
    t->dirWiggle = F32At(r + 196);
    t->angMin = F32At(r + 200);
    t->angMax = F32At(r + 204);
    t->angIncr = F32At(r + 208);
    t->angWiggle = F32At(r + 212);
    t->angRelative = BoolAt(r + 216);
    t->deathType = S32At(r + 220);
    t->deathNumber = S32At(r + 224);
    t->stepType = S32At(r + 228);
    t->stepNumber = S32At(r + 232);

    ParticleEmitterAsset_Reset(*e);
    if (name != nullptr) e->name = name;
    e->enabled = BoolAt(r + 4);
    e->mode = S32At(r + 8);
    e->number = F32At(r + 12);
    e->relative = BoolAt(r + 16);
    e->delayMin = double(F32At(r + 20));
    e->delayMax = double(F32At(r + 24));
    e->delayUnit = S32At(r + 28);
    e->intervalMin = double(F32At(r + 32));
    e->intervalMax = double(F32At(r + 36));
    e->intervalUnit = S32At(r + 40);
    e->distribution = S32At(r + 44);
    e->shape = S32At(r + 48);
    const float cx = F32At(r + 52), cy = F32At(r + 56), width = F32At(r + 60), height = F32At(r + 64);
    e->xmin = cx - width * 0.5f;
    e->xmax = cx + width * 0.5f;
    e->ymin = cy - height * 0.5f;
    e->ymax = cy + height * 0.5f;
}

}  // namespace

bool ParticleEmitterAsset_ReadPSEM(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    uint32_t count = 0;
    if (!ReadHead("PSEM", chunk, size, file, &count)) return false;
    std::vector<uint32_t> offsets(count);
    std::vector<const char*> names(count, nullptr);
    LoadBudget budget = ChunkBudget(file);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadLE32(chunk + 8 + 4 * i);
        offsets[i] = offset;
        if (offset == 0) continue;
        if (!file.Contains(offset, kEmitterRecordSize)) {
            return file.Fail("PSEM chunk: emitter %u: its record at offset %u lies outside the file", i, offset);
        }
        if (!file.TextAt(ReadLE32(file.Data() + offset), &names[i])) {
            return file.Fail("PSEM chunk: emitter %u: its name lies outside the file or has no end", i);
        }
        if (!budget.Take(kEmitterRecordSize) || !budget.TakeText(names[i])) {
            return file.Fail("PSEM chunk: emitter %u: its record overlaps the records before it", i);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (offsets[i] == 0) {
            ParticleAssets_AppendEmitter(nullptr);
            continue;
        }
        const int32_t type = ParticleType_Create();
        auto emitter = std::make_unique<ParticleEmitterAsset>();
        MakeEmitterAsset(file.Data() + offsets[i], names[i], emitter.get(), ParticleType_Get(type));
        emitter->type = type;
        ParticleAssets_AppendEmitter(std::move(emitter));
    }
    return true;
}

bool ParticleSystemAsset_ReadPSYS(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    uint32_t count = 0;
    if (!ReadHead("PSYS", chunk, size, file, &count)) return false;
    std::vector<std::unique_ptr<ParticleSystemAsset>> loaded(count);
    LoadBudget budget = ChunkBudget(file);
    const uint8_t* data = file.Data();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadLE32(chunk + 8 + 4 * i);
        if (offset == 0) continue;
        if (!file.Contains(offset, kSystemRecordHead)) {
            return file.Fail("PSYS chunk: system %u: its record at offset %u lies outside the file", i, offset);
        }
        const char* name = nullptr;
        if (!file.TextAt(ReadLE32(data + offset), &name)) {
            return file.Fail("PSYS chunk: system %u: its name lies outside the file or has no end", i);
        }
        const int32_t emitters = S32At(data + offset + 20);
        if (emitters < 0) return file.Fail("PSYS chunk: system %u: negative emitter count %d", i, emitters);
        const uint64_t recordSize = kSystemRecordHead + uint64_t(emitters) * 4;
        if (!file.Contains(offset, recordSize)) {
            return file.Fail("PSYS chunk: system %u: its %d emitter indices run past the end of the file", i,
                             emitters);
        }
        if (!budget.Take(recordSize) || !budget.TakeText(name)) {
            return file.Fail("PSYS chunk: system %u: its record overlaps the records before it", i);
        }
        auto asset = std::make_unique<ParticleSystemAsset>();
        if (name != nullptr) asset->name = std::string(name);
        asset->xorigin = S32At(data + offset + 4);
        asset->yorigin = S32At(data + offset + 8);
        asset->drawOrder = S32At(data + offset + 12);
        asset->globalSpace = BoolAt(data + offset + 16);
        asset->emitters.resize(size_t(emitters));
        for (int32_t e = 0; e < emitters; ++e) asset->emitters[size_t(e)] = S32At(data + offset + 24 + 4 * uint32_t(e));
        loaded[i] = std::move(asset);
    }
    for (auto& asset : loaded) ParticleAssets_Append(std::move(asset));
    return true;
}
