// The sequence_* built-ins: sequences created, destroyed, looked up and
// asked for the objects they place; tracks, keyframes and keyframe data made
// from nothing; the object a playing instance's tracks drive swapped for an
// instance. Main thread.
#pragma once

// Start-up, after the resource family's registration: puts the bodies into
// the rows that family entered for them (Function_Replace), so the family
// keeps its order and counts.
void Builtins_Sequence_Install();
