#include "tools/databuild/databuild_particles.h"

#include "tools/databuild/databuild.h"

namespace databuild {

namespace {

// The entry count and one offset placeholder per entry.
std::vector<uint32_t> Head(ChunkBuilder& c, size_t count) {
    c.U32(0);
    c.S32(int32_t(count));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < count; ++i) slots.push_back(c.Placeholder());
    return slots;
}

void Bool(ChunkBuilder& c, bool flag) { c.U32(flag ? 1 : 0); }

}  // namespace

void WriteParticleEmitters(ChunkBuilder& c, const std::vector<ParticleEmitterDescription>& emitters) {
    const std::vector<uint32_t> slots = Head(c, emitters.size());
    for (size_t i = 0; i < emitters.size(); ++i) {
        const ParticleEmitterDescription& e = emitters[i];
        if (!e.present) continue;
        c.PointAt(slots[i], c.Size());
        c.String(e.name);
        Bool(c, e.enabled);
        c.S32(e.mode);
        c.F32(e.number);
        Bool(c, e.relative);
        c.F32(e.delayMin);
        c.F32(e.delayMax);
        c.S32(e.delayUnit);
        c.F32(e.intervalMin);
        c.F32(e.intervalMax);
        c.S32(e.intervalUnit);
        c.S32(e.distribution);
        c.S32(e.regionShape);
        for (float f : {e.centreX, e.centreY, e.width, e.height}) c.F32(f);
        c.U32(0);  // not read
        c.S32(e.sprite);
        c.S32(e.shape);
        c.F32(e.frame);
        Bool(c, e.animate);
        Bool(c, e.stretch);
        Bool(c, e.randomFrame);
        for (uint32_t colour : e.colours) c.U32(colour);
        Bool(c, e.additive);
        for (float f : {e.lifeMin, e.lifeMax, e.xscale, e.yscale, e.sizeXMin, e.sizeXMax, e.sizeYMin, e.sizeYMax,
                        e.sizeXIncr, e.sizeYIncr, e.sizeXWiggle, e.sizeYWiggle, e.speedMin, e.speedMax, e.speedIncr,
                        e.speedWiggle, e.gravAmount, e.gravDir, e.dirMin, e.dirMax, e.dirIncr, e.dirWiggle, e.angMin,
                        e.angMax, e.angIncr, e.angWiggle}) {
            c.F32(f);
        }
        Bool(c, e.angRelative);
        for (int32_t v : {e.deathType, e.deathNumber, e.stepType, e.stepNumber}) c.S32(v);
    }
}

void WriteParticleSystems(ChunkBuilder& c, const std::vector<ParticleSystemDescription>& systems) {
    const std::vector<uint32_t> slots = Head(c, systems.size());
    for (size_t i = 0; i < systems.size(); ++i) {
        const ParticleSystemDescription& s = systems[i];
        if (!s.present) continue;
        c.PointAt(slots[i], c.Size());
        c.String(s.name);
        c.S32(s.xorigin);
        c.S32(s.yorigin);
        c.S32(s.drawOrder);
        Bool(c, s.globalSpace);
        c.S32(int32_t(s.emitters.size()));
        for (int32_t index : s.emitters) c.S32(index);
    }
}

}  // namespace databuild
