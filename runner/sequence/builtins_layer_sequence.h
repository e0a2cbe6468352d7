// The bodies of the layer family's sequence-element built-ins
// (layer_sequence_* and sequence_instance_exists), which create, destroy and
// query sequence elements and change their placement and playing state.
// Main thread.
#pragma once

// Start-up, after the layer family's registration: puts the bodies into the
// rows that family entered for them (Function_Replace), so the family keeps
// its order and counts.
void Builtins_LayerSequence_Install();
