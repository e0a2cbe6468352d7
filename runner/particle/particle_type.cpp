// The particle-type table and the type setters.
#include "runner/particle/particle_type.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace {

// A null slot is a destroyed or never-made type; the table only grows. The
// slots own their records; they are kept untyped so that the argument
// readers can test a slot through the table itself.
std::vector<void*> g_types;

// Does no range check, so slot must be below the table's size; a free slot comes back as null. The
// cast is valid because ParticleType_Create stores nothing but ParticleType pointers.
ParticleType* At(size_t slot) { return static_cast<ParticleType*>(g_types[slot]); }

}  // namespace

// Null covers both an id outside the table and a slot whose type was destroyed, so the setters
// need only this one test.
ParticleType* ParticleType_Get(int32_t id) {
    if (id < 0 || id >= int32_t(g_types.size())) return nullptr;
    return At(size_t(id));
}

// The pointer holds only until the table is reallocated, which ParticleType_Create and
// ParticleType_DestroyAll can cause. ParticleType_Count gives the number of slots behind it.
const void* const* ParticleType_Slots() { return g_types.data(); }

// Takes the lowest free slot, so the id of a destroyed type is given out again: with {A, null, C}
// the new type gets id 1.
int32_t ParticleType_Create() {
    size_t slot = 0;
    while (slot < g_types.size() && g_types[slot] != nullptr) ++slot;
    if (slot == g_types.size()) g_types.emplace_back();
    // Stored before the reset, because ParticleType_Reset finds the record through the table.
    g_types[slot] = new ParticleType();
    ParticleType_Reset(int32_t(slot));
    return int32_t(slot);
}

void ParticleType_Reset(int32_t id) {
    ParticleType* t = ParticleType_Get(id);
    if (t == nullptr) return;
    // The new values are gathered in a separate record and copied over whole, so fields not named
    // below return to what a default-made ParticleType holds. The record's address stays the same,
    // and pointers to it remain valid.
    ParticleType reset;
    reset.sprite = -1;
    reset.animate = true;
    reset.sizeXMin = reset.sizeXMax = reset.sizeYMin = reset.sizeYMax = 1;
    reset.xscale = reset.yscale = 1;
    reset.lifeMin = reset.lifeMax = 100;
    reset.gravDir = 270;
    reset.colour[0] = reset.colour[1] = reset.colour[2] = 0xFFFFFF;
    // Only the first three colours are reset. After ParticleType_SetColourRGB, the old gmax, bmin
    // and bmax therefore remain in entries 3 to 5; additive is carried over in the same way.
    for (int i = 3; i < 6; ++i) reset.colour[i] = t->colour[i];
    reset.alpha1 = reset.alpha2 = reset.alpha3 = 1;
    reset.additive = t->additive;
    *t = reset;
}

void ParticleType_Destroy(int32_t id) {
    if (ParticleType_Get(id) == nullptr) return;
    ParticleType_Reset(id);
    // The delete goes through At because deleting an untyped pointer is undefined behaviour.
    delete At(size_t(id));
    // The slot is emptied, not erased, so the ids of later types do not shift.
    g_types[size_t(id)] = nullptr;
}

bool ParticleType_Exists(int32_t id) { return ParticleType_Get(id) != nullptr; }

// This is the table's length, free slots included, and so the bound for ids rather than the number
// of live types.
int32_t ParticleType_Count() { return int32_t(g_types.size()); }

// Free slots need no test, as deleting null does nothing. Pointers from ParticleType_Get die here,
// and numbering starts at 0 again.
void ParticleType_DestroyAll() {
    for (size_t i = 0; i < g_types.size(); ++i) delete At(i);
    g_types.clear();
    g_types.shrink_to_fit();
}

// For {A, null, C, null} this returns 2, with lastId 2 and length 4; an empty table gives lastId
// -1. Either output pointer may be null.
int32_t ParticleType_ResourceCounts(int32_t* lastId, int32_t* length) {
    int32_t count = 0, last = -1;
    for (size_t i = 0; i < g_types.size(); ++i) {
        if (g_types[i] == nullptr) continue;
        ++count;
        last = int32_t(i);
    }
    if (lastId != nullptr) *lastId = last;
    if (length != nullptr) *length = ParticleType_Count();
    return count;
}

// Choosing a shape drops any sprite set before, while ParticleType_SetSprite leaves the stored
// shape alone, so the order of the two calls matters.
void ParticleType_SetShape(int32_t id, int32_t shape) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->shape = shape;
        t->sprite = -1;
    }
}

void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomSubimage = random;
    }
}

// Kept apart from ParticleType_SetSprite, which does not touch this field, so changing the sprite
// keeps the subimage chosen here.
void ParticleType_SetSubimage(int32_t id, int32_t subimage) {
    if (ParticleType* t = ParticleType_Get(id)) t->subimage = subimage;
}

// The range is stored as given, with no swapping or clamping, as in the other range setters below;
// a min above max reaches the readers unchanged.
void ParticleType_SetSizeX(int32_t id, float min, float max, float incr, float wiggle) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->sizeXMin = min;
        t->sizeXMax = max;
        t->sizeXIncr = incr;
        t->sizeXWiggle = wiggle;
    }
}

