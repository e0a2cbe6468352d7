// Emitter slots of particle systems: creation into free slots, clearing,
// destruction (draining while particles live), settings and the rolls of
// the start delay and the emission interval.
#include <cmath>
#include <cstdint>
#include <limits>

#include "runner/vm/console.h"
#include "runner/lib/random.h"
#include "runner/particle/particle_counts.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"

namespace {

// The remainder drawn from a range. In steps it is a whole number from lo
// up to lo + range - 1; a range below one step leaves lo, as there is no
// whole step to draw.
double Roll(double min, double max, int32_t unit) {
    const double lo = std::fmin(min, max);
    const double range = std::fmax(min, max) - lo;
    // Equal bounds return without a draw, so a fixed delay or interval does not advance the random
    // sequence.
    if (range == 0) return lo;
    if (unit == PARTICLE_UNIT_STEPS) {
        // Written as a negation so that NaN also ends here. Past it, 2 to 5 has a range of 3 and
        // gives 2, 3 or 4; 1.5 to 4.2 truncates 2.7 to 2 and gives 1.5 or 2.5.
        if (!(range >= 1)) return lo;
        // The cap keeps the conversion to int32_t in range even when one bound is infinite.
        const double whole = std::fmin(std::trunc(range), double(std::numeric_limits<int32_t>::max()));
        return lo + Random_Int(int32_t(whole));
    }
    return lo + Random_Real(range);
}

}  // namespace

// Null stands for an unknown system, a slot out of range and a destroyed emitter alike, so the
// functions that go through here do nothing in all three cases.
ParticleEmitter* ParticleEmitter_Get(int32_t systemId, int32_t slot) {
    ParticleSystem* s = ParticleSystem_Find(systemId);
    if (s == nullptr || slot < 0 || slot >= s->emitterCount) return nullptr;
    ParticleEmitter* e = s->emitters[size_t(slot)].get();
    return e->exists ? e : nullptr;
}

int32_t ParticleEmitter_Create(int32_t systemId) {
    ParticleSystem* s = ParticleSystem_Find(systemId);
    if (s == nullptr) return -1;
    // Takes the lowest free slot. A draining one is passed over because a destroyed emitter's
    // particles may still live in it: with slot 0 in use, 1 draining and 2 free, the answer is 2.
    size_t slot = 0;
    while (slot < s->emitters.size() && (s->emitters[slot]->exists || s->emitters[slot]->draining)) ++slot;
    if (slot == s->emitters.size()) {
        s->emitters.push_back(std::make_unique<ParticleEmitter>());
        s->emitterSlots = s->emitterCount = int32_t(s->emitters.size());
    }
    // This must come first: ParticleEmitter_Clear looks the emitter up through ParticleEmitter_Get
    // and would otherwise return early, leaving a reused slot with its old settings.
    s->emitters[slot]->exists = true;
    ParticleEmitter_Clear(systemId, int32_t(slot));
    ParticleEmitter_CountCreated();
    return int32_t(slot);
}

// Resets settings only; the particles and their count stay, and the emitter keeps its slot.
void ParticleEmitter_Clear(int32_t systemId, int32_t slot) {
    ParticleEmitter* e = ParticleEmitter_Get(systemId, slot);
    if (e == nullptr) return;
    e->draining = false;
    e->name.clear();
    e->enabled = true;
    e->number = 0;
    e->relative = false;
    e->delayMin = e->delayMax = e->delayLeft = 0;
    e->intervalMin = e->intervalMax = e->intervalLeft = 0;
    e->delayUnit = e->intervalUnit = PARTICLE_UNIT_STEPS;
    e->xmin = e->xmax = e->ymin = e->ymax = 0;
    e->distribution = 0;
    e->shape = 0;
    e->type = 0;
    e->mode = -1;
}

