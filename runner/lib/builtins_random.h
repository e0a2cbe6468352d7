// Registration of the random built-ins with the built-in registry.
#pragma once

// Adds random, random_range, irandom, irandom_range, random_set_seed,
// random_get_seed, randomize and randomise, in that order. Start-up only.
void Builtins_Random_Register();
// Adds choose (any number of arguments). Start-up only.
void Builtins_Choose_Register();