void ParticleType_SetSizeY(int32_t id, float min, float max, float incr, float wiggle) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->sizeYMin = min;
        t->sizeYMax = max;
        t->sizeYIncr = incr;
        t->sizeYWiggle = wiggle;
    }
}

// Both axes get the same numbers but stay separate fields, so a later ParticleType_SetSizeX
// changes one axis alone.
void ParticleType_SetSize(int32_t id, float min, float max, float incr, float wiggle) {
    ParticleType_SetSizeX(id, min, max, incr, wiggle);
    ParticleType_SetSizeY(id, min, max, incr, wiggle);
}

void ParticleType_SetScale(int32_t id, float xscale, float yscale) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->xscale = xscale;
        t->yscale = yscale;
    }
}

void ParticleType_SetLife(int32_t id, int32_t min, int32_t max) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->lifeMin = min;
        t->lifeMax = max;
    }
}

void ParticleType_SetStep(int32_t id, int32_t number, int32_t type) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->stepNumber = number;
        t->stepType = type;
    }
}

void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->deathNumber = number;
        t->deathType = type;
    }
}

void ParticleType_SetSpeed(int32_t id, float min, float max, float incr, float wiggle) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->speedMin = min;
        t->speedMax = max;
        t->speedIncr = incr;
        t->speedWiggle = wiggle;
    }
}

void ParticleType_SetDirection(int32_t id, float min, float max, float incr, float wiggle) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->dirMin = min;
        t->dirMax = max;
        t->dirIncr = incr;
        t->dirWiggle = wiggle;
    }
}

void ParticleType_SetOrientation(int32_t id, float min, float max, float incr, float wiggle, bool relative) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->angMin = min;
        t->angMax = max;
        t->angIncr = incr;
        t->angWiggle = wiggle;
        t->angRelative = relative;
    }
}

void ParticleType_SetGravity(int32_t id, float amount, float direction) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->gravAmount = amount;
        t->gravDir = direction;
    }
}

namespace {

// Switches the mode and sets the first count parameters; the rest stay.
void SetColours(int32_t id, int32_t mode, std::initializer_list<int32_t> colours) {
    ParticleType* t = ParticleType_Get(id);
    if (t == nullptr) return;
    t->colourMode = mode;
    int i = 0;
    // There is no bounds check, so a list must fit the colour array; the longest ones passed below
    // have six values. After RGB values 10, 20, 30, 40, 50, 60, setting two colours 1 and 2 leaves
    // 1, 2, 30, 40, 50, 60.
    for (int32_t c : colours) t->colour[i++] = c;
}

}  // namespace

void ParticleType_SetColour1(int32_t id, int32_t colour) { SetColours(id, PARTICLE_COLOUR_ONE, {colour}); }

void ParticleType_SetColour2(int32_t id, int32_t colour1, int32_t colour2) {
    SetColours(id, PARTICLE_COLOUR_TWO, {colour1, colour2});
}

void ParticleType_SetColour3(int32_t id, int32_t colour1, int32_t colour2, int32_t colour3) {
    SetColours(id, PARTICLE_COLOUR_THREE, {colour1, colour2, colour3});
}

// Fills the same two entries as ParticleType_SetColour2; only the mode tells readers which meaning
// applies.
void ParticleType_SetColourMix(int32_t id, int32_t colour1, int32_t colour2) {
    SetColours(id, PARTICLE_COLOUR_MIX, {colour1, colour2});
}

// Minimums land in entries 0, 2 and 4 and maximums in 1, 3 and 5.
void ParticleType_SetColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax) {
    SetColours(id, PARTICLE_COLOUR_RGB, {rmin, rmax, gmin, gmax, bmin, bmax});
}

// Uses the same min and max layout as the RGB form, so the entries can be read correctly only
// together with colourMode.
void ParticleType_SetColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax) {
    SetColours(id, PARTICLE_COLOUR_HSV, {hmin, hmax, smin, smax, vmin, vmax});
}

void ParticleType_SetAlpha3(int32_t id, float alpha1, float alpha2, float alpha3) {
    if (ParticleType* t = ParticleType_Get(id)) {
        t->alpha1 = alpha1;
        t->alpha2 = alpha2;
        t->alpha3 = alpha3;
    }
}

void ParticleType_SetAlpha1(int32_t id, float alpha) { ParticleType_SetAlpha3(id, alpha, alpha, alpha); }

void ParticleType_SetAlpha2(int32_t id, float alpha1, float alpha2) {
    // The middle value is the mean of the two ends, so 1 and 0.5 store 1, 0.75 and 0.5.
    ParticleType_SetAlpha3(id, alpha1, (alpha1 + alpha2) / 2, alpha2);
}

// This flag survives ParticleType_Reset, so going back to the other blend takes a call with false.
void ParticleType_SetBlend(int32_t id, bool additive) {
    if (ParticleType* t = ParticleType_Get(id)) t->additive = additive;
}