// The entry stays in the vector, so other emitters keep their slot numbers. A second call finds
// nothing through ParticleEmitter_Get, so the global count drops once per emitter.
void ParticleEmitter_Destroy(int32_t systemId, int32_t slot) {
    ParticleEmitter* e = ParticleEmitter_Get(systemId, slot);
    if (e == nullptr) return;
    e->name.clear();
    e->exists = false;
    e->draining = true;
    ParticleEmitter_CountDestroyed();
}

void ParticleEmitter_DestroyAll(int32_t systemId) {
    const ParticleSystem* s = ParticleSystem_Find(systemId);
    if (s == nullptr) return;
    for (int32_t slot = s->emitterCount - 1; slot >= 0; --slot) ParticleEmitter_Destroy(systemId, slot);
}

bool ParticleEmitter_Exists(int32_t systemId, int32_t slot) { return ParticleEmitter_Get(systemId, slot) != nullptr; }

void ParticleEmitter_Enable(int32_t systemId, int32_t slot, bool on) {
    if (ParticleEmitter* e = ParticleEmitter_Get(systemId, slot)) e->enabled = on;
}

void ParticleEmitter_SetRelative(int32_t systemId, int32_t slot, bool on) {
    if (ParticleEmitter* e = ParticleEmitter_Get(systemId, slot)) e->relative = on;
}

void ParticleEmitter_SetRegion(int32_t systemId, int32_t slot, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution) {
    ParticleEmitter* e = ParticleEmitter_Get(systemId, slot);
    if (e == nullptr) return;
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

void ParticleEmitter_SetStream(int32_t systemId, int32_t slot, int32_t type, float number) {
    ParticleSystem* s = ParticleSystem_Find(systemId);
    if (s == nullptr) {
        g_pOutputConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    // Only the slot range is checked here, not exists; type and number go back to 0 in
    // ParticleEmitter_Clear when the slot is created again.
    if (slot < 0 || slot >= s->emitterSlots) {
        g_pOutputConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    ParticleEmitter& e = *s->emitters[size_t(slot)];
    e.type = type;
    e.number = number;
}

void ParticleEmitter_RollDelay(ParticleEmitter& emitter) {
    emitter.delayLeft = Roll(emitter.delayMin, emitter.delayMax, emitter.delayUnit);
}

void ParticleEmitter_RollInterval(ParticleEmitter& emitter) {
    emitter.intervalLeft = Roll(emitter.intervalMin, emitter.intervalMax, emitter.intervalUnit);
}

void ParticleEmitter_SetDelay(int32_t systemId, int32_t slot, double min, double max, int32_t unit) {
    ParticleEmitter* e = ParticleEmitter_Get(systemId, slot);
    if (e == nullptr) return;
    e->delayMax = max;
    e->delayMin = min;
    e->delayUnit = unit;
    // The roll comes last because it reads the three fields just set. It replaces the time left,
    // so each call restarts the wait; min and max may come in either order, as Roll sorts them.
    ParticleEmitter_RollDelay(*e);
}

void ParticleEmitter_SetInterval(int32_t systemId, int32_t slot, double min, double max, int32_t unit) {
    ParticleEmitter* e = ParticleEmitter_Get(systemId, slot);
    if (e == nullptr) return;
    e->intervalMin = min;
    e->intervalMax = max;
    e->intervalUnit = unit;
    ParticleEmitter_RollInterval(*e);
}

void ParticleEmitter_Burst(int32_t systemId, int32_t slot, int32_t type, float number) {
    ParticleEmitter* e = ParticleEmitter_Get(systemId, slot);
    if (e == nullptr || !e->enabled) return;
    // The region goes in as a corner and a size: xmin 100 and xmax 140 give a width of 40. Type
    // and number come from the call, not from the stored stream settings. ParticleEmitter_Get has
    // already found the system, so the dereference holds.
    ParticleSystem_EmitInRegion(*ParticleSystem_Find(systemId), *e, e->xmin, e->ymin, e->xmax - e->xmin,
                                e->ymax - e->ymin, e->shape, e->distribution, type, number);
}
