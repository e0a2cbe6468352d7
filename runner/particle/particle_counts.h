// The global emitter count kept by the system table, moved by the emitter
// operations; inside the particle area only.
#pragma once

void ParticleEmitter_CountCreated();
void ParticleEmitter_CountDestroyed();
